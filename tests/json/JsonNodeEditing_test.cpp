/*
 * Drives the calls that change a JSON tree (insert, set, remove, copy, merge, sort) and checks
 * both the answer of a call and the text the tree then serializes to. Most tests parse a small
 * literal with Parsed, edit it through dotted or indexed paths and compare ToJson, so a wrong
 * order, a lost member or a stray node shows up as a text difference. Steps within a test build on
 * one another: each expected text includes the edits made before it. The later tests turn to
 * handles, ownership and the UTF-16 forms.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/JsonDocument.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// Joins the keys in member order with commas, so one string comparison checks both the set and the
// order. The comma depends on the output being non-empty, so an empty first key would leave no
// trace.
std::string Keys(const JsonNode& node, std::string_view path = {}) {
  std::vector<std::string> keys;
  node.GetKeys(path, keys);
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ",") + k;
  return out;
}

// Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot be used in a function
// that returns one. After a failed parse the calling test therefore still runs on.
JsonDocument Parsed(std::string_view text) {
  JsonDocument doc;
  EXPECT_TRUE(doc.Parse(text));
  return doc;
}

TEST(JsonNodeEditing, AddAndInsertMembers) {
  JsonDocument doc = Parsed(R"({"a":1,"b":2})");
  // Adding a key that exists replaces its value where it stands: "a" stays first and turns from 1
  // into an empty array.
  JsonNode replaced = doc.AddMember("", "a", kJsonArray);
  ASSERT_TRUE(replaced.IsAttached());
  EXPECT_EQ(doc.ToJson(), R"({"a":[],"b":2})");
  // With two members the valid positions for a new key are 0 to 2, so 3 and -1 both give an
  // unattached node and the count stays 2.
  EXPECT_FALSE(doc.InsertMember("", 3, "c").IsAttached());
  EXPECT_FALSE(doc.InsertMember("", -1, "c").IsAttached());
  EXPECT_EQ(doc.GetCount(), 2);
  ASSERT_TRUE(doc.InsertMember("", 1, "c", kJsonBoolean).IsAttached());
  EXPECT_EQ(doc.ToJson(), R"({"a":[],"c":false,"b":2})");
  ASSERT_TRUE(doc.InsertMember("", 0, "b", kJsonInteger).IsAttached());
  EXPECT_EQ(doc.ToJson(), R"({"a":[],"c":false,"b":0})") << "an existing key keeps its place";
  // The type is rejected before anything is linked: 7 lies past the last type, 6, and no member
  // "bad" is left behind.
  EXPECT_FALSE(doc.AddMember("", "bad", 7).IsAttached());
  EXPECT_FALSE(doc.Exists("bad"));
  // A path through a scalar makes it an object.
  ASSERT_TRUE(doc.AddMember("b", "x", kJsonDouble).IsAttached());
  EXPECT_EQ(doc.ToJson("b"), R"({"x":0})");
}

// The position matters only for a new key, where it must lie between 0 and the member count. An
// existing key is replaced in place whatever the position, even -100, and its old value becomes
// null, the type made when none is given.
TEST(JsonNodeEditing, InsertMemberPositions) {
  struct Case {
    const char* name;
    bool wide;
    int position;
    std::string key;
    bool attached;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"new key at a position", false, 1, "c", true, R"({"a":1,"c":null,"b":2})"},
      {"new key at the end", false, 2, "c", true, R"({"a":1,"b":2,"c":null})"},
      {"new key beyond the end fails", false, 3, "c", false, R"({"a":1,"b":2})"},
      {"new key at a negative position fails", false, -1, "c", false, R"({"a":1,"b":2})"},
      {"existing key keeps its place", false, 0, "b", true, R"({"a":1,"b":null})"},
      {"existing key at a negative position is replaced in place", false, -1, "a", true,
       R"({"a":null,"b":2})"},
      {"existing key at a large negative position", false, -100, "b", true, R"({"a":1,"b":null})"},
      {"wide: existing key at a negative position is replaced in place", true, -1, "a", true,
       R"({"a":null,"b":2})"},
      {"wide: new key at a negative position fails", true, -1, "c", false, R"({"a":1,"b":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument doc = Parsed(R"({"a":1,"b":2})");
    JsonNode made;
    if (c.wide) {
      // The wide form takes its key as UTF-16LE bytes in a std::string, closed by a two-byte zero
      // terminator.
      std::string key = Utf16LeBytes(Utf16FromUtf8(c.key));
      key.append(2, '\0');
      made = doc.InsertMemberW("", c.position, key);
    } else {
      made = doc.InsertMember("", c.position, c.key);
    }
    EXPECT_EQ(made.IsAttached(), c.attached);
    // A refused insert returns an unattached node, so key and parent are compared only on success.
    // The parent must be the document's own root record, not a copy of it.
    if (c.attached) {
      EXPECT_EQ(made.GetKey(), c.key);
      EXPECT_EQ(made.GetParent().GetHandle(), doc.GetHandle());
    }
    EXPECT_EQ(doc.ToJson(), c.after);
  }
}

TEST(JsonNodeEditing, ElementsAppendInsertSetAndRemove) {
  JsonDocument doc = Parsed(R"({"arr":[1,2]})");
  // Setting past the end pads with null: the array holds 2 elements, so indexes 2, 3 and 4 become
  // null and the copy of element 0 lands at 5. The source node belongs to the same array and must
  // stay readable while that array grows.
  ASSERT_TRUE(doc.SetElementFrom("arr", 5, doc.GetNode("arr[0]")));
  EXPECT_EQ(doc.ToJson("arr"), "[1,2,null,null,null,1]");
  ASSERT_TRUE(doc.SetElementFrom("arr", 0, doc.GetNode("arr[1]")));
  EXPECT_EQ(doc.ToJson("arr"), "[2,2,null,null,null,1]");
  EXPECT_FALSE(doc.SetElementFrom("arr", -1, doc.GetNode("arr[1]")));
  EXPECT_FALSE(doc.SetElementFrom("arr", 0, JsonNode()));
  // Removing index 2 leaves five elements, 0 to 4, which makes 5 the first index out of range on
  // the next line.
  EXPECT_TRUE(doc.RemoveElement("arr", 2));
  EXPECT_FALSE(doc.RemoveElement("arr", 5));
  EXPECT_FALSE(doc.RemoveElement("arr", -1));
  EXPECT_EQ(doc.ToJson("arr"), "[2,2,null,null,1]");
  ASSERT_TRUE(doc.InsertElement("arr", 0, kJsonString).IsAttached());
  // An index equal to the count appends, while count + 1 is refused; unlike SetElementFrom,
  // inserting does not pad the gap.
  ASSERT_TRUE(doc.InsertElement("arr", doc.GetCount("arr"), kJsonObject).IsAttached());
  EXPECT_FALSE(doc.InsertElement("arr", doc.GetCount("arr") + 1).IsAttached());
  EXPECT_EQ(doc.ToJson("arr"), R"(["",2,2,null,null,1,{}])");
  JsonNode appended = doc.AppendElement("fresh", kJsonInteger);
  ASSERT_TRUE(appended.IsAttached());
  EXPECT_EQ(appended.GetParent().GetKey(), "fresh");
  EXPECT_EQ(doc.ToJson("fresh"), "[0]");
}

// The path to the parent is created even when there is nothing to remove. Removing "z" under "x.y"
// answers false, yet leaves "x" holding a null "y", so a false result does not mean an unchanged
// document.
TEST(JsonNodeEditing, RemoveMemberUsesTheCreateWalk) {
  JsonDocument doc = Parsed(R"({"a":{"b":1,"c":2}})");
  EXPECT_TRUE(doc.RemoveMember("a", "b"));
  EXPECT_FALSE(doc.RemoveMember("a", "b"));
  EXPECT_EQ(doc.ToJson(), R"({"a":{"c":2}})");
  EXPECT_FALSE(doc.RemoveMember("x.y", "z"));
  EXPECT_EQ(doc.ToJson(), R"({"a":{"c":2},"x":{"y":null}})");
}

TEST(JsonNodeEditing, SettersMakeClearAndNewNode) {
  JsonDocument doc = Parsed(R"({"o":{"k":[1,{"d":"e"}]},"s":"str","n":5})");
  EXPECT_TRUE(doc.SetText("o", GbkFromUtf8("有货")));
  EXPECT_EQ(Utf8FromGbk(doc.GetText("o")), "有货");
  EXPECT_TRUE(doc.MakeArray("s"));
  EXPECT_EQ(doc.GetType("s"), 5);
  EXPECT_TRUE(doc.MakeObject("n"));
  // Repeating the call on a value that is already an object still succeeds.
  EXPECT_TRUE(doc.MakeObject("n"));
  EXPECT_EQ(doc.GetType("n"), 6);
  EXPECT_TRUE(doc.SetBool("b", false));
  EXPECT_EQ(doc.GetText("b"), "false");
  EXPECT_TRUE(doc.SetInt64("big", INT64_MIN));
  EXPECT_EQ(doc.GetText("big"), "-9223372036854775808");
  // Clear drops the content but keeps the root's type, so an object document becomes {} and not
  // null.
  doc.Clear();
  EXPECT_EQ(doc.GetType(), 6);
  EXPECT_EQ(doc.GetCount(), 0);
  EXPECT_EQ(doc.ToJson(), "{}");
  for (int type = 0; type <= 6; ++type) {
    SCOPED_TRACE(type);
    // NewNode hands back a bare record that belongs to no parent; wrapping it in a JsonNode makes
    // it readable. Types 0 to 6 are accepted, and anything outside gives null.
    NodeRecord* node = doc.NewNode(type);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(JsonNode(node).GetType(), type);
    EXPECT_FALSE(JsonNode(node).GetParent().IsAttached());
  }
  EXPECT_EQ(doc.NewNode(7), nullptr);
  EXPECT_EQ(doc.NewNode(-1), nullptr);
  EXPECT_EQ(JsonNode(doc.NewNode(1)).ToJson(), "0");
  EXPECT_EQ(JsonNode(doc.NewNode(3)).ToJson(), "false");
  EXPECT_EQ(JsonNode().NewNode(1), nullptr);
}

// Copying rebuilds numbers from their values instead of keeping the source text, so 1.50 becomes
// 1.5 and 007 becomes 7. A clone has no parent until it is put somewhere.
TEST(JsonNodeEditing, CloneAndCopiesReformatNumbers) {
  JsonDocument doc = Parsed(R"({"d":1.50,"i":007,"o":{"a":[1,"x",{"b":true}]}})");
  JsonNode clone = doc.Clone("d");
  ASSERT_TRUE(clone.IsAttached());
  EXPECT_FALSE(clone.GetParent().IsAttached());
  EXPECT_EQ(clone.GetText(), "1.5");
  EXPECT_EQ(doc.Clone("i").GetText(), "7");
  EXPECT_EQ(doc.Clone("o").ToJson(), R"({"a":[1,"x",{"b":true}]})");
  // A copy of an ancestor into its own subtree is made before it is linked.
  ASSERT_TRUE(doc.SetMemberFrom("o", "self", doc.Copy()));
  // The copied "o" has no "self" member, because the copy was taken from the tree as it was before
  // the link; otherwise the structure would contain itself.
  EXPECT_EQ(doc.ToJson("o.self.o"), R"({"a":[1,"x",{"b":true}]})");
  // From another document: the copy lands in this document's pool.
  JsonDocument other = Parsed(R"({"z":[1,2]})");
  ASSERT_TRUE(doc.SetMemberFrom("", "z", other.GetNode("z")));
  // Releasing the source before reading the result proves that the copy does not depend on the
  // other document's memory.
  other.Release();
  EXPECT_EQ(doc.ToJson("z"), "[1,2]");
}

// Copied members overwrite matching keys in place and append the rest: "b" becomes 20 where it
// stood and "c" goes to the end. The source must be of the matching kind, so an array is refused
// for members and an object for elements.
TEST(JsonNodeEditing, CopyMembersAndAppendElements) {
  JsonDocument doc = Parsed(R"({"t":{"a":1,"b":2},"s":{"b":20,"c":30},"x":[1],"y":[2,3]})");
  EXPECT_TRUE(doc.CopyMembersFrom("t", doc.GetNode("s")));
  EXPECT_EQ(doc.ToJson("t"), R"({"a":1,"b":20,"c":30})");
  EXPECT_FALSE(doc.CopyMembersFrom("t", doc.GetNode("x")));
  EXPECT_TRUE(doc.CopyMembersFrom("t", doc.GetNode("t")));
  EXPECT_EQ(doc.ToJson("t"), R"({"a":1,"b":20,"c":30})");
  EXPECT_TRUE(doc.AppendElementsFrom("x", doc.GetNode("y")));
  EXPECT_EQ(doc.ToJson("x"), "[1,2,3]");
  // Appending an array to itself must stop at its original length, giving six elements from three;
  // a walk that followed the growing list would not end.
  EXPECT_TRUE(doc.AppendElementsFrom("x", doc.GetNode("x")));
  EXPECT_EQ(doc.ToJson("x"), "[1,2,3,1,2,3]");
  EXPECT_FALSE(doc.AppendElementsFrom("x", doc.GetNode("t")));
  EXPECT_TRUE(doc.AppendElementsFrom("fresh", doc.GetNode("y")));
  EXPECT_EQ(doc.ToJson("fresh"), "[2,3]");
}

// Members of the merge text are applied in order. A matching key is replaced, two objects under
// one key merge recursively, and a missing key is added only when addMissing is set. A nested
// merge that does nothing answers false and ends the walk at every level above it. Earlier changes
// are not undone: in "the last operation decides", "a" is already 2 when "o" fails, so the answer
// is false although the document changed.
TEST(JsonNodeEditing, Merge) {
  struct Case {
    const char* name;
    std::string target;
    std::string path;
    std::string merge;
    bool addMissing;
    bool result;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"only missing keys, not added", R"({"a":1})", "", R"({"b":2})", false, false, R"({"a":1})"},
      {"missing keys added", R"({"a":1})", "", R"({"b":2})", true, true, R"({"a":1,"b":2})"},
      {"existing key replaced in place", R"({"a":1,"b":2})", "", R"({"a":"x"})", false, true,
       R"({"a":"x","b":2})"},
      {"nested objects merge", R"({"o":{"p":1,"q":2}})", "", R"({"o":{"q":3,"r":4}})", false, true,
       R"({"o":{"p":1,"q":3}})"},
      {"nested merge that does nothing answers false", R"({"o":{"p":1}})", "", R"({"o":{"r":4}})",
       false, false, R"({"o":{"p":1}})"},
      {"the last operation decides", R"({"o":{"p":1},"a":1})", "", R"({"a":2,"o":{"r":4}})", false,
       false, R"({"o":{"p":1},"a":2})"},
      {"a nested merge that does nothing stops the merge", R"({"o":{"p":1},"a":1})", "",
       R"({"o":{"r":4},"a":2})", false, false, R"({"o":{"p":1},"a":1})"},
      {"a failure two levels down stops every level", R"({"o":{"i":{"p":1},"b":1},"a":1})", "",
       R"({"o":{"i":{"r":4},"b":2},"a":2})", false, false, R"({"o":{"i":{"p":1},"b":1},"a":1})"},
      {"an empty nested object stops the merge even when adding", R"({"o":{"p":1}})", "",
       R"({"o":{},"b":2})", true, false, R"({"o":{"p":1}})"},
      {"nested merges that succeed let the walk go on", R"({"o":{"p":1},"a":1})", "",
       R"({"o":{"p":2},"a":2})", false, true, R"({"o":{"p":2},"a":2})"},
      {"a non-object replaces a member", R"({"o":{"p":1}})", "o", "[1,2]", false, true,
       R"({"o":[1,2]})"},
      {"merging into a scalar member replaces it", R"({"o":5})", "o", R"({"a":1})", false, true,
       R"({"o":{"a":1}})"},
      {"root takes only objects", R"({"a":1})", "", "[1]", false, false, R"({"a":1})"},
      {"bad text changes nothing", R"({"a":1})", "", R"({"a":)", true, false, R"({"a":1})"},
      {"at a new path", R"({})", "n.m", R"({"a":1})", true, true, R"({"n":{"m":{"a":1}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument doc = Parsed(c.target);
    EXPECT_EQ(doc.Merge(c.path, c.merge, 1, c.addMissing), c.result);
    EXPECT_EQ(doc.ToJson(), c.after);
  }
  // An array element has no key, so a non-object cannot replace it.
  JsonDocument doc = Parsed(R"({"a":[{"x":1}]})");
  EXPECT_FALSE(doc.Merge("a[0]", "[9]"));
  EXPECT_EQ(doc.ToJson(), R"({"a":[{"x":1}]})");
}

// Comparing instead of subtracting keeps the result at -1, 0 or 1, where x - y could overflow or
// lose its sign when narrowed to 32 bits. SortWith passes direction through: for 5 and 3 with -1
// the result is -1, which puts 5 first.
int32_t ByInteger(NodeRecord* a, NodeRecord* b, intptr_t direction) {
  int64_t x = JsonNode(a).GetInt64(), y = JsonNode(b).GetInt64();
  return static_cast<int32_t>(direction * ((x > y) - (x < y)));
}

// By default keys that differ only in case stay next to each other, "a" before "A", and a longer
// key follows its prefix. The second argument reverses the whole order.
TEST(JsonNodeEditing, Sorting) {
  JsonDocument doc = Parsed(R"({"b":1,"B":2,"a":3,"A":4,"c":5,"aa":6})");
  EXPECT_TRUE(doc.SortMembers());
  EXPECT_EQ(Keys(doc), "a,A,aa,b,B,c");
  EXPECT_TRUE(doc.SortMembers("", true));
  EXPECT_EQ(Keys(doc), "c,B,b,aa,A,a");
  EXPECT_TRUE(doc.SortMembers("", false, true));
  std::string keys = Keys(doc);
  // With the third argument set, the order of "a" and "A" is left open, so both are accepted; both
  // must still come before "aa".
  EXPECT_TRUE(keys.rfind("a,A,aa,", 0) == 0 || keys.rfind("A,a,aa,", 0) == 0) << keys;
  EXPECT_EQ(doc.GetText("aa"), "6") << "lookups still work after sorting";
  EXPECT_FALSE(doc.SortMembers("missing"));
  EXPECT_FALSE(doc.Exists("missing")) << "sorting reads, it does not create";

  JsonDocument arr = Parsed("[5,3,9,1,7,3,8,2,6,4,0]");
  arr.SortWith("", ByInteger, 1);
  EXPECT_EQ(arr.ToJson(), "[0,1,2,3,3,4,5,6,7,8,9]");
  arr.SortWith("", ByInteger, -1);
  EXPECT_EQ(arr.ToJson(), "[9,8,7,6,5,4,3,3,2,1,0]");
  JsonDocument obj = Parsed(R"({"x":3,"y":1,"z":2})");
  // On an object the comparer receives the member values, not the keys: 1, 2, 3 belong to y, z, x,
  // and each key moves with its value.
  obj.SortWith("", ByInteger, 1);
  EXPECT_EQ(Keys(obj), "y,z,x");
  // Many equal keys and a long list stay quick and intact.
  JsonDocument many = Parsed("[]");
  // Each index equals the current count, so every call appends one element. k % 3 gives 1667
  // zeros, 1667 ones and 1666 twos, hence 0 at the front and 2 at index 4999 after sorting.
  for (int k = 0; k < 5000; ++k) ASSERT_TRUE(many.SetInt("[" + std::to_string(k) + "]", k % 3));
  many.SortWith("", ByInteger, 1);
  EXPECT_EQ(many.GetInt("[0]"), 0);
  EXPECT_EQ(many.GetInt("[4999]"), 2);
  EXPECT_EQ(many.GetCount(), 5000);
}

TEST(JsonNodeEditing, KeysChildrenAndHandles) {
  JsonDocument doc = Parsed(R"({"o":{"a":1,"b":[1,2]},"s":"x"})");
  std::vector<std::string> keys = {"untouched"};
  // A scalar has no keys: the call answers 0 and leaves the caller's vector alone. On an object
  // the old content is replaced, so "untouched" is gone after the next call. GetChildren treats a
  // scalar the same way.
  EXPECT_EQ(doc.GetKeys("s", keys), 0);
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_EQ(doc.GetKeys("o", keys), 2);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  std::vector<JsonNode> children;
  EXPECT_EQ(doc.GetChildren("o.b", children), 2);
  EXPECT_EQ(children[1].GetInt(), 2);
  EXPECT_EQ(children[1].GetKey(), "");
  EXPECT_EQ(doc.GetChildren("s", children), 0);
  EXPECT_EQ(children.size(), 2u);
  JsonNode handle;
  // The handle refers to the node inside the document, so its paths start at "o" and its parent is
  // the document root.
  handle.SetHandle(doc.GetNode("o").GetHandle());
  EXPECT_EQ(handle.GetText("a"), "1");
  EXPECT_EQ(handle.GetMember("", "b").GetCount(), 2);
  // GetElement also works on an object, by member position: index 1 is "b", and 2 is past the end.
  EXPECT_EQ(handle.GetElement("", 1).GetKey(), "b");
  EXPECT_FALSE(handle.GetElement("", 2).IsAttached());
  EXPECT_EQ(handle.GetParent().GetHandle(), doc.GetHandle());
  EXPECT_FALSE(doc.GetParent().IsAttached());
  JsonNode copy = handle.Copy();
  // Destroying a plain node handle frees nothing and does not even detach it, so the same handle
  // can still read "a".
  copy.Destroy();
  EXPECT_EQ(copy.GetText("a"), "1");
}

// Copy yields a handle to the same root without ownership, so destroying it leaves the document
// intact. Moving hands the tree over and leaves the source with type -1, from which a new Parse
// starts afresh. Destroying the owner does detach it and drop its pool.
TEST(JsonNodeEditing, DocumentCopyDoesNotOwnAndMoveTransfers) {
  JsonDocument doc = Parsed(R"({"a":1})");
  JsonNode copy = doc.Copy();
  copy.Destroy();
  EXPECT_EQ(copy.GetHandle(), doc.GetHandle());
  EXPECT_EQ(doc.GetText("a"), "1");
  JsonDocument moved = std::move(doc);
  EXPECT_EQ(moved.GetText("a"), "1");
  EXPECT_EQ(doc.GetType(), -1);
  EXPECT_TRUE(doc.Parse(R"({"b":2})"));
  EXPECT_EQ(doc.GetText("b"), "2");
  moved.Destroy();
  EXPECT_FALSE(moved.IsAttached());
  EXPECT_EQ(moved.Pool(), nullptr);
}

TEST(JsonNodeEditing, WideFormsTakeAndGiveUtf16) {
  auto wide = [](std::u16string_view text) {
    std::string bytes = Utf16LeBytes(text);
    bytes.append(2, '\0');
    return bytes;
  };
  JsonDocument doc;
  ASSERT_TRUE(doc.ParseW(wide(u"{}")));
  ASSERT_TRUE(doc.SetTextW(wide(u"商品.名称"), wide(u"有货😀")));
  // Wide results carry the two-byte terminator too, so the expected text needs a trailing u'\0'.
  // The next check reads the same member through the GBK form, showing that both forms address one
  // tree.
  EXPECT_EQ(Utf16FromLeBytes(doc.GetTextW(wide(u"商品.名称"))), std::u16string(u"有货😀") + u'\0');
  EXPECT_EQ(Utf8FromGbk(doc.GetText(GbkFromUtf8("商品.名称"))), "有货😀");
  std::vector<std::string> keys;
  EXPECT_EQ(doc.GetKeysW(wide(u"商品"), keys), 1);
  EXPECT_EQ(Utf16FromLeBytes(keys[0]), std::u16string(u"名称") + u'\0');
  // "价格" does not exist yet, so the nested merge succeeds only because the last argument allows
  // missing keys to be added.
  EXPECT_TRUE(doc.MergeW(wide(u""), wide(u"{\"商品\":{\"价格\":1}}"), 1, true));
  EXPECT_EQ(doc.GetIntW(wide(u"商品.价格")), 1);
  EXPECT_TRUE(doc.ParseAtW(wide(u"list"), wide(u"[1,2]")));
  EXPECT_EQ(Utf16FromLeBytes(doc.ToJsonW(wide(u"list"))), std::u16string(u"[1,2]") + u'\0');
}

}  // namespace
}  // namespace veltrane
