// The front of the 3D engine's pipeline: the state of a draw read from the
// register file, vertex fetch from the stream registers (group 23), the
// vertex program on the shader core, primitive assembly for every primitive
// code, clipping against the view volume, the perspective division and the
// viewport transform, facing, culling and polygon mode. What the rasteriser
// does with the primitives is in draw_raster.cpp.
#include "draw_pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ntos_control.h"
#include "shader_alu.h"

namespace ztplat {

namespace {

bool inFrontRanges(uint32_t group, uint32_t index);

// Debug builds check that every register the front end's decode reads lies
// in kFrontRanges (below), since a kept decode is compared on those alone:
// while a decode runs, its engine's `frontDecoding` is set and each read
// outside them is counted on the engine (adapterFrontStrayReads).

uint32_t reg(const AdapterEngine* e, uint32_t group, uint32_t index) {
#ifndef NDEBUG
  if (e->frontDecoding && !inFrontRanges(group, index)) {
    if (e->frontStrayReads++ == 0) e->frontStrayFirst = group << 8 | index;
  }
#endif
  return e->registers[group * 256 + index];
}
float regFloat(const AdapterEngine* e, uint32_t group, uint32_t index) { return shaderBitsToFloat(reg(e, group, index)); }

// Reads whole words, one translation per page: the words of a page lie
// together in local memory or in one physical page. A page whose words
// cannot be read in one go is read word by word, which gives the same
// bytes or the same failure.
bool readBytes(AdapterEngine* e, uint64_t address, uint8_t* out, uint32_t bytes) {
  const uint64_t end = address + bytes, last = (end + 3) & ~3ull;
  uint8_t* video = adapterVideoMemory(e->adapter);
  uint64_t a = address & ~3ull;
  while (a < last) {
    const uint64_t pageEnd = std::min((a | 0xFFF) + 1, last);
    uint64_t physical = 0;
    uint8_t* local = nullptr;
    uint32_t words[1024];
    const uint32_t n = static_cast<uint32_t>(pageEnd - a) / 4;
    const bool translated = adapterEngineTranslate(e, a, &physical, &local);
    if (translated && local && pageEnd <= e->localSize) {
      for (uint32_t k = 0; k < n; k++)
        words[k] = __atomic_load_n(reinterpret_cast<const uint32_t*>(video + a) + k, __ATOMIC_ACQUIRE);
    } else if (!(translated && !local && ntosPhysicalRead(physical, words, 4 * n))) {
      for (uint32_t k = 0; k < n; k++)
        if (!adapterEngineRead32(e, a + 4 * k, &words[k])) return false;
    }
    // Byte i of a word is bits 8i-8i+7 of it, as the host stores words.
    static_assert(std::endian::native == std::endian::little);
    const uint64_t from = std::max(a, address), to = std::min(pageEnd, end);
    std::memcpy(out + (from - address), reinterpret_cast<const uint8_t*>(words) + (from - a), to - from);
    a = pageEnd;
  }
  return true;
}

bool shaderRead(void* context, uint64_t address, void* out, uint32_t bytes) {
  return readBytes(static_cast<AdapterEngine*>(context), address, static_cast<uint8_t*>(out), bytes);
}

// A stream element: its format, the stream it reads and its byte offset in
// the stream's vertex.
struct Element {
  const PixelFormat* format;
  uint64_t address;  // stream base + stream offset + element offset
  uint32_t stride;
};

uint32_t elementField(const AdapterEngine* e, uint32_t element) {
  const uint32_t word = element < 16 ? reg(e, 23, 8 + element / 2) : reg(e, 23, 128 + (element - 16) / 2);
  return (element & 1) ? word >> 16 : word & 0xFFFF;
}

bool decodeElement(DrawScratch* d, uint32_t element, Element* out) {
  AdapterEngine* e = d->engine;
  const uint32_t field = elementField(e, element);
  const uint32_t code = field & 0x7F;
  out->format = drawElementFormat(code);
  if (!out->format) {
    drawFail(d, "vertex element %u: format %u not modelled", element, code);
    return false;
  }
  const uint32_t stream = (field >> 12) & 0xF;
  const uint32_t elementOffset = element < 16 ? reg(e, 23, 16 + element) : reg(e, 23, 120 + element);
  const uint32_t control = reg(e, 23, 80 + stream / 2) >> (16 * (stream & 1));
  if (!(control & 0x8000)) {
    drawFail(d, "vertex element %u: stream %u has no buffer", element, stream);
    return false;
  }
  out->stride = control & 0xFFF;
  out->address = uint64_t{reg(e, 23, 48 + stream)} + reg(e, 23, 64 + stream) + elementOffset;
  return true;
}

// Distinct elements the vertex inputs read, decoded once per draw.
struct Fetch {
  Element element[32];
  uint8_t decoded[32];
};

bool fetchVertex(DrawScratch* d, Fetch* f, uint32_t index, uint32_t* general) {
  const DrawState& s = d->s;
  for (uint32_t r = 0; r < s.inputCount; r++) {
    const uint32_t el = s.inputElement[r];
    if (!f->decoded[el]) {
      if (!decodeElement(d, el, &f->element[el])) return false;
      f->decoded[el] = 1;
    }
    const Element& x = f->element[el];
    uint8_t raw[16];
    if (!readBytes(d->engine, x.address + uint64_t{x.stride} * index, raw, x.format->bits / 8)) {
      drawFail(d, "vertex element %u: vertex %u unreadable at 0x%llx", el, index,
               static_cast<unsigned long long>(x.address + uint64_t{x.stride} * index));
      return false;
    }
    drawElementWords(*x.format, raw, general + 4 * r);
  }
  return true;
}

// Loads the constant blocks whose slot registers hold an address: 16
// registers of 16 bytes each from the address.
void loadConstants(DrawScratch* d, uint32_t group, uint32_t firstSlot, uint32_t* constants) {
  std::memset(constants, 0, kShaderRegisterWords * 4);
  for (uint32_t b = 0; b < 16; b++) {
    const uint32_t address = reg(d->engine, group, firstSlot + b);
    if (address) readBytes(d->engine, address, reinterpret_cast<uint8_t*>(constants + 64 * b), 256);
  }
}

// The highest general register a program reads, plus one.
uint32_t registersRead(const ShaderProgram& p) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < p.count; i++)
    for (const ShaderOperand& o : p.code[i].src)
      if (o.present && o.file == kShaderFileGeneral) n = std::max<uint32_t>(n, o.reg / 4 + 1);
  return n;
}
uint32_t registersWritten(const ShaderProgram& p) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < p.count; i++)
    if (p.code[i].hasDst && p.code[i].dst.file == kShaderFileGeneral) n = std::max<uint32_t>(n, p.code[i].dst.reg / 4 + 1);
  return n;
}

// Decodes the program at address into *p. The decode reads word after word
// until the program's end, so when the words of the last decode from the
// same address are read back unchanged, the program they give is the one
// *p holds (a million draws of one program decode it once).
bool loadProgram(DrawScratch* d, uint64_t address, ShaderProgram* p, DrawScratch::ProgramWords* last) {
  uint32_t* scratch = d->programWords;
  if (last->valid && last->base == address && p->count == last->count &&
      readBytes(d->engine, address, reinterpret_cast<uint8_t*>(scratch), 8 * last->count) &&
      std::memcmp(scratch, last->words, 8 * last->count) == 0)
    return true;
  last->valid = false;
  ShaderFault fault;
  ShaderMemory m;
  m.context = d->engine;
  m.read = shaderRead;
  if (!shaderLoadProgram(m, address, kShaderScalar, p, &fault)) {
    drawFail(d, "%s", fault.text);
    return false;
  }
  if (p->count <= kShaderMaxInstructions &&
      readBytes(d->engine, address, reinterpret_cast<uint8_t*>(last->words), 8 * p->count)) {
    last->base = address;
    last->count = p->count;
    last->valid = true;
  }
  return true;
}

// The linkage registers: slot s carries vertex output register byte s of
// 10:74-81 (10:72 bits 20-25 slots); byte k of 11:46 + s with bit 5 set
// places its component k at position bits 0-3 of the slot's group run, the
// run counting 16 further after a word with bit 30. Pixel input r is the
// attribute word 8:1 + r (the last has bit 15); a word with bit 16 starts
// the next group of four positions, the first in group 1 + (3:160 bits
// 0-4) - (4:0 bits 8-12); its selectors (3 bits from bit 2, per component)
// pick position 0-3 of the group, 4 the constant 0, 5 the constant 1 and 6
// the fragment's interpolated 1 / w.
// A word with bit 1 asks for its input premultiplied by 1 / w; the
// pixel program then finds 1 / w in the register after the last input.
// Under flat shading only the inputs of words with bit 14 take the
// provoking vertex's value; the others are interpolated as ever.
bool decodeLinkage(DrawScratch* d) {
  const AdapterEngine* e = d->engine;
  DrawState& s = d->s;
  const uint32_t slots = std::min<uint32_t>((reg(e, 10, 72) >> 20) & 0x3F, 32);
  // The attribute list ends at the word with bit 15; a list without its end
  // (the template's zero words) has never been programmed: the fixed rule.
  bool terminated = false;
  for (uint32_t r = 0; r < 32 && !terminated; r++) terminated = (reg(e, 8, 1 + r) >> 15) & 1;
  s.linked = slots != 0 && terminated;
  s.constantInputs = 0;
  s.linearInputs = 0;
  s.positionRegister = 0;
  s.pointSizeFrom = kDrawRouteOne;
  s.windowInputs = 0;
  s.backInputs = 0;
  s.faceInputs = 0;
  if (!s.linked) return true;
  // Slot 0 carries the position.
  s.positionRegister = reg(e, 10, 74) & 0xFF;
  if (s.positionRegister >= kShaderRegisterWords / 4) {
    drawFail(d, "position output register %u not modelled", s.positionRegister);
    return false;
  }
  uint16_t position[128];
  for (uint16_t& p : position) p = kDrawRouteZero;
  uint32_t base = 0;
  bool model4 = false;  // a position byte with bit 4: the model-4 register order below
  // The face word: the slot and component whose group is the face's.
  const uint32_t faceWord = reg(e, 11, 78);
  const bool face = (faceWord >> 15) & 1;
  const uint32_t faceSlot = (faceWord >> 8 & 0x7F) / 4;
  s.faceComponent = static_cast<uint8_t>(faceWord >> 8 & 3);
  int32_t faceGroup = -1;
  for (uint32_t slot = 0; slot < slots; slot++) {
    const uint32_t word = reg(e, 11, 46 + slot);
    const uint32_t source = (reg(e, 10, 74 + slot / 4) >> (8 * (slot % 4))) & 0xFF;
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t b = (word >> (8 * k)) & 0xFF;
      if (!(b & 0x20)) continue;
      const uint32_t at = base + (b & 0xF);
      if (at < 128 && source < 256) position[at] = static_cast<uint16_t>(4 * source + k);
      if (face && slot == faceSlot && k == s.faceComponent) faceGroup = static_cast<int32_t>(at / 4);
      model4 = model4 || (b & 0x10) != 0;
    }
    if ((word >> 30) & 1) base += 16;
  }
  // A window-position word (0x10001) counts among the interpolated groups
  // of 4:0 bits 8-12 though no slot carries it.
  int32_t windowWords = 0;
  for (uint32_t r = 0; r < 32; r++) {
    const uint32_t word = reg(e, 8, 1 + r);
    if ((word & 0x3FFD) == 1) windowWords++;
    if ((word >> 15) & 1) break;
  }
  // Groups marked in 4:10 (bit n: group n; bit 0, the position's, is not a
  // colour) carry colours chosen by face: each counts in 3:160 bits 0-4 but
  // not among the interpolated groups of 4:0 bits 8-12, though a front
  // colour's group is read through its attribute word.
  const uint32_t faceGroups = reg(e, 4, 10) & ~1u;
  const int32_t first = 1 + static_cast<int32_t>(reg(e, 3, 160) & 0x1F) -
                        static_cast<int32_t>((reg(e, 4, 0) >> 8) & 0x1F) + windowWords -
                        static_cast<int32_t>(__builtin_popcount(faceGroups));
  // Points drawn (3:160 bit 21) with a fixed slot after the position: slot
  // 1 carries the point size, its first placed component. The distance
  // slots, unread by the pixel stage, count among the fixed ones too.
  const int32_t distances = static_cast<int32_t>(s.distanceRegs);
  if ((reg(e, 3, 160) >> 21 & 1) && first > 1 + distances && slots > 1 + s.distanceRegs) {
    const uint32_t word = reg(e, 11, 47);
    const uint32_t source = (reg(e, 10, 74) >> 8) & 0xFF;
    for (uint32_t k = 0; k < 4; k++)
      if ((word >> (8 * k)) & 0x20) {
        if (source < kShaderRegisterWords / 4) s.pointSizeFrom = static_cast<uint16_t>(4 * source + k);
        break;
      }
  }
  // The distance registers: the output registers of the slots after the
  // position and the point size.
  const uint32_t afterFixed = s.pointSizeFrom == kDrawRouteOne ? 1 : 2;
  for (uint32_t j = 0; j < s.distanceRegs; j++) {
    const uint32_t slot = afterFixed + j;
    const uint32_t source = (reg(e, 10, 74 + slot / 4) >> (8 * (slot % 4))) & 0xFF;
    if (slot >= slots || source >= kShaderRegisterWords / 4) {
      drawFail(d, "distance register %u has no slot", j);
      return false;
    }
    s.distanceFrom[j] = source;
  }
  // The marked groups pair in order: the first of a pair is a front
  // colour, read through its attribute word; the second its back colour,
  // which has no word of its own and which back faces read at the front's
  // selectors. A last marked group without a partner is read as it is.
  int32_t backOf[32];
  for (int32_t& b : backOf) b = -1;
  uint32_t backGroups = 0;
  for (uint32_t rest = faceGroups; rest & (rest - 1);) {
    const uint32_t f = static_cast<uint32_t>(__builtin_ctz(rest));
    rest &= rest - 1;
    const uint32_t g = static_cast<uint32_t>(__builtin_ctz(rest));
    rest &= rest - 1;
    backOf[f] = static_cast<int32_t>(g);
    backGroups |= 1u << g;
  }
  int32_t group = first - 1;
  uint32_t inputs = 0;
  s.flatInputs = 0;
  int32_t inputGroup[kDrawVaryings] = {};
  for (uint32_t r = 0; r < 32; r++) {
    const uint32_t word = reg(e, 8, 1 + r);
    if (r == 0 || ((word >> 16) & 1)) group++;
    while (group >= 0 && group < 32 && (backGroups >> group & 1)) group++;
    if (r < kDrawVaryings) inputGroup[r] = group;
    if (r >= kDrawVaryings) {
      drawFail(d, "pixel input %u of the linkage not modelled", r);
      return false;
    }
    for (uint32_t p = 0; p < 4; p++)
      s.groupRoute[r][p] = group >= 0 && 4 * group + p < 128 ? position[4 * group + p] : kDrawRouteZero;
    for (uint32_t c = 0; c < 4; c++) {
      const uint32_t sel = (word >> (2 + 3 * c)) & 7;
      if (sel == 4) s.route[r][c] = kDrawRouteZero;
      else if (sel == 5) s.route[r][c] = kDrawRouteOne;
      else if (sel == 6) {
        s.route[r][c] = kDrawRouteDivisor;
        s.divisorComponents[r] = static_cast<uint8_t>(s.divisorComponents[r] | 1u << c);
      }
      else if (sel < 4 && group >= 0 && 4 * group + sel < 128) s.route[r][c] = position[4 * group + sel];
      else {
        drawFail(d, "linkage selector %u of pixel input %u not modelled", sel, r);
        return false;
      }
    }
    if ((word >> 1) & 1) s.premultiplied |= 1u << r;
    if ((word >> 14) & 1) s.flatInputs |= 1u << r;
    if ((word & 0x3FFD) == 1) s.windowInputs |= 1u << r;
    if (faceGroup >= 0 && group == faceGroup) s.faceInputs |= 1u << r;
    inputs = r + 1;
    if ((word >> 15) & 1) break;
  }
  s.pixelInputs = inputs;
  const uint32_t constantGroups = reg(e, 3, 166);
  for (uint32_t r = 0; r < inputs; r++) {
    const int32_t g = inputGroup[r];
    if (g >= 0 && g < 32 && (constantGroups >> g & 1)) s.constantInputs |= 1u << r;
    else if (!(s.premultiplied >> r & 1) && !(s.windowInputs >> r & 1) && !s.divisorComponents[r])
      s.linearInputs |= 1u << r;
  }
  for (uint32_t r = 0; r < inputs; r++) {
    for (uint32_t c = 0; c < 4; c++) s.backRoute[r][c] = s.route[r][c];
    const int32_t g = inputGroup[r];
    if (g < 0 || g >= 32 || backOf[g] < 0) continue;
    const uint32_t word = reg(e, 8, 1 + r);
    for (uint32_t c = 0; c < 4; c++) {
      const uint32_t sel = (word >> (2 + 3 * c)) & 7;
      if (sel < 4 && 4 * backOf[g] + sel < 128) s.backRoute[r][c] = position[4 * backOf[g] + sel];
    }
    s.backInputs |= 1u << r;
  }
  // The registers the words fill. Words in list order, the divisor after
  // the inputs when an input is perspective, and window positions at the
  // end of the list after it (or after the inputs without one), one
  // elsewhere in its own register.
  bool carried = false;
  for (uint32_t r = 0; r < inputs; r++) carried = carried || s.divisorComponents[r] != 0;
  const bool perspective = s.premultiplied != 0 || carried;
  uint32_t interpolated = inputs;
  while (interpolated > 0 && (s.windowInputs >> (interpolated - 1) & 1)) --interpolated;
  if (!model4) {
    s.divisorRegister = perspective ? interpolated : kDrawNoDivisor;
    for (uint32_t r = 0; r < inputs; r++)
      s.inputRegister[r] = static_cast<uint8_t>(r < s.divisorRegister ? r : r + 1);
    return true;
  }
  // Model-4 linkages: the interpolated inputs (bit 0 clear) in list order,
  // then the window positions, then the divisor, then the other words with
  // bit 0 (flat inputs and system values) in list order, and the face last.
  // The divisor register is there only for perspective inputs without a
  // selector 6 and beside no window position, whose w is the divisor then.
  uint32_t next = 0;
  for (uint32_t r = 0; r < inputs; r++)
    if (!(reg(e, 8, 1 + r) & 1) && !(s.faceInputs >> r & 1)) s.inputRegister[r] = static_cast<uint8_t>(next++);
  for (uint32_t r = 0; r < inputs; r++)
    if (s.windowInputs >> r & 1) s.inputRegister[r] = static_cast<uint8_t>(next++);
  s.divisorRegister = s.premultiplied && !carried && !s.windowInputs ? next++ : kDrawNoDivisor;
  for (uint32_t r = 0; r < inputs; r++)
    if ((reg(e, 8, 1 + r) & 1) && !(s.windowInputs >> r & 1) && !(s.faceInputs >> r & 1))
      s.inputRegister[r] = static_cast<uint8_t>(next++);
  for (uint32_t r = 0; r < inputs; r++)
    if (s.faceInputs >> r & 1) s.inputRegister[r] = static_cast<uint8_t>(next++);
  return true;
}

// A fetch whose coordinate word names a slot (bits 0-8 not all clear)
// samples at an interpolated coordinate: coordinate component c is the
// packed position in bits 1 + 2c and 2 + 2c of the word, in the slot that
// fills the fetch's input register r (the register of the coordinate's
// first fetch; one with bit 31 shares the coordinate before it), read from
// the register as interpolated, before any fetch replaces it: position p
// is component p under the fixed rule, and with the linkage the component
// whose attribute selector is p (none: component c as loaded, the
// attribute's constant). The register must be one the vertex stage fills
// (below `inputs`); a projected fetch (bit 28) stops the draw.
bool interpolatedFetch(DrawScratch* d, uint32_t k, uint32_t r, uint32_t place, uint32_t word, uint32_t inputs) {
  DrawState& s = d->s;
  if (r >= inputs) {
    drawFail(d, "input fetch %u at pixel input %u, which no slot fills", k, r);
    return false;
  }
  if ((word >> 28) & 1) {
    drawFail(d, "projected input fetch %u not modelled", k);
    return false;
  }
  const uint32_t attribute = s.linked ? reg(d->engine, 8, 1 + r) : 0;
  bool carried = true;
  for (uint32_t c = 0; c < 4; c++) {
    const uint32_t p = (place >> (1 + 2 * c)) & 3;
    uint32_t from = s.linked ? 4 : p;
    for (uint32_t q = 0; q < 4 && from == 4; q++)
      if (((attribute >> (2 + 3 * q)) & 7) == p) from = q;
    carried = carried && from != 4;
    s.fetchComponent[k][c] = static_cast<uint8_t>(4 * r + from);
  }
  // A position that no selector of the input picks (a 3D blit runs with
  // the attribute words the last draw left, whose selectors may all pick
  // position 0) is still read from the group's slot: the input is loaded
  // from the positions the coordinate names, which the fetch then
  // overwrites with its texel; a position no slot carries (the z of a 2D
  // blit) reads 0.
  if (!carried) {
    for (uint32_t c = 0; c < 4; c++) {
      s.route[r][c] = s.backRoute[r][c] = s.groupRoute[r][(place >> (1 + 2 * c)) & 3];
      s.fetchComponent[k][c] = static_cast<uint8_t>(4 * r + c);
    }
    s.divisorComponents[r] = 0;
  }
  s.pixelInputs = std::max(s.pixelInputs, r + 1);
  return true;
}

// The registers decodeFront, decodeLinkage, interpolatedFetch and
// loadConstants read, by group, first index and count. Every register the
// front end's decode reads must lie in one of them: a kept decode is
// compared on these alone.
struct RegisterRange {
  uint16_t group, first, count;
};
constexpr RegisterRange kFrontRanges[] = {
    {3, 0, 189},   // viewport, scissor, raster, distances, stipple, point sizes
    {4, 0, 11},    // depth offset, groups, point origin, face groups
    {8, 1, 32},    // attribute words
    {9, 1, 16},    // fetch coordinate words
    {10, 72, 72},  // slots, slot sources, vertex program, vertex constant blocks
    {11, 46, 33},  // slot placements, the face word
    {13, 4, 64},   // exports, pixel program, buffers, pixel constant blocks
    {17, 2, 210},  // per-input fetches, textures, samplers, borders
    {23, 5, 1},    // vertex inputs
    {23, 120, 8},  // input elements
};
constexpr uint32_t frontRegisterCount() {
  uint32_t n = 0;
  for (const RegisterRange& r : kFrontRanges) n += r.count;
  return n;
}
static_assert(frontRegisterCount() == kDrawFrontRegisters);

bool inFrontRanges(uint32_t group, uint32_t index) {
  for (const RegisterRange& r : kFrontRanges)
    if (group == r.group && index >= r.first && index < r.first + r.count) return true;
  return false;
}

// The vertex program's textures: view t is the 16 bytes at 16 t of the
// announced block (see the range packet of 10:18; no block: no views); sampler
// t is 14:4t (words 0-2), its border colour 14:64 + 4t. Like the constant
// blocks they are read for every draw: the block lives in memory and the
// packet that names it is no register a kept decode compares.
void loadVertexTextures(DrawScratch* d) {
  AdapterEngine* e = d->engine;
  // The 16 views lie one after another in the block as in the scratch: one
  // read of its 256 bytes (what it cannot read stays zero).
  static_assert(sizeof d->vertexTextures == 256);
  std::memset(d->vertexTextures, 0, sizeof d->vertexTextures);
  if (e->vertexTextureBlock)
    readBytes(e, e->vertexTextureBlock, reinterpret_cast<uint8_t*>(d->vertexTextures), sizeof d->vertexTextures);
  // Read for every draw, kept decode or not: not the decode's reads.
  const bool decoding = e->frontDecoding;
  e->frontDecoding = false;
  for (uint32_t t = 0; t < 16; t++) {
    for (uint32_t w = 0; w < 3; w++) d->vertexSamplers[t].word[w] = reg(e, 14, 4 * t + w);
    for (uint32_t w = 0; w < 4; w++) d->vertexSamplers[t].border[w] = regFloat(e, 14, 64 + 4 * t + w);
  }
  e->frontDecoding = decoding;
}

bool decodeFront(DrawScratch* d) {
  AdapterEngine* e = d->engine;
  DrawState& s = d->s;
  s.inputCount = ((reg(e, 23, 5) >> 16) & 0x1F) + 1;
  for (uint32_t r = 0; r < 32; r++) {
    const uint32_t element = (reg(e, 23, 120 + r / 4) >> (8 * (r % 4))) & 0xFF;
    if (r < s.inputCount && element >= 32) {
      drawFail(d, "vertex input %u names element %u", r, element);
      return false;
    }
    s.inputElement[r] = element & 31;
  }
  const uint32_t vertexCode = reg(e, 10, 82);
  s.vertexProgram = vertexCode != 0;
  s.windowPositions = !s.vertexProgram;
  s.outputCount = s.inputCount;
  if (s.vertexProgram) {
    if (!loadProgram(d, vertexCode, &d->vertexProgram, &d->vertexWords)) return false;
    loadConstants(d, 10, 128, d->vertexConstants);
    loadVertexTextures(d);
    // A program that writes no register (the blits' one that only ends)
    // passes the inputs on as they are, window positions as well.
    const uint32_t written = registersWritten(d->vertexProgram);
    if (written == 0) s.windowPositions = true;
    else s.outputCount = written;
  }
  const uint32_t pixelCode = reg(e, 13, 14);
  s.pixelProgram = pixelCode != 0;
  // Clip and cull distances: 3:160 bits 19-20 distance registers after the
  // position; 3:161 bits 13-16 and 17-20 their distance components, bits
  // 21-24 and 25-28 those that cull.
  s.distanceRegs = std::min<uint32_t>((reg(e, 3, 160) >> 19) & 3, 2);
  const uint32_t distances = reg(e, 3, 161) >> 13;
  for (uint32_t j = 0; j < s.distanceRegs; j++)
    for (uint32_t k = 0; k < 4; k++) {
      const bool any = (distances >> (4 * j + k)) & 1, cull = (distances >> (8 + 4 * j + k)) & 1;
      if (any && cull) s.cullMask |= 1u << (4 * j + k);
      else if (any) s.clipPlane[s.clipPlanes++ - 6] = static_cast<uint8_t>(4 * j + k);
    }
  s.outputCount = std::max(s.outputCount, 1 + s.distanceRegs);
  s.pixelInputs = std::min<uint32_t>(kDrawFixedVaryings, s.outputCount - 1 - s.distanceRegs);
  if (!decodeLinkage(d)) return false;
  d->quadDerivatives = false;
  d->quadLanes = false;
  if (s.pixelProgram) {
    if (!loadProgram(d, pixelCode, &d->pixelProgram, &d->pixelWords)) return false;
    loadConstants(d, 13, 52, d->pixelConstants);
    // The buffers the program fetches records from: 13:16-31.
    for (uint32_t b = 0; b < 16; b++) d->pixelBuffers[b] = reg(e, 13, 16 + b);
    // The colour exports: export k (byte k of 13:6-13) names the register
    // whose value target k takes, for the 13:4 bits 20-25 exports the
    // program has; a target beyond them takes the register of its number.
    const uint32_t exports = (reg(e, 13, 4) >> 20) & 0x3F;
    for (uint32_t t = 0; t < kDrawTargets; t++)
      s.targetRegister[t] = static_cast<uint8_t>(t < exports ? (reg(e, 13, 6 + t / 4) >> (8 * (t % 4))) & 0xFF : t);
    // Only the words whose registers the program reads are loaded, and
    // those a colour export takes as they are (an input the program passes
    // on unchanged may lie in the exported register itself).
    const uint32_t linkedInputs = s.pixelInputs;
    uint32_t read = registersRead(d->pixelProgram);
    for (uint32_t t = 0; t < std::max<uint32_t>(exports, 1) && t < kDrawTargets; t++)
      read = std::max<uint32_t>(read, s.targetRegister[t] + 1u);
    if (!s.linked) {
      s.pixelInputs = std::min<uint32_t>(s.pixelInputs, read);
    } else {
      uint32_t loaded = 0;
      for (uint32_t r = 0; r < linkedInputs; r++)
        if (s.inputRegister[r] < read) loaded = r + 1;
      s.pixelInputs = loaded;
    }
    for (uint32_t t = 0; t < 16; t++) {
      for (uint32_t w = 0; w < 4; w++) d->textures[t].view[w] = reg(e, 17, 20 + 4 * t + w);
      for (uint32_t w = 0; w < 3; w++) d->samplers[t].word[w] = reg(e, 17, 84 + 4 * t + w);
      for (uint32_t w = 0; w < 4; w++) d->samplers[t].border[w] = regFloat(e, 17, 148 + 4 * t + w);
    }
    // The per-input fetches: sample forms 0x1F00, 0x1F10, 0x1F50 and 0x1F20
    // by bits 12-13.
    static constexpr uint16_t kFetchOps[4] = {0x1F00, 0x1F10, 0x1F50, 0x1F20};
    s.fetches = std::min<uint32_t>((reg(e, 17, 18) >> 12) & 0x1F, 16);
    uint32_t coordinate = 0;  // 9:1 + j: a fetch without bit 31 starts the next one
    uint32_t coordinateRegister = 0;
    // Every fetch of the count runs, whatever the program does after it: a
    // program that samples a register a fetch fills samples at the texel.
    for (uint32_t k = 0; k < s.fetches; k++) {
      const uint32_t word = reg(e, 17, 2 + k);
      if (k > 0 && !(word >> 31)) coordinate++;
      s.fetchRegister[k] = static_cast<uint8_t>((word >> 17) & 0x7F);
      s.fetchSlot[k] = static_cast<uint8_t>((word >> 24) & 0xF);
      s.fetchOp[k] = kFetchOps[(word >> 12) & 3];
      ShaderInstr& sample = s.fetchWord[k];
      sample.op = s.fetchOp[k];
      sample.exec = kExecSample;
      sample.texture = sample.sampler = s.fetchSlot[k];
      sample.sampleMask = 0xF;
      const uint32_t place = coordinate < 16 ? reg(e, 9, 1 + coordinate) & 0x1FF : 0;
      s.fetchModelled[k] = s.fetchSlot[k] == 15 && coordinate < 16 && place == 0;
      s.fetchInterpolated[k] = coordinate < 16 && place != 0;
      if (!s.fetchInterpolated[k]) continue;
      if (k == 0 || !(word >> 31)) coordinateRegister = s.fetchRegister[k];
      if (!interpolatedFetch(d, k, coordinateRegister, place, word, linkedInputs)) return false;
    }
    s.lineStipple = (reg(e, 3, 160) >> 28) & 1;
    s.stippleScale = regFloat(e, 3, 164);
    s.pointCoordinates = (reg(e, 3, 161) >> 1) & 1;
    s.pointOriginUpper = reg(e, 4, 9) != 0;
    for (uint32_t i = 0; i < d->pixelProgram.count && !d->quadDerivatives; i++) {
      const ShaderInstr& w = d->pixelProgram.code[i];
      if (w.exec == kExecSample && (w.op == 0x1F00 || w.op == 0x1F10 || w.op == 0x1F50) && w.sampler < 16) {
        // The level of detail picks the level of a mipmapped sampler and,
        // where the minifying and magnifying filters differ, which of them.
        const uint32_t w0 = d->samplers[w.sampler].word[0];
        d->quadDerivatives = ((w0 >> 9) & 3) != 0 || ((w0 >> 4) & 3) != ((w0 >> 6) & 3);
      }
    }
    for (uint32_t i = 0; i < d->pixelProgram.count && !d->quadLanes; i++)
      d->quadLanes = d->pixelProgram.code[i].exec == kExecSelect && d->pixelProgram.form == kShaderScalar;
    d->quadDerivatives = d->quadDerivatives || d->quadLanes;
  }
  // Viewport: scale and offset of x, y; the depth range; the pixel bounds
  // of the viewport, the target size and the scissor.
  s.scale[0] = regFloat(e, 3, 0);
  s.offset[0] = regFloat(e, 3, 16);
  s.scale[1] = regFloat(e, 3, 32);
  s.offset[1] = regFloat(e, 3, 48);
  const float lo = regFloat(e, 3, 64), hi = regFloat(e, 3, 80);
  const bool reversed = (reg(e, 3, 165) >> 5) & 1;
  const float n = reversed ? hi : lo, f = reversed ? lo : hi;
  s.scale[2] = (f - n) / 2;
  s.offset[2] = (f + n) / 2;
  const uint32_t vx = reg(e, 3, 128), vy = reg(e, 3, 144), size = reg(e, 3, 188);
  s.x0 = vx & 0xFFFF;
  s.x1 = std::min<int32_t>(vx >> 16, size & 0xFFFF);
  s.y0 = vy & 0xFFFF;
  s.y1 = std::min<int32_t>(vy >> 16, size >> 16);
  if ((reg(e, 3, 165) >> 13) & 1) {
    const uint32_t sx = reg(e, 3, 96), sy = reg(e, 3, 112);
    s.x0 = std::max<int32_t>(s.x0, sx & 0xFFFF);
    s.x1 = std::min<int32_t>(s.x1, sx >> 16);
    s.y0 = std::max<int32_t>(s.y0, sy & 0xFFFF);
    s.y1 = std::min<int32_t>(s.y1, sy >> 16);
  }
  const uint32_t raster = reg(e, 3, 161);
  s.cull = (raster >> 6) & 1;
  s.cullBack = (raster >> 7) & 1;
  s.frontCcw = (raster >> 8) & 1;
  s.flat = ((raster >> 4) & 3) == 3;
  const uint32_t modes = reg(e, 3, 165);
  if (modes & 1) {
    s.frontMode = (modes >> 1) & 3;
    s.backMode = (modes >> 3) & 3;
  } else {
    s.frontMode = s.backMode = (raster >> 31) ? 2 : ((raster >> 9) & 1) ? 1 : 0;
  }
  if (s.frontMode == 3 || s.backMode == 3) {
    drawFail(d, "polygon mode code 3 not modelled");
    return false;
  }
  s.lineWidth = shaderBitsToFloat((reg(e, 3, 162) & 0xFFFFFF00u) >> 1);
  if (!(s.lineWidth >= 1)) s.lineWidth = 1;
  s.pointMin = regFloat(e, 3, 167);
  s.pointMax = regFloat(e, 3, 168);
  const uint32_t offsets = reg(e, 4, 0);
  s.offsetFront = (offsets >> 20) & 1;
  s.offsetBack = (offsets >> 19) & 1;
  s.offsetUnits = regFloat(e, 4, 5);
  s.offsetFactor = regFloat(e, 4, 6);
  return true;
}

// Whether the program words last decoded from address are still there.
bool programUnchanged(DrawScratch* d, uint64_t address, const ShaderProgram& p, const DrawScratch::ProgramWords& last) {
  return last.valid && last.base == address && p.count == last.count &&
         readBytes(d->engine, address, reinterpret_cast<uint8_t*>(d->programWords), 8 * last.count) &&
         std::memcmp(d->programWords, last.words, 8 * last.count) == 0;
}

// The front end's state for this draw: the last decode when none of the
// registers it read changed and its programs' words are the same (a draw
// list of a million pieces decodes once), else a new decode, kept when it
// succeeds. The constant blocks and the vertex program's textures are read
// again either way.
bool decodeFrontKept(DrawScratch* d) {
  AdapterEngine* e = d->engine;
  DrawScratch::FrontDecode& f = d->front;
  bool same = f.valid;
  const uint32_t* at = f.registers;
  for (const RegisterRange& r : kFrontRanges) {
    same = same && std::memcmp(at, &e->registers[r.group * 256u + r.first], 4u * r.count) == 0;
    at += r.count;
  }
  same = same && (!f.state.vertexProgram || programUnchanged(d, reg(e, 10, 82), d->vertexProgram, d->vertexWords));
  same = same && (!f.state.pixelProgram || programUnchanged(d, reg(e, 13, 14), d->pixelProgram, d->pixelWords));
  if (same) {
    d->s = f.state;
    if (d->s.vertexProgram) {
      loadConstants(d, 10, 128, d->vertexConstants);
      loadVertexTextures(d);
    }
    if (d->s.pixelProgram) loadConstants(d, 13, 52, d->pixelConstants);
    return true;
  }
  f.valid = false;
#ifndef NDEBUG
  e->frontDecoding = true;
#endif
  const bool decoded = decodeFront(d);
  e->frontDecoding = false;
  if (!decoded) return false;
  uint32_t* to = f.registers;
  for (const RegisterRange& r : kFrontRanges) {
    std::memcpy(to, &e->registers[r.group * 256u + r.first], 4u * r.count);
    to += r.count;
  }
  f.state = d->s;
  f.valid = true;
  return true;
}

// Runs the vertex stage for vertex `index`.
bool shadeVertex(DrawScratch* d, Fetch* f, uint32_t index, DrawVertex* out) {
  DrawState& s = d->s;
  ShaderInvocation& inv = d->vertexInv;
  const uint32_t* general = inv.general;
  if (s.vertexProgram) {
    std::memset(inv.general, 0, sizeof(uint32_t) * 4 * std::max(s.inputCount, s.outputCount));
    if (!fetchVertex(d, f, index, inv.general)) return false;
    shaderResetPredicates(&inv);
    inv.constants = d->vertexConstants;
    ShaderFault fault;
    if (!shaderRun(d->vertexProgram, &inv, &fault)) {
      drawFail(d, "%s", fault.text);
      return false;
    }
  } else {
    if (!fetchVertex(d, f, index, inv.general)) return false;
  }
  for (uint32_t c = 0; c < 4; c++) out->clip[c] = shaderBitsToFloat(general[4 * s.positionRegister + c]);
  out->pointSize = s.pointSizeFrom == kDrawRouteOne ? 1.0f : shaderBitsToFloat(general[s.pointSizeFrom]);
  for (uint32_t k = 0; k < 4 * s.distanceRegs; k++)
    out->dist[k] = shaderBitsToFloat(general[4 * s.distanceFrom[k / 4] + k % 4]);
  const uint32_t first = 1 + s.distanceRegs;
  for (uint32_t r = 0; r < s.pixelInputs; r++)
    for (uint32_t c = 0; c < 4; c++) {
      if (!s.linked) {
        out->var[r][c] = shaderBitsToFloat(general[4 * (r + first) + c]);
        continue;
      }
      const uint16_t from = s.route[r][c];
      out->var[r][c] = from == kDrawRouteOne || from == kDrawRouteDivisor ? 1.0f
                       : from == kDrawRouteZero                         ? 0.0f
                                                                        : shaderBitsToFloat(general[from]);
      if (s.backInputs >> r & 1) {
        const uint16_t back = s.backRoute[r][c];
        out->back[r][c] = back == kDrawRouteOne || back == kDrawRouteDivisor ? 1.0f
                          : back == kDrawRouteZero                         ? 0.0f
                                                                           : shaderBitsToFloat(general[back]);
      }
    }
  return true;
}

// Perspective division and the viewport; window positions as they are.
void toWindow(const DrawState& s, DrawVertex* v) {
  const float invW = 1.0f / v->clip[3];
  if (s.windowPositions) {
    for (uint32_t c = 0; c < 3; c++) v->win[c] = v->clip[c];
    v->win[3] = invW;
    return;
  }
  for (uint32_t c = 0; c < 3; c++) v->win[c] = v->clip[c] * invW * s.scale[c] + s.offset[c];
  v->win[3] = invW;
}

void lerpVertex(const DrawState& s, const DrawVertex& a, const DrawVertex& b, float t, DrawVertex* out) {
  for (uint32_t c = 0; c < 4; c++) out->clip[c] = a.clip[c] + (b.clip[c] - a.clip[c]) * t;
  out->pointSize = a.pointSize + (b.pointSize - a.pointSize) * t;
  for (uint32_t k = 0; k < 4 * s.distanceRegs; k++) out->dist[k] = a.dist[k] + (b.dist[k] - a.dist[k]) * t;
  // An input interpolated linearly in window space takes the point's
  // position between the two window positions, not its clip-space one.
  const float wa = a.clip[3], wb = b.clip[3], wt = (1 - t) * wa + t * wb;
  const float u = wt != 0 ? t * wb / wt : t;
  for (uint32_t r = 0; r < s.pixelInputs; r++) {
    const float f = (s.linearInputs >> r & 1) ? u : t;
    for (uint32_t c = 0; c < 4; c++) {
      out->var[r][c] = a.var[r][c] + (b.var[r][c] - a.var[r][c]) * f;
      if (s.backInputs >> r & 1) out->back[r][c] = a.back[r][c] + (b.back[r][c] - a.back[r][c]) * f;
    }
  }
}

// Distance of a clip-space vertex to plane p (inside >= 0): the six planes
// of the view volume, then the clip distances.
float planeDistance(const DrawState& s, const DrawVertex& v, uint32_t p) {
  const float w = v.clip[3];
  if (s.windowPositions && p < 6) return 1;
  switch (p) {
    case 0: return w + v.clip[0];
    case 1: return w - v.clip[0];
    case 2: return w + v.clip[1];
    case 3: return w - v.clip[1];
    case 4: return w + v.clip[2];
    case 5: return w - v.clip[2];
    default: return v.dist[s.clipPlane[p - 6]];
  }
}

bool insideVolume(const DrawState& s, const DrawVertex& v) {
  for (uint32_t p = 0; p < s.clipPlanes; p++)
    if (planeDistance(s, v, p) < 0) return false;
  return true;
}

// A primitive all of whose vertices have one cull distance below 0 is dropped.
bool culledByDistance(const DrawState& s, const DrawVertex* const* v, uint32_t n) {
  for (uint32_t k = 0; s.cullMask >> k; k++) {
    if (!((s.cullMask >> k) & 1)) continue;
    bool all = true;
    for (uint32_t i = 0; i < n; i++) all = all && v[i]->dist[k] < 0;
    if (all) return true;
  }
  return false;
}

constexpr uint32_t kClipMax = 20;  // three vertices and one more for each of 14 planes

// Facing by the signed area in window space; then culling and the polygon
// mode of the face.
void emitWindowTriangle(DrawScratch* d, const DrawVertex* a, const DrawVertex* b, const DrawVertex* c,
                        const DrawVertex* provoking, bool edgeAB, bool edgeBC, bool edgeCA) {
  const DrawState& s = d->s;
  const float area = (b->win[0] - a->win[0]) * (c->win[1] - a->win[1]) - (c->win[0] - a->win[0]) * (b->win[1] - a->win[1]);
  if (area == 0 || std::isnan(area)) return;
  const bool front = (area > 0) == s.frontCcw;
  if (s.cull && front != s.cullBack) return;
  // A back face reads its back colours, filled or drawn as lines or points.
  DrawVertex turned[4];
  if (!front && s.backInputs) {
    const DrawVertex* from[4] = {a, b, c, provoking};
    for (uint32_t i = 0; i < 4 && from[i]; i++) {
      turned[i] = *from[i];
      for (uint32_t r = 0; r < s.pixelInputs; r++)
        if (s.backInputs >> r & 1)
          for (uint32_t k = 0; k < 4; k++) turned[i].var[r][k] = turned[i].back[r][k];
    }
    a = &turned[0];
    b = &turned[1];
    c = &turned[2];
    if (provoking) provoking = &turned[3];
  }
  const uint32_t mode = front ? s.frontMode : s.backMode;
  // A face drawn as lines or points with its depth-offset bit set moves
  // them by the offset of its plane: the factor times the larger of its
  // depth's slopes along x and y, plus the units (the filled face's offset).
  DrawVertex moved[3];
  if (mode != 0 && (front ? s.offsetFront : s.offsetBack)) {
    const float ex1 = b->win[0] - a->win[0], ey1 = b->win[1] - a->win[1], ez1 = b->win[2] - a->win[2];
    const float ex2 = c->win[0] - a->win[0], ey2 = c->win[1] - a->win[1], ez2 = c->win[2] - a->win[2];
    const double dzdx = (double{ez1} * ey2 - double{ez2} * ey1) / area;
    const double dzdy = (double{ez2} * ex1 - double{ez1} * ex2) / area;
    const float offset = static_cast<float>(std::max(std::fabs(dzdx), std::fabs(dzdy)) * s.offsetFactor + s.offsetUnits);
    const DrawVertex* from[3] = {a, b, c};
    for (uint32_t i = 0; i < 3; i++) {
      moved[i] = *from[i];
      moved[i].win[2] += offset;
    }
    a = &moved[0];
    b = &moved[1];
    c = &moved[2];
  }
  if (mode == 0) {
    drawTriangle(d, a, b, c, front, provoking);
  } else if (mode == 1) {
    if (edgeAB) drawLine(d, a, b, provoking);
    if (edgeBC) drawLine(d, b, c, provoking);
    if (edgeCA) drawLine(d, c, a, provoking);
  } else {
    drawPoint(d, a);
    drawPoint(d, b);
    drawPoint(d, c);
  }
}

// e01, e12 and e20: whether the sides from v0 to v1, v1 to v2 and v2 to v0
// are edges of the primitive (polygon mode lines draw only those).
void clipTriangle(DrawScratch* d, const DrawVertex* v0, const DrawVertex* v1, const DrawVertex* v2,
                  const DrawVertex* provoking, bool e01 = true, bool e12 = true, bool e20 = true) {
  const DrawState& s = d->s;
  // Flat shading takes the provoking vertex's registers it applies to as
  // they are; only its position is not used.
  const DrawVertex* pv = provoking;
  const DrawVertex* const tri[3] = {v0, v1, v2};
  if (culledByDistance(s, tri, 3)) return;
  if (insideVolume(s, *v0) && insideVolume(s, *v1) && insideVolume(s, *v2)) {
    DrawVertex w[3] = {*v0, *v1, *v2};
    for (DrawVertex& x : w) toWindow(s, &x);
    emitWindowTriangle(d, &w[0], &w[1], &w[2], pv, e01, e12, e20);
    return;
  }
  // Sutherland-Hodgman against the six planes; an edge made by a plane is
  // not an edge of the polygon (polygon mode lines leave it out).
  DrawVertex buf[2][kClipMax];
  bool edge[2][kClipMax];
  uint32_t n = 3;
  buf[0][0] = *v0;
  buf[0][1] = *v1;
  buf[0][2] = *v2;
  edge[0][0] = e01;
  edge[0][1] = e12;
  edge[0][2] = e20;
  uint32_t cur = 0;
  for (uint32_t p = 0; p < s.clipPlanes && n >= 3; p++) {
    uint32_t m = 0;
    const uint32_t nxt = cur ^ 1;
    for (uint32_t i = 0; i < n && m + 2 <= kClipMax; i++) {
      const DrawVertex& a = buf[cur][i];
      const DrawVertex& b = buf[cur][(i + 1) % n];
      const float da = planeDistance(s, a, p), db = planeDistance(s, b, p);
      if (da >= 0) {
        buf[nxt][m] = a;
        edge[nxt][m++] = edge[cur][i];
      }
      if ((da >= 0) != (db >= 0)) {
        lerpVertex(s, a, b, da / (da - db), &buf[nxt][m]);
        edge[nxt][m++] = da >= 0 ? false : edge[cur][i];
      }
    }
    n = m;
    cur = nxt;
  }
  if (n < 3) return;
  for (uint32_t i = 0; i < n; i++) toWindow(s, &buf[cur][i]);
  for (uint32_t i = 1; i + 1 < n; i++)
    emitWindowTriangle(d, &buf[cur][0], &buf[cur][i], &buf[cur][i + 1], pv, i == 1 && edge[cur][0], edge[cur][i],
                       i + 2 == n && edge[cur][n - 1]);
}

void clipLine(DrawScratch* d, const DrawVertex* v0, const DrawVertex* v1, const DrawVertex* provoking) {
  const DrawState& s = d->s;
  const DrawVertex* const line[2] = {v0, v1};
  if (culledByDistance(s, line, 2)) return;
  float t0 = 0, t1 = 1;
  for (uint32_t p = 0; p < s.clipPlanes; p++) {
    const float da = planeDistance(s, *v0, p), db = planeDistance(s, *v1, p);
    if (da < 0 && db < 0) return;
    if (da < 0) t0 = std::max(t0, da / (da - db));
    if (db < 0) t1 = std::min(t1, da / (da - db));
  }
  if (t0 > t1) return;
  DrawVertex a, b;
  lerpVertex(s, *v0, *v1, t0, &a);
  lerpVertex(s, *v0, *v1, t1, &b);
  toWindow(s, &a);
  toWindow(s, &b);
  drawLine(d, &a, &b, provoking);
}

void clipPoint(DrawScratch* d, const DrawVertex* v) {
  const DrawVertex* const point[1] = {v};
  if (!insideVolume(d->s, *v) || culledByDistance(d->s, point, 1)) return;
  DrawVertex w = *v;
  toWindow(d->s, &w);
  drawPoint(d, &w);
}

// The vertex index at draw position i. Bound indices start at the index
// offset 23:0, in bytes from the index buffer's base 23:3 (the back end binds
// each draw's indices at their place in its upload ring).
bool vertexIndex(DrawScratch* d, const DrawCall& call, uint32_t i, uint32_t* out) {
  AdapterEngine* e = d->engine;
  switch (call.form) {
    case 3: *out = call.first + i; return true;
    case 1:
    case 2: *out = call.inlineIndices[i] & ~call.edgeFlagBit; return true;
    default: {
      const uint32_t size = call.form == 5 ? 2 : 4;
      const uint64_t at =
          uint64_t{reg(e, 23, 3)} + reg(e, 23, 0) + uint64_t{size} * (uint64_t{call.first} + i);
      uint8_t raw[4] = {};
      if (!readBytes(e, at, raw, size)) {
        drawFail(d, "index %u unreadable at 0x%llx", i, static_cast<unsigned long long>(at));
        return false;
      }
      *out = size == 2 ? uint32_t{raw[0]} | raw[1] << 8 : uint32_t{raw[0]} | raw[1] << 8 | raw[2] << 16 | uint32_t{raw[3]} << 24;
      return true;
    }
  }
}

// Primitive shapes by hardware code: vertices per primitive and the step.
struct Shape {
  uint8_t kind;  // 0 none, 1 points, 2 lines, 3 triangles
  uint8_t first, step, provoking;
};
Shape shapeOf(uint32_t code) {
  switch (code) {
    case 1: return {1, 1, 1, 0};    // points
    case 2: return {2, 2, 2, 1};    // lines
    case 0: return {2, 2, 1, 1};    // line loop (closed after)
    case 15: return {2, 2, 1, 1};   // line strip
    case 4: return {3, 3, 3, 2};    // triangles
    case 13: return {3, 3, 1, 2};   // triangle strip
    case 14: return {3, 3, 1, 2};   // triangle fan
    case 7: return {3, 4, 4, 3};    // quads
    case 8: return {3, 4, 2, 3};    // quad strip
    case 9: return {2, 4, 4, 2};    // lines with adjacency
    case 10: return {2, 4, 1, 2};   // line strip with adjacency
    case 11: return {3, 6, 6, 4};   // triangles with adjacency
    default: return {0, 0, 0, 0};
  }
}

// The scratch buffer the draw is given: its address (10:232) and the size
// field v of each invocation's region (10:226 bits 28-31): v of 8 or more
// counts (v - 7) 256-byte units, a smaller v 2^v 4096-byte units. The
// buffer holds the regions of 64 invocations one after another; the
// vertex stage takes region 0, pixel lane i region i. A draw whose
// programs keep nothing in scratch runs without it.
bool bindScratch(DrawScratch* d) {
  AdapterEngine* e = d->engine;
  d->vertexInv.scratchRegion = d->pixelInv.scratchRegion = nullptr;
  d->vertexInv.scratchRegionWords = d->pixelInv.scratchRegionWords = 0;
  const bool needed = (d->s.vertexProgram && d->vertexProgram.usesScratch) ||
                      (d->s.pixelProgram && d->pixelProgram.usesScratch);
  if (!needed) return true;
  const uint64_t address = reg(e, 10, 232);
  const uint32_t v = reg(e, 10, 226) >> 28;
  const uint32_t region = v >= 8 ? (v - 7) * 256 : 4096u << v;
  if (address == 0) {
    drawFail(d, "a program keeps values in scratch and no scratch buffer is given");
    return false;
  }
  if (address & 3 || address + 64ull * region > e->localSize) {
    drawFail(d, "scratch buffer at 0x%llx of 64 x %u bytes outside local memory",
             static_cast<unsigned long long>(address), region);
    return false;
  }
  uint32_t* host = reinterpret_cast<uint32_t*>(adapterVideoMemory(e->adapter) + address);
  d->vertexInv.scratchRegion = d->pixelInv.scratchRegion = host;
  d->vertexInv.scratchRegionWords = d->pixelInv.scratchRegionWords = region / 4;
  return true;
}

}  // namespace

void drawFail(DrawScratch* d, const char* fmt, ...) {
  if (d->failed) return;
  d->failed = true;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(d->why, sizeof(d->why), fmt, ap);
  va_end(ap);
}

DrawScratch* drawBegin(AdapterEngine* e) {
  if (!e->draw) e->draw = std::make_shared<DrawScratch>();
  DrawScratch* d = e->draw.get();
  d->engine = e;
  d->serial++;
  d->failed = false;
  d->why[0] = 0;
  d->s = DrawState{};
  d->fetchCoordinate = false;
  d->lineCount = 0;
  return d;
}

void drawEnd(DrawScratch* d, AdapterDraw* record) {
  if (!record) return;
  record->fragments = d->s.fragments;
  record->stop = d->failed ? d->why : "";
}

uint64_t adapterFrontStrayReads(ZtAdapter* adapter, uint32_t* first) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return 0;
  std::lock_guard g(e->lock);
  if (first) *first = e->frontStrayFirst;
  return e->frontStrayReads;
}

void adapter3dExecuteDraw(AdapterEngine* e, const DrawCall& call, AdapterDraw* record) {
  DrawScratch* d = drawBegin(e);
  const Shape shape = shapeOf(call.primitive);
  if (shape.kind == 0) drawFail(d, "primitive code %u not modelled", call.primitive);
  if (!d->failed && decodeFrontKept(d) && drawDecodeOutput(d) && bindScratch(d) && call.count >= shape.first) {
    // The vertex stage runs once per draw position.
    if (d->vertices.size() < call.count) d->vertices.resize(call.count);
    d->pixelInv.textures = d->textures;
    d->pixelInv.textureCount = 16;
    d->pixelInv.samplers = d->samplers;
    d->pixelInv.samplerCount = 16;
    d->pixelInv.buffers = d->pixelBuffers;
    d->pixelInv.bufferCount = 16;
    d->pixelInv.memory.context = e;
    d->pixelInv.memory.read = shaderRead;
    d->pixelInv.memory.host = adapterVideoMemory(e->adapter);
    d->pixelInv.memory.hostBytes = e->localSize;
    d->pixelInv.views = &d->pixelViews;
    d->vertexInv.memory = d->pixelInv.memory;
    d->vertexInv.textures = d->vertexTextures;
    d->vertexInv.textureCount = 16;
    d->vertexInv.samplers = d->vertexSamplers;
    d->vertexInv.samplerCount = 16;
    d->vertexInv.views = &d->vertexViews;
    const uint32_t instances = call.instances ? call.instances : 1;
    // Stream output takes each vertex of the draw in draw order; with it
    // the rasteriser can be switched off (11:0 bit 31 clear).
    const bool streamOut = adapterStreamOutMapped(e);
    const bool discard = streamOut && !(reg(e, 11, 0) >> 31);
    uint32_t streamed = 0;
    bool room = true;
    if (streamOut) adapterStreamOutBegin(e);
    for (uint32_t instance = 0; instance < instances && !d->failed; instance++) {
      Fetch fetch{};
      for (uint32_t i = 0; i < call.count && !d->failed; i++) {
        uint32_t index = 0;
        if (!vertexIndex(d, call, i, &index) || !shadeVertex(d, &fetch, index, &d->vertices[i])) break;
        if (streamOut && room) {
          room = adapterStreamOutVertex(e, d->vertexInv.general, d->s.outputCount);
          streamed += room;
        }
      }
      if (d->failed || discard) break;
      const DrawVertex* v = d->vertices.data();
      const uint32_t n = call.count;
      // Whether the side that starts at position i is an edge: its entry's
      // edge flag (the top bit set hides it), else always.
      const auto edge = [&](uint32_t i) { return !call.edgeFlagBit || !(call.inlineIndices[i] & call.edgeFlagBit); };
      const bool flagged = call.edgeFlagBit != 0;
      // The provoking vertex: for flat shading and constant-interpolated inputs.
      const bool flat = d->s.flat || d->s.constantInputs != 0;
      // The stipple count starts again with each line of a list and runs on
      // along a strip or a loop.
      d->lineCount = 0;
      for (uint32_t p = 0; p + shape.first <= n; p += shape.step) {
        const DrawVertex* pv = flat ? &v[p + shape.provoking] : nullptr;
        if (call.primitive == 2 || call.primitive == 9) d->lineCount = 0;
        switch (call.primitive) {
          case 1: clipPoint(d, &v[p]); break;
          case 2:
          case 0:
          case 15: clipLine(d, &v[p], &v[p + 1], pv); break;
          case 9:
          case 10: clipLine(d, &v[p + 1], &v[p + 2], pv); break;
          case 4: clipTriangle(d, &v[p], &v[p + 1], &v[p + 2], pv, edge(p), edge(p + 1), edge(p + 2)); break;
          case 11: clipTriangle(d, &v[p], &v[p + 2], &v[p + 4], pv); break;
          case 13:
            // Every other strip triangle swaps its first two vertices so that
            // all keep the strip's winding.
            if (p & 1) clipTriangle(d, &v[p + 1], &v[p], &v[p + 2], pv);
            else clipTriangle(d, &v[p], &v[p + 1], &v[p + 2], pv);
            break;
          case 14:
            // A polygon's sides are its boundary: the first and the closing
            // side of the fan's first and last triangles, and the side
            // between its two later vertices.
            if (call.polygon)
              clipTriangle(d, &v[0], &v[p + 1], &v[p + 2], flat ? &v[p + 2] : nullptr, p == 0 && edge(0),
                           edge(p + 1), p + 3 == n && edge(p + 2));
            else
              clipTriangle(d, &v[0], &v[p + 1], &v[p + 2], flat ? &v[p + 2] : nullptr);
            break;
          case 7:
            // With edge flags the diagonal is no edge of the quad.
            clipTriangle(d, &v[p], &v[p + 1], &v[p + 3], pv, edge(p), !flagged, edge(p + 3));
            clipTriangle(d, &v[p + 1], &v[p + 2], &v[p + 3], pv, edge(p + 1), edge(p + 2), !flagged);
            break;
          case 8:
            clipTriangle(d, &v[p], &v[p + 1], &v[p + 2], pv);
            clipTriangle(d, &v[p + 1], &v[p + 3], &v[p + 2], pv);
            break;
        }
      }
      if (call.primitive == 0 && n >= 2) clipLine(d, &v[n - 1], &v[0], flat ? &v[0] : nullptr);
    }
    if (streamOut) adapterStreamOutEnd(e, streamed);
  }
  e->sampleCounter += d->s.samples;
  drawEnd(d, record);
}

}  // namespace ztplat
