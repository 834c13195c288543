/*
 * Builds and replaces the tree a document owns, turning its input into UTF-16 units before
 * JsonParser fills the root. Load and LoadW swap in a fresh pool and root, then run Parse or
 * ParseW on them; those two meet in ParseUnits, which makes a root if there is none. The root
 * lives in the pool, so node_ and pool_ have to change together: a root kept after its pool is
 * gone would dangle.
 */
#include "json/JsonDocument.h"

#include <string>

#include "json/JsonParser.h"
#include "json/JsonPool.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

void Report(const JsonParser::Result& result, int* resultCode, int* errorPosition) {
  if (resultCode) *resultCode = result.code;
  if (errorPosition) *errorPosition = result.position;
}

}  // namespace

JsonDocument::JsonDocument() = default;

JsonDocument::~JsonDocument() { Release(); }

JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : JsonNode(other.node_), pool_(std::move(other.pool_)) {
  // The move has left other.pool_ null; with the root cleared too, `other` is an empty document
  // that a later parse can fill again.
  other.node_ = nullptr;
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = std::move(other.pool_);
    node_ = other.node_;
    other.node_ = nullptr;
  }
  return *this;
}

void JsonDocument::Release() {
  // The pool holds the whole tree, so freeing it needs no walk.
  node_ = nullptr;
  pool_.reset();
}

bool JsonDocument::EnsureRoot() {
  if (node_) return true;
  // A pool can be here without a root, after NewNode has failed; it is kept and the next call
  // tries again.
  if (!pool_) pool_ = JsonPool::Create();
  if (!pool_) return false;
  node_ = veltrane::NewNode(pool_.get(), kJsonObject);
  return node_ != nullptr;
}

bool JsonDocument::ParseUnits(const char16_t* text, size_t length, bool emptyBytes, int mode,
                              int* resultCode, int* errorPosition) {
  if (!EnsureRoot()) {
    Report({kParseNoMemory, 0}, resultCode, errorPosition);
    return false;
  }
  JsonParser::Result result = JsonParser::Parse(node_, text, length, mode, emptyBytes);
  Report(result, resultCode, errorPosition);
  return result.code == kParseOk;
}

bool JsonDocument::ParseW(std::string_view wide, int mode, int* resultCode, int* errorPosition) {
  // An odd last byte is dropped: 5 bytes make 2 units.
  size_t units = wide.size() / 2;
  // A final NUL code unit terminates the text and is not part of it.
  auto unitAt = [&](size_t k) {
    // Zero only when both bytes are: 0x41 0x00 gives 0x41, so it is no terminator.
    return static_cast<unsigned char>(wide[2 * k]) | static_cast<unsigned char>(wide[2 * k + 1]);
  };
  if (units > 0 && unitAt(units - 1) == 0) --units;
  if (reinterpret_cast<uintptr_t>(wide.data()) % alignof(char16_t) == 0) {
    // emptyBytes describes the bytes as given: a lone NUL unit brings the length to 0 but still
    // passes false.
    return ParseUnits(reinterpret_cast<const char16_t*>(wide.data()), units, wide.empty(), mode,
                      resultCode, errorPosition);
  }
  std::u16string copy = Utf16FromLeBytes(wide.substr(0, units * 2));
  return ParseUnits(copy.data(), copy.size(), wide.empty(), mode, resultCode, errorPosition);
}

bool JsonDocument::Parse(std::string_view text, int mode, int* resultCode, int* errorPosition) {
  std::u16string units = Utf16FromGbk(text);
  return ParseUnits(units.data(), units.size(), false, mode, resultCode, errorPosition);
}

namespace {

// A fresh pool with an empty object as root, or nothing.
std::unique_ptr<JsonPool> FreshPool(NodeRecord*& root) {
  std::unique_ptr<JsonPool> pool = JsonPool::Create();
  root = pool ? NewNode(pool.get(), kJsonObject) : nullptr;
  // A pool without a root is freed here, so a returned pool always has one.
  if (!root) pool.reset();
  return pool;
}

}  // namespace

bool JsonDocument::Load(std::optional<std::string_view> text, int mode, int* resultCode,
                        int* errorPosition) {
  return Reload(text, &JsonDocument::Parse, mode, resultCode, errorPosition);
}

bool JsonDocument::LoadW(std::optional<std::string_view> wide, int mode, int* resultCode,
                         int* errorPosition) {
  return Reload(wide, &JsonDocument::ParseW, mode, resultCode, errorPosition);
}

bool JsonDocument::Reload(std::optional<std::string_view> input, ParseStep parse, int mode,
                          int* resultCode, int* errorPosition) {
  NodeRecord* root = nullptr;
  std::unique_ptr<JsonPool> pool = FreshPool(root);
  if (!pool) {
    Report({kParseNoMemory, 0}, resultCode, errorPosition);
    return false;
  }
  // This frees the old pool with its nodes, leaving node_ dangling until the next line; a parse
  // that fails afterwards cannot bring the old tree back.
  pool_ = std::move(pool);
  node_ = root;
  if (!input) {
    Report({kParseOk, 0}, resultCode, errorPosition);
    return true;
  }
  return (this->*parse)(*input, mode, resultCode, errorPosition);
}

}  // namespace veltrane
