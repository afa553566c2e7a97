// Range invalidation, constant range packets and the bound constant buffers
// of chip class 14.
#include "compiler/patch/sc_constant_packets.h"

#include <bit>

#include "chip/cil_resource_update.h"
#include "cil/cil_device.h"
#include "cil/cil_format.h"
#include "cil/cil_neighbours.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "compiler/driver/sc_shader_stage.h"

namespace zticd {

// Writes three-word range packets (a control word looked up by unit, an address, then a size mask
// or end address) through a cursor that advances with each word, so the caller must provide room.
// Memory references are recorded against the position where a packet starts, just before its words
// are written, and are skipped when the device has no context. Invalidation first waits for and
// flushes engine 5, then splits the range into aligned pieces, or sends one packet with a zero
// mask when this switch is nonzero. Bound constant buffers take another path: their bytes are
// copied into rows of a texture, whose address is then written for the stage.
uint32_t scInvalidateWholeAllocation = 0;

namespace {

constexpr uint32_t kFlushEngine = 5;
constexpr uint32_t kRangeKind = 62;      // first byte of a range
constexpr uint32_t kRangeEndKind = 63;   // last byte of a range
constexpr uint32_t kTextureKind = 100;   // the constant texture behind the unit-19 header
constexpr uint32_t kRangeUnit = 15;
constexpr uint32_t kTextureUnit = 19;
constexpr uint32_t kUnitBytes = 256;
constexpr uint32_t kStartMask = 0xFFFFFF;  // the start position is a 24-bit value
constexpr uint32_t kLayoutTiled = 0x8;
constexpr uint32_t kLayoutPairs = 0x80;
constexpr uint32_t kPiecesPerBuffer = 8;  // 32 bytes (two texels) each
constexpr uint32_t kPieceBytes = 32;
constexpr uint32_t kModePixel = 13;
constexpr uint32_t kModeOther = 10;
constexpr HRESULT kNothingWritten = static_cast<HRESULT>(0x80004005u);

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }

void waitAndFlushEngine5(CilDevice* device, uint32_t** cursor) {
  if (cilChipClassOf(device) == kCilChipClass14) {
    // The fence value is advanced before the wait and flush are emitted, and the flush value is
    // set equal to it, so both emitters see the new number.
    device->flushValue[kFlushEngine] = ++device->fenceValue[kFlushEngine];
    cilEmitEngineWaitClass14(device, kFlushEngine, cursor);
    cilEmitEngineFlushClass14(device, kFlushEngine, cursor);
    return;
  }
  cilEmitEngineWait(device, kFlushEngine, cursor);
  cilEmitEngineFlush(device, kFlushEngine, cursor);
}

// Per stage kind: the register the texture's address goes to and the slot
// kind of its reference.
struct BoundBufferTarget {
  uint32_t kind;
  uint32_t header;
  uint32_t slotKind;
};
constexpr BoundBufferTarget kBoundTargets[] = {
    {kScStageVertex, 0x25003900, 23},
    {kScStageGeometry, 0x25003A00, 29},
    {kScStagePixel, 0x25004650, 38},
};

}  // namespace

// The wait and flush go out even when the unit is out of range, the block is null or the size is
// zero; only the range packets are left out.
void scEmitRangeInvalidate(CilDevice* device, uint32_t unit, const CilAllocRecord* block, uint32_t size,
                           uint32_t offset, uint32_t** cursor) {
  waitAndFlushEngine5(device, cursor);
  if (unit >= kCilControlWordCount || !block) return;
  const uint32_t header = device->controlWords[unit];
  CmContext* cm = device->cmContext;
  if (scInvalidateWholeAllocation || block->addressWord == 0) {
    uint32_t* at = *cursor;
    if (cm && block->allocation) {
      const uint32_t kinds[2] = {kRangeKind, kRangeEndKind};
      const uint32_t dwords[2] = {1, 2};
      cmAddAllocationRefPair(cm, kinds, at, block->allocation, 0, 0, 0, block->size ? block->size : 1, dwords);
    }
    put(cursor, header);
    put(cursor, block->addressWord);
    put(cursor, 0);
    return;
  }
  // Pieces of 2^k units, each aligned to its own size inside the block's
  // alignment: `start` counts units back from the next aligned boundary.
  // A range that starts inside a unit takes that whole unit too, so that
  // the pieces cover every byte of it.
  const uint32_t alignment = block->alignmentClass >= kUnitBytes ? block->alignmentClass : kUnitBytes;
  uint32_t count = 0;
  if (size) {
    // Offset 300 with size 500 has a lead of 44: the start moves back to 256 and (500 + 44 + 255)
    // / 256 gives 3 units, covering bytes 256 to 1023. The sum is 64-bit so that a size near the
    // 32-bit limit cannot wrap.
    const uint32_t lead = offset % kUnitBytes;
    offset -= lead;
    count = static_cast<uint32_t>((uint64_t{size} + lead + kUnitBytes - 1) / kUnitBytes);
  }
  // The result lies between minus the alignment and minus one unit, so the masked start is nonzero
  // and its trailing zero count stays below 24.
  const int64_t back = static_cast<int64_t>(offset % alignment) - static_cast<int64_t>(alignment);
  uint32_t start = static_cast<uint32_t>(back / static_cast<int64_t>(kUnitBytes)) & kStartMask;
  while (count > 0) {
    // The trailing zeros give the largest piece the position allows, and the loop shrinks it to
    // what is left. With alignment 4096, offset 0 and 6 units, start is 0xFFFFF0: 16 units are
    // allowed, 4 are taken, then 2.
    uint32_t k = static_cast<uint32_t>(std::countr_zero(start));
    while (k > 0 && count < (uint64_t{1} << k)) --k;
    const uint32_t units = 1u << k;
    uint32_t* at = *cursor;
    if (cm && block->allocation) cmAddAllocationRef(cm, kRangeKind, at, block->allocation, 0, 0, offset, 1);
    put(cursor, header);
    put(cursor, block->addressWord + offset);
    put(cursor, ~(units * kUnitBytes - 1));
    count -= units;
    // The OR keeps the low set bits, so start never becomes zero and later pieces are never larger
    // than this one.
    start = (start | (start + units)) & kStartMask;
    offset += units * kUnitBytes;
  }
}

// The stage code serves directly as the unit that indexes the control words.
void scEmitConstantPackets(CilDevice* device, uint32_t stageCode, CilAllocRecord* constants, uint32_t size,
                           uint32_t offset, uint32_t** cursor) {
  scEmitRangeInvalidate(device, stageCode, constants, size, offset, cursor);
}

void scEmitConstantRangeRefs(CilAllocRecord* block, CilDevice* device, uint32_t** cursor) {
  if (!block) return;
  uint32_t* at = *cursor;
  CmContext* cm = device->cmContext;
  if (cm && block->allocation) {
    // The last argument is the word's index within the packet: 1 for the first byte's address, 2
    // for the last byte's. A null block writes nothing at all.
    cmAddAllocationRef(cm, kRangeKind, at, block->allocation, 0, 0, 0, 1);
    cmAddAllocationRef(cm, kRangeKind, at, block->allocation, 0, 0, kUnitBytes - 1, 2);
  }
  put(cursor, device->controlWords[kRangeUnit]);
  put(cursor, block->addressWord & ~(kUnitBytes - 1));
  put(cursor, block->addressWord + kUnitBytes - 1);
}

// Each bound buffer fills one texture row with 256 bytes, sent as eight updates. With no buffer
// bound the address packets are still written and the call succeeds; an unlisted stage kind or
// incomplete texture fails before anything is written.
HRESULT scUploadBoundConstantBuffers(CilDevice* device, HwShaderStage* stage, uint32_t** cursor) {
  const BoundBufferTarget* target = nullptr;
  for (const BoundBufferTarget& t : kBoundTargets)
    if (t.kind == stage->kind) target = &t;
  CilResource* texture = stage->constantTexture;
  if (!target || !texture || !texture->subresources || !texture->allocations || !texture->allocationRecordCount)
    return kNothingWritten;
  const CilSubresource& sub = texture->subresources[0];
  const CilSliceRecord* slice = sub.slices;
  const uint32_t bits = texture->bitsPerElement;
  const uint32_t x0 = slice ? slice->x : 0;
  const uint32_t y0 = slice ? slice->y : 0;
  const uint32_t base = slice ? slice->byteOffset : 0;
  CilAllocRecord* memory = &texture->allocations[0];
  const uint32_t mode = stage->kind == kScStagePixel ? kModePixel : kModeOther;
  for (uint32_t i = 0; i < kScStageBoundBuffers; ++i) {
    if (!(stage->boundMask >> i & 1) || !stage->boundBuffers[i]) continue;
    const auto* data = static_cast<const uint8_t*>(stage->boundBuffers[i]);
    for (uint32_t j = 0; j < kPiecesPerBuffer; ++j) {
      // A piece spans two 16-byte texels, so columns advance by two. In a linear layout with
      // 128-bit elements and x0 of 0, piece 3 of buffer 1 lands at one row pitch plus 96 bytes.
      uint32_t column = x0 + 2 * j;
      if (texture->layout & kLayoutPairs) column &= ~1u;
      const uint32_t at = (texture->layout & kLayoutTiled)
                              ? cilTiledOffset(y0 + i, column, bits, sub.pitchInTiles, texture->layout)
                              : sub.rowPitch * i + bits * column / 8;
      CilUpdateRequest update = {};
      update.target = memory;
      update.targetOffset = base + at;
      update.flags = kCilUpdateSync | mode;
      update.source = data + kPieceBytes * j;
      update.byteCount = kPieceBytes;
      cilUpdateResourceData(&update, device, cursor);
    }
  }
  CmContext* cm = device->cmContext;
  // Taken after the uploads because they are handed the same cursor; an earlier position could tie
  // the references to the wrong words.
  uint32_t* at = *cursor;
  if (cm && memory->allocation) {
    cmAddAllocationRef(cm, kTextureKind, at, memory->allocation, 0, 0, base, 1);
    // Index 3 is the second copy of the address, the word after the stage's own header.
    cmAddAllocationRef(cm, target->slotKind, at, memory->allocation, 0, 0, base, 3);
  }
  put(cursor, device->controlWords[kTextureUnit]);
  put(cursor, memory->addressWord + base);
  put(cursor, target->header);
  put(cursor, memory->addressWord + base);
  return 0;
}

}  // namespace zticd
