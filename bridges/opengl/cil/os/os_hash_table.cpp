// The hash table of the driver's caches.
#include "os_hash_table.h"

#include <cstring>

#include "crc32.h"
#include "os_lock.h"
#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

namespace {

uint32_t roundUpPowerOfTwo(uint32_t value) {
  if (value <= 1) return 1;
  if (value > 0x80000000u) return 0;
  return 1u << (32 - __builtin_clz(value - 1));
}

uint32_t bucketOf(const OsHashTable* table, uint32_t crc) {
  return table->bucketShift ? crc >> (32 - table->bucketShift) : 0;
}

uint8_t* keyOf(const OsHashTable* table, uint32_t index) { return table->keys + size_t{index} * table->keyLength; }

// Places the three arrays of an entry block of `capacity` entries.
void placeArrays(OsHashTable* table, void* block, uint32_t capacity) {
  table->entries = static_cast<OsHashEntry*>(block);
  table->payloads = reinterpret_cast<uint8_t*>(table->entries + capacity);
  table->keys = table->payloads + size_t{capacity} * table->payloadSize;
}

// Links entries first..last-1 onto the free list in index order, ahead of
// what the list held.
void pushFreeRange(OsHashTable* table, uint32_t first, uint32_t last) {
  for (uint32_t i = last; i-- > first;) {
    table->entries[i].crc = 0;
    table->entries[i].link = table->freeHead == kOsHashNoEntry ? kOsHashNoEntry : (table->freeHead | kOsHashFreeBit);
    table->freeHead = i;
  }
}

// Doubles the entry block (or makes one of one entry); false leaves the table
// as it was.
bool grow(OsHashTable* table) {
  const uint32_t oldCapacity = table->entries ? table->capacity : 0;
  const uint64_t newCapacity = oldCapacity ? uint64_t{oldCapacity} * 2 : 1;
  const uint64_t perEntry = sizeof(OsHashEntry) + uint64_t{table->payloadSize} + table->keyLength;
  const uint64_t bytes = newCapacity * perEntry;
  if (newCapacity >= kOsHashEndOfChain || bytes > 0xFFFFFFFFu) return false;
  void* block = nullptr;
  if (osAllocMem(static_cast<uint32_t>(bytes), kOsTagPool, &block) != kOsMemOk) return false;
  OsHashEntry* oldEntries = table->entries;
  uint8_t* oldPayloads = table->payloads;
  uint8_t* oldKeys = table->keys;
  placeArrays(table, block, static_cast<uint32_t>(newCapacity));
  if (oldEntries) {
    std::memcpy(table->entries, oldEntries, size_t{oldCapacity} * sizeof(OsHashEntry));
    std::memcpy(table->payloads, oldPayloads, size_t{oldCapacity} * table->payloadSize);
    std::memcpy(table->keys, oldKeys, size_t{oldCapacity} * table->keyLength);
    osFreeMem(oldEntries);
  }
  table->capacity = static_cast<uint32_t>(newCapacity);
  // The table grows only when it is full (or has no entry block), so the
  // free list is empty here and the new entries make it up in index order.
  table->freeHead = kOsHashNoEntry;
  pushFreeRange(table, oldCapacity, table->capacity);
  return true;
}

// Drops every entry but entry 0 (the table's answer to being full without
// the grow or report-full flags).
void discardAllButFirst(OsHashTable* table) {
  for (uint32_t b = 0; b < table->bucketCount; ++b) table->buckets[b] = kOsHashEndOfChain;
  table->freeHead = kOsHashNoEntry;
  pushFreeRange(table, 1, table->capacity);
  OsHashEntry* first = &table->entries[0];
  first->link = kOsHashEndOfChain;
  table->buckets[bucketOf(table, first->crc)] = 0;
  table->entriesInUse = 1;
}

uint32_t lookupInsert(const void* key, OsHashTable* table, uint32_t* index) {
  const uint32_t crc = ztprofile::osCrc32(table->hashedKeyLength, key);
  const uint32_t bucket = bucketOf(table, crc);
  uint32_t last = kOsHashEndOfChain;
  for (uint32_t i = table->buckets[bucket]; i != kOsHashEndOfChain; i = table->entries[i].link) {
    if (table->entries[i].crc == crc && std::memcmp(keyOf(table, i), key, table->keyLength) == 0) {
      *index = i;
      return kOsHashFound;
    }
    last = i;
  }
  if (!table->entries || table->entriesInUse >= table->capacity) {
    if (table->entriesInUse < kOsHashDiscardThreshold || (table->flags & kOsHashGrow)) {
      if (!grow(table)) return kOsHashNoMemory;
    } else if (table->flags & kOsHashReportFull) {
      return kOsHashFull;
    } else {
      discardAllButFirst(table);
      // The chain walked above may have lost its entries.
      last = kOsHashEndOfChain;
      for (uint32_t i = table->buckets[bucket]; i != kOsHashEndOfChain; i = table->entries[i].link) last = i;
    }
  }
  const uint32_t slot = table->freeHead;
  OsHashEntry* entry = &table->entries[slot];
  table->freeHead = entry->link == kOsHashNoEntry ? kOsHashNoEntry : (entry->link & ~kOsHashFreeBit);
  entry->crc = crc;
  entry->link = kOsHashEndOfChain;
  if (last == kOsHashEndOfChain) {
    table->buckets[bucket] = slot;
  } else {
    table->entries[last].link = slot;
  }
  std::memset(osHashPayload(table, slot), 0, table->payloadSize);
  std::memcpy(keyOf(table, slot), key, table->keyLength);
  table->entriesInUse++;
  *index = slot;
  return kOsHashInserted;
}

}  // namespace

OsHashTable* osHashCreate(uint32_t keyLength, uint32_t payloadSize, uint32_t bucketCount, uint32_t capacity,
                          uint32_t flags) {
  const uint32_t buckets = roundUpPowerOfTwo(bucketCount);
  const uint32_t entries = roundUpPowerOfTwo(capacity);
  if (buckets == 0 || entries == 0 || buckets > (1u << 28)) return nullptr;
  void* block = nullptr;
  const uint64_t headerBytes = sizeof(OsHashTable) + uint64_t{buckets} * sizeof(uint32_t);
  if (osAllocMem(static_cast<uint32_t>(headerBytes), kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* table = static_cast<OsHashTable*>(block);
  table->payloadSize = payloadSize;
  table->keyLength = keyLength;
  table->hashedKeyLength = keyLength;
  table->bucketCount = buckets;
  table->bucketShift = static_cast<uint32_t>(__builtin_ctz(buckets));
  table->flags = flags;
  table->freeHead = kOsHashNoEntry;
  table->buckets = reinterpret_cast<uint32_t*>(table + 1);
  for (uint32_t b = 0; b < buckets; ++b) table->buckets[b] = kOsHashEndOfChain;
  // Make the first block at the requested capacity: grow() doubles from
  // capacity/2 (or starts at 1).
  table->capacity = entries / 2;
  bool ok = true;
  if (entries == 1) {
    ok = grow(table);
  } else {
    // Build the block directly at the requested size.
    const uint64_t bytes = uint64_t{entries} * (sizeof(OsHashEntry) + uint64_t{payloadSize} + keyLength);
    void* entryBlock = nullptr;
    ok = entries < kOsHashEndOfChain && bytes <= 0xFFFFFFFFu &&
         osAllocMem(static_cast<uint32_t>(bytes), kOsTagPool, &entryBlock) == kOsMemOk;
    if (ok) {
      placeArrays(table, entryBlock, entries);
      table->capacity = entries;
      pushFreeRange(table, 0, entries);
    }
  }
  if (ok && (flags & kOsHashLocked)) ok = osCreateLock(&table->lock) == kOsMemOk;
  if (!ok) {
    osFreeMem(table->entries);
    osFreeMem(table);
    return nullptr;
  }
  return table;
}

void osHashDestroy(OsHashTable* table) {
  if (!table) return;
  osDestroyLock(&table->lock);
  osFreeMem(table->entries);
  osFreeMem(table);
}

uint32_t osHashLookupInsert(const void* key, OsHashTable* table, uint32_t* index) {
  *index = kOsHashNoEntry;
  if (!table || (!key && table->keyLength)) return kOsHashNoMemory;
  if (table->lock) EnterCriticalSection(table->lock);
  const uint32_t result = lookupInsert(key, table, index);
  if (table->lock) LeaveCriticalSection(table->lock);
  return result;
}

uint32_t osHashRemove(OsHashTable* table, uint32_t index, uint32_t takeLock) {
  if (!table) return 0;
  const bool locked = takeLock && table->lock;
  if (locked) EnterCriticalSection(table->lock);
  uint32_t removed = 0;
  if (table->entries && index < table->capacity && (table->entries[index].link & kOsHashFreeBit) == 0) {
    const uint32_t bucket = bucketOf(table, table->entries[index].crc);
    uint32_t* link = &table->buckets[bucket];
    while (*link != kOsHashEndOfChain && *link != index) link = &table->entries[*link].link;
    if (*link == index) {
      *link = table->entries[index].link;
      table->entries[index].link =
          table->freeHead == kOsHashNoEntry ? kOsHashNoEntry : (table->freeHead | kOsHashFreeBit);
      table->freeHead = index;
      table->entriesInUse--;
      if (table->entriesInUse == 0) {
        // The last entry went: the next insertion starts again at capacity 1.
        osFreeMem(table->entries);
        table->entries = nullptr;
        table->payloads = nullptr;
        table->keys = nullptr;
        table->capacity = 0;
        table->freeHead = kOsHashNoEntry;
      }
      removed = 1;
    }
  }
  if (locked) LeaveCriticalSection(table->lock);
  return removed;
}

}  // namespace zticd
