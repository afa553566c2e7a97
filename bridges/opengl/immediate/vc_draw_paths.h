// The draw paths that hand vertices to the hardware back end: the context's
// immediate batch, client arrays and display-list batches. Each describes
// its vertex streams in the context's DrawDescription, which the back end's
// draw slots read, and calls the draw slots.
#pragma once

#include <cstdint>

#include "context/records/vc_draw_paths.h"

namespace zticd {

struct GlContext;
struct HwBuffer;
struct DlVertexBatch;

// Draws the context's batch as it stands; the caller restarts the batch.
void vcDrawImmediateBatch(GlContext* gc);
// Draws the client arrays described by the array-draw fields. Returns with
// the array-draw fallback flag set, having drawn nothing, when an array
// cannot be described; the caller then submits the vertices one by one.
void vcDrawClientArrays(uint32_t mode, GlContext* gc);
// Draws a display-list vertex batch.
void vcDrawListBatch(GlContext* gc, DlVertexBatch* batch);
// Writes the normal and colour held back while a batch was kept open into
// the current values, and folds pending write masks into the GL state.
void vcApplyPendingCurrentValues(GlContext* gc);

// Steps every draw path takes before its draw: the draw mode (a change
// raises dirty word 2 bit 0x80000000), then the framebuffer, the changes
// gcNotify left, the copy-to-texture notice and the state.
void vcSettleModeAndValidate(GlContext* gc, uint32_t mode);

// Fill the context's DrawDescription.
void vcDescribeImmediateStreams(GlContext* gc, HwBuffer** vertexBuffer, HwBuffer** indexBuffer);
void vcDescribeArrayStreams(GlContext* gc);
void vcDescribeListStreams(uint32_t indexCount, uint32_t vertexCount, const DlVertexBatch* batch, GlContext* gc,
                           const void* vertexData, const uint16_t* indexPointer, HwBuffer** vertexBuffer,
                           HwBuffer** indexBuffer);

}  // namespace zticd
