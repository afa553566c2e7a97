// Resource layout: flags, subresource geometry, pitches, allocation layout and
// the packed mip tail of the tiled layout.
#include "cil_resource_layout.h"

#include "cil_device.h"
#include "cil_format.h"
#include "alloc_thunks.h"
#include "profile_lookup.h"

namespace zticd {
namespace {

// Geometry and offsets are worked out in 64 bits and compared with this limit before they are
// narrowed into the 32-bit fields of the records.
constexpr uint64_t kMax32 = 0xFFFFFFFFull;

// b must not be zero. The rounding is up, so ceilDiv(400, 256) is 2.
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t alignUp(uint64_t a, uint64_t b) { return ceilDiv(a, b) * b; }
bool isPow2(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }
// 0 and 1 both give 1, and 100 gives 128. The caller passes a level width that came from a 32-bit
// field, so the shift cannot run out of bits.
uint64_t nextPow2(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}
// 0 and 1 give 0, and 5 gives 3, the exponent of the smallest power of two that holds the value.
uint32_t ceilLog2(uint64_t v) {
  uint32_t l = 0;
  while ((1ull << l) < v) ++l;
  return l;
}
// Rounds down where ceilLog2 rounds up: 5 gives 2 here, and 0 gives 0.
uint32_t floorLog2(uint64_t v) {
  uint32_t l = 0;
  while (v > 1) {
    v >>= 1;
    ++l;
  }
  return l;
}
uint32_t atLeast1(uint32_t v) { return v ? v : 1; }

// Tile of 16 KB: bytes per tile row and rows per tile.
struct TileRow {
  uint32_t rowBytes;
  uint32_t rows;
};
// rowBytes times rows is 16384 in each case, so a wider tile row always means fewer rows. The
// pitch code relies on this to turn a row pitch and an aligned height into whole tiles.
TileRow tileRowFor(uint32_t b) {
  if (b <= 8) return {128, 128};
  if (b <= 32) return {256, 64};
  return {512, 32};
}

// Packed-tail tile shape (log2 width, log2 height) and minimum level size in
// elements, by bits per element. 24 bits share the 32-bit tile.
struct TailShape {
  uint32_t log2W, log2H, minW, minH;
};
// Width times height times bits comes to 131072 bits, one 16 KB tile, for the listed power-of-two
// sizes: 32 bits gives 64 x 64, 16 bits gives 128 x 64. 96 bits shares the 128-bit shape.
TailShape tailShapeFor(uint32_t b) {
  switch (b) {
    case 1: return {9, 8, 32, 32};
    case 4: return {8, 7, 16, 16};
    case 8: return {7, 7, 16, 8};
    case 16: return {7, 6, 8, 8};
    case 64: return {6, 5, 4, 4};
    case 96:
    case 128: return {5, 5, 4, 2};
    default: return {6, 6, 8, 4};  // 24, 32
  }
}

bool isBlock(const CilResource* r) { return (r->layout & kCilLayoutBlockCompressed) != 0; }
bool is422(const CilResource* r) { return (r->layout & kCilLayoutPacked422) != 0; }
bool isTiled(const CilResource* r) { return (r->layout & kCilLayoutTiled) != 0; }
bool isPitchAligned(const CilResource* r) { return (r->layout & kCilLayoutPitchAligned) != 0; }
bool isBuffer(const CilResource* r) { return r->dimension == kCilDimBuffer; }
bool isStaging(const CilResource* r) { return (r->layout & kCilLayoutStagingMask) != 0; }
bool isVolume(const CilResource* r) { return r->dimension == kCilDimVolume; }

// Picks tiled, pitch-aligned or plain linear, and returns the layout bits without storing them.
// User memory ends linear whatever was asked for, and that test comes first so that the forced
// tiling below cannot override it.
uint32_t chooseLayout(const CilResource* r) {
  uint32_t layout = r->layout;
  const uint32_t tiledPitch = kCilLayoutTiled | kCilLayoutPitchAligned;
  if (layout & kCilLayoutUserMemory) return layout & ~tiledPitch;
  const bool forceTiled = (layout & (kCilLayoutBlockSummary | kCilLayoutSampleStorage | kCilLayoutAntiAliased)) ||
                          (r->usage & (kCilUsageDepth | kCilUsageStencil)) ||
                          ((layout & kCilLayout96Bit) && (r->usage & kCilUsageColour));
  // The pitch-aligned bit is dropped along with setting the tiled one, because later code tests
  // the two separately and the forced cases must come out as tiled only.
  if (forceTiled) return (layout & ~kCilLayoutPitchAligned) | kCilLayoutTiled;
  // A layout is picked here only when the creator asked for neither one. Staging resources are
  // left as requested, so one without either bit stays linear.
  if (!(layout & tiledPitch) && !isStaging(r)) {
    const bool plainBuffer = (r->usage & (kCilUsageBuffer20 | kCilUsageBuffer40)) &&
                             !(r->usage & (kCilUsageColour | kCilUsageTexture));
    if (plainBuffer) return layout;
    if ((layout & kCilLayout96Bit) || r->format == 148) {
      layout |= kCilLayoutTiled;
    } else if (!isBuffer(r) && r->dimension != kCilDimTex1D &&
               (!(r->creation & kCilCreateNoTiling) || (r->state & kCilStateTakenOver)) && r->format != 114) {
      layout |= kCilLayoutTiled;
    } else {
      layout |= kCilLayoutPitchAligned;
    }
  }
  // A sampled block-compressed texture, or a 4:2:2 one with several levels, does not stay pitch
  // aligned even when that was asked for. It moves to tiles unless its creation flags insist on
  // the pitch-aligned layout.
  const bool blockish = (layout & kCilLayoutBlockCompressed) || ((layout & kCilLayoutPacked422) && r->mipLevels > 1);
  if ((layout & kCilLayoutPitchAligned) && !(layout & kCilLayoutTiled) && (r->usage & kCilUsageTexture) && blockish &&
      !(r->creation & kCilCreateKeepPitchAligned)) {
    layout = (layout & ~kCilLayoutPitchAligned) | kCilLayoutTiled;
  }
  return layout;
}

// The order of the tests is the priority: a surface used both as colour target and as texture gets
// the colour code, not 35. With none of these uses the record keeps the code it already had.
uint32_t classCodeFor(const CilResource* r, uint32_t current) {
  const bool storage = (r->layout & kCilLayoutSampleStorage) != 0;
  if (r->usage & kCilUsageColour) return storage ? 49 : 48;
  if (r->usage & kCilUsageDepth) return storage ? 51 : 50;
  if (r->usage & kCilUsageStencil) return storage ? 53 : 52;
  if (r->layout & kCilLayoutBlockSummary) return 54;
  if (r->usage & kCilUsageTexture) return 35;
  if (r->usage & kCilUsageBuffer40) return 16;
  if (r->usage & kCilUsageBuffer20) return 14;
  if (r->usage & kCilUsageSideBuffer) return 30;
  return current;
}

// Level sizes rounded as the odd-size rule and the pitch routines see them.
uint32_t levelDim(uint32_t v, uint32_t level) { return level >= 32 ? 1 : atLeast1(v >> level); }

// The fields stay 64 bits wide so that products of large sizes do not wrap before fits() has
// looked at them.
struct Pitch {
  uint64_t packedRowBytes, rowPitch, sliceSize, pitchInTiles, pitchInElements, alignedHeight;
  uint64_t width, height;
};

// Heights 0 to 2 and 4 stay as they are, 3 becomes 4, and anything larger goes up to a multiple of
// 8: 5 gives 8, 100 gives 104.
uint64_t padPitchAlignedHeight(uint64_t h) {
  if (h == 3) return 4;
  if (h > 4) return alignUp(h, 8);
  return h;
}

// Pitches of one level in whichever layout the resource has. row0Pitch matters only for
// pitch-aligned levels after the first, which derive their pitch from level 0, so levels must be
// computed in ascending order. The width and height stored in the result are the unpadded ones.
Pitch generalPitch(const CilResource* r, uint32_t level, uint64_t w, uint64_t h, uint64_t row0Pitch) {
  const uint64_t b = r->bitsPerElement;
  Pitch p{};
  p.width = w;
  p.height = h;
  uint64_t rowBits;
  if (isBlock(r)) {
    rowBits = b * alignUp(w, 4) * 4;
    h = alignUp(h, 4);
  } else if (is422(r)) {
    rowBits = b * alignUp(w, 2);
  } else if (r->layout & kCilLayout96Bit) {
    rowBits = w * 96;
  } else if (r->layout & kCilLayoutWide64) {
    rowBits = w * 64;
  } else {
    // The added 7 rounds a row that ends inside a byte up to a whole byte: 10 elements of 1 bit
    // take 2 bytes.
    rowBits = b * w + 7;
  }
  p.packedRowBytes = rowBits / 8;
  if (isTiled(r)) {
    TileRow t = tileRowFor(static_cast<uint32_t>(b));
    uint64_t elemsPerTileRow = t.rowBytes * 8ull / b;
    // With this state bit a 16-bit surface uses the 128-byte by 128-row tile. 64 elements of 16
    // bits fill such a row, so the element count has to change together with the tile shape.
    if (b == 16 && (r->state & kCilStateWideTile16)) {
      t = {128, 128};
      elemsPerTileRow = 64;
    }
    // For example, 100 x 100 at 32 bits has 400 packed bytes per row, which needs 2 tiles of 256
    // bytes, so the pitch is 128 elements. The height goes up to 128 rows, and 128 rows of 512
    // bytes make 65536 bytes, or 4 tiles.
    p.pitchInTiles = ceilDiv(p.packedRowBytes, t.rowBytes);
    p.pitchInElements = elemsPerTileRow * p.pitchInTiles;
    p.alignedHeight = alignUp(h, t.rows);
    const uint64_t rowPitch = (b * p.pitchInElements + 7) / 8;
    p.sliceSize = p.alignedHeight * rowPitch;
    // Only the reported row pitch changes for this usage. It becomes the packed row rounded to 64
    // bytes, while sliceSize keeps the tile-based figure computed just above.
    if (r->usage & kCilUsageVideoTiled) {
      p.rowPitch = alignUp(p.packedRowBytes, 64);
    } else {
      p.rowPitch = isBlock(r) ? rowPitch * 4 : rowPitch;
    }
  } else if (isPitchAligned(r) && !isBuffer(r)) {
    h = padPitchAlignedHeight(h);
    const bool wide = b >= 96;
    if (level == 0) {
      if (isPow2(w)) {
        // 96-bit elements are counted as 128 bits here, and the pitch is rounded up to 64 bytes.
        p.rowPitch = (r->layout & kCilLayout96Bit) ? ceilDiv(w * 128, 512) * 64 : ceilDiv(b * w, 512) * 64;
      } else {
        // Later levels shift this pitch right, so it has to halve evenly. A width of 100 at 32
        // bits would give 448 bytes, and half of that is not a multiple of 64. Widened to 128 it
        // gives 512, then 256, 128 and 64. The stored width is not affected.
        if (r->mipLevels > 1) w = nextPow2(w);
        p.rowPitch = wide ? ceilDiv(w * 128, 1024) * 128 : ceilDiv(b * w, 512) * 64;
      }
    } else {
      // The lower bound stops the shifted pitch from falling under the alignment unit on small
      // levels. Wide elements with a width that is no power of two use 128-byte units, as level 0
      // did.
      const uint64_t floor = (!isPow2(r->width) && wide) ? 128 : 64;
      p.rowPitch = row0Pitch >> level;
      if (p.rowPitch < floor) p.rowPitch = floor;
    }
    p.pitchInElements = p.rowPitch * 8 / b;
    p.alignedHeight = h;
    p.sliceSize = h * p.rowPitch;
    if (isBlock(r)) p.rowPitch *= 4;
  } else {
    p.rowPitch = p.packedRowBytes;
    p.alignedHeight = h;
    p.sliceSize = h * p.rowPitch;
    p.pitchInElements = w;
  }
  return p;
}

// Rows of 4x4 blocks (or even-width 4:2:2 rows) in the linear and
// pitch-aligned layouts.
Pitch blockPitch(const CilResource* r, uint64_t w, uint64_t h) {
  const uint64_t b = r->bitsPerElement;
  Pitch p{};
  const uint64_t padded = padPitchAlignedHeight(h);
  if (isBlock(r)) {
    const uint64_t e = ceilDiv(w, 4);
    p.rowPitch = (!isPow2(e) && b >= 96) ? ceilDiv(e * 128, 1024) * 128 : ceilDiv(b * e, 512) * 64;
    p.width = e;
    p.height = ceilDiv(h, 4);
    // The height is padded in pixels before it is divided into blocks. 100 rows become 104 and so
    // 26 block rows, although the level itself has only 25.
    p.alignedHeight = ceilDiv(padded, 4);
    p.packedRowBytes = b * e / 8;
  } else {
    const uint64_t even = alignUp(w, 2);
    p.width = even;
    p.height = h;
    p.alignedHeight = padded;
    p.packedRowBytes = even * b / 8;
    p.rowPitch = ceilDiv(even * b, 512) * 64;
  }
  p.sliceSize = p.rowPitch * p.alignedHeight;
  p.pitchInElements = p.rowPitch * 8 / b;
  return p;
}

// Must pass before store() narrows the values. Width and height are not tested here, and
// computeGeometry checks those two itself.
bool fits(const Pitch& p) {
  return p.packedRowBytes <= kMax32 && p.rowPitch <= kMax32 && p.sliceSize <= kMax32 && p.pitchInElements <= kMax32 &&
         p.alignedHeight <= kMax32 && p.pitchInTiles <= kMax32;
}

void store(CilSubresource* s, const Pitch& p) {
  s->width = static_cast<uint32_t>(p.width);
  s->height = static_cast<uint32_t>(p.height);
  s->packedRowBytes = static_cast<uint32_t>(p.packedRowBytes);
  s->rowPitch = static_cast<uint32_t>(p.rowPitch);
  s->sliceSize = static_cast<uint32_t>(p.sliceSize);
  s->pitchInTiles = static_cast<uint32_t>(p.pitchInTiles);
  s->pitchInElements = static_cast<uint32_t>(p.pitchInElements);
  s->alignedHeight = static_cast<uint32_t>(p.alignedHeight);
}

uint32_t levelsOf(const CilResource* r) { return isBuffer(r) ? 1 : r->mipLevels; }
// A volume counts as one slice because its depth lives in the sliceCount of each subresource.
// Loops over slices therefore visit a volume level once and then walk its slice records.
uint32_t slicesOf(const CilResource* r) { return (isBuffer(r) || isVolume(r)) ? 1 : r->arraySize; }
bool isBlockSummary(const CilResource* r) { return (r->layout & kCilLayoutBlockSummary) != 0; }
// Subresources are slice major (the levels of slice 0 first); a block summary
// is mip major.
CilSubresource* sub(CilResource* r, uint32_t slice, uint32_t level) {
  if (isBlockSummary(r)) return &r->subresources[level * slicesOf(r) + slice];
  return &r->subresources[slice * levelsOf(r) + level];
}
bool antiAliased(const CilResource* r) { return (r->layout & kCilLayoutAntiAliased) != 0; }

// Compressed sizes are rounded to whole blocks first, so 3 becomes 4 and is not odd, and 5 becomes
// 8. After that 3 and any size above 4 that is not a multiple of 8 count, so 12 does.
bool oddSize(const CilResource* r, uint32_t v) {
  if (isBlock(r)) v = static_cast<uint32_t>(alignUp(v, 4));
  else if (is422(r)) v = static_cast<uint32_t>(alignUp(v, 2));
  return v == 3 || (v > 4 && v % 8 != 0);
}

// Size of one level of a block summary: one element per 8x8 pixel block.
void blockSummarySize(const CilResource* r, uint32_t level, uint64_t* w, uint64_t* h) {
  const uint64_t lw = levelDim(r->width, level), lh = levelDim(r->height, level);
  if (!antiAliased(r) && r->sampleCount <= 1) {
    *w = ceilDiv(lw, 8);
    *h = ceilDiv(lh, 8);
  } else if (r->usage & kCilUsageColour) {
    *w = 2 * lw;
    *h = 2 * lh;
  } else if (r->usage & (kCilUsageDepth | kCilUsageStencil)) {
    *w = lw;
    *h = 4 * lh;
  } else {
    *w = ceilDiv(lw, 8);
    *h = ceilDiv(4 * lh, 8);
  }
}

// Geometry and pitches of every subresource.
uint32_t computeGeometry(CilResource* r) {
  const uint32_t levels = levelsOf(r), slices = slicesOf(r);
  const bool useBlock = (isBlock(r) || is422(r)) && !isTiled(r) && !(r->usage & kCilUsagePerSubresource);
  // layoutLinear reads this state bit later to decide whether slices must start on a row boundary
  // inside their tile.
  if (useBlock) r->state |= kCilStateBlockLinearDone;
  uint64_t row0Pitch = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    // Resources whose subresources repeat the first, or have allocations of their own by usage,
    // get the level 0 size at each level. mipLevel below still records the real level.
    const uint32_t pitchLevel = (r->usage & (kCilUsagePerSubresource | kCilUsageCopiesOfFirst)) ? 0 : level;
    uint64_t w = levelDim(r->width, pitchLevel), h = levelDim(r->height, pitchLevel);
    if (isBlockSummary(r)) blockSummarySize(r, pitchLevel, &w, &h);
    Pitch p = useBlock ? blockPitch(r, w, h) : generalPitch(r, pitchLevel, w, h, row0Pitch);
    if (level == 0) row0Pitch = p.rowPitch;
    // Failing here leaves the levels before this one already written, so the resource's geometry
    // is not usable after a too-large result.
    if (!fits(p) || p.width > kMax32 || p.height > kMax32) return kCilLayoutTooLarge;
    for (uint32_t slice = 0; slice < slices; ++slice) {
      CilSubresource* s = sub(r, slice, level);
      store(s, p);
      s->mipLevel = level;
      s->flags = 0;
      s->sizeInUnits = 0;
      s->sliceCount = isVolume(r) ? levelDim(r->depth, level) : 1;
      for (uint32_t z = 0; z < s->sliceCount; ++z) {
        // The record is cleared, so x, y and the log2 sizes stay zero unless a layout function
        // sets them. convertTiledBlocks depends on zero log2 sizes to recognise slices made of
        // whole tiles.
        s->slices[z] = CilSliceRecord{};
        s->slices[z].sliceIndex = isVolume(r) ? z : slice;
      }
      const bool texture = !isBuffer(r) && (isTiled(r) || isPitchAligned(r));
      if (texture && !(r->layout & kCilLayoutSampleStorage) && !isStaging(r) &&
          (oddSize(r, static_cast<uint32_t>(w)) || oddSize(r, static_cast<uint32_t>(h)))) {
        s->flags |= kCilSubOddSize;
      }
    }
  }
  return kCilLayoutOk;
}

// Slices back to back in level order, each level's array slices in turn.
uint32_t layoutLinear(CilResource* r, uint64_t* total) {
  const uint32_t levels = levelsOf(r), slices = slicesOf(r);
  const bool useBlock = (r->state & kCilStateBlockLinearDone) && isPitchAligned(r);
  const bool several = r->subresourceCount > 1 || r->depth > 1;
  uint64_t offset = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    for (uint32_t slice = 0; slice < slices; ++slice) {
      CilSubresource* s = sub(r, slice, level);
      for (uint32_t z = 0; z < s->sliceCount; ++z) {
        if (useBlock) {
          // A slice is addressed by its tile plus a row y, so its offset inside the tile must be a
          // multiple of the row pitch. With a pitch of 768, offset 16000 moves to 16128, row 21.
          // Offset 16200 would round to 16896, past the tile, and so starts the next tile at 16384
          // with y 0.
          const uint64_t page = offset / kCilTileBytes * kCilTileBytes;
          uint64_t start = page + alignUp(offset - page, s->rowPitch);
          if (start >= page + kCilTileBytes) start = page + kCilTileBytes;
          offset = start;
          s->slices[z].y = static_cast<uint32_t>((offset % kCilTileBytes) / s->rowPitch);
        }
        if (offset > kMax32) return kCilLayoutTooLarge;
        s->slices[z].byteOffset = static_cast<uint32_t>(offset);
        offset += s->sliceSize;
      }
      if (isBlockSummary(r)) {
        s->sizeInUnits = s->sliceSize / kCilTileBytes;
      } else if (isPitchAligned(r)) {
        // A slice smaller than a tile gets the flag only when something else shares the
        // allocation. A lone small surface starts at offset 0 and needs no such handling.
        if (s->sliceSize < kCilTileBytes && several) s->flags |= kCilSubSmallSlice;
        s->sizeInUnits = s->sliceSize / 64;
      }
    }
  }
  *total = offset;
  return kCilLayoutOk;
}

// 16 KB tiles; levels smaller than a tile share the tiles of the mip tail.
uint32_t layoutTiled(CilResource* r, uint64_t* total) {
  const uint32_t levels = levelsOf(r), slices = slicesOf(r);
  const uint32_t b = r->bitsPerElement;
  const TailShape shape = tailShapeFor(b);
  const uint32_t tileW = 1u << shape.log2W, tileH = 1u << shape.log2H;
  const bool block = isBlock(r);
  const bool twoDSingle = r->dimension == kCilDimTex2D && r->arraySize == 1;
  const bool cube6 = r->dimension == kCilDimCube && r->arraySize == 6;
  // Despite the name this asks for power-of-two sides, not equal ones, on a single 2D image or a
  // six-face cube. When it is false every level is raised to the minimum size.
  bool square = (twoDSingle || cube6) && isPow2(r->width) && isPow2(r->height);
  // Only the last level's height decides, against both minimum sizes.
  const uint32_t lastH = levelDim(r->height, levels - 1);
  if (lastH < shape.minW || lastH < shape.minH) {
    if (is422(r) || (r->usage & kCilUsageStencil) || (r->layout & kCilLayoutSampleStorage)) {
      r->layout |= kCilLayoutMinLevelSize;
      if (r->dimension == kCilDimTex2D && levels > 1) square = false;
    } else {
      r->layout |= kCilLayoutSmallTail;
    }
  }
  const bool minSize = !square || (r->layout & kCilLayoutMinLevelSize);
  const uint32_t largest = isVolume(r) ? (r->width > r->height ? (r->width > r->depth ? r->width : r->depth)
                                                                : (r->height > r->depth ? r->height : r->depth))
                                       : (r->width > r->height ? r->width : r->height);
  // Length of the full mip chain down to 1: a largest side of 256 gives 9 levels. A resource with
  // one level has a chain of 1 whatever its size.
  const uint32_t chain = levels > 1 ? floorLog2(largest) + 1 : 1;
  uint32_t status = kCilLayoutOk;
  const bool hasTable = (r->colourGroup && r->colourGroup->autoClear) || (r->depthGroup && r->depthGroup->autoClear);

  // Per level: whole tiles per slice or packed log2 size; running offsets.
  uint64_t wholeTiles = 0;  // tiles of the whole-tile levels laid out so far
  uint64_t tailRows = 0;    // rows of the packed levels stacked so far
  uint32_t prevX = 0;
  uint64_t prevRows = 0;
  bool prevPacked = false;
  uint64_t end = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    // A level beyond the chain only changes the returned status. The layout still goes on and
    // stays filled in, unlike the too-large case, which stops.
    if (level >= chain || (isVolume(r) && level > 12) || level > 14) status = kCilLayoutOutsideChain;
    uint64_t o = levelDim(r->width, level), h = levelDim(r->height, level);
    const uint64_t d = isVolume(r) ? levelDim(r->depth, level) : slices;
    if (block) {
      if (o < 4) o = 4;
      if (h < 4) h = 4;
    }
    if (minSize) {
      if (o < shape.minW) o = shape.minW;
      if (h < shape.minH) h = shape.minH;
    }
    // One side larger than the tile is enough to need whole tiles. At 32 bits, 128 x 16 takes 2
    // whole tiles, 64 x 64 takes exactly one, and 64 x 32 is packed.
    const bool whole = o > tileW || h > tileH || (o == tileW && h == tileH);
    uint64_t tiles = 0;
    uint32_t lw = 0, lh = 0;
    if (whole) {
      tiles = ceilDiv(h, tileH) * ceilDiv(o, tileW);
    } else {
      lw = ceilLog2(o);
      lh = ceilLog2(h);
      // A single power-of-two 2D image takes a square in the tail with the longer side on both
      // axes, so a 32 x 8 level at 32 bits reserves 32 x 32.
      if (square && twoDSingle && lw != lh && !(lw == shape.log2W && lh == shape.log2H)) lw = lh = lw > lh ? lw : lh;
    }
    // For a block-compressed chain the final level goes next to the one before it instead of
    // below. Both are one 4x4 block by then, hence the step of 4 texels in x, and no further tail
    // rows are used.
    const bool lastOfChainBeside = square && block && r->dimension == kCilDimTex2D && !whole && prevPacked &&
                                   level == chain - 1 && level > 0;
    for (uint32_t slice = 0; slice < slices; ++slice) {
      CilSubresource* s = sub(r, slice, level);
      const uint32_t zCount = isVolume(r) ? s->sliceCount : 1;
      for (uint32_t zi = 0; zi < zCount; ++zi) {
        const uint64_t z = isVolume(r) ? zi : slice;
        if (z >= d) status = kCilLayoutOutsideChain;
        CilSliceRecord* rec = &s->slices[zi];
        uint64_t tile;
        if (whole) {
          tile = wholeTiles + z * tiles;
        } else {
          // Slices fill a tile row from left to right and then wrap to the next band. For 16 x 16
          // slices in a tile 64 wide, slice 5 lands at x = 80 mod 64 = 16, one band of 16 rows
          // down.
          uint64_t x = (z << lw) % tileW;
          uint64_t rows = tailRows + (z >> (shape.log2W - lw)) * (1ull << lh);
          if (lastOfChainBeside) {
            x = prevX + 4;
            rows = prevRows;
          }
          tile = wholeTiles + rows / tileH;
          rec->x = static_cast<uint32_t>(x);
          rec->y = static_cast<uint32_t>(rows % tileH);
          rec->log2Width = lw;
          rec->log2Height = lh;
          // Only the position of slice 0 is remembered, which is what the level placed beside it
          // needs.
          if (z == 0) {
            prevX = static_cast<uint32_t>(x);
            prevRows = rows;
          }
        }
        const uint64_t offset = tile * kCilTileBytes;
        if (offset > kMax32) return kCilLayoutTooLarge;
        rec->byteOffset = static_cast<uint32_t>(offset);
        end = offset + s->sliceSize;
      }
      s->sizeInUnits = static_cast<uint32_t>(tiles ? tiles : 1);
      // autoClearCoverage later takes the first subresource without this flag as the start of the
      // tail, so it must be set on whole-tile levels only.
      if (whole && hasTable) s->flags |= kCilSubCompanion;
      // A packed level is described by its rectangle in the tail instead of its tile-aligned
      // pitch. A resource with a single slice in total shares its tile with nothing and keeps the
      // pitch from computeGeometry.
      if (!whole && !(r->subresourceCount == 1 && s->sliceCount == 1)) {
        s->pitchInElements = 1u << lw;
        s->alignedHeight = 1u << lh;
        s->flags |= kCilSubSmallSlice;
      }
    }
    if (whole) {
      wholeTiles += tiles * d;
    } else if (!lastOfChainBeside) {
      // Advances by the bands used by all slices of the level. Six 16 x 16 slices in a tile 64
      // wide need two bands, so 32 rows.
      tailRows += ceilDiv(d << lw, tileW) * (1ull << lh);
    }
    prevPacked = !whole;
  }
  if (end > kMax32) return kCilLayoutTooLarge;
  *total = end;
  return status;
}

// Block formats in tiles count in 4x4 blocks once the tiles are placed.
void convertTiledBlocks(CilResource* r) {
  if (!isBlock(r) && !is422(r)) return;
  const uint32_t levels = levelsOf(r), slices = slicesOf(r);
  if (isBlock(r)) {
    r->bitsPerElement *= 16;
    r->state |= kCilStateBlockLinearDone;
  }
  const uint32_t b = r->bitsPerElement;
  const TileRow t = tileRowFor(b);
  for (uint32_t level = 0; level < levels; ++level) {
    for (uint32_t slice = 0; slice < slices; ++slice) {
      CilSubresource* s = sub(r, slice, level);
      const uint32_t w = levelDim(r->width, level), h = levelDim(r->height, level);
      s->width = isBlock(r) ? (w + 3) / 4 : static_cast<uint32_t>(alignUp(w, 2));
      s->height = isBlock(r) ? (h + 3) / 4 : h;
      s->pitchInElements = t.rowBytes * 8 / b * s->pitchInTiles;
      s->sizeInUnits = s->sliceSize >> 14;
      s->alignedHeight = s->rowPitch ? s->sliceSize / s->rowPitch : 0;
      for (uint32_t z = 0; z < s->sliceCount; ++z) {
        CilSliceRecord* rec = &s->slices[z];
        rec->sliceIndex = 0;
        if (isBlock(r)) {
          // Tail positions go from texels to blocks: x 32 becomes 8, and a log2 width of 5 becomes
          // 3. Packed levels are at least 4 texels on each side, so a nonzero log2 is 2 or more,
          // while zero marks a whole-tile slice and stays zero.
          rec->x /= 4;
          rec->y /= 4;
          if (rec->log2Width) rec->log2Width -= 2;
          if (rec->log2Height) rec->log2Height -= 2;
        }
      }
    }
  }
}

// Every subresource at offset 0 of its own allocation.
void ownAllocations(CilResource* r) {
  for (uint32_t i = 0; i < r->subresourceCount; ++i) {
    CilSubresource* s = &r->subresources[i];
    for (uint32_t z = 0; z < s->sliceCount; ++z) s->slices[z].byteOffset = 0;
  }
}

// Usage 0x1000 or 0x4000: every further subresource repeats the first.
void copiesOfFirst(CilResource* r) {
  const CilSubresource& first = r->subresources[0];
  for (uint32_t i = 1; i < r->subresourceCount; ++i) {
    CilSubresource* s = &r->subresources[i];
    // The structure assignment below also copies the slices pointer. Without saving and restoring
    // its own, each subresource would end up writing into the records of the first.
    CilSliceRecord* own = s->slices;
    const uint32_t mip = s->mipLevel;
    const uint32_t flags = s->flags & ~(kCilSubAllocationMask << kCilSubAllocationShift);
    *s = first;
    s->slices = own;
    s->mipLevel = mip;
    // The allocation index is cleared here and written later by cilComputeResourceLayout. The
    // odd-size flag is the only one kept from the subresource itself.
    s->flags = (first.flags & ~(kCilSubAllocationMask << kCilSubAllocationShift)) | (flags & kCilSubOddSize);
    for (uint32_t z = 0; z < s->sliceCount; ++z) {
      const uint32_t index = own[z].sliceIndex;
      own[z] = first.slices[z];
      own[z].sliceIndex = index;
      // Each copy lives in an allocation of its own, so it begins at offset 0.
      own[z].byteOffset = 0;
    }
  }
}

bool perSubresourceAllocations(const CilResource* r) {
  return (r->usage & (kCilUsageVideoTiled | kCilUsagePerSubresource | kCilUsageCopiesOfFirst)) != 0;
}

// Pitch-aligned video formats: planes below the first.
uint64_t videoSize(const CilResource* r) {
  const CilSubresource& first = r->subresources[0];
  const uint64_t h16 = alignUp(first.height, 16);
  // The row pitch of the first plane: the size grows with the rows, not with
  // the rows squared.
  const uint64_t s = first.rowPitch;
  const uint32_t f = r->format;
  // A full plane plus half as much again. With 1080 rows, rounded up to 1088, and a pitch of 1920
  // bytes, this is 3133440 bytes.
  if (f == 48 || f == 95 || f == 96 || f == 97) return h16 * s * 3 / 2;
  if ((f >= 100 && f <= 103) || f == 119) return h16 * s;
  if (f == 114) {
    // Counts tiles of 128 x 128: for 1920 x 1080, 15 columns plus 8 for the half-width part, times
    // 9 rows, is 207 tiles.
    const uint64_t c = ceilDiv(r->width, 128);
    return (c + ceilDiv(c, 2)) * ceilDiv(r->height, 128) * kCilTileBytes;
  }
  return h16 * 2 * s;
}

// Tiled video surface: a luma plane of 8-bit tiles and a half-size chroma
// plane of 16-bit tiles.
uint64_t videoTiledSize(const CilResource* r) {
  const uint64_t w = alignUp(r->width, 16), h = alignUp(r->height, 16);
  const uint64_t halfW = (w / 2) & ~7ull, halfH = (h / 2) & ~7ull;
  // For 1920 x 1080 the first plane takes 15 * 9 = 135 tiles. The second is 1920 bytes by 544
  // rows, so 8 * 9 = 72 tiles, which makes 207 in all.
  return kCilTileBytes * (ceilDiv(w, 128) * ceilDiv(h, 128) + ceilDiv(2 * halfW, 256) * ceilDiv(halfH, 64));
}

// The coverage word of the group whose auto-clear table covers the surface
// (the depth or stencil group first), or null.
uint32_t* tableCoverage(CilResource* r) {
  if (r->depthGroup && r->depthGroup->autoClear) return &r->depthGroup->autoClearCoverage;
  if (r->colourGroup && r->colourGroup->autoClear) return &r->colourGroup->autoClearCoverage;
  return nullptr;
}

uint32_t profileIdOf(const CilDevice* device) { return device && device->profile ? device->profile->ruleId : 0; }

// Depth compression: every subresource that has a tile of its own is
// compressed.
void depthCompression(CilResource* r, const CilDevice* device) {
  if (!device || !(r->usage & kCilUsageDepth) || !device->settings.ZTGDW_ZCompression) return;
  const CilDepthGroup* g = r->depthGroup;
  if (!g || !g->autoClear || !g->autoClearWanted) return;
  if ((r->layout & kCilLayoutCompressionOff) && (r->usage & kCilUsageTexture)) return;
  if (r->creation & kCilCreateKeepPitchAligned) return;
  if (r->format == 55 && profileIdOf(device) == 23) return;
  for (uint32_t i = 0; i < r->subresourceCount; ++i) {
    CilSubresource* s = &r->subresources[i];
    if (!(s->flags & kCilSubSmallSlice)) s->flags |= kCilSubCompressed;
  }
  if (r->allocations) r->allocations[0].flags |= kCilAllocRecordCompressed;
}

// The part of the surface an auto-clear table covers (tiled layouts).
void autoClearCoverage(CilResource* r, const CilDevice* device, uint64_t total) {
  uint32_t* coverage = tableCoverage(r);
  // Without the flag the first level is not made of whole tiles, so no part is covered by the
  // table. The coverage word is left as it was and the forced auto-clear state is dropped.
  if (!coverage || !(r->subresources[0].flags & kCilSubCompanion)) {
    r->state &= ~kCilStateForceAutoClear;
    return;
  }
  const CilSubresource* packed = nullptr;
  for (uint32_t i = 0; i < r->subresourceCount && !packed; ++i) {
    if (!(r->subresources[i].flags & kCilSubCompanion)) packed = &r->subresources[i];
  }
  // Coverage normally ends where the tail begins. A 128 x 128 surface at 32 bits with all its
  // levels has 4 + 1 whole tiles, so it covers 81920 bytes. Textures on this chip class cover the
  // whole size rounded up to a tile instead.
  const bool class14Texture = device && cilChipClassOf(device) == kCilChipClass14 && (r->usage & kCilUsageTexture);
  if (packed && !class14Texture) {
    *coverage = packed->slices[0].byteOffset;
  } else {
    *coverage = static_cast<uint32_t>(alignUp(total, kCilTileBytes));
  }
}

}  // namespace

// Derives everything that follows from the format and usage: layout bits, tiling, bits per
// element, class code and sample pattern. Apart from the depth-stencil field and the tiling
// choice, format bits are only added, so bits set at creation survive.
void cilDeriveResourceFlags(CilResource* r) {
  const uint32_t f = r->format;
  uint32_t layout = r->layout;
  if (cilFormatIsBlockCompressed(f)) layout |= kCilLayoutBlockCompressed;
  else if (f == 68 || f == 69) layout |= kCilLayoutPacked422;
  else if (cilFormatIsVideo(f)) layout |= kCilLayoutVideo;
  else if (cilFormatIs96Bit(f)) layout |= kCilLayout96Bit;
  if (cilFormatIsClass29(f)) layout |= kCilLayoutSrgb;
  if ((f == 20 || f == 133) && (r->usage & kCilUsageDepth)) layout |= kCilLayoutWide64;
  if (cilFormatIsClassA(f)) layout |= 0x10000u;
  else if (cilFormatIsClassB(f)) layout |= 0x20000u;
  if (cilFormatIsClassC(f)) layout |= 0x4000000u;
  if (cilFormatIsClassD(f)) layout |= 0x10000000u;
  // This 4-bit field is replaced, not merged, so that a class left from an earlier call cannot mix
  // with the new one.
  layout = (layout & ~(0xFu << 19)) | ((cilDepthStencilClass(f) & 0xF) << 19);
  // chooseLayout reads the resource's own layout bits, so the format bits must be stored before it
  // is called. The element size below in turn depends on the tiling it chooses.
  r->layout = layout;
  r->layout = chooseLayout(r);

  const bool tiled = isTiled(r);
  // A 96-bit element takes 128 bits inside a tile, so pitches and tail shape are computed for 128.
  if (tiled && (r->layout & kCilLayout96Bit)) {
    r->bitsPerElement = 128;
  } else if ((f == 148 || (r->layout & kCilLayoutWide64)) && (tiled || isPitchAligned(r))) {
    r->bitsPerElement = 32;
  } else {
    r->bitsPerElement = cilBitsPerElement(f);
    // Outside tiles one element is a whole 4x4 block. In tiles the value stays per texel until
    // convertTiledBlocks has run.
    if (isBlock(r) && !tiled) r->bitsPerElement *= 16;
  }
  if (r->allocations) r->allocations[0].classCode = classCodeFor(r, r->allocations[0].classCode);
  const uint32_t pattern = r->sampleCount == 4 ? 1 : 7;
  if (r->colourGroup) r->colourGroup->samplePattern = pattern;
  if (r->depthGroup) r->depthGroup->samplePattern = pattern;
}

namespace {

// Allocation size and slice offsets by the resource's kind and layout.
uint32_t layoutAllocation(CilResource* r, const CilDevice* device, uint64_t* total) {
  uint32_t status = kCilLayoutOk;
  if (isBuffer(r)) {
    status = layoutLinear(r, total);
    const uint64_t size = *total;
    // On this chip class a texture buffer above 128 KB whose number of 16-byte units is no power
    // of two is enlarged to a multiple of 256 KB. 200000 bytes hold 12500 units, so the size
    // becomes 262144.
    if (status == kCilLayoutOk && device && cilChipClassOf(device) == kCilChipClass14 &&
        (r->usage & kCilUsageTexture) && size > 128 * 1024 && !isPow2(size / 16)) {
      *total = alignUp(size, 256 * 1024);
    }
    return status;
  }
  if (isBlockSummary(r)) return layoutLinear(r, total);
  if (r->usage & kCilUsageVideoTiled) {
    ownAllocations(r);
    *total = videoTiledSize(r);
    return kCilLayoutOk;
  }
  if (r->usage & kCilUsageSizeWxHxA) {
    status = layoutLinear(r, total);
    *total = static_cast<uint64_t>(r->width) * r->height * r->arraySize;
    return status;
  }
  if (isPitchAligned(r) && (r->layout & kCilLayoutVideo)) {
    status = layoutLinear(r, total);
    ownAllocations(r);
    *total = videoSize(r);
    return status;
  }
  if (isTiled(r)) {
    // Only the too-large result stops here. A level outside the chain is still converted and
    // measured, and its status is passed on at the end.
    status = layoutTiled(r, total);
    if (status == kCilLayoutTooLarge) return status;
    convertTiledBlocks(r);
    if (r->usage & (kCilUsagePerSubresource | kCilUsageCopiesOfFirst)) {
      // Must come after the conversion to blocks so that the copies take the converted values, and
      // before the coverage is taken from the flags and offsets.
      copiesOfFirst(r);
      const CilSubresource& first = r->subresources[0];
      // One allocation holds only the first subresource, so its size is the end of that
      // subresource's last slice.
      const CilSliceRecord& last = first.slices[first.sliceCount - 1];
      *total = static_cast<uint64_t>(last.byteOffset) + first.sliceSize;
    }
    autoClearCoverage(r, device, *total);
    return status;
  }
  status = layoutLinear(r, total);
  if (status == kCilLayoutOk && isPitchAligned(r) && (r->usage & (kCilUsagePerSubresource | kCilUsageCopiesOfFirst))) {
    copiesOfFirst(r);
    *total = r->subresources[0].sliceSize * static_cast<uint64_t>(r->subresources[0].sliceCount);
  }
  return status;
}

// A table's private data: an allocation of the table's class without a
// resource, placed like the resource.
void writeTablePrivateData(const CilResource* r, CilDevice* device, void* privateData, uint32_t size, uint32_t kind) {
  CilAllocDesc desc = {};
  desc.size = size;
  desc.placement = r->placement;
  desc.kind = kind;
  desc.privateData = privateData;
  desc.instanceCount = 1;
  cilBuildAllocationPrivateData(device, &desc);
}

}  // namespace

// Derives the flags, then the geometry, then the offsets and total, and finally fills the
// allocation record and private data. Each step reads what the one before stored, so the order is
// fixed. A status of kCilLayoutOutsideChain comes back with the layout complete, while invalid and
// too-large results return before the record is written.
uint32_t cilComputeResourceLayout(CilResource* r, CilDevice* device, void* privateData) {
  // Zero sizes would break later steps: the pitch code divides by the bits per element, and
  // layoutTiled takes levels - 1.
  if (r->width == 0 || r->height == 0 || r->depth == 0 || r->mipLevels == 0 || r->arraySize == 0 ||
      cilBitsPerElement(r->format) == 0 || !r->subresources) {
    return kCilLayoutInvalid;
  }
  cilDeriveResourceFlags(r);
  uint32_t status = computeGeometry(r);
  if (status != kCilLayoutOk) return status;
  uint64_t total = 0;
  status = layoutAllocation(r, device, &total);
  if (status == kCilLayoutTooLarge || total > kMax32) return kCilLayoutTooLarge;
  depthCompression(r, device);
  if (perSubresourceAllocations(r)) {
    for (uint32_t i = 0; i < r->subresourceCount; ++i) {
      // The index is written over whatever the field held, after copiesOfFirst has cleared it, so
      // that subresource i names allocation i.
      r->subresources[i].flags = (r->subresources[i].flags & ~(kCilSubAllocationMask << kCilSubAllocationShift)) | (i << kCilSubAllocationShift);
    }
    // In this case allocations must hold one record per subresource, since the loop writes to each
    // of them.
    if ((r->usage & kCilUsageCopiesOfFirst) && r->allocations) {
      for (uint32_t i = 0; i < r->subresourceCount; ++i) r->allocations[i].allocationIndex = i;
    }
  }
  if (r->allocations) {
    r->allocations[0].size = static_cast<uint32_t>(total);
    r->allocations[0].resource = r;
    r->allocationRecordCount = 1;
  }
  // With either pointer null only the resource itself is laid out, and no private data is written.
  if (device && privateData) {
    CilAllocDesc desc = {};
    desc.size = static_cast<uint32_t>(total);
    desc.placement = r->placement;
    // With one GPU this is always 0. With several, the multi-GPU creation bit is moved down by 9
    // places.
    desc.keepPlacement = device->gpuCount > 1 ? (r->creation & kCilCreateMultiGpu) >> 9 : 0;
    desc.resource = r;
    desc.privateData = privateData;
    desc.instanceCount = r->instanceCount;
    cilBuildAllocationPrivateData(device, &desc);
  }
  return status;
}

// Needs the finished layout, since it reads slice sizes, the small-slice flags and the group's
// coverage. table and privateData are independent: the record is filled when table is given, the
// private data only when there is also a device.
HRESULT cilLayoutAutoClearTable(CilResource* r, CilAllocationRecord* table, CilDevice* device, void* privateData) {
  // The shift sets the ratio of surface to table: one table byte per 256 bytes for depth, one per
  // 512 for colour. A 65536-byte slice needs 256 or 128 bytes.
  const uint32_t k = r->depthGroup ? 8 : 9;
  const uint32_t levels = levelsOf(r), slices = slicesOf(r);
  uint64_t sum = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    // The tail starts at the same level in all slices, so slice 0 answers for them, and the levels
    // after it get no entries.
    if (sub(r, 0, level)->flags & kCilSubSmallSlice) break;
    for (uint32_t slice = 0; slice < slices; ++slice) {
      CilSubresource* s = sub(r, slice, level);
      const uint32_t size = ((s->sliceSize >> k) + 31) & ~31u;
      if (table && table->entries) {
        // Entries are indexed by the position of the subresource in the resource's array, so the
        // entry array needs as many elements as there are subresources.
        table->entries[s - r->subresources] = CilTableEntry{static_cast<uint32_t>(sum), size};
      }
      // Each depth slice of a volume level takes its own part, though the entry records only the
      // first offset and the size of one.
      sum += static_cast<uint64_t>(s->sliceCount) * size;
    }
  }
  const uint32_t coverage = r->depthGroup ? r->depthGroup->autoClearCoverage
                          : r->colourGroup ? r->colourGroup->autoClearCoverage : 0;
  uint64_t unit = 32;
  const bool colourOnly = !r->depthGroup && r->colourGroup;
  if (colourOnly && device && device->caps && (device->caps->flags & kCilCapsDoubledAutoClear) && !antiAliased(r) &&
      !(r->layout & kCilLayoutSampleStorage)) {
    unit = 64;
    r->colourGroup->doubledTable = 1;
  }
  // The covered bytes are scaled down and counted in 32-byte units. A colour coverage of 81920
  // gives 160 bytes, 5 units, hence 160, or 320 when the table is doubled. Resources made of
  // copies need that much for each array slice.
  uint64_t size = ((coverage >> k) + 31) / 32 * unit * ((r->usage & kCilUsageCopiesOfFirst) ? r->arraySize : 1);
  // A surface whose first level shares a tile covers nothing by its
  // coverage; the table still holds its own entries, and is never empty.
  if (size < sum) size = alignUp(sum, 32);
  if (size == 0) size = 32;
  if (size > kMax32) return static_cast<HRESULT>(kCilLayoutTooLarge);
  if (table) {
    table->size = static_cast<uint32_t>(size);
    table->classCode = kCilClassAutoClearTable;
    table->resource = r;
  }
  if (!device || !privateData) return kCilLayoutOk;
  writeTablePrivateData(r, device, privateData, static_cast<uint32_t>(size), kCilClassAutoClearTable);
  return kCilLayoutOk;
}

// Sizes the table and marks the subresources that use it. On failure it sets the no-auto-clear
// flags and returns kCilMsaaTableFailed without touching the table's size or the private data, so
// the caller can go on without a table.
HRESULT cilBuildMsaaTable(CilResource* r, CilDevice* device, CilAllocationRecord* table, void* privateData) {
  const uint32_t levels = levelsOf(r), slices = slicesOf(r);
  const uint32_t b = r->bitsPerElement;
  uint32_t failedLevel = 0;
  // Elements under 9 bits, or a first level that shares its tile, rule the table out before the
  // loop starts.
  bool failed = b < 9 || (r->subresources[0].flags & kCilSubSmallSlice);
  uint64_t sum = 0;
  for (uint32_t level = 0; level < levels && !failed; ++level) {
    if (sub(r, 0, level)->flags & kCilSubSmallSlice) break;
    const uint64_t slice0 = sub(r, 0, level)->sliceSize;
    // The general case is one byte per 128 samples: a 65536-byte slice at 32 bits with 4 samples
    // has 16384 elements and needs 512 bytes. 16-bit surfaces use half that rate, so 32768
    // elements with 4 samples also need 512.
    const uint64_t c = b == 16 ? slice0 * r->sampleCount / 512 : slice0 * 8 / b * r->sampleCount / 128;
    // The limit applies to the first level over all its slices, with the sum rounded down to a
    // multiple of 8 first. It is tested before the level's flags are set.
    if (level == 0 && ((c * slices) & ~7ull) > 0x1ffff8) {
      failed = true;
      failedLevel = level;
      break;
    }
    for (uint32_t slice = 0; slice < slices; ++slice) {
      CilSubresource* s = sub(r, slice, level);
      s->flags |= kCilSubMsaaTable;
      if (table && table->entries) {
        table->entries[s - r->subresources] = CilTableEntry{static_cast<uint32_t>(sum), static_cast<uint32_t>(c)};
      }
      sum += c;
    }
  }
  // An empty table also counts as a failure, as does a sum that does not fit the 32-bit size.
  if (!failed && (sum == 0 || sum > kMax32)) failed = true;
  if (failed) {
    for (uint32_t level = failedLevel; level < levels; ++level) {
      for (uint32_t slice = 0; slice < slices; ++slice) sub(r, slice, level)->flags |= kCilSubNoAutoClear;
    }
  }
  if (r->usage & kCilUsageCopiesOfFirst) {
    // Only the first subresource can use auto-clear when the others are copies in allocations of
    // their own. This is set whether or not the table was built.
    for (uint32_t i = 1; i < r->subresourceCount; ++i) r->subresources[i].flags |= kCilSubNoAutoClear;
  }
  if (failed) return kCilMsaaTableFailed;
  if (table) {
    table->size = static_cast<uint32_t>(sum);
    table->classCode = kCilClassMsaaTable;
    table->resource = r;
  }
  if (device && privateData) {
    writeTablePrivateData(r, device, privateData, static_cast<uint32_t>(sum), kCilClassMsaaTable);
  }
  return kCilLayoutOk;
}

}  // namespace zticd
