// The access objects of a drawable's surfaces: creation from the pixel
// format, locking through the back end, the per-format pixel readers and
// writers and their span stores, the depth kernels, the stencil accessors,
// and the choice of the draw and read buffers and of the colour writer.
#include "swrast/sw_buffers.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "swrast/sw_context.h"
#include "swrast/sw_validate.h"

namespace zticd {

// Ordered-dither thresholds 0 to 15, indexed by the low two bits of y, then x. swDitherOffsets
// holds the same cells row by row in another scale, so a change here must be repeated there or the
// pixel and span paths will dither differently.
const uint8_t swBayerMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
#define ZT_DITHER(b) ((2.0f * (b) + 1.0f) / 32.0f - 0.5f)
// Offsets run from -15/32 to +15/32 and are added before rounding to nearest. Being smaller than
// one half, they cannot push a colour at 0 or at the channel maximum out of range.
const float swDitherOffsets[16] = {ZT_DITHER(0),  ZT_DITHER(8), ZT_DITHER(2),  ZT_DITHER(10),
                                   ZT_DITHER(12), ZT_DITHER(4), ZT_DITHER(14), ZT_DITHER(6),
                                   ZT_DITHER(3),  ZT_DITHER(11), ZT_DITHER(1), ZT_DITHER(9),
                                   ZT_DITHER(15), ZT_DITHER(7), ZT_DITHER(13), ZT_DITHER(5)};
#undef ZT_DITHER
// The cells of swBayerMatrix multiplied by 17, which spreads 0 to 15 over 0 to 255: 8 becomes 136
// and 15 becomes 255.
const uint32_t swDitherMatrix[16] = {0, 136, 34, 170, 204, 68, 238, 102, 51, 187, 17, 153, 255, 119, 221, 85};

// Stands in for a pixel writer when colour must be dropped, so colorSpanWriter can call colorStore
// without a null test and still update depth and stencil.
void nopArgBytes12(GlContext*, SwColorBuffer*, const SwFragment*) {}

namespace {

SwContext* swOf(GlContext* gc) { return gc->swContext; }

// __builtin_ctz is undefined for zero, so an absent channel gets shift 0. Its maximum, mask >> 0,
// then comes out as 0 as well.
int32_t trailingZeros(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// Rebuilds a channel's in-place mask from its unshifted maximum: 31 with shift 11 gives 0xF800.
uint32_t channelMask(int32_t max, int32_t shift) { return static_cast<uint32_t>(max) << shift; }

// The surface behind an access object's buffer number (-1: none).
int surfaceIndexOf(int number) {
  // Buffer numbers without a case here have no surface to lock. For them lockOne stops after
  // clearing the addresses, and unlockOne does nothing.
  switch (number) {
    case kSwBufferFront: return kSurfFrontLeft;
    case kSwBufferBack: return kSurfBackLeft;
    case kSwBufferOffscreen: return kSurfPbufferFront;
    case kSwBufferDepth: return kSurfDepth;
    case kSwBufferStencil: return kSurfStencil;
    default: return -1;
  }
}

uint8_t* pixelAddress(uint8_t* base, int32_t x, int32_t y, int32_t originX, int32_t originY, int32_t pitchPixels,
                      int32_t bytesPerPixel) {
  // The pitch counts pixels, not bytes, and the row product is widened to pointer size before
  // multiplying. With zero origins, x 3, y 2, a pitch of 640 and 2-byte pixels, the offset is
  // (1280 + 3) * 2 = 2566.
  return base + (static_cast<intptr_t>(y + originY) * pitchPixels + originX + x) * bytesPerPixel;
}

uint8_t* colorAddress(SwColorBuffer* b, int32_t x, int32_t y) {
  return pixelAddress(b->base, x, y, b->originX, b->originY, b->pitchPixels, b->bytesPerPixel);
}

// ---- integer pixels ----

uint32_t loadPixel(const uint8_t* p, int32_t bytes) {
  // Any size other than 2 is treated as 4. memcpy avoids alignment and aliasing assumptions about
  // the mapped memory.
  if (bytes == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void storePixel(uint8_t* p, int32_t bytes, uint32_t v) {
  if (bytes == 2) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

uint32_t logicOp(uint32_t op, uint32_t s, uint32_t d) {
  // Works on whole packed pixels, so inverting operations also set bits outside the channels.
  // writeInteger masks those off afterwards. An unknown code acts as GL_COPY.
  switch (op) {
    case GL_CLEAR: return 0;
    case GL_AND: return s & d;
    case GL_AND_REVERSE: return s & ~d;
    case GL_COPY: return s;
    case GL_AND_INVERTED: return ~s & d;
    case GL_NOOP: return d;
    case GL_XOR: return s ^ d;
    case GL_OR: return s | d;
    case GL_NOR: return ~(s | d);
    case GL_EQUIV: return ~(s ^ d);
    case GL_INVERT: return ~d;
    case GL_OR_REVERSE: return s | ~d;
    case GL_COPY_INVERTED: return ~s;
    case GL_OR_INVERTED: return ~s | d;
    case GL_NAND: return ~(s & d);
    case GL_SET: return ~0u;
    default: return s;
  }
}

int32_t clampChannel(float v, float bias, int32_t max) {
  // The bias decides the rounding: 0.5 rounds to nearest, while a dither threshold rounds up in
  // only some cells. With bias 0.5 and max 31, 30.7 gives 31 and 31.8 is cut from 32 to 31.
  const float t = v + bias;
  // Written as a negated comparison so that NaN also ends up as 0 instead of reaching the integer
  // conversion.
  if (!(t >= 0.0f)) return 0;
  const int32_t i = static_cast<int32_t>(t);
  return i > max ? max : i;
}

bool outside(const SwColorBuffer* b, int32_t x, int32_t y) {
  return x < b->originX || x >= b->width || y < b->originY || y >= b->height;
}

// The colour a write stores: the fragment's, or the blend kernel's result.
const float* writeColor(GlContext* gc, SwColorBuffer* b, const SwFragment* f, float* blended) {
  SwContext* sw = swOf(gc);
  // The scratch array belongs to the caller because the returned pointer may refer to it. Blending
  // needs both the flag and a kernel; otherwise the fragment's own colour is used.
  if ((sw->rasterFlags & RF_BLEND) && sw->blendFragment) {
    sw->blendFragment(gc, b, f, blended);
    return blended;
  }
  // Callers index this pointer from 0 to 3, so red, green, blue and alpha must stay four
  // consecutive floats in SwFragment.
  return &f->red;
}

// Packs one colour into a 2- or 4-byte pixel. Components arrive already scaled to the channel
// maxima, not to 0..1. The order is blend, quantise, logic op, then write mask, so the logic op
// sees packed integers and the mask has the last word.
template <int Bytes, bool Alpha>
void writeInteger(GlContext* gc, SwColorBuffer* b, const SwFragment* f) {
  SwContext* sw = swOf(gc);
  const uint32_t flags = sw->rasterFlags;
  // A null base means the surface could not be locked, and the write is dropped. Bounds are
  // compared only under RF_PRIMITIVE; other callers must pass coordinates inside the surface.
  if (!b->base || ((flags & RF_PRIMITIVE) && outside(b, f->x, f->y))) return;
  uint8_t* p = colorAddress(b, f->x, f->y);
  float blended[4];
  const float* c = writeColor(gc, b, f, blended);
  float bias = 0.5f;
  // Replaces the rounding bias by a threshold from 1/32 to 31/32. A component of 10.4 becomes 11
  // where the cell is 10 or more, that is in 6 of 16 pixels, and 10 elsewhere.
  if (Bytes == 2 && (flags & RF_DITHER)) bias = (2.0f * swBayerMatrix[f->y & 3][f->x & 3] + 1.0f) / 32.0f;
  uint32_t v = static_cast<uint32_t>(clampChannel(c[0], bias, b->redMax)) << b->redShift |
               static_cast<uint32_t>(clampChannel(c[1], bias, b->greenMax)) << b->greenShift |
               static_cast<uint32_t>(clampChannel(c[2], bias, b->blueMax)) << b->blueShift;
  if (Alpha) v |= static_cast<uint32_t>(static_cast<int32_t>(c[3] + 0.5f)) << b->alphaShift;
  const uint32_t d = loadPixel(p, Bytes);
  if (flags & RF_LOGIC_OP) v = logicOp(gc->fragment.logicOp, v, d);
  // Bits in keepMask come from the stored pixel and bits in writeMask from the new one. Bits in
  // neither, such as padding, are written as zero.
  storePixel(p, Bytes, (d & b->keepMask) | (v & b->writeMask));
}

template <int Bytes>
void readInteger(GlContext*, SwColorBuffer* b, int32_t x, int32_t y, float* out) {
  // Channels come back as floats from 0 to their maximum, the same scale writeInteger takes, so a
  // colour survives a read and a write unchanged. Without stored alpha the result is full alpha.
  // The base is not tested here, so the surface must be locked.
  const uint32_t v = loadPixel(colorAddress(b, x, y), Bytes);
  out[0] = static_cast<float>((v & channelMask(b->redMax, b->redShift)) >> b->redShift);
  out[1] = static_cast<float>((v & channelMask(b->greenMax, b->greenShift)) >> b->greenShift);
  out[2] = static_cast<float>((v & channelMask(b->blueMax, b->blueShift)) >> b->blueShift);
  out[3] = b->alphaMaxF;
}

void readInteger32Alpha(GlContext* gc, SwColorBuffer* b, int32_t x, int32_t y, float* out) {
  // The shared reader fills alpha with the maximum, so the stored alpha has to be extracted after
  // this call, not before.
  readInteger<4>(gc, b, x, y, out);
  const uint32_t v = loadPixel(colorAddress(b, x, y), 4);
  const uint32_t max = static_cast<uint32_t>(b->alphaMaxF);
  out[3] = static_cast<float>((v >> b->alphaShift) & max);
}

// ---- floating-point pixels ----

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// An 8-byte pixel is handled as two 32-bit words, red and green in the first, blue and alpha in
// the second. The channel shifts therefore count within a word, not within the whole pixel.
template <bool Alpha>
void writeHalf(GlContext* gc, SwColorBuffer* b, const SwFragment* f) {
  SwContext* sw = swOf(gc);
  if (!b->base || ((sw->rasterFlags & RF_PRIMITIVE) && outside(b, f->x, f->y))) return;
  float blended[4];
  const float* c = writeColor(gc, b, f, blended);
  float v[4] = {c[0], c[1], c[2], Alpha ? c[3] : 0.0f};
  // Half floats can hold values outside 0..1, so clamping happens only when the context asks for
  // it, and after blending so that it covers the blended result.
  if (sw->clampColors)
    for (float& x : v) x = clamp01(x);
  const uint32_t w0 = static_cast<uint32_t>(swFloatToHalf(v[0])) << b->redShift |
                      static_cast<uint32_t>(swFloatToHalf(v[1])) << b->greenShift;
  const uint32_t w1 = static_cast<uint32_t>(swFloatToHalf(v[2])) << b->blueShift |
                      (Alpha ? static_cast<uint32_t>(swFloatToHalf(v[3])) << b->alphaShift : 0u);
  uint8_t* p = colorAddress(b, f->x, f->y);
  std::memcpy(p, &w0, 4);
  std::memcpy(p + 4, &w1, 4);
}

template <bool Alpha>
void readHalf(GlContext*, SwColorBuffer* b, int32_t x, int32_t y, float* out) {
  uint32_t w[2];
  std::memcpy(w, colorAddress(b, x, y), 8);
  // The cast to 16 bits cuts off the neighbouring channel that shares the word, so no mask is
  // needed.
  out[0] = swHalfToFloat(static_cast<uint16_t>(w[0] >> b->redShift));
  out[1] = swHalfToFloat(static_cast<uint16_t>(w[0] >> b->greenShift));
  out[2] = swHalfToFloat(static_cast<uint16_t>(w[1] >> b->blueShift));
  out[3] = Alpha ? swHalfToFloat(static_cast<uint16_t>(w[1] >> b->alphaShift)) : b->alphaMaxF;
}

template <int Channels>
void writeFloats(GlContext* gc, SwColorBuffer* b, const SwFragment* f) {
  SwContext* sw = swOf(gc);
  if (!b->base || ((sw->rasterFlags & RF_PRIMITIVE) && outside(b, f->x, f->y))) return;
  float blended[4];
  const float* c = writeColor(gc, b, f, blended);
  float v[4] = {c[0], c[1], c[2], c[3]};
  if (sw->clampColors)
    for (float& x : v) x = clamp01(x);
  // Only Channels * 4 bytes are copied. For three channels that is 12, so the first component of
  // the next pixel stays intact.
  std::memcpy(colorAddress(b, f->x, f->y), v, Channels * 4);
}

template <int Channels>
void readFloats(GlContext*, SwColorBuffer* b, int32_t x, int32_t y, float* out) {
  std::memcpy(out, colorAddress(b, x, y), Channels * 4);
  // A 12-byte pixel has no alpha and the copy leaves out[3] unset, so full alpha is filled in.
  if (Channels == 3) out[3] = b->alphaMaxF;
}

// ---- span stores ----

void storeSpanGeneric(GlContext* gc) {
  SwContext* sw = swOf(gc);
  SwColorBuffer* b = sw->spanColorBuffer;
  // The work buffer holds four floats per pixel, starting with the pixel at spanX. The pixel
  // writers in use here do not read z, so the fragment carries 0.
  const float* c = sw->workBuffer[0];
  for (int32_t i = 0; i < sw->spanLength; ++i, c += 4) {
    const SwFragment f = {sw->spanX + i, sw->spanY, 0, c[0], c[1], c[2], c[3]};
    b->writePixel(gc, b, &f);
  }
}

void storeSpanMaskedGeneric(GlContext* gc) {
  SwContext* sw = swOf(gc);
  SwColorBuffer* b = sw->spanColorBuffer;
  const float* c = sw->workBuffer[0];
  for (int32_t i = 0; i < sw->spanLength; ++i, c += 4) {
    // One bit per pixel, lowest bit first: pixel 37 is bit 5 of word 1. A skipped pixel still
    // advances the colour pointer in the loop header, which keeps colours and positions in step.
    if (!(sw->spanMask[i >> 5] & (1u << (i & 31)))) continue;
    const SwFragment f = {sw->spanX + i, sw->spanY, 0, c[0], c[1], c[2], c[3]};
    b->writePixel(gc, b, &f);
  }
}

void storeSpan16(GlContext* gc) {
  SwContext* sw = swOf(gc);
  SwColorBuffer* b = sw->spanColorBuffer;
  const float* c = sw->workBuffer[0];
  for (int32_t i = 0; i < sw->spanLength; ++i, c += 4) {
    const SwFragment f = {sw->spanX + i, sw->spanY, 0, c[0], c[1], c[2], c[3]};
    // Calls the 16-bit writer directly instead of through writePixel. Blending, logic op and masks
    // still apply to each pixel.
    writeInteger<2, false>(gc, b, &f);
  }
}

// Overwrites whole 16-bit pixels without reading them: no blending, logic op, write mask or
// clamping. updateWriteMask16 installs it only when every channel is writable and both flags are
// off. Colours must already lie in 0..max, since a larger value would carry into the neighbouring
// channel.
template <bool Dither>
void storeSpan16Fast(GlContext* gc) {
  SwContext* sw = swOf(gc);
  SwColorBuffer* b = sw->spanColorBuffer;
  if (!b->base) return;
  const bool clip = (sw->rasterFlags & RF_PRIMITIVE) != 0;
  const int32_t y = sw->spanY;
  const float* c = sw->workBuffer[0];
  for (int32_t i = 0; i < sw->spanLength; ++i, c += 4) {
    const int32_t x = sw->spanX + i;
    // The skip is made per pixel, so a span that is partly outside still stores its inside part.
    if (clip && outside(b, x, y)) continue;
    // Rounding to nearest with this offset matches truncation with the bias of writeInteger, apart
    // from exact ties: 10.4 in cell 15 is 10.87 here and 11.37 there, and both give 11.
    const float o = Dither ? swDitherOffsets[(y & 3) * 4 + (x & 3)] : 0.0f;
    const uint32_t v = static_cast<uint32_t>(std::nearbyint(c[0] + o)) << b->redShift |
                       static_cast<uint32_t>(std::nearbyint(c[1] + o)) << b->greenShift |
                       static_cast<uint32_t>(std::nearbyint(c[2] + o)) << b->blueShift;
    storePixel(colorAddress(b, x, y), 2, v);
  }
}

// ---- write masks ----

void setMasks(GlContext* gc, SwColorBuffer* b) {
  const uint8_t* m = gc->fragment.colorMasks[0];
  const uint32_t r = channelMask(b->redMax, b->redShift), g = channelMask(b->greenMax, b->greenShift),
                 bl = channelMask(b->blueMax, b->blueShift);
  // The alpha mask is taken from the drawable's visual; without a draw drawable, alpha counts as
  // absent.
  const uint32_t alpha = gc->drawDevice ? gc->drawDevice->visual.alphaMask : 0u;
  const uint32_t all = r | g | bl | alpha;
  // The two masks split the format's channel bits between them. For a 5-6-5 pixel with green
  // disabled, writeMask is 0xF81F and keepMask 0x07E0.
  b->writeMask = (m[0] ? r : 0u) | (m[1] ? g : 0u) | (m[2] ? bl : 0u) | (m[3] ? alpha : 0u);
  b->keepMask = all & ~b->writeMask;
}

void updateWriteMaskGeneric(GlContext* gc, SwColorBuffer* b) {
  setMasks(gc, b);
  const bool alpha = gc->drawDevice && gc->drawDevice->visual.alphaMask != 0;
  // The choice follows bytesPerPixel, which swInitColorBuffer sets to 1 and lockOne replaces with
  // the surface's real size. Before the first lock this therefore ends in the default case with a
  // null writer, which swChooseColorWriter turns into a no-op.
  switch (b->bytesPerPixel) {
    case 2: b->writePixel = writeInteger<2, false>; break;
    case 4: b->writePixel = alpha ? writeInteger<4, true> : writeInteger<4, false>; break;
    case 8: b->writePixel = alpha ? writeHalf<true> : writeHalf<false>; break;
    case 12: b->writePixel = writeFloats<3>; break;
    case 16: b->writePixel = writeFloats<4>; break;
    default: b->writePixel = nullptr; break;
  }
}

void updateWriteMask16(GlContext* gc, SwColorBuffer* b) {
  setMasks(gc, b);
  b->writePixel = writeInteger<2, false>;
  const uint32_t flags = swOf(gc)->rasterFlags;
  // The fast store is valid only if nothing of the old pixel is needed. The decision is frozen
  // into storeSpan, so this must run again when the masks or the blend, logic op or dither flags
  // change.
  const bool full = b->keepMask == 0 && !(flags & (RF_BLEND | RF_LOGIC_OP));
  b->storeSpan = !full ? storeSpan16 : (flags & RF_DITHER) ? storeSpan16Fast<true> : storeSpan16Fast<false>;
}

// ---- depth ----

template <uint32_t Func>
bool compare(uint32_t s, uint32_t d) {
  // The incoming value is on the left and the stored one on the right, so GL_LESS passes a
  // fragment with a smaller depth. Func is a template argument, which lets each instance reduce to
  // one comparison. GL_ALWAYS takes the default case.
  switch (Func) {
    case GL_NEVER: return false;
    case GL_LESS: return s < d;
    case GL_EQUAL: return s == d;
    case GL_LEQUAL: return s <= d;
    case GL_GREATER: return s > d;
    case GL_NOTEQUAL: return s != d;
    case GL_GEQUAL: return s >= d;
    default: return true;
  }
}

uint8_t* depthAddress(SwDepthBuffer* d, int32_t x, int32_t y) {
  return pixelAddress(d->base, x, y, d->originX, d->originY, d->pitchPixels, d->bytesPerPixel);
}

// Tests one pixel and, if Write is set, stores the new depth on success. Deep selects 4-byte
// pixels. A false result means that nothing was changed.
template <uint32_t Func, bool Write, bool Deep>
bool depthKernel(SwDepthBuffer* d, int32_t x, int32_t y, uint32_t z) {
  // z is a wide fixed-point value; the shift brings it to stored units, and the bias is added in
  // those units. For 16 bits, 0x7FFFFFFF >> 15 is 0xFFFF. A negative bias works through unsigned
  // wraparound: 100 with bias -3 gives 97.
  uint32_t s = (z >> d->depthShift) + static_cast<uint32_t>(d->depthBias);
  uint8_t* p = depthAddress(d, x, y);
  if (Deep) {
    // A depth of exactly zero ignores the bias. With a bias of -1 the sum would otherwise wrap to
    // the largest value.
    if (z == 0) s = 0;
    s <<= d->depthReadShift;
    uint32_t pixel;
    std::memcpy(&pixel, p, 4);
    if (!Write && Func == GL_ALWAYS) return true;
    if (!compare<Func>(s, pixel & d->depthMask)) return false;
    if (Write) {
      // Bits outside depthMask share the word with the depth and must survive, hence the read,
      // merge and write back.
      pixel = (pixel & ~d->depthMask) | s;
      std::memcpy(p, &pixel, 4);
    }
    return true;
  }
  uint16_t word;
  std::memcpy(&word, p, 2);
  if (!Write && Func == GL_ALWAYS) return true;
  if (!compare<Func>(s, word)) return false;
  if (Write) {
    const uint16_t w = static_cast<uint16_t>(s);
    std::memcpy(p, &w, 2);
  }
  return true;
}

// Variant for callers that already have the pixel's address and a depth in stored units: no shift
// and no bias are applied. Its table has the same layout as that of depthKernel, so one index
// serves both.
template <uint32_t Func, bool Write, bool Deep>
bool depthTestPixel(GlContext*, uint32_t v, void* pixelAddressArg) {
  uint8_t* p = static_cast<uint8_t*>(pixelAddressArg);
  if (Deep) {
    constexpr uint32_t mask = 0xFFFFFF;
    uint32_t pixel;
    std::memcpy(&pixel, p, 4);
    const uint32_t w = v & mask;
    if (!compare<Func>(w, pixel & mask)) return false;
    if (Write) {
      pixel = (pixel & ~mask) | (Func == GL_ALWAYS ? v : w);
      std::memcpy(p, &pixel, 4);
    }
    return true;
  }
  uint16_t word;
  std::memcpy(&word, p, 2);
  if (!compare<Func>(v, word)) return false;
  if (Write) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  }
  return true;
}

uint32_t readDepth16(SwDepthBuffer* d, int32_t x, int32_t y) {
  uint16_t w;
  std::memcpy(&w, depthAddress(d, x, y), 2);
  // Returns stored units, 0 to 0xFFFF. depthKernel expects the wider fixed-point scale, so this
  // value cannot be passed back to it unshifted.
  return w;
}

uint32_t readDepth32(SwDepthBuffer* d, int32_t x, int32_t y) {
  uint32_t w;
  std::memcpy(&w, depthAddress(d, x, y), 4);
  return (w >> d->depthReadShift) & d->depthMask;
}

void chooseDepthKernel(GlContext* gc, SwDepthBuffer* d) {
  // The function gives 0 to 7, disabled writes add 8 and pixels wider than 16 bits add 16.
  // GL_LEQUAL without writes on a 32-bit buffer gives 3 + 8 + 16 = 27. swChooseDepthTest repeats
  // this formula, and both must match the table's row order.
  const uint32_t index = (d->depthFunc - GL_NEVER) + (gc->depthWriteMask ? 0u : 8u) + (d->bitsPerPixel > 16 ? 16u : 0u);
  d->depthKernel = swDepthKernelTable[index & 31];
}

// ---- stencil ----

uint8_t* stencilAddress(SwStencilBuffer* s, int32_t x, int32_t y) {
  // Stencil may be one byte of a wider pixel. The bit offset picks that byte: an offset of 24 adds
  // 3 to the pixel's address.
  return pixelAddress(s->base, x, y, s->originX, s->originY, s->pitchPixels, s->bytesPerPixel) +
         s->stencilBitOffset / 8;
}

uint32_t readStencil(SwStencilBuffer* s, int32_t x, int32_t y) { return *stencilAddress(s, x, y); }

void writeStencil(GlContext* gc, SwStencilBuffer* s, int32_t x, int32_t y, uint32_t value) {
  uint8_t* p = stencilAddress(s, x, y);
  // Only bits in the write mask change: writing 0x0F with mask 0x03 over 0xF0 leaves 0xF3.
  const uint32_t mask = gc->fragment.effectiveStencil[0].writeMask;
  *p = static_cast<uint8_t>((*p & ~mask) | (value & mask));
}

bool testStencil(GlContext* gc, SwStencilBuffer* s, int32_t x, int32_t y) {
  // The outcome is looked up by the masked stored value instead of being computed per pixel, so
  // the tables must be built before the first test.
  return s->stencilTestTable[*stencilAddress(s, x, y) & gc->fragment.effectiveStencil[0].valueMask & 0xFF] != 0;
}

void applyStencilFail(SwStencilBuffer* s, int32_t x, int32_t y) {
  // The table maps the old byte to the new one and is indexed by the unmasked byte, so it needs
  // 256 entries. No write mask is applied here; the table entry replaces the whole byte.
  uint8_t* p = stencilAddress(s, x, y);
  *p = s->stencilFailTable[*p];
}
void applyDepthFail(SwStencilBuffer* s, int32_t x, int32_t y) {
  uint8_t* p = stencilAddress(s, x, y);
  *p = s->depthFailTable[*p];
}
void applyDepthPass(SwStencilBuffer* s, int32_t x, int32_t y) {
  uint8_t* p = stencilAddress(s, x, y);
  *p = s->depthPassTable[*p];
}

// ---- the colour writers ----

template <int Index>
void colorSpanWriter(GlContext* gc, SwColorBuffer* b, const SwFragment* f) {
  // Index is a set of bits: 1 for alpha, 2 for stencil, 4 for depth. The tests run in that order
  // after the scissor, and a failure ends the fragment, so a pixel rejected by alpha leaves
  // stencil and depth untouched. The scissor's upper edges are exclusive.
  const ScissorRect& clip = gc->scissorRect;
  if (f->x < clip.x0 || f->x >= clip.x1 || f->y < clip.y0 || f->y >= clip.y1) return;
  SwContext* sw = swOf(gc);
  DrawableDevice* d = gc->drawDevice;
  if (Index & 1) {
    // The alpha table lives in the front object whichever buffer is drawn to. If the object or the
    // table is absent, the fragment is dropped.
    SwColorBuffer* front = swColorObject(d, kSwBufferFront);
    const float scaled = sw->alphaTableScale * f->alpha;
    // Alpha becomes a table index by truncation. Negative values and NaN fail the comparison and
    // use entry 0, and large values use the last entry.
    int32_t i = scaled > 0.0f ? static_cast<int32_t>(scaled) : 0;
    if (i > sw->alphaTableSize - 1) i = sw->alphaTableSize - 1;
    if (!front || !front->alphaTestTable || !front->alphaTestTable[i]) return;
  }
  // The object is used below without a null test, so the stencil bit may be set only for a
  // drawable that has a stencil object. The same holds for the depth bit and the depth object.
  SwStencilBuffer* s = (Index & 2) ? swStencilObject(d) : nullptr;
  if (Index & 2) {
    if (!s->testStencil(gc, s, f->x, f->y)) {
      s->applyStencilFail(s, f->x, f->y);
      return;
    }
  }
  if (Index & 4) {
    SwDepthBuffer* z = swDepthObject(d);
    // The kernel both tests and writes depth, so it must come after the stencil test; otherwise a
    // fragment that fails stencil would still leave its depth behind.
    if (!z->depthKernel(z, f->x, f->y, f->z)) {
      if (Index & 2) s->applyDepthFail(s, f->x, f->y);
      return;
    }
  }
  // Also reached when depth testing is off, in which case the fragment counts as having passed
  // depth.
  if (Index & 2) s->applyDepthPass(s, f->x, f->y);
  // Goes through colorStore and not b->writePixel, since the target may be two buffers or none.
  sw->colorStore(gc, b, f);
}

// The order within a row must follow the numeric order of the GL comparison constants, because the
// index is the function minus GL_NEVER. X is defined separately before each table, so both tables
// share one layout.
#define ZT_DEPTH_ROW(W, D)                                                                                     \
  X(GL_NEVER, W, D), X(GL_LESS, W, D), X(GL_EQUAL, W, D), X(GL_LEQUAL, W, D), X(GL_GREATER, W, D),          \
      X(GL_NOTEQUAL, W, D), X(GL_GEQUAL, W, D), X(GL_ALWAYS, W, D)

}  // namespace

#define X(F, W, D) depthKernel<F, W, D>
// The rows are 16-bit with writes, 16-bit without, 32-bit with and 32-bit without, matching the 8
// and 16 added to the index.
const SwDepthKernelFn swDepthKernelTable[32] = {ZT_DEPTH_ROW(true, false), ZT_DEPTH_ROW(false, false),
                                                ZT_DEPTH_ROW(true, true), ZT_DEPTH_ROW(false, true)};
#undef X
#define X(F, W, D) depthTestPixel<F, W, D>
const SwDepthTestPixelFn swDepthTestTable[32] = {ZT_DEPTH_ROW(true, false), ZT_DEPTH_ROW(false, false),
                                                 ZT_DEPTH_ROW(true, true), ZT_DEPTH_ROW(false, true)};
#undef X
#undef ZT_DEPTH_ROW

// Position n must hold colorSpanWriter<n>, as swChooseColorWriter builds the index from the same
// test bits.
const SwWritePixelFn swColorSpanWriterTable[8] = {colorSpanWriter<0>, colorSpanWriter<1>, colorSpanWriter<2>,
                                                  colorSpanWriter<3>, colorSpanWriter<4>, colorSpanWriter<5>,
                                                  colorSpanWriter<6>, colorSpanWriter<7>};

// ---- half floats ----

uint16_t swFloatToHalf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  const uint16_t sign = static_cast<uint16_t>((b >> 16) & 0x8000);
  const uint32_t mag = b & 0x7FFFFFFF;
  // Infinity keeps its sign and stays infinite; NaN of either sign becomes one quiet pattern plus
  // the sign.
  if (mag >= 0x7F800000) return mag == 0x7F800000 ? sign | 0x7C00 : sign | 0x7E00;
  // Finite values that are too large saturate at the greatest half instead of turning into
  // infinity.
  if (mag > 0x477FE000) return sign | 0x7BFF;  // above 65504
  // Normal range: the subtraction lowers the exponent bias from 127 to 15, and the shift drops 13
  // mantissa bits, truncating rather than rounding. 1.0 is 0x3F800000 and becomes 0x3C00.
  if (mag >= 0x38800000) return static_cast<uint16_t>(sign | ((mag - 0x38000000) >> 13));
  if (mag < 0x33800000) return sign;  // below 2^-24
  const uint32_t significand = (mag & 0x7FFFFF) | 0x800000;
  // Subnormal halves have no implicit leading one, so the full significand is shifted into place.
  // For 2^-15 the biased exponent is 112, the shift 14 and the result 512, which is 512 * 2^-24.
  const int shift = 126 - static_cast<int>(mag >> 23);  // in units of 2^-24
  return static_cast<uint16_t>(sign | (significand >> shift));
}

float swHalfToFloat(uint16_t h) {
  const uint32_t sign = (h & 0x8000u) << 16;
  const uint32_t exp = (h >> 10) & 0x1F, mant = h & 0x3FF;
  uint32_t b;
  if (exp == 0) {
    // Covers zero and subnormals; the product is exact in a float. The sign is added as a bit
    // afterwards, so negative zero is preserved.
    const float v = static_cast<float>(mant) * (1.0f / 16777216.0f);
    std::memcpy(&b, &v, 4);
    b |= sign;
  } else if (exp == 31) {
    // Every NaN becomes the same pattern, losing its sign and payload, while infinity keeps its
    // sign.
    b = mant ? 0x7F800001u : (sign | 0x7F800000u);
  } else {
    // 112 is the difference between the two exponent biases: exponent 15 becomes 127, so 0x3C00
    // reads back as 1.0.
    b = sign | ((exp + 112) << 23) | (mant << 13);
  }
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// ---- life of the access objects ----

SwColorBuffer* swColorObject(DrawableDevice* d, int number) {
  // Null covers both a missing drawable and an object that was never made. The cast is unchecked,
  // so the number must be that of a colour record.
  return d ? static_cast<SwColorBuffer*>(d->swObjects[number]) : nullptr;
}
SwDepthBuffer* swDepthObject(DrawableDevice* d) {
  return d ? static_cast<SwDepthBuffer*>(d->swObjects[kSwBufferDepth]) : nullptr;
}
SwStencilBuffer* swStencilObject(DrawableDevice* d) {
  return d ? static_cast<SwStencilBuffer*>(d->swObjects[kSwBufferStencil]) : nullptr;
}

namespace {

bool makeObject(DrawableDevice* d, int number, uint32_t size) {
  // Zeroed memory matters: tables and function pointers start as null, and swInitColorBuffer does
  // not set writePixel at all.
  d->swObjects[number] = d->services.calloc(1, size);
  return d->swObjects[number] != nullptr;
}

}  // namespace

bool swCreateBufferObjects(DrawableDevice* d) {
  d->swMarker = static_cast<uint32_t*>(d->services.alloc(4));
  if (!d->swMarker) return false;
  // The release hook is set before anything else is allocated. swFreeBufferObjects copes with any
  // subset of objects, since it tests each slot.
  d->ops.buffersReleased2 = swFreeBufferObjects;
  d->ops.geometryChange1 = [](DrawableDevice* device) { swDrawableMoved(device); };
  d->swRelease = swReleaseDrawable;
  const Visual& v = d->visual;
  // The chain stops at the first failed allocation. Front and offscreen objects are made for each
  // drawable, the others only if the visual has the matching buffer.
  bool ok = makeObject(d, kSwBufferFront, sizeof(SwColorBuffer)) &&
            makeObject(d, kSwBufferOffscreen, sizeof(SwColorBuffer)) &&
            (!v.doubleBuffer || makeObject(d, kSwBufferBack, sizeof(SwColorBuffer))) &&
            (!v.haveDepth || makeObject(d, kSwBufferDepth, sizeof(SwDepthBuffer))) &&
            (!v.haveStencil || makeObject(d, kSwBufferStencil, sizeof(SwStencilBuffer))) &&
            (!v.extraColorBuffer || makeObject(d, kSwBufferExtraColor, sizeof(SwColorBuffer)));
  if (ok) return true;
  // A later make-current must find the drawable without access objects.
  swFreeBufferObjects(d);
  // The marker is separate from the buffer objects and is not freed by the call above.
  swReleaseDrawable(d);
  return false;
}

void swInitBufferObjects(DrawableDevice* d) {
  for (int n : {kSwBufferFront, kSwBufferOffscreen, kSwBufferBack, kSwBufferSecondBack})
    if (SwColorBuffer* b = swColorObject(d, n)) swInitColorBuffer(b, d);
  if (SwDepthBuffer* z = swDepthObject(d)) swInitDepthBuffer(z, d);
  if (SwStencilBuffer* s = swStencilObject(d)) swInitStencilBuffer(s);
  if (SwColorBuffer* b = swColorObject(d, kSwBufferExtraColor)) swInitColorBuffer(b, d);
}

void swFreeBufferObjects(DrawableDevice* d) {
  // Tables go first, because the only pointers to them are inside the objects freed further down.
  if (SwColorBuffer* front = swColorObject(d, kSwBufferFront)) {
    d->services.free(front->alphaTestTable);
    front->alphaTestTable = nullptr;
  }
  if (SwStencilBuffer* s = swStencilObject(d)) {
    for (uint8_t** t : {&s->stencilTestTable, &s->stencilFailTable, &s->depthFailTable, &s->depthPassTable}) {
      d->services.free(*t);
      *t = nullptr;
    }
  }
  for (int n : {kSwBufferFront, kSwBufferBack, kSwBufferSecondBack, kSwBufferOffscreen, kSwBufferDepth,
                kSwBufferStencil, kSwBufferExtraColor}) {
    if (d->swObjects[n]) d->services.free(d->swObjects[n]);
    // Clearing the slot makes a second call find nothing to free and makes the object lookups
    // return null.
    d->swObjects[n] = nullptr;
  }
}

void swReleaseDrawable(DrawableDevice* d) {
  if (d->swMarker) d->services.free(d->swMarker);
  d->swMarker = nullptr;
}

// Nothing has to be refreshed here: lockOne takes the size, and on success the address and pitch,
// anew at each lock.
bool swDrawableMoved(DrawableDevice*) { return true; }

void swInitColorBuffer(SwColorBuffer* b, DrawableDevice* d) {
  const Visual& v = d->visual;
  const bool fp = v.floatMode != 0;
  // A placeholder until the first lock, as are the masks further down until updateWriteMask runs.
  b->bytesPerPixel = 1;
  b->originX = b->originY = 0;
  b->updateWriteMask = updateWriteMaskGeneric;
  b->storeSpan = storeSpanGeneric;
  b->storeSpanMasked = storeSpanMaskedGeneric;
  b->redShift = trailingZeros(v.redMask);
  b->greenShift = trailingZeros(v.greenMask);
  b->blueShift = trailingZeros(v.blueMask);
  b->alphaShift = trailingZeros(v.alphaMask);
  // Floating-point colours are kept unscaled, hence a maximum of 1. For integers the shifted mask
  // is the maximum: 0xF800 >> 11 is 31.
  b->redMax = fp ? 1 : static_cast<int32_t>(v.redMask >> b->redShift);
  b->greenMax = fp ? 1 : static_cast<int32_t>(v.greenMask >> b->greenShift);
  b->blueMax = fp ? 1 : static_cast<int32_t>(v.blueMask >> b->blueShift);
  const uint32_t alphaMax = v.alphaMask >> b->alphaShift;
  // Without alpha bits in an integer format the maximum would be 0 and its inverse infinite, so
  // 255 serves as full alpha.
  b->alphaMaxF = fp ? 1.0f : alphaMax ? static_cast<float>(alphaMax) : 255.0f;
  b->redMaxF = static_cast<float>(b->redMax);
  b->greenMaxF = static_cast<float>(b->greenMax);
  b->blueMaxF = static_cast<float>(b->blueMax);
  b->redScaleInv = 1.0f / b->redMaxF;
  b->greenScaleInv = 1.0f / b->greenMaxF;
  b->blueScaleInv = 1.0f / b->blueMaxF;
  b->alphaScaleInv = 1.0f / b->alphaMaxF;
  b->writeMask = v.redMask | v.greenMask | v.blueMask | v.alphaMask;
  b->keepMask = 0;
  b->bitsPerPixel = static_cast<int32_t>(v.colorBits);
  const bool alpha = v.alphaMask != 0;
  // Readers are chosen by the visual's colour depth and need no lock to be selected, unlike the
  // writers, which depend on bytesPerPixel. Other depths get null readers.
  switch (v.colorBits) {
    case 16:
      b->readPixel[0] = b->readPixel[1] = readInteger<2>;
      b->updateWriteMask = updateWriteMask16;
      break;
    case 32: b->readPixel[0] = b->readPixel[1] = alpha ? readInteger32Alpha : readInteger<4>; break;
    case 64: b->readPixel[0] = b->readPixel[1] = alpha ? readHalf<true> : readHalf<false>; break;
    case 96: b->readPixel[0] = b->readPixel[1] = readFloats<3>; break;
    case 128: b->readPixel[0] = b->readPixel[1] = readFloats<4>; break;
    default: b->readPixel[0] = b->readPixel[1] = nullptr; break;
  }
}

void swInitDepthBuffer(SwDepthBuffer* z, DrawableDevice* d) {
  const uint32_t bits = d->visual.depthBits;
  // In both layouts depthMaxFixed >> depthShift equals depthMask, so the largest incoming depth
  // lands on the largest stored one. Depths of 24 and 32 both use the low 24 bits of a 4-byte
  // pixel.
  if (bits == 16) {
    z->bytesPerPixel = 2, z->bitsPerPixel = 16;
    z->depthMaxFixed = 0x7FFFFFFF, z->depthShift = 15, z->depthMask = 0xFFFF;
    // The unconditional write is the GL_ALWAYS kernel, so it takes the same wide depth values and
    // applies the same shift and bias.
    z->writeDepth = depthKernel<GL_ALWAYS, true, false>;
    z->readDepth = readDepth16;
  } else if (bits == 24 || bits == 32) {
    z->bytesPerPixel = 4, z->bitsPerPixel = 32;
    z->depthMaxFixed = 0xFFFFFF00, z->depthShift = 8, z->depthMask = 0xFFFFFF;
    z->writeDepth = depthKernel<GL_ALWAYS, true, true>;
    z->readDepth = readDepth32;
  }
  z->depthReadShift = 0;
  z->depthFunc = GL_LESS;
  z->depthBias = 0;
  z->originX = z->originY = 0;
  // A float cannot hold 0x7FFFFFFF exactly; for 16-bit buffers this becomes 2147483648.0, one more
  // than the integer field.
  z->depthMaxF = static_cast<float>(z->depthMaxFixed);
  // Only the chooser is set. depthKernel itself is filled in by the chooser or by
  // swChooseDepthTest, which has to happen before the first depth test.
  z->chooseDepthKernel = chooseDepthKernel;
}

void swInitStencilBuffer(SwStencilBuffer* s) {
  s->bitsPerPixel = 8;
  s->bytesPerPixel = 1;
  s->stencilMax = 255;
  s->stencilBitOffset = 0;
  s->originX = s->originY = 0;
  // The four lookup tables are not built here; updateStencil has to run before testStencil or the
  // apply functions use them.
  s->updateStencil = swBuildStencilTables;
  s->writeStencil = writeStencil;
  s->readStencil = readStencil;
  s->testStencil = testStencil;
  s->applyStencilFail = applyStencilFail;
  s->applyDepthFail = applyDepthFail;
  s->applyDepthPass = applyDepthPass;
}

// ---- locking ----

namespace {

// The colour object's buffer number among the front record and records 2
// to 8, or -1.
int colorNumberOf(DrawableDevice* d, const SwColorBuffer* b) {
  // Null has to be rejected first, since it would otherwise match the first empty slot.
  if (!b) return -1;
  for (int n = 0; n <= kSwBufferOffscreen; ++n)
    if (n != 1 && d->swObjects[n] == b) return n;
  return -1;
}

// Pointers into one access object, so that lockOne can fill colour, depth and stencil objects
// although they are separate types. It must not outlive the object.
struct LockGeometry {
  int32_t *width, *height, *bytesPerPixel, *pitchPixels, *pitchBytes;
  uint8_t **lockedAddress, **base;
};

template <typename T>
LockGeometry geometryOf(T* o) {
  return {&o->width, &o->height, &o->bytesPerPixel, &o->pitchPixels, &o->pitchBytes, &o->lockedAddress, &o->base};
}

void lockOne(GlContext* gc, DrawableDevice* d, int number, uint32_t format, LockGeometry g) {
  const int surface = surfaceIndexOf(number);
  *g.lockedAddress = *g.base = nullptr;
  // The addresses are cleared before any exit, so a failed lock leaves a null base, which the
  // colour writers test for.
  if (surface < 0 || !gc->hw.lockSurfaceForSoftware) return;
  SurfaceBufferDesc* r = &d->surfaceBuffers[surface];
  *g.width = static_cast<int32_t>(r->width);
  *g.height = static_cast<int32_t>(r->height);
  *g.bytesPerPixel = static_cast<int32_t>(r->bytesPerPixel);
  void* address = nullptr;
  uint32_t pitch = 0;
  // A non-zero result is a failure. On success the pitch arrives in bytes, and address arithmetic
  // needs it in pixels: 2560 bytes at 4 per pixel is 640.
  if (gc->hw.lockSurfaceForSoftware(gc, r, format, &address, &pitch) != 0) return;
  *g.lockedAddress = *g.base = static_cast<uint8_t*>(address);
  *g.pitchBytes = static_cast<int32_t>(pitch);
  *g.pitchPixels = *g.bytesPerPixel ? *g.pitchBytes / *g.bytesPerPixel : 0;
}

void unlockOne(GlContext* gc, DrawableDevice* d, int number) {
  const int surface = surfaceIndexOf(number);
  if (surface < 0 || !gc->hw.unlockSurfaceForSoftware) return;
  // The address fields are left as they are until the next lock, so a non-null base does not prove
  // that the surface is locked now.
  gc->hw.unlockSurfaceForSoftware(gc, &d->surfaceBuffers[surface]);
}

// Runs `lock` or `unlock` over the records of one kind.
template <typename OnColor, typename OnDepth, typename OnStencil>
void forRecords(uint32_t kind, GlContext* gc, bool reading, OnColor color, OnDepth depth, OnStencil stencil) {
  DrawableDevice* d = reading ? gc->readDevice : gc->drawDevice;
  if (!d) return;
  if (kind == GL_STENCIL_INDEX) {
    stencil(d);
  } else if (kind == GL_DEPTH_COMPONENT) {
    depth(d);
  } else if (kind == GL_DEPTH_STENCIL) {
    depth(d);
    stencil(d);
  } else {
    // Any other kind means colour, and the record is whichever buffer is currently selected. The
    // selection must therefore be made before locking and stay the same until the unlock, or the
    // two would touch different surfaces.
    SwContext* sw = gc->swContext;
    SwColorBuffer* b = sw ? (reading ? sw->readBuffer : sw->drawBuffer) : nullptr;
    const int n = colorNumberOf(d, b);
    if (n >= 0) color(d, n, b);
  }
  // For GL_LEFT the selected draw buffer is the back one, yet swStoreFrontAndBack also writes the
  // front, which therefore needs its own lock.
  if (!reading && gc->drawBuffer == GL_LEFT) {
    if (SwColorBuffer* front = swColorObject(d, kSwBufferFront)) color(d, kSwBufferFront, front);
  }
}

}  // namespace

void swLockBuffer(uint32_t kind, GlContext* gc, bool reading) {
  // Locking and unlocking share this walk, so for the same arguments and unchanged state they
  // cover the same surfaces.
  forRecords(
      kind, gc, reading,
      [gc](DrawableDevice* d, int n, SwColorBuffer* b) { lockOne(gc, d, n, GL_COLOR_INDEX, geometryOf(b)); },
      [gc](DrawableDevice* d) {
        if (SwDepthBuffer* z = swDepthObject(d)) lockOne(gc, d, kSwBufferDepth, GL_DEPTH_COMPONENT, geometryOf(z));
      },
      [gc](DrawableDevice* d) {
        if (SwStencilBuffer* s = swStencilObject(d))
          lockOne(gc, d, kSwBufferStencil, GL_STENCIL_INDEX, geometryOf(s));
      });
}

void swUnlockBuffer(uint32_t kind, GlContext* gc, bool reading) {
  forRecords(
      kind, gc, reading, [gc](DrawableDevice* d, int n, SwColorBuffer*) { unlockOne(gc, d, n); },
      [gc](DrawableDevice* d) {
        if (swDepthObject(d)) unlockOne(gc, d, kSwBufferDepth);
      },
      [gc](DrawableDevice* d) {
        if (swStencilObject(d)) unlockOne(gc, d, kSwBufferStencil);
      });
}

// ---- choices ----

void swChooseDrawBuffer(GlContext* gc) {
  SwContext* sw = gc->swContext;
  DrawableDevice* d = gc->drawDevice;
  if (!sw || !d) return;
  switch (gc->drawBuffer) {
    // The previous draw buffer stays selected; swChooseColorWriter discards the colour in this
    // case.
    case GL_NONE: return;
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_FRONT:
      // A drawable that is not a window has its front image in the offscreen record.
      sw->drawBuffer = swColorObject(d, d->kind == kDrawableWindow ? kSwBufferFront : kSwBufferOffscreen);
      break;
    default: sw->drawBuffer = swColorObject(d, kSwBufferBack); break;
  }
  const uint8_t fp = d->visual.floatMode ? 1 : 0;
  // The blend colour is recomputed only when the drawable changes between float and integer
  // colour. It starts from the unclamped original, so 1.5 becomes 1 for an integer buffer and is
  // 1.5 again for a float one.
  if (fp != sw->floatColorBuffer) {
    for (int i = 0; i < 4; ++i) {
      const float c = gc->fragment.blendColor[i];
      sw->blendColor[i] = fp ? c : clamp01(c);
    }
    sw->floatColorBuffer = fp;
  }
}

void swChooseReadBuffer(GlContext* gc) {
  SwContext* sw = gc->swContext;
  DrawableDevice* d = gc->readDevice;
  if (!sw || !d) return;
  switch (gc->readBuffer) {
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_FRONT:
      sw->readBuffer = swColorObject(d, d->kind == kDrawableWindow ? kSwBufferFront : kSwBufferOffscreen);
      break;
    case GL_BACK_LEFT:
    case GL_BACK_RIGHT:
    case GL_BACK:
    case GL_LEFT: sw->readBuffer = swColorObject(d, kSwBufferBack); break;
    // An unlisted value leaves the earlier read buffer in place.
    default: break;
  }
}

void swStoreFrontAndBack(GlContext* gc, SwColorBuffer*, const SwFragment* f) {
  DrawableDevice* d = gc->drawDevice;
  SwColorBuffer* front = swColorObject(d, kSwBufferFront);
  SwColorBuffer* back = swColorObject(d, kSwBufferBack);
  // Each buffer goes through its own writer with its own access object, so blending and masks are
  // evaluated separately for front and back. The buffer argument is ignored.
  if (front && front->writePixel) front->writePixel(gc, front, f);
  if (back && back->writePixel) back->writePixel(gc, back, f);
}

void swChooseColorWriter(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t flags = sw->rasterFlags;
  const int index = ((flags & RF_ALPHA_TEST) ? 1 : 0) + ((flags & RF_STENCIL_TEST) ? 2 : 0) +
                    ((flags & RF_DEPTH_TEST) ? 4 : 0);
  // Records which surfaces besides colour the chosen tests will touch.
  sw->lockMask = ((flags & RF_STENCIL_TEST) ? kSwLockStencil : 0u) | ((flags & RF_DEPTH_TEST) ? kSwLockDepth : 0u);
  const bool doubleBuffered = gc->drawDevice && gc->drawDevice->visual.doubleBuffer;
  if (gc->drawBuffer == GL_NONE) {
    sw->colorSpanWriter = swColorSpanWriterTable[index];
    sw->colorStore = nopArgBytes12;
  } else if ((gc->drawBuffer == GL_LEFT || gc->drawBuffer == GL_FRONT_AND_BACK) && doubleBuffered) {
    sw->colorSpanWriter = swColorSpanWriterTable[index];
    sw->colorStore = swStoreFrontAndBack;
  } else {
    // The writer is copied here, so the draw buffer must be selected and its updateWriteMask run
    // beforehand; a later change of writePixel has no effect until this function runs again.
    SwWritePixelFn w = sw->drawBuffer ? sw->drawBuffer->writePixel : nullptr;
    if (!w) w = nopArgBytes12;
    sw->colorStore = w;
    // With no test enabled the pixel writer is installed directly, which saves a call per fragment
    // but also bypasses the scissor comparison in colorSpanWriter.
    sw->colorSpanWriter = index == 0 ? w : swColorSpanWriterTable[index];
  }
}

int32_t swChooseDepthTest(GlContext* gc) {
  SwDepthBuffer* z = swDepthObject(gc->drawDevice);
  if (!z) return 0;
  // Kept in the object because chooseDepthKernel reads the function from there and not from the
  // context.
  z->depthFunc = gc->depthFunc;
  const uint32_t index =
      ((gc->depthFunc - GL_NEVER) + (gc->depthWriteMask ? 0u : 8u) + (z->bitsPerPixel > 16 ? 16u : 0u)) & 31;
  z->depthKernel = swDepthKernelTable[index];
  gc->swContext->depthTestPixel = swDepthTestTable[index];
  // Zero is ambiguous: it is returned without a depth buffer, and also for GL_NEVER with writes on
  // a 16-bit one.
  return static_cast<int32_t>(index);
}

}  // namespace zticd
