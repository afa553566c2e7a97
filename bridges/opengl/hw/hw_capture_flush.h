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
// Frees the capture buffer (context destruction).
void hwReleaseBatchCapture(HwContext* hw);

}  // namespace zticd
