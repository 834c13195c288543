/*
 * Looks inside the structures behind JSON objects and arrays: the hash table of members with its
 * bucket chains, and the growing list of nodes. Several tests change a document through its public
 * calls and then read counts, thresholds and chains straight from the table. Hashes depend on a
 * key that belongs to the process, so no test names a hash value, and colliding keys are searched
 * for at run time. Member order is independent of the buckets and has to survive growth and
 * replacement.
 */
#include "json/MemberTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/JsonDocument.h"
#include "json/JsonPool.h"
#include "json/NodeList.h"
#include "json/NodeRecord.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// Reads value.table without looking at the node's type, so the node must hold an object.
const MemberTable* TableOf(const JsonNode& node) { return node.GetHandle()->value.table; }

// Joins the keys in the order GetKeys reports them, so one comparison checks both presence and
// order.
std::string Keys(const JsonNode& node) {
  std::vector<std::string> keys;
  node.GetKeys("", keys);
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ",") + k;
  return out;
}

// Keys that shared one chain under a fixed hash (U+001F and U+0100 weighed
// the same in it, so every word of the two did): 2^12 of them now spread
// like any keys, whatever the process's key.
TEST(MemberTable, KeysChosenToCollideSpreadOverTheBuckets) {
  std::u16string_view pair = u"\u001F\u0100";
  std::u16string text = u"{";
  for (int n = 0; n < 4096; ++n) {
    if (n) text += u',';
    text += u'"';
    // Each bit of n picks one unit, so the 4096 keys are distinct. For n = 1 the key is U+0100
    // followed by eleven U+001F.
    for (int bit = 0; bit < 12; ++bit) text += pair[(n >> bit) & 1];
    text += u"\":0";
  }
  text += u"}";
  JsonDocument doc;
  ASSERT_TRUE(doc.ParseW(Utf16LeBytes(text)));
  const MemberTable* table = TableOf(doc);
  // The full count proves that no two keys were merged as duplicates.
  ASSERT_EQ(table->count, 4096);
  int longest = 0;
  for (int32_t b = 0; b < table->bucketCount; ++b) {
    int chain = 0;
    for (const NodeRecord* m = table->buckets[b]; m; m = m->nextInBucket) ++chain;
    longest = std::max(longest, chain);
  }
  // If the table grows as the growth test below shows, 4096 members have 6143 buckets, less than
  // one member per bucket on average, so 16 leaves wide room for chance.
  EXPECT_LT(longest, 16) << "a chain as long as a fixed hash would make is 4096";
}

TEST(MemberTable, HashIsStableWithinTheProcessAndTellsKeysApart) {
  EXPECT_EQ(KeyHash(u"skuCore"), KeyHash(u"skuCore"));
  EXPECT_NE(KeyHash(u"\u001F"), KeyHash(u"\u0100"));
  EXPECT_NE(KeyHash(u"ab"), KeyHash(u"ba"));
  // The second key is built with a length because a plain literal would end at the NUL and give
  // the empty key again. A zero unit has to count in the hash.
  EXPECT_NE(KeyHash(u""), KeyHash(std::u16string(1, u'\0')));
}

TEST(MemberTable, GrowsAtTheNinthAndEighteenthKeyAndKeepsOrder) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{}"));
  // A total member count and the table expected at that point. Buckets go from n to 2n + 1, and
  // the threshold is three quarters of them rounded down: 23 * 3 / 4 gives 17.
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
    // added carries over between steps, so one document grows through all the sizes.
    while (added < step.members) {
      std::string key = "k" + std::to_string(added);
      ASSERT_TRUE(doc.AddMember("", key, kJsonInteger).IsAttached());
      order += (order.empty() ? "" : ",") + key;
      ++added;
    }
    SCOPED_TRACE(step.members);
    // Fetched again after the additions, so the test does not rely on a pointer taken before a
    // growth.
    const MemberTable* table = TableOf(doc);
    EXPECT_EQ(table->count, step.members);
    EXPECT_EQ(table->bucketCount, step.buckets);
    EXPECT_EQ(table->threshold, step.threshold);
    EXPECT_EQ(Keys(doc), order);
  }
  // The table has grown four times by now, and lookups must still find each key in its new bucket.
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
  // An index in a path selects an object's member by position, here the eighteenth.
  EXPECT_EQ(doc.GetKey("[17]"), "m17");
  EXPECT_EQ(doc.GetText("m9"), "9");
}

// Two pairs of keys with equal hashes under this process's key, found by
// trying (a 32-bit hash repeats within a few hundred thousand keys).
std::vector<std::u16string> TwoCollidingPairs() {
  // Maps a hash to the first key that produced it.
  std::unordered_map<int32_t, std::u16string> seen;
  std::vector<std::u16string> pairs;
  for (uint32_t n = 0; pairs.size() < 4; ++n) {
    // Different n give different keys: 12 bits go into each of the first two units and the rest
    // into the third. None of these units is a dot or a bracket, which matters because the keys
    // are later used as paths.
    std::u16string key = {static_cast<char16_t>(0x4e00 + (n & 0xFFF)),
                          static_cast<char16_t>(0x4e00 + ((n >> 12) & 0xFFF)),
                          static_cast<char16_t>(u'a' + (n >> 24))};
    // emplace does not overwrite, so on a repeated hash at->second is the earlier key, which
    // differs from this one.
    auto [at, fresh] = seen.emplace(KeyHash(key), key);
    if (!fresh) {
      pairs.push_back(at->second);
      pairs.push_back(key);
    }
  }
  return pairs;
}

TEST(MemberTable, CollidingKeysStayApart) {
  const std::vector<std::u16string> keys = TwoCollidingPairs();
  const std::u16string &a = keys[0], &b = keys[1], &c = keys[2], &d = keys[3];
  ASSERT_EQ(KeyHash(a), KeyHash(b));
  ASSERT_EQ(KeyHash(c), KeyHash(d));
  // Appends the two zero bytes that end a UTF-16 string.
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
  // Equal hashes put a and b in the same bucket, so taking a out must keep b linked, and lookups
  // must compare the keys as well as the hashes.
  EXPECT_TRUE(doc.RemoveMemberW("", wide(a)));
  EXPECT_FALSE(doc.GetMemberW("", wide(a)).IsAttached());
  EXPECT_EQ(doc.GetMemberW("", wide(b)).GetInt(), 2);
  EXPECT_EQ(doc.GetIntW(wide(d)), 4);
  EXPECT_EQ(doc.GetCount(), 3);
}

TEST(MemberTable, ReplacingAKeyKeepsItsPlaceAndCount) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":1,"b":2,"c":3})"));
  // Adding a key that already exists swaps in a new node: b turns from a number into a string but
  // keeps its position.
  JsonNode fresh = doc.AddMember("", "b", kJsonString);
  ASSERT_TRUE(fresh.IsAttached());
  EXPECT_EQ(doc.GetCount(), 3);
  EXPECT_EQ(Keys(doc), "a,b,c");
  EXPECT_EQ(doc.GetType("b"), 4);
  // The new node must also be linked back, to its key and to its parent.
  EXPECT_EQ(fresh.GetKey(), "b");
  EXPECT_EQ(fresh.GetParent().GetHandle(), doc.GetHandle());
}

TEST(MemberTable, NodeListInsertRemoveAndGrowth) {
  auto pool = JsonPool::Create();
  // The list and its nodes are allocated from the pool and end with it, so nothing is released one
  // by one.
  NodeList* list = NodeList::Create(pool.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity, 8);
  std::vector<NodeRecord*> nodes;
  for (int k = 0; k < 20; ++k) nodes.push_back(NewNode(pool.get(), kJsonNull));
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(list->Append(nodes[k]));
  EXPECT_EQ(list->capacity, 8);
  ASSERT_TRUE(list->Append(nodes[8]));
  // The ninth node is the first that does not fit, and the capacity goes from n to 2n + 1, here 8
  // to 17.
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
  // Ten nodes are in the list; eight more make 18, one over 17, so it grows to 35.
  for (int k = 10; k < 18; ++k) ASSERT_TRUE(list->Append(nodes[k]));
  EXPECT_EQ(list->capacity, 35);
}

}  // namespace
}  // namespace veltrane
