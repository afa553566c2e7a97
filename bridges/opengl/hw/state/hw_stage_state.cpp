// The vertex, geometry and pixel stage emitters and the constant and
// sampler writes of the assembly and fixed-function paths.
#include "hw/state/hw_stage_state.h"

#include <algorithm>
#include <cstring>

#include "chip/cil_clear_color.h"
#include "cil/cil_neighbours.h"
#include "chip/cil_views.h"
#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "compiler/patch/sc_constant_packets.h"
#include "compiler/driver/sc_shader_object.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_emit_state.h"
#include "hw/state/hw_output_state.h"
#include "hw/programs/hw_shader_constants.h"
#include "hw/state/stub_hw_state_neighbours.h"

namespace zticd {

namespace {

// Word counts of the register images the stage emitters copy whole from HwShaderState::image; a
// count must match the image laid out for that stage, since copyWords takes it as given.
constexpr uint32_t kVertexImageWords = 24, kGeometryImageWords = 29, kPixelImageWords = 19;
constexpr uint32_t kStageProgramWords = 11, kPixelProgramWords = 19;

// A stage other than vertex or geometry yields the pixel state. The result is null when no program
// state is set for the stage, so the callers test it before use.
HwShaderState* stateOf(HwContext* hw, uint32_t stage) {
  void* s = stage == kHwStageVertex ? hw->vertexShaderState
            : stage == kHwStageGeometry ? hw->geometryShaderState
                                        : hw->pixelShaderState;
  return static_cast<HwShaderState*>(s);
}

// Appends raw words at the command cursor and moves it on. A null pointer or a zero count emits
// nothing, which lets callers pass optional blocks unchecked. Room for the words is a
// precondition, as nothing here measures the buffer.
void copyWords(HwContext* hw, const uint32_t* words, uint32_t count) {
  if (!words || !count) return;
  std::memcpy(hw->cmdCursor, words, count * sizeof(uint32_t));
  hw->cmdCursor += count;
}

// The program words with the code allocation's reference: the kernel
// patches the code address, the fifth word (the first four are the masked
// write of the resource word and the address register's header).
constexpr uint32_t kProgramAddressWord = 4;
// The reference is taken while the cursor still stands at the first program word, because
// kProgramAddressWord counts from there. Copying first would attach it to the wrong place.
void copyProgram(HwContext* hw, const HwShaderState* s, uint32_t kind, uint32_t count) {
  if (s->codeAllocation && hw->cmContext)
    cmAddAllocationRef(hw->cmContext, kind, hw->cmdCursor, s->codeAllocation->allocation, 0, 0, 0,
                       kProgramAddressWord);
  copyWords(hw, s->programWords, count);
}

// A shader state keeps two variant blocks, and the low bit of variantSelected picks one. A block
// of length zero adds nothing to the stream.
void copyVariant(HwContext* hw, const HwShaderState* s) {
  const uint32_t k = s->variantSelected & 1;
  copyWords(hw, s->variantWords[k], s->variantLengths[k]);
}

bool wasGlsl(uint32_t previous) { return previous == kHwPipelineGlsl; }

// The unit that sampler slot `slot` of a stage reads; -1 when the map names
// none or a unit outside the GL's units.
int32_t unitOfSlot(const HwShaderState* s, uint32_t stage, uint32_t slot) {
  int32_t u;
  // A pixel stage without a map, or without any state, reads unit n through slot n, so slot 3
  // reads unit 3. The other stages have no such default: without a state their slots come out as
  // -1 and are skipped.
  if (stage == kHwStagePixel && (!s || !s->hasSamplerUnitMap))
    u = static_cast<int32_t>(slot);
  else
    u = s ? s->samplerUnitMap[slot] : -1;
  return u >= 0 && u < kHwTextureUnits ? u : -1;
}

// Writes the sampler words and border colours of each slot that maps to a unit. The dirty masks go
// by unit while the registers go by slot, so a changed unit that two slots read is written twice.
void emitSamplers(HwContext* hw, uint32_t stage, bool full, bool glslNowOrBefore) {
  const HwShaderState* s = stateOf(hw, stage);
  uint64_t samplers = hw->dirty.samplerDirty, borders = hw->dirty.borderColorDirty;
  // A new program can point a slot at another unit without that unit having changed, so the
  // per-unit dirty bits aren't enough here and every mapped slot is written. Without GLSL a full
  // emit still follows the dirty bits.
  if (full && glslNowOrBefore) samplers = borders = ~uint64_t{0};
  const bool class14 = cilChipClassOf(&hw->device) == kCilChipClass14;
  uint32_t samplerGroup, samplerBase, borderGroup, borderBase;
  // Each slot takes four registers from its base. Pixel slot 2 has its sampler at 84 + 8 = 92 and
  // its border colour at 156; geometry slot 3 has them at 204 and 140. In the group of the vertex
  // and geometry stages the four ranges start 64 registers apart, which is room for 16 slots.
  if (stage == kHwStagePixel) {
    samplerGroup = borderGroup = 17;
    samplerBase = 84;
    borderBase = 148;
  } else {
    samplerGroup = borderGroup = 14;
    samplerBase = stage == kHwStageVertex ? 0 : 192;
    borderBase = stage == kHwStageVertex ? 64 : 128;
  }
  bool tableWritten = false;
  uint16_t tableSlots = 0;   // the table entries written: the stage's bound buffers
  uint32_t bordersUsed = 0;  // the highest slot clamping to its border, plus 1
  for (uint32_t slot = 0; slot < kHwStageSlots; ++slot) {
    const int32_t u = unitOfSlot(s, stage, slot);
    if (u < 0) continue;
    const SamplerRecord& r = hw->samplers[u];
    if (samplers >> u & 1) {
      // The record belongs to a unit, so the slot is put in only now: bits 20 to 23 take the slot
      // and bit 24 the border clamp, after the mask has cleared all five. Slot 5 with border
      // clamping adds 0x1500000.
      const uint32_t word0 = (r.word0 & ~0x1F00000u) | slot << 20 | (r.clampToBorder ? 1u : 0u) << 24;
      const uint32_t words[4] = {word0, r.word1, r.word2, r.word3};
      hwPutPlain(&hw->cmdCursor, samplerGroup, samplerBase + 4 * slot, words, 4);
    }
    if (borders >> u & 1) {
      float colour[4] = {0, 0, 0, 0};
      // A unit without a texture view gets a border colour of all zeros, whatever its record
      // holds.
      if (hw->unitTextureView[u]) std::memcpy(colour, r.borderColor, sizeof colour);
      if (class14) {
        // The slot's entry of the border-colour table holds the colour
        // packed for every target format.
        cilPackClearColor(reinterpret_cast<CilPackedClearColors*>(hw->borderColorTable[slot]), colour);
        tableWritten = true;
        tableSlots |= static_cast<uint16_t>(1u << slot);
      } else {
        uint32_t words[4];
        std::memcpy(words, colour, sizeof words);
        hwPutPlain(&hw->cmdCursor, borderGroup, borderBase + 4 * slot, words, 4);
      }
    }
    // Counted for every mapped slot, dirty or not, because the register below describes the whole
    // stage. If slots 0 and 6 clamp to their border, the value is 7; it stays 0 when none does.
    if (r.clampToBorder) bordersUsed = slot + 1;
  }
  // Only the class 14 path sets tableWritten; other chips already have their colours in registers
  // and are done here.
  if (!tableWritten) return;
  // The table's written entries go into the stage's constant texture.
  HwShaderStage& record = hw->shaderStages[stage == kHwStageVertex ? 0 : stage == kHwStageGeometry ? 1 : 2];
  // Every slot is pointed at its table row, but boundMask names just the rows packed in this call.
  // The record index follows the order hwInitShaderStates gives the stages: vertex 0, geometry 1,
  // pixel 2.
  for (uint32_t slot = 0; slot < kHwStageSlots; ++slot) record.boundBuffers[slot] = hw->borderColorTable[slot];
  record.boundMask = tableSlots;
  scUploadBoundConstantBuffers(&hw->device, &record, &hw->cmdCursor);
  const uint32_t zero = 0;
  hwPutPlain(&hw->cmdCursor, 17, 19, &zero, 1);
  hwPutMasked(&hw->cmdCursor, 17, 0, bordersUsed, 0x1F);
  hwPutPlain(&hw->cmdCursor, 17, 19, &zero, 1);
}

void clearConstantSlotsUnlessVmi(HwContext* hw, uint32_t stage) {
  // The slots are cleared only on chips whose caps carry one of these flags, and not while
  // vmiSetting is on. Without caps nothing is emitted.
  if ((hw->device.caps && (hw->device.caps->flags & 0x3030300)) && !hw->vmiSetting)
    hwClearStageConstantSlots(hw, stage);
}

}  // namespace

// The stage emitters call this when a new shader image goes out and the previous pipeline was GLSL
// but the current one isn't. The writes are masked, so the other bits of these registers keep
// their values.
void hwResetStageConstantCounts(HwContext* hw, uint32_t stage) {
  if (stage == kHwStagePixel) {
    hwPutMasked(&hw->cmdCursor, 13, 32, 0xFF, 0xFFF);
    hwPutMasked(&hw->cmdCursor, 13, 68, 0, 0xF);
    return;
  }
  hwPutMasked(&hw->cmdCursor, 10, 100, 0xFF, 0xFFF);
  hwPutMasked(&hw->cmdCursor, 10, 101, 0xF, 0xFFF);
  hwPutMasked(&hw->cmdCursor, 10, 144, 0, 0xF);
}

// The fixed-function fragment constants and the rectangle-texture scales
// mark their registers one bit each: they join the per-buffer words the
// upload reads, so a changed value goes to the chip with the next draw.
static void mergePixelRegisterDirty(HwContext* hw) {
  // Each 64-bit word covers four buffers of 16 registers. Register 83 is register 3 of buffer 5,
  // so its mark is bit 19 of word 1, and buffer 5 is read from that word with a shift of 16.
  for (uint32_t b = 0; b < kHwConstantBuffers; ++b) {
    uint64_t& word = hw->pixelConstantDirty[b / 4];
    const uint32_t shift = (b % 4) * 16;
    const uint16_t bits = static_cast<uint16_t>(word >> shift);
    if (!bits) continue;
    hw->pixelConstantBufferDirty[b] = static_cast<uint16_t>(hw->pixelConstantBufferDirty[b] | bits);
    // The bits are cleared once they have moved, so that a mark leads to one upload and not to
    // another with each later draw.
    word &= ~(uint64_t{0xFFFF} << shift);
  }
}

// Sends constant registers to the program's constant allocation and returns the mask of buffers to
// bind. A full upload returns the whole bindMask plus whatever was sent; otherwise only buffers
// that got data are in it. A stage other than pixel draws on the vertex file.
uint32_t hwUploadStageConstants(HwContext* hw, uint32_t stage, bool full) {
  HwShaderState* s = stateOf(hw, stage);
  // Leaving before the merge below keeps the pending pixel register marks for a later program that
  // does have constant buffers.
  if (!s || !s->constantBufferMask) return 0;
  const bool pixel = stage == kHwStagePixel;
  if (pixel) mergePixelRegisterDirty(hw);
  uint32_t (*file)[4] = pixel ? hw->pixelConstantFile : hw->vertexConstantFile;
  uint16_t* dirty = pixel ? hw->pixelConstantBufferDirty : hw->vertexConstantBufferDirty;
  uint32_t result = full ? s->bindMask : 0;
  for (uint32_t b = 0; b < kHwConstantBuffers; ++b) {
    if (!(s->constantBufferMask >> b & 1)) continue;
    // A full upload takes every register the program uses, dirty or not. Otherwise only used
    // registers that changed go out, and a buffer whose changes the program doesn't read is
    // skipped with its dirty bits kept.
    uint32_t m = s->usedRegisters[b];
    if (!full) m &= dirty[b];
    if (!m) continue;
    // Neighbouring registers go out as one request. With m = 0x67 the runs are registers 0 to 2
    // and 5 to 6, so two requests are made. A run never crosses into the next buffer.
    for (uint32_t k = 0; k < 16;) {
      if (!(m >> k & 1)) {
        ++k;
        continue;
      }
      uint32_t n = 0;
      while (k + n < 16 && (m >> (k + n) & 1)) ++n;
      // A register is 16 bytes and a buffer 16 registers. Buffer 2 with k = 5 gives register 37 at
      // byte 592, and a run of two registers is 32 bytes.
      const uint32_t reg = 16 * b + k;
      CilUpdateRequest request = {};
      request.target = s->constantAllocation;
      request.targetOffset = 16 * reg;
      request.flags = pixel ? 13u : 10u;
      request.source = file[reg];
      request.byteCount = 16 * n;
      cilUpdateResourceData(&request, &hw->device, &hw->cmdCursor);
      k += n;
    }
    // This also drops marks of registers the program doesn't use. A program that needs them gets
    // them through a full upload, which doesn't look at the dirty bits.
    dirty[b] = 0;
    result |= 1u << b;
  }
  return result;
}

// Binds the buffers in two passes: first constant packets for each run of neighbouring buffers,
// then one address register per buffer. The mask is normally what hwUploadStageConstants returned
// for the same stage.
void hwBindStageConstantBuffers(HwContext* hw, uint32_t stage, uint32_t mask) {
  HwShaderState* s = stateOf(hw, stage);
  mask &= 0xFFFF;
  if (!s || !mask) return;
  const bool pixel = stage == kHwStagePixel;
  const uint32_t kind = pixel ? 10 : 1;
  // A mask of 0xB makes two calls: 512 bytes from offset 0 for buffers 0 and 1, then 256 bytes
  // from offset 768 for buffer 3.
  for (uint32_t k = 0; k < kHwConstantBuffers;) {
    if (!(mask >> k & 1)) {
      ++k;
      continue;
    }
    uint32_t n = 0;
    while (k + n < kHwConstantBuffers && (mask >> (k + n) & 1)) ++n;
    // The byte range 256k to 256(k + n) - 1: its start in the fifth argument.
    scEmitConstantPackets(&hw->device, kind, s->constantAllocation, 256 * n, 256 * k, &hw->cmdCursor);
    k += n;
  }
  const uint32_t base = s->constantAllocation ? s->constantAllocation->addressWord : 0;
  // The 256-byte step must match the layout hwUploadStageConstants writes, 16 registers of 16
  // bytes per buffer. Each reference is recorded before its register write, while the cursor still
  // marks where that packet begins.
  for (uint32_t b = 0; b < kHwConstantBuffers; ++b) {
    if (!(mask >> b & 1)) continue;
    if (s->constantAllocation && hw->cmContext)
      cmAddAllocationRef(hw->cmContext, pixel ? kHwSlotPixelConstants : kHwSlotVertexConstants, hw->cmdCursor,
                         s->constantAllocation->allocation, b, 0, 256 * b, 1);
    const uint32_t value = base + 256 * b;
    hwPutPlain(&hw->cmdCursor, pixel ? 13 : 10, (pixel ? 52 : 128) + b, &value, 1);
  }
}

void hwEmitPixelInputTypes(GlContext*, HwContext* hw) {
  const HwShaderState* s = stateOf(hw, kHwStagePixel);
  if (!s) return;
  const uint32_t count = std::min<uint32_t>(s->inputCount, kHwPixelInputs);
  for (uint32_t q = 0; q < count; ++q) {
    // Only inputs flagged for retyping are written. The caller clears the whole flag word
    // afterwards, so an input beyond the program's count isn't carried over to the next draw.
    if (!(hw->pixelInputsToRetype >> q & 1)) continue;
    int32_t u = s->inputSampler[q];
    // With a map, inputSampler holds a slot that still has to be turned into a unit; without one
    // it is used as the unit directly. An index out of range ends up without a view.
    if (s->hasSamplerUnitMap) u = u >= 0 && u < kHwStageSlots ? s->samplerUnitMap[u] : -1;
    const auto* v = u >= 0 && u < kHwTextureUnits ? static_cast<const CilViewDesc*>(hw->unitTextureView[u]) : nullptr;
    // An input without a texture view is given class 1. The class goes into bits 14 and 15 of
    // register 2 + q, so class 2 on input 3 writes 0x8000 to register 5.
    const uint32_t t = v ? cilFormatClass(v->format) : 1;
    hwPutMasked(&hw->cmdCursor, 17, 2 + q, t << 14, 0xC000);
  }
}

namespace {

// True when output register r has a used declaration for some component.
bool declared(const HwShaderState* s, uint32_t r) {
  if (r >= 32) return false;
  for (uint32_t k = 0; k < 4; ++k)
    if (s->outputDecl[r][k] & 1) return true;
  return false;
}

// The output map of the variant the pixel shader draws with; null without
// one.
const ScOutputMap* drawnOutputMap(const HwShaderState* s) {
  const auto* shader = static_cast<const HwShader*>(s->hwShader);
  if (!shader || !shader->variants || !shader->compileState) return nullptr;
  // A negative selectedIndex means that no variant is chosen yet, and entry 0 is used. In
  // mapCopies the output map lies directly behind the input map, hence the offset.
  const int32_t selected = shader->selectedIndex;
  const ScCompiledShader* entry = scVariantEntry(shader, selected >= 0 ? static_cast<uint32_t>(selected) : 0);
  return entry ? reinterpret_cast<const ScOutputMap*>(entry->mapCopies + sizeof(ScInputMap)) : nullptr;
}

// The first scalar register of a GLSL program's output o in the variant
// drawn: the finalisation may have moved it up (a prologue that adds an
// input below it moves the registers from there on), so the register the
// program's link found is only the answer when the variant's map has no
// entry for o.
uint32_t glslOutputRegister(const HwShaderState* s, const HwGlslStageProgram* p, uint32_t o) {
  const ScOutputMap* map = drawnOutputMap(s);
  const ScMapEntry* e = map && o < kScOutputMapEntries ? map->entries[o] : nullptr;
  // The link's register is the fallback when the map has no entry, its first component is unused
  // or its link is negative. Otherwise the link is rounded down to a multiple of four, so 10
  // becomes 8.
  if (!e || !(e->component[0].flags & kScComponentUsed) || e->component[0].link < 0) return p->outputs[o].reg;
  return static_cast<uint32_t>(e->component[0].link) & ~3u;
}

// The first scalar register of colour output d of the variant the pixel
// shader draws with (its output map: the usage-10 entry of index d); 4 x d
// when the map names none.
uint32_t colourOutputRegister(const HwShaderState* s, uint32_t d) {
  constexpr uint32_t kUsageColour = 10;
  const ScOutputMap* map = drawnOutputMap(s);
  if (!map) return 4 * d;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* m = map->entries[e];
    if (!m) continue;
    const ScMapComponent& c = m->component[0];
    // Bits 10 to 15 of the component's flags hold the colour index. The first entry that matches
    // with a link of zero or more wins; if none does, colour 2 falls back to scalar register 8.
    if ((c.flags & 1) && c.usage == kUsageColour && (c.flags >> 10 & 0x3Fu) == d && c.link >= 0)
      return static_cast<uint32_t>(c.link);
  }
  return 4 * d;
}

}  // namespace

// Rebuilds the export table and count inside the shader state's own output packet, then copies
// that packet to the command stream. The draw-state mark and the reset of writtenColorTargets
// happen even without a pixel state.
void hwEmitPixelOutputMapping(GlContext*, HwContext* hw) {
  hw->dirty.drawStateDirty |= kHwDrawStateOutputImage;
  hw->writtenColorTargets = 0;
  HwShaderState* s = stateOf(hw, kHwStagePixel);
  if (!s) return;
  HwGlslStageProgram* p = s->glsl;
  HwPixelOutputPacket& packet = s->outputPacket;
  const uint32_t tableWord = std::min<uint32_t>(packet.exportTableWord, kHwOutputPacketWords - 1);
  uint8_t* table = reinterpret_cast<uint8_t*>(&packet.words[tableWord]);
  const uint32_t tableBytes = 4 * (kHwOutputPacketWords - tableWord);
  uint32_t exports = 0;
  // A table entry is one byte holding the register in units of four scalars, so scalar register 8
  // is stored as 2. The test keeps the write inside the packet, while the counter goes on
  // regardless.
  auto append = [&](uint32_t reg) {
    if (exports < tableBytes) table[exports] = static_cast<uint8_t>(reg / 4);
    ++exports;
  };
  if (p) {
    // With a remap table the export list is repeated once per combination of the remap bits, each
    // pass using its own 16-byte row. Two bits make four passes with rows at 0, 16, 32 and 48;
    // registers from 16 up aren't remapped.
    const uint32_t bits = std::min<uint32_t>(p->remapBits, 4);
    const uint32_t passes = p->remapTable ? 1u << bits : 1u;
    auto writes = [&](uint32_t o) { return o < 64 && (p->outputMask >> o & 1) && declared(s, p->outputs[o].reg); };
    for (uint32_t pass = 0; pass < passes; ++pass) {
      const uint8_t* remap = p->remapTable ? p->remapTable + 16 * pass : nullptr;
      auto mapped = [&](uint32_t reg) { return remap && reg < 16 ? remap[reg] : reg; };
      // 1. The compiled shader's extra exports.
      if (s->compiledFlags & 1)
        for (uint32_t o = 0; o <= 8; ++o)
          if (writes(o) && p->outputs[o].kind == 12) append(mapped(p->outputs[o].reg));
      // 2. The colour targets, each through the output of its draw buffer.
      if (!s->colorTargetMask) continue;
      int32_t m[kHwColorTargets];
      bool any = false;
      for (int32_t d = 0; d < kHwColorTargets; ++d) {
        // A draw buffer finds its output through the table if the program has one, else output d
        // serves if it is a written colour (kind 10). One that finds nothing takes the choice of
        // the draw buffer before it, and -1 remains only ahead of the first match.
        int32_t o = -1;
        if (p->hasDrawBufferTable) {
          const uint32_t t = p->drawBufferOutput[d];
          if (writes(t)) o = static_cast<int32_t>(t);
        } else if (writes(d) && p->outputs[d].kind == 10) {
          o = d;
        }
        if (o >= 0) any = true;
        m[d] = o >= 0 ? o : (d ? m[d - 1] : -1);
      }
      if (!any) continue;
      // Targets are walked in order, since that order sets the place of each byte in the table. A
      // target whose draw buffer has no output gets no entry and stays out of writtenColorTargets.
      for (uint32_t t = 0; t < kHwColorTargets; ++t) {
        if (!(s->colorTargetMask >> t & 1)) continue;
        const uint32_t c = std::min<uint32_t>(hw->targetDrawBuffer[t], kHwColorTargets - 1);
        if (m[c] < 0) continue;
        append(mapped(glslOutputRegister(s, p, static_cast<uint32_t>(m[c]))));
        hw->writtenColorTargets |= 1u << t;
      }
    }
    // Counted in scalars, four per export, over all passes together.
    p->outputCount = 4 * exports;
  } else if (s->colorTargetMask) {
    // A fixed-function or assembly program: draw buffer d takes colour
    // output d when the program writes it, else the output of the draw
    // buffer before it, so a program that writes only its first colour
    // sends that colour to every draw buffer. Output d is in the register
    // the compile placed it in. The mask of written colour targets stays
    // the GLSL programs' alone.
    int32_t m[kHwColorTargets];
    // If the program writes colours 0 and 2, draw buffers 0 and 1 take colour 0 and those from 2
    // on take colour 2.
    for (int32_t d = 0; d < kHwColorTargets; ++d)
      m[d] = (s->colorTargetMask >> d & 1) ? d : (d ? m[d - 1] : -1);
    for (uint32_t t = 0; t < kHwColorTargets; ++t) {
      if (!(hw->colorTargetMask >> t & 1)) continue;
      const uint32_t c = std::min<uint32_t>(hw->targetDrawBuffer[t], kHwColorTargets - 1);
      if (m[c] < 0) continue;
      append(colourOutputRegister(s, static_cast<uint32_t>(m[c])));
    }
  }
  uint32_t& count = packet.words[std::min<uint32_t>(packet.exportCountWord, kHwOutputPacketWords - 1)];
  // The count sits in bits 20 to 25 and is raised to 1 when nothing is exported; three exports
  // give 0x300000. The table isn't cleared beforehand, so bytes beyond the count may be left from
  // an earlier call.
  count = (count & ~0x3F00000u) | (std::max<uint32_t>(exports, 1) & 0x3F) << 20;
  copyWords(hw, packet.words, kHwOutputPacketWords);
}

void hwEmitTransformFeedbackBuffers(GlContext*, HwContext* hw, uint32_t dirty) {
  const HwStreamOutRecord& so = hw->streamOut;
  if (dirty & kHwStageFeedbackControl) {
    if (hw->transformFeedbackActive && so.controlWords && so.controlCount) {
      uint32_t bound = 0;
      for (uint32_t i = 0; i < kHwStreamOutBuffers; ++i)
        if (so.buffers[i].allocation) bound |= 1u << i;
      // The start is kept so that the enable bits can be set in the copied word, leaving
      // controlWords as they were. Buffers 0 and 2 in interleaved mode give 0x6A000000 in bits 25
      // to 30.
      uint32_t* first = hw->cmdCursor;
      copyWords(hw, so.controlWords, so.controlCount);
      // The enable bits: one per bound buffer, interleaved mode, always bit 30.
      first[0] = (first[0] & ~0x7E000000u) | bound << 25 | (so.interleaved ? 1u << 29 : 0u) | 1u << 30;
    } else if (hw->captureStreamOut && hw->captureLinked) {
      // The vertex capture: buffer 0 through the linkage's map, bit 31
      // clear (the rasteriser off), always bit 30.
      const uint32_t control = 1u << 25 | 1u << 30;
      hwPutPlain(&hw->cmdCursor, 11, 0, &control, 1);
    } else {
      copyWords(hw, so.offWords, 3);
    }
  }
  if (dirty & kHwStageFeedbackBuffers) {
    // Unbound buffers are written too, with start and end 0, so that no address from an earlier
    // binding stays in the registers. For a bound one the end is the start plus the size: address
    // 0x1000, offset 0x40 and size 0x200 give 0x1040 and 0x1240.
    for (uint32_t i = 0; i < kHwStreamOutBuffers; ++i) {
      const HwStreamOutBuffer& b = so.buffers[i];
      SvcAllocation* a = b.allocation ? b.allocation->allocation : nullptr;
      const uint32_t base = b.allocation ? b.allocation->addressWord + b.offset : 0;
      const uint32_t end = b.allocation ? base + b.size : 0;
      if (hw->cmContext) cmAddAllocationRef(hw->cmContext, kHwSlotStreamOutBase, hw->cmdCursor, a, i, 0, b.offset, 1);
      hwPutPlain(&hw->cmdCursor, 11, 1 + i, &base, 1);
      if (hw->cmContext)
        cmAddAllocationRef(hw->cmContext, kHwSlotStreamOutEnd, hw->cmdCursor, a, i, 0, b.offset + b.size, 1);
      hwPutPlain(&hw->cmdCursor, 11, 5 + i, &end, 1);
    }
    hwPutMasked(&hw->cmdCursor, 11, 80, so.register80Value, so.register80Mask);
  }
}

void hwEmitStageSamplers(GlContext*, HwContext* hw, uint32_t stage, bool full) {
  // The vertex stage counts as GLSL if it is so now or was so before; the geometry stage always
  // does, so a full emit rewrites all its mapped samplers.
  const bool glsl = stage == kHwStageVertex
                        ? hw->vertexPipelineMode == kHwPipelineGlsl ||
                              wasGlsl(hw->previousPipelineModes.vertexPipelineMode)
                        : true;
  emitSamplers(hw, stage, full, glsl);
}

void hwEmitPixelSamplers(GlContext*, HwContext* hw, bool full) {
  const bool glsl = hw->fragmentPipelineMode == kHwPipelineGlsl ||
                    wasGlsl(hw->previousPipelineModes.fragmentPipelineMode);
  emitSamplers(hw, kHwStagePixel, full, glsl);
}

void hwEmitVertexStage(GlContext* gc, HwContext* hw) {
  uint32_t& word = hw->dirty.vertexStageDirty;
  const uint32_t v = word & 0xFFFF;
  HwShaderState* s = stateOf(hw, kHwStageVertex);
  const bool glsl = hw->vertexPipelineMode == kHwPipelineGlsl;
  // Dirty bits only lead to program and constant writes when there is a state to read from. The
  // texture and sampler work further down stands outside this test because its changes are tracked
  // in other words.
  if (word && s) {
    if (v & 0xF) {
      if (v & kHwStageVariant) copyVariant(hw, s);
      if (v & kHwStageShader) {
        copyWords(hw, s->image, kVertexImageWords);
        if (wasGlsl(hw->previousPipelineModes.vertexPipelineMode) && !glsl)
          hwResetStageConstantCounts(hw, kHwStageVertex);
      }
      if (v & kHwStageConstants) hwUploadShaderConstants(hw, s->hwShader);
      if (v & kHwStageProgram) copyProgram(hw, s, kHwSlotVertexCode, kStageProgramWords);
    }
    if (!glsl) {
      // A new shader brings its own constant allocation, so its used registers are all sent, not
      // just the changed ones.
      const bool full = v & kHwStageShader;
      if (full || (v & kHwStageConstantValues)) {
        const uint32_t written = hwUploadStageConstants(hw, kHwStageVertex, full);
        if (written) hwBindStageConstantBuffers(hw, kHwStageVertex, written);
      }
    } else if ((v & kHwStageShader) || hw->vertexBlocksToBind) {
      // Reached only with a non-zero stage word, so a block waiting in vertexBlocksToBind also
      // needs a bit set in vertexStageDirty.
      hwBindGlslConstantBuffers(gc, hw, kHwStageVertex, v & kHwStageShader);
    }
    clearConstantSlotsUnlessVmi(hw, kHwStageVertex);
  }
  if (glsl) {
    if (v & kHwStageShader) {
      hwBindStageTextures(gc, hw, kHwStageVertex, true);
      hwEmitStageSamplers(gc, hw, kHwStageVertex, true);
    } else {
      // The texture, sampler and border marks are shared by the three stages. This function
      // doesn't reset them, so that the stages emitted after it still see the same changes.
      if (hw->dirty.textureViewDirty) {
        hwBindStageTextures(gc, hw, kHwStageVertex, false);
        hwRefreshTextureSizes(hw, kHwStageVertex, hw->dirty.textureViewDirty);
      }
      if (hw->dirty.samplerDirty || hw->dirty.borderColorDirty) hwEmitStageSamplers(gc, hw, kHwStageVertex, false);
    }
  }
  // Cleared even when there was no state to emit, so marks made without a program don't wait for
  // the next one.
  word = 0;
}

void hwEmitGeometryStage(GlContext* gc, HwContext* hw) {
  uint32_t& word = hw->dirty.geometryStageDirty;
  const uint32_t g = word & 0xFFFF;
  HwShaderState* s = stateOf(hw, kHwStageGeometry);
  if (word && s) {
    if (g & 0xF) {
      if (g & kHwStageVariant) copyVariant(hw, s);
      if (g & kHwStageShader) copyWords(hw, s->image, kGeometryImageWords);
      if (g & kHwStageConstants) hwUploadShaderConstants(hw, s->hwShader);
      if (g & kHwStageProgram) copyProgram(hw, s, kHwSlotGeometryCode, kStageProgramWords);
    }
    if ((g & kHwStageShader) || hw->geometryBlocksToBind)
      hwBindGlslConstantBuffers(gc, hw, kHwStageGeometry, g & kHwStageShader);
  }
  // Only a geometry program with a shader model above 3 gets textures and samplers bound.
  if (s && s->shaderModel > 3) {
    if (g & kHwStageShader) {
      hwBindStageTextures(gc, hw, kHwStageGeometry, true);
      hwEmitStageSamplers(gc, hw, kHwStageGeometry, true);
    } else {
      if (hw->dirty.textureViewDirty) {
        hwBindStageTextures(gc, hw, kHwStageGeometry, false);
        hwRefreshTextureSizes(hw, kHwStageGeometry, hw->dirty.textureViewDirty);
      }
      if (hw->dirty.samplerDirty || hw->dirty.borderColorDirty) hwEmitStageSamplers(gc, hw, kHwStageGeometry, false);
    }
  }
  // Stream-out doesn't depend on a geometry program, so this runs without a state as well.
  if (g & kHwStageFeedbackBits) hwEmitTransformFeedbackBuffers(gc, hw, g & kHwStageFeedbackBits);
  // In this stage the constant-values bit stands for the rasteriser switch: bit 31 is set while
  // discard is off. The write follows the feedback control because the vertex capture writes the
  // same register whole; the mask keeps its enable bits intact.
  if (g & kHwStageConstantValues)
    hwPutMasked(&hw->cmdCursor, 11, 0, hw->rasterizerDiscard ? 0u : 0x80000000u, 0x80000000);
  if (word && s) clearConstantSlotsUnlessVmi(hw, kHwStageGeometry);
  // Emitted on every call while feedback is active, even if no stage bit is set.
  if (hw->transformFeedbackActive) hwEmitTransformFeedbackOffsets(gc, hw);
  word = 0;
}

void hwEmitPixelStage(GlContext* gc, HwContext* hw) {
  uint32_t& word = hw->dirty.pixelStageDirty;
  uint32_t p = word & 0xFFFF;
  HwShaderState* s = stateOf(hw, kHwStagePixel);
  const bool glsl = hw->fragmentPipelineMode == kHwPipelineGlsl;
  if (word && s) {
    if (p & 0xF) {
      if (p & kHwStageVariant) {
        copyVariant(hw, s);
        // A changed variant counts as a new shader from here on: the image, the full constant
        // upload and the full texture and sampler binding all follow from this bit.
        p |= kHwStageShader;
      }
      if (p & kHwStageShader) {
        copyWords(hw, s->image, kPixelImageWords);
        if (wasGlsl(hw->previousPipelineModes.fragmentPipelineMode) && !glsl)
          hwResetStageConstantCounts(hw, kHwStagePixel);
        if (hw->device.caps && (hw->device.caps->flags & 0x300))
          hw->depthOnlyHintFlags = static_cast<uint8_t>((hw->depthOnlyHintFlags & ~1u) | (s->depthOnly ? 1u : 0u));
      }
      if (p & kHwStageConstants) hwUploadShaderConstants(hw, s->hwShader);
      if (p & kHwStageProgram) copyProgram(hw, s, kHwSlotPixelCode, kPixelProgramWords);
    }
    if (glsl) {
      if ((p & kHwStageShader) || hw->pixelBlocksToBind)
        hwBindGlslConstantBuffers(gc, hw, kHwStagePixel, p & kHwStageShader);
    } else {
      const bool full = p & kHwStageShader;
      const uint32_t written = full || (p & kHwStageConstantValues) ? hwUploadStageConstants(hw, kHwStagePixel, full) : 0;
      if (written) hwBindStageConstantBuffers(hw, kHwStagePixel, written);
    }
    if (p & kHwStageOutputMapping) hwEmitPixelOutputMapping(gc, hw);
    if (hw->device.caps && (hw->device.caps->flags & 0x3030300) && !hw->vmiSetting)
      hwClearStageConstantSlots(hw, kHwStagePixel);
  }
  // Taken again from p because the variant case above may have added the shader bit. Without a
  // state that case doesn't run, and a variant mark alone won't force a full binding.
  const bool full = p & kHwStageShader;
  if (full || hw->dirty.textureViewDirty) {
    if (glsl)
      hwBindGlslPixelTextures(gc, hw, full);
    else
      hwBindPixelTextures(gc, hw, full);
    // Texture sizes are refreshed only for GLSL programs, and only when views changed under a
    // program that stays.
    if (glsl && !full) hwRefreshTextureSizes(hw, kHwStagePixel, hw->dirty.textureViewDirty);
  }
  if (hw->pixelInputsToRetype) hwEmitPixelInputTypes(gc, hw);
  if (full || hw->dirty.samplerDirty || hw->dirty.borderColorDirty) hwEmitPixelSamplers(gc, hw, full);
  word = 0;
  hw->pixelInputsToRetype = 0;
}

}  // namespace zticd
