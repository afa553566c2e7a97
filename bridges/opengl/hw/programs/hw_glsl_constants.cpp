// The constant blocks of a GLSL stage: the default uniform block's windows,
// the buffer-backed blocks in their three addressing forms, and the
// texture-size table that the program's size queries read.
#include <algorithm>
#include <cstring>

#include "cil/alloc_thunks.h"
#include "cil/cil_neighbours.h"
#include "cil/cil_resource.h"
#include "chip/cil_resource_update.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_emit_state.h"
#include "hw/state/hw_output_state.h"
#include "hw/state/hw_stage_state.h"

namespace zticd {

namespace {

// Registers and kinds of a stage's constant blocks.
struct BlockRegisters {
  // Besides the register group, slotBase counts one register per 256-byte window, blockBase one
  // per block, countBase one per two blocks and windowBase one per eight blocks. The three kinds
  // are passed on unchanged, syncKind to the constant packets and the other two to the allocation
  // references.
  uint32_t group, slotBase, countBase, windowBase, blockBase, syncKind, slotKind, blockKind;
};
constexpr BlockRegisters kVertexBlocks = {10, 128, 100, 144, 84, 1, 21, 22};
// Geometry shares the vertex stage's register group, with each base 76 higher, so a wrong base
// here would land in the other stage's registers.
constexpr BlockRegisters kGeometryBlocks = {10, 204, 176, 220, 160, 1, 27, 28};
constexpr BlockRegisters kPixelBlocks = {13, 52, 32, 68, 16, 10, 36, 37};

const BlockRegisters& registersOf(uint32_t stage) {
  return stage == kHwStagePixel ? kPixelBlocks : stage == kHwStageGeometry ? kGeometryBlocks : kVertexBlocks;
}

// Vertex 0, geometry 1, pixel 2: the index shared by stageBufferBindings and textureSizeBuffer.
uint32_t stageIndex(uint32_t stage) { return stage == kHwStagePixel ? 2 : stage == kHwStageGeometry ? 1 : 0; }

HwShaderState* stateOf(HwContext* hw, uint32_t stage) {
  void* s = stage == kHwStageVertex ? hw->vertexShaderState
            : stage == kHwStageGeometry ? hw->geometryShaderState
                                        : hw->pixelShaderState;
  return static_cast<HwShaderState*>(s);
}

// Bit i of the stage's word asks for block i to be bound again outside full mode;
// hwBindGlslConstantBuffers clears the word once it is done.
uint16_t* blocksToBind(HwContext* hw, uint32_t stage) {
  return stage == kHwStagePixel ? &hw->pixelBlocksToBind
         : stage == kHwStageGeometry ? &hw->geometryBlocksToBind
                                     : &hw->vertexBlocksToBind;
}

// Where block i reads from: an allocation and a byte offset into it, and
// the byte size of the plain form.
struct BlockSource {
  CilAllocRecord* allocation;
  uint32_t offset;
  uint32_t bytes;
};

// The block index picks the source: the low ones read the stage's buffer bindings, 15 the default
// uniform block, and what remains the stage's texture-size buffer. Sizes in registers become bytes
// at 16 per register.
BlockSource sourceOf(HwContext* hw, uint32_t stage, const HwGlslStageProgram& p, uint32_t i) {
  const HwGlslConstantBlock& b = p.blocks[i];
  if (i < kHwStageBufferBindings) {
    const HwStageBufferBinding& binding = hw->stageBufferBindings[stageIndex(stage)][i];
    return {binding.buffer, binding.offset, binding.size};
  }
  if (i == 15) {
    // The start register is rounded down to its window: register 35 gives window 2, byte 512 of
    // the program's constant allocation.
    if (b.flags & kHwGlslBlockWholeWindows) return {p.constantAllocation, 256 * (b.startRegister / 16), 16 * b.size};
    return {b.allocation, 0, 16 * b.size};
  }
  return {&hw->textureSizeBuffer[stageIndex(stage)], 0, 16 * b.size};
}

uint32_t addressOf(const CilAllocRecord* a) { return a ? a->addressWord : 0; }

// One register write of an address with its allocation reference (slot
// `slot` of the kind) on the value word; a missing allocation writes a null
// reference.
void putAddress(HwContext* hw, uint32_t kind, uint32_t slot, uint32_t group, uint32_t index, CilAllocRecord* a,
                uint32_t offset) {
  // The reference has to be recorded before the write, while the cursor still stands at the
  // packet's header; the final 1 names the value word behind that header.
  if (hw->cmContext) cmAddAllocationRef(hw->cmContext, kind, hw->cmdCursor, a ? a->allocation : nullptr, slot, 0, offset, 1);
  const uint32_t value = addressOf(a) + offset;
  hwPutPlain(&hw->cmdCursor, group, index, &value, 1);
}

// Whole windows with no window list come first, then any block with a window list, then the plain
// form. Within a window list the whole-windows flag only fixes the synchronised length. Window
// nibbles depend on the program alone, so a bind that is not full rewrites just the addresses.
void bindBlock(HwContext* hw, uint32_t stage, const HwGlslStageProgram& p, uint32_t i, bool full) {
  const BlockRegisters& r = registersOf(stage);
  const HwGlslConstantBlock& b = p.blocks[i];
  const BlockSource src = sourceOf(hw, stage, p, i);
  // Each register holds eight blocks' nibbles: block 10 uses the second register at shift 8.
  const uint32_t windowRegister = r.windowBase + i / 8;
  const uint32_t nibbleShift = 4 * (i % 8);
  if ((b.flags & kHwGlslBlockWholeWindows) && b.windowCount == 0) {
    // Whole-window form: w windows from slot s.
    const uint32_t w = std::min<uint32_t>((b.size + 15) / 16, kHwConstantBuffers);
    const uint32_t s = b.startRegister / 16;
    if (s >= kHwConstantBuffers) return;
    // Windows that would run past the last slot are dropped. A block of 40 registers starting at
    // register 32 takes three windows, slots 2 to 4.
    const uint32_t count = std::min(w, kHwConstantBuffers - s);
    scEmitConstantPackets(&hw->device, r.syncKind, src.allocation, 256 * count, src.offset, &hw->cmdCursor);
    uint32_t values[kHwConstantBuffers];
    // All addresses go out in one packet, so its start is kept here and the reference for window k
    // names word 1 + k, after the header.
    uint32_t* header = hw->cmdCursor;
    for (uint32_t k = 0; k < count; ++k) {
      values[k] = addressOf(src.allocation) + src.offset + 256 * k;
      if (hw->cmContext)
        cmAddAllocationRef(hw->cmContext, r.slotKind, header, src.allocation ? src.allocation->allocation : nullptr,
                           s + k, 0, src.offset + 256 * k, 1 + k);
    }
    hwPutPlain(&hw->cmdCursor, r.group, r.slotBase + s, values, count);
    if (full) hwPutMasked(&hw->cmdCursor, r.group, windowRegister, s << nibbleShift, 0xFu << nibbleShift);
    return;
  }
  if (b.windowCount > 0) {
    // Windowed form (buffer-backed blocks only).
    if (i >= kHwStageBufferBindings) return;
    const uint32_t windows = std::min<uint32_t>(b.windowCount, kHwGlslBlockWindows);
    for (uint32_t q = 0; q < windows; ++q) {
      const HwGlslBlockWindow& win = b.windows[q];
      // Registers left from the window's start, 0 if it starts past the block's end. With 20
      // registers, a window starting at 16 synchronises only 4, or 64 bytes; the address is
      // written either way.
      const uint32_t left = b.size > win.startRegister ? b.size - win.startRegister : 0;
      const uint32_t regs = (b.flags & kHwGlslBlockWholeWindows) ? 16 : std::min<uint32_t>(16, left);
      const uint32_t offset = src.offset + 16 * win.startRegister;
      scEmitConstantPackets(&hw->device, r.syncKind, src.allocation, 16 * regs, offset, &hw->cmdCursor);
      putAddress(hw, r.slotKind, win.slotByte >> 4, r.group, r.slotBase + (win.slotByte >> 4), src.allocation, offset);
    }
    if (full) {
      // The nibble takes the first window's offset: its slot byte less its
      // start register, in windows of 16 registers.
      const HwGlslBlockWindow& first = b.windows[0];
      // A slot byte of 48 and a start register of 16 give (48 - 16) / 16 = 2.
      const uint32_t offset = ((first.slotByte - first.startRegister) / 16) & 0xF;
      hwPutMasked(&hw->cmdCursor, r.group, windowRegister, offset << nibbleShift, 0xFu << nibbleShift);
    }
    return;
  }
  // Plain form: the whole range, one block-address register.
  scEmitConstantPackets(&hw->device, r.syncKind, src.allocation, src.bytes, src.offset, &hw->cmdCursor);
  // No length goes with the address; the block's count register, written in full mode, carries it.
  putAddress(hw, r.blockKind, i, r.group, r.blockBase + i, src.allocation, src.offset);
}

// Rows of the texture-size table by the sampler's dimension class.
void sizeRow(uint32_t dimensionClass, const CilViewDesc* v, uint32_t row[4]) {
  if (!v || !v->resource) {
    row[0] = row[1] = row[2] = row[3] = 0;
    return;
  }
  const CilResource* r = v->resource;
  // At least one level, so that the modulo below never divides by zero.
  const uint32_t levels = std::max<uint32_t>(r->mipLevels, 1);
  // The remainder is the view's first mip level: subresource 7 of a resource with 5 levels is
  // level 2.
  const uint32_t level = v->subresource % levels;
  // A shift of 32 or more is undefined, so it counts as 0, and no dimension falls below 1: width 5
  // at level 3 reads 1.
  auto shifted = [level](uint32_t d) { return std::max<uint32_t>(level < 32 ? d >> level : 0, 1); };
  const uint32_t width = shifted(r->width), height = shifted(r->height), depth = shifted(r->depth);
  // Layers come from the view and do not shrink with the mip level.
  const uint32_t layers = v->sliceCount;
  switch (dimensionClass) {
    case 1: row[0] = v->width1D, row[1] = 0, row[2] = 0; break;  // a buffer: its texels, one level
    case 2: row[0] = width, row[1] = 0, row[2] = 0; break;
    case 3: case 4: case 6: row[0] = width, row[1] = height, row[2] = 0; break;
    case 5: row[0] = width, row[1] = height, row[2] = depth; break;
    case 7: row[0] = width, row[1] = layers, row[2] = 0; break;
    case 8: case 9: case 10: row[0] = width, row[1] = height, row[2] = layers; break;
    default: break;  // words 0-2 unchanged
  }
  row[3] = v->mipCount;
}

}  // namespace

// Returns 1 once the table is sent, 0 if the stage has no size rows or a step failed. The GPU
// buffer belongs to the stage and outlives a program change, while the system copy belongs to the
// program. Each call refills the rows of all queried samplers.
uint32_t hwUploadTextureSizes(HwContext* hw, uint32_t stage) {
  HwShaderState* s = stateOf(hw, stage);
  HwGlslStageProgram* p = s ? s->glsl : nullptr;
  if (!p || !p->sizeRows) return 0;
  CilAllocRecord& buffer = hw->textureSizeBuffer[stageIndex(stage)];
  if (!buffer.allocation) {
    CilAllocDesc desc = {};
    desc.size = 16 * p->sizeRows;
    desc.kind = 22;
    desc.privateData = &buffer;
    if (cilAllocGpuMemory(&desc, &hw->device) < 0 || !buffer.allocation) return 0;
  }
  // The buffer keeps the size of the first table; a longer one would be
  // written past its end, so it is not written at all.
  if (buffer.size && buffer.size < 16 * p->sizeRows) return 0;
  if (!p->sizeTable) {
    void* block = nullptr;
    if (osAllocMem(16 * p->sizeRows, 0, &block) != kOsMemOk) return 0;
    p->sizeTable = static_cast<uint32_t(*)[4]>(block);
    // Rows no sampler takes (the block's other vectors) read 0.
    std::memset(block, 0, 16 * p->sizeRows);
  }
  const uint32_t last = std::min<uint32_t>(p->highestSampler, kHwGlslSamplers - 1);
  for (uint32_t i = 0; i <= last; ++i) {
    // One bit per sampler: sampler 37 is bit 5 of word 1.
    if (!(p->sizeQueryMask[i / 32] >> (i % 32) & 1)) continue;
    const HwGlslSamplerSize& sampler = p->samplers[i];
    if (sampler.row == kHwGlslNoSizeRow || sampler.row >= p->sizeRows) continue;
    int32_t u = static_cast<int32_t>(i);
    // Without a map, sampler i reads unit i. A sampler beyond the map gets -1, hence no view, and
    // its row is written as zeros.
    if (s->hasSamplerUnitMap) u = i < kHwStageSlots ? s->samplerUnitMap[i] : -1;
    const CilViewDesc* v = u >= 0 && u < kHwTextureUnits ? static_cast<const CilViewDesc*>(hw->unitTextureView[u]) : nullptr;
    sizeRow(sampler.dimensionClass, v, p->sizeTable[sampler.row]);
  }
  CilUpdateRequest request = {};
  request.target = &buffer;
  request.flags = registersOf(stage).group;
  request.source = p->sizeTable;
  request.byteCount = 16 * p->sizeRows;
  cilUpdateResourceData(&request, &hw->device, &hw->cmdCursor);
  return 1;
}

// Bit u of `units` stands for texture unit u. One match is enough, since the upload rewrites the
// whole table; the sampler-to-unit mapping must stay the same as in hwUploadTextureSizes.
void hwRefreshTextureSizes(HwContext* hw, uint32_t stage, uint64_t units) {
  const HwShaderState* s = stateOf(hw, stage);
  const HwGlslStageProgram* p = s ? s->glsl : nullptr;
  if (!p || !p->sizeRows || !units) return;
  const uint32_t last = std::min<uint32_t>(p->highestSampler, kHwGlslSamplers - 1);
  for (uint32_t i = 0; i <= last; ++i) {
    if (!(p->sizeQueryMask[i / 32] >> (i % 32) & 1)) continue;
    int32_t u = static_cast<int32_t>(i);
    if (s->hasSamplerUnitMap) u = i < kHwStageSlots ? s->samplerUnitMap[i] : -1;
    if (u >= 0 && u < kHwTextureUnits && (units >> u & 1)) {
      hwUploadTextureSizes(hw, stage);
      return;
    }
  }
}

void hwBindGlslConstantBuffers(GlContext*, HwContext* hw, uint32_t stage, bool full) {
  HwShaderState* s = stateOf(hw, stage);
  HwGlslStageProgram* p = s ? s->glsl : nullptr;
  uint16_t* again = blocksToBind(hw, stage);
  // Without a program the pending requests are dropped, so they cannot reach a program chosen
  // later.
  if (!p) {
    *again = 0;
    return;
  }
  const BlockRegisters& r = registersOf(stage);
  // The size table goes first because its first upload creates the allocation whose address step 3
  // writes for block 16.
  if (full) {
    // 1.
    if (p->blocks[16].flags & kHwGlslBlockUsed) hwUploadTextureSizes(hw, stage);
    // 2. The default block's windows that the program uses.
    const uint32_t windows = std::min<uint32_t>((p->defaultRegisters + 15) / 16, kHwConstantBuffers);
    for (uint32_t j = 0; j < windows; ++j) {
      // An unused window gets neither synchronisation nor an address, so its slot register keeps
      // its old value.
      if (!p->defaultWindowUse[j]) continue;
      scEmitConstantPackets(&hw->device, r.syncKind, p->constantAllocation, 256, 256 * j, &hw->cmdCursor);
      putAddress(hw, r.slotKind, j, r.group, r.slotBase + j, p->constantAllocation, 256 * j);
    }
  }
  // 3. The used blocks: all in full mode, those asked again otherwise.
  for (uint32_t i = 0; i < kHwGlslBlocks; ++i) {
    const HwGlslConstantBlock& b = p->blocks[i];
    if (!(b.flags & kHwGlslBlockUsed)) continue;
    // The request word has 16 bits, so block 16 is bound in full mode only.
    if (!full && !(i < 16 && (*again >> i & 1))) continue;
    if (full) {
      // The field holds the size less one in 12 bits: 4096 registers give 4095, and an empty block
      // gives 0, like a block of one. Even blocks take the low half and odd ones the high half, so
      // block 5 is the high half of the third register; the mask spares its neighbour.
      const uint32_t count = (b.size ? b.size - 1 : 0) & 0xFFF;
      if (i % 2 == 0)
        hwPutMasked(&hw->cmdCursor, r.group, r.countBase + i / 2, count, 0xFFFF);
      else
        hwPutMasked(&hw->cmdCursor, r.group, r.countBase + i / 2, count << 16, 0xFFFF0000u);
    }
    bindBlock(hw, stage, *p, i, full);
  }
  *again = 0;
}

}  // namespace zticd
