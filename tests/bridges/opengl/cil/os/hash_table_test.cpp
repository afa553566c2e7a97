// The hash table: CRC-32 keyed chains confirmed by the full key, growth,
// the full-table policies, removal and failure reporting.
#include <gtest/gtest.h>

#include <cstring>

#include "cil/os/os_hash_table.h"
#include "cil/os/os_memory.h"
#include "crc32.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

class HashTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  }
  void TearDown() override { osDestroyHeap(); }
};

TEST_F(HashTableTest, Crc32OfAbc) { EXPECT_EQ(ztprofile::osCrc32(3, "abc"), 0x352441C2u); }

TEST_F(HashTableTest, KeysWithEqualCrcGetSeparateEntries) {
  // Two 8-byte keys that differ by a multiple of the CRC polynomial share
  // their CRC-32.
  const uint8_t keyA[8] = {'K', 'E', 'Y', '0', '1', '2', '3', '4'};
  const uint8_t keyB[8] = {0x0A, 0x43, 0x28, 0xEB, 0x30, 0x32, 0x33, 0x34};
  ASSERT_EQ(ztprofile::osCrc32(8, keyA), ztprofile::osCrc32(8, keyB));

  OsHashTable* table = osHashCreate(8, 4, 16, 4, 0);
  ASSERT_NE(table, nullptr);
  uint32_t a = 0, b = 0, again = 0;
  EXPECT_EQ(osHashLookupInsert(keyA, table, &a), kOsHashInserted);
  *static_cast<uint32_t*>(osHashPayload(table, a)) = 0xA;
  EXPECT_EQ(osHashLookupInsert(keyB, table, &b), kOsHashInserted);
  EXPECT_NE(a, b);
  EXPECT_EQ(*static_cast<uint32_t*>(osHashPayload(table, b)), 0u);
  *static_cast<uint32_t*>(osHashPayload(table, b)) = 0xB;
  EXPECT_EQ(osHashLookupInsert(keyA, table, &again), kOsHashFound);
  EXPECT_EQ(again, a);
  EXPECT_EQ(osHashLookupInsert(keyB, table, &again), kOsHashFound);
  EXPECT_EQ(again, b);

  // Removing the first of the chain keeps the second reachable.
  EXPECT_EQ(osHashRemove(table, a, 0), 1u);
  EXPECT_EQ(osHashRemove(table, a, 0), 0u);  // already gone
  EXPECT_EQ(osHashLookupInsert(keyB, table, &again), kOsHashFound);
  EXPECT_EQ(*static_cast<uint32_t*>(osHashPayload(table, again)), 0xBu);
  osHashDestroy(table);
}

TEST_F(HashTableTest, GrowsByDoublingThenFollowsTheFullPolicy) {
  const struct {
    const char* name;
    uint32_t flags;
    uint32_t expect1025;
  } policies[] = {
      {"report full", kOsHashReportFull, kOsHashFull},
      {"grow", kOsHashGrow | kOsHashLocked, kOsHashInserted},
      {"discard all but entry 0", 0, kOsHashInserted},
  };
  for (const auto& p : policies) {
    SCOPED_TRACE(p.name);
    OsHashTable* table = osHashCreate(4, 8, 64, 1, p.flags);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->capacity, 1u);
    uint32_t expectedCapacity = 1;
    for (uint32_t k = 0; k < 1024; ++k) {
      uint32_t index = 0;
      ASSERT_EQ(osHashLookupInsert(&k, table, &index), kOsHashInserted) << k;
      // Entries are handed out in index order, so the payload slot is k.
      ASSERT_EQ(index, k);
      if (k + 1 > expectedCapacity) expectedCapacity *= 2;
      ASSERT_EQ(table->capacity, expectedCapacity) << k;
      std::memcpy(osHashPayload(table, index), &k, 4);
    }
    uint32_t k = 1024;
    uint32_t index = 0;
    EXPECT_EQ(osHashLookupInsert(&k, table, &index), p.expect1025);
    uint32_t zero = 0, found = 0;
    EXPECT_EQ(osHashLookupInsert(&zero, table, &found), kOsHashFound);
    EXPECT_EQ(found, 0u);
    uint32_t five = 5;
    if (p.flags == 0) {
      // Everything but entry 0 was dropped; the new key took entry 1.
      EXPECT_EQ(index, 1u);
      EXPECT_EQ(table->entriesInUse, 2u);
      EXPECT_EQ(osHashLookupInsert(&five, table, &found), kOsHashInserted);
    } else {
      EXPECT_EQ(osHashLookupInsert(&five, table, &found), kOsHashFound);
      EXPECT_EQ(*static_cast<uint32_t*>(osHashPayload(table, found)), 5u);
      if (p.flags & kOsHashGrow) {
        EXPECT_EQ(table->capacity, 2048u);
      }
    }
    osHashDestroy(table);
  }
}

TEST_F(HashTableTest, LastRemovalFreesEntriesAndGrowthFailureIsReported) {
  OsHashTable* table = osHashCreate(4, 4, 0, 0, 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->bucketCount, 1u);
  uint32_t keys[3] = {10, 20, 30};
  uint32_t index[3];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(osHashLookupInsert(&keys[i], table, &index[i]), kOsHashInserted);
  EXPECT_EQ(table->capacity, 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(osHashRemove(table, index[i], 1), 1u);
  EXPECT_EQ(table->capacity, 0u);
  EXPECT_EQ(table->entries, nullptr);
  EXPECT_EQ(osHashRemove(table, 0, 0), 0u);

  // The next insertion starts again from one entry; when that block cannot
  // be had the call says so and makes no entry.
  ztplat::win32FailHeapAlloc(1);
  uint32_t got = 0;
  EXPECT_EQ(osHashLookupInsert(&keys[0], table, &got), kOsHashNoMemory);
  EXPECT_EQ(got, kOsHashNoEntry);
  EXPECT_EQ(table->entriesInUse, 0u);
  EXPECT_EQ(osHashLookupInsert(&keys[0], table, &got), kOsHashInserted);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(table->capacity, 1u);

  // Growth failure on a full table: the existing entry is untouched.
  *static_cast<uint32_t*>(osHashPayload(table, 0)) = 99;
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(osHashLookupInsert(&keys[1], table, &got), kOsHashNoMemory);
  EXPECT_EQ(osHashLookupInsert(&keys[0], table, &got), kOsHashFound);
  EXPECT_EQ(*static_cast<uint32_t*>(osHashPayload(table, got)), 99u);
  osHashDestroy(table);
  osHashDestroy(nullptr);

  // Creation failures free what was made.
  for (uint32_t n = 1; n <= 3; ++n) {
    ztplat::win32FailHeapAlloc(n);
    EXPECT_EQ(osHashCreate(4, 4, 8, 8, kOsHashLocked), nullptr) << n;
    ztplat::win32FailHeapAlloc(0);
  }
}

// The bucket is the top (bucket shift) bits of the key's CRC-32: "abc"
// (CRC 0x352441C2) goes to bucket 0x3 of 16, 0x35 of 256, 0x6A of 512, and
// bucket 0 of a one-bucket table.
TEST_F(HashTableTest, BucketIsTheTopBitsOfTheCrc) {
  struct Case {
    uint32_t buckets;
    uint32_t bucket;
  };
  for (const Case& k : {Case{16, 0x3}, Case{256, 0x35}, Case{512, 0x6A}, Case{1, 0}}) {
    SCOPED_TRACE(k.buckets);
    OsHashTable* table = osHashCreate(3, 4, k.buckets, 4, 0);
    ASSERT_NE(table, nullptr);
    uint32_t index = kOsHashNoEntry;
    ASSERT_EQ(osHashLookupInsert("abc", table, &index), kOsHashInserted);
    EXPECT_EQ(table->entries[index].crc, 0x352441C2u);
    for (uint32_t b = 0; b < k.buckets; ++b) {
      EXPECT_EQ(table->buckets[b], b == k.bucket ? index : kOsHashEndOfChain) << "bucket " << b;
    }
    osHashDestroy(table);
  }
}

// Removed entries go to the head of the free list: the last one removed is
// the first one reused.
TEST_F(HashTableTest, FreeListReusesTheLastRemovedIndexFirst) {
  OsHashTable* table = osHashCreate(4, 4, 8, 8, 0);
  ASSERT_NE(table, nullptr);
  const char* const keys[] = {"key0", "key1", "key2", "key3", "key4"};
  uint32_t indexes[5];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(osHashLookupInsert(keys[i], table, &indexes[i]), kOsHashInserted);
    EXPECT_EQ(indexes[i], static_cast<uint32_t>(i));  // the free list runs 0, 1, 2, ...
  }
  ASSERT_EQ(osHashRemove(table, 2, 0), 1u);
  ASSERT_EQ(osHashRemove(table, 0, 0), 1u);
  EXPECT_EQ(table->freeHead, 0u);
  uint32_t reused = kOsHashNoEntry;
  ASSERT_EQ(osHashLookupInsert(keys[4], table, &reused), kOsHashInserted);
  EXPECT_EQ(reused, 0u);
  ASSERT_EQ(osHashLookupInsert(keys[0], table, &reused), kOsHashInserted);
  EXPECT_EQ(reused, 2u);
  ASSERT_EQ(osHashLookupInsert(keys[2], table, &reused), kOsHashInserted);
  EXPECT_EQ(reused, 4u);  // then the entries never used, in index order
  osHashDestroy(table);
}

}  // namespace
