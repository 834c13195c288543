#pragma once

namespace veltrane {

struct NodeRecord;
class TextBuilder;

// Writes a node as JSON text. Objects in member order, "key":value with no
// space; pretty puts each member on its own line (CR LF, one tab per depth;
// arrays stay on one line but count as a depth); escape writes backslash,
// slash and double quote with a backslash and \b \t \n \r \f for those
// controls, leaving every other unit as stored. A number is written as its
// text form ("0" when it has none). Walks without recursion, so any depth
// is written. One thread.
class JsonWriter {
 public:
  // False when the builder ran out of memory.
  [[nodiscard]] static bool Write(const NodeRecord* node, bool pretty, bool escape,
                                  TextBuilder& out);
};

}  // namespace veltrane
