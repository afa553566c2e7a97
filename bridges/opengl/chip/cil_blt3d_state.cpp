// The textured-rectangle state of a 3D-engine blit draw, dword by dword of
// the copied default state image.
#include "chip/cil_blt3d_state.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "cil/cil_device.h"
#include "cil/cil_format.h"
#include "cil/cil_resource.h"

namespace zticd {

namespace {

// Resource words the blit reads.
constexpr uint32_t kLayoutPaired = 0x4;         // bit 2: the slice's y adds to the height
constexpr uint32_t kLayoutTiled = 0x8;
constexpr uint32_t kLayoutSrgb = 0x400;         // bit 10
constexpr uint32_t kLayoutCubeLayout = 0x2000;  // bit 13
constexpr uint32_t kLayoutCubeFaces = 0x4000;   // bit 14
constexpr uint32_t kStateOneLevel = 0x8000;     // bit 15: a single-level 2D texture
constexpr uint32_t kUsageOneAllocation = 0x4000;
constexpr uint32_t kSubDepthLayout = 0x100;     // subresource flag bit 8

constexpr uint32_t kOne = 0x3F800000;  // 1.0f

uint32_t fb(float f) { return std::bit_cast<uint32_t>(f); }
void change(uint32_t* image, uint32_t at, uint32_t clear, uint32_t set) { image[at] = (image[at] & ~clear) | set; }

const CilSubresource* subOf(const CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}
const CilSliceRecord* sliceOf(const CilSubresource* s, uint32_t slice) {
  if (!s || !s->slices) return nullptr;
  const uint32_t count = s->sliceCount ? s->sliceCount : 1;
  return &s->slices[slice < count ? slice : 0];
}
uint32_t baseOf(const CilResource* r) { return r && r->allocations ? r->allocations[0].addressWord : 0; }
bool rotatedSurface(const CilResource* r, uint32_t flags) {
  return ((r->orientation & 0x10) || (flags & kCilBltSwapRotated)) && (r->rotation == 2 || r->rotation == 4);
}
bool depthCopy(const CilBltDesc* d) { return cilBltFlags(d) & kCilBltDepthCopy; }
bool classic14(uint32_t chipClass) { return chipClass == kCilChipClass14; }
// Class 14 or the inline-program variant: texture descriptors and programs
// come from the blit buffer through the memory write at dword 56.
bool loadsFromBuffer(uint32_t chipClass, const CilBltDesc* d) {
  return classic14(chipClass) || (cilBltFlags2(d) & kCilBlt2InlineProgram);
}

// Width and height a source is sampled with.
void sourceSize(const CilResource* r, uint32_t n, uint32_t slice, const CilBltDesc* d, float* w, float* h) {
  const CilSubresource* s = subOf(r, n);
  uint32_t width = s ? s->width : 1, height = s ? s->height : 1;
  if (s && ((r->state & kStateOneLevel) || (cilBltFlags2(d) & kCilBlt2SecondSize))) {
    width = s->pitchInElements;
    height = s->alignedHeight;
  }
  if (s && (r->state & kStateOneLevel) && (r->layout & kLayoutPaired)) {
    const CilSliceRecord* c = sliceOf(s, slice);
    height += c ? c->y : 0;
  }
  if (rotatedSurface(r, cilBltFlags(d))) std::swap(width, height);
  *w = static_cast<float>(width ? width : 1);
  *h = static_cast<float>(height ? height : 1);
}

struct Tri {
  float x[3], y[3];
};
// The right-angled triangle over the rectangle, turned by rotation R.
Tri triangle(const CilBltRect& t, uint32_t rotation) {
  const float l = static_cast<float>(t.left), tp = static_cast<float>(t.top);
  const float r = static_cast<float>(t.right), b = static_cast<float>(t.bottom);
  switch (rotation) {
    case 2: return {{l, l, 2 * r - l}, {b, 2 * tp - b, b}};
    case 3: return {{r, 2 * l - r, r}, {b, b, 2 * tp - b}};
    case 4: return {{r, r, 2 * l - r}, {tp, 2 * b - tp, tp}};
    default: return {{l, 2 * r - l, l}, {tp, tp, 2 * b - tp}};
  }
}
CilBltRect rectOf(const CilBltBox& b) { return {b.left, b.top, b.right, b.bottom}; }

struct Coords {
  float s[3], t[3];
};
// Texture coordinates of a source rectangle, turned by a coordinate
// rotation code (1-3; others: none).
Coords coordsOf(const CilBltRect& src, float w, float h, uint32_t code) {
  const float sl = static_cast<float>(src.left), st = static_cast<float>(src.top);
  const float sr = static_cast<float>(src.right), sb = static_cast<float>(src.bottom);
  switch (code) {
    case 1: return {{sl / w, sl / w, (2 * sr - sl) / w}, {sb / h, (2 * st - sb) / h, sb / h}};
    case 2: return {{sr / w, (2 * sl - sr) / w, sr / w}, {sb / h, sb / h, (2 * st - sb) / h}};
    case 3: return {{sr / w, sr / w, (2 * sl - sr) / w}, {st / h, (2 * sb - st) / h, st / h}};
    default: return {{sl / w, (2 * sr - sl) / w, sl / w}, {st / h, st / h, (2 * sb - st) / h}};
  }
}

void scissor(uint32_t* image, const CilBltDesc* d) {
  const CilBltRect r = (cilBltFlags(d) & kCilBltClip) ? d->clipRect : rectOf(d->targetBox);
  image[178] = (static_cast<uint32_t>(r.left) & 0xFFFF) | (static_cast<uint32_t>(r.right - 1) & 0xFFFF) << 16;
  image[180] = (static_cast<uint32_t>(r.top) & 0xFFFF) | (static_cast<uint32_t>(r.bottom - 1) & 0xFFFF) << 16;
}

bool inList(const uint16_t* list, size_t n, uint32_t f) {
  for (size_t i = 0; i < n; ++i)
    if (list[i] == f) return true;
  return false;
}

// Eight dwords 38-45 and four 48-51 of the colour-fill program table.
constexpr uint32_t kFillProgram[8] = {0, 0x3F04C0, 0, 0x3F0540, 0, 0x3F05C0, 3, 0x3E0078};
constexpr uint32_t kFillConstants[4] = {kOne, 0x3F0540, kOne, 0x3F0440};

// Lookup-fill modes: the word of dword 129, the values of dword 127 bits
// 20-25 and 13-19, and the count of bits 8-12.
struct LookupMode {
  uint32_t word129, bits20, bits13, count;
};
constexpr LookupMode kLookupModes[kCilBltLookupModes] = {
    {0, 1, 4, 2}, {0, 1, 2, 2}, {0, 1, 2, 2}, {1, 1, 4, 2}, {0x20304, 4, 6, 2}, {0, 1, 4, 2},
};

float byteOf(uint32_t word, uint32_t i) { return static_cast<float>((word >> (8 * i)) & 0xFF); }

}  // namespace

uint32_t cilBlt3dFormatClass(uint32_t f) {
  static const uint16_t kOne_[] = {11, 24, 28, 29, 35, 45, 46, 49, 55, 56, 60, 61, 65, 66, 68, 69, 80, 81, 82,
                                   83, 84, 85, 86, 88, 89, 91, 92, 117, 120, 121, 122, 124, 126, 127, 144, 150, 151};
  static const uint16_t kTwo[] = {13, 31, 37, 51, 58, 63, 106, 107};
  if (inList(kOne_, std::size(kOne_), f)) return 1;
  if (inList(kTwo, std::size(kTwo), f)) return 2;
  return 0;
}

uint32_t cilBlt3dSamplerClass(uint32_t f) {
  static const uint16_t kOne_[] = {2,  3,  4,  6,  7,  8,  10, 11, 13,  19,  20,  21,  22,  24,  26,  27,  29,
                                   33, 39, 44, 67, 71, 73, 75, 88, 93, 105, 106, 108, 109, 110, 111, 113, 120, 148};
  static const uint16_t kTwo[] = {16, 17, 18, 34, 35, 37, 40, 41, 42, 43, 53, 54, 55, 56, 58, 91, 121, 123, 125, 127};
  if (inList(kOne_, std::size(kOne_), f)) return 1;
  if (inList(kTwo, std::size(kTwo), f)) return 2;
  return 0;
}

void cilBlt3dTextureDescriptor(const CilResource* r, uint32_t n, uint32_t format, const CilBltDesc* d,
                               uint32_t chipClass, bool second, uint32_t td[4]) {
  td[0] = td[1] = td[2] = td[3] = 0;
  if (!r) return;
  const CilSubresource* s = subOf(r, n);
  const uint32_t flags = cilBltFlags(d);
  const bool oneLevel = (r->state & kStateOneLevel) != 0;
  const bool tiled = (r->layout & kLayoutTiled) != 0;
  const uint32_t mips = oneLevel || !r->mipLevels ? 1 : r->mipLevels;
  const uint32_t arraySize = oneLevel ? 1 : r->arraySize;
  uint32_t slice = n / mips;
  if (r->dimension == kCilDimCube) slice -= slice % 6;
  const uint32_t mip = n % mips;
  const bool withLevels = !(r->usage & kUsageOneAllocation) && !oneLevel;

  uint32_t dim = 2;
  if (!oneLevel) {
    switch (r->dimension) {
      case kCilDimBuffer: dim = 0; break;
      case kCilDimTex1D: dim = arraySize > 1 ? 5 : 1; break;
      case kCilDimTex2D: dim = arraySize > 1 ? 6 : 2; break;
      case kCilDimVolume: dim = 3; break;
      case kCilDimCube: dim = (r->layout & kLayoutCubeFaces) ? 4 : 6; break;
      default: break;
    }
  }
  if (second) dim = 2;
  td[0] = (baseOf(r) >> 14) & 0x3FFFF;
  if (withLevels) td[0] |= ((slice >> 7) & 3) << 18 | (r->mipLevels > 1 ? 1u << 30 : 0);
  td[0] |= (format & 0x7F) << 20 | dim << 27 | (tiled ? 0 : 1u << 31);

  // The resource's own size: the chip finds the level's size and place
  // from it and the first mip below; a single-level texture (or the second
  // size pair) is sized by its subresource.
  uint32_t width = r->width, height = r->height;
  if (s && (oneLevel || (cilBltFlags2(d) & kCilBlt2SecondSize))) {
    width = s->pitchInElements;
    height = s->alignedHeight;
  }
  if (rotatedSurface(r, flags)) std::swap(width, height);
  td[1] = (width & 0xFFFF) | (height & 0xFFFF) << 16;

  if (r->dimension == kCilDimVolume && !oneLevel) {
    td[2] = ((r->orientation & 1) ? r->depth - 2 : r->depth) & 0xFFF;
  } else {
    td[2] = (arraySize & 0x7F) | ((arraySize >> 7) & 3) << 10;
  }
  if ((r->dimension == kCilDimTex2D || r->dimension == kCilDimCube) && (r->layout & kLayoutCubeLayout))
    td[2] |= 1u << 12;
  td[2] |= (arraySize & 0x7F) << 14;
  if (second) {
    td[2] |= 1;
    const bool srgb = format == r->format ? (r->layout & kLayoutSrgb) != 0 : cilFormatIsClass29(format);
    td[2] |= srgb ? 1u << 30 : 0;
  } else if (!(flags & (kCilBltFormatsDiffer | kCilBltSrgbAsLinear)) && (r->layout & kLayoutSrgb)) {
    td[2] |= 1u << 30;
  }

  if (!tiled && r->subresources) {
    const CilSubresource* pitchOf = oneLevel ? s : &r->subresources[0];
    td[3] = pitchOf ? (pitchOf->rowPitch >> 6) & 0x1FFF : 0;
  }
  const CilSubresource* own = subOf(r, n);
  if (!second && depthCopy(d) && own && (own->flags & kSubDepthLayout))
    td[3] |= classic14(chipClass) ? (1u << 15 | 1u << 18) : 1u << 18;
  if (r->dimension == kCilDimCube && (r->layout & kLayoutCubeFaces) && (r->layout & kLayoutCubeLayout))
    td[3] |= 1u << 20;
  if (withLevels) td[3] |= (mip & 0xF) << 21 | (slice & 0x7F) << 25;
}

void cilBlt3dBaseState(uint32_t* image, uint32_t chipClass, uint32_t inlineProgram) {
  const bool c14 = classic14(chipClass);
  const bool layout14 = c14 || inlineProgram;
  image[249] = 0x24002000;
  image[250] = 0;
  image[254] = 0x24002084;
  image[255] = 0;
  image[256] = 0x24002088;
  image[257] = 0x88888888;
  if (layout14) {
    image[251] = 0x24002004;
    image[250] = 1;
  }
  // Dword 252 is the value of the register dword 251 opens; without that
  // header (other classes, no inline program) the image keeps it zero, as a
  // bare value there would be read as a command.
  if (c14) change(image, 252, 0x25DC, 0x9A20);
  else if (inlineProgram) change(image, 252, 0x21DC, 0x19E22);
  auto class14Dwords = [&] {
    image[140] = 0x240034B0;
    image[56] = 0x41440003;
    image[139] = 0xFFFFFF00;
  };
  if (c14) class14Dwords();
  if (!c14) {
    image[258] = 0x24002400;
    image[260] = 0x24002404;
    image[263] = 0x24002444;
    image[264] = 0x88888888;
    if (inlineProgram) {
      change(image, 259, 0x3E07C, 0x1000);
      change(image, 261, 0x279, 0x1000);
      class14Dwords();
    } else {
      change(image, 259, 0x78, 4);
      change(image, 261, 0x30, 0x1249);
    }
  }
  image[279] = 0x24004408;
  image[282] = 0x24004448;
  change(image, 283, 0x1FFFE, layout14 ? 24u << 1 : 1u << 12);
  image[284] = 0x24004750;
  if (!c14) {
    if (inlineProgram) {
      change(image, 285, 0xF0, 0);
      change(image, 280, 0x2000B000, 0x4000);
      image[291] = 0;
    } else {
      change(image, 280, 0xB000, 0x20004000);
      change(image, 285, 0x60, 0x90);
      image[291] = 0x24034450;
    }
  }
  image[302] = 0x24005400;
  if (c14) {
    image[307] = 0;
    image[306] = 0x24005404;
    change(image, 303, 0x7C0, 0x20);
  } else if (inlineProgram) {
    image[307] = 0;
    image[303] = (image[303] & 0xFF83F820) | 0x20020;
    image[306] = 0x24005404;
  } else {
    image[305] = 0;
    image[304] = 0x24005410;
    change(image, 303, 0x7FE, 1);
  }
}

void cilBlt3dVertices(uint32_t* image, uint32_t chipClass, const CilBltDesc* d) {
  const CilResource* src = d->source;
  const CilResource* dst = d->target;
  const uint32_t flags = cilBltFlags(d);
  float w = 1, h = 1;
  if (src) sourceSize(src, d->sourceSubresource, d->sourceSlice, d, &w, &h);

  uint32_t rotation = cilBltRotation(d);
  if (rotation <= 1 && src && dst && (dst->orientation & 0x20) && (src->orientation & 0x10)) {
    rotation = src->rotation == 2 ? 4 : src->rotation == 3 ? 3 : src->rotation == 4 ? 2 : rotation;
  }
  const Tri p = triangle(rectOf(d->targetBox), rotation);
  const CilBltRect sr = rectOf(d->sourceBox);
  Coords c = coordsOf(sr, w, h, (flags & kCilBltLookupFill) ? d->fillColor >> 16 : 0);
  if (src && src->dimension == kCilDimTex1D) c.t[0] = c.t[1] = c.t[2] = 0;
  float r[3] = {0, 0, 0};
  bool cube = false;
  float cs[3], ct[3], cr[3];
  if (src && src->dimension == kCilDimVolume) {
    const float depth = static_cast<float>(src->depth ? src->depth : 1);
    const float slice = static_cast<float>(d->sourceSlice);
    r[0] = r[1] = r[2] = (flags & kCilBltVolumeCentre) ? (2 * slice + 1) / (2 * depth) : slice / depth;
  } else if (src && src->dimension == kCilDimCube && (src->layout & kLayoutCubeFaces)) {
    cube = true;
    const CilSliceRecord* rec = sliceOf(subOf(src, d->sourceSubresource), d->sourceSlice);
    const uint32_t face = (rec ? rec->sliceIndex : 0) % 6;
    const float u[3] = {static_cast<float>(sr.left), static_cast<float>(2 * sr.right - sr.left),
                        static_cast<float>(sr.left)};
    const float v[3] = {static_cast<float>(sr.top), static_cast<float>(sr.top),
                        static_cast<float>(2 * sr.bottom - sr.top)};
    constexpr float kFace = 0.5000001f;
    for (int i = 0; i < 3; ++i) {
      const float uw = u[i] / w, vh = v[i] / h;
      switch (face) {
        case 0: cs[i] = kFace, ct[i] = 0.5f - vh, cr[i] = 0.5f - uw; break;
        case 1: cs[i] = -kFace, ct[i] = 0.5f - vh, cr[i] = uw - 0.5f; break;
        case 2: cs[i] = uw - 0.5f, ct[i] = kFace, cr[i] = vh - 0.5f; break;
        case 3: cs[i] = uw - 0.5f, ct[i] = -kFace, cr[i] = 0.5f - vh; break;
        case 4: cs[i] = uw - 0.5f, ct[i] = 0.5f - vh, cr[i] = kFace; break;
        default: cs[i] = 0.5f - uw, ct[i] = 0.5f - vh, cr[i] = -kFace; break;
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    uint32_t* v = image + 12 + 7 * i;
    v[0] = fb(p.x[i]);
    v[1] = fb(p.y[i]);
    v[2] = 0;
    v[3] = kOne;
    v[4] = fb(cube ? cs[i] : c.s[i]);
    v[5] = fb(cube ? ct[i] : c.t[i]);
    v[6] = fb(cube ? cr[i] : r[i]);
  }

  const bool c14 = classic14(chipClass);
  const bool flat = src && src->arraySize < 2 && src->dimension != kCilDimVolume;
  if (flat) {
    change(image, 261, 1u << 10, 0);
    change(image, 84, 0x6F0000, 1u << 20);
    if (!c14) {
      if (cilBltFlags2(d) & kCilBlt2InlineProgram) change(image, 285, 0x30, 0);
      else change(image, 285, 0x20, 0x10);
    }
    change(image, 121, 0x2F0000, 0);
  } else {
    change(image, 84, 0x790000, 0x60000);
    change(image, 261, 1u << 10, c14 ? 0 : 1u << 10);
    if (!c14) change(image, 285, 0x30, 0);
    change(image, 121, 0x90000, 0x260000);
  }
  const int32_t tw = std::abs(d->targetBox.right - d->targetBox.left);
  const int32_t th = std::abs(d->targetBox.bottom - d->targetBox.top);
  const int32_t sw = std::abs(d->sourceBox.right - d->sourceBox.left);
  const int32_t sh = std::abs(d->sourceBox.bottom - d->sourceBox.top);
  if ((tw == sw && th == sh) || (flags & kCilBltColourFill) || d->filterMode == 1) change(image, 270, 0xF0, 0);
  else change(image, 270, 0xA0, 0x50);
  if ((tw > sw && th >= sh) || (th > sh && tw >= sw)) change(image, 268, 0xFu << 18, 0);
  scissor(image, d);
}

namespace {

// Eight floats per vertex: position, the source's and a second pair.
void twoCoordinateVertices(uint32_t* image, const CilBltDesc* d, const Coords& first, const Coords& second) {
  const Tri p = triangle(rectOf(d->targetBox), 0);
  for (int i = 0; i < 3; ++i) {
    uint32_t* v = image + 12 + 8 * i;
    v[0] = fb(p.x[i]);
    v[1] = fb(p.y[i]);
    v[2] = 0;
    v[3] = kOne;
    v[4] = fb(first.s[i]);
    v[5] = fb(first.t[i]);
    v[6] = fb(second.s[i]);
    v[7] = fb(second.t[i]);
  }
  image[10] = 0x41440017;
  change(image, 94, 0xFDF, 0x20);
  scissor(image, d);
}

Coords sourceCoords(const CilBltDesc* d) {
  float w = 1, h = 1;
  if (d->source) sourceSize(d->source, d->sourceSubresource, d->sourceSlice, d, &w, &h);
  const uint32_t code = (cilBltFlags(d) & kCilBltLookupFill) ? d->fillColor >> 16 : 0;
  return coordsOf(rectOf(d->sourceBox), w, h, code);
}

}  // namespace

void cilBlt3dVerticesTwoSources(uint32_t* image, const CilBltDesc* d) {
  float w = 1, h = 1;
  if (d->secondSource) sourceSize(d->secondSource, d->secondSourceSubresource, 0, d, &w, &h);
  const uint32_t code = (cilBltFlags(d) & kCilBltLookupFill) ? d->fillColor2 & 0xFFFF : 0;
  twoCoordinateVertices(image, d, sourceCoords(d), coordsOf(d->secondSourceRect, w, h, code));
}

void cilBlt3dVerticesWithTarget(uint32_t* image, const CilBltDesc* d) {
  const CilSubresource* t = subOf(d->target, d->targetSubresource);
  const float w = static_cast<float>(t && t->width ? t->width : 1);
  const float h = static_cast<float>(t && t->height ? t->height : 1);
  const Tri p = triangle(rectOf(d->targetBox), 0);
  Coords own;
  for (int i = 0; i < 3; ++i) {
    own.s[i] = p.x[i] / w;
    own.t[i] = p.y[i] / h;
  }
  twoCoordinateVertices(image, d, sourceCoords(d), own);
}

void cilBlt3dSurfaceState(const CilBltDesc* d, uint32_t* image, uint32_t chipClass) {
  const CilResource* dst = d->target;
  const CilSubresource* ts = subOf(dst, d->targetSubresource);
  const uint32_t flags = cilBltFlags(d);
  const uint32_t rotation = cilBltRotation(d);
  const bool turned = (rotation == 2 || rotation == 4) && !(flags & kCilBltNoRotatedSwap);
  const bool c14 = classic14(chipClass);
  uint32_t tw = ts ? ts->width : 1, th = ts ? ts->height : 1;
  if (turned) std::swap(tw, th);
  const uint32_t wm1 = (tw - 1) & 0xFFFF, hm1 = (th - 1) & 0xFFFF;
  image[182] = wm1 | hm1 << 16;
  change(image, 164, 0xFFFF0000, wm1 << 16);
  change(image, 166, 0xFFFF0000, hm1 << 16);

  const CilSliceRecord* tr = sliceOf(ts, d->targetSlice);
  const uint32_t t1 = tr ? tr->x & 0x7F : 0, t2 = tr ? tr->y & 0x7F : 0;
  const uint32_t t3 = tr ? tr->log2Width & 7 : 0, t4 = tr ? tr->log2Height & 7 : 0;
  const uint32_t targetAddress = baseOf(dst) + (tr ? tr->byteOffset : 0);
  const bool tiled = dst && (dst->layout & kLayoutTiled);
  if (flags & kCilBltDepthCopy) {
    image[224] = 0x24031C28;
    image[225] = (ts ? ts->pitchInTiles & 0x7F : 0) * 2 | 1;
    image[226] = (targetAddress >> 14) & 0x3FFFF;
    image[227] = ts ? ts->sizeInUnits & 0x3FFFF : 0;
    image[228] = t1 << 6 | t2 << 13 | t3 | t4 << 3;
    image[229] = 0x24005870;
    image[230] = 0;
    image[231] = 0x24001C18;
    const uint32_t depthClass = dst ? (dst->layout >> 19) & 0xF : 0;
    image[232] = depthClass == 2 ? 1 : (depthClass == 4 || depthClass == 5) ? 2 : 0;
    image[246] = 0x24001C40;
    change(image, 247, 1, ts && (ts->flags & kSubDepthLayout) ? 1 : 0);
    image[245] |= 0x50004C;
    image[325] |= 0x8D;
    image[310] |= 3;
    change(image, 127, 0x3Fu << 20, 2u << 20);
    change(image, 129, 0x3E00, 0x100);
    change(image, 327, 0x3D84, 0x7A);
    if (!c14) std::memcpy(image + 351, image + 5, 5 * sizeof(uint32_t));
    std::memset(image + 235, 0, 9 * sizeof(uint32_t));
  } else {
    change(image, 225, ~0x3Fu, targetAddress & ~0x3Fu);
    uint32_t widthWord;
    if (!tiled) widthWord = ts ? ts->rowPitch >> 6 : 0;
    else if (ts && ts->sizeInUnits == 0) widthWord = 1u << (turned ? t4 : t3);
    else widthWord = ts ? (turned ? ts->height : ts->width) : 0;
    image[230] = widthWord & 0x1FFF;
    image[235] = ts ? ts->sizeInUnits & 0xFFFFFF : 0;
    const uint32_t format = d->targetViewFormat;
    uint32_t bit9 = 0;
    if (!(flags & (kCilBltFormatsDiffer | kCilBltSrgbAsLinear)) && dst && (dst->layout & kLayoutSrgb)) bit9 = 1;
    if (flags & kCilBltTargetFormatBit9) bit9 = 1;
    change(image, 327, 0x1FE | 0x200 | 0x300000 | 0x1800000,
           (format & 0xFF) << 1 | bit9 << 9 | cilBlt3dFormatClass(format) << 20);
    change(image, 240, 0x1FF | 1u << 29, tiled ? 0 : 1u << 29);
    if (!(dst && (dst->state & kStateOneLevel)))
      change(image, 240, 0x7Fu << 15 | 0x7Fu << 22 | 7u << 9 | 7u << 12, t1 << 15 | t2 << 22 | t3 << 9 | t4 << 12);
  }

  uint32_t td[4];
  cilBlt3dTextureDescriptor(d->source, d->sourceSubresource, d->sourceViewFormat, d, chipClass, false, td);
  const uint32_t at = loadsFromBuffer(chipClass, d) ? 58 : 292;
  std::memcpy(image + at, td, sizeof(td));
  if (!c14 && !(cilBltFlags2(d) & kCilBlt2InlineProgram)) {
    const uint32_t value = (td[2] & (1u << 30)) ? 1 : cilBlt3dSamplerClass(d->sourceViewFormat);
    change(image, 280, 0xC000, value << 14);
  }
  image[288] = image[367] = baseOf(d->source);

  if (flags & kCilBltPendingSync) image[245] |= 0x40;
  if (flags & kCilBltNoColourWrite) change(image, 327, 0x3C00, 0);
  change(image, 118, 1u << 31, (flags & kCilBltNoImage118Bit) ? 0 : 1u << 31);
  if ((flags & kCilBltPendingSync) && dst) {
    image[170] = dst->fillWords[0];
    image[172] = dst->fillWords[1];
    image[168] = 1;
  }
}

namespace {

// The combining state shared by a second source and the target read as a
// second texture.
void secondTextureAt(uint32_t* image, uint32_t at, const CilResource* r, uint32_t n, uint32_t format,
                     const CilBltDesc* d, uint32_t chipClass) {
  uint32_t td[4];
  cilBlt3dTextureDescriptor(r, n, format, d, chipClass, true, td);
  std::memcpy(image + at, td, sizeof(td));
}

}  // namespace

void cilBlt3dSecondTexture(uint32_t* image, uint32_t chipClass, const CilBltDesc* d) {
  const bool fromBuffer = loadsFromBuffer(chipClass, d);
  const CilResource* r = d->secondSource;
  secondTextureAt(image, fromBuffer ? 62 : 296, r, d->secondSourceSubresource, r ? r->format : 0, d, chipClass);
  if (fromBuffer) image[56] = 0x41440007;
  else image[291] = 0x24074450;
  change(image, 85, 0x6F, 0x810);
  image[100] = (image[100] & 0x1FFF) | 0x0C308000;
  image[84] = (image[84] & 0xFF90FF82) | 0x08100802;
  for (uint32_t at : {102u, 74u, 76u}) change(image, at, 0x1F0000, 0x20000);
  change(image, 122, 0x809, 0x80002726);
  change(image, 121, 1u << 31, 0);
  image[269] = 0x24034550;
  image[79] = 0x24025C40;
  image[83] = 0x24015C20;
  image[82] = 24;
  if (fromBuffer) {
    change(image, 252, 0xBFDC, 0x10020);
    image[251] = 0x24012004;
    change(image, 253, 0x3F94, 0x8068);
  } else {
    change(image, 283, 0x1D000, 0x2000);
    change(image, 261, 0x11F6, 0x209);
    image[260] = 0x24012404;
    change(image, 262, 0x3E3, 0x101C);
    change(image, 280, 0x2FFFF000, 0x20000000);
    change(image, 281, 0x2FFFF000, 0x20020000);
    image[284] = 0x24014750;
    image[285] = image[286] = 144;
  }
  image[279] = 0x24014408;
  image[302] = 0x24005400;
  if (fromBuffer) change(image, 303, 0x7A0, 0x40);
  else change(image, 303, 0x1D, 2);
  image[127] = (image[127] & 0x03F01FFF) | 0x08020000;
  image[289] = image[368] = image[287];
  image[290] = image[369] = 0;
}

void cilBlt3dTargetAsTexture(uint32_t* image, uint32_t chipClass, const CilBltDesc* d) {
  const CilResource* r = d->target;
  secondTextureAt(image, classic14(chipClass) ? 62 : 296, r, d->targetSubresource, r ? r->format : 0, d, chipClass);
  image[291] = 0x24074450;
  image[84] = (image[84] & 0xFF90FF82) | 0x08100802;
  for (uint32_t at : {74u, 76u}) change(image, at, 0x1F0000, 0x20000);
  change(image, 85, 0x6F, 0x810);
  image[102] = (image[102] & 0xFFC2FFFF) | 0x20000;
  image[100] = (image[100] & 0x1FFF) | 0x0C308000;
  image[121] &= 0x7FD0FFFF;
  change(image, 261, 0x11F6, 0x209);
  change(image, 122, 0x809, 0x80002726);
  image[127] = 0x08108000 | (image[127] & 0xFF);
  image[285] = image[286] = 144;
  change(image, 262, 0x3E3, 0x101C);
  change(image, 303, 0x1D, 2);
  change(image, 283, 0x1D000, 0x2000);
  image[38] = 0;
  image[39] = kOne;
  image[40] = 0xBF800000;  // -1.0
  image[41] = 0;
  image[36] = 0x41440003;
  image[83] = 0x24015C20;
  image[79] = 0x24025C40;
  image[82] = 24;
  image[260] = 0x24012404;
  image[279] = 0x24014408;
  image[280] = 0x20002000;
  image[281] = 0x20022000;
  image[284] = 0x24014750;
  image[302] = 0x24005400;
  image[143] = 0x56003408;
  image[145] = 0xFFFFFF00;
  image[146] = 0x240034D0;
  image[289] = image[287];
  image[290] = 0;
}

void cilBlt3dFillByFormat(uint32_t* image, const CilBltDesc* d) {
  image[134] = 0xFFFFF000;
  image[36] = 0x41440007;
  image[46] = 0x41440003;
  image[52] = 0x41440001;
  image[132] = 0x56003418;
  std::memcpy(image + 38, kFillProgram, sizeof(kFillProgram));
  std::memcpy(image + 48, kFillConstants, sizeof(kFillConstants));
  image[54] = 0x3B400000;
  image[55] = 0x3F04C0;
  const uint32_t c = d->fillColor;
  switch (d->targetViewFormat) {
    case 61:
      image[38] = fb(byteOf(c, 0) / 255.0f);
      image[40] = image[42] = image[48] = image[50] = 0;
      image[54] = 0x3A000000;
      break;
    case 80:
    case 81:
      image[38] = fb(byteOf(c, 2) / 255.0f);
      image[40] = fb(byteOf(c, 1) / 255.0f);
      image[42] = fb(byteOf(c, 0) / 255.0f);
      image[48] = image[50] = kOne;
      image[54] = 0x3AC00000;
      break;
    case 82:
      image[38] = fb(static_cast<float>((c >> 11) & 31) / 31.0f);
      image[40] = fb(static_cast<float>((c >> 5) & 63) / 63.0f);
      image[42] = fb(static_cast<float>(c & 31) / 31.0f);
      image[48] = image[50] = kOne;
      image[54] = 0x3BC00000;
      break;
    default:
      break;
  }
}

namespace {

// Bytes 2, 1, 0 and 3 of a colour word, each divided by `scale`.
void colourDwords(uint32_t* at, uint32_t colour, float scale) {
  static const uint32_t kOrder[4] = {2, 1, 0, 3};
  for (int i = 0; i < 4; ++i) at[i] = fb(byteOf(colour, kOrder[i]) / scale);
}

}  // namespace

void cilBlt3dFillRgba8(uint32_t* image, const CilBltDesc* d) {
  image[36] = 0x41440003;
  colourDwords(image + 38, d->fillColor, 255.0f);
  image[143] = 0x56003408;
  image[145] = 0xFFFFFF00;
  image[146] = 0x240034D0;
  change(image, 127, 0x1E00, 0x100);
}

void cilBlt3dFillTwoColours(uint32_t* image, uint32_t chipClass, const CilBltDesc* d) {
  const bool two = cilBltFlags(d) & kCilBltTwoColours;
  if (two) change(image, 127, 0xDFC00, 0x20300);
  else change(image, 127, 0xDFE00, 0x20100);
  image[160] = 0x24013480;
  image[161] = 0x00FF00FF;
  image[162] = 255;
  image[158] = 0x24003510;
  image[159] = 0;
  if (two) {
    image[36] = image[46] = 0x41440003;
    colourDwords(image + 38, d->fillColor, 1.0f);
    colourDwords(image + 48, d->fillColor2, 255.0f);
    image[143] = image[148] = image[153] = 0x56003408;
    image[145] = image[150] = 0xFFFFFF00;
    image[151] = 0x240034D4;
    image[155] = 0xFFFFFF80;
    image[156] = 0x240034D8;
  } else {
    image[36] = 0x41440003;
    colourDwords(image + 38, d->fillColor, 255.0f);
    image[143] = 0x56003408;
    image[145] = 0xFFFFFF00;
  }
  image[146] = 0x240034D0;
  if (classic14(chipClass)) image[140] = 0x240134B0;
}

void cilBlt3dFillLookup(uint32_t* image, const CilBltDesc* d) {
  const uint32_t mode = d->fillColor & 0xFFFF;
  if (mode >= kCilBltLookupModes) return;  // refused by the draw before it writes
  const LookupMode& m = kLookupModes[mode];
  image[129] = m.word129;
  change(image, 127, 0x3Fu << 20 | 0x7Fu << 13 | 0x1Fu << 8, m.bits20 << 20 | m.bits13 << 13 | m.count << 8);
  // The data fill whole 8-byte units of the program write, at most its room.
  const uint32_t length = d->fillColor2 >> 16;
  if (d->lookupData && length >= 8) {
    const uint32_t bytes = (length > kCilBltLookupMaxBytes ? kCilBltLookupMaxBytes : length) & ~7u;
    image[36] = 0x41440001 | ((bytes / 8 - 1) & 0x1FF) << 1;
    std::memcpy(image + 38, d->lookupData, bytes);
  }
  if (m.count) {
    image[143] = 0x56003408;
    image[145] = 0xFFFFFF00;
    image[146] = 0x240034D0;
    image[158] = 0x24003510;
    image[159] = 0;
  }
  if (m.count > 1) {
    image[148] = 0x56003408;
    image[150] = 0xFFFFFF00;
    image[151] = 0x240034D4;
    change(image, 161, 0xFFFu << 16, 3u << 16);
  }
  image[161] |= 0xFFF;
  image[153] = 0x56003408;
  image[155] = 0xFFFFF000;
  image[156] = 0x24003440;
  image[160] = 0x24003480;
  if (mode == 4) {
    image[224] = 0x2403587C;
    image[226] = image[227] = image[228] = image[225];
    image[229] = 0x2403589C;
    image[231] = image[232] = image[233] = image[230];
    image[234] = 0x240359E4;
    image[236] = image[237] = image[238] = image[235];
    image[239] = 0x240359C4;
    image[241] = image[242] = image[243] = image[240];
    image[328] = image[329] = image[330] = image[327];
    change(image, 250, 0x3E, 1);
    image[251] = 0x24002004;
    change(image, 252, 0x21DC, 0x19E20);
    change(image, 259, 0xF7C, 0x80);
    image[303] = (image[303] & 0xFF83F83F) | 0x20020;
    change(image, 127, 0xFC000000, 0x08000000);
  }
}

int cilBlt3dTexturedRect(uint32_t* image, uint32_t chipClass, const CilBltDesc* d) {
  const uint32_t flags = cilBltFlags(d);
  const uint32_t flags2 = cilBltFlags2(d);
  cilBlt3dBaseState(image, chipClass, (flags2 & kCilBlt2InlineProgram) ? 1 : 0);
  if (d->secondSource) cilBlt3dVerticesTwoSources(image, d);
  else if (flags2 & kCilBlt2TargetAsTexture) cilBlt3dVerticesWithTarget(image, d);
  else cilBlt3dVertices(image, chipClass, d);
  cilBlt3dSurfaceState(d, image, chipClass);
  if (d->secondSource) cilBlt3dSecondTexture(image, chipClass, d);
  if (flags & kCilBltColourFill) {
    if (flags & kCilBltFillRgba8) cilBlt3dFillRgba8(image, d);
    else cilBlt3dFillByFormat(image, d);
  }
  if (flags & kCilBltColourFillSimple) cilBlt3dFillTwoColours(image, chipClass, d);
  else if (flags2 & kCilBlt2TargetAsTexture) cilBlt3dTargetAsTexture(image, chipClass, d);
  if (flags & kCilBltLookupFill) cilBlt3dFillLookup(image, d);
  return 0;
}

}  // namespace zticd
