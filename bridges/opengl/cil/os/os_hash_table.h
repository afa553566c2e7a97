// The hash table of the driver's caches: entries are found by the CRC-32 of
// their key and then confirmed by the full key, so two different keys never
// share an entry. Each entry carries a zero-filled payload of fixed size.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

enum : uint32_t {
  kOsHashGrow = 1,        // keep growing beyond 1,024 entries
  kOsHashReportFull = 2,  // at 1,024 entries report "full" instead of discarding
  kOsHashLocked = 4,      // own a lock
};

// Results of osHashLookupInsert.
enum : uint32_t {
  kOsHashInserted = 0,
  kOsHashFound = 1,
  kOsHashFull = 2,
  kOsHashNoMemory = 3,  // the table had to grow and could not; no entry made
};

constexpr uint32_t kOsHashEndOfChain = 0x7FFFFFFFu;
constexpr uint32_t kOsHashNoEntry = 0xFFFFFFFFu;
constexpr uint32_t kOsHashFreeBit = 0x80000000u;
constexpr uint32_t kOsHashDiscardThreshold = 1024;

struct OsHashEntry {
  uint32_t crc;
  uint32_t link;  // chain: next index or kOsHashEndOfChain; free: next | bit 31, or kOsHashNoEntry
};
static_assert(sizeof(OsHashEntry) == 8);

struct OsHashTable {
  uint32_t payloadSize;
  uint32_t keyLength;
  uint32_t hashedKeyLength;  // the copy the CRC covers
  uint32_t bucketCount;      // power of two
  uint32_t capacity;         // power of two, 0 after the last entry left
  uint32_t entriesInUse;
  uint32_t bucketShift;      // log2 of bucketCount
  uint32_t flags;
  uint32_t freeHead;         // entry index or kOsHashNoEntry
  uint32_t* buckets;         // entry index or kOsHashEndOfChain
  OsHashEntry* entries;      // entry block: entries, then payloads, then keys
  uint8_t* payloads;
  CRITICAL_SECTION* lock;
  uint8_t* keys;             // keyLength bytes per entry, for the full-key check
};

// Bucket count and capacity are rounded up to powers of two (0 and 1 give 1).
OsHashTable* osHashCreate(uint32_t keyLength, uint32_t payloadSize, uint32_t bucketCount, uint32_t capacity,
                          uint32_t flags);
void osHashDestroy(OsHashTable* table);
// Finds the key (kOsHashFound) or makes a zeroed entry for it
// (kOsHashInserted); kOsHashFull under kOsHashReportFull; kOsHashNoMemory
// when growth failed. *index receives the entry (kOsHashNoEntry on failure).
uint32_t osHashLookupInsert(const void* key, OsHashTable* table, uint32_t* index);
// 1 removed, 0 when the index is not in its chain. Takes the lock when
// takeLock is set and the table has one.
uint32_t osHashRemove(OsHashTable* table, uint32_t index, uint32_t takeLock);
// The payload of an entry.
inline void* osHashPayload(const OsHashTable* table, uint32_t index) {
  return table->payloads + size_t{index} * table->payloadSize;
}

}  // namespace zticd
