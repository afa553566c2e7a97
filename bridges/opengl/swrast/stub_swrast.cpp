// Stand-ins for the later parts of the software rasteriser (see
// stub_swrast.h): each records its name; the selectors also install the
// routines that exist for the render mode.
#include "swrast/stub_swrast.h"

#include <GL/gl.h>

#include "context/gl_context.h"
#include "swrast/sw_context.h"
#include "swrast/sw_feedback.h"

namespace zticd {

SwStubCalls swStubCalls = {};

void swStubRecord(const char* name) {
  if (swStubCalls.count < 64) swStubCalls.names[swStubCalls.count] = name;
  ++swStubCalls.count;
}

void swChooseTextureRoutines(GlContext*) { swStubRecord("swChooseTextureRoutines"); }

void swChooseLineRoutine(GlContext* gc) {
  swStubRecord("swChooseLineRoutine");
  SwContext* sw = gc->swContext;
  sw->lineRoutine = gc->renderMode == GL_FEEDBACK ? swFeedbackLine : gc->renderMode == GL_SELECT ? swSelectLine : swLine;
}

void swSetRasterPosFromVertex(GlContext*) { swStubRecord("swSetRasterPosFromVertex"); }

void swLine(GlContext*, SwVertex*, SwVertex*) { swStubRecord("swLine"); }

}  // namespace zticd

namespace zticd {

void pxRebuildIndexTables(GlContext*) { swStubRecord("pxRebuildIndexTables"); }

}  // namespace zticd
