// Nesting depth is bounded only by memory: every walk over a tree (parse,
// write, copy, merge, clear) keeps its own stack, so deep input cannot
// overflow the C++ stack.
#include <gtest/gtest.h>

#include <string>

#include "json/JsonDocument.h"
#include "json/JsonParseCodes.h"
#include "testing/WorkerStack.h"

namespace veltrane {
namespace {

constexpr int kDepth = 100000;

std::string NestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string NestedObjects(int depth) {
  std::string text;
  for (int k = 0; k < depth; ++k) text += "{\"a\":";
  text += "1";
  text.append(depth, '}');
  return text;
}

TEST(JsonDepth, UnclosedBracketsFailCleanly) {
  JsonDocument doc;
  int code = 0, position = 0;
  std::string text(kDepth, '[');
  EXPECT_FALSE(doc.Parse(text, 1, &code, &position));
  EXPECT_EQ(code, kParseUnclosedContainer);
  EXPECT_EQ(position, kDepth + 1);
  EXPECT_EQ(doc.GetCount(), 0);
  text.assign(kDepth, '{');
  EXPECT_FALSE(doc.Parse(text, 1, &code, &position));
  EXPECT_EQ(code, kParseBadStructure) << "a container where a key belongs";
  EXPECT_EQ(position, 1);
}

TEST(JsonDepth, DeepArraysParseWriteCopyAndClear) {
  JsonDocument doc;
  const std::string text = NestedArrays(kDepth);
  ASSERT_TRUE(doc.Parse(text));
  EXPECT_EQ(doc.ToJson(), text);
  JsonNode clone = doc.Clone();
  EXPECT_EQ(clone.ToJson(), text);
  ASSERT_TRUE(doc.SetElementFrom("", 1, clone));
  EXPECT_EQ(doc.GetCount(), 2);
  doc.Clear();
  EXPECT_EQ(doc.ToJson(), "[]");
}

TEST(JsonDepth, DeepObjectsMergeAndRead) {
  JsonDocument doc;
  const std::string text = NestedObjects(kDepth);
  ASSERT_TRUE(doc.Parse(text));
  std::string path = "a";
  for (int k = 1; k < 50; ++k) path += ".a";
  EXPECT_EQ(doc.GetType(path), 6);
  // Merge the same deep tree into itself: every level matches, the leaf is
  // replaced.
  std::string other = NestedObjects(kDepth);
  other.replace(other.find('1'), 1, "2");
  EXPECT_TRUE(doc.Merge("", other));
  std::string compact = doc.ToJson();
  EXPECT_EQ(compact.size(), text.size());
  EXPECT_NE(compact.find('2'), std::string::npos);
  EXPECT_TRUE(doc.SortMembers());
  doc.Release();
  EXPECT_FALSE(doc.IsAttached());
}

TEST(JsonDepth, PrettyOutputOfADeepTree) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(NestedObjects(2000)));
  std::string pretty = doc.ToJson("", true);
  // Line k (1-based) of the opening half is indented by k tabs.
  EXPECT_EQ(pretty.compare(0, 10, "{\r\n\t\"a\":{\r"), 0);
  EXPECT_EQ(pretty.back(), '}');
}

TEST(JsonDepth, DeepPathsAreBuiltAndDropped) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{}"));
  std::string path = "a";
  for (int k = 1; k < 20000; ++k) path += ".a";
  ASSERT_TRUE(doc.SetInt(path, 5));
  EXPECT_EQ(doc.GetInt(path), 5);
  EXPECT_TRUE(doc.SetNull("a"));
  EXPECT_EQ(doc.ToJson(), R"({"a":null})");
}

// The JD answers are parsed, read, written and copied on a worker, whose
// stack is 128 KiB: every walk must hold there at any depth an answer
// within its size limit can reach.
TEST(JsonDepth, EveryWalkHoldsOnAWorkersStack) {
  for (const int depth : {10'000, 1'000'000}) {
    SCOPED_TRACE(depth);
    ASSERT_TRUE(testing::RunOnWorkerStack([depth] {
      JsonDocument doc;
      const std::string arrays = NestedArrays(depth);
      ASSERT_TRUE(doc.Parse(arrays));
      EXPECT_EQ(doc.ToJson(), arrays);
      EXPECT_EQ(doc.ToJson("", true).front(), '[');
      JsonNode clone = doc.Clone();
      EXPECT_EQ(clone.ToJson().size(), arrays.size());
      EXPECT_EQ(doc.GetText("[0][0][0]"), "");
      doc.Clear();

      const std::string objects = NestedObjects(depth);
      ASSERT_TRUE(doc.Parse(objects));
      EXPECT_EQ(doc.GetText("a.a.a"), "");
      EXPECT_EQ(doc.GetType("a.a.a"), 6);
      // A path as deep as the data, down to its leaf.
      std::string path = "a";
      path.reserve(2 * static_cast<std::size_t>(depth));
      for (int k = 1; k < depth; ++k) path += ".a";
      EXPECT_EQ(doc.GetText(path), "1");
      EXPECT_TRUE(doc.Merge("", objects));
      EXPECT_TRUE(doc.SortMembers());
      EXPECT_EQ(doc.ToJson().size(), objects.size());
      doc.Release();

      int code = 0, position = 0;
      EXPECT_FALSE(
          doc.Parse(std::string(static_cast<std::size_t>(depth), '['), 1, &code, &position));
      EXPECT_EQ(code, kParseUnclosedContainer);
    }));
  }
}

}  // namespace
}  // namespace veltrane
