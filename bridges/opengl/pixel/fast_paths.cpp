// Fast paths of the pipeline builder for 8-bit colour and plain depth
// traffic without pixel-transfer work: draws through the context's byte
// lookup tables, reads whose fetch writes the target's bytes, and texture
// transfers chained from byte-wise stages; with the lookup tables' fills
// and the picking stages of the fast draws. A selector that declines leaves
// the transfer as it was.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "context/gl_context.h"
#include "context/icd_services.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/drawable_queries.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

constexpr int kEntries = 256;
constexpr uint32_t kTableBytes = kEntries * sizeof(float);

// True when v is 2^n - 1 for some n >= 1.
inline bool allOnes(uint32_t v) { return v != 0 && (v & (v + 1)) == 0; }

bool allocateTables(GlContext* gc, float* (&tables)[4]) {
  for (float*& p : tables) {
    if (!p) p = static_cast<float*>(icdAlloc(gc, kTableBytes));
    if (!p) return false;
  }
  return true;
}

// A short list built aside and installed only when the selector accepts.
struct ShortList {
  PxStageFn stages[kPxStageSlots];
  int32_t count = 0;
  void add(PxStageFn s) {
    if (count < kPxStageSlots) stages[count++] = s;
  }
  void installInto(PixelTransfer* t) const {
    t->stageCount = count;
    for (int32_t i = 0; i < count; ++i) t->stages[i] = stages[i];
  }
};

void copyPicked(const PixelTransfer* t, const void* in, void* out, int32_t pixelBytes) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  int32_t k = 0;
  for (int64_t pos = 0; pos < t->spanPixels; ++k) {
    std::memmove(d + static_cast<ptrdiff_t>(k) * pixelBytes, s + pos * pixelBytes, static_cast<size_t>(pixelBytes));
    const int32_t run = pxZoomRun(t, k);
    pos += run < 1 ? 1 : run;  // a run below 1 would never reach the span's end
  }
}

void setCurrent(GlContext* gc, float* const* tables) {
  for (int c = 0; c < 4; ++c) gc->pixel.lookupTables.current[c] = tables[c];
}

// ---- texture fast path ----

enum Family { kNoFamily, kRgba8, kBgra8, kArgb8, kArgb8Rev, kRgb8, kBgr8, kRgb16, kRgba16 };
// The fill stage of a family by the target's base format; `refuse` when
// this base format has no fast path with the family.
PxStageFn const kRefuse = reinterpret_cast<PxStageFn>(1);

PxStageFn fillStage(Family f, int32_t base) {
  int col;
  switch (base) {
    case GL_ALPHA: col = 0; break;
    case GL_RGB: col = 1; break;
    case GL_LUMINANCE: col = 2; break;
    case GL_LUMINANCE_ALPHA: col = 3; break;
    case GL_INTENSITY: col = 4; break;
    default: return nullptr;  // GL_RGBA needs no fill
  }
  static const PxStageFn kFill[][5] = {
      {nullptr, nullptr, nullptr, nullptr, nullptr},
      {pxBytesAlphaFromRgba8, pxBytesRgbFromRgba8, pxBytesLuminanceFromRgba8, pxBytesLuminanceAlphaFromRgba8,
       pxBytesIntensityFromRgba8},
      {pxBytesAlphaFromRgba8, pxBytesRgbFromRgba8, pxBytesLuminanceFromBgra8, pxBytesLuminanceAlphaFromBgra8,
       pxBytesIntensityFromBgra8},
      {pxBytesAlphaFromArgb8, pxBytesRgbFromArgb8, pxBytesLuminanceFromArgb8, pxBytesLuminanceAlphaFromArgb8,
       pxBytesIntensityFromArgb8},
      {pxBytesAlphaFromArgb8, pxBytesRgbFromArgb8, pxBytesLuminanceFromArgb8Rev, pxBytesLuminanceAlphaFromArgb8Rev,
       pxBytesIntensityFromArgb8Rev},
      {nullptr, nullptr, pxBytesLuminanceFromRgb8, nullptr, pxBytesLuminanceFromRgb8},
      {nullptr, nullptr, pxBytesLuminanceFromBgr8, nullptr, pxBytesLuminanceFromBgr8},
      {nullptr, nullptr, kRefuse, nullptr, kRefuse},
      {kRefuse, kRefuse, kRefuse, kRefuse, kRefuse},
  };
  return kFill[f][col];
}

// Target types: the two byte layouts share rows.
constexpr int32_t kByteLayout = -1;

struct TextureRow {
  int32_t srcFormat, srcType, targetFormat, targetType;
  bool gather;
  PxStageFn stage1, stage2;
  Family family;
};

const TextureRow kTextureRows[] = {
    {GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, true, pxEncodeDxt1RgbRows, nullptr, kNoFamily},
    {GL_RGB, GL_UNSIGNED_BYTE, GL_RGBA, kByteLayout, false, pxBytesRgbxFromRgb8, nullptr, kRgb8},
    {GL_RGB, GL_UNSIGNED_BYTE, GL_BGRA, kByteLayout, false, pxBytesBgrxFromRgb8, nullptr, kRgb8},
    {GL_RGB, GL_UNSIGNED_BYTE, GL_BGR, GL_UNSIGNED_SHORT_5_6_5_REV, false, pxBytes565FromRgb8, nullptr, kRgb8},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_RGB, GL_UNSIGNED_BYTE, false, pxBytesBgrFromRgb8, nullptr, kNoFamily},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, true, pxBytesBgrFromRgb8, pxEncodeDxt1RgbRows, kNoFamily},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_RGBA, kByteLayout, false, pxBytesBgrxFromRgb8, nullptr, kBgr8},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_BGRA, kByteLayout, false, pxBytesRgbxFromRgb8, nullptr, kBgr8},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_BGR, GL_UNSIGNED_SHORT_5_6_5_REV, false, pxBytes565FromBgr8, nullptr, kBgr8},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, kByteLayout, false, pxBytesRgbFromRgba8Drop, nullptr, kNoFamily},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, true, pxBytesRgbFromRgba8Drop, pxEncodeDxt1RgbRows, kNoFamily},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, kByteLayout, false, nullptr, nullptr, kRgba8},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, kByteLayout, false, pxBytesBgraFromRgba8, nullptr, kRgba8},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, pxBytes4444FromBgra8, nullptr, kRgba8},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, pxBytes1555FromBgra8, nullptr, kRgba8},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, pxBytes4444FromRgba8, nullptr, kRgba8},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, pxBytes1555FromRgba8, nullptr, kRgba8},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, 0x2FFFFF, true, pxEncodeDxt1RgbaRows, nullptr, kNoFamily},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, 0x3FFFFF, true, pxEncodeDxt3Rows, nullptr, kNoFamily},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, 0x4FFFFF, true, pxEncodeDxt5Rows, nullptr, kNoFamily},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_UNSIGNED_BYTE, false, pxBytesRedFromRgba8, nullptr, kNoFamily},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_INTENSITY, GL_UNSIGNED_BYTE, false, pxBytesRedFromRgba8, nullptr, kNoFamily},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, kByteLayout, false, pxBytesBgraFromRgba8, nullptr, kBgra8},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, kByteLayout, false, nullptr, nullptr, kBgra8},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, pxBytes4444FromRgba8, nullptr, kBgra8},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, pxBytes1555FromRgba8, nullptr, kBgra8},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, pxBytes4444FromBgra8, nullptr, kBgra8},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, pxBytes1555FromBgra8, nullptr, kBgra8},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, kByteLayout, false, nullptr, nullptr, kRgba8},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, kByteLayout, false, pxBytesBgraFromRgba8, nullptr, kRgba8},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, kByteLayout, false, pxBytesBgraFromRgba8, nullptr, kBgra8},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, kByteLayout, false, nullptr, nullptr, kBgra8},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, kByteLayout, false, pxBytesBgraFromArgb8, nullptr, kArgb8},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_BGRA, kByteLayout, false, pxBytesRgbaFromArgb8, nullptr, kArgb8},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, kByteLayout, false, pxBytesRgbaFromArgb8, nullptr, kArgb8Rev},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, GL_BGRA, kByteLayout, false, pxBytesBgraFromArgb8, nullptr, kArgb8Rev},
    {GL_RGB, GL_UNSIGNED_SHORT, GL_RGBA, kByteLayout, false, pxBytesRgbxFromRgb16, nullptr, kRgb16},
    {GL_RGB, GL_UNSIGNED_SHORT, GL_BGRA, kByteLayout, false, pxBytesBgrxFromRgb16, nullptr, kRgb16},
    {GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, kByteLayout, false, pxBytesRgbaFromRgba16, nullptr, kRgba16},
    {GL_RGBA, GL_UNSIGNED_SHORT, GL_BGRA, kByteLayout, false, pxBytesBgraFromRgba16, nullptr, kRgba16},
    {GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE, 0x5FFFFF, true, pxEncodeOneChannelRows, nullptr, kNoFamily},
    {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, 0x7FFFFF, true, pxEncodeTwoChannelRows, nullptr,
     kNoFamily},
    {GL_LUMINANCE, GL_BYTE, GL_LUMINANCE, 0x6FFFFF, true, pxEncodeSignedOneChannelRows, nullptr, kNoFamily},
    {GL_LUMINANCE_ALPHA, GL_BYTE, GL_LUMINANCE_ALPHA, 0x8FFFFF, true, pxEncodeSignedTwoChannelRows, nullptr,
     kNoFamily},
};

bool targetTypeMatches(int32_t rowType, int32_t type) {
  if (rowType == kByteLayout) return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_INT_8_8_8_8_REV;
  return rowType == type;
}

bool formatConversion(PixelTransfer* t, const PixelPathSetup* s) {
  if (s->pickSource || s->colorTransfer || s->indexTransfer || s->imaging || s->srcMisaligned ||
      s->targetMisaligned || s->clamp)
    return false;
  if (t->srcType == t->targetType && t->srcFormat == t->targetFormat && !s->expandSource && !s->selectTarget &&
      !s->fillBase) {
    t->stageCount = 0;
    return true;
  }
  for (const TextureRow& row : kTextureRows) {
    if (row.srcFormat != t->srcFormat || row.srcType != t->srcType || row.targetFormat != t->targetFormat ||
        !targetTypeMatches(row.targetType, t->targetType))
      continue;
    ShortList list;
    if (row.gather && t->width < t->srcRowLength) list.add(pxGatherFourRows);
    if (s->fillBase && row.family != kNoFamily) {
      const PxStageFn fill = fillStage(row.family, t->targetBaseFormat);
      if (fill == kRefuse) return false;
      if (fill) list.add(fill);
    }
    if (row.stage1) list.add(row.stage1);
    if (row.stage2) list.add(row.stage2);
    list.installInto(t);
    return true;
  }
  return false;
}

inline bool exactly(float v, float want) { return v == want; }  // a NaN is never equal

bool luminanceScaling(GlContext* gc, PixelTransfer* t, const PixelPathSetup* s) {
  if (s->pickSource || s->indexTransfer || s->imaging || s->srcMisaligned || s->targetMisaligned || !s->colorTransfer)
    return false;
  const PixelTransferState& x = gc->pixel.transfer;
  if (exactly(x.scale[kPixelRed], 1.0f) || x.mapColor) return false;
  for (int c = 0; c < 4; ++c)
    if (!exactly(x.bias[c], 0.0f)) return false;
  if (!exactly(x.scale[kPixelGreen], 1.0f) || !exactly(x.scale[kPixelBlue], 1.0f) ||
      !exactly(x.scale[kPixelAlpha], 1.0f))
    return false;
  if (t->srcFormat != GL_LUMINANCE || t->targetFormat != GL_LUMINANCE) return false;
  PxStageFn stage = nullptr;
  if (t->srcType == GL_UNSIGNED_SHORT && t->targetType == GL_UNSIGNED_SHORT) stage = pxScaleLuminance16;
  if (t->srcType == GL_UNSIGNED_SHORT && t->targetType == GL_UNSIGNED_BYTE) stage = pxScaleLuminance16To8;
  if (t->srcType == GL_UNSIGNED_BYTE && t->targetType == GL_UNSIGNED_SHORT) stage = pxScaleLuminance8To16;
  if (t->srcType == GL_UNSIGNED_BYTE && t->targetType == GL_UNSIGNED_BYTE) stage = pxScaleLuminance8;
  if (!stage) return false;
  t->stageCount = 1;
  t->stages[0] = stage;
  return true;
}

}  // namespace

bool pxSelectDrawFastPath(GlContext* gc, PixelTransfer* t, PixelPathSetup* setup) {
  if (setup->imaging || t->targetSurface) return false;
  const bool direct = t->srcPlain && setup->zoomAtLeastOne;
  const bool small = setup->zoomAtMostOne != 0;
  PxLookupTables& tables = gc->pixel.lookupTables;
  if (t->srcType == GL_UNSIGNED_BYTE) {
    PxStageFn pick = nullptr;
    PxStoreFn store = nullptr;
    if (t->srcFormat == GL_COLOR_INDEX) {
      if (!tables.indexToColorValid && !pxFillIndexLookupTables(gc, &tables)) return false;
      setCurrent(gc, tables.indexToColor);
      pick = pxPickBytes;
      store = small ? pxDrawSpanIndex8 : pxDrawSpanIndex8Zoom;
    } else if (t->srcFormat == GL_RGB || t->srcFormat == GL_RGBA) {
      const Visual& v = gc->visual;
      if (v.redBits != 8 || v.greenBits != 8 || v.blueBits != 8) return false;
      if (setup->colorTransfer) {
        if (!tables.transferValid && !pxFillTransferLookupTables(&tables, gc)) return false;
        setCurrent(gc, tables.transfer);
      } else {
        setCurrent(gc, gc->pixel.lookup);
      }
      const bool rgb = t->srcFormat == GL_RGB;
      pick = rgb ? pxPickRgb8 : pxPickRgba8;
      store = rgb ? (small ? pxDrawSpanRgb8 : pxDrawSpanRgb8Zoom) : (small ? pxDrawSpanRgba8 : pxDrawSpanRgba8Zoom);
    } else {
      return false;
    }
    t->stageCount = 0;
    if (!direct) pxAppendStage(t, pick);
    t->store = store;
    return true;
  }
  if (t->srcType == GL_UNSIGNED_INT && t->srcFormat == GL_DEPTH_COMPONENT && !setup->colorTransfer) {
    // The depth buffer's stored field and its fragment range both have to
    // be all ones below their shifts.
    const SwDrawableBuffers* b = pxDrawBuffers(gc);
    if (!b || !allOnes(b->depth.mask >> (b->depth.shift & 31)) || !allOnes(b->depth.zMax >> (b->depth.zShift & 31)))
      return false;
    t->stageCount = 0;
    t->store = small ? pxDrawSpanDepth : pxDrawSpanDepthZoom;
    return true;
  }
  return false;
}

bool pxSelectReadFastPath(PixelTransfer* t, PixelPathSetup* setup, GlContext* gc) {
  if (setup->imaging || setup->colorTransfer || setup->indexTransfer) return false;
  const bool surface = t->srcSurface != nullptr;
  const int32_t sf = t->srcSurfaceFormat, st = t->srcSurfaceType;
  if (surface && (sf == GL_STENCIL_INDEX || sf == GL_DEPTH_COMPONENT) && st != GL_FLOAT) return false;
  const bool bgra8 = surface && sf == GL_BGRA && st == GL_UNSIGNED_BYTE;
  PxFetchFn fetch = nullptr;
  switch (t->targetType) {
    case GL_UNSIGNED_INT_8_8_8_8_REV:
      if (t->targetFormat == GL_BGRA && bgra8) fetch = pxFetchSpanRgba8ToRgba8;
      break;
    case GL_UNSIGNED_BYTE:
      if (t->targetFormat == GL_RGB && bgra8) fetch = pxFetchSpanBgrx8ToRgb8;
      if (t->targetFormat == GL_RGBA && bgra8) fetch = pxFetchSpanBgra8ToRgba8;
      break;
    case GL_UNSIGNED_INT:
      // The raw read shifts the stored field up to bit 31: the field of the
      // depth buffer read must be all ones below its shift.
      if (t->targetFormat == GL_DEPTH_COMPONENT && !surface) {
        const SwDrawableBuffers* b = pxReadBuffers(gc);
        if (b && allOnes(b->depth.mask >> (b->depth.shift & 31))) fetch = pxReadSpanDepthRaw;
      }
      break;
    case GL_FLOAT:
      if (t->targetFormat == GL_STENCIL_INDEX && surface && sf == GL_STENCIL_INDEX) fetch = pxFetchFloatScaledToBufferMax;
      if (t->targetFormat == GL_DEPTH_COMPONENT && surface && sf == GL_DEPTH_COMPONENT) fetch = pxFetchFloatComponents;
      break;
    default:
      break;
  }
  if (!fetch) return false;
  t->stageCount = 0;
  t->fetch = fetch;
  return true;
}

bool pxSelectTextureFastPath(GlContext* gc, PixelTransfer* t, PixelPathSetup* setup) {
  if (setup->operation != 5) return false;
  return formatConversion(t, setup) || luminanceScaling(gc, t, setup);
}

void pxPickBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { copyPicked(t, in, out, 1); }
void pxPickRgb8(GlContext*, PixelTransfer* t, const void* in, void* out) { copyPicked(t, in, out, 3); }
void pxPickRgba8(GlContext*, PixelTransfer* t, const void* in, void* out) { copyPicked(t, in, out, 4); }

void pxFillBufferLookupTables(GlContext* gc) {
  float** table = gc->pixel.lookup;
  for (int k = 0; k < kGcLookupTables; ++k)
    if (!table[k]) return;
  const SwColorBufferAccess* a = pxDrawColorAccess(gc);
  const float max[4] = {a ? a->redMax : 0.0f, a ? a->greenMax : 0.0f, a ? a->blueMax : 0.0f, a ? a->alphaMax : 0.0f};
  float step[4];
  for (int c = 0; c < 4; ++c) step[c] = static_cast<float>(static_cast<double>(max[c]) / 255.0);
  const int32_t bits = pxDrawIndexBits(gc);
  const uint32_t indexMask = bits >= 32 ? 0xFFFFFFFFu : (1u << (bits < 0 ? 0 : bits)) - 1u;
  for (int i = 0; i < kEntries; ++i) {
    for (int c = 0; c < 4; ++c) table[c][i] = static_cast<float>(i * static_cast<double>(step[c]));
    table[4][i] = static_cast<float>(static_cast<uint32_t>(i) & indexMask);
  }
}

bool pxFillTransferLookupTables(PxLookupTables* tables, GlContext* gc) {
  if (!allocateTables(gc, tables->transfer)) return false;
  tables->transferValid = 1;
  const PixelTransferState& x = gc->pixel.transfer;
  for (int c = 0; c < 4; ++c) {
    const PixelMap& m = gc->pixel.maps[GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I + c];
    const float* map = x.mapColor && m.count > 0 && m.entries ? static_cast<const float*>(m.entries) : nullptr;
    const int32_t last = map ? m.count - 1 : 0;
    for (int i = 0; i < kEntries; ++i) {
      const float v0 = static_cast<float>(i / 255.0);
      float v = static_cast<float>(static_cast<double>(v0) * x.scale[c] + x.bias[c]);
      if (map) {
        const double n = std::nearbyint(static_cast<double>(v) * last);  // ties to even
        v = map[!(n > 0.0) ? 0 : (n >= last ? last : static_cast<int32_t>(n))];
      } else {
        v = v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
      }
      tables->transfer[c][i] = static_cast<float>(static_cast<double>(v) * 255.0);
    }
  }
  return true;
}

bool pxFillIndexLookupTables(GlContext* gc, PxLookupTables* tables) {
  if (!allocateTables(gc, tables->indexToColor)) return false;
  tables->indexToColorValid = 1;
  const PixelTransferState& x = gc->pixel.transfer;
  const int32_t shift = x.indexShift % 32;
  const double f = shift >= 0 ? std::ldexp(1.0, shift) : 1.0 / std::ldexp(1.0, -shift);
  for (int c = 0; c < 4; ++c) {
    const PixelMap& m = gc->pixel.maps[GL_PIXEL_MAP_I_TO_R - GL_PIXEL_MAP_I_TO_I + c];
    const float* map = m.count > 0 && m.entries ? static_cast<const float*>(m.entries) : nullptr;
    for (int i = 0; i < kEntries; ++i) {
      const float v = static_cast<float>(i * f + x.indexOffset);
      const double r = std::nearbyint(static_cast<double>(v));
      // Beyond the 64-bit range (or NaN) the index is 0; only its low bits count.
      const int64_t n = r == r && r > -9.2e18 && r < 9.2e18 ? static_cast<int64_t>(r) : 0;
      tables->indexToColor[c][i] = map ? map[static_cast<uint64_t>(n) & static_cast<uint32_t>(m.count - 1)] : 0.0f;
    }
  }
  return true;
}

void pxFreeLookupTables(GlContext* gc) {
  PxLookupTables& tables = gc->pixel.lookupTables;
  for (int c = 0; c < 4; ++c) {
    if (tables.transfer[c]) icdFree(gc, tables.transfer[c]);
    if (tables.indexToColor[c]) icdFree(gc, tables.indexToColor[c]);
    tables.transfer[c] = tables.indexToColor[c] = nullptr;
    tables.current[c] = nullptr;
  }
  tables.transferValid = tables.indexToColorValid = 0;
}

}  // namespace zticd
