// Feedback and selection: the point, line and triangle routines of the
// GL_FEEDBACK and GL_SELECT render modes, which write feedback-buffer
// records and widen the current selection hit's depth range instead of
// drawing, and the feedback records of the pixel operations.
#pragma once

#include <cstdint>

#include "swrast/sw_vertex.h"

namespace zticd {

struct GlContext;

void swFeedbackVertex(GlContext* gc, const SwVertex* v);
float swFeedbackWindowY(GlContext* gc, float y);
void swFeedbackPoint(GlContext* gc, SwVertex* v);
void swFeedbackLine(GlContext* gc, SwVertex* v0, SwVertex* v1);
void swFeedbackTriangle(GlContext* gc, SwVertex* v0, SwVertex* v1, SwVertex* v2);
void swFeedbackDrawPixels(GlContext* gc, SwVertex* raster);
void swFeedbackCopyPixels(GlContext* gc, SwVertex* raster);
void swFeedbackBitmap(GlContext* gc, SwVertex* raster);

void swSelectPoint(GlContext* gc, SwVertex* v);
void swSelectLine(GlContext* gc, SwVertex* v0, SwVertex* v1);
void swSelectTriangle(GlContext* gc, SwVertex* v0, SwVertex* v1, SwVertex* v2);

}  // namespace zticd
