// Stand-ins for the glNewList/glEndList entries of the display lists
// (imNewList, imEndList) until that module lands. Each keeps the list state
// the dispatch switch relies on, makes the switch through
// gc_dispatch_switch.cpp as the real entry will, and counts its calls.
#include "context/gc_neighbours.h"
#include "context/gc_vertex_families.h"
#include "context/gl_context.h"

namespace zticd {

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
