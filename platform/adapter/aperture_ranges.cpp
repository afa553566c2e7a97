// The unswizzling ranges of the frame-buffer aperture: the CPU's view of a
// tiled surface in local memory as linear rows. A range is three registers:
// the start word ((offset & ~0x7F) x 8, with the height in rows >> 3 in its
// low ten bits, 0 for 0x2000 rows), the end word (the end offset x 8, with
// the width in elements >> 3), and the control word (tiles across in bits
// 24-31, bit 23 tiled, rotation in bits 4-5, the element-size code in bits
// 0-3). A control word of 0 leaves the range off.
#include <algorithm>
#include <cstring>

#include "adapter_control.h"
#include "surface_tiles.h"

namespace ztplat {

namespace {

constexpr uint32_t kRangeCount = 16;
constexpr uint32_t kRangeStart = 0x48C00;
constexpr uint32_t kRangeEnd = 0x48C04;
constexpr uint32_t kRangeControl = 0x48C80;

struct Range {
  uint64_t base, end;      // bytes of local memory
  uint32_t width, height;  // elements a row, rows
  uint32_t tilesAcross;
  const TileShape* tile;   // null: shown as stored
  uint32_t bytesPerElement;
  bool valid;              // false: a layout the chip cannot show
};

// Bits per element of the element-size codes.
uint32_t elementBits(uint32_t code) {
  switch (code) {
    case 9: return 8;
    case 8: return 16;
    case 7: return 32;
    case 6:
    case 4: return 64;
    case 0: return 128;
    default: return 0;
  }
}

bool rangeAt(ZtAdapter* a, uint32_t i, Range* r) {
  const uint32_t control = adapterRegPeek(a, kAdapterMmio, kRangeControl + 4 * i, 4);
  if (control == 0) return false;
  const uint32_t start = adapterRegPeek(a, kAdapterMmio, kRangeStart + 8 * i, 4);
  const uint32_t end = adapterRegPeek(a, kAdapterMmio, kRangeEnd + 8 * i, 4);
  r->base = (start & ~0x3FFu) >> 3;
  r->end = (end & ~0x3FFu) >> 3;
  r->width = (end & 0x3FF) << 3;
  r->height = (start & 0x3FF) ? (start & 0x3FF) << 3 : 0x2000;
  r->tilesAcross = control >> 24;
  const uint32_t bits = elementBits(control & 0xF);
  r->bytesPerElement = bits / 8;
  r->tile = (control & 0x800000) ? findTile(bits) : nullptr;
  // Rotated views, and tiled ones of element sizes without a tile shape,
  // are not modelled.
  const bool tiled = (control & 0x800000) != 0;
  r->valid = ((control >> 4) & 3) == 0 && (!tiled || (r->tile && r->width != 0 && r->tilesAcross != 0));
  return r->end > r->base;
}

// Copies between the CPU's linear view and local memory: for each byte of
// [offset, offset + size), the byte of local memory it shows.
template <typename Copy>
bool throughRanges(ZtAdapter* a, uint64_t offset, uint64_t size, Copy copy) {
  const uint64_t memory = adapterVideoMemorySize(a);
  if (offset > memory || size > memory - offset) return false;
  Range ranges[kRangeCount];
  uint32_t count = 0;
  for (uint32_t i = 0; i < kRangeCount; i++)
    if (rangeAt(a, i, &ranges[count]) && ranges[count].end > offset && ranges[count].base < offset + size) count++;
  uint64_t at = offset;
  while (at < offset + size) {
    const Range* in = nullptr;
    uint64_t next = offset + size;
    for (uint32_t k = 0; k < count; k++) {
      if (ranges[k].base <= at && at < ranges[k].end) in = &ranges[k];
      else if (ranges[k].base > at) next = std::min(next, ranges[k].base);
    }
    if (in && !in->valid) return false;
    if (!in || !in->tile) {
      // Stored as it is seen, up to the next range.
      const uint64_t stop = in ? std::min(next, in->end) : next;
      copy(at - offset, at, stop - at);
      at = stop;
      continue;
    }
    const uint64_t stop = std::min(in->end, offset + size);
    const uint32_t bpe = in->bytesPerElement;
    const uint64_t rowBytes = uint64_t{in->width} * bpe;
    const TileShape& t = *in->tile;
    TileScatter scatter;
    buildTileScatter(t, &scatter);
    const uint32_t xMask = (1u << t.widthLog2) - 1, yMask = (1u << t.heightLog2) - 1;
    while (at < stop) {
      const uint64_t linear = at - in->base;
      const uint64_t y = linear / rowBytes;
      if (y >= in->height) {
        // Past the surface's rows: as stored.
        copy(at - offset, at, stop - at);
        at = stop;
        break;
      }
      const uint64_t x = linear % rowBytes / bpe, byte = linear % bpe;
      const uint64_t n = std::min<uint64_t>(bpe - byte, stop - at);
      const uint64_t tileIndex = (y >> t.heightLog2) * in->tilesAcross + (x >> t.widthLog2);
      const uint64_t stored = in->base + tileIndex * 16384u + (scatter.x[x & xMask] | scatter.y[y & yMask]) + byte;
      if (stored + n > memory) return false;
      copy(at - offset, stored, n);
      at += n;
    }
  }
  return true;
}

}  // namespace

bool adapterApertureRead(ZtAdapter* adapter, uint64_t offset, void* out, uint64_t size) {
  if (!adapter || (!out && size)) return false;
  const uint8_t* memory = adapterVideoMemory(adapter);
  auto* to = static_cast<uint8_t*>(out);
  return throughRanges(adapter, offset, size,
                       [&](uint64_t view, uint64_t stored, uint64_t n) { std::memcpy(to + view, memory + stored, n); });
}

bool adapterApertureWrite(ZtAdapter* adapter, uint64_t offset, const void* in, uint64_t size) {
  if (!adapter || (!in && size)) return false;
  uint8_t* memory = adapterVideoMemory(adapter);
  const auto* from = static_cast<const uint8_t*>(in);
  // A layout the chip cannot show writes nothing.
  if (!throughRanges(adapter, offset, size, [](uint64_t, uint64_t, uint64_t) {})) return false;
  return throughRanges(adapter, offset, size,
                       [&](uint64_t view, uint64_t stored, uint64_t n) { std::memcpy(memory + stored, from + view, n); });
}

}  // namespace ztplat
