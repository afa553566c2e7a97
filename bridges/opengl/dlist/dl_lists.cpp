#include "dlist/dl_lists.h"

#include <GL/gl.h>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dlist/dl_arena.h"
#include "glcore/name_table.h"

namespace zticd {

DisplayList* dlLookupList(const NameTable* table, uint32_t name) {
  if (table->directObjects)
    return name < table->directSize ? static_cast<DisplayList*>(table->directObjects[name]) : nullptr;
  if (!table->hashBuckets) return nullptr;
  for (const NameEntry* e = table->hashBuckets[name & table->bucketMask]; e; e = e->next)
    if (e->name == name) return static_cast<DisplayList*>(e->object);
  return nullptr;
}

bool dlFreeList(GlContext* gc, void* object) {
  auto* list = static_cast<DisplayList*>(object);
  if (list->users > 0) {
    // Still running: its last call frees it.
    list->deleted = 1;
    return true;
  }
  if (DlResourceTable* r = list->resources) {
    for (uint32_t i = 0; i < r->count; ++i) {
      DlResourceEntry& e = r->entries[i];
      if (e.release) e.release(gc, e.payload);
      e.payload = nullptr;
    }
    gc->services.free(gc, r);
  }
  gc->services.free(gc, list->code);
  gc->services.free(gc, list);
  return true;
}

namespace {

void loseCurrentOf(GlContext* gc, const DisplayList* list) {
  if (!list || !list->resources) return;
  const DlResourceTable* r = list->resources;
  for (uint32_t i = 0; i < r->count; ++i)
    if (r->entries[i].loseCurrent) r->entries[i].loseCurrent(gc, r->entries[i].payload);
}

}  // namespace

void dlLoseCurrentLists(GlContext* gc) {
  const NameTable* table = gc->names[kNamesLists];
  if (!table) return;
  if (table->directObjects) {
    for (uint32_t name = 0; name < table->directSize; ++name)
      loseCurrentOf(gc, static_cast<const DisplayList*>(table->directObjects[name]));
    return;
  }
  if (!table->hashBuckets) return;
  for (uint32_t b = 0; b < table->bucketCount; ++b)
    for (const NameEntry* e = table->hashBuckets[b]; e; e = e->next)
      loseCurrentOf(gc, static_cast<const DisplayList*>(e->object));
}

void dlInitContext(GlContext* gc) {
  // The list table is one of the context's shared name tables
  // (gcInitNameTables), made before this runs unless the context received
  // another context's tables.
  gc->dl = DlContextState{};
}

void dlFreeContext(GlContext* gc) {
  dlArenaDestroy(gc->dl.arena);
  gc->dl.arena = nullptr;
  gc->dl.head = gc->dl.tail = gc->dl.lastBatch = nullptr;
  gcNameTableRelease(gc->names[kNamesLists], gc);
  gc->names[kNamesLists] = nullptr;
}

// ---- the name commands ----

GLuint imGenLists(GLsizei range) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return 0;
  if (range < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return 0;
  }
  if (range == 0) return 0;
  NameTable* table = gc->names[kNamesLists];
  const uint32_t first = gcNameTableGenNames(table, gc, static_cast<uint32_t>(range));
  if (first == 0) return 0;
  if (table->directObjects) gcNameTableReserve(table, gc, uint64_t{first} + static_cast<uint32_t>(range));
  return first;
}

void imDeleteLists(GLuint list, GLsizei range) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (range < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (range == 0) return;
  NameTable* table = gc->names[kNamesLists];
  gcNameTableFreeNames(table, gc, list, static_cast<uint32_t>(range));
  DlTableLock hold(table);
  const uint64_t end = uint64_t{list} + static_cast<uint32_t>(range);
  if (end > 0x100000000ull) return;  // the interval wraps: no record is freed
  if (!table->directObjects && end - list > table->bucketCount) {
    // A wide interval over the hash: walk the entries rather than the names.
    if (!table->hashBuckets) return;
    for (uint32_t b = 0; b < table->bucketCount; ++b) {
      NameEntry** link = &table->hashBuckets[b];
      while (NameEntry* e = *link) {
        if (e->name < list || e->name >= end) {
          link = &e->next;
          continue;
        }
        *link = e->next;
        if (e->object) dlFreeList(gc, e->object);
        gc->services.free(gc, e);
      }
    }
    return;
  }
  for (uint64_t name = list; name < end; ++name) {
    const uint32_t n = static_cast<uint32_t>(name);
    // A direct array holds no name at or above its size.
    if (table->directObjects && n >= table->directSize) break;
    DisplayList* l = dlLookupList(table, n);
    if (!l) continue;
    gcNameTableClearSlot(table, gc, n);
    dlFreeList(gc, l);
  }
}

GLboolean imIsList(GLuint list) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return GL_FALSE;
  return gcNameTableIsName(gc->names[kNamesLists], list) ? GL_TRUE : GL_FALSE;
}

void imListBase(GLuint base) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  gc->dl.listBase = static_cast<int32_t>(base);
}

}  // namespace zticd
