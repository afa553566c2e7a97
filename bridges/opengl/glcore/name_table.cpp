/*
 * Hands out object names and maps them to objects for a GL context. Each table keeps two
 * independent records: a sorted list of name ranges in use, and the objects, held in a direct
 * array indexed by name or, once that would grow too large, in a hash with chains. Marking or
 * freeing names leaves the objects alone, and storing or clearing an object leaves the ranges
 * alone. The public functions that change a table take its lock and then use the Locked helpers,
 * which expect the caller to hold it. Shareable tables all use one shared-object lock and are
 * reference counted, so the last release runs the destructors. gcInitNameTables sets up the lock
 * and the tables of a context, and gcFreeNameTables undoes both.
 */
#include "glcore/name_table.h"

#include <GL/gl.h>

#include <cstring>

#include "context/gl_context.h"
#include "dlist/dl_lists.h"
#include "glcore/state_neighbours.h"
#include "globjects/client_arrays.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/texture_objects.h"
#include "shaderfe/afs_shaders.h"
#include "shaderfe/arb_programs.h"
#include "shaderfe/evs_shaders.h"
#include "shaderfe/glsl_objects.h"

namespace zticd {

namespace {

// Spare slots added beyond a request, so that storing rising names one by one does not reallocate
// the array each time.
constexpr uint32_t kDirectGrowth = 500;
// The gap search in gcNameTableGenNames refuses a block whose end (one past its last name) would
// exceed this, so the highest name it gives out is 0xFFFFFFFE.
constexpr uint64_t kNameLimit = 0xFFFFFFFFull;

// Holds the table's lock, if it has one, for a scope.
class TableLock {
 public:
  // A table created as not shareable has a null lock, which makes the whole scope a no-op. A
  // critical section can be entered again by the thread that owns it, so an object destructor
  // called under the lock may call back into these functions.
  explicit TableLock(const NameTable* table) : lock_(table->lock) {
    if (lock_) EnterCriticalSection(lock_);
  }
  ~TableLock() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  // A copy would leave the critical section a second time.
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// One past the last name, in 64 bits: a range that contains 0xFFFFFFFF ends at 0x100000000, which
// would wrap to 0 in 32 bits and break every comparison.
inline uint64_t rangeEnd(const NameRange* r) { return uint64_t{r->first} + r->count; }

NameRange* newRange(GlContext* gc, uint32_t first, uint32_t count, NameRange* next) {
  NameRange* r = static_cast<NameRange*>(gc->services.alloc(gc, sizeof(NameRange)));
  if (!r) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  *r = NameRange{next, first, count};
  return r;
}

// The direct array, while it exists, is the only place searched; the hash counts only once the
// array is gone. Null means either no entry or an entry with no object yet.
void* lookupLocked(const NameTable* table, uint32_t name) {
  if (table->directObjects) return name < table->directSize ? table->directObjects[name] : nullptr;
  if (!table->hashBuckets) return nullptr;
  // Masking replaces a modulo, which works only because the bucket counts in kNameSpaces are
  // powers of two.
  for (NameEntry* e = table->hashBuckets[name & table->bucketMask]; e; e = e->next)
    if (e->name == name) return e->object;
  return nullptr;
}

bool isUsedLocked(const NameTable* table, uint32_t name) {
  for (const NameRange* r = table->usedRanges; r; r = r->next) {
    // Ranges are kept ascending, disjoint and never touching (neighbours are merged), so the first
    // range that starts beyond the name ends the search.
    if (r->first > name) return false;
    if (name < rangeEnd(r)) return true;
  }
  return false;
}

// Buckets are allocated on first need, so a table that stays with its direct array does not pay
// for them.
bool allocateBuckets(NameTable* table, GlContext* gc) {
  if (table->hashBuckets) return true;
  table->hashBuckets = static_cast<NameEntry**>(gc->services.calloc(gc, table->bucketCount, sizeof(NameEntry*)));
  if (table->hashBuckets) return true;
  gcSetContextError(gc, GL_OUT_OF_MEMORY);
  return false;
}

// Moves every object of the direct array into the hash. All entries are
// allocated first, so a failure leaves the table as it was.
bool moveToHashing(NameTable* table, GlContext* gc) {
  const bool hadBuckets = table->hashBuckets != nullptr;
  if (!allocateBuckets(table, gc)) return false;
  NameEntry* made = nullptr;  // the new entries, linked through next
  bool complete = true;
  // Walking down while pushing at the front of the list leaves it in ascending name order.
  for (uint32_t name = table->directSize; name-- > 0;) {
    if (!table->directObjects[name]) continue;
    NameEntry* e = static_cast<NameEntry*>(gc->services.calloc(gc, 1, sizeof(NameEntry)));
    if (!e) {
      complete = false;
      break;
    }
    *e = NameEntry{made, name, table->directObjects[name]};
    made = e;
  }
  if (!complete) {
    while (made) {
      NameEntry* next = made->next;
      gc->services.free(gc, made);
      made = next;
    }
    // Only buckets made by this call are given back; earlier ones may already hold entries.
    if (!hadBuckets) {
      gc->services.free(gc, table->hashBuckets);
      table->hashBuckets = nullptr;
    }
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  // Linked in ascending name order, each at the head of its chain.
  while (made) {
    NameEntry* next = made->next;
    NameEntry*& head = table->hashBuckets[made->name & table->bucketMask];
    made->next = head;
    head = made;
    made = next;
  }
  // Clearing the array pointer is what switches lookups, stores and removals over to the hash.
  // Nothing here turns a hashed table back into a direct one.
  gc->services.free(gc, table->directObjects);
  table->directObjects = nullptr;
  table->directSize = 0;
  return true;
}

// Makes the direct array hold at least required slots, or moves the table to the hash. A hashed
// table needs no room and succeeds at once. With 1024 slots and a maximum of 8192, required 1025
// grows to 1525, required 8000 is capped at 8192, and required 9000 goes to the hash. On failure
// the old contents stay in place.
int32_t reserveLocked(NameTable* table, GlContext* gc, uint64_t required) {
  if (!table->directObjects || required <= table->directSize) return 1;
  if (required < table->directMax) {
    uint64_t size = required + kDirectGrowth;
    if (size > table->directMax) size = table->directMax;
    // Zeroed memory matters: slots past the copied part must read as having no object.
    void** grown = static_cast<void**>(gc->services.calloc(gc, static_cast<uint32_t>(size), sizeof(void*)));
    if (!grown) {
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return 0;
    }
    std::memcpy(grown, table->directObjects, table->directSize * sizeof(void*));
    gc->services.free(gc, table->directObjects);
    table->directObjects = grown;
    table->directSize = static_cast<uint32_t>(size);
    return 1;
  }
  return moveToHashing(table, gc) ? 1 : 0;
}

// Returns the entry of a name, adding one with a null object if there is none. Lookups report such
// an entry as absent until an object is set in it.
NameEntry* findOrAddLocked(NameTable* table, GlContext* gc, uint32_t name) {
  if (!allocateBuckets(table, gc)) return nullptr;
  NameEntry*& head = table->hashBuckets[name & table->bucketMask];
  for (NameEntry* e = head; e; e = e->next)
    if (e->name == name) return e;
  NameEntry* e = static_cast<NameEntry*>(gc->services.calloc(gc, 1, sizeof(NameEntry)));
  if (!e) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  e->name = name;
  e->next = head;
  head = e;
  return e;
}

// Clears the object stored under name (direct slot or hash entry).
void removeLocked(NameTable* table, GlContext* gc, uint32_t name) {
  if (table->directObjects) {
    if (name < table->directSize) table->directObjects[name] = nullptr;
    return;
  }
  if (!table->hashBuckets) return;
  // Following the address of each link lets the head of the chain and a later entry be unlinked in
  // the same way.
  for (NameEntry** link = &table->hashBuckets[name & table->bucketMask]; *link; link = &(*link)->next) {
    NameEntry* e = *link;
    if (e->name != name) continue;
    *link = e->next;
    gc->services.free(gc, e);
    return;
  }
}

}  // namespace

// The caller gets the table with one reference. A directSize of 0 leaves out the direct array, so
// the table uses the hash from the start. On failure nothing stays allocated and the result is
// null, with no GL error recorded here.
NameTable* gcNameTableCreate(GlContext* gc, uint32_t directSize, uint32_t directMax, uint32_t bucketCount,
                             NameFreeObjectProc freeObject, bool shareable) {
  NameTable* table = static_cast<NameTable*>(gc->services.calloc(gc, 1, sizeof(NameTable)));
  if (!table) return nullptr;
  table->directMax = directMax;
  table->directSize = directSize;
  if (directSize != 0) {
    table->directObjects = static_cast<void**>(gc->services.calloc(gc, directSize, sizeof(void*)));
    if (!table->directObjects) {
      gc->services.free(gc, table);
      return nullptr;
    }
  }
  table->bucketCount = bucketCount;
  table->bucketMask = bucketCount - 1;
  table->refCount = 1;
  table->freeObject = freeObject;
  table->lock = shareable ? &gcSharedObjectLock.cs : nullptr;
  return table;
}

// Reserves count consecutive names and returns the first, or 0 on failure or for a count of 0. It
// tries the space before the first range, then the gap after each range in turn. With 1-3 and 6-8
// in use, a request for 2 fills 4-5, joins everything into 1-8 and returns 4; a request for 3 does
// not fit there and returns 9.
uint32_t gcNameTableGenNames(NameTable* table, GlContext* gc, uint32_t count) {
  if (count == 0) return 0;
  TableLock hold(table);
  NameRange* head = table->usedRanges;
  if (!head) {
    table->usedRanges = newRange(gc, 1, count, nullptr);
    return table->usedRanges ? 1 : 0;
  }
  if (head->first > count) {
    // The block exactly fills the space below the first range, so that range is extended down to 1
    // rather than left touching a new one.
    if (head->first == uint64_t{count} + 1) {
      head->first = 1;
      head->count += count;
      return 1;
    }
    NameRange* r = newRange(gc, 1, count, head);
    if (!r) return 0;
    table->usedRanges = r;
    return 1;
  }
  for (NameRange* r = head; r; r = r->next) {
    const uint64_t end = rangeEnd(r);
    const uint64_t after = end + count;
    if (after > kNameLimit) return 0;
    NameRange* next = r->next;
    if (!next || after < next->first) {
      r->count += count;
      return static_cast<uint32_t>(end);
    }
    if (after == next->first) {
      r->count += count + next->count;
      r->next = next->next;
      gc->services.free(gc, next);
      return static_cast<uint32_t>(end);
    }
  }
  return 0;
}

// Marks a single name, such as one chosen by the application, and keeps the ranges merged. With
// 1-3 and 6-7 in use, marking 4 gives 1-4, and marking 5 after that closes the gap and gives 1-7.
// A name already in use changes nothing.
void gcNameTableMarkUsed(NameTable* table, GlContext* gc, uint32_t name) {
  TableLock hold(table);
  NameRange* head = table->usedRanges;
  if (!head || uint64_t{name} + 1 < head->first) {
    if (NameRange* r = newRange(gc, name, 1, head)) table->usedRanges = r;
    return;
  }
  // Stops at the range that holds or touches the name, or else at the last one before it, after
  // which a new range belongs.
  NameRange* r = head;
  while (rangeEnd(r) < name && r->next && r->next->first <= uint64_t{name} + 1) r = r->next;
  const uint64_t end = rangeEnd(r);
  if (name >= r->first && name < end) return;
  if (uint64_t{name} + 1 == r->first) {
    r->first = name;
    ++r->count;
    return;
  }
  if (name == end) {
    ++r->count;
    NameRange* next = r->next;
    if (next && next->first == uint64_t{name} + 1) {
      r->count += next->count;
      r->next = next->next;
      gc->services.free(gc, next);
    }
    return;
  }
  if (NameRange* added = newRange(gc, name, 1, r->next)) r->next = added;
}

void gcNameTableFreeNames(NameTable* table, GlContext* gc, uint32_t first, uint32_t count) {
  if (count == 0) return;
  TableLock hold(table);
  // The names to free as a half-open interval from a up to b, in 64 bits so that first plus count
  // cannot wrap.
  const uint64_t a = first, b = uint64_t{first} + count;
  NameRange** link = &table->usedRanges;
  while (NameRange* r = *link) {
    if (r->first >= b) break;
    const uint64_t end = rangeEnd(r);
    if (end <= a) {
      link = &r->next;
      continue;
    }
    // Wholly covered: the range is unlinked and link stays put, since it now points at the
    // following range.
    if (a <= r->first && b >= end) {
      *link = r->next;
      gc->services.free(gc, r);
      continue;
    }
    if (a <= r->first) {
      r->count = static_cast<uint32_t>(end - b);
      r->first = static_cast<uint32_t>(b);
      link = &r->next;
      continue;
    }
    if (b >= end) {
      r->count = static_cast<uint32_t>(a - r->first);
      link = &r->next;
      continue;
    }
    // Strictly inside: cut in two. Without memory the names stay in use,
    // which never hands a live name out twice.
    NameRange* tail = newRange(gc, static_cast<uint32_t>(b), static_cast<uint32_t>(end - b), r->next);
    if (!tail) return;
    // Freeing 4-6 out of 1-9 leaves 1-3 here and 7-9 in the tail. The tail is allocated before
    // this range is shortened, so a failed allocation leaves the list unchanged.
    r->count = static_cast<uint32_t>(a - r->first);
    r->next = tail;
    link = &tail->next;
  }
}

bool gcNameTableIsUsed(NameTable* table, uint32_t name) {
  TableLock hold(table);
  return isUsedLocked(table, name);
}

bool gcNameTableHoldsNames(const NameTable* table) { return table->usedRanges != nullptr; }

// A name that was only generated is not yet an object name: it must be in use and also have an
// object stored.
bool gcNameTableIsName(NameTable* table, uint32_t name) {
  if (name == 0) return false;
  TableLock hold(table);
  return isUsedLocked(table, name) && lookupLocked(table, name) != nullptr;
}

void* gcNameTableLookup(NameTable* table, uint32_t name) {
  TableLock hold(table);
  return lookupLocked(table, name);
}

int32_t gcNameTableReserve(NameTable* table, GlContext* gc, uint64_t required) {
  TableLock hold(table);
  return reserveLocked(table, gc, required);
}

NameEntry* gcNameTableFindOrAddEntry(NameTable* table, GlContext* gc, uint32_t name) {
  TableLock hold(table);
  return findOrAddLocked(table, gc, name);
}

// Replaces whatever object is stored, without destroying the old one, and does not mark the name
// as used.
int32_t gcNameTableStore(NameTable* table, GlContext* gc, uint32_t name, void* object) {
  TableLock hold(table);
  if (table->directObjects) {
    if (!reserveLocked(table, gc, uint64_t{name} + 1)) return 0;
    // Tested again because reserving may have moved the table to the hash.
    if (table->directObjects) {
      table->directObjects[name] = object;
      return 1;
    }
  }
  NameEntry* e = findOrAddLocked(table, gc, name);
  if (!e) return 0;
  e->object = object;
  return 1;
}

// Runs the destructor under the lock and empties the slot only if it returns nonzero; otherwise
// the object stays stored. The name itself is not released here.
void gcNameTableDeleteName(NameTable* table, GlContext* gc, uint32_t name) {
  TableLock hold(table);
  void* object = lookupLocked(table, name);
  if (!object) return;
  // The destructor may free the name in this table: look the slot up again
  // afterwards rather than keep a link into the chain.
  if (table->freeObject(gc, object)) removeLocked(table, gc, name);
}

void gcNameTableClearSlot(NameTable* table, GlContext* gc, uint32_t name) {
  TableLock hold(table);
  removeLocked(table, gc, name);
}

void gcNameTableRetain(NameTable* table) {
  TableLock hold(table);
  ++table->refCount;
}

// Drops one reference; the last one destroys the objects and the table. The inner scope ends
// before the table is freed, so the lock is left first. Null is accepted, which lets
// gcFreeNameTables run after a partly failed setup.
void gcNameTableRelease(NameTable* table, GlContext* gc) {
  if (!table) return;
  {
    TableLock hold(table);
    if (table->refCount > 1) {
      --table->refCount;
      return;
    }
    table->refCount = 0;
    // The ranges are detached first, so a destructor that frees its name finds an empty list
    // rather than ranges being deleted.
    NameRange* r = table->usedRanges;
    table->usedRanges = nullptr;
    while (r) {
      NameRange* next = r->next;
      gc->services.free(gc, r);
      r = next;
    }
    if (void** direct = table->directObjects) {
      for (uint32_t name = 0; name < table->directSize; ++name)
        if (direct[name]) table->freeObject(gc, direct[name]);
      table->directObjects = nullptr;
      table->directSize = 0;
      gc->services.free(gc, direct);
    }
    if (NameEntry** buckets = table->hashBuckets) {
      // Destructors run over all chains before the second loop frees any entry. Their results are
      // ignored, as the whole table goes away.
      for (uint32_t b = 0; b < table->bucketCount; ++b)
        for (NameEntry* e = buckets[b]; e; e = e->next)
          if (e->object) table->freeObject(gc, e->object);
      for (uint32_t b = 0; b < table->bucketCount; ++b) {
        NameEntry* e = buckets[b];
        while (e) {
          NameEntry* next = e->next;
          gc->services.free(gc, e);
          e = next;
        }
      }
      table->hashBuckets = nullptr;
      gc->services.free(gc, buckets);
    }
  }
  gc->services.free(gc, table);
}

// ---- the tables of a context ----

namespace {

// Creation arguments for one name space. A directSize of 0 means hashing from the start.
struct NameSpaceSpec {
  uint32_t directSize;
  uint32_t directMax;
  uint32_t bucketCount;
  NameFreeObjectProc freeObject;
  bool shareable;
};

// In GcNameSpace order.
const NameSpaceSpec kNameSpaces[kGcNameSpaceCount] = {
    {1024, 120000, 16384, dlFreeList, true},           // display lists
    {1024, 8192, 8192, gcDeleteTextureObject, true},   // textures
    {1024, 16000, 8192, gcFreeBufferObject, true},     // buffers
    {256, 1024, 512, arbFreeProgramObject, true},      // ARB programs
    {256, 1024, 512, glslFreeObject, true},            // GLSL shader and program objects
    {0, 0, 2048, afsFreeShaderObject, true},           // ATI fragment shaders
    {0, 0, 2048, evsFreeShaderObject, true},           // EXT vertex shaders
    {512, 4096, 4096, gcFreeFramebuffer, true},  // framebuffers
    {1024, 4096, 4096, gcFreeRenderbuffer, true},  // renderbuffers
    {256, 1024, 512, gcFreeVertexArrayObject, false},  // vertex-array objects
    {256, 1024, 512, gcQueryDestructor, false},        // query objects
    {0, 0, 512, gcCounterDestructor, false},           // performance counters
};

}  // namespace

// On failure it returns 0 and keeps the lock and the tables made so far, for gcFreeNameTables to
// release.
int32_t gcInitNameTables(GlContext* gc) {
  // The shareable tables are used under the shared-object lock from their
  // first operation on; the context holds a reference of it meanwhile.
  gc->services.initLock(&gcSharedObjectLock);
  gc->nameLockHeld = 1;
  for (int ns = 0; ns < kGcNameSpaceCount; ++ns) {
    // A table already in place is kept and not replaced.
    if (gc->names[ns]) continue;
    const NameSpaceSpec& s = kNameSpaces[ns];
    gc->names[ns] = gcNameTableCreate(gc, s.directSize, s.directMax, s.bucketCount, s.freeObject, s.shareable);
    if (!gc->names[ns]) return 0;
  }
  return 1;
}

void gcFreeNameTables(GlContext* gc) {
  for (NameTable*& table : gc->names) {
    gcNameTableRelease(table, gc);
    table = nullptr;
  }
  // The lock goes last, because releasing a shareable table still enters it. The flag makes a
  // second call skip the deletion.
  if (gc->nameLockHeld) {
    gc->services.deleteLock(&gcSharedObjectLock);
    gc->nameLockHeld = 0;
  }
}

}  // namespace zticd
