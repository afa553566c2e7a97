// Render mode (render, feedback, select), the feedback buffer and the
// selection buffer with its name stack. Primitives reach the buffers through
// gcFeedbackWrite and gcSelectUpdateHitDepth.
#pragma once

#include <cstdint>

#include "context/records/render_mode.h"

namespace zticd {

struct GlContext;

int32_t gcInitRenderModeState(GlContext* gc);
void gcReleaseRenderModeState(GlContext* gc);

void gcFeedbackWrite(GlContext* gc, float value);
void gcSelectUpdateHitDepth(GlContext* gc, float z);
void gcSelectWriteHitRecord(GlContext* gc);

}  // namespace zticd
