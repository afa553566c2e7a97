// Transform feedback on the chip: the buffer ranges, the write offsets kept
// from one draw to the next in small counter blocks, and the suspension of
// the application's transform feedback around the back end's own draws.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// The flags of a new context (the primitives-generated switch on).
bool hwCreateStreamOutCounters(HwContext* hw);
// The four 96-byte counter blocks, allocated when buffers are first bound;
// false when one could not be allocated (those before it stay).
bool hwEnsureStreamOutCounters(HwContext* hw);
void hwDestroyStreamOutCounters(HwContext* hw);
// Binds the ranges of the first `count` GL transform-feedback bindings.
void hwBindTransformFeedbackBuffers(GlContext* gc, HwContext* hw, uint32_t count);
// Slots 205 and 206.
void hwTransformFeedbackPreDraw(GlContext* gc, int32_t keepGenerated, int32_t keepWritten);
void hwTransformFeedbackPostDraw(GlContext* gc, int32_t keepGenerated, int32_t keepWritten);
// After a draw: stores each bound buffer's write offset in its block.
void hwSaveTransformFeedbackOffsets(GlContext* gc, HwContext* hw);
// Before a draw: reloads the offsets the last save stored.
void hwEmitTransformFeedbackOffsets(GlContext* gc, HwContext* hw);
// glBeginTransformFeedback: the declaration of the program's varyings, the
// stream-output record, the buffer ranges and the switches.
void hwStartTransformFeedback(GlContext* gc);
// glEndTransformFeedback: the buffers are marked written by stream output
// and unbound; the empty record is bound.
void hwStopTransformFeedback(GlContext* gc);
// The end of a query that kept stream output on.
void hwEndPrimitiveQuery(GlContext* gc);

}  // namespace zticd
