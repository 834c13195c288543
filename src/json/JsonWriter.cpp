/*
 * Writes a node tree as JSON text into a TextBuilder, without recursion. Scalars are written at
 * once, while a container gets its opening bracket and a frame on a stack; the loop then writes
 * one child of the top frame per turn and closes the container when none are left.
 */
#include "json/JsonWriter.h"

#include <string_view>
#include <vector>

#include "json/MemberTable.h"
#include "json/NodeList.h"
#include "json/NodeRecord.h"
#include "json/TextBuilder.h"

namespace veltrane {
namespace {

void WriteText(std::u16string_view text, bool escape, TextBuilder& out) {
  if (!escape) {
    out.Append(text);
    return;
  }
  // Units that need no escape are gathered and appended as one run, starting at run. For a"b the
  // loop appends a, then the escaped quote, and the last line appends b.
  size_t run = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    char16_t c = text[k];
    char16_t replacement = 0;
    switch (c) {
      case u'\\':
      case u'/':
      case u'"':
        replacement = c;
        break;
      case 0x08:
        replacement = u'b';
        break;
      case 0x09:
        replacement = u't';
        break;
      case 0x0A:
        replacement = u'n';
        break;
      case 0x0D:
        replacement = u'r';
        break;
      case 0x0C:
        replacement = u'f';
        break;
      default:
        continue;
    }
    out.Append(text.substr(run, k - run));
    const char16_t pair[2] = {u'\\', replacement};
    out.Append(std::u16string_view(pair, 2));
    run = k + 1;
  }
  out.Append(text.substr(run));
}

struct Frame {
  const NodeRecord* node;
  int32_t next;
};

}  // namespace

bool JsonWriter::Write(const NodeRecord* root, bool pretty, bool escape, TextBuilder& out) {
  std::vector<Frame> open;
  size_t depth = 0;
  // Writes one value; a container is opened and left for the loop below.
  auto value = [&](const NodeRecord* node) {
    switch (node->type) {
      case kJsonDouble:
      case kJsonInteger:
        // Numbers are written from their stored text, not from the value; one without text comes
        // out as 0.
        out.Append(node->text ? TextView(node->text) : std::u16string_view(u"0"));
        break;
      case kJsonBoolean:
        out.Append(node->value.boolean ? std::u16string_view(kTrueText)
                                       : std::u16string_view(kFalseText));
        break;
      case kJsonString:
        out.Append(u'"');
        WriteText(TextView(node->value.string), escape, out);
        out.Append(u'"');
        break;
      case kJsonArray:
        out.Append(u'[');
        // Arrays add no line breaks but still count for the indent, so in pretty form the members
        // of an object inside a top-level array get two tabs.
        ++depth;
        open.push_back({node, 0});
        break;
      case kJsonObject:
        out.Append(u'{');
        if (pretty) out.Append(u"\r\n");
        ++depth;
        open.push_back({node, 0});
        break;
      default:
        out.Append(std::u16string_view(kNullText));
        break;
    }
  };
  value(root);
  while (!open.empty() && !out.Failed()) {
    Frame& frame = open.back();
    const NodeRecord* node = frame.node;
    int32_t count = ChildCount(node);
    if (node->type == kJsonArray) {
      if (frame.next < count) {
        if (frame.next > 0) out.Append(u',');
        // The index moves on before value runs, because value may push onto open and so invalidate
        // the frame reference. The same holds for members below.
        const NodeRecord* child = ChildAt(node, frame.next++);
        value(child);
        continue;
      }
      open.pop_back();
      --depth;
      out.Append(u']');
      continue;
    }
    // Separators wait until the next turn, when the value before them is finished, nested or not.
    // Pretty output of {"a":1,"b":2} has a comma and line break after 1, but only a line break
    // after 2.
    if (frame.next > 0) {
      // The previous member's value is complete.
      if (frame.next < count) out.Append(u',');
      if (pretty) out.Append(u"\r\n");
    }
    if (frame.next < count) {
      const NodeRecord* member = ChildAt(node, frame.next++);
      if (pretty && depth > 0) out.AppendRepeated(u'\t', depth);
      out.Append(u'"');
      WriteText(std::u16string_view(member->key ? member->key : u"",
                                    static_cast<size_t>(member->keyLength)),
                escape, out);
      out.Append(u"\":");
      value(member);
      continue;
    }
    open.pop_back();
    --depth;
    // depth has already dropped, so the brace lines up with the line that opened the object.
    if (pretty && depth > 0) out.AppendRepeated(u'\t', depth);
    out.Append(u'}');
  }
  return !out.Failed();
}

}  // namespace veltrane
