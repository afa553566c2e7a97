// Stream output. Through the stream-output map (group 11 indices 14-45, one
// word per linkage slot, byte k for its component k: bit 7 set, bits 2-5
// the buffer, bits 0-1 the component's place in its group of four; slot s
// carries the output register that byte s of the linkage's register list
// names, group 10 indices 74-81), each vertex of a draw writes the named
// components of the vertex stage's outputs, in slot and component order,
// into the enabled buffers
// (11:0 bits 25-28). While no map names a component, a sequential draw
// list takes the identity pipeline whose only output is the position, so
// each vertex's position from stream 0 (three floats with w = 1, or four
// floats) goes unchanged, 16 bytes per vertex, into stream-output buffer 0.
// The buffer's base (register 11:1) and end (11:5) say where; the write
// position continues from the last draw while the base stays the same and
// starts at the base when it changes. Recorded per draw for the tests.
// The write position of buffer i (registers 11:81 to 11:84) can be stored
// into memory, as the GPU address the next vertex goes to; a register load
// from memory (a register write whose header has bit 1 set) of the base
// brings it back, so that a later draw continues there.
#include "adapter_engine.h"

namespace ztplat {

namespace {

constexpr uint32_t kFormatFloat3 = 0x06;
constexpr uint32_t kFormatFloat4 = 0x02;

uint32_t reg(const AdapterEngine* e, uint32_t group, uint32_t index) { return e->registers[group * 256 + index]; }

// The output register slot s carries: byte s of the linkage's register list.
uint32_t slotRegister(const AdapterEngine* e, uint32_t s) { return (reg(e, 10, 74 + s / 4) >> (8 * (s % 4))) & 0xFF; }

// Restarts buffer i's write position when its base changed.
void followBase(AdapterEngine* e, uint32_t i) {
  const uint32_t base = reg(e, 11, 1 + i);
  if (base != e->streamOutBase[i]) {
    e->streamOutBase[i] = base;
    e->streamOutFilled[i] = 0;
  }
}

}  // namespace

bool adapterStreamOutMapped(const AdapterEngine* e) {
  if (!((reg(e, 11, 0) >> 25) & 0xF)) return false;
  for (uint32_t r = 0; r < 32; r++)
    if (reg(e, 11, 14 + r) & 0x80808080u) return true;
  return false;
}

void adapterStreamOutBegin(AdapterEngine* e) {
  for (uint32_t i = 0; i < 4; i++) followBase(e, i);
  e->streamOutWrites.push_back({e->streamOutBase[0], e->streamOutFilled[0], 0});
}

void adapterStreamOutEnd(AdapterEngine* e, uint32_t vertices) {
  if (!e->streamOutWrites.empty()) e->streamOutWrites.back().vertices = vertices;
}

bool adapterStreamOutVertex(AdapterEngine* e, const uint32_t* outputs, uint32_t registers) {
  const uint32_t enabled = (reg(e, 11, 0) >> 25) & 0xF;
  // Room for the whole vertex in every buffer it writes, or nothing.
  uint32_t bytes[4] = {};
  for (uint32_t r = 0; r < 32; r++)
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t b = (reg(e, 11, 14 + r) >> (8 * k)) & 0xFF;
      if (b & 0x80) bytes[(b >> 2) & 3] += 4;
    }
  for (uint32_t i = 0; i < 4; i++) {
    if (!bytes[i] || !((enabled >> i) & 1)) continue;
    const uint64_t at = uint64_t{e->streamOutBase[i]} + e->streamOutFilled[i];
    if (e->streamOutBase[i] == 0 || at + bytes[i] > reg(e, 11, 5 + i)) return false;
  }
  for (uint32_t s = 0; s < 32; s++)
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t b = (reg(e, 11, 14 + s) >> (8 * k)) & 0xFF;
      const uint32_t i = (b >> 2) & 3;
      if (!(b & 0x80) || !((enabled >> i) & 1)) continue;
      const uint32_t r = slotRegister(e, s);
      const uint32_t value = r < registers ? outputs[4 * r + k] : 0;
      adapterEngineWrite32(e, uint64_t{e->streamOutBase[i]} + e->streamOutFilled[i], value);
      e->streamOutFilled[i] += 4;
    }
  return true;
}

void adapterStreamOutput(AdapterEngine* e, uint32_t first, uint32_t count) {
  if (adapterStreamOutMapped(e)) return;
  const uint32_t base = reg(e, 11, 1);
  const uint32_t end = reg(e, 11, 5);
  if (base == 0 || end <= base) return;
  followBase(e, 0);
  // Element 0 as the vertex fetch reads it: format bits 0-6, stream bits
  // 12-15, its byte offset in 23:16; the stream's stride is the 12-bit
  // field of its control half.
  const uint32_t field = reg(e, 23, 8) & 0xFFFF;
  const uint32_t format = field & 0x7F;
  const uint32_t components = format == kFormatFloat3 ? 3 : format == kFormatFloat4 ? 4 : 0;
  if (components == 0) return;
  const uint32_t stream = (field >> 12) & 0xF;
  const uint64_t source = uint64_t{reg(e, 23, 48 + stream)} + reg(e, 23, 64 + stream) + reg(e, 23, 16);
  const uint32_t stride = (reg(e, 23, 80 + stream / 2) >> (16 * (stream & 1))) & 0xFFF;
  AdapterStreamOutWrite record{base, e->streamOutFilled[0], 0};
  for (uint32_t v = 0; v < count; ++v) {
    const uint64_t at = uint64_t{base} + e->streamOutFilled[0];
    if (at + 16 > end) break;
    uint32_t words[4] = {0, 0, 0, 0x3F800000u};
    for (uint32_t c = 0; c < components; ++c)
      if (!adapterEngineRead32(e, source + uint64_t{stride} * (first + v) + 4 * c, &words[c])) return;
    for (uint32_t c = 0; c < 4; ++c) adapterEngineWrite32(e, at + 4 * c, words[c]);
    e->streamOutFilled[0] += 16;
    ++record.vertices;
  }
  e->streamOutWrites.push_back(record);
}

bool adapterStreamOutStore(AdapterEngine* e, uint32_t header, uint32_t address) {
  const uint32_t group = (header >> 10) & 0x1F;
  const uint32_t index = (header >> 2) & 0xFF;
  if ((header >> 24) != 0x4D || group != 11 || index < 81 || index > 84) return false;
  const uint32_t i = index - 81;
  const uint32_t position = e->streamOutBase[i] ? e->streamOutBase[i] + e->streamOutFilled[i] : 0;
  adapterEngineWrite32(e, address, position);
  return true;
}

std::vector<AdapterStreamOutWrite> adapterStreamOutWrites(ZtAdapter* adapter) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return {};
  std::lock_guard g(e->lock);
  return e->streamOutWrites;
}

}  // namespace ztplat
