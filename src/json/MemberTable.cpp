/*
 * Keeps every member of an object in two structures at once: a hash chain reached through its key,
 * and the order list that gives its position. Add and Remove change both together with count, so
 * code that touches only one of them breaks either lookup or walking. The hash stored in each node
 * picks its chain, which lets Grow and Remove work without reading the key again. Contents of
 * nodes are left alone here; only keys, arrays and the table record are released.
 */
#include "json/MemberTable.h"

#include <array>
#include <cstring>
#include <random>

#include "json/JsonPool.h"
#include "json/NodeRecord.h"

namespace veltrane {

namespace {

// bits must lie between 1 and 63, since a shift by 64 is undefined.
uint64_t RotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = RotateLeft(v1, 13) ^ v0;
  v0 = RotateLeft(v0, 32);
  v2 += v3;
  v3 = RotateLeft(v3, 16) ^ v2;
  v0 += v3;
  v3 = RotateLeft(v3, 21) ^ v0;
  v2 += v1;
  v1 = RotateLeft(v1, 17) ^ v2;
  v2 = RotateLeft(v2, 32);
}

// SipHash-1-3 of the key's UTF-16LE bytes: a keyed hash, so that nobody who
// does not know the key can pick keys that share a chain.
uint64_t SipHash13(const std::array<uint64_t, 2>& k, std::u16string_view key) {
  uint64_t v0 = k[0] ^ 0x736f6d6570736575ull, v1 = k[1] ^ 0x646f72616e646f6dull;
  uint64_t v2 = k[0] ^ 0x6c7967656e657261ull, v3 = k[1] ^ 0x7465646279746573ull;
  const uint64_t byteCount = key.size() * 2;
  auto block = [&](uint64_t m) {
    v3 ^= m;
    SipRound(v0, v1, v2, v3);
    v0 ^= m;
  };
  size_t i = 0;
  for (; i + 4 <= key.size(); i += 4)
    block(uint64_t{key[i]} | uint64_t{key[i + 1]} << 16 | uint64_t{key[i + 2]} << 32 |
          uint64_t{key[i + 3]} << 48);
  // At most three units are left over, 48 bits, so they never reach the top byte that holds the
  // byte count. A key of five units gives one full block, then a last word of 10 << 56 with the
  // fifth unit in its low 16 bits.
  uint64_t last = byteCount << 56;
  for (int shift = 0; i < key.size(); ++i, shift += 16) last |= uint64_t{key[i]} << shift;
  block(last);
  v2 ^= 0xFF;
  for (int round = 0; round < 3; ++round) SipRound(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// table must stay the first field: Dispose hands the table's own address to the pool as the
// address of the whole allocation.
struct TableWithSlots {
  MemberTable table;
  NodeRecord* buckets[MemberTable::kInitialBuckets];
  NodeRecord* order[NodeList::kInitialCapacity];
};

// Dropping the sign bit keeps the index from going negative: hash -1 becomes 2147483647, which
// falls in bucket 1 of 11.
int32_t BucketOf(int32_t hash, int32_t bucketCount) {
  return static_cast<int32_t>((static_cast<uint32_t>(hash) & 0x7FFFFFFFu) %
                              static_cast<uint32_t>(bucketCount));
}

bool SameKey(const NodeRecord* member, std::u16string_view key, int32_t hash) {
  // Besides ruling out most strangers cheaply, the length test keeps the loop below inside the
  // stored key.
  if (member->keyHash != hash || static_cast<size_t>(member->keyLength) != key.size()) return false;
  for (size_t k = 0; k < key.size(); ++k)
    if (member->key[k] != key[k]) return false;
  return true;
}
}  // namespace

int32_t KeyHash(std::u16string_view key) {
  // A local static is initialised once even when threads meet here. Stored hashes are only
  // comparable under this one seed, so they must not be kept beyond the process.
  static const std::array<uint64_t, 2> seed = [] {
    std::random_device random;
    auto word = [&random] { return (uint64_t{random()} << 32) | random(); };
    return std::array<uint64_t, 2>{word(), word()};
  }();
  return static_cast<int32_t>(SipHash13(seed, key));
}

const size_t MemberTable::kRecordSize = sizeof(TableWithSlots);

MemberTable* MemberTable::Create(JsonPool* pool) {
  void* memory = pool->Allocate(sizeof(TableWithSlots));
  if (!memory) return nullptr;
  MemberTable* table = CreateAt(memory, pool);
  // CreateAt has just set this to true; a record with its own allocation needs false, or Dispose
  // would not release it.
  table->shared = false;
  return table;
}

void MemberTable::Dispose() {
  ReleaseArrays();
  if (!shared) pool->Release(this);
}

// Neither count nor the bucket heads are set here, so the memory has to arrive zero-filled.
MemberTable* MemberTable::CreateAt(void* memory, JsonPool* pool) {
  auto* record = static_cast<TableWithSlots*>(memory);
  MemberTable& table = record->table;
  table.shared = true;
  table.pool = pool;
  table.buckets = record->buckets;
  table.inlineBuckets = record->buckets;
  table.bucketCount = kInitialBuckets;
  table.loadFactor = kLoadFactor;
  table.threshold = static_cast<int32_t>(static_cast<float>(kInitialBuckets) * kLoadFactor);
  table.order.InitEmbedded(pool, record->order);
  // Must follow InitEmbedded, which clears the flags. The list sits inside this record and can't
  // be released by itself.
  table.order.flags = NodeList::kShared;
  return &table;
}

NodeRecord* MemberTable::Find(std::u16string_view key, int32_t hash) const {
  for (NodeRecord* m = buckets[BucketOf(hash, bucketCount)]; m; m = m->nextInBucket)
    if (SameKey(m, key, hash)) return m;
  return nullptr;
}

NodeRecord* MemberTable::Find(std::u16string_view key) const { return Find(key, KeyHash(key)); }

bool MemberTable::Grow() {
  if (bucketCount > (INT32_MAX - 1) / 2) return false;
  int32_t grown = 2 * bucketCount + 1;
  auto** fresh =
      static_cast<NodeRecord**>(pool->Allocate(static_cast<size_t>(grown) * sizeof(NodeRecord*)));
  if (!fresh) return false;
  // Moves each member to the head of its new chain; a member with hash 30 goes from bucket 8 of 11
  // to bucket 7 of 23. next is read first because the link is overwritten. The new heads start
  // null because the pool hands out zeroed memory.
  for (int32_t b = 0; b < bucketCount; ++b) {
    NodeRecord* m = buckets[b];
    while (m) {
      NodeRecord* next = m->nextInBucket;
      int32_t to = BucketOf(m->keyHash, grown);
      m->nextInBucket = fresh[to];
      fresh[to] = m;
      m = next;
    }
  }
  if (buckets != inlineBuckets) pool->Release(buckets);
  buckets = fresh;
  bucketCount = grown;
  threshold = static_cast<int32_t>(static_cast<float>(grown) * loadFactor);
  return true;
}

MemberTable::AddResult MemberTable::Add(NodeRecord* owner, NodeRecord* node,
                                        std::u16string_view key, int32_t hash, int32_t position) {
  NodeRecord** link = &buckets[BucketOf(hash, bucketCount)];
  for (; *link; link = &(*link)->nextInBucket) {
    NodeRecord* old = *link;
    if (!SameKey(old, key, hash)) continue;
    if (old == node) return {true, nullptr};
    int32_t at = order.IndexOf(old);
    // Exactly one key survives a replacement. A node with its own key makes the old one
    // superfluous; otherwise the old key moves over together with its shared flag, which decides
    // who may release it later.
    if (node->key) {
      if (!(old->flags & NodeRecord::kKeyShared)) pool->Release(old->key);
    } else {
      node->key = old->key;
      node->keyLength = old->keyLength;
      node->flags = (node->flags & ~NodeRecord::kKeyShared) | (old->flags & NodeRecord::kKeyShared);
    }
    node->keyHash = hash;
    node->nextInBucket = old->nextInBucket;
    *link = node;
    if (at >= 0) order.items[at] = node;
    node->parent = owner;
    old->key = nullptr;
    old->keyLength = 0;
    old->keyHash = 0;
    old->nextInBucket = nullptr;
    old->parent = nullptr;
    old->flags &= ~NodeRecord::kKeyShared;
    return {true, old};
  }
  // Reached only for a new key, so a replacement never grows the table. With 11 buckets the
  // threshold is 8, and the ninth member brings 23 buckets.
  if (count >= threshold && !Grow()) return {false, nullptr};
  // Steps that can fail come before the node is linked into a chain, so a failure leaves the
  // members as they were. A failed key copy takes this slot out again.
  if (position >= 0 && !order.Insert(position, node)) return {false, nullptr};
  if (!node->key) {
    node->key = CopyText(pool, key);
    if (!node->key) {
      if (position >= 0) order.RemoveAt(position);
      return {false, nullptr};
    }
    node->keyLength = static_cast<int32_t>(key.size());
    node->flags &= ~NodeRecord::kKeyShared;
  }
  if (position < 0 && !order.Append(node)) {
    if (!(node->flags & NodeRecord::kKeyShared)) pool->Release(node->key);
    node->key = nullptr;
    node->keyLength = 0;
    return {false, nullptr};
  }
  node->keyHash = hash;
  // The bucket is worked out afresh, because Grow may have replaced the array that link points
  // into.
  NodeRecord** head = &buckets[BucketOf(hash, bucketCount)];
  node->nextInBucket = *head;
  *head = node;
  ++count;
  node->parent = owner;
  return {true, nullptr};
}

void MemberTable::Remove(NodeRecord* member) {
  // Searches by the stored hash, so keyHash must be unchanged since Add. A member not found in
  // that chain leaves the table untouched.
  NodeRecord** link = &buckets[BucketOf(member->keyHash, bucketCount)];
  while (*link && *link != member) link = &(*link)->nextInBucket;
  if (!*link) return;
  *link = member->nextInBucket;
  --count;
  order.RemoveAt(order.IndexOf(member));
  if (!(member->flags & NodeRecord::kKeyShared)) pool->Release(member->key);
  member->key = nullptr;
  member->keyLength = 0;
  member->keyHash = 0;
  member->nextInBucket = nullptr;
  member->flags &= ~NodeRecord::kKeyShared;
}

void MemberTable::Reset() {
  std::memset(buckets, 0, static_cast<size_t>(bucketCount) * sizeof(NodeRecord*));
  order.Reset();
  count = 0;
}

void MemberTable::ReleaseArrays() {
  // Only a grown array differs from inlineBuckets; the first one is part of the record and was
  // never allocated separately.
  if (buckets != inlineBuckets) pool->Release(buckets);
  buckets = inlineBuckets;
  order.ReleaseItems();
}

}  // namespace veltrane
