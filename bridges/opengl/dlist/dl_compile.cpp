// glNewList and glEndList: compile mode switches the context's active
// dispatch to the compile copy, whose slots record nodes, execute at once or
// do nothing; glEndList flattens the recorded chain into the list and
// switches back.
#include <GL/gl.h>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dlist/dl_arena.h"
#include "dlist/dl_lists.h"
#include "dlist/dl_playback.h"
#include "dlist/dl_vertex_batches.h"
#include "glcore/name_table.h"
#include "immediate/vc_vertex_cache.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

void endCompiling(GlContext* gc) {
  gcLeaveCompileDispatch(gc);
  gc->dl.listName = 0;
  gc->dl.head = gc->dl.tail = gc->dl.lastBatch = nullptr;
  dlUpdateVertexCacheUse(gc);
}

}  // namespace

void imNewList(GLuint list, GLenum mode) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (gc->dl.listName != 0) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (list == 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  VertexBatch& b = gc->batch;
  if (b.DeferredMode == kDeferredImmediateOpen) vcFlushBatch(gc);
  if (b.comparing) vcHandleCacheMiss(gc, 0);
  // Lists are compiled and executed with the vertex cache off.
  b.vertexCacheUse[0] = b.vertexCacheUse[1] = 0;
  // The name is in use from now on, whatever follows.
  gcNameTableMarkUsed(gc->names[kNamesLists], gc, list);
  if (!gc->dl.arena) {
    gc->dl.arena = dlArenaCreate(gc);
    if (!gc->dl.arena) {
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return;
    }
  }
  gcEnterCompileDispatch(gc, mode);
  gc->dl.listName = list;
  gc->dl.head = gc->dl.tail = gc->dl.lastBatch = nullptr;
}

void imEndList() {
  GlContext* gc = gcCurrent();
  // A list may end inside the primitive it began; another list ends it.
  gc->dl.compiledBeginOpen = 0;
  if (!gcOutsideBegin(gc)) return;
  if (gc->dl.listName == 0) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  const uint32_t name = gc->dl.listName;
  dlBuildVertexBatches(gc);
  DisplayList* list = dlFlattenList(gc);
  if (!list) {
    endCompiling(gc);
    return;
  }
  dlArenaReset(gc->dl.arena);
  gc->dl.head = gc->dl.tail = gc->dl.lastBatch = nullptr;
  // A table that cannot grow to hold the name keeps no list under it.
  NameTable* table = gc->names[kNamesLists];
  if (!gcNameTableStore(table, gc, name, list)) {
    DlTableLock hold(table);
    if (dlLookupList(table, name) != list) dlFreeList(gc, list);
  }
  endCompiling(gc);
}

}  // namespace zticd
