// The processor's read of 4-byte colour elements straight into linear
// memory. The whole tiles of a tiled box are read tile by tile in stored
// order. Elsewhere (a linear source, the box's edges) a tiled address is the
// sum of a row part and a column part (each address bit comes from one bit
// of the row or of the column), so the column parts of a run of columns are
// worked out once and every row adds its own row part; four columns whose
// elements follow one another on the source are moved as one 16-byte group,
// four rows at a time: a tile keeps four rows of such a group in one cache
// line.
#include "chip/cil_cpu_read.h"

#include <cstring>

#include "chip/cil_blt_common.h"
#include "cil/cil_format.h"
#include "cil/cil_resource_lock.h"

namespace zticd {

namespace {

constexpr uint32_t kUnlockFlags = 0x1800;
constexpr uint32_t kRun = 2048;   // columns whose parts are worked out at once
constexpr uint32_t kBand = 64;    // rows whose parts are worked out at once
constexpr uint32_t kBlock = 64;   // columns of one block of a band
constexpr uint32_t kRowBatch = 4;

using Lanes = uint32_t __attribute__((vector_size(16)));
using Bytes = uint8_t __attribute__((vector_size(16)));
constexpr Bytes kExchange = {2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15};

struct Source {
  const CilResource* r;
  const CilSubresource* sub;
  const uint8_t* base;
  bool tiled;
};

size_t rowPart(const Source& s, uint32_t row) {
  if (!s.tiled) return size_t{row} * s.sub->rowPitch;
  return cilTiledOffset(row, 0, 32, s.sub->pitchInTiles, s.r->layout);
}
size_t columnPart(const Source& s, uint32_t column) {
  if (!s.tiled) return size_t{4} * column;
  return cilTiledOffset(0, column, 32, s.sub->pitchInTiles, s.r->layout);
}

inline uint32_t exchanged(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); }

// Four elements: bytes 0 and 2 exchanged when asked, and `fill` set.
template <bool Exchange>
[[gnu::always_inline]] inline void moveGroup(uint8_t* to, const uint8_t* from, uint32_t fill) {
  Bytes b;
  std::memcpy(&b, from, 16);
  if (Exchange) b = __builtin_shuffle(b, kExchange);
  Lanes v;
  std::memcpy(&v, &b, 16);
  v |= fill;
  std::memcpy(to, &v, 16);
}

template <bool Exchange>
[[gnu::always_inline]] inline void moveElement(uint8_t* to, const uint8_t* from, uint32_t fill) {
  uint32_t v;
  std::memcpy(&v, from, 4);
  if (Exchange) v = exchanged(v);
  v |= fill;
  std::memcpy(to, &v, 4);
}

inline void floatsOf(float* to, const uint8_t* from, bool exchange, const float* table) {
  uint32_t v;
  std::memcpy(&v, from, 4);
  if (exchange) v = exchanged(v);
  to[0] = table[v & 0xFF];
  to[1] = table[(v >> 8) & 0xFF];
  to[2] = table[(v >> 16) & 0xFF];
}

// The leading columns, a multiple of 4, that come in groups of four
// consecutive elements: all whole groups, or none.
uint32_t groupedColumns(const size_t* columns, uint32_t n) {
  const uint32_t whole = n & ~3u;
  for (uint32_t j = 0; j < whole; j += 4)
    if (columns[j + 1] != columns[j] + 4 || columns[j + 2] != columns[j] + 8 || columns[j + 3] != columns[j] + 12)
      return 0;
  return whole;
}

// One band of rows (`rows` their row parts) of n columns.
template <bool Exchange>
[[gnu::always_inline]] inline void moveBytes(const uint8_t* base, const size_t* rows, uint32_t count, uint8_t* to0, int64_t pitch,
               const size_t* columns, uint32_t n, uint32_t fill) {
  const uint32_t grouped = groupedColumns(columns, n);
  uint32_t i = 0;
  if (grouped) {
    for (; i + kRowBatch <= count; i += kRowBatch) {
      const uint8_t* from[kRowBatch];
      uint8_t* to[kRowBatch];
      for (uint32_t k = 0; k < kRowBatch; ++k) {
        from[k] = base + rows[i + k];
        to[k] = to0 + static_cast<int64_t>(i + k) * pitch;
      }
      for (uint32_t j = 0; j < grouped; j += 4) {
        const size_t c = columns[j];
        moveGroup<Exchange>(to[0] + 4 * j, from[0] + c, fill);
        moveGroup<Exchange>(to[1] + 4 * j, from[1] + c, fill);
        moveGroup<Exchange>(to[2] + 4 * j, from[2] + c, fill);
        moveGroup<Exchange>(to[3] + 4 * j, from[3] + c, fill);
      }
      for (uint32_t k = 0; k < kRowBatch; ++k)
        for (uint32_t j = grouped; j < n; ++j) moveElement<Exchange>(to[k] + 4 * j, from[k] + columns[j], fill);
    }
  }
  for (; i < count; ++i) {
    const uint8_t* from = base + rows[i];
    uint8_t* to = to0 + static_cast<int64_t>(i) * pitch;
    uint32_t j = 0;
    for (; j < grouped; j += 4) moveGroup<Exchange>(to + 4 * j, from + columns[j], fill);
    for (; j < n; ++j) moveElement<Exchange>(to + 4 * j, from + columns[j], fill);
  }
}

// The byte forms, each built for processors with 256-bit integer vectors
// beside the plain build, chosen when the library loads.
__attribute__((target_clones("avx2", "default"))) void moveExchanged(const uint8_t* base, const size_t* rows,
                                                                     uint32_t count, uint8_t* to, int64_t pitch,
                                                                     const size_t* columns, uint32_t n, uint32_t fill) {
  moveBytes<true>(base, rows, count, to, pitch, columns, n, fill);
}
__attribute__((target_clones("avx2", "default"))) void moveStored(const uint8_t* base, const size_t* rows,
                                                                  uint32_t count, uint8_t* to, int64_t pitch,
                                                                  const size_t* columns, uint32_t n, uint32_t fill) {
  moveBytes<false>(base, rows, count, to, pitch, columns, n, fill);
}

void moveFloats(const uint8_t* base, const size_t* rows, uint32_t count, uint8_t* to0, int64_t pitch,
                const size_t* columns, uint32_t n, bool exchange, const float* table) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* from = base + rows[i];
    uint8_t* to = to0 + static_cast<int64_t>(i) * pitch;
    for (uint32_t j = 0; j < n; ++j) {
      float rgb[3];
      floatsOf(rgb, from + columns[j], exchange, table);
      std::memcpy(to + 12 * j, rgb, 12);
    }
  }
}

// A whole tile of 32-bit elements, 16 KB, read in stored order: piece k
// (bytes 16k to 16k + 15) holds four elements side by side in one row, at
// column x[k] and row y[k] of the tile. Worked out once from the tiled
// addressing, and checked against it; `usable` is false when the addressing
// keeps no such pieces.
constexpr uint32_t kTileBytes = 16384;
constexpr uint32_t kPieces = kTileBytes / 16;

struct TilePieces {
  bool usable = false;
  uint32_t width = 0, height = 0;  // the tile's columns and rows
  uint16_t x[kPieces], y[kPieces];
  // The tile by places of four columns: entry r * width / 4 + j is the
  // stored piece that holds columns 4j to 4j + 3 of row r.
  uint16_t byPlace[kPieces];
  // Whether each line of 64 stored bytes (pieces 4i to 4i + 3) holds four
  // rows, top to bottom, of the same four columns, from a row that is a
  // multiple of 4, and a tile's row holds an even count of such places.
  bool lineBlocks = false;
};

TilePieces piecesOf() {
  const uint32_t layout = kCilLayoutTiled;
  TilePieces t;
  for (uint32_t k = 0; k < kPieces; ++k) {
    uint32_t x = 0, y = 0;
    if (!cilTiledOffsetToXY(16 * k, 32, layout, &x, &y) || x % 4 || x > 0xFFFF || y > 0xFFFF) return t;
    for (uint32_t e = 0; e < 4; ++e)
      if (cilTiledOffset(y, x + e, 32, 1, layout) != 16 * k + 4 * e) return t;
    t.x[k] = static_cast<uint16_t>(x);
    t.y[k] = static_cast<uint16_t>(y);
    t.width = x + 4 > t.width ? x + 4 : t.width;
    t.height = y + 1 > t.height ? y + 1 : t.height;
  }
  t.usable = t.width * t.height * 4 == kTileBytes;
  if (!t.usable) return t;
  // Every place is held by exactly one piece: 16 KB of pieces over a tile
  // of 16 KB, no two at one place.
  bool held[kPieces] = {};
  for (uint32_t k = 0; k < kPieces; ++k) {
    const uint32_t place = t.y[k] * (t.width / 4) + t.x[k] / 4;
    if (held[place]) {
      t.usable = false;
      return t;
    }
    held[place] = true;
    t.byPlace[place] = static_cast<uint16_t>(k);
  }
  t.lineBlocks = t.width % 8 == 0;
  for (uint32_t k = 0; k < kPieces; k += 4)
    for (uint32_t e = 0; e < 4; ++e)
      if (t.y[k] % 4 || t.x[k + e] != t.x[k] || t.y[k + e] != t.y[k] + e) t.lineBlocks = false;
  return t;
}

const TilePieces& tilePieces() {
  static const TilePieces pieces = piecesOf();
  return pieces;
}

// Two stored lines of four rows of four columns, side by side (columns 4j
// to 4j + 3 and 4j + 4 to 4j + 7): each row's 32 bytes are put together from
// the two lines' pieces of that row and written at once.
using Bytes32 = uint8_t __attribute__((vector_size(32)));
using Lanes32 = uint32_t __attribute__((vector_size(32)));
constexpr Bytes32 kLowPieces = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
constexpr Bytes32 kHighPieces = kLowPieces + 16;
constexpr Bytes32 kExchange32 = {2,  1,  0,  3,  6,  5,  4,  7,  10, 9,  8,  11, 14, 13, 12, 15,
                                 18, 17, 16, 19, 22, 21, 20, 23, 26, 25, 24, 27, 30, 29, 28, 31};

template <bool Exchange>
[[gnu::always_inline]] inline void putRow(uint8_t* to, Bytes32 b, uint32_t fill) {
  if (Exchange) b = __builtin_shuffle(b, kExchange32);
  Lanes32 v;
  std::memcpy(&v, &b, 32);
  v |= fill;
  std::memcpy(to, &v, 32);
}

template <bool Exchange>
[[gnu::always_inline]] inline void movePair(uint8_t* r0, uint8_t* r1, uint8_t* r2, uint8_t* r3, const uint8_t* left,
                                            const uint8_t* right, uint32_t fill) {
  Bytes32 a0, a1, b0, b1;
  std::memcpy(&a0, left, 32);
  std::memcpy(&a1, left + 32, 32);
  std::memcpy(&b0, right, 32);
  std::memcpy(&b1, right + 32, 32);
  putRow<Exchange>(r0, __builtin_shuffle(a0, b0, kLowPieces), fill);
  putRow<Exchange>(r1, __builtin_shuffle(a0, b0, kHighPieces), fill);
  putRow<Exchange>(r2, __builtin_shuffle(a1, b1, kLowPieces), fill);
  putRow<Exchange>(r3, __builtin_shuffle(a1, b1, kHighPieces), fill);
}

// A tile goes to the memory in bands of four rows, each band's places in
// column order. Where a stored line holds four rows of four columns, a band
// reads whole lines two places at a time, each pair to its four rows;
// otherwise row after row, piece by piece. Either way the memory's rows are
// written in order, so rows a power of two apart never evict half-written
// lines, and the tile's 16 KB are read once into the cache.
template <bool Exchange>
[[gnu::always_inline]] inline void moveTile(const uint8_t* from, uint8_t* to, int64_t pitch, const TilePieces& t,
                                            uint32_t fill) {
  const uint32_t perRow = t.width / 4;
  if (t.lineBlocks) {
    for (uint32_t y = 0; y < t.height; y += 4) {
      uint8_t* r0 = to + static_cast<int64_t>(y) * pitch;
      uint8_t* r1 = r0 + pitch;
      uint8_t* r2 = r1 + pitch;
      uint8_t* r3 = r2 + pitch;
      const uint16_t* pieces = t.byPlace + y * perRow;
      for (uint32_t j = 0; j < perRow; j += 2)
        movePair<Exchange>(r0 + 16 * j, r1 + 16 * j, r2 + 16 * j, r3 + 16 * j, from + 16 * size_t{pieces[j]},
                           from + 16 * size_t{pieces[j + 1]}, fill);
    }
    return;
  }
  for (uint32_t y = 0; y < t.height; ++y) {
    uint8_t* row = to + static_cast<int64_t>(y) * pitch;
    const uint16_t* pieces = t.byPlace + y * perRow;
    for (uint32_t j = 0; j < perRow; ++j) moveGroup<Exchange>(row + 16 * j, from + 16 * size_t{pieces[j]}, fill);
  }
}
__attribute__((target_clones("avx2", "default"))) void moveTileExchanged(const uint8_t* from, uint8_t* to,
                                                                         int64_t pitch, const TilePieces& t,
                                                                         uint32_t fill) {
  moveTile<true>(from, to, pitch, t, fill);
}
__attribute__((target_clones("avx2", "default"))) void moveTileStored(const uint8_t* from, uint8_t* to, int64_t pitch,
                                                                      const TilePieces& t, uint32_t fill) {
  moveTile<false>(from, to, pitch, t, fill);
}

// Columns [left, right) of stored rows [top, bottom), in blocks of kBand
// rows by kBlock columns: a tile's worth of the source is read while it is
// in the cache.
void readBlocks(const Source& s, const CilCpuReadRequest* q, uint32_t left, uint32_t top, uint32_t right,
                uint32_t bottom) {
  if (left >= right || top >= bottom) return;
  const uint32_t fill = q->opaque ? 0xFF000000u : 0u;
  const uint32_t elementBytes = q->form == kCilReadRgbFloats ? 12 : 4;
  size_t columns[kRun];
  size_t rows[kBand];
  for (uint32_t x = left; x < right;) {
    const uint32_t first = x;
    uint32_t n = 0;
    for (; n < kRun && x < right; ++n, ++x) columns[n] = columnPart(s, x);
    for (uint32_t y = top; y < bottom;) {
      const uint32_t bandTop = y;
      uint32_t count = 0;
      for (; count < kBand && y < bottom; ++count, ++y) rows[count] = rowPart(s, y);
      uint8_t* band = q->target + static_cast<int64_t>(bandTop - static_cast<uint32_t>(q->top)) * q->targetPitch +
                      size_t{elementBytes} * (first - static_cast<uint32_t>(q->left));
      for (uint32_t j = 0; j < n; j += kBlock) {
        const uint32_t m = n - j < kBlock ? n - j : kBlock;
        uint8_t* to = band + size_t{elementBytes} * j;
        if (q->form == kCilReadRgbFloats)
          moveFloats(s.base, rows, count, to, q->targetPitch, columns + j, m, q->exchangeRedBlue != 0, q->byteToFloat);
        else if (q->exchangeRedBlue)
          moveExchanged(s.base, rows, count, to, q->targetPitch, columns + j, m, fill);
        else
          moveStored(s.base, rows, count, to, q->targetPitch, columns + j, m, fill);
      }
    }
  }
}

// The whole tiles inside the box go tile by tile in stored order; the
// columns and rows around them by blocks. False when there are no whole
// tiles or the addressing keeps no pieces (nothing read).
bool readTiles(const Source& s, const CilCpuReadRequest* q) {
  if (!s.tiled || q->form != kCilReadBytes) return false;
  const TilePieces& t = tilePieces();
  if (!t.usable) return false;
  const uint32_t left = static_cast<uint32_t>(q->left), top = static_cast<uint32_t>(q->top);
  const uint32_t right = left + static_cast<uint32_t>(q->width), bottom = top + static_cast<uint32_t>(q->height);
  const uint32_t x0 = (left + t.width - 1) / t.width * t.width, x1 = right / t.width * t.width;
  const uint32_t y0 = (top + t.height - 1) / t.height * t.height, y1 = bottom / t.height * t.height;
  if (x0 >= x1 || y0 >= y1) return false;
  const uint32_t fill = q->opaque ? 0xFF000000u : 0u;
  for (uint32_t ty = y0; ty < y1; ty += t.height)
    for (uint32_t tx = x0; tx < x1; tx += t.width) {
      const uint8_t* from = s.base + rowPart(s, ty) + columnPart(s, tx);
      uint8_t* to = q->target + static_cast<int64_t>(ty - top) * q->targetPitch + 4 * int64_t{tx - left};
      if (q->exchangeRedBlue)
        moveTileExchanged(from, to, q->targetPitch, t, fill);
      else
        moveTileStored(from, to, q->targetPitch, t, fill);
    }
  readBlocks(s, q, left, top, right, y0);
  readBlocks(s, q, left, y1, right, bottom);
  readBlocks(s, q, left, y0, x0, y1);
  readBlocks(s, q, x1, y0, right, y1);
  return true;
}

}  // namespace

int cilCpuReadRows(CilDevice* device, const CilCpuReadRequest* q) {
  if (!q || !q->source || !q->target) return kCilBltNoPath;
  CilResource* r = q->source;
  const CilSubresource* sub = cilBltSub(r, q->subresource);
  if (!sub || r->bitsPerElement != 32 || (r->usage & kCilUsageDepth) || (r->layout & kCilBltPairs)) return kCilBltNoPath;
  if (q->form == kCilReadRgbFloats && !q->byteToFloat) return kCilBltNoPath;
  if (q->form != kCilReadBytes && q->form != kCilReadRgbFloats) return kCilBltNoPath;
  // A slice inside a packed mip tail keeps its own corner, and compressed
  // or multisampled storage holds no plain elements: not read here.
  if (sub->slices && (sub->slices->x || sub->slices->y)) return kCilBltNoPath;
  if ((sub->flags & kCilSubCompressed) || (r->layout & kCilLayoutAntiAliased) ||
      (r->colourGroup && r->colourGroup->samples))
    return kCilBltNoPath;
  if (q->left < 0 || q->top < 0 || q->width <= 0 || q->height <= 0 ||
      int64_t{q->left} + q->width > int64_t{sub->width} || int64_t{q->top} + q->height > int64_t{sub->height})
    return kCilBltNoPath;

  void* base = nullptr;
  CilLockRequest lock = {r, q->subresource, kCilLockSelf | kCilLockReadOnly, nullptr, &base, nullptr, nullptr};
  HRESULT status = cilLockSubresource(device, &lock);
  if (status < 0) return status;
  CilUnlockRequest unlock = {r, q->subresource, kUnlockFlags};
  if (!base) {
    cilUnlockSubresource(device, &unlock);
    return kCilLockInvalidRegion;
  }
  const Source s = {r, sub, static_cast<const uint8_t*>(base), (r->layout & kCilLayoutTiled) != 0};
  if (!readTiles(s, q))
    readBlocks(s, q, static_cast<uint32_t>(q->left), static_cast<uint32_t>(q->top),
               static_cast<uint32_t>(q->left + q->width), static_cast<uint32_t>(q->top + q->height));
  return cilUnlockSubresource(device, &unlock) < 0 ? kCilLockInvalidRegion : 0;
}

}  // namespace zticd
