// The vertex-number stream. The chip numbers the vertices of a draw without
// indices from 0 at the streams' offsets (the array draws move the offsets
// to their first vertex) and those of an indexed draw by their index
// values, so one buffer holding n at position n serves every draw: bound
// at the same offset as the draw's arrays, its value at the fetched
// position is first + k, or the index value. The buffer is made once and
// grown (doubling) when a draw's range passes its end; draws of programs
// that do not read gl_VertexID never touch it. The chip repeats an
// instanced draw whole and steps no stream per instance, so a program that
// reads gl_InstanceID has each instance drawn on its own (the draw paths
// split it) and reads the instance's number from this buffer through a
// stream of stride 0 placed at that number.
#include "hw/draw/hw_vertex_numbers.h"

#include <algorithm>
#include <cstring>

#include "cil/cil_resource_lock.h"
#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_vertex_streams.h"

namespace zticd {

namespace {

// One float component, the format the program's input reads.
constexpr uint32_t kFloat1Format = 41;
constexpr uint32_t kNumberBytes = 4;
constexpr uint32_t kInputElements = 16;
// At least this many numbers are made; at most 2^24, the last integer
// every smaller one of which a float holds exactly.
constexpr uint32_t kFirstNumbers = 1024;
constexpr uint32_t kMostNumbers = 1u << 24;

constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlUnsignedShort = 0x1403;

// Numbers the draw may fetch: one past the largest vertex position. The
// array draws give no range to an indexed draw (but the locked one): 8- and
// 16-bit indices take every value of their width, so that no element
// buffer is locked (a lock of a buffer the queued commands read submits
// them) at every draw; 32-bit indices are read for their range.
uint64_t numbersNeeded(GlContext* gc, HwContext* hw) {
  const DrawDescription& d = gc->drawDescription;
  if (d.vertexCount == 0 && d.indexCount != 0) {
    if (d.indexType == kGlUnsignedByte) return 0x100;
    if (d.indexType == kGlUnsignedShort) return 0x10000;
  }
  if (d.vertexCount == 0) hwComputeIndexRange(gc, hw);
  return gc->drawDescription.vertexCount;
}

bool makeNumbers(HwContext* hw, uint32_t count) {
  void* block = nullptr;
  if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) return false;
  auto* b = static_cast<HwBuffer*>(block);
  std::memset(b, 0, sizeof(HwBuffer));
  b->storageSize = count * kNumberBytes;
  b->bindKind = kHwBindVertexData;
  if (!hwCreateBufferResource(hw, &b)) {
    osFreeMem(b);
    return false;
  }
  HwBufferLock lock = {b, kCilLockWriteOnly | kCilLockDiscard, nullptr, 0};
  if (!hwLockBuffer(hw, &lock) || !lock.address) {
    hwDestroyBuffer(hw, &b);
    return false;
  }
  auto* out = static_cast<float*>(lock.address);
  for (uint32_t n = 0; n < count; ++n) out[n] = static_cast<float>(n);
  HwBufferUnlock unlock = {b, 0};
  hwUnlockBuffer(hw, &unlock);
  hwDestroyBuffer(hw, &hw->vertexNumbers);
  hw->vertexNumbers = b;
  hw->vertexNumberCount = count;
  return true;
}

// The kept buffer holds at least `needed` numbers.
bool coverNumbers(HwContext* hw, uint64_t needed) {
  if (needed > kMostNumbers) return false;
  if (hw->vertexNumbers && hw->vertexNumberCount >= needed) return true;
  uint32_t count = kFirstNumbers;
  while (count < needed) count *= 2;
  return makeNumbers(hw, count);
}

// The register `field` of the GLSL program in use names, when it has a
// vertex shader and the register is one of the inputs; else -1.
int32_t programRegister(const GlContext* gc, int32_t GlslProgramObject::*field) {
  const GlslProgramObject* p = gc->glslInUse.program;
  if (!gc->glslInUse.hasVertexShader || !p || p->*field < 0 || p->*field >= static_cast<int32_t>(kInputElements))
    return -1;
  return p->*field;
}

// Numbers the instances of the draw take: every instance of a draw drawn
// instance by instance from the first one's preparation on, so that the
// later instances, which rebind only their own number, find it in the
// buffer the first one's streams name (a buffer grown then would leave
// those streams on the one it replaced).
uint64_t instancesCovered(const GlContext* gc) {
  return std::max(uint64_t{gc->instanceNumber} + 1, uint64_t{gc->instancesDrawnApart});
}

int32_t registerRead(const GlContext* gc, const HwContext* hw, int32_t GlslProgramObject::*field) {
  return hw->vertexPipelineMode == kHwPipelineGlsl ? programRegister(gc, field) : -1;
}

}  // namespace

int32_t hwVertexNumberElement(const GlContext* gc, const HwContext* hw) {
  return registerRead(gc, hw, &GlslProgramObject::vertexNumberRegister);
}

int32_t hwInstanceNumberElement(const GlContext* gc, const HwContext* hw) {
  return registerRead(gc, hw, &GlslProgramObject::instanceNumberRegister);
}

bool hwProgramReadsInstanceNumber(const GlContext* gc) {
  return programRegister(gc, &GlslProgramObject::instanceNumberRegister) >= 0;
}

bool hwBindVertexNumbers(GlContext* gc, HwContext* hw, int32_t element, uint32_t stream) {
  // The instance's number is covered too: a buffer grown for it after this
  // binding would leave the binding on the buffer it replaced.
  const uint64_t needed = std::max(numbersNeeded(gc, hw), instancesCovered(gc));
  if (!coverNumbers(hw, needed)) return false;
  const DrawDescription* d = &gc->drawDescription;
  uint32_t first = d->kind == kDrawKindClientArrays && d->indexCount == 0 ? d->firstVertex : 0;
  if (first > hw->vertexNumberCount) first = hw->vertexNumberCount;  // a draw of no vertices
  hwSetStreamElement(hw, element, kFloat1Format, stream, 0);
  hwBindVertexStream(hw, stream, &hw->vertexNumbers->binding, first * kNumberBytes, kNumberBytes);
  return true;
}

bool hwBindInstanceNumber(GlContext* gc, HwContext* hw, int32_t element, uint32_t stream) {
  if (!coverNumbers(hw, instancesCovered(gc))) return false;
  hwSetStreamElement(hw, element, kFloat1Format, stream, 0);
  hwBindVertexStream(hw, stream, &hw->vertexNumbers->binding, gc->instanceNumber * kNumberBytes, 0);
  return true;
}

void hwReleaseVertexNumbers(HwContext* hw) {
  hwDestroyBuffer(hw, &hw->vertexNumbers);
  hw->vertexNumberCount = 0;
}

}  // namespace zticd
