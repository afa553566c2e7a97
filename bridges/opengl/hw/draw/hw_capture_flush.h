// The capture buffer of the immediate batch flush: the segments of one
// primitive are captured one after the other into a video-memory buffer
// that grows on demand and keeps what was captured so far.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

constexpr uint32_t kHwBatchCaptureMinBytes = 0x3FFC00;

// Replaces the capture buffer by one of max(needed, 4,193,280) bytes and
// copies the vertices captured so far into it. On failure the old buffer
// and its vertices stay, GL_OUT_OF_MEMORY is recorded and false returned.
bool hwGrowCaptureBuffer(GlContext* gc, HwContext* hw, uint32_t needed);
// Room for `segmentVertices` more vertices of the capture stride: grows the
// buffer when short and binds it for stream output after the vertices
// captured so far. False (nothing bound) when the buffer cannot grow.
bool hwReserveCaptureSpace(GlContext* gc, HwContext* hw, uint32_t segmentVertices);
// Slot 6: captures the batch's pending segment (vertices firstVertex to the
// end vertex of the draw description) as points; with `final` set draws the
// whole primitive from the captured vertices in its own mode.
void hwFlushVertexBatch(GlContext* gc, uint8_t final);
// The pieces of one run, in the order the flush calls them. A segment pass
// returns false when the segment is skipped (no room for its vertices).
bool hwBeginCaptureSegment(GlContext* gc, HwContext* hw, uint32_t vertices);
void hwEndCaptureSegment(HwContext* hw, uint32_t vertices);
bool hwSetupSegmentStreams(GlContext* gc, HwContext* hw);
void hwDeclareCaptureOutputs(HwContext* hw);
void hwEndCapture(GlContext* gc, HwContext* hw);
void hwPrepareCapturedDraw(GlContext* gc, HwContext* hw);
void hwBindCapturedStreams(GlContext* gc, HwContext* hw);
void hwCompleteCapturedDraw(GlContext* gc, HwContext* hw);
// The capture state of a new context: no capture buffer, nothing captured,
// an empty capture layout.
void hwInitBatchCapture(HwContext* hw);
// Frees the capture buffer (context destruction).
void hwReleaseBatchCapture(HwContext* hw);

}  // namespace zticd
