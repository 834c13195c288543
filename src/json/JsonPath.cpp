/*
 * Compiles a path text into name and index steps once, then walks a node tree along them. The
 * constructor copies the text without its escaping backslashes, and the name steps are views into
 * that copy, so the buffer must neither move nor change afterwards. Read gives up with null at the
 * first step that does not match, while Create converts nodes and adds what is absent as it goes.
 */
#include "json/JsonPath.h"

#include "json/JsonNumbers.h"
#include "json/MemberTable.h"
#include "json/NodeList.h"
#include "json/NodeRecord.h"

namespace veltrane {

JsonPath::JsonPath(std::u16string_view path) {
  char16_t* out = inlineText_;
  if (path.size() > kInlineText) {
    // Sized once for the longest possible result, because growing it later would invalidate the
    // names already stored.
    moreText_.resize(path.size());
    out = moreText_.data();
  }
  // Escaping backslashes are dropped while copying, so every position below
  // is a position in the unescaped text.
  size_t w = 0, start = 0, indexStart = 0;
  bool inBracket = false;
  auto name = [&](size_t from, size_t to) {
    if (to > from) AddStep(Step::kName, std::u16string_view(out + from, to - from), 0);
  };
  // For "skuInfos[0].unionUrl" the "[" yields the name skuInfos, the "]" yields index 0 and moves
  // start past itself, the "." finds an empty name and adds nothing, and the final call after the
  // loop yields unionUrl.
  for (size_t j = 0; j < path.size(); ++j) {
    char16_t c = path[j];
    if (c == u'\\' && j + 1 < path.size()) {
      char16_t next = path[j + 1];
      if (next == u'.' || next == u'[' || next == u']' || next == u'\\') {
        out[w++] = next;
        ++j;
        continue;
      }
    }
    if (c == u'.') {
      name(start, w);
      start = w + 1;
    } else if (c == u'[') {
      name(start, w);
      indexStart = w + 1;
      inBracket = true;
      start = indexStart;
    } else if (c == u']') {
      // Text before a "]" never becomes a name: it is read as an index or, before the first "[",
      // dropped.
      if (inBracket) {
        AddStep(Step::kIndex, {},
                JsonNumbers::ReadInt32(std::u16string_view(out + indexStart, w - indexStart)));
      }
      start = w + 1;
    }
    out[w++] = c;
  }
  name(start, w);
}

void JsonPath::AddStep(int32_t kind, std::u16string_view name, int32_t index) {
  Step step{kind, index, name};
  if (count_ < kInlineSteps) {
    inlineSteps_[count_] = step;
  } else {
    moreSteps_.push_back(step);
  }
  ++count_;
}

NodeRecord* JsonPath::Read(NodeRecord* start) const {
  NodeRecord* node = start;
  for (size_t i = 0; i < count_ && node; ++i) {
    const Step& step = StepAt(i);
    if (step.kind == Step::kName) {
      node = node->type == kJsonObject && node->value.table ? node->value.table->Find(step.name)
                                                            : nullptr;
    } else {
      node = ChildAt(node, step.index);
    }
  }
  return node;
}

// Nothing is rolled back on failure: conversions and nodes made by earlier steps stay in the tree.
NodeRecord* JsonPath::Create(NodeRecord* start) const {
  NodeRecord* node = start;
  // Padding is budgeted over the whole walk, so many large indices in one
  // path cannot multiply it.
  size_t padding = static_cast<size_t>(kMaxPaddingNulls);
  for (size_t i = 0; i < count_ && node; ++i) {
    const Step& step = StepAt(i);
    JsonPool* pool = node->pool;
    if (step.kind == Step::kName) {
      if (node->type != kJsonObject) ResetNode(node, kJsonObject);
      if (!node->value.table && !(node->value.table = MemberTable::Create(pool))) return nullptr;
      MemberTable* table = node->value.table;
      // Hashed once, for both the lookup and the insertion.
      int32_t hash = KeyHash(step.name);
      NodeRecord* member = table->Find(step.name, hash);
      if (!member) {
        // A new member starts as null; the next step, if there is one, turns it into an object or
        // array.
        member = NewNode(pool, kJsonNull);
        if (!member || !table->Add(node, member, step.name, hash, -1).ok) return nullptr;
      }
      node = member;
    } else {
      if (node->type != kJsonArray) ResetNode(node, kJsonArray);
      if (step.index < 0) return nullptr;
      if (!node->value.list && !(node->value.list = NodeList::Create(pool))) return nullptr;
      NodeList* list = node->value.list;
      if (list->count <= step.index) {
        // Counts the wanted element too: index 5 in a list of 2 needs 4 appends. Widening before
        // the + 1 keeps the largest index from overflowing.
        size_t missing = static_cast<size_t>(step.index) + 1 - static_cast<size_t>(list->count);
        if (missing > padding) return nullptr;
        padding -= missing;
      }
      while (list->count <= step.index) {
        NodeRecord* filler = NewNode(pool, kJsonNull);
        if (!filler || !list->Append(filler)) return nullptr;
        filler->parent = node;
      }
      node = list->items[step.index];
    }
  }
  return node;
}

}  // namespace veltrane
