// The save functions of glBegin, glEnd and the two- and three-float vertex
// forms: each records its node (the execute functions replay them through
// the dispatch table in force); in GL_COMPILE_AND_EXECUTE mode the command
// runs first.
#include <GL/gl.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dlist/dl_arena.h"
#include "dlist/dl_execute.h"
#include "glcore/split_primitive.h"

namespace zticd {

namespace {

inline bool compileAndExecute(const GlContext* gc) { return gc->listMode == GL_COMPILE_AND_EXECUTE; }

// The table a compile-and-execute attribute call goes through.
inline const GlProc* tableInForce(const GlContext* gc) {
  return gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->dispatch[kDispatchA].slots;
}

void record(GlContext* gc, uint16_t opcode, const void* payload, uint32_t bytes) {
  DlNode* node = dlNodeNew(gc, opcode, bytes);
  if (!node) return;
  if (bytes != 0) std::memcpy(dlNodePayload(node), payload, bytes);
  dlNodeAppend(gc, node);
}

}  // namespace

void svBegin(GLenum mode) {
  GlContext* gc = gcCurrent();
  if (compileAndExecute(gc)) imBegin(mode);
  record(gc, kDlOpBegin, &mode, 4);
}

void svEnd() {
  GlContext* gc = gcCurrent();
  if (compileAndExecute(gc)) {
    if (tableInForce(gc)[kGlSlotEnd] == reinterpret_cast<GlProc>(&gcEndAfterBatchFlush))
      gcEndAfterBatchFlush();
    else
      imEnd();
  }
  record(gc, kDlOpEnd, nullptr, 0);
}

void svVertex2f(GLfloat x, GLfloat y) {
  GlContext* gc = gcCurrent();
  if (compileAndExecute(gc)) reinterpret_cast<GlFnVertex2f*>(tableInForce(gc)[kGlSlotVertex2f])(x, y);
  const GLfloat v[2] = {x, y};
  record(gc, kDlOpVertex2, v, sizeof v);
}

void svVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = gcCurrent();
  if (compileAndExecute(gc)) reinterpret_cast<GlFnVertex3f*>(tableInForce(gc)[kGlSlotVertex3f])(x, y, z);
  const GLfloat v[3] = {x, y, z};
  record(gc, kDlOpVertex3, v, sizeof v);
}

}  // namespace zticd
