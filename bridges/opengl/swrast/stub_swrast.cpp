// Stand-ins for the later parts of the software rasteriser (see
// stub_swrast.h): each records its name; the selectors also install the
// routines that exist for the render mode.
#include "swrast/stub_swrast.h"

#include <GL/gl.h>

#include "context/drawable_device.h"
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

void swChoosePointRoutine(GlContext* gc) {
  swStubRecord("swChoosePointRoutine");
  SwContext* sw = gc->swContext;
  sw->pointRoutine = gc->renderMode == GL_FEEDBACK ? swFeedbackPoint : gc->renderMode == GL_SELECT ? swSelectPoint : swPoint;
}

void swChooseLineRoutine(GlContext* gc) {
  swStubRecord("swChooseLineRoutine");
  SwContext* sw = gc->swContext;
  sw->lineRoutine = gc->renderMode == GL_FEEDBACK ? swFeedbackLine : gc->renderMode == GL_SELECT ? swSelectLine : swLine;
}

void swChoosePolygonRoutine(GlContext* gc) {
  swStubRecord("swChoosePolygonRoutine");
  SwContext* sw = gc->swContext;
  if (sw->rasterFlags & RF_CULL_FACE) {
    switch (gc->cullFaceMode) {
      case GL_FRONT: sw->cullFaceSel = 0; break;
      case GL_BACK: sw->cullFaceSel = 1; break;
      case GL_FRONT_AND_BACK:
        sw->polygonRoutine = swNoTriangle;
        sw->polygonFill = nullptr;
        return;
      default: break;
    }
  } else {
    sw->cullFaceSel = 2;
  }
  const DrawableDevice* d = gc->drawDevice;
  const bool inverted = d && d->yInverted && gc->drawFramebufferName == 0;
  const bool ccw = gc->frontFace == GL_CCW, cw = gc->frontFace == GL_CW;
  if ((ccw && !inverted) || (cw && inverted)) {
    sw->faceOfNegativeArea = 1, sw->faceOfPositiveArea = 0;
  } else if (ccw || cw) {
    sw->faceOfNegativeArea = 0, sw->faceOfPositiveArea = 1;
  }
  sw->facesFlipped = inverted ? 1 : 0;
  sw->polygonModeFront = static_cast<uint8_t>(gc->polygonFrontMode & 0xF);
  sw->polygonModeBack = static_cast<uint8_t>(gc->polygonBackMode & 0xF);
  sw->polygonFill = nullptr;
  if (gc->renderMode == GL_FEEDBACK) sw->polygonRoutine = swFeedbackTriangle;
  else if (gc->renderMode == GL_SELECT) sw->polygonRoutine = swSelectTriangle;
  else sw->polygonRoutine = swTriangle;
}

void swSetRasterPosFromVertex(GlContext*) { swStubRecord("swSetRasterPosFromVertex"); }

void swPoint(GlContext*, SwVertex*) { swStubRecord("swPoint"); }
void swLine(GlContext*, SwVertex*, SwVertex*) { swStubRecord("swLine"); }
void swTriangle(GlContext*, SwVertex*, SwVertex*, SwVertex*) { swStubRecord("swTriangle"); }
void swNoTriangle(GlContext*, SwVertex*, SwVertex*, SwVertex*) {}

}  // namespace zticd

namespace zticd {

void pxRebuildIndexTables(GlContext*) { swStubRecord("pxRebuildIndexTables"); }

}  // namespace zticd
