// Vertex capture for feedback, selection and the raster position: the
// vertices are drawn as points with rasterisation discarded, the vertex
// stage's outputs land in a CPU-readable buffer through stream output, and
// the read-back turns them into the software rasteriser's vertex input.
#pragma once

#include <cstdint>

#include "context/records/hw_capture_records.h"

namespace zticd {

struct GlContext;
struct HwContext;

// The capture slot of a declaration usage and usage index; -1: none.
int32_t hwCaptureSlotOf(uint32_t usage, uint32_t usageIndex);
// The layout of one captured vertex from the vertex stage's outputs.
void hwBuildCaptureLayout(const HwVertexOutputs* outputs, HwCaptureLayout* layout);
// Clip code of a clip-space position and the six clip distances (null:
// none captured).
uint32_t hwClipCode(const float position[4], const float* clipDistances, uint32_t distanceCount);

void hwBeginFeedbackCapture(GlContext* gc, HwContext* hw);
void hwReadFeedbackCapture(GlContext* gc, HwContext* hw);
void hwEndFeedbackCapture(GlContext* gc, HwContext* hw);
// Links the bound vertex program's written outputs to stream output for
// the capture and records them in hw->vertexOutputs in the order the chip
// writes them; false (nothing changed) without a vertex and a pixel program
// to link, or with a geometry program.
bool hwLinkCaptureOutputs(HwContext* hw);
// Links the stages again without the capture's stream output.
void hwUnlinkCaptureOutputs(HwContext* hw);
// Frees the software vertex input's arrays (context destruction).
void hwReleaseSoftwareInput(GlContext* gc);

}  // namespace zticd
