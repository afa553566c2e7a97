// The adapter's 2D engine and scan-out inside the stand-in: rectangles of
// the narrow (0x11...) and wide (0x59...) command words with any ROP3 of
// pattern, source and target under the plane mask, the source colour key,
// 8-, 16- and 32-bit pixels in linear or tiled layout, target and source
// kept from the last command that named them, sources in memory or inline
// in the command stream; the flip packet; the two
// display controllers' start-address registers, latched at the vertical
// blank, and what a controller shows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "adapter_engine.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

constexpr uint32_t kBlock2D = 26 * 256;
constexpr uint32_t kPlaneMask = kBlock2D + 1;
constexpr uint32_t kPattern0 = kBlock2D + 2;
constexpr uint32_t kPattern1 = kBlock2D + 3;
constexpr uint32_t kForeground = kBlock2D + 4;
constexpr uint32_t kKeyMask = kBlock2D + 8;
constexpr uint32_t kKeyValue = kBlock2D + 9;
constexpr uint32_t kTargetAddress = kBlock2D + 12;
constexpr uint32_t kTargetDescriptor = kBlock2D + 13;
constexpr uint32_t kSourceAddress = kBlock2D + 14;
constexpr uint32_t kSourceDescriptor = kBlock2D + 15;
constexpr uint32_t kTileBytes = 16384;
constexpr uint32_t kStartRegs[2] = {0x81C0, 0x81B0};
constexpr uint32_t kStrideRegs[2] = {0x81C8, 0x81B8};
constexpr uint32_t kDefaultBlankMs = 16;

// A surface as a command describes it.
struct Surface2D {
  uint64_t base;
  uint32_t pitch;
  uint32_t bytes;  // per pixel
  bool tiled;
  uint32_t tileWidth, tileHeight;
};

uint32_t pixelBytesOf(uint32_t format) {
  if (format == 0x7E) return 1;               // 8-bit palettised
  if (format == 0x52 || format == 0x55) return 2;  // 5:6:5 and the 16-bit byte-lane form
  return 4;
}

Surface2D surfaceOf(uint32_t base, uint32_t descriptor) {
  Surface2D s{};
  s.base = base;
  s.pitch = descriptor & 0xFFFF;
  s.bytes = pixelBytesOf((descriptor >> 16) & 0xFF);
  s.tiled = (descriptor >> 24) & 1;
  s.tileWidth = s.bytes >= 16 ? 32 : s.bytes >= 4 ? 64 : 128;
  s.tileHeight = kTileBytes / (s.tileWidth * s.bytes);
  return s;
}

// The in-tile address bits above the byte bits, from the lowest upward, by
// pixel size: 'x' or 'y' and the bit of the coordinate it takes.
struct TileBit {
  char axis;
  uint8_t bit;
};
constexpr TileBit kTileBits8[] = {{'x', 0}, {'x', 1}, {'x', 2}, {'y', 0}, {'y', 1}, {'y', 2}, {'x', 3},
                                  {'y', 3}, {'x', 4}, {'y', 4}, {'x', 5}, {'y', 5}, {'x', 6}, {'y', 6}};
constexpr TileBit kTileBits16[] = {{'x', 0}, {'x', 1}, {'x', 2}, {'y', 0}, {'y', 1}, {'y', 2}, {'x', 3},
                                   {'x', 4}, {'y', 3}, {'x', 5}, {'y', 4}, {'x', 6}, {'y', 5}};
constexpr TileBit kTileBits32[] = {{'x', 0}, {'x', 1}, {'y', 0}, {'y', 1}, {'x', 2}, {'y', 2},
                                   {'x', 3}, {'y', 3}, {'x', 4}, {'y', 4}, {'x', 5}, {'y', 5}};

template <size_t N>
uint32_t interleave(const TileBit (&bits)[N], uint32_t byteBits, uint32_t x, uint32_t y) {
  uint32_t a = 0;
  for (size_t i = 0; i < N; ++i) {
    const uint32_t v = bits[i].axis == 'x' ? x : y;
    a |= ((v >> bits[i].bit) & 1u) << (byteBits + i);
  }
  return a;
}

// Byte address of (x, y) inside its tile: the low bits of x and y
// interleaved above the bits of the byte within the pixel (the engine's
// pixels are 1, 2 or 4 bytes).
uint32_t inTileAddress(uint32_t bytes, uint32_t x, uint32_t y) {
  switch (bytes) {
    case 1: return interleave(kTileBits8, 0, x, y);
    case 2: return interleave(kTileBits16, 1, x, y);
    default: return interleave(kTileBits32, 2, x, y);
  }
}

// The in-tile address bits of every column and every row of a tile, by
// pixel size (tiles are at most 128 pixels wide and high), so that a pixel's
// in-tile address is two lookups and an OR.
struct TileTables {
  uint16_t x[128];
  uint16_t y[128];
};

const TileTables& tileTablesOf(uint32_t bytes) {
  static const auto build = [](uint32_t b) {
    TileTables t{};
    for (uint32_t i = 0; i < 128; ++i) {
      t.x[i] = static_cast<uint16_t>(inTileAddress(b, i, 0));
      t.y[i] = static_cast<uint16_t>(inTileAddress(b, 0, i));
    }
    return t;
  };
  static const TileTables tables[3] = {build(1), build(2), build(4)};
  return tables[bytes == 1 ? 0 : bytes == 2 ? 1 : 2];
}

// Byte address of pixel (x, y); a tiled surface is a row of 16 KB tiles per
// band of tile rows, the pixels of each tile in the interleaved order above.
uint64_t pixelAddress(const Surface2D& s, uint32_t x, uint32_t y) {
  if (!s.tiled) return s.base + uint64_t{y} * s.pitch + uint64_t{x} * s.bytes;
  const uint32_t rowBytes = s.tileWidth * s.bytes;
  const uint32_t across = (s.pitch + rowBytes - 1) / rowBytes;
  const uint64_t tile = uint64_t{y / s.tileHeight} * across + x / s.tileWidth;
  const TileTables& t = tileTablesOf(s.bytes);
  return s.base + tile * kTileBytes + (t.x[x % s.tileWidth] | t.y[y % s.tileHeight]);
}

// Every byte of row y from x over `width` pixels is mapped.
bool rowMapped(AdapterEngine* e, const Surface2D& s, uint32_t x, uint32_t y, uint32_t width) {
  if (!s.tiled) return adapterEngineRangeMapped(e, pixelAddress(s, x, y), uint64_t{width} * s.bytes);
  // The pixels of a row are spread over each tile it crosses: every such
  // tile is mapped whole.
  for (uint32_t at = x - x % s.tileWidth; at < x + width; at += s.tileWidth) {
    const uint64_t tileBase = pixelAddress(s, at, y - y % s.tileHeight);
    if (!adapterEngineRangeMapped(e, tileBase, kTileBytes)) return false;
  }
  return true;
}

// The translation of the aperture page a blit last touched: pixels of one
// command mostly fall in the page of the one before, and a page's entry is
// read once. The key is the page's index in the aperture, as the
// translation counts it.
struct PageCursor {
  uint8_t* video;  // the adapter's local memory
  uint64_t index = ~uint64_t{0};
  bool mapped = false;
  uint64_t physicalBase = 0;  // the page's physical address less the address's low 12 bits
};

// Where the pixel at `address` lies: a host pointer into local memory, or
// null with its physical address (0 when it is not mapped), as the engine's
// translation of the pixel's word gives them.
uint8_t* hostPixel(AdapterEngine* e, PageCursor* cursor, uint64_t address, uint64_t* physical) {
  const uint64_t word = address & ~uint64_t{3};
  if (word + 4 <= e->localSize) return cursor->video + address;
  *physical = 0;
  if (!e->gartEntries || word < e->gartGpuBase) return nullptr;
  const uint64_t index = (word - e->gartGpuBase) / 4096;
  if (index != cursor->index) {
    uint64_t p = 0;
    uint8_t* local = nullptr;
    cursor->index = index;
    cursor->mapped = adapterEngineTranslate(e, word, &p, &local) && !local;
    cursor->physicalBase = p - (word & 0xFFF);
  }
  if (cursor->mapped) *physical = cursor->physicalBase + (word & 0xFFF) + (address & 3);
  return nullptr;
}

uint32_t readPixel(AdapterEngine* e, PageCursor* cursor, uint64_t address, uint32_t bytes) {
  uint64_t physical = 0;
  uint32_t v = 0;
  if (uint8_t* p = hostPixel(e, cursor, address, &physical)) {
    std::memcpy(&v, p, bytes);
  } else {
    ntosPhysicalRead(physical, &v, bytes);
  }
  return v;
}

void writePixel(AdapterEngine* e, PageCursor* cursor, uint64_t address, uint32_t bytes, uint32_t v) {
  uint64_t physical = 0;
  if (uint8_t* p = hostPixel(e, cursor, address, &physical)) {
    std::memcpy(p, &v, bytes);
  } else {
    ntosPhysicalWrite(physical, &v, bytes);
  }
}

uint32_t narrowBits(uint32_t v, uint32_t bytes) { return bytes == 4 ? v : v & ((1u << (8 * bytes)) - 1); }

// One row of a plain copy into a tiled target: tile by tile, the tile's
// address worked out once and the pixels placed by the in-tile tables.
void writeTiledRow(AdapterEngine* e, PageCursor* cursor, const Surface2D& t, uint32_t x, uint32_t y,
                   const uint32_t* pixels, uint32_t width) {
  const uint32_t rowBytes = t.tileWidth * t.bytes;
  const uint32_t across = (t.pitch + rowBytes - 1) / rowBytes;
  const TileTables& tables = tileTablesOf(t.bytes);
  const uint64_t band = uint64_t{y / t.tileHeight} * across;
  const uint32_t yBits = tables.y[y % t.tileHeight];
  for (uint32_t i = 0; i < width;) {
    const uint32_t at = x + i;
    const uint64_t tileBase = t.base + (band + at / t.tileWidth) * kTileBytes;
    // The columns of the row inside this tile follow one another from the
    // first one's place in it.
    const uint32_t first = at % t.tileWidth;
    const uint32_t end = std::min(width, i + (t.tileWidth - first));
    const uint16_t* columns = tables.x + first;
    const uint32_t start = i;
    if (tileBase + kTileBytes <= e->localSize) {
      // A tile in local memory is one block of the host's copy.
      uint8_t* tile = cursor->video + tileBase;
      if (t.bytes == 4) {
        // The two lowest bits of x are the lowest address bits above the
        // byte's: four columns from a multiple of four are 16 bytes in a row.
        for (; i < end && (x + i) % 4; ++i) std::memcpy(tile + (columns[i - start] | yBits), pixels + i, 4);
        for (; i + 4 <= end; i += 4) std::memcpy(tile + (columns[i - start] | yBits), pixels + i, 16);
        for (; i < end; ++i) std::memcpy(tile + (columns[i - start] | yBits), pixels + i, 4);
      } else {
        for (; i < end; ++i) {
          const uint32_t v = narrowBits(pixels[i], t.bytes);
          std::memcpy(tile + (columns[i - start] | yBits), &v, t.bytes);
        }
      }
      continue;
    }
    for (; i < end; ++i)
      writePixel(e, cursor, tileBase + (columns[i - start] | yBits), t.bytes, narrowBits(pixels[i], t.bytes));
  }
}

// One row of a tiled source into `pixels`: tile by tile as writeTiledRow
// writes one, a tile outside local memory pixel by pixel.
void readTiledRow(AdapterEngine* e, PageCursor* cursor, const Surface2D& s, uint32_t x, uint32_t y, uint32_t* pixels,
                  uint32_t width) {
  const uint32_t rowBytes = s.tileWidth * s.bytes;
  const uint32_t across = (s.pitch + rowBytes - 1) / rowBytes;
  const TileTables& tables = tileTablesOf(s.bytes);
  const uint64_t band = uint64_t{y / s.tileHeight} * across;
  const uint32_t yBits = tables.y[y % s.tileHeight];
  for (uint32_t i = 0; i < width;) {
    const uint32_t at = x + i;
    const uint64_t tileBase = s.base + (band + at / s.tileWidth) * kTileBytes;
    const uint32_t first = at % s.tileWidth;
    const uint32_t end = std::min(width, i + (s.tileWidth - first));
    const uint16_t* columns = tables.x + first;
    const uint32_t start = i;
    if (tileBase + kTileBytes <= e->localSize) {
      const uint8_t* tile = cursor->video + tileBase;
      if (s.bytes == 4) {
        // Four columns from a multiple of four are 16 bytes in a row, as
        // writeTiledRow writes them.
        for (; i < end && (x + i) % 4; ++i) std::memcpy(pixels + i, tile + (columns[i - start] | yBits), 4);
        for (; i + 4 <= end; i += 4) std::memcpy(pixels + i, tile + (columns[i - start] | yBits), 16);
        for (; i < end; ++i) std::memcpy(pixels + i, tile + (columns[i - start] | yBits), 4);
        continue;
      }
      for (; i < end; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, tile + (columns[i - start] | yBits), s.bytes);
        pixels[i] = v;
      }
      continue;
    }
    for (; i < end; ++i) pixels[i] = readPixel(e, cursor, tileBase + (columns[i - start] | yBits), s.bytes);
  }
}

// Four rows of a plain copy into a tiled 32-bit target from a row that is a
// multiple of four: four columns from a multiple of four in four rows are
// one 64-byte block of the tile, written whole. Rows `pitch` pixels apart
// in `pixels`.
void writeTiledRows4(AdapterEngine* e, PageCursor* cursor, const Surface2D& t, uint32_t x, uint32_t y,
                     const uint32_t* pixels, uint32_t pitch, uint32_t width) {
  const uint32_t rowBytes = t.tileWidth * t.bytes;
  const uint32_t across = (t.pitch + rowBytes - 1) / rowBytes;
  const TileTables& tables = tileTablesOf(t.bytes);
  const uint64_t band = uint64_t{y / t.tileHeight} * across;
  uint32_t yBits[4];
  for (uint32_t k = 0; k < 4; ++k) yBits[k] = tables.y[(y + k) % t.tileHeight];
  const uint32_t head = std::min(width, (4 - x % 4) % 4);
  uint32_t i = head;
  while (i + 4 <= width) {
    const uint32_t at = x + i;
    const uint64_t tileBase = t.base + (band + at / t.tileWidth) * kTileBytes;
    const uint32_t end = i + ((std::min(width - i, t.tileWidth - at % t.tileWidth)) & ~3u);
    if (tileBase + kTileBytes > e->localSize) break;
    uint8_t* tile = cursor->video + tileBase;
    const uint16_t* columns = tables.x + at % t.tileWidth;
    for (uint32_t j = 0; i < end; i += 4, j += 4)
      for (uint32_t k = 0; k < 4; ++k) std::memcpy(tile + (columns[j] | yBits[k]), pixels + k * pitch + i, 16);
  }
  // The columns before the first multiple of four, after the last whole
  // group, and any outside local memory, row by row.
  for (uint32_t k = 0; k < 4; ++k) {
    if (head) writeTiledRow(e, cursor, t, x, y + k, pixels + k * pitch, head);
    if (i < width) writeTiledRow(e, cursor, t, x + i, y + k, pixels + k * pitch + i, width - i);
  }
}

// A run of bytes at a GPU address, a page at a time (false when a page is
// not mapped; the rows were checked before).
bool moveRun(AdapterEngine* e, uint64_t address, uint8_t* bytes, uint64_t length, bool write) {
  while (length) {
    const uint64_t chunk = std::min<uint64_t>(length, 4096 - (address & 4095));
    uint64_t physical = 0;
    uint8_t* local = nullptr;
    if (!adapterEngineTranslate(e, address, &physical, &local)) return false;
    if (local) {
      if (write) std::memcpy(local, bytes, chunk);
      else std::memcpy(bytes, local, chunk);
    } else if (!(write ? ntosPhysicalWrite(physical, bytes, chunk) : ntosPhysicalRead(physical, bytes, chunk))) {
      return false;
    }
    address += chunk;
    bytes += chunk;
    length -= chunk;
  }
  return true;
}

// The ROP3 of pattern, source and target bits: bit (P << 2 | S << 1 | D) of
// the code.
uint32_t rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
  if (rop == 0xCC) return s;
  if (rop == 0xF0) return p;
  uint32_t out = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    if (!(rop & (1u << i))) continue;
    out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return out;
}

uint32_t replicate(uint32_t v, uint32_t bytes) {
  if (bytes == 1) return (v & 0xFF) * 0x01010101u;
  if (bytes == 2) return (v & 0xFFFF) * 0x10001u;
  return v;
}


}  // namespace

bool adapter2dIsBlit(uint32_t w) { return (w >> 24) == 0x11 || (w >> 24) == 0x59; }

namespace {

// A wide command with bits 13 and 11 reads its source as host data from
// memory: bits 11-7 the source's format (27 16-bit, 28 32-bit), bits 6-5 = 3
// a clip rectangle (two words after the command: top << 16 | left and the
// inclusive bottom << 16 | right), then the target origin, the size, a
// header with bit 31, the source address and a word of row bytes (bits 15-0)
// and pitch (bits 31-16).
bool hostMemoryWord(uint32_t w) { return (w >> 24) == 0x59 && (w & 0x2800u) == 0x2800u; }
bool clipWord(uint32_t w) { return ((w >> 5) & 3) == 3; }

// A command with bit 13 and source format 11 (16-bit) or 12 (32-bit) in
// bits 11-7 carries its source in the stream: [the clip words], [the target
// address and descriptor], the target origin, the size, a count word (data
// dwords in bits 25-0), then the pixels, row after row, each row the
// rectangle's width.
uint32_t sourceFormat(uint32_t w) { return (w >> 7) & 0x1F; }
bool inlineWord(uint32_t w) {
  return (w & 0x2000u) && (sourceFormat(w) == 11 || sourceFormat(w) == 12);
}

// A copy names a source point (bit 8 without the pattern bits 10-7).
bool copyWord(uint32_t w) {
  return !hostMemoryWord(w) && !inlineWord(w) && (w & 0x100u) && ((w >> 7) & 0xF) != 0xF;
}

}  // namespace

bool adapter2dIsInline(uint32_t w) { return adapter2dIsBlit(w) && inlineWord(w); }
uint32_t adapter2dInlineDwords(uint32_t countWord) { return countWord & 0x3FFFFFFu; }

uint32_t adapter2dBlitLength(uint32_t w) {
  if (hostMemoryWord(w)) return 1 + (clipWord(w) ? 2 : 0) + ((w & 0x8000u) ? 2 : 0) + 5;
  if (inlineWord(w)) return 1 + (clipWord(w) ? 2 : 0) + ((w & 0x8000u) ? 2 : 0) + 3;
  return 1 + ((w & 0x8000u) ? 2 : 0) + ((w & 0x1000u) ? 2 : 0) + (copyWord(w) ? 1 : 0) + 2;
}

void adapter2dNoteStore(AdapterEngine* e, uint32_t flat) {
  if (flat < kTargetAddress || flat > kSourceDescriptor) return;
  e->blitTarget = e->registers[kTargetAddress];
  e->blitTargetDescriptor = e->registers[kTargetDescriptor];
  e->blitSource = e->registers[kSourceAddress];
  e->blitSourceDescriptor = e->registers[kSourceDescriptor];
}

void adapter2dRunBlit(AdapterEngine* e, uint64_t address, const uint32_t* words, AdapterCommand* c) {
  c->kind = kCmdBlit;
  const uint32_t w = words[0];
  const bool wide = (w >> 24) == 0x59;
  const bool inlineData = inlineWord(w);
  const bool hostMemory = hostMemoryWord(w) || inlineData;
  const bool usesSource = copyWord(w) || hostMemory;
  uint32_t at = 1;
  uint32_t clipLow = 0, clipHigh = 0xFFFFFFFFu;
  if (hostMemory && clipWord(w)) {
    clipLow = words[at++];
    clipHigh = words[at++];
  }
  if (w & 0x8000u) {
    e->blitTarget = words[at++];
    e->blitTargetDescriptor = words[at++];
  }
  if (!hostMemory && (w & 0x1000u)) {
    e->blitSource = words[at++];
    e->blitSourceDescriptor = words[at++];
  }
  const uint32_t sourceOrigin = copyWord(w) ? words[at++] : 0;
  const uint32_t targetOrigin = words[at++];
  const uint32_t size = words[at++];
  // Host data from memory: the source is a run of rows at its address.
  uint32_t hostAddress = 0, hostDescriptor = 0;
  uint32_t inlineDwords = 0;
  if (inlineData) {
    // The pixels follow the count word, rows of the rectangle's width.
    inlineDwords = adapter2dInlineDwords(words[at]);
    hostAddress = static_cast<uint32_t>(address + 4ull * (at + 1));
    const uint32_t bytes = sourceFormat(w) == 11 ? 2 : 4;
    const uint32_t width = wide ? size & 0xFFFF : size & 0x1FFF;
    hostDescriptor = ((width * bytes) & 0xFFFF) | (bytes == 2 ? 0x520000u : 0x500000u);
  } else if (hostMemory) {
    ++at;  // the header
    hostAddress = words[at++];
    const uint32_t format = (w >> 7) & 0x1F;
    hostDescriptor = (words[at] >> 16) | (format == 27 ? 0x520000u : 0x500000u);
  }
  const uint32_t sourceBase = hostMemory ? hostAddress : e->blitSource;
  const uint32_t sourceDescriptor = hostMemory ? hostDescriptor : e->blitSourceDescriptor;
  const uint32_t rop = (w >> 16) & 0xFF;
  c->a = e->blitTarget;
  c->b = usesSource ? sourceBase : e->registers[kForeground];
  c->c = size;
  const bool resumed = e->resuming;
  e->resuming = false;
  if (!resumed) adapterEngineLog(e, *c);
  // Target and source come from this command or the last one that named
  // them; without them nothing is drawn.
  if (!e->blitTargetDescriptor || (usesSource && !sourceDescriptor)) return;
  const auto field = [wide](uint32_t v, bool high) {
    return wide ? (high ? v >> 16 : v & 0xFFFF) : (high ? (v >> 13) & 0x1FFF : v & 0x1FFF);
  };
  const uint32_t width = field(size, false), height = field(size, true);
  if (inlineData && uint64_t{inlineDwords} * 4 < uint64_t{width} * height * (sourceFormat(w) == 11 ? 2 : 4)) {
    char text[128];
    std::snprintf(text, sizeof(text), "2D host data of %u dwords is short of its %ux%u rectangle", inlineDwords,
                  width, height);
    adapterEngineStop(e, kEngineLengthPastBuffer, text);
    return;
  }
  const uint32_t tx = field(targetOrigin, false), ty = field(targetOrigin, true);
  const uint32_t sx = field(sourceOrigin, false), sy = field(sourceOrigin, true);
  const Surface2D target = surfaceOf(e->blitTarget, e->blitTargetDescriptor);
  const Surface2D source = surfaceOf(sourceBase, sourceDescriptor);
  const uint32_t clipLeft = clipLow & 0x3FFF, clipTop = (clipLow >> 16) & 0x3FFF;
  const uint32_t clipRight = clipHigh & 0x3FFF, clipBottom = (clipHigh >> 16) & 0x3FFF;
  const auto clipped = [&](uint32_t x, uint32_t y) {
    return hostMemory && clipWord(w) && (x < clipLeft || x > clipRight || y < clipTop || y > clipBottom);
  };
  char text[128];
  // The rows of one band of tiles reach the same tiles: a tiled side is
  // checked once a band.
  uint64_t targetBand = ~uint64_t{0}, sourceBand = ~uint64_t{0};
  const auto mapped = [&](const Surface2D& s, uint32_t x, uint32_t y, uint64_t* band) {
    if (!s.tiled) return rowMapped(e, s, x, y, width);
    if (y / s.tileHeight == *band) return true;
    if (!rowMapped(e, s, x, y, width)) return false;
    *band = y / s.tileHeight;
    return true;
  };
  for (uint32_t row = 0; row < height && !resumed; ++row) {
    if (!mapped(target, tx, ty + row, &targetBand) || (usesSource && !mapped(source, sx, sy + row, &sourceBand))) {
      std::snprintf(text, sizeof(text), "2D %s of %ux%u at 0x%08x reaches unmapped memory",
                    usesSource ? "copy" : "fill", width, height, e->blitTarget);
      adapterEngineStop(e, kEngineTransferUnmapped, text);
      return;
    }
  }
  const uint32_t bytes = target.bytes;
  const uint32_t planeMask = narrowBits(replicate(e->registers[kPlaneMask], 4), bytes);
  const uint32_t foreground = narrowBits(e->registers[kForeground], bytes);
  const uint64_t pattern = uint64_t{e->registers[kPattern1]} << 32 | e->registers[kPattern0];
  const bool keyed = (w & 0x10u) != 0;
  const uint32_t keyMask = narrowBits(e->registers[kKeyMask], source.bytes);
  const uint32_t keyValue = e->registers[kKeyValue] & keyMask;
  const bool readsTarget = ((rop >> 1) & 0x55) != (rop & 0x55) || planeMask != narrowBits(~0u, bytes) || keyed;
  // Overlapping copies within one surface run from the far end.
  const bool upward = usesSource && sourceBase == e->blitTarget && sy < ty;
  // Room for four rows: a plain copy into a tiled 32-bit target takes four
  // rows at a time where they share their tiles' 64-byte blocks.
  const bool fourRows = usesSource && !source.tiled && source.bytes == 4 && target.tiled && bytes == 4 && !upward &&
                        rop == 0xCC && !readsTarget && !keyed && !(hostMemory && clipWord(w));
  std::vector<uint32_t>& line = e->blitLine;
  if (const size_t need = fourRows ? size_t{width} * 4 : width; line.size() < need) line.resize(need);
  PageCursor sourcePages{adapterVideoMemory(e->adapter)}, targetPages{adapterVideoMemory(e->adapter)};
  const uint64_t rowWork = std::max<uint64_t>(1, uint64_t{width} * bytes / 4);
  for (uint32_t n = resumed ? e->resumeRow : 0; n < height; ++n) {
    if (e->workLeft < rowWork && n != (resumed ? e->resumeRow : 0)) {
      e->resumeRow = n;
      e->yielded = true;
      return;
    }
    if (fourRows && (ty + n) % 4 == 0 && n + 4 <= height && e->workLeft >= 4 * rowWork) {
      e->workLeft -= 4 * rowWork;
      for (uint32_t k = 0; k < 4; ++k)
        if (!moveRun(e, pixelAddress(source, sx, sy + n + k), reinterpret_cast<uint8_t*>(line.data() + size_t{k} * width),
                     uint64_t{width} * 4, false))
          std::fill(line.begin() + k * width, line.begin() + (k + 1) * width, 0u);
      writeTiledRows4(e, &targetPages, target, tx, ty + n, line.data(), width, width);
      n += 3;
      continue;
    }
    e->workLeft -= std::min(e->workLeft, rowWork);
    const uint32_t row = upward ? height - 1 - n : n;
    // A linear source of 32-bit pixels is read a page at a time, and a plain
    // copy into a linear 32-bit target written so.
    const bool runs = usesSource && !source.tiled && source.bytes == 4;
    if (runs && !moveRun(e, pixelAddress(source, sx, sy + row), reinterpret_cast<uint8_t*>(line.data()),
                         uint64_t{width} * 4, false))
      std::fill(line.begin(), line.begin() + width, 0u);
    if (usesSource && !runs && source.tiled)
      readTiledRow(e, &sourcePages, source, sx, sy + row, line.data(), width);
    else if (usesSource && !runs)
      for (uint32_t x = 0; x < width; ++x)
        line[x] = readPixel(e, &sourcePages, pixelAddress(source, sx + x, sy + row), source.bytes);
    const bool plainCopy = usesSource && rop == 0xCC && !readsTarget && !keyed && !(hostMemory && clipWord(w));
    if (runs && plainCopy && !target.tiled && bytes == 4) {
      moveRun(e, pixelAddress(target, tx, ty + row), reinterpret_cast<uint8_t*>(line.data()), uint64_t{width} * 4, true);
      continue;
    }
    if (plainCopy && target.tiled) {
      writeTiledRow(e, &targetPages, target, tx, ty + row, line.data(), width);
      continue;
    }
    const uint8_t patternRow = static_cast<uint8_t>(pattern >> (8 * ((ty + row) & 7)));
    for (uint32_t x = 0; x < width; ++x) {
      if (clipped(tx + x, ty + row)) continue;
      const uint32_t s = usesSource ? line[x] : 0;
      if (keyed && (s & keyMask) == keyValue) continue;
      const uint32_t p = (patternRow & (0x80u >> ((tx + x) & 7))) ? foreground : 0;
      const uint64_t to = pixelAddress(target, tx + x, ty + row);
      const uint32_t d = readsTarget ? readPixel(e, &targetPages, to, bytes) : 0;
      const uint32_t out = (rop3(rop, p, s, d) & planeMask) | (d & ~planeMask);
      writePixel(e, &targetPages, to, bytes, narrowBits(out, bytes));
    }
  }
}

// ---------------------------------------------------------------- flips and scan-out
bool adapter2dIsFlip(uint32_t w) { return (w >> 24) == 0x61; }

void adapter2dRunFlip(AdapterEngine* e, const uint32_t* words, AdapterCommand* c) {
  c->kind = kCmdFlip;
  const uint32_t reg = (words[0] >> 16) & 0xFF;
  c->a = reg == 0x6C ? 1 : 0;
  c->b = words[1];
  adapterEngineLog(e, *c);
  if (reg != 0x70 && reg != 0x6C) return;
  adapterRegWrite(e->adapter, kAdapterMmio, kStartRegs[c->a], 4, words[1]);
}

namespace {

uint64_t nowTicks() { return KeQueryInterruptTime(); }

// A start address takes effect now, or with bit 31 at the controller's next
// vertical blank.
uint32_t startHook(void* context, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t, uint32_t value) {
  auto* e = static_cast<AdapterEngine*>(context);
  const uint32_t k = offset == kStartRegs[1] ? 1 : 0;
  AdapterScanout& s = e->scanout[k];
  const uint64_t address = uint64_t{value & 0x7FFFFFFFu} << 2;
  if (value & 0x80000000u) {
    const uint64_t period = uint64_t{e->vblankPeriodMs[k] ? e->vblankPeriodMs[k] : kDefaultBlankMs} * 10000;
    s.pending = address;
    s.pendingAt = (nowTicks() / period + 1) * period;
    s.hasPending = true;
  } else {
    s.current = address;
    s.hasPending = false;
  }
  return value;
}

}  // namespace

void adapterAttachScanout(AdapterEngine* e) {
  for (uint32_t reg : kStartRegs) e->hooks.push_back(adapterAddHook(e->adapter, kAdapterMmio, reg, 4, nullptr, startHook, e));
}

uint64_t adapterScanoutAddress(ZtAdapter* adapter, uint32_t controller) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e || controller > 1) return 0;
  std::lock_guard g(e->lock);
  AdapterScanout& s = e->scanout[controller];
  if (s.hasPending && nowTicks() >= s.pendingAt) {
    s.current = s.pending;
    s.hasPending = false;
  }
  return s.current;
}

uint32_t adapterScanoutStride(ZtAdapter* adapter, uint32_t controller) {
  if (controller > 1) return 0;
  return adapterRegPeek(adapter, kAdapterMmio, kStrideRegs[controller], 4);
}

bool adapterReadScanout(ZtAdapter* adapter, uint32_t controller, uint32_t width, uint32_t height,
                        uint32_t bitsPerPixel, std::vector<uint32_t>* pixels) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e || controller > 1 || !pixels || (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32)) return false;
  const uint64_t base = adapterScanoutAddress(adapter, controller);
  const uint32_t stride = adapterScanoutStride(adapter, controller);
  {
    std::lock_guard g(e->lock);
    Surface2D s{};
    s.base = base;
    s.bytes = bitsPerPixel / 8;
    s.tiled = (stride & 0x80000000u) != 0;
    s.tileWidth = s.bytes >= 4 ? 64 : 128;
    s.tileHeight = kTileBytes / (s.tileWidth * s.bytes);
    s.pitch = s.tiled ? ((stride & 0x3FFFFFFFu) >> 5) * s.tileWidth * s.bytes : (stride & 0x7FFFFFC0u);
    if (!s.tiled && s.pitch == 0) s.pitch = width * s.bytes;
    pixels->assign(size_t{width} * height, 0);
    PageCursor cursor{adapterVideoMemory(adapter)};
    for (uint32_t y = 0; y < height; ++y) {
      if (!rowMapped(e, s, 0, y, width)) return false;
      for (uint32_t x = 0; x < width; ++x)
        (*pixels)[size_t{y} * width + x] = readPixel(e, &cursor, pixelAddress(s, x, y), s.bytes);
    }
    adapterComposeCursorPlane(e, controller, width, height, bitsPerPixel, pixels);
  }
  // The table is read under the adapter's lock, which register writes take
  // before the engine's: never while holding the engine's.
  if (bitsPerPixel == 32) adapterApplyColourTable(adapter, controller, pixels);
  return true;
}

}  // namespace ztplat
