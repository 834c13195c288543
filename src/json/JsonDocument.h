#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "json/JsonNode.h"

namespace veltrane {

class JsonPool;

// A JSON document: a tree of values in its own JsonPool, built from JSON
// text, read through paths and edited through the JsonNode operations it
// inherits (which start at the root).
//
// Ownership: the document owns its pool and with it every node; Release (or
// destruction) frees them all at once, and every handle into the document
// becomes invalid, as it does when Load replaces the tree. The document
// cannot be copied; Copy gives a plain JsonNode on the root that owns
// nothing, so two owners never free one pool. A document may be moved.
//
// Parse results: the out arguments receive the result code (kParseOk or a
// failure, see JsonParseCodes.h) and the error position (see JsonParser);
// the boolean says whether the code is kParseOk. Mode bit 1 decodes \u escapes, bit 2 ignores text
// outside containers (a callback name around the JSON). Text forms take GBK, wide forms UTF-16LE
// bytes (a final NUL code unit is not part of the text).
//
// Not thread-safe: one thread at a time per document; separate documents may
// be used on separate threads.
class JsonDocument : public JsonNode {
 public:
  JsonDocument();
  ~JsonDocument();
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;

  // 0: releases everything, as the destructor does.
  void Destroy() { Release(); }
  // 1: a second handle on the root that does not own the pool.
  [[nodiscard]] JsonNode Copy() const { return JsonNode(node_); }

  // 86-87: a new pool and empty root replace the old tree (old handles die);
  // the text, when given, is then parsed into it. True when no text is given.
  // When the new pool cannot be made the code is kParseNoMemory and the old
  // tree stays.
  bool Load(std::optional<std::string_view> text = std::nullopt, int mode = 1,
            int* resultCode = nullptr, int* errorPosition = nullptr);
  bool LoadW(std::optional<std::string_view> wide = std::nullopt, int mode = 1,
             int* resultCode = nullptr, int* errorPosition = nullptr);
  // 88: frees the pool and leaves the document without root.
  void Release();
  // 89-90: parse into the root, made on first use (an empty object); the
  // root's old contents are cleared first.
  bool ParseW(std::string_view wide, int mode = 1, int* resultCode = nullptr,
              int* errorPosition = nullptr);
  bool Parse(std::string_view text, int mode = 1, int* resultCode = nullptr,
             int* errorPosition = nullptr);

  // The pool the document owns, or null; for tests and statistics.
  [[nodiscard]] const JsonPool* Pool() const { return pool_.get(); }

 private:
  // Parse or ParseW: the step that converts a form's input and parses it.
  using ParseStep = bool (JsonDocument::*)(std::string_view input, int mode, int* resultCode,
                                           int* errorPosition);

  bool EnsureRoot();
  // The one body of Load and LoadW.
  bool Reload(std::optional<std::string_view> input, ParseStep parse, int mode, int* resultCode,
              int* errorPosition);
  // The one body of Parse and ParseW, on the converted text.
  bool ParseUnits(const char16_t* text, size_t length, bool emptyBytes, int mode, int* resultCode,
                  int* errorPosition);

  std::unique_ptr<JsonPool> pool_;
};

}  // namespace veltrane
