// Pure functions of an internal format that the image paths, the back end
// and the display-list save functions share: the replacement of the generic
// compressed formats, the base internal format, the block formats with their
// image sizes, and the source format and block code through which the pixel
// path decodes each block format.
#include <GL/gl.h>
#include <GL/glext.h>

#include "globjects/texture_images.h"
#include "dispatch/gl_extension_table.h"

namespace zticd {

namespace {

inline bool on(int id) { return gcExtensionTable[id].enabled != 0; }
// Both ends count, so the callers below rely on the enum values between first and last being
// consecutive members of one group.
inline bool in(uint32_t f, uint32_t first, uint32_t last) { return f >= first && f <= last; }

// The six alpha, intensity, luminance and luminance-alpha members of each
// of the six integer families start at these values (RGBA, RGB, alpha,
// intensity, luminance, luminance-alpha in turn).
constexpr uint32_t kIntegerFamilies[6] = {0x8D70, 0x8D76, 0x8D7C, 0x8D82, 0x8D88, 0x8D8E};

// Member 0 (RGBA) to 5 (luminance-alpha) of an integer format of the
// EXT_texture_integer families, -1 for any other value.
int32_t integerMember(uint32_t f) {
  // The families are six apart and do not overlap, so at most one matches. For example 0x8D7E lies
  // in the family starting at 0x8D7C and gives member 2, alpha.
  for (uint32_t first : kIntegerFamilies)
    if (in(f, first, first + 5)) return static_cast<int32_t>(f - first);
  return -1;
}

}  // namespace

// Replaces a generic format by a concrete one according to the extension table at the time of the
// call. Other values come back unchanged, and so do the results themselves, so resolving twice is
// harmless: GL_COMPRESSED_RGB becomes the DXT1 format or GL_RGB, and neither has a case here.
uint32_t gcResolveGenericInternalFormat(uint32_t f) {
  switch (f) {
    case GL_COMPRESSED_RED: return on(kExt_GL_EXT_texture_compression_rgtc) ? GL_COMPRESSED_RED_RGTC1 : GL_R8;
    case GL_COMPRESSED_RG: return on(kExt_GL_EXT_texture_compression_rgtc) ? GL_COMPRESSED_RG_RGTC2 : GL_RG8;
    // Alpha and intensity have no extension test: they resolve to the uncompressed format in
    // either case.
    case GL_COMPRESSED_ALPHA: return GL_ALPHA;
    case GL_COMPRESSED_LUMINANCE:
      return on(kExt_GL_EXT_texture_compression_latc) ? GL_COMPRESSED_LUMINANCE_LATC1_EXT : GL_LUMINANCE;
    case GL_COMPRESSED_LUMINANCE_ALPHA:
      return on(kExt_GL_EXT_texture_compression_latc) ? GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT : GL_LUMINANCE_ALPHA;
    case GL_COMPRESSED_INTENSITY: return GL_INTENSITY;
    case GL_COMPRESSED_RGB:
      return on(kExt_GL_EXT_texture_compression_s3tc) ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_RGB;
    case GL_COMPRESSED_RGBA:
      return on(kExt_GL_EXT_texture_compression_s3tc) ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_RGBA;
    case GL_COMPRESSED_SRGB:
      return on(kExt_GL_EXT_texture_compression_s3tc) ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_SRGB;
    case GL_COMPRESSED_SRGB_ALPHA:
      return on(kExt_GL_EXT_texture_compression_s3tc) ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_SRGB_ALPHA;
    // Both sRGB luminance formats end in GL_SRGB_ALPHA, whatever is enabled. The order of calls
    // therefore matters: gcBaseInternalFormat gives GL_LUMINANCE for GL_COMPRESSED_SLUMINANCE
    // itself but GL_RGBA for its resolved form.
    case GL_COMPRESSED_SLUMINANCE:
    case GL_COMPRESSED_SLUMINANCE_ALPHA: return GL_SRGB_ALPHA;
    default: return f;
  }
}

// Tries exact values first, then runs of consecutive sized formats, then the integer families. The
// result 0 means that the value is not known as an internal format, so callers can use it as a
// validity test.
uint32_t gcBaseInternalFormat(uint32_t f) {
  switch (f) {
    // The values 1 to 4 are the component counts that old GL accepts in place of a named format. A
    // new level record may hold 1, which reads as luminance here.
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
      return GL_DEPTH_COMPONENT;
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: case GL_DEPTH32F_STENCIL8: return GL_DEPTH_STENCIL;
    case GL_ALPHA: case GL_ALPHA32F_ARB: case GL_ALPHA16F_ARB: case GL_COMPRESSED_ALPHA: return GL_ALPHA;
    case GL_LUMINANCE: case GL_LUMINANCE32F_ARB: case GL_LUMINANCE16F_ARB: case GL_COMPRESSED_LUMINANCE:
    case GL_SLUMINANCE: case GL_SLUMINANCE8: case GL_COMPRESSED_SLUMINANCE:
    case GL_COMPRESSED_LUMINANCE_LATC1_EXT: case GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT: case 0x83A3: case 0x83A7:
      return GL_LUMINANCE;
    case GL_LUMINANCE_ALPHA: case GL_LUMINANCE_ALPHA32F_ARB: case GL_LUMINANCE_ALPHA16F_ARB:
    case GL_COMPRESSED_LUMINANCE_ALPHA: case GL_SLUMINANCE_ALPHA: case GL_SLUMINANCE8_ALPHA8:
    case GL_COMPRESSED_SLUMINANCE_ALPHA: case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
    case GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT: case 0x83A4: case 0x83A8:
      return GL_LUMINANCE_ALPHA;
    case GL_INTENSITY: case GL_INTENSITY32F_ARB: case GL_INTENSITY16F_ARB: case GL_COMPRESSED_INTENSITY:
      return GL_INTENSITY;
    case GL_RGB: case GL_R3_G3_B2: case GL_RGB32F: case GL_RGB16F: case GL_COMPRESSED_RGB:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_SRGB: case GL_SRGB8: case GL_COMPRESSED_SRGB:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT: case GL_R11F_G11F_B10F: case GL_RGB9_E5: case GL_RGB565:
    case GL_COMPRESSED_RED_RGTC1: case GL_COMPRESSED_SIGNED_RED_RGTC1: case GL_COMPRESSED_RG_RGTC2:
    case GL_COMPRESSED_SIGNED_RG_RGTC2: case 0x83A0: case 0x83A1:
      return GL_RGB;
    case GL_RGBA: case GL_RGBA32F: case GL_RGBA16F: case GL_COMPRESSED_RGBA: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: case GL_SRGB_ALPHA:
    case GL_SRGB8_ALPHA8: case GL_COMPRESSED_SRGB_ALPHA: case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: case 0x83A2:
    case 0x83A5: case 0x83A6:
      return GL_RGBA;
    case GL_R8: case GL_R16: case GL_R16F: case GL_R32F: case GL_COMPRESSED_RED: return GL_RED;
    case GL_RG8: case GL_RG16: case GL_RG16F: case GL_RG32F: case GL_COMPRESSED_RG: return GL_RG;
    default: break;
  }
  // The sized formats that the switch does not name are caught by range. GL_ALPHA8, for example,
  // lies between GL_ALPHA4 and GL_ALPHA16 and gives GL_ALPHA.
  if (in(f, GL_ALPHA4, GL_ALPHA16)) return GL_ALPHA;
  if (in(f, GL_LUMINANCE4, GL_LUMINANCE16)) return GL_LUMINANCE;
  if (in(f, GL_LUMINANCE4_ALPHA4, GL_LUMINANCE16_ALPHA16)) return GL_LUMINANCE_ALPHA;
  // The range starts at the unsized GL_INTENSITY, which the switch has already answered, so what
  // reaches this test is the sized intensity formats.
  if (in(f, GL_INTENSITY, GL_INTENSITY16)) return GL_INTENSITY;
  if (in(f, GL_RGB4, GL_RGB16)) return GL_RGB;
  if (in(f, GL_RGBA2, GL_RGBA16)) return GL_RGBA;
  // Signed and unsigned integer formats of 8, 16 and 32 bits are consecutive, first those with one
  // component and then those with two.
  if (in(f, GL_R8I, GL_R32UI)) return GL_RED;
  if (in(f, GL_RG8I, GL_RG32UI)) return GL_RG;
  // Indexed by the member number from integerMember, so the order must stay that of the families:
  // RGBA, RGB, alpha, intensity, luminance, luminance-alpha. With 0x8D7E the member is 2 and the
  // base format GL_ALPHA.
  static constexpr uint32_t kMemberBase[6] = {GL_RGBA, GL_RGB, GL_ALPHA, GL_INTENSITY, GL_LUMINANCE,
                                              GL_LUMINANCE_ALPHA};
  const int32_t member = integerMember(f);
  // The member is -1 for a value outside the families and must be tested before it is used as an
  // index.
  return member >= 0 ? kMemberBase[member] : 0;
}

// True for the specific block formats. The generic GL_COMPRESSED_* values lie outside these ranges
// and give false, so a generic format has to go through gcResolveGenericInternalFormat before the
// question is asked.
bool gcIsCompressedInternalFormat(uint32_t f) {
  return in(f, 0x83A0, 0x83A8) || in(f, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) ||
         in(f, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT) ||
         in(f, GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT) ||
         in(f, GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RG_RGTC2);
}

// Bytes of one 4 x 4 block: 8 or 16 for the listed formats. The 0 for every other value carries
// through gcCompressedImageSize, which then returns 0 as well.
int32_t gcCompressedBlockBytes(uint32_t f) {
  switch (f) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT: case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT: case 0x83A0: case 0x83A1:
    case GL_COMPRESSED_LUMINANCE_LATC1_EXT: case GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT:
    case GL_COMPRESSED_RED_RGTC1: case GL_COMPRESSED_SIGNED_RED_RGTC1:
      return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: case 0x83A2:
    case 0x83A5: case 0x83A6: case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
    case GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT: case GL_COMPRESSED_RG_RGTC2:
    case GL_COMPRESSED_SIGNED_RG_RGTC2:
      return 16;
    default: return 0;
  }
}

// Rounds each side up to whole 4 x 4 blocks, so a partly covered block counts in full. A 5 x 7
// DXT1 image has 2 x 2 blocks of 8 bytes, 32 bytes in all; a 1 x 1 image still takes one block,
// and a zero side gives 0.
int64_t gcCompressedImageSize(uint32_t f, int32_t width, int32_t height) {
  // The sides are widened before the addition and the products. A 65536 x 65536 DXT5 image takes
  // 16384 x 16384 x 16 = 4294967296 bytes, which 32 bits cannot hold.
  return ((int64_t{width} + 3) / 4) * ((int64_t{height} + 3) / 4) * gcCompressedBlockBytes(f);
}

// Writes both outputs together from one table row. When no row matches, neither is written, so the
// caller must set them beforehand or pass a listed format; the values 0x83A0 to 0x83A8 have no
// row.
void gcCompressedSourceFormat(uint32_t f, int32_t* format, int32_t* blockCode) {
  struct Row {
    uint32_t internalFormat;
    int32_t format;
    int32_t code;
  };
  // An sRGB format carries the same block code as its linear counterpart, so the code alone does
  // not tell the two apart. A block format added to the functions above needs a row here too if
  // the pixel path is to decode it.
  static constexpr Row kRows[] = {
      {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, 0x1FFFFF},
      {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_RGB, 0x1FFFFF},
      {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, 0x2FFFFF},
      {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_RGB, 0x2FFFFF},
      {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, 0x3FFFFF},
      {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_RGBA, 0x3FFFFF},
      {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, 0x4FFFFF},
      {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_RGBA, 0x4FFFFF},
      {GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_LUMINANCE, 0x5FFFFF},
      {GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT, GL_LUMINANCE, 0x6FFFFF},
      {GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, GL_LUMINANCE_ALPHA, 0x7FFFFF},
      {GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT, GL_LUMINANCE_ALPHA, 0x8FFFFF},
      {GL_COMPRESSED_RED_RGTC1, GL_RED, 0x9FFFFF},
      {GL_COMPRESSED_SIGNED_RED_RGTC1, GL_RED, 0xAFFFFF},
      {GL_COMPRESSED_RG_RGTC2, GL_RG, 0xBFFFFF},
      {GL_COMPRESSED_SIGNED_RG_RGTC2, GL_RG, 0xCFFFFF},
  };
  for (const Row& r : kRows) {
    if (r.internalFormat != f) continue;
    *format = r.format;
    *blockCode = r.code;
    return;
  }
}

// Accepts the one- and two-component integer formats and the family members other than alpha.
// 0x8D70 (member 0) passes and 0x8D72 (member 2) does not, although gcBaseInternalFormat knows
// both.
bool gcIsAcceptedIntegerInternalFormat(uint32_t f) {
  const int32_t member = integerMember(f);
  // The single range covers both groups because the GL_RG integer formats follow directly on the
  // GL_R ones. The test for -1 keeps values outside the families from passing as "not alpha".
  return in(f, GL_R8I, GL_RG32UI) || (member >= 0 && member != 2);
}

}  // namespace zticd
