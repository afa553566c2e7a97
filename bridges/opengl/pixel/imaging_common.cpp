// What the imaging functions share: the base formats of their internal
// formats, the client format and type rules, the entry check, the
// read-framebuffer check of the copies, the dirty words and the scale and
// bias a load applies.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "dispatch/gl_extension_table.h"
#include "glcore/dirty_state.h"
#include "glcore/name_table.h"
#include "pixel/imaging.h"

namespace zticd {

namespace {

// The id indexes the table directly without a bounds check, so pass only the kExt_ constants.
inline bool extensionOn(int id) { return gcExtensionTable[id].enabled != 0; }

// The flags follow the order of PxImagingFormat::has: red, green, blue, alpha, luminance,
// intensity. pxAllocHistogram turns them into the reported component sizes.
constexpr PxImagingFormat kAlpha = {GL_ALPHA, {0, 0, 0, 1, 0, 0}};
constexpr PxImagingFormat kLuminance = {GL_LUMINANCE, {0, 0, 0, 0, 1, 0}};
constexpr PxImagingFormat kLuminanceAlpha = {GL_LUMINANCE_ALPHA, {0, 0, 0, 1, 1, 0}};
constexpr PxImagingFormat kIntensity = {GL_INTENSITY, {0, 0, 0, 0, 0, 1}};
constexpr PxImagingFormat kRgb = {GL_RGB, {1, 1, 1, 0, 0, 0}};
constexpr PxImagingFormat kRgba = {GL_RGBA, {1, 1, 1, 1, 0, 0}};

}  // namespace

// Sorts a format by testing ranges of enum values, which works because the sized formats of each
// base are numbered consecutively. For example, GL_RGBA8 lies between GL_RGBA2 and GL_RGBA16 and
// gives GL_RGBA.
bool pxImagingBaseFormat(uint32_t f, bool floatFormats, PxImagingFormat* out) {
  const PxImagingFormat* m = nullptr;
  if (f == GL_ALPHA || (f >= GL_ALPHA4 && f <= GL_ALPHA16))
    m = &kAlpha;
  else if (f == GL_LUMINANCE || (f >= GL_LUMINANCE4 && f <= GL_LUMINANCE16))
    m = &kLuminance;
  else if (f == GL_LUMINANCE_ALPHA || (f >= GL_LUMINANCE4_ALPHA4 && f <= GL_LUMINANCE16_ALPHA16))
    m = &kLuminanceAlpha;
  else if (f >= GL_INTENSITY && f <= GL_INTENSITY16)
    m = &kIntensity;
  else if (f == GL_RGB || f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGB16))
    m = &kRgb;
  else if (f == GL_RGBA || (f >= GL_RGBA2 && f <= GL_RGBA16))
    m = &kRgba;
  else if (floatFormats && f >= GL_RGBA32F_ARB && f <= GL_LUMINANCE_ALPHA16F_ARB) {
    // The order here is that of the enum values, not of the constants above. The six 32-bit float
    // formats are followed by the six 16-bit ones in the same order, so the remainder serves both:
    // GL_RGB16F_ARB is 7 past the start, 7 % 6 = 1, and so RGB.
    static const PxImagingFormat* const floats[6] = {&kRgba, &kRgb, &kAlpha, &kIntensity, &kLuminance,
                                                     &kLuminanceAlpha};
    m = floats[(f - GL_RGBA32F_ARB) % 6];
  }
  // An unknown format leaves out untouched.
  if (!m) return false;
  *out = *m;
  return true;
}

// Because unknown bases give 0, loops and sizes built on this count come out empty for a record
// without a format.
int32_t pxBaseComponents(uint32_t base) {
  switch (base) {
    case GL_ALPHA: case GL_LUMINANCE: case GL_INTENSITY: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
  }
}

const uint8_t* pxBaseChannels(uint32_t base) {
  // Static storage, so the returned pointer stays valid for good. GL_RGB shares the RGBA list,
  // whose fourth entry is beyond its three components; unknown bases get that list too, so the
  // length must come from pxBaseComponents.
  static const uint8_t red[1] = {0}, alpha[1] = {3}, la[2] = {0, 3}, rgba[4] = {0, 1, 2, 3};
  switch (base) {
    case GL_ALPHA: return alpha;
    case GL_LUMINANCE: case GL_INTENSITY: return red;
    case GL_LUMINANCE_ALPHA: return la;
    default: return rgba;
  }
}

uint32_t pxCheckImagingFormat(uint32_t format) {
  switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_RGB: case GL_RGBA: case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA: case GL_ABGR_EXT: case GL_BGR: case GL_BGRA:
      return 0;
    default:
      return GL_INVALID_ENUM;
  }
}

uint32_t pxCheckColorTableType(uint32_t format, uint32_t type) {
  // The enums from GL_BYTE to GL_FLOAT are consecutive and cover the signed and unsigned 8, 16 and
  // 32-bit integers and float.
  if (type >= GL_BYTE && type <= GL_FLOAT) return 0;
  switch (type) {
    case GL_HALF_FLOAT:
      return extensionOn(kExt_GL_ARB_half_float_pixel) ? 0 : GL_INVALID_ENUM;
    // The extension is tested before the format: without it the type is unknown and gives
    // GL_INVALID_ENUM, while a known type with the wrong format gives GL_INVALID_OPERATION.
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
      if (!extensionOn(kExt_GL_EXT_packed_float)) return GL_INVALID_ENUM;
      return format == GL_RGB ? 0 : GL_INVALID_OPERATION;
    case GL_UNSIGNED_INT_5_9_9_9_REV:
      if (!extensionOn(kExt_GL_EXT_texture_shared_exponent)) return GL_INVALID_ENUM;
      return format == GL_RGB ? 0 : GL_INVALID_OPERATION;
    default:
      return GL_INVALID_ENUM;
  }
}

uint32_t pxCheckImagingType(uint32_t format, uint32_t type) {
  switch (type) {
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV: case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
      return format == GL_RGB || format == GL_BGR ? 0 : GL_INVALID_OPERATION;
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2: case GL_UNSIGNED_INT_2_10_10_10_REV:
      return format == GL_RGBA || format == GL_ABGR_EXT || format == GL_BGRA ? 0 : GL_INVALID_OPERATION;
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
      // A packed-float read into anything but GL_RGB is an unknown type.
      return extensionOn(kExt_GL_EXT_packed_float) && format == GL_RGB ? 0 : GL_INVALID_ENUM;
    default:
      // The plain types, half float and the shared-exponent type follow the colour-table rules;
      // anything else is refused there.
      return pxCheckColorTableType(format, type);
  }
}

// Every GL entry calls this first and returns at once on null, as the error is already recorded by
// then.
GlContext* pxImagingEnter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

bool pxReadFramebufferCopyable(GlContext* gc) {
  // Name 0 is the default framebuffer, which is accepted without further checks.
  if (gc->readFramebufferName == 0) return true;
  void* framebuffer = gcNameTableLookup(gc->names[kNamesFramebuffers], gc->readFramebufferName);
  // With no copyDispatch hook installed, the framebuffer counts as complete. The call has to come
  // before the sample count is read below.
  const bool complete = !gc->hw.copyDispatch || gc->hw.copyDispatch(gc, framebuffer);
  // The completeness check keeps the sample count of the framebuffer's
  // images; a multisampled one has no single colour per pixel to copy.
  const FramebufferObject* read = gc->framebuffers.read;
  // The count is taken only if the bound object really carries the current read name; otherwise it
  // is treated as zero.
  const int32_t samples = read && read->name == gc->readFramebufferName ? read->samples : 0;
  if (!complete || samples != 0) {
    gcSetContextError(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
    return false;
  }
  return true;
}

void pxMarkImagingDirty(GlContext* gc, uint32_t word7Bit) {
  gcDirtyMark(gc->dirty.sw, 0, 0x80);
  gcDirtyMark(gc->dirty.sw, 7, word7Bit);
}

void pxApplyScaleBiasOnLoad(float* entries, int32_t count, uint32_t base, const float* scale, const float* bias,
                            bool clampUnit) {
  const int32_t n = pxBaseComponents(base);
  // Scale and bias are indexed by RGBA channel, not by stored position: the second component of a
  // luminance-alpha entry uses scale[3] and bias[3].
  const uint8_t* channel = pxBaseChannels(base);
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t c = 0; c < n; ++c) {
      float& v = entries[i * n + c];
      // Worked out in double and rounded to float once at the end. With scale 2 and bias 0.25, 0.5
      // becomes 1.25, which the clamp then brings down to 1.
      v = static_cast<float>(static_cast<double>(v) * scale[channel[c]] + bias[channel[c]]);
      // A NaN fails both comparisons and is stored unchanged.
      if (clampUnit) v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
  }
}

}  // namespace zticd
