#include "json/MemberTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/JsonDocument.h"
#include "json/JsonPool.h"
#include "json/NodeList.h"
#include "json/NodeRecord.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

const MemberTable* TableOf(const JsonNode& node) { return node.GetHandle()->value.table; }

std::string Keys(const JsonNode& node) {
  std::vector<std::string> keys;
  node.GetKeys("", keys);
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ",") + k;
  return out;
}

TEST(MemberTable, HashRunsOverTheBytesFromLastToFirst) {
  struct Case {
    std::u16string key;
    int32_t hash;
  };
  // "a" is the bytes 61 00: 0 * 31 + 0x00, then * 31 + 0x61.
  const std::vector<Case> cases = {
      {u"", 0},
      {u"a", 0x61},
      {u"ab", (0x62 * 31 * 31) + 0x61},
      {u"\u0100", 31},
      {u"\u6709", 0x67 * 31 + 0x09},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.key));
    EXPECT_EQ(KeyHash(c.key), c.hash);
  }
  // Wrap-around arithmetic over a long key equals the plain byte loop.
  std::u16string longKey = u"skuCore.sku2info.quantity\u4e2d\u6587abcdefgh";
  uint32_t h = 0;
  for (size_t k = longKey.size(); k-- > 0;) {
    h = h * 31 + (longKey[k] >> 8);
    h = h * 31 + (longKey[k] & 0xFF);
  }
  EXPECT_EQ(KeyHash(longKey), static_cast<int32_t>(h));
}

TEST(MemberTable, GrowsAtTheNinthAndEighteenthKeyAndKeepsOrder) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{}"));
  struct Step {
    int members;
    int buckets;
    int threshold;
  };
  // 11 buckets hold 8 members; the 9th grows them to 23 (threshold 17), the
  // 18th to 47 (35), then 95 (71) and 191 (143).
  const std::vector<Step> steps = {{1, 11, 8},   {8, 11, 8},   {9, 23, 17},   {17, 23, 17},
                                   {18, 47, 35}, {36, 95, 71}, {72, 191, 143}};
  int added = 0;
  std::string order;
  for (const auto& step : steps) {
    while (added < step.members) {
      std::string key = "k" + std::to_string(added);
      ASSERT_TRUE(doc.AddMember("", key, kJsonInteger).IsAttached());
      order += (order.empty() ? "" : ",") + key;
      ++added;
    }
    SCOPED_TRACE(step.members);
    const MemberTable* table = TableOf(doc);
    EXPECT_EQ(table->count, step.members);
    EXPECT_EQ(table->bucketCount, step.buckets);
    EXPECT_EQ(table->threshold, step.threshold);
    EXPECT_EQ(Keys(doc), order);
  }
  for (int k = 0; k < added; ++k) EXPECT_TRUE(doc.Exists("k" + std::to_string(k))) << k;
}

TEST(MemberTable, ParsedObjectsGrowTheSameWay) {
  std::string text = "{";
  for (int k = 0; k < 18; ++k)
    text += (k ? "," : "") + std::string("\"m") + std::to_string(k) + "\":" + std::to_string(k);
  text += "}";
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(text));
  EXPECT_EQ(TableOf(doc)->bucketCount, 47);
  EXPECT_EQ(doc.GetKey("[17]"), "m17");
  EXPECT_EQ(doc.GetText("m9"), "9");
}

TEST(MemberTable, CollidingKeysStayApart) {
  // U+001F and U+0100 both hash to 31; "A" and U+0203 both to 65.
  const std::u16string a = u"\u001F", b = u"\u0100", c = u"A", d = u"\u0203";
  ASSERT_EQ(KeyHash(a), KeyHash(b));
  ASSERT_EQ(KeyHash(c), KeyHash(d));
  auto wide = [](std::u16string_view text) {
    std::string bytes = Utf16LeBytes(text);
    bytes.append(2, '\0');
    return bytes;
  };
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{}"));
  ASSERT_TRUE(doc.SetIntW(wide(a), 1));
  ASSERT_TRUE(doc.SetIntW(wide(b), 2));
  ASSERT_TRUE(doc.SetIntW(wide(c), 3));
  ASSERT_TRUE(doc.SetIntW(wide(d), 4));
  EXPECT_EQ(doc.GetCount(), 4);
  EXPECT_EQ(doc.GetMemberW("", wide(a)).GetInt(), 1);
  EXPECT_EQ(doc.GetMemberW("", wide(b)).GetInt(), 2);
  EXPECT_TRUE(doc.RemoveMemberW("", wide(a)));
  EXPECT_FALSE(doc.GetMemberW("", wide(a)).IsAttached());
  EXPECT_EQ(doc.GetMemberW("", wide(b)).GetInt(), 2);
  EXPECT_EQ(doc.GetIntW(wide(d)), 4);
  EXPECT_EQ(doc.GetCount(), 3);
}

TEST(MemberTable, ReplacingAKeyKeepsItsPlaceAndCount) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":1,"b":2,"c":3})"));
  JsonNode fresh = doc.AddMember("", "b", kJsonString);
  ASSERT_TRUE(fresh.IsAttached());
  EXPECT_EQ(doc.GetCount(), 3);
  EXPECT_EQ(Keys(doc), "a,b,c");
  EXPECT_EQ(doc.GetType("b"), 4);
  EXPECT_EQ(fresh.GetKey(), "b");
  EXPECT_EQ(fresh.GetParent().GetHandle(), doc.GetHandle());
}

TEST(MemberTable, NodeListInsertRemoveAndGrowth) {
  auto pool = JsonPool::Create();
  NodeList* list = NodeList::Create(pool.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity, 8);
  std::vector<NodeRecord*> nodes;
  for (int k = 0; k < 20; ++k) nodes.push_back(NewNode(pool.get(), kJsonNull));
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(list->Append(nodes[k]));
  EXPECT_EQ(list->capacity, 8);
  ASSERT_TRUE(list->Append(nodes[8]));
  EXPECT_EQ(list->capacity, 17);
  // Insert at count appends; above count fails and changes nothing.
  ASSERT_TRUE(list->Insert(list->count, nodes[9]));
  EXPECT_EQ(list->At(9), nodes[9]);
  EXPECT_FALSE(list->Insert(list->count + 1, nodes[10]));
  EXPECT_FALSE(list->Insert(-1, nodes[10]));
  EXPECT_EQ(list->count, 10);
  ASSERT_TRUE(list->Insert(0, nodes[10]));
  EXPECT_EQ(list->At(0), nodes[10]);
  EXPECT_EQ(list->At(1), nodes[0]);
  // Removing at count fails; removing inside moves the rest forward and
  // zeroes the freed slot.
  EXPECT_FALSE(list->RemoveAt(list->count));
  ASSERT_TRUE(list->RemoveAt(0));
  EXPECT_EQ(list->At(0), nodes[0]);
  EXPECT_EQ(list->items[list->count], nullptr);
  EXPECT_EQ(list->At(list->count), nullptr);
  EXPECT_EQ(list->At(-1), nullptr);
  for (int k = 10; k < 18; ++k) ASSERT_TRUE(list->Append(nodes[k]));
  EXPECT_EQ(list->capacity, 35);
}

}  // namespace
}  // namespace veltrane
