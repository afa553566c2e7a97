// Stand-ins for the glBegin/glEnd entries of the vertex path (imBegin,
// curBegin, imEnd, recEnd) and the glNewList/glEndList entries of the display
// lists (imNewList, imEndList) until those modules land. Each keeps the
// primitive and list state the dispatch switch relies on, makes the switch
// through gc_dispatch_switch.cpp as the real entry will, and counts its calls.
#include "context/gc_neighbours.h"
#include "context/gc_vertex_families.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

void beginPrimitive(GLenum mode) {
  ++gcNeighbourCalls.beginEntries;
  GlContext* gc = gcCurrent();
  if (mode > GL_POLYGON) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (gc->batch.DeferredMode == kDeferredInBegin) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gc->batch.DeferredMode = kDeferredInBegin;
  gcSwitchToInBeginDispatch(gc);
}

void endPrimitive() {
  ++gcNeighbourCalls.endEntries;
  GlContext* gc = gcCurrent();
  gc->batch.DeferredMode = kDeferredNone;
  gcSwitchToOutsideDispatch(gc);
}

}  // namespace

void imBegin(GLenum mode) { beginPrimitive(mode); }
void curBegin(GLenum mode) { beginPrimitive(mode); }
void imEnd() { endPrimitive(); }
void recEnd() { endPrimitive(); }

void imNewList(GLuint list, GLenum mode) {
  ++gcNeighbourCalls.newListEntries;
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (gc->listMode != 0) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (list == 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcEnterCompileDispatch(gc, mode);
}

void imEndList() {
  ++gcNeighbourCalls.endListEntries;
  GlContext* gc = gcCurrent();
  if (gc->listMode == 0) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gcLeaveCompileDispatch(gc);
}

}  // namespace zticd
