// Stream output of a sequential draw list. The stand-in runs no vertex
// stage: it takes the identity pipeline whose only output is the position,
// so each vertex's position from stream 0 (three floats with w = 1, or four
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

}  // namespace

void adapterStreamOutput(AdapterEngine* e, uint32_t first, uint32_t count) {
  const uint32_t base = reg(e, 11, 1);
  const uint32_t end = reg(e, 11, 5);
  if (base == 0 || end <= base) return;
  if (base != e->streamOutBase) {
    e->streamOutBase = base;
    e->streamOutFilled = 0;
  }
  const uint32_t format = reg(e, 23, 8) & 0xFF;
  const uint32_t components = format == kFormatFloat3 ? 3 : format == kFormatFloat4 ? 4 : 0;
  if (components == 0) return;
  const uint64_t source = uint64_t{reg(e, 23, 48)} + reg(e, 23, 64);
  const uint32_t stride = reg(e, 23, 16);
  AdapterStreamOutWrite record{base, e->streamOutFilled, 0};
  for (uint32_t v = 0; v < count; ++v) {
    const uint64_t at = uint64_t{base} + e->streamOutFilled;
    if (at + 16 > end) break;
    uint32_t words[4] = {0, 0, 0, 0x3F800000u};
    for (uint32_t c = 0; c < components; ++c)
      if (!adapterEngineRead32(e, source + uint64_t{stride} * (first + v) + 4 * c, &words[c])) return;
    for (uint32_t c = 0; c < 4; ++c) adapterEngineWrite32(e, at + 4 * c, words[c]);
    e->streamOutFilled += 16;
    ++record.vertices;
  }
  e->streamOutWrites.push_back(record);
}

bool adapterStreamOutStore(AdapterEngine* e, uint32_t header, uint32_t address) {
  const uint32_t group = (header >> 10) & 0x1F;
  const uint32_t index = (header >> 2) & 0xFF;
  if ((header >> 24) != 0x4D || group != 11 || index < 81 || index > 84) return false;
  // One buffer is modelled: buffer 0's position, 0 for the others.
  const uint32_t position = index == 81 && e->streamOutBase ? e->streamOutBase + e->streamOutFilled : 0;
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
