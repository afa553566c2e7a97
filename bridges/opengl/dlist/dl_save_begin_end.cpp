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
#include "dlist/dl_save.h"
#include "glcore/split_primitive.h"

namespace zticd {

namespace {

void record(GlContext* gc, uint16_t opcode, const void* payload, uint32_t bytes) {
  DlPayload o;
  if (!dlSaveBegin(gc, opcode, bytes, o)) return;
  if (bytes != 0) std::memcpy(o.p, payload, bytes);
  dlSaveEnd(gc, o);
}

}  // namespace

void svBegin(GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBegin(mode);
  record(gc, kDlOpBegin, &mode, 4);
  gc->dl.compiledBeginOpen = 1;
}

void svEnd() {
  GlContext* gc = gcCurrent();
  gc->dl.compiledBeginOpen = 0;
  if (dlCompileAndExecute(gc)) {
    if (dlInForce<GlFnEnd>(gc, kGlSlotEnd) == &gcEndAfterBatchFlush)
      gcEndAfterBatchFlush();
    else
      imEnd();
  }
  record(gc, kDlOpEnd, nullptr, 0);
}

void svVertex2f(GLfloat x, GLfloat y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex2f>(gc, kGlSlotVertex2f)(x, y);
  const GLfloat v[2] = {x, y};
  record(gc, kDlOpVertex2, v, sizeof v);
}

void svVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex3f>(gc, kGlSlotVertex3f)(x, y, z);
  const GLfloat v[3] = {x, y, z};
  record(gc, kDlOpVertex3, v, sizeof v);
}

}  // namespace zticd
