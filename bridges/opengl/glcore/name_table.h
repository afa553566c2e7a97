// Object-name tables: per namespace the names in use (runs of reserved
// names), the objects stored under them (a direct array indexed by name
// while names stay small, a hash once they do not), and the destruction of
// every object when the last context using the table lets it go.
//
// Tables of the shareable kinds are shared between contexts that share
// lists. Every operation on such a table runs under the process-wide
// shared-object lock (a recursive critical section), so Gen, Delete and Bind
// from two threads that share lists never race; per-context tables take no
// lock.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct GlContext;

// The namespace's destructor: true when the object died and its slot must
// be cleared, false when it lives on (marked for deletion by its module).
using NameFreeObjectProc = bool (*)(GlContext* gc, void* object);

struct NameRange {
  NameRange* next;
  uint32_t first;
  uint32_t count;
};

struct NameEntry {
  NameEntry* next;
  uint32_t name;
  void* object;
};

struct NameTable {
  void** directObjects;     // indexed by name; null without a direct array
  NameEntry** hashBuckets;  // null until the first entry
  NameRange* usedRanges;    // ascending, disjoint, touching runs merged
  int32_t refCount;
  uint32_t directSize;
  uint32_t directMax;  // a required size at or above this moves to hashing
  uint32_t bucketCount;
  uint32_t bucketMask;
  NameFreeObjectProc freeObject;
  CRITICAL_SECTION* lock;  // the shared-object lock for shareable kinds, else 0
};

// A new table with reference count 1; 0 when out of memory.
NameTable* gcNameTableCreate(GlContext* gc, uint32_t directSize, uint32_t directMax, uint32_t bucketCount,
                             NameFreeObjectProc freeObject, bool shareable);
// Reserves count consecutive free names; the first, or 0 when none fit.
uint32_t gcNameTableGenNames(NameTable* table, GlContext* gc, uint32_t count);
void gcNameTableMarkUsed(NameTable* table, GlContext* gc, uint32_t name);
void gcNameTableFreeNames(NameTable* table, GlContext* gc, uint32_t first, uint32_t count);
// A non-zero name in use with an object stored under it.
bool gcNameTableIsName(NameTable* table, uint32_t name);
// A name in use, with or without an object.
bool gcNameTableIsUsed(NameTable* table, uint32_t name);
// Whether any name of the table is in use (read without the table's lock,
// as list sharing reads it).
bool gcNameTableHoldsNames(const NameTable* table);
void* gcNameTableLookup(NameTable* table, uint32_t name);
// Stores an object under a name; 0 when the table could not grow (the error
// is recorded and the table is unchanged).
int32_t gcNameTableStore(NameTable* table, GlContext* gc, uint32_t name, void* object);
// Makes the direct array hold required entries, or moves to hashing; 0 when
// out of memory (the table is then unchanged).
int32_t gcNameTableReserve(NameTable* table, GlContext* gc, uint64_t required);
NameEntry* gcNameTableFindOrAddEntry(NameTable* table, GlContext* gc, uint32_t name);
void gcNameTableDeleteName(NameTable* table, GlContext* gc, uint32_t name);
// Clears the object stored under a name (a hash entry is unlinked and freed)
// without destroying it.
void gcNameTableClearSlot(NameTable* table, GlContext* gc, uint32_t name);
// Another context takes the table.
void gcNameTableRetain(NameTable* table);
// Drops one reference; the last destroys every object and the table.
void gcNameTableRelease(NameTable* table, GlContext* gc);

// The tables of a context, created at context creation.
int32_t gcInitNameTables(GlContext* gc);
void gcFreeNameTables(GlContext* gc);

}  // namespace zticd
