// Stage records and the shared scratch buffer.
#include "compiler/driver/sc_shader_stage.h"

#include <bit>
#include <initializer_list>
#include <cstring>

#include "cil/alloc_thunks.h"
#include "cil/cil_device.h"
#include "cil/cil_neighbours.h"
#include "cil/cm_context.h"
#include "cil/cil_stage_resource.h"

namespace zticd {

namespace {

// Sets up the stage records of a context and maintains its scratch buffer. scInitShaderStage fills
// the on and off blocks and the default key for the stage's kind, then allocates constant memory
// and, depending on the chip, a constant texture and an auxiliary block; scReleaseShaderStage
// gives these back. The lookup and applied keys are copied from the working key, so finishKey must
// run after the working key is complete. scEnsureScratchBuffer writes the old buffer's packets
// before freeing it, then allocates the new one and writes its address and size.
constexpr uint32_t kStageMemoryFlags = 3;
constexpr uint32_t kStageConstantKind = 19;
constexpr uint32_t kStageAuxKind = 22;
constexpr uint32_t kScratchFlags = 0x12;
constexpr uint32_t kScratchKind = 56;
// The last part starts at 0x1200 and the block has 4,864 (0x1300) bytes, which leaves 256 bytes
// for it.
constexpr uint32_t kAuxOffsets[4] = {0, 0x1000, 0x1100, 0x1200};

// The device's prepared command words of the two scratch address packets.
constexpr uint32_t kCwScratchFirst = 34;   // 0x56002804
constexpr uint32_t kCwScratchSecond = 35;  // 0x56003404
// The two units whose caches drop the old scratch range.
constexpr uint32_t kScratchUnits[2] = {1, 10};

bool family9(const CilDevice* d) { return d->clientKind == 0x90000 || d->clientKind == 0x90001; }
uint32_t reservedFlag(const CilDevice* d) { return d->settings.ZTGDW_D3D_UseReservedVidMM ? kCilAllocReserved : 0; }

HRESULT allocate(CilDevice* device, CilAllocRecord* record, uint32_t bytes, uint32_t flags, uint32_t kind) {
  CilAllocDesc desc = {bytes, flags | reservedFlag(device), 0, kind, nullptr, record, 1, 0};
  const HRESULT status = cilAllocGpuMemory(&desc, device);
  // A success status with an empty record becomes an out-of-memory error, so callers need to test
  // only the status.
  if (status >= 0 && !record->allocation) return E_OUTOFMEMORY;
  return status;
}

// The cursor is taken by reference and moves on three words, so calls can be chained: three of
// them fill the nine words of the geometry off block.
void putMasked(uint32_t*& at, uint32_t header, uint32_t value, uint32_t mask) {
  *at++ = header;
  *at++ = value;
  *at++ = mask;
}

// The lookup and applied copies of the working key, the key pointer and
// length, and the finalisation record's pointers of stage `index`.
void finishKey(HwShaderStage* s, uint32_t* working, uint32_t* lookup, uint32_t* applied, uint32_t bytes,
               uint32_t index) {
  std::memcpy(lookup, working, bytes);
  std::memcpy(applied, working, bytes);
  s->keyPointer = lookup;
  s->keyLength = bytes;
  // The record gets pointers, not copies: later edits of either key are seen through it, and the
  // stage record must stay at its address while the context uses it.
  if (s->finalizeContext) s->finalizeContext->stages[index] = {applied, lookup};
}

void initVertex(HwShaderStage* s) {
  ScVertexStageTail& t = s->tail.vertex;
  // Both blocks share header and mask and differ only in bit 31 of the value word.
  t.offBlock[0] = t.onBlock[0] = 0x25002911;
  t.offBlock[1] = 0;
  t.onBlock[1] = 0x80000000;
  t.offBlock[2] = t.onBlock[2] = 0x80000000;
  s->offLength = s->onLength = 3;
  s->offBlock = t.offBlock;
  s->onBlock = t.onBlock;
  uint32_t* key = t.workingKey;
  // Bits 0-7, 9 and 11 are cleared and bit 8 is set, while the rest keep their earlier values:
  // 0xAFF becomes 0x100. Words 1, 7-10 and 19-26 are not written here at all, so the record's
  // earlier contents reach all three key copies.
  key[0] = (key[0] & ~(0xFFu | 1u << 9 | 1u << 11)) | 1u << 8;
  key[2] = 0x76543210;
  std::memset(&key[3], 0, 4 * 4);
  std::memset(&key[11], 0, 8 * 4);
  finishKey(s, key, t.lookupKey, t.appliedKey, sizeof(t.workingKey), 0);
  s->enabled = 1;
}

void initGeometry(HwShaderStage* s) {
  ScGeometryStageTail& t = s->tail.geometry;
  uint32_t* off = t.offBlock;
  // Switching off writes three registers, switching on only one, hence the lengths of 9 and 3
  // words below.
  putMasked(off, 0x25002915, 0, 0x80000000);
  putMasked(off, 0x2500100D, 0, 0x2000000);
  putMasked(off, 0x25001401, 0, 0x2000);
  uint32_t* on = t.onBlock;
  putMasked(on, 0x25002915, 0x80000000, 0x80000000);
  uint32_t* second = t.secondOffBlock;
  putMasked(second, 0x25002C01, 0, 0x40000000);
  second = t.secondOnBlock;
  putMasked(second, 0x25002C01, 0x40000000, 0x40000000);
  s->offLength = 9;
  s->onLength = 3;
  s->offBlock = t.offBlock;
  s->onBlock = t.onBlock;
  uint32_t* key = t.workingKey;
  key[0] &= ~(1u << 9);
  key[2] = key[3] = 0;
  std::memset(&key[5], 0, 4 * 4);
  std::memset(&key[13], 0, 4 * 4);
  finishKey(s, key, t.lookupKey, t.appliedKey, sizeof(t.workingKey), 1);
  s->enabled = 0;
}

void initPixel(const CilDevice* device, HwShaderStage* s) {
  ScPixelStageTail& t = s->tail.pixel;
  t.offBlock[0] = t.onBlock[0] = 0x25003400;
  // These blocks have no mask word. Only bit 31, and bit 0 of the on value, are set here; the
  // other bits keep what the record held.
  t.offBlock[1] &= ~0x80000000u;
  t.onBlock[1] = (t.onBlock[1] & ~1u) | 0x80000000u;
  s->offLength = s->onLength = 2;
  s->offBlock = t.offBlock;
  s->onBlock = t.onBlock;
  s->enabled = 1;
  uint32_t* p = t.packets;
  *p++ = 0x25073418;  // eight registers from group 0xd index 6
  // The eight data words are skipped and keep their contents. With the header and three groups of
  // three words, the packets fill exactly the 18 words of the array.
  p += 8;
  putMasked(p, 0x25003411, 0, 0x3F00000);
  // This chip family gets three zero words in place of the packet, so the last packet starts at
  // word 15 on every chip.
  if (device->clientKind == 0x40000) {
    *p++ = 0;
    *p++ = 0;
    *p++ = 0;
  } else {
    putMasked(p, 0x25005801, 0, 0x7);
  }
  putMasked(p, 0x25001C01, 0, 0x400);
  uint32_t* key = t.workingKey;
  key[0] = (key[0] & ~(0x7Fu | 1u << 19)) | 1u << 7;
  std::memset(&key[5], 0, 27 * 4);
  key[33] = key[35] = 0;
  finishKey(s, key, t.lookupKey, t.appliedKey, sizeof(t.workingKey), 2);
}

}  // namespace

// A null argument or unknown kind is rejected before anything is allocated. If the auxiliary block
// fails, the constant block stays in the record for scReleaseShaderStage to give back.
HRESULT scInitShaderStage(CilDevice* device, HwShaderStage* stage) {
  if (!device || !stage) return E_INVALIDARG;
  switch (stage->kind) {
    case kScStageVertex: initVertex(stage); break;
    case kScStageGeometry: initGeometry(stage); break;
    case kScStagePixel: initPixel(device, stage); break;
    default: return E_INVALIDARG;
  }
  stage->reserved = 0;
  HRESULT status = allocate(device, &stage->constantBlock, kScStageConstantBytes, kStageMemoryFlags, kStageConstantKind);
  if (status < 0) return status;
  if (cilChipClassOf(device) == kCilChipClass14) cilCreateStageResource(device, &stage->constantTexture);
  if (family9(device)) {
    status = allocate(device, &stage->auxBlock, kScStageAuxBytes, kStageMemoryFlags, kStageAuxKind);
    if (status >= 0) std::memcpy(stage->auxOffsets, kAuxOffsets, sizeof(kAuxOffsets));
  }
  return status;
}

void scReleaseShaderStage(CilDevice* device, HwShaderStage* stage) {
  if (stage->constantBlock.allocation) cilFreeGpuMemory(&stage->constantBlock, device);
  if (stage->auxBlock.allocation) cilFreeGpuMemory(&stage->auxBlock, device);
  if (stage->constantTexture) {
    cilDestroyStageResource(device, stage->constantTexture);
    stage->constantTexture = nullptr;
  }
}

// Sizes are counted in 64-byte units. Up to 32 units on a chip that is not wide, the result is in
// steps of 256 bytes and the field is k - 1 with bit 3 set: 320 bytes are 5 units, k = 2, giving
// 512 bytes and field 9. Otherwise the step is 4,096 bytes and the field is the position of k's
// highest set bit: 8,192 bytes give k = 2 and field 1. A request of 0 is treated as one step.
ScScratchSize scScratchSizeOf(uint32_t bytes, uint32_t chipClassFlags) {
  const bool wide = (chipClassFlags & 0x300) != 0;
  const uint32_t n = bytes ? bytes / 64 : 1;
  if (!wide && n <= 32) {
    uint32_t k = (n + 3) / 4;
    if (!bytes || k == 0) k = 1;
    return {k * 256, (k - 1) | 8};
  }
  uint32_t k = (n + 63) / 64;
  if (!bytes || k == 0) k = 1;
  return {k * 4096, static_cast<uint32_t>(std::bit_width(k) - 1)};
}

void scEnsureScratchBuffer(CilDevice* device, ScScratchBlock* scratch, uint32_t** cursor) {
  CmContext* cm = device->cmContext;
  const uint32_t flags = device->caps ? device->caps->flags : 0;
  uint32_t* at = *cursor;
  CilAllocRecord* old = &scratch->block;
  if (old->allocation) {
    // The two address packets of the old buffer, which the kernel patches,
    // then the old range dropped from the caches of units 1 and 10.
    static const uint32_t kKinds[2] = {62, 63};
    static const uint32_t kDwords[2] = {1, 2};
    for (uint32_t word : {kCwScratchFirst, kCwScratchSecond}) {
      // The reference is recorded while the cursor still stands on the packet's header; the two
      // zero words after it are the places at offsets 1 and 2 that get patched.
      if (cm) cmAddAllocationRefPair(cm, kKinds, at, old->allocation, 0, 2, 0, old->size + 1, kDwords);
      *at++ = device->controlWords[word];
      *at++ = 0;
      *at++ = 0;
    }
    for (uint32_t unit : kScratchUnits) scEmitConstantPackets(device, unit, old, scratch->requestedBytes, 0, &at);
    // The old buffer is freed only after the packets and invalidations that name it have been
    // written.
    cilFreeGpuMemory(old, device);
  }
  const ScScratchSize size = scScratchSizeOf(scratch->requestedBytes, flags);
  if (scratch->requestedBytes) {
    // The rounded size replaces the request. Rounding it again gives the same value, so 512 stays
    // 512 on a later call.
    scratch->requestedBytes = size.bytes;
    const uint32_t multiplier = device->scratchMultiplier ? device->scratchMultiplier : 1;
    // A failed allocation leaves the cursor behind the old buffer's packets:
    // their patch locations are recorded, and dwords written over them
    // would take the old buffer's address.
    if (allocate(device, old, multiplier * 64 * size.bytes, kScratchFlags, kScratchKind) < 0) {
      *cursor = at;
      return;
    }
    // As above, the reference must be taken before the address packet moves the cursor.
    if (cm) cmAddAllocationRef(cm, kScratchKind, at, old->allocation, 0, 1, 0, 1);
    *at++ = 0x25002BA0;
    *at++ = old->addressWord;
  }
  // The size field goes into the top four bits, so field 9 is written as 0x90000000. The packet is
  // written for a request of 0 as well, although no buffer exists then.
  putMasked(at, 0x25002B89, size.field << 28, 0xF0000000);
  *cursor = at;
}

}  // namespace zticd
