#include "hw/draw/hw_vertex_capture.h"

#include <cstring>

#include "cil/cil_packets.h"
#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "glcore/matrix_routines.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_stage_state.h"
#include "hw/draw/hw_transform_feedback.h"
#include "hw/draw/hw_vertex_streams.h"

namespace zticd {

namespace {

constexpr uint32_t kGlFlat = 0x1D00;
constexpr uint32_t kGlOutOfMemory = 0x505;
constexpr uint32_t kDiscardDirty = 0x10;          // geometry-stage bit of the discard state

constexpr uint32_t kCapturePlacement = 2;
constexpr uint32_t kCaptureLockRead = 1;
constexpr int kPositionSlot = 0;
constexpr int kPointSizeSlot = 1;
constexpr int kColourSlot = 2;
constexpr int kFogSlot = 6;
constexpr int kTextureSlot = 7;
constexpr int kClipDistanceSlot = 15;


uint32_t bitCount(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

// Grows one array of the software input through the context's reallocation
// service; a failed growth keeps the old array and capacity.
bool grow(GlContext* gc, void** array, uint32_t* capacity, uint32_t needed) {
  if (*capacity >= needed) return true;
  if (!gc->services.realloc) return false;
  void* fresh = gc->services.realloc(gc, *array, needed);
  if (!fresh) return false;
  *array = fresh;
  *capacity = needed;
  return true;
}

void raiseStreamOutDirty(HwContext* hw) { hw->dirty.geometryStageDirty |= kHwStageFeedbackBits; }

// Each enabled user clip plane in window coordinates for the software
// clipper: the eye-space equation times the inverse of (viewport x
// projection), which takes window coordinates back to eye space.
void transformClipPlanes(GlContext* gc, SwVertexInput& in) {
  const uint32_t enabled = gc->enables.clipPlanes & ((1u << kGcClipPlanes) - 1);
  if (!enabled) return;
  const MatrixRecord* projection = gc->transform.projection.top;
  GcMatrix toWindow = {};
  gcMatrixIdentity(&toWindow);
  const float halfW = gc->viewport.width / 2.0f, halfH = gc->viewport.height / 2.0f;
  const float nearZ = gc->depthRange[0], farZ = gc->depthRange[1];
  GcMatrix viewport = {};
  gcMatrixIdentity(&viewport);
  viewport.m[0] = halfW;
  viewport.m[5] = halfH;
  viewport.m[10] = (farZ - nearZ) / 2.0f;
  viewport.m[12] = gc->viewport.x + halfW;
  viewport.m[13] = gc->viewport.y + halfH;
  viewport.m[14] = (farZ + nearZ) / 2.0f;
  if (projection) gcMatrixMultiply(toWindow.m, projection->matrix.m, viewport.m);
  else gcMatrixCopy(&toWindow, &viewport);
  // The inverse is kept transposed: applied to the plane as a column it
  // gives the plane times the inverse.
  GcMatrix inverse = {};
  gcMatrixIdentity(&inverse);
  gcMatrixInvert(&inverse, &toWindow);
  for (int i = 0; i < kGcClipPlanes; ++i) {
    if (!(enabled & (1u << i))) continue;
    float plane[4];
    gcTransformPoint4(gc->clipPlanes[i], inverse.m, plane);
    std::memcpy(in.windowClipPlanes[i], plane, sizeof(plane));
    std::memcpy(in.rasterClipPlanes[i], plane, sizeof(plane));
  }
}

}  // namespace

int32_t hwCaptureSlotOf(uint32_t usage, uint32_t usageIndex) {
  switch (usage) {
    case 0: return usageIndex == 0 ? kPositionSlot : -1;                 // position
    case 4: return usageIndex == 0 ? kPointSizeSlot : -1;                // point size
    case 10: return usageIndex < 4 ? kColourSlot + static_cast<int32_t>(usageIndex) : -1;  // colour
    case 11:                                                             // fog
    case 6: return usageIndex == 0 ? kFogSlot : -1;                      // tangent
    case 5: return usageIndex < 8 ? kTextureSlot + static_cast<int32_t>(usageIndex) : -1;  // texture coordinate
    case 20: return usageIndex < 6 ? kClipDistanceSlot + static_cast<int32_t>(usageIndex) : -1;
    default: return -1;
  }
}

void hwBuildCaptureLayout(const HwVertexOutputs* outputs, HwCaptureLayout* layout) {
  std::memset(layout, 0, sizeof(*layout));
  for (const HwVertexOutputRegister& r : outputs->registers) {
    for (uint32_t c = 0; c < 4; ++c) {
      if (!(r.writeMask & (1u << c))) continue;
      const int32_t slot = hwCaptureSlotOf(r.usage[c], r.usageIndex[c]);
      if (slot >= 0) {
        if (!layout->captured[slot]) {
          layout->captured[slot] = 1;
          layout->offset[slot] = layout->stride;
        }
        layout->bytes[slot] += 4;
      }
      layout->stride += 4;
    }
  }
}

uint32_t hwClipCode(const float p[4], const float* clipDistances, uint32_t distanceCount) {
  const float x = p[0], y = p[1], z = p[2], w = p[3];
  uint32_t code = 0;
  if (x < -w) code |= 0x1;
  if (x > w) code |= 0x2;
  if (y > w) code |= 0x4;
  if (y < -w) code |= 0x8;
  if (z < -w) code |= 0x10;
  if (z > w) code |= 0x20;
  for (uint32_t j = 0; clipDistances && j < distanceCount && j < 6; ++j)
    if (clipDistances[j] < 0.0f) code |= 0x40u << j;
  return code;
}

void hwBeginFeedbackCapture(GlContext* gc, HwContext* hw) {
  const DrawDescription& d = gc->drawDescription;
  // An indexed draw of unknown range: the range comes from its indices.
  if (d.firstVertex == 0 && d.vertexCount == 0 && d.indexCount) hwComputeIndexRange(gc, hw);
  // A capture that stops early draws no points.
  hw->drawParameters.drawCount = 0;
  // Without outputs its translator declared, the bound vertex program's
  // written outputs go to stream output through the linkage (and are
  // declared for this capture only).
  bool declared = false;
  for (const HwVertexOutputRegister& r : hw->vertexOutputs.registers) declared = declared || (r.writeMask & 0xF);
  hw->captureLinked = !declared && hwLinkCaptureOutputs(hw) ? 1 : 0;
  // The declaration: every written component of the 32 output registers.
  uint32_t stride = 0;
  hw->captureDeclCount = 0;
  for (uint32_t r = 0; r < kHwVertexOutputRegisters; ++r) {
    const uint32_t mask = hw->vertexOutputs.registers[r].writeMask & 0xF;
    stride += 4 * bitCount(mask);
    if (mask) hw->captureDecl[hw->captureDeclCount++] = {0, r, mask, 0};
  }
  hw->captureStride = stride;
  hw->captureStreamOut = 1;
  raiseStreamOutDirty(hw);
  hw->streamOutDiscard = 1;
  hw->rasterizerDiscard = 1;
  hw->dirty.geometryStageDirty |= kDiscardDirty;
  gc->swInput.ready = 0;
  gc->swInput.count = 0;

  const uint32_t first = d.firstVertex;
  const uint32_t end = d.vertexCount;
  const uint32_t vertices = end > first ? end - first : 0;
  const uint64_t bytes = uint64_t{stride} * vertices;
  // The buffer holds two captures, used in turn: the chip continues a
  // buffer where its last draw ended while the buffer's base stays, so each
  // capture starts at a base the one before did not use.
  const uint32_t needed = bytes > 0x7FFFFFFCu ? 0 : static_cast<uint32_t>(bytes);
  HwStreamBufferPair* pair = hwStreamBuffersOf(gc, hw);
  if (!pair || bytes > 0x7FFFFFFCu) {
    gcSetContextError(gc, kGlOutOfMemory);
    return;
  }
  // Nothing to capture (no vertices, or a stage that writes nothing): no
  // buffer is needed and nothing failed.
  if (needed == 0) return;
  HwBuffer*& capture = pair->feedbackCapture;
  if (!capture || capture->storageSize / 2 < needed) {
    if (capture) hwDestroyBuffer(hw, &capture);
    void* block = nullptr;
    if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) {
      gcSetContextError(gc, kGlOutOfMemory);
      return;
    }
    auto* fresh = static_cast<HwBuffer*>(block);
    std::memset(fresh, 0, sizeof(HwBuffer));
    fresh->storageSize = 2 * needed;
    fresh->bindKind = kHwBindTransformFeedback;
    fresh->placementCode = kCapturePlacement;
    capture = fresh;
    if (!hwCreateBufferResource(hw, &capture)) {
      osFreeMem(capture);
      capture = nullptr;
      // The capture does not happen: say so instead of drawing nothing.
      gcSetContextError(gc, kGlOutOfMemory);
      return;
    }
  }
  hwTransformFeedbackPreDraw(gc, 1, 1);
  hw->captureHalf ^= 1;
  const uint32_t half = (capture->storageSize / 2) & ~3u;
  hw->captureBinding = capture;
  hw->captureBindingOffset = hw->captureHalf ? 0 : half;
  hw->captureBindingSize = half;
  hw->captureBindingStride = stride;
  HwStreamOutBuffer& so = hw->streamOut.buffers[0];
  const CilResource* r = hwBufferResource(capture);
  so.allocation = r ? r->allocations : nullptr;
  so.offset = hw->captureBindingOffset;
  so.size = half;
  raiseStreamOutDirty(hw);

  DrawParameters& p = hw->drawParameters;
  p.drawCount = vertices;
  p.drawFlatShade = gc->shadeModel == kGlFlat;
  p.drawFirst = (d.kind == kDrawKindClientArrays && d.indexCount == 0) ? 0 : first;
  p.drawInstances = gc->instanceCount;
  gc->instanceCount = 1;
}

void hwReadFeedbackCapture(GlContext* gc, HwContext* hw) {
  SwVertexInput& in = gc->swInput;
  HwBuffer* capture = hw->captureBinding;
  if (!capture) return;
  cilFlushAndSubmit(&hw->device);
  HwCaptureLayout& layout = hw->captureLayout;
  hwBuildCaptureLayout(&hw->vertexOutputs, &layout);

  // The software layout: window position first, then what was captured.
  uint32_t offset = 16;
  uint32_t flags = 0x4;
  std::memset(in.present, 0, sizeof(in.present));
  std::memset(in.offsets, 0, sizeof(in.offsets));
  std::memset(in.textureComponents, 0, sizeof(in.textureComponents));
  auto place = [&](int swSlot, int captureSlot, uint32_t bytes, uint32_t flag) {
    if (!layout.captured[captureSlot]) return;
    in.present[swSlot] = 1;
    in.offsets[swSlot] = offset;
    offset += bytes;
    flags |= flag;
  };
  place(0, kPointSizeSlot, 4, 0x20);
  for (int c = 0; c < 4; ++c) place(1 + c, kColourSlot + c, 16, c == 0 ? 0x40 : c == 1 ? 0x80 : 0);
  place(5, kFogSlot, 4, 0x2000);
  uint32_t sets = 0;
  for (uint32_t k = 0; k < 8; ++k)
    if (layout.captured[kTextureSlot + k]) sets = k + 1;
  static const uint32_t kComponentCode[5] = {0, 3, 0, 1, 2};
  for (uint32_t k = 0; k < sets; ++k) {
    const uint32_t components = layout.captured[kTextureSlot + k] ? layout.bytes[kTextureSlot + k] / 4 : 2;
    in.present[6 + k] = 1;
    in.offsets[6 + k] = offset;
    in.textureComponents[k] = components;
    offset += 4 * components;
    flags |= kComponentCode[components > 4 ? 4 : components] << (16 + 2 * k);
  }
  flags |= sets << 8;
  in.layoutFlags = flags;
  in.stride = offset;

  const uint32_t count = hw->drawParameters.drawCount;
  const uint32_t stride = layout.stride;
  if (count == 0 || stride == 0 || uint64_t{stride} * count > hw->captureBindingSize) return;
  void* vertices = in.vertices;
  void* raw = in.rawVertices;
  void* codes = in.clipCodes;
  uint32_t codeBytes = in.clipCapacity * 4;
  // The arrays' sizes must fit their 32-bit capacities.
  if (uint64_t{in.stride} * count > 0xFFFFFFFFu || uint64_t{4} * count > 0xFFFFFFFFu) return;
  if (!grow(gc, &vertices, &in.vertexCapacity, in.stride * count)) return;
  in.vertices = static_cast<uint8_t*>(vertices);
  if (!grow(gc, &raw, &in.rawCapacity, stride * count)) return;
  in.rawVertices = static_cast<uint8_t*>(raw);
  if (!grow(gc, &codes, &codeBytes, 4 * count)) return;
  in.clipCodes = static_cast<uint32_t*>(codes);
  in.clipCapacity = codeBytes / 4;

  HwBufferLock lock = {capture, kCaptureLockRead, nullptr, 0};
  if (!hwLockBuffer(hw, &lock)) return;
  const auto* src = static_cast<const uint8_t*>(lock.address) + hw->captureBindingOffset;
  const float halfW = gc->viewport.width / 2.0f, halfH = gc->viewport.height / 2.0f;
  const float centreX = gc->viewport.x + halfW, centreY = gc->viewport.y + halfH;
  const float nearZ = gc->depthRange[0], farZ = gc->depthRange[1];
  uint32_t all = 0xFFFFFFFFu, any = 0;
  for (uint32_t v = 0; v < count; ++v) {
    const uint8_t* cv = src + v * stride;
    uint8_t* sv = in.vertices + v * in.stride;
    float clip[4] = {0, 0, 0, 1};
    if (layout.captured[kPositionSlot])
      std::memcpy(clip, cv + layout.offset[kPositionSlot], layout.bytes[kPositionSlot] < 16 ? layout.bytes[kPositionSlot] : 16);
    const float invW = 1.0f / clip[3];
    float window[4];
    window[0] = clip[0] * invW * halfW + centreX;
    window[1] = clip[1] * invW * halfH + centreY;
    if (hw->yFlip) window[1] = static_cast<float>(hw->renderTargetHeight) - window[1];
    window[2] = clip[2] * invW * (farZ - nearZ) / 2.0f + (farZ + nearZ) / 2.0f;
    window[3] = invW;
    std::memcpy(sv, window, 16);
    auto copy = [&](int swSlot, int captureSlot) {
      if (in.present[swSlot] && layout.captured[captureSlot])
        std::memcpy(sv + in.offsets[swSlot], cv + layout.offset[captureSlot], layout.bytes[captureSlot]);
    };
    copy(0, kPointSizeSlot);
    for (int c = 0; c < 4; ++c) copy(1 + c, kColourSlot + c);
    copy(5, kFogSlot);
    for (uint32_t k = 0; k < sets; ++k) {
      if (layout.captured[kTextureSlot + k]) copy(6 + static_cast<int>(k), kTextureSlot + static_cast<int>(k));
      else std::memset(sv + in.offsets[6 + k], 0, 8);
    }
    float distances[6] = {};
    uint32_t distanceCount = 0;
    for (uint32_t j = 0; j < 6; ++j) {
      if (!layout.captured[kClipDistanceSlot + j]) continue;
      std::memcpy(&distances[j], cv + layout.offset[kClipDistanceSlot + j], 4);
      distanceCount = j + 1;
    }
    const uint32_t code = hwClipCode(clip, distances, distanceCount);
    in.clipCodes[v] = code;
    all &= code;
    any |= code;
  }
  std::memcpy(in.rawVertices, src, stride * count);
  HwBufferUnlock unlock = {capture, 0};
  hwUnlockBuffer(hw, &unlock);
  in.clipAnd = all;
  in.clipOr = any;
  in.windowYFlipped = hw->yFlip;
  in.windowFlipHeight = static_cast<float>(hw->renderTargetHeight);
  transformClipPlanes(gc, in);
  in.status |= 1;
  in.count = count;
  in.ready = 1;
}

void hwEndFeedbackCapture(GlContext* gc, HwContext* hw) {
  raiseStreamOutDirty(hw);
  hw->captureBinding = nullptr;
  hw->captureBindingOffset = hw->captureBindingSize = hw->captureBindingStride = 0;
  hw->streamOut.buffers[0] = {};
  hw->captureStreamOut = 0;
  if (hw->captureLinked) {
    hwUnlinkCaptureOutputs(hw);
    hw->vertexOutputs = {};
  }
  hw->captureLinked = 0;
  hwTransformFeedbackPostDraw(gc, 1, 1);
  hw->streamOutDiscard = hw->transformFeedbackActive || hw->tf.activePrimitiveQueries ? 1 : 0;
  hw->rasterizerDiscard = gc->enables.rasterizerDiscard;
  hw->dirty.geometryStageDirty |= kDiscardDirty;
}

void hwReleaseSoftwareInput(GlContext* gc) {
  SwVertexInput& in = gc->swInput;
  if (gc->services.free) {
    if (in.vertices) gc->services.free(gc, in.vertices);
    if (in.rawVertices) gc->services.free(gc, in.rawVertices);
    if (in.clipCodes) gc->services.free(gc, in.clipCodes);
  }
  in = {};
}

}  // namespace zticd
