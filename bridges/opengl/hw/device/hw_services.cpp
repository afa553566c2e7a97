// Small services of the back end called at fixed points: whether quads are
// drawn as triangle lists, the reset of the hardware state cache, the GL
// state around the accumulation-buffer blits, and the default state image
// sent at a context's first make-current.
#include <cstring>

#include "cil/alloc_thunks.h"
#include "chip/cil_state_image.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_caps.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

// Judges quad drawing from the current GL state without changing it, while the accumulation
// helpers change state through the context's active dispatch entries. Those run as save, setup,
// then restore: the save pushes attributes and fills a record, and the restore pops that push and
// reads the same record, so the calls must pair. The cache reset only marks words in the context
// and sends nothing itself. The state image is allocated once per hardware context; a later call
// finds it and returns.
constexpr uint32_t kGlQuads = 7;
constexpr uint32_t kGlFill = 0x1B02;
constexpr uint32_t kGlFront = 0x404;
constexpr uint32_t kGlBack = 0x405;
constexpr uint32_t kGlSmooth = 0x1D01;
constexpr uint32_t kCapsQuadsAsTriangles = 0x80000;

constexpr uint32_t kAccumAttribMask = 0x6D99;
constexpr uint32_t kGlMultisample = 0x809D;
constexpr uint32_t kGlProgramObjectArb = 0x8B40;
constexpr uint32_t kGlFrontAndBack = 0x408;
constexpr uint32_t kGlClipPlane0 = 0x3000;
constexpr uint32_t kAccumDisables[] = {
    0x0B44,  // GL_CULL_FACE
    0x0B42,  // GL_POLYGON_STIPPLE
    0x8037,  // GL_POLYGON_OFFSET_FILL
    0x0BC0,  // GL_ALPHA_TEST
    0x0BE2,  // GL_BLEND
    0x0BF1,  // GL_INDEX_LOGIC_OP
    0x0B90,  // GL_STENCIL_TEST
    0x0B71,  // GL_DEPTH_TEST
};
constexpr uint32_t kAccumProgramDisables[] = {
    0x8620,  // GL_VERTEX_PROGRAM_ARB
    0x8804,  // GL_FRAGMENT_PROGRAM_ARB
    0x8780,  // GL_VERTEX_SHADER_EXT
    0x8920,  // GL_FRAGMENT_SHADER_ATI
    0x0B60,  // GL_FOG
};

// Dispatch slots of the GL calls made here.
enum : int {
  kSlotPolygonMode = 174,
  kSlotDepthMask = 211,
  kSlotDisable = 214,
  kSlotEnable = 215,
  kSlotPopAttrib = 218,
  kSlotPushAttrib = 219,
  kSlotIsEnabled = 286,
  kSlotDepthRange = 288,
  kSlotViewport = 305,
  kSlotUseProgram = 519,
  kSlotGetHandleArb = 661,
};

constexpr uint32_t kStateImageBytes = 8192;
constexpr uint32_t kStateImageFlags = 0x10;
constexpr uint32_t kStateImageKind = 99;

// The cast fixes the signature, so the slot must be one whose call takes a single capability, as
// enable and disable do.
void glCap(GlContext* gc, int slot, uint32_t cap) { gcActiveEntryAs<void (*)(uint32_t)>(gc, slot)(cap); }

}  // namespace

bool hwQuadsAsTrianglesWanted(GlContext* gc) {
  const HwContext* hw = gc->hw.device.hwContext;
  if (!hw || !hw->device.caps || (hw->device.caps->flags & kCapsQuadsAsTriangles) == 0) return false;
  if (hw->programInUse) return false;
  if (gc->currentDrawMode != kGlQuads) return false;
  const bool frontFill = gc->polygonFrontMode == kGlFill;
  const bool backFill = gc->polygonBackMode == kGlFill;
  if (!frontFill && !backFill) return false;
  // Without culling one filled face is enough. With culling, the face that remains must be the
  // filled one: front filled and back as lines passes when back faces are culled, but fails when
  // front faces are.
  if (gc->enables.cullFace) {
    if (gc->cullFaceMode == kGlFront && !backFill) return false;
    if (gc->cullFaceMode == kGlBack && !frontFill) return false;
  }
  return gc->shadeModel == kGlSmooth;
}

void hwInvalidateHardwareState(HwContext* hw) {
  GlDirtyState& d = hw->dirty;
  d.vertexInputDirty = 0xFFFFFFFFu;
  for (uint16_t& w : d.vertexStreamDirty) w = 0xFFFF;
  d.vertexStageDirty = d.geometryStageDirty = d.rasterDirty = d.pixelStageDirty = 0xFFFFFFFFu;
  d.stageSetDirty = 0xFFFF;
  d.pad0 = 0;
  // For 32 units this would give 0xFFFFFFFF; the shift needs a unit count below 64.
  constexpr uint64_t kEveryUnit = (uint64_t{1} << kHwTextureUnits) - 1;
  d.textureViewDirty = d.samplerDirty = d.borderColorDirty = d.coordReplaceDirty = kEveryUnit;
  // These are assignments, not ORs: bit 14 here and bits 9 to 15 of the next word end up clear
  // even if they were set before.
  d.outputDirty = 0xFFFFBFFFu;
  d.renderTargetDirty = 0xFFFF01FFu;
  d.drawStateDirty = 0xFFFFFFFFu;
  d.constantReemit = 0xFF;
  HwStateCache& c = hw->stateCache;
  c.flagByte = 1;
  c.wordOne = 1;
  c.wordZero = 0;
  for (uint32_t& v : c.values) v = 0xFFFFFFFFu;
}

void hwAccumSaveState(GlContext* gc, HwAccumSaveRecord* save) {
  gcActiveEntryAs<void (*)(uint32_t)>(gc, kSlotPushAttrib)(kAccumAttribMask);
  save->multisample = gcActiveEntryAs<uint8_t (*)(uint32_t)>(gc, kSlotIsEnabled)(kGlMultisample);
  save->error = gc->errorLatch;
  // The bound program belongs to no attribute group, so the push does not cover it and the record
  // has to carry it.
  save->program = gcActiveEntryAs<uint32_t (*)(uint32_t)>(gc, kSlotGetHandleArb)(kGlProgramObjectArb);
}

void hwAccumSetupState(GlContext* gc) {
  for (uint32_t cap : kAccumDisables) glCap(gc, kSlotDisable, cap);
  gcActiveEntryAs<void (*)(uint8_t)>(gc, kSlotDepthMask)(0);
  for (uint32_t cap : kAccumProgramDisables) glCap(gc, kSlotDisable, cap);
  gcActiveEntryAs<void (*)(uint32_t, uint32_t)>(gc, kSlotPolygonMode)(kGlFrontAndBack, kGlFill);
  const DrawableDevice* draw = gc->drawDevice;
  // Without a drawable the viewport becomes 0 by 0.
  const int32_t width = draw ? draw->lastWidth : 0;
  const int32_t height = draw ? draw->lastHeight : 0;
  gcActiveEntryAs<void (*)(int32_t, int32_t, int32_t, int32_t)>(gc, kSlotViewport)(0, 0, width, height);
  gcActiveEntryAs<void (*)(double, double)>(gc, kSlotDepthRange)(0.0, 1.0);
  for (uint32_t i = 0; i < 6; ++i) glCap(gc, kSlotDisable, kGlClipPlane0 + i);
  glCap(gc, kSlotDisable, kGlMultisample);
  gcActiveEntryAs<void (*)(uint32_t)>(gc, kSlotUseProgram)(0);
  // Errors of the calls above are the driver's own, never the application's.
  gc->errorLatch = 0;
}

void hwAccumRestoreState(GlContext* gc, const HwAccumSaveRecord* save) {
  gcActiveEntryAs<void (*)()>(gc, kSlotPopAttrib)();
  // Set after the pop, so the recorded value decides whatever the pop restored.
  glCap(gc, save->multisample ? kSlotEnable : kSlotDisable, kGlMultisample);
  gc->errorLatch = save->error;
  gcActiveEntryAs<void (*)(uint32_t)>(gc, kSlotUseProgram)(save->program);
}

void hwUploadDefaultStateImage(HwContext* hw) {
  if (hw->stateImage.allocation) return;
  CilAllocDesc desc = {kStateImageBytes, kStateImageFlags, 0, kStateImageKind, nullptr, &hw->stateImage, 1, 0};
  // The call's result and the record are both checked; on failure the context words below stay as
  // they were, and the caller is not told.
  if (cilAllocGpuMemory(&desc, &hw->device) < 0 || !hw->stateImage.allocation) return;
  const uint32_t chipClass = cilChipClassOf(&hw->device);
  cilWriteDefaultStateImage(&hw->device, chipClass, &hw->stateImage);
  hw->contextStateWord &= ~1u;
  if (chipClass == kCilChipClass14) {
    // Clears the low six bits and keeps the rest: 0xFF becomes 0xC0.
    hw->stateImageWord &= ~0x3Fu;
    hw->class14Word = 0;
  }
}

}  // namespace zticd
