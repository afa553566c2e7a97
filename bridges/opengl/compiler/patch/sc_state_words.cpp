// The base and variant blocks of state words of the three shader kinds.
#include "compiler/patch/sc_state_words.h"

#include <cstring>

#include "cil/cil_device.h"
#include "cil/os/os_hash_table.h"
#include "cil/profile_lookup.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_object.h"

namespace zticd {

namespace {

// Packs the register settings of vertex, geometry and pixel programs into blocks of command words,
// each a header followed by a value and, for partial writes, a mask. A shader's base block is
// filled from its compile state, then the scratch size is stored there, and the variant block of
// entry 0 is built last. One cursor runs through each block, so the order of the calls fixes the
// index of every word. Base and variant blocks write some of the same registers, but through masks
// that do not overlap.
constexpr uint32_t kUsageDepth = 12, kUsageColourExtra = 34, kUsageClip = 20, kUsageCull = 21;

// Null caps, chip class or profile read as zero, so the builders then take the path of a device
// without special flags.
uint32_t classFlags(const CilDevice* d) { return d->caps ? d->caps->flags : 0; }
bool descriptionFlag2(const CilDevice* d) { return d->chipClass && (d->chipClass->flagWord & 0x2); }
uint32_t profileId(const CilDevice* d) { return d->profile ? d->profile->ruleId : 0; }

bool used(const ScMapComponent& c) { return c.flags & kScComponentUsed; }
// The register code of an entry's first present component.
uint32_t firstCode(const ScMapEntry* e) {
  for (const ScMapComponent& c : e->component)
    if (used(c)) return static_cast<uint32_t>(c.link);
  // Zero is also a real register code, so callers test the entry with scMapEntryHasComponent
  // before they trust the answer.
  return 0;
}

// Moves the caller's cursor on by two words without a bounds test; the block sizes in the header
// have to cover the sum of these calls.
void put(uint32_t*& at, uint32_t header, uint32_t value) {
  *at++ = header;
  *at++ = value;
}
void putMasked(uint32_t*& at, uint32_t header, uint32_t value, uint32_t mask) {
  *at++ = header;
  *at++ = value;
  *at++ = mask;
}

uint32_t constantGroups(const ScCompileState* s, bool geometry) {
  // Groups of 16 rounded up, in bits 8 to 12: 20 constants make 2 groups and give 0x200. A count
  // of 32 groups encodes as 0.
  return ((s->usedConstants + 15u) / 16u % 32u) << 8 | (geometry ? 0x80u : 0);
}
bool modelBelow4(const ScCompileState* s) { return (s->version & 0xFFFF) < 0x400; }

uint32_t registerFileWord(const ScCompileState* s) {
  const ScStateWordSource& src = s->stateSource;
  const bool geometry = s->kind == kScKindGeometry;
  // The three candidates for the register count are the inputs, the highest output code and a
  // count taken from the source block.
  uint32_t e = s->inputMap.header.componentCount, h = 0, k = src.thirdRegisterCount;
  for (uint32_t i = 0; i < kScOutputMapEntries; ++i) {
    const ScMapEntry* m = s->outputMap.entries[i];
    if (!(s->outputMap.header.presence >> i & 1) || !m) continue;
    const uint32_t last = (src.layoutFlags & 1) ? 1 : 4;
    for (uint32_t c = 0; c < last; ++c)
      if (used(m->component[c]) && static_cast<uint32_t>(m->component[c].link) > h) h = m->component[c].link;
  }
  if (geometry) {
    // Geometry codes stay undivided; the other kinds count components, four to a register.
    e *= src.perVertexInputs;
  } else {
    e /= 4;
    h /= 4;
    k /= 4;
  }
  // The largest candidate enabled by the compile flags wins. With 12 input components, only flag
  // 0x40 set and 8 indexed slots, the count is 3 + 1 and the word is 0x40007.
  uint32_t c = (src.compileFlags & 0x40) ? e + 1 : 0;
  if ((src.compileFlags & 0x80) && h > c) c = h;
  if ((src.compileFlags & 0x100) && k > c) c = k;
  // The field holds the slot count less one, so zero slots and one slot both encode as 0.
  const uint32_t slots = src.indexedSlots ? (src.indexedSlots - 1) & 0x3FFF : 0;
  return slots | (c & 0xFF) << 16;
}

uint32_t resourceWord(const ScCompiledShader* entry, uint32_t minimum) {
  // The result fills exactly the bits of mask 0xFC0FE000, so the constant groups of the base block
  // in the same register survive.
  const uint32_t t = entry->tempRegisterCount > minimum ? entry->tempRegisterCount : minimum;
  return (t & 0x3F) << 26 | (entry->secondRegisterCount & 0x7F) << 13;
}

const ScOutputMap* entryOutputMap(const ScCompiledShader* e, uint32_t kind) {
  // A pixel entry keeps its input map copy first, so its output map starts behind it.
  const uint32_t at = kind == kScKindPixel ? sizeof(ScInputMap) : kind == kScKindGeometry ? 8 : 0;
  return reinterpret_cast<const ScOutputMap*>(e->mapCopies + at);
}

// Registers (3, 0xa1) and (3, 0xa0) of the clip and cull distances.
void distanceWords(uint32_t*& at, const ScCompiledShader* entry, uint32_t kind, bool countZero) {
  uint32_t enables = 0, enableMask = 0, count = 0;
  // Without distances both writes are still emitted, the first with an empty mask, so the block
  // keeps its length.
  if (entry->writesDistances) {
    const ScOutputMap* map = entryOutputMap(entry, kind);
    uint32_t a[2] = {}, c[2] = {};
    for (uint32_t i = 0; i < kScOutputMapEntries && count < 2; ++i) {
      const ScMapEntry* m = map->entries[i];
      if (!m) continue;
      uint32_t all = 0, cull = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        const ScMapComponent& comp = m->component[k];
        if (!used(comp)) continue;
        // A cull component is entered in both masks, a clip component only in the first.
        if (comp.usage == kUsageClip || comp.usage == kUsageCull) all |= 1u << k;
        if (comp.usage == kUsageCull) cull |= 1u << k;
      }
      if (!all) continue;
      a[count] = all;
      c[count] = cull;
      ++count;
    }
    // Clip in components 0 and 1 and cull in 2 of a single entry give 7 and 4, hence (7 | 4 << 8)
    // << 13 = 0x80E000.
    enables = (a[0] | a[1] << 4 | c[0] << 8 | c[1] << 12) << 13;
    enableMask = 0x1FFFE000;
  }
  putMasked(at, 0x25000E85, enables, enableMask);
  putMasked(at, 0x25000E81, countZero ? 0 : count << 19, 0x180000);
}

void vertexBase(HwShader* shader, const ScCompileState* s, const CilDevice* device) {
  const ScStateWordSource& src = s->stateSource;
  uint32_t* w = shader->baseWords;
  std::memset(w, 0, kScVertexBaseWords * 4);
  const uint32_t e = s->inputMap.header.componentCount;
  uint32_t field = (e / 4 - 1) & 0x1F;
  // Maps each input register to the number of its input map entry; the packet sends it as 32 bytes
  // in eight words.
  uint8_t table[32] = {};
  for (uint32_t i = 0; i < 32; ++i) {
    const ScMapEntry* m = s->inputMap.entries[i];
    if (!scMapEntryHasComponent(m)) continue;
    const uint32_t r = firstCode(m) / 4;
    if (r < 32) table[r] = static_cast<uint8_t>(i);
  }
  // These chip classes get at least two input registers, the second repeating the first.
  // scBuildStateWords raises the temporary count to two under the same flags.
  if ((classFlags(device) & 0x300) && field == 0) {
    field = 1;
    table[1] = table[0] & 0x1F;
  }
  uint32_t* at = w;
  put(at, 0x25005C14, field << 16 | 0x3000);
  *at++ = 0x25075DE0;
  std::memcpy(at, table, sizeof table);
  at += 8;
  putMasked(at, 0x25002921, constantGroups(s, false), 0x1F80);
  uint32_t special = 0;
  for (uint32_t k = 0; k < 2; ++k) {
    const uint8_t flag = src.specialInputs[k][0];
    if (!(flag & 1)) continue;
    const ScMapEntry* m = src.specialInputs[k][1] < kScInputMapEntries ? s->inputMap.entries[src.specialInputs[k][1]] : nullptr;
    // The upper seven bits of the flag byte are added to the entry's code. Code 12 with flag 3
    // gives 13, so the first special input contributes 0x8D00. A missing entry counts as code 0.
    const uint32_t code = ((m ? static_cast<uint32_t>(m->component[0].link) : 0) + (flag >> 1)) & 0x7F;
    special |= (k ? (1u << 31 | code << 24) : (1u << 15 | code << 8));
  }
  put(at, 0x25002900, special);
  put(at, 0x2500294C, registerFileWord(s));
  putMasked(at, 0x250029B1, modelBelow4(s) ? 0x40000000 : 0, 0xC0000000);
  // Bits 10 and 18 share their register with the distance count of the variant block, which
  // touches only bits 19 and 20.
  putMasked(at, 0x25000E81, (src.creationFlags & 0x2) ? 0 : 0x40400, 0x40400);
}

void geometryBase(HwShader* shader, const ScCompileState* s) {
  const ScStateWordSource& src = s->stateSource;
  uint32_t* w = shader->baseWords;
  // No clearing is needed here, because the calls below write all 29 words.
  uint32_t* at = w;
  putMasked(at, 0x25002A51, constantGroups(s, true), 0x1F80);
  put(at, 0x25002A7C, registerFileWord(s));
  putMasked(at, 0x25002AE1, modelBelow4(s) ? 0x40000000 : 0, 0xC0000000);
  put(at, 0x25002B08, (src.geometrySpecialFlag & 1u) << 15);
  // Streams: four words each from word 11; the packet carries words 11-19.
  uint32_t words[12];
  // Each 0xE4 byte selects components 0, 1, 2 and 3 in order: 0 | 1 << 2 | 2 << 4 | 3 << 6.
  for (uint32_t& x : words) x = 0xE4E4E4E4;
  const uint32_t limits[3] = {16, 16, 4};
  for (uint32_t st = 0; st < 3; ++st) {
    const uint32_t count = src.streamCounts[st] < limits[st] ? src.streamCounts[st] : limits[st];
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&words[4 * st]);
    // Whole words are cleared: a count of 5 zeroes 8 bytes, so bytes 5 to 7 end as 0 while the
    // next two words keep 0xE4.
    std::memset(bytes, 0, (count + 3) / 4 * 4);
    for (uint32_t j = 0; j < count; ++j) {
      const int8_t* sel = src.streamSelectors[st][j];
      bytes[j] = static_cast<uint8_t>((sel[0] & 3) | (sel[1] & 3) << 2 | (sel[2] & 3) << 4 | (sel[3] & 3) << 6);
    }
  }
  *at++ = 0x25082AE4;
  // The third stream is limited to 4 bytes, so nine words hold everything and the last three are
  // dropped.
  std::memcpy(at, words, 9 * 4);
  at += 9;
  const uint32_t topology = src.outputTopology & 0x3F;
  putMasked(at, 0x25002D3D, topology == 1 ? 2 : topology == 3 ? 1 : 0, 3);
  putMasked(at, 0x2500100D, (src.geometryFlags[0] & 1u) << 25, 0x2000000);
  putMasked(at, 0x25001401, (src.geometryFlags[1] & 1u) << 13, 0x2000);
}

void pixelBase(HwShader* shader, const ScCompileState* s, const CilDevice* device) {
  const ScStateWordSource& src = s->stateSource;
  uint32_t targets = 0;
  for (uint32_t i = 0; i < 9; ++i) {
    const ScMapEntry* m = s->outputMap.entries[i];
    if (!m) continue;
    for (const ScMapComponent& c : m->component) {
      // Depth and the extra colour use are not colour targets; the target number sits in the flags
      // from bit 10 up.
      if (!used(c) || c.usage == kUsageDepth || c.usage == kUsageColourExtra) continue;
      const uint32_t index = c.flags >> 10;
      if (index < 8) targets |= 1u << index;
    }
  }
  shader->writtenTargets = targets;
  uint32_t* w = shader->baseWords;
  std::memset(w, 0, kScPixelBaseWords * 4);
  uint32_t* at = w;
  putMasked(at, 0x25003411, constantGroups(s, false), 0x1F80);
  put(at, 0x2500343C, registerFileWord(s));
  putMasked(at, 0x250034A1, (modelBelow4(s) || profileId(device) == 63) ? 0x40000000 : 0, 0xC0000000);
  putMasked(at, 0x25001001, src.pixelSpecialFlag & 1u, 1);
  uint32_t specials = 0;
  const uint32_t bits[3] = {1u << 17, 1u << 18, 1u << 23};
  for (uint32_t k = 0; k < 3; ++k) {
    if (!(src.pixelSpecial[k][0] & 1) || src.pixelSpecial[k][1] >= kScInputMapEntries) continue;
    const ScMapEntry* m = s->inputMap.entries[src.pixelSpecial[k][1]];
    // Special k is looked up in component k of its entry, not in the first component.
    if (m && used(m->component[k])) specials |= bits[k];
  }
  putMasked(at, 0x25002001, specials, 0x860000);
  const uint32_t cls = cilChipClassOf(device), cf = src.compileFlags;
  if (device->clientKind == 0x40000) {
    // With compile flags 0x401, chip class 16 and a written target, the bits 1, 4 and 2 add up to
    // 7.
    uint32_t v = (cf & 1) | ((cf >> 10) & 1) << 2;
    if (cls == 16) v |= targets ? 2 : 0;
    else if (cls == 13 || cls == 14) v |= (targets || !(cf & 1)) ? 2 : 0;
    put(at, 0x25005800, v);
  } else {
    // Leaves two zero words, so that the write below keeps its place in the block.
    at += 2;
  }
  if (cls == 14 || cls == 16) putMasked(at, 0x25005805, (cf & 0x6) ? 0x10000000 : 0, 0x10000000);
}

}  // namespace

uint32_t scComputeScratchSize(const ScStateWordSource* src) {
  const uint32_t slots = src->spillSlots + src->indexedSlots + ((src->layoutFlags & 0x4) ? 32 : 0);
  const uint32_t bytes = slots * ((src->layoutFlags & 0x1) ? 16 : 64);
  // Five slots take 320 bytes at 64 each; at 16 each they take 80, which rounds up to 128.
  return (bytes + 63) & ~63u;
}

void scBuildShaderStateBlock(HwShader* shader, CilDevice* device) {
  ScCompileState* s = shader->compileState;
  if (!s) return;
  switch (s->kind) {
    case kScKindVertex: vertexBase(shader, s, device); break;
    case kScKindGeometry: geometryBase(shader, s); break;
    case kScKindPixel: pixelBase(shader, s, device); break;
    default: return;
  }
  s->stateSource.scratchBytes = scComputeScratchSize(&s->stateSource);
  // Before the first variant exists only the base block and the scratch size are produced.
  if (shader->variants && shader->variants->entries) scBuildStateWords(scVariantEntry(shader, 0), device);
}

void scBuildStateWords(ScCompiledShader* entry, CilDevice* device) {
  const ScCompileState* s = entry->compileState;
  if (!s) return;
  uint32_t* w = entry->stateWords;
  std::memset(w, 0, sizeof entry->stateWords);
  uint32_t* at = w;
  const uint32_t address = entry->codeBlock.addressWord;
  if (s->kind == kScKindVertex || s->kind == kScKindGeometry) {
    const bool vertex = s->kind == kScKindVertex;
    const uint32_t minimum = vertex && (classFlags(device) & 0x300) ? 2 : 0;
    // These three words and the next header put the address at index 4, which
    // kScVariantAddressWord names for patching. The pixel block below keeps the same layout.
    putMasked(at, vertex ? 0x25002921 : 0x25002A51, resourceWord(entry, minimum), 0xFC0FE000);
    put(at, vertex ? 0x25002948 : 0x25002A78, address);
    distanceWords(at, entry, s->kind, vertex && (s->stateSource.creationFlags & 0x2));
    if (!vertex) {
      uint32_t mask = 0;
      // Bit i stands for input map entry i, not for a register number.
      for (uint32_t i = 0; i < 32; ++i)
        if (scMapEntryHasComponent(s->inputMap.entries[i])) mask |= 1u << i;
      entry->inputMask = mask;
    }
    return;
  }
  if (s->kind != kScKindPixel) return;
  const ScStateWordSource& src = s->stateSource;
  const auto* in = reinterpret_cast<const ScInputMap*>(entry->mapCopies);
  putMasked(at, 0x25003411, resourceWord(entry, 0), 0xFC0FE000);
  put(at, 0x25003438, address);
  uint32_t position = (src.positionFlag & 1) || entry->positionOverride ? 1u << 12 : 0;
  if (src.positionEntry < kScInputMapEntries && in->entries[src.positionEntry]) {
    const uint16_t f = in->entries[src.positionEntry]->component[0].flags;
    position |= ((f >> 6) & 1u) << 19 | ((f >> 9) & 1u) << 25;
  }
  putMasked(at, 0x25002001, position, 0x2081000);
  const uint32_t b = entry->registerFileShift & 3;
  const bool flag2 = descriptionFlag2(device);
  // Without the chip flag the mask is empty, yet the three words stay to hold the later positions.
  putMasked(at, 0x25005801, b << 3, flag2 ? 0x18 : 0);
  const uint32_t records = s->inputRecordCount & 0x1F;
  // Eight temporaries, shift 0 and three records leave a share of 5. Without the chip flag the
  // word becomes 3 | 5 << 5 | 5 << 17 = 0xA00A3.
  uint32_t share = ((entry->tempRegisterCount >> b) - records) & 0x3F;
  uint32_t value = records | share << 5;
  if (flag2) {
    value |= b << 23;
    if ((classFlags(device) & 0x3000000) && b == 0 && share == 0) share = 1;
    value = (value & ~(0x3Fu << 5)) | share << 5;
  }
  // Has to follow the adjustment above, because both copies of the share must agree.
  value |= share << 17;
  put(at, 0x25005400, value);
  uint32_t slots[4] = {};
  // The shift the base program applied to its inputs, which every variant
  // carries over.
  const ScCompiledShader* base = entry;
  for (uint32_t i = 0; i < kScInputMapEntries - 1; ++i) {
    const ScMapEntry* m = in->entries[i];
    if (!scMapEntryHasComponent(m)) continue;
    const uint32_t c = firstCode(m);
    uint32_t r = c / 4;
    // The threshold is compared with the component code, while the shift counts whole registers
    // and leaves the component alone.
    if (base->inputShiftAmount && c >= base->inputShiftThreshold) r += base->inputShiftAmount;
    if (i < 32) {
      // Two bits per register, 16 registers to a word: code 70 is component 2 of register 17 and
      // sets 8 in the second word. Entries from 32 on are placed by entry number instead.
      if (r < 48) slots[r / 16] |= (c & 3) << (2 * (r % 16));
    } else {
      slots[3] |= (c & 3) << (2 * (i - 32));
    }
  }
  *at++ = 0x25025404;
  for (uint32_t k = 0; k < 3; ++k) *at++ = slots[k];
  put(at, 0x25005410, slots[3]);
}

}  // namespace zticd
