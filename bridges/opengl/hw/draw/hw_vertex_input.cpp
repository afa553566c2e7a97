// The vertex-input emission: stream formats, buffers, offsets and pair
// controls, the index buffer and index base, then the fetch commit.
#include "hw/draw/hw_vertex_input.h"

#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_gpu_writes.h"
#include "hw/state/hw_output_state.h"
#include "hw/state/stub_hw_state_neighbours.h"

namespace zticd {

namespace {

// Turns the dirty masks and binding records left in the context into register writes for the
// vertex fetch. hwEmitVertexInput runs one emitter per dirty mask or control bit, and each appends
// words at hw->cmdCursor, so the order of calls is the order in the command stream. Buffer
// addresses go out with allocation references that name the words about to be written. The commit
// word closes the batch and the masks are then cleared, so a second call with nothing new emits
// nothing.
constexpr uint32_t kG = kHwVertexFetchGroup;
constexpr uint32_t kReadsMode = 0x80;
constexpr uint32_t kIndexReferenceMode = 3;

enum : int { kFormatMask = 0, kBufferMask = 1, kOffsetMask = 2, kPairMask = 3 };

// Streams 0-15 and 16-31 have their registers in two separate blocks, and the format and
// pair-control registers hold two streams each. Stream 5 has its format in register 10 and its
// base in 53; stream 20 has them in 130 and 172.
uint32_t formatPairIndex(uint32_t s) { return s < 16 ? 8 + s / 2 : 128 + (s - 16) / 2; }
uint32_t strideIndex(uint32_t s) { return s < 16 ? 16 + s : 120 + s; }
uint32_t stepIndex(uint32_t s) { return s < 16 ? 32 + s : 136 + s; }
uint32_t baseIndex(uint32_t s) { return s < 16 ? 48 + s : 152 + s; }
uint32_t offsetIndex(uint32_t s) { return s < 16 ? 64 + s : 168 + s; }
uint32_t pairControlIndex(uint32_t s) { return s < 16 ? 80 + s / 2 : 200 + (s - 16) / 2; }
uint32_t limitIndex(uint32_t s) { return s < 16 ? 88 + s : 192 + s; }

void putWord(HwContext* hw, uint32_t index, uint32_t value) { hwPutPlain(&hw->cmdCursor, kG, index, &value, 1); }

SvcAllocation* allocationOf(const HwBufferBinding* b) { return b->allocation ? b->allocation->allocation : nullptr; }

// A buffer the GPU may still be writing (the binding's flags or the write
// flags of the resource's whole-resource record): that record decides.
void checkReads(HwContext* hw, const HwBufferBinding* b) {
  CilResource* r = b->allocation ? b->allocation->resource : nullptr;
  if (!r || ((b->resourceFlags | r->bufferWriteFlags) & kHwBufferPendingWrites) == 0) return;
  const HwResourceRange range = {r, 0, 1, 1};
  hwCheckResourceReads(hw, &range, kReadsMode);
}

// Base and limit of a buffer: a reference pair on the two value words, then
// the two single-register writes.
void putBufferRange(HwContext* hw, const HwBufferBinding* b, const uint32_t kinds[2], uint32_t slot, uint32_t flags,
                    uint32_t baseReg, uint32_t limitReg) {
  const uint32_t base = static_cast<uint32_t>(b->gpuAddress);
  // Positions, in words from the cursor, of the two values: each single-register write below is a
  // header followed by its value. The references must therefore be added before the writes move
  // the cursor.
  static constexpr uint32_t kValueWords[2] = {1, 3};
  if (hw->cmContext)
    cmAddAllocationRefPair(hw->cmContext, kinds, hw->cmdCursor, allocationOf(b), slot, flags, b->allocationOffset,
                           b->size, kValueWords);
  putWord(hw, baseReg, base);
  // The limit is the last byte, not one past it: base 0x1000 with size 0x100 gives 0x10FF.
  putWord(hw, limitReg, base + b->size - 1);
}

void putNullReferences(HwContext* hw, const uint32_t kinds[2], uint32_t slot) {
  if (!hw->cmContext) return;
  cmAddPatchRef(hw->cmContext, kinds[0], hw->cmdCursor, slot);
  cmAddPatchRef(hw->cmContext, kinds[1], hw->cmdCursor, slot);
}

template <typename Fn>
void forEachStream(uint16_t mask, Fn fn) {
  for (uint32_t m = mask; m; m &= m - 1) fn(static_cast<uint32_t>(__builtin_ctz(m)));
}

}  // namespace

void hwEmitStreamFormats(GlDirtyState* dirty, HwContext* hw) {
  uint32_t pair = 0;  // bits outside the mask stay from the stream before
  forEachStream(dirty->vertexStreamDirty[kFormatMask], [&](uint32_t s) {
    const StreamFormat& f = hw->streamFormats[s];
    // The format word is code << 16 | stream: 0x00290003, code 41 on stream 3, becomes 0x3829. Odd
    // elements take the upper half of the register, and the mask keeps the write off the other
    // half, whatever bits pair still carries there.
    const uint32_t field = ((f.format >> 16) & 0x7F) | 0x800 | (f.format & 0xF) << 12;
    const uint32_t shift = (s & 1) ? 16 : 0;
    pair = (pair & ~(0xFFFFu << shift)) | field << shift;
    const uint32_t mask = 0xF87Fu << shift;
    uint32_t* p = hw->cmdCursor;
    p[0] = cmMakeRegWriteHeader25(1, kG, formatPairIndex(s)) | 1;
    p[1] = pair;
    p[2] = mask;
    hw->cmdCursor = p + 3;
    // For an element this field holds its byte offset in the vertex, as setElement stores it; the
    // stride goes out with the pair controls.
    putWord(hw, strideIndex(s), f.stride);
    putWord(hw, stepIndex(s), 1);
  });
}

void hwEmitStreamBuffers(GlDirtyState* dirty, HwContext* hw) {
  static constexpr uint32_t kKinds[2] = {kHwSlotStreamBase, kHwSlotStreamLimit};
  forEachStream(dirty->vertexStreamDirty[kBufferMask], [&](uint32_t s) {
    StreamBinding& binding = hw->streamBindings[s];
    const HwBufferBinding* b = binding.buffer;
    if (b) {
      binding.pending = 0;
      putBufferRange(hw, b, kKinds, s, 0, baseIndex(s), limitIndex(s));
      checkReads(hw, b);
    } else {
      putNullReferences(hw, kKinds, s);
    }
    // The bound bit sits above the 12-bit stride in the same half, so this masked write and the
    // one in hwEmitStreamPairControls leave each other's bits alone.
    const uint32_t boundBit = (s & 1) ? 0x80000000u : 0x8000u;
    hwPutMasked(&hw->cmdCursor, kG, pairControlIndex(s), b ? boundBit : 0u, boundBit);
  });
}

void hwEmitStreamDivisors(GlDirtyState* dirty, HwContext* hw) {
  // The value is the stream's start offset in bytes, as bindStream left it.
  forEachStream(dirty->vertexStreamDirty[kOffsetMask],
                [&](uint32_t s) { putWord(hw, offsetIndex(s), hw->streamBindings[s].offset); });
}

void hwEmitStreamPairControls(GlDirtyState* dirty, HwContext* hw) {
  forEachStream(dirty->vertexStreamDirty[kPairMask], [&](uint32_t s) {
    const uint32_t shift = (s & 1) ? 16 : 0;
    hwPutMasked(&hw->cmdCursor, kG, pairControlIndex(s), (hw->streamBindings[s].control & 0xFFF) << shift,
                0xFFFu << shift);
  });
}

void hwEmitIndexBuffer(GlDirtyState*, HwContext* hw) {
  static constexpr uint32_t kKinds[2] = {kHwSlotIndexBase, kHwSlotIndexLimit};
  const HwBufferBinding* b = hw->indexBuffer;
  if (!b) {
    putNullReferences(hw, kKinds, 0);
    return;
  }
  hw->indexBufferPending = 0;
  putBufferRange(hw, b, kKinds, 0, kIndexReferenceMode, 3, 104);
  checkReads(hw, b);
}

void hwEmitVertexInput(HwContext* hw) {
  GlDirtyState* d = &hw->dirty;
  if (!d->vertexInputDirty && !d->vertexStreamDirty[0] && !d->vertexStreamDirty[1] && !d->vertexStreamDirty[2] &&
      !d->vertexStreamDirty[3])
    return;
  if (d->vertexStreamDirty[kFormatMask]) hwEmitStreamFormats(d, hw);
  if (d->vertexStreamDirty[kBufferMask]) hwEmitStreamBuffers(d, hw);
  if (d->vertexStreamDirty[kOffsetMask]) hwEmitStreamDivisors(d, hw);
  if (d->vertexStreamDirty[kPairMask]) hwEmitStreamPairControls(d, hw);
  if (d->vertexInputDirty & kHwInputIndexBuffer) hwEmitIndexBuffer(d, hw);
  if (d->vertexInputDirty & kHwInputIndexBase) {
    putWord(hw, 0, hw->indexBase);
    *hw->cmdCursor++ = kHwVertexFetchCommit;
  }
  *hw->cmdCursor++ = kHwVertexFetchCommit;
  // This also clears bits that no emitter above tests; for such a bit the commit alone goes out.
  d->vertexInputDirty = 0;
  for (uint16_t& m : d->vertexStreamDirty) m = 0;
}

}  // namespace zticd
