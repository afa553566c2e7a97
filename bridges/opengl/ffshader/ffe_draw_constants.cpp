// Fixed-function constants sent for a draw and for a context new on the chip.
#include "ffshader/ffe_draw_constants.h"

#include "context/gl_context.h"
#include "ffshader/ffe_vertex_constants.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_stage_state.h"

namespace zticd {

namespace {

// Draw-description attribute bits that map to the vertex key's constant
// attributes: normal 2, colours 3-4, texture coordinates 0-3 at 8-11; they
// sit 20 bits higher in key word 5.
constexpr uint32_t kConstantAttributeBits = 0xF1C;
constexpr uint32_t kKeyShift = 20;
constexpr uint32_t kPixelFixedRegisters = 0xFFF;  // c0-c11
constexpr uint32_t kPixelConstantsDirty = 0x10;
constexpr uint32_t kVertexConstantsDirty = 0x10;

}  // namespace

void ffeApplyDirtyStateGroups(GlContext* gc) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw || hw->vertexPipelineMode != kHwPipelineFixed) return;
  FfeVertexState* s = &hw->ffeVertex;
  if (!s->constants || !s->constantDirty) return;
  const uint32_t mask = gc->drawDescription.constantMask;
  if (mask & ~kConstantAttributeBits) return;  // a current-value stream carries them
  ffeUploadCurrentAttributeBits(gc, s, (mask & kConstantAttributeBits) << kKeyShift);
  if (s->groupDirty) ffeUploadDirtyConstants(gc, s);
  ffeMarkVertexConstantsWritten(hw);
}

void ffeMarkVertexConstantsWritten(HwContext* hw) {
  const FfeVertexState& s = hw->ffeVertex;
  if (s.constantDirty != hw->vertexConstantBufferDirty) return;  // writes go to the discard file
  for (uint32_t b = 0; b < kHwConstantBuffers; ++b) {
    if (hw->vertexConstantBufferDirty[b]) {
      hw->dirty.vertexStageDirty |= kVertexConstantsDirty;
      return;
    }
  }
}

void ffeSetupChipConstants(GlContext* gc) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw) return;
  FfeVertexState* s = &hw->ffeVertex;
  if (s->constants && s->constantDirty) {
    ffeUploadAllConstants(gc, s);
    ffeMarkVertexConstantsWritten(hw);
  }
  FfeFragmentState& f = hw->ffeFragment;
  if (f.constantFile && f.constantDirty) {
    f.constantDirty[0] |= kPixelFixedRegisters;
    hw->dirty.pixelStageDirty |= kPixelConstantsDirty;
  }
}

}  // namespace zticd
