// The stage chains of a transfer's memory sides: the unpack chain takes
// the source's bytes to the working form (RGBA floats after expansion), the
// pack chain takes the working form to the target's bytes. Both only
// append, reading nothing but the setup and the transfer; a type or format
// no row names adds no stage.
#include <GL/gl.h>
#include <GL/glext.h>

#include "pixel/pixel_pipeline.h"
#include "pixel/span_stages.h"
#include "pixel/framebuffer_access.h"
#include "pixel/transfer_summary.h"

namespace zticd {

namespace {

// Turns a transfer's formats, types and setup flags into an ordered list of stage functions. The
// two builders, pxBuildUnpackChain and pxBuildPackChain, walk fixed steps; a step tests its flags,
// finds a stage in a table or a small chooser and hands it to append, where a null stage means
// nothing to do. The append order matters, since a stage works on the form the one before it left.
// On the way the builders also correct the transfer itself: srcComponents and targetBlockRows on
// the unpack side, targetComponents on the pack side.
struct TypeStage {
  int32_t type;
  PxStageFn stage;
  int32_t components;  // 0: unchanged
};

// Linear search in which the first matching row wins. N is deduced from the argument, so a table
// must be passed as a real array, not as a pointer. Null means the type has no row, and callers
// then append nothing.
template <size_t N>
const TypeStage* findType(const TypeStage (&rows)[N], int32_t type) {
  for (const TypeStage& r : rows)
    if (r.type == type) return &r;
  return nullptr;
}

// The count is what one decoded pixel holds. A row here must name a real count, because the unpack
// chain stores it without the zero test it applies to kUnpackNormalised.
const TypeStage kBlockDecoders[] = {
    {0x1FFFFF, pxDecodeDxt1RgbRows, 3},           {0x2FFFFF, pxDecodeDxt1RgbaRows, 4},
    {0x3FFFFF, pxDecodeDxt3Rows, 4},              {0x4FFFFF, pxDecodeDxt5Rows, 4},
    {0x5FFFFF, pxDecodeOneChannelRows, 1},        {0x9FFFFF, pxDecodeOneChannelRows, 1},
    {0x6FFFFF, pxDecodeSignedOneChannelRows, 1},  {0xAFFFFF, pxDecodeSignedOneChannelRows, 1},
    {0x7FFFFF, pxDecodeTwoChannelRows, 2},        {0xBFFFFF, pxDecodeTwoChannelRows, 2},
    {0x8FFFFF, pxDecodeSignedTwoChannelRows, 2},  {0xCFFFFF, pxDecodeSignedTwoChannelRows, 2},
};

// Used for index and integer formats, whose values must not be scaled to fractions. GL_BITMAP has
// no row because its stage also depends on the zoom, which pxBuildUnpackChain decides.
const TypeStage kUnpackRaw[] = {
    {GL_BYTE, pxUnpackByteRaw, 0},   {GL_UNSIGNED_BYTE, pxUnpackUbyteRaw, 0},
    {GL_SHORT, pxUnpackShortRaw, 0}, {GL_UNSIGNED_SHORT, pxUnpackUshortRaw, 0},
    {GL_INT, pxUnpackIntRaw, 0},     {GL_UNSIGNED_INT, pxUnpackUintRaw, 0},
};

// Plain types have count 0 because the format determines their components, while packed types such
// as 5_6_5 fix their own. The block types have 0 too, so the count set by kBlockDecoders stands:
// 0x5FFFFF gets 1 there and keeps it here. GL_FLOAT has no row, so float data passes without a
// conversion stage.
const TypeStage kUnpackNormalised[] = {
    {GL_BYTE, pxUnpackByte, 0},
    {GL_UNSIGNED_BYTE, pxUnpackUbyte, 0},
    {GL_SHORT, pxUnpackShort, 0},
    {GL_UNSIGNED_SHORT, pxUnpackUshort, 0},
    {GL_INT, pxUnpackInt, 0},
    {GL_UNSIGNED_INT, pxUnpackUint, 0},
    {GL_HALF_FLOAT, pxUnpackHalf, 0},
    {GL_UNSIGNED_BYTE_3_3_2, pxUnpack332, 3},
    {GL_UNSIGNED_SHORT_4_4_4_4, pxUnpack4444, 4},
    {GL_UNSIGNED_SHORT_5_5_5_1, pxUnpack5551, 4},
    {GL_UNSIGNED_INT_8_8_8_8, pxUnpack8888, 4},
    {GL_UNSIGNED_INT_10_10_10_2, pxUnpack1010102, 4},
    {GL_UNSIGNED_BYTE_2_3_3_REV, pxUnpack233Rev, 3},
    {GL_UNSIGNED_SHORT_5_6_5, pxUnpack565, 3},
    {GL_UNSIGNED_SHORT_5_6_5_REV, pxUnpack565Rev, 3},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, pxUnpack4444Rev, 4},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, pxUnpack1555Rev, 4},
    {GL_UNSIGNED_INT_8_8_8_8_REV, pxUnpack8888Rev, 4},
    {GL_UNSIGNED_INT_2_10_10_10_REV, pxUnpack2101010Rev, 4},
    {GL_UNSIGNED_INT_24_8, pxUnpackUint248, 0},
    {GL_UNSIGNED_INT_10F_11F_11F_REV, pxUnpack10F11F11FRev, 0},
    {GL_UNSIGNED_INT_5_9_9_9_REV, pxUnpack5999Rev, 0},
    {GL_FLOAT_32_UNSIGNED_INT_24_8_REV, pxUnpackFloat32Uint248Rev, 0},
    {kPxTypeLuminance4Alpha4, pxUnpackLuminance4Alpha4, 2},
    {kPxTypeUnorm24Low, pxUnpackUint32Unorm, 0},
    {kPxTypeDepth24High, pxUnpackUintDepth24High, 0},
    {0x1FFFFF, pxUnpackDxtBytes, 0},
    {0x2FFFFF, pxUnpackDxtBytes, 0},
    {0x3FFFFF, pxUnpackDxtBytes, 0},
    {0x4FFFFF, pxUnpackDxtBytes, 0},
    {0x5FFFFF, pxUnpackLatcBytes, 0},
    {0x7FFFFF, pxUnpackLatcBytes, 0},
    {0x6FFFFF, pxUnpackSignedLatcBytes, 0},
    {0x8FFFFF, pxUnpackSignedLatcBytes, 0},
    {0x9FFFFF, pxUnpackRgtcBytes, 0},
    {0xBFFFFF, pxUnpackRgtcBytes, 0},
    {0xAFFFFF, pxUnpackSignedRgtcBytes, 0},
    {0xCFFFFF, pxUnpackSignedRgtcBytes, 0},
};

// Counterpart of kUnpackRaw, with GL_BITMAP as an ordinary row since packing bits has no zoom
// variant to choose.
const TypeStage kPackRaw[] = {
    {GL_BYTE, pxPackByteIndex, 0},   {GL_UNSIGNED_BYTE, pxPackUbyteRaw, 0},
    {GL_SHORT, pxPackShortIndex, 0}, {GL_UNSIGNED_SHORT, pxPackUshortRaw, 0},
    {GL_INT, pxPackIntIndex, 0},     {GL_UNSIGNED_INT, pxPackUintRaw, 0},
    {GL_BITMAP, pxPackBitmap, 0},
};

// The rows whose stage does not depend on the source format.
const TypeStage kPackNormalised[] = {
    {GL_BYTE, pxPackByte, 0},
    {GL_UNSIGNED_BYTE, pxPackUbyte, 0},
    {GL_SHORT, pxPackShort, 0},
    {GL_UNSIGNED_SHORT, pxPackUshort, 0},
    {GL_INT, pxPackInt, 0},
    {GL_UNSIGNED_INT, pxPackUint, 0},
    {GL_HALF_FLOAT, pxPackHalf, 0},
    {GL_UNSIGNED_BYTE_3_3_2, pxPack332, 3},
    {GL_UNSIGNED_SHORT_4_4_4_4, pxPack4444, 4},
    {GL_UNSIGNED_SHORT_5_5_5_1, pxPack5551, 4},
    {GL_UNSIGNED_INT_8_8_8_8, pxPack8888, 4},
    {GL_UNSIGNED_INT_10_10_10_2, pxPack1010102, 4},
    {GL_UNSIGNED_BYTE_2_3_3_REV, pxPack233Rev, 3},
    {GL_UNSIGNED_SHORT_5_6_5, pxPack565, 3},
    {GL_UNSIGNED_SHORT_5_6_5_REV, pxPack565Rev, 3},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, pxPack4444Rev, 4},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, pxPack1555Rev, 4},
    {GL_UNSIGNED_INT_8_8_8_8_REV, pxPack8888Rev, 4},
    {GL_UNSIGNED_INT_2_10_10_10_REV, pxPack2101010Rev, 4},
    {GL_UNSIGNED_INT_5_9_9_9_REV, pxPack5999Rev, 0},
    {GL_UNSIGNED_INT_10F_11F_11F_REV, pxPack10F11F11FRev, 0},
    {kPxTypeLuminance4Alpha4, pxPackLuminance4Alpha4, 2},
    {kPxTypeDepth24High, pxPackDepth24High, 0},
    {0x1FFFFF, pxPackDxtBytes, 3},
    {0x2FFFFF, pxPackDxtBytes, 4},
    {0x3FFFFF, pxPackDxtBytes, 4},
    {0x4FFFFF, pxPackDxtBytes, 4},
    {0x5FFFFF, pxPackOneChannelBytes, 1},
    {0x9FFFFF, pxPackOneChannelBytes, 1},
    {0x6FFFFF, pxPackSignedOneChannelBytes, 1},
    {0xAFFFFF, pxPackSignedOneChannelBytes, 1},
    {0x7FFFFF, pxPackTwoChannelBytes, 2},
    {0xBFFFFF, pxPackTwoChannelBytes, 2},
    {0x8FFFFF, pxPackSignedTwoChannelBytes, 2},
    {0xCFFFFF, pxPackSignedTwoChannelBytes, 2},
};

// The counts are 0 and go unread here; the component count of a block target comes from its
// kPackNormalised row, for example 3 for 0x1FFFFF, in the conversion step that precedes encoding.
const TypeStage kBlockEncoders[] = {
    {0x1FFFFF, pxEncodeDxt1RgbRows, 0},           {0x2FFFFF, pxEncodeDxt1RgbaRows, 0},
    {0x3FFFFF, pxEncodeDxt3Rows, 0},              {0x4FFFFF, pxEncodeDxt5Rows, 0},
    {0x5FFFFF, pxEncodeOneChannelRows, 0},        {0x9FFFFF, pxEncodeOneChannelRows, 0},
    {0x6FFFFF, pxEncodeSignedOneChannelRows, 0},  {0xAFFFFF, pxEncodeSignedOneChannelRows, 0},
    {0x7FFFFF, pxEncodeTwoChannelRows, 0},        {0xBFFFFF, pxEncodeTwoChannelRows, 0},
    {0x8FFFFF, pxEncodeSignedTwoChannelRows, 0},  {0xCFFFFF, pxEncodeSignedTwoChannelRows, 0},
};

// Accepts null so that the choosers and tables can say "no stage needed" without each caller
// testing for it.
inline void append(PixelTransfer* t, PxStageFn stage) {
  if (stage) pxAppendStage(t, stage);
}

// Decides between the raw and the normalised tables on both sides. GL_DEPTH_COMPONENT is not named
// here, since depth is converted as a fraction.
bool isIndexOrInteger(int32_t format) {
  return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX || pxIsIntegerFormat(format);
}

// Expansion of a source format: the stage with a transfer flag, without,
// and the keep stage of a texture image.
struct Expansion {
  int32_t format;
  // Null adds no stage: GL_RGBA without a transfer flag, for instance, is already in the working
  // order.
  PxStageFn withTransfer, without, textureKeep;
};

// Only the luminance and intensity rows have a textureKeep stage. Colour index, stencil, depth and
// depth-stencil have no row, as appendExpansion handles them before it searches this table.
const Expansion kExpansions[] = {
    {GL_RED, pxLookupRed, pxExpandRed, nullptr},
    {GL_GREEN, pxLookupGreen, pxExpandGreen, nullptr},
    {GL_BLUE, pxLookupBlue, pxExpandBlue, nullptr},
    {GL_ALPHA, pxLookupAlpha, pxExpandAlpha, nullptr},
    {GL_RGB, pxLookupRgb, pxExpandRgb, nullptr},
    {GL_RGBA, pxLookupRgba, nullptr, nullptr},
    {GL_LUMINANCE, pxLookupLuminance, pxExpandLuminance, pxKeepRedOnly},
    {GL_LUMINANCE_ALPHA, pxLookupLuminanceAlpha, pxExpandLuminanceAlpha, pxKeepRedAlpha},
    {GL_INTENSITY, pxExpandIntensity, pxExpandIntensity, pxKeepRedOnly},
    {GL_ABGR_EXT, pxLookupAbgr, pxReverseRgba, nullptr},
    {GL_BGR, pxLookupBgr, pxExpandBgr, nullptr},
    {GL_BGRA, pxLookupBgra, pxSwapRedBlue, nullptr},
    {GL_RG, pxLookupRg, pxExpandRg, nullptr},
    // The integer formats never carry a transfer flag.
    {GL_RED_INTEGER, pxExpandRed, pxExpandRed, nullptr},
    {GL_GREEN_INTEGER, pxExpandGreen, pxExpandGreen, nullptr},
    {GL_BLUE_INTEGER, pxExpandBlue, pxExpandBlue, nullptr},
    {GL_ALPHA_INTEGER, pxExpandAlpha, pxExpandAlpha, nullptr},
    {GL_RG_INTEGER, pxExpandRg, pxExpandRg, nullptr},
    {GL_RGB_INTEGER, pxExpandRgb, pxExpandRgb, nullptr},
    {GL_BGR_INTEGER, pxExpandBgr, pxExpandBgr, nullptr},
    {GL_RGBA_INTEGER, nullptr, nullptr, nullptr},
    {GL_BGRA_INTEGER, pxSwapRedBlue, pxSwapRedBlue, nullptr},
    {GL_LUMINANCE_INTEGER_EXT, pxExpandLuminance, pxExpandLuminance, pxKeepRedOnly},
    {GL_LUMINANCE_ALPHA_INTEGER_EXT, pxExpandLuminanceAlpha, pxExpandLuminanceAlpha, pxKeepRedAlpha},
    {kPxFormatIntensityInteger, pxExpandIntensity, pxExpandIntensity, pxKeepRedOnly},
};

// The pair lookups: both flags, colour (depth) only, index (stencil) only.
PxStageFn pairLookup(const PixelPathSetup* s) {
  // The test for both flags has to come first: either single test below would also match and would
  // leave the other half of the pair without its lookup.
  if (s->colorTransfer && s->indexTransfer) return pxLookupDepthStencil;
  if (s->colorTransfer) return pxLookupDepthOfPair;
  if (s->indexTransfer) return pxLookupStencilOfPair;
  return nullptr;
}

// Depth follows the colour flag and stencil the index flag, the same split pairLookup uses for a
// depth-stencil pair.
void appendExpansion(PixelTransfer* t, const PixelPathSetup* s) {
  switch (t->srcFormat) {
    case GL_COLOR_INDEX:
      // Needs no flag, unlike the other cases here: an index has to go through the lookup to
      // become a colour at all.
      append(t, pxLookupColorIndex);
      return;
    case GL_STENCIL_INDEX:
      if (s->indexTransfer) append(t, pxLookupStencil);
      return;
    case GL_DEPTH_COMPONENT:
      if (s->colorTransfer) append(t, pxLookupDepth);
      return;
    case GL_DEPTH_STENCIL:
      append(t, pairLookup(s));
      return;
    default:
      break;
  }
  for (const Expansion& e : kExpansions) {
    if (e.format != t->srcFormat) continue;
    // A GL_LUMINANCE source gets pxLookupLuminance with the colour flag and pxExpandLuminance
    // without it; if it is a texture image, pxKeepRedOnly follows.
    append(t, s->colorTransfer ? e.withTransfer : e.without);
    // Must come after the expansion, because it trims what that stage has just spread over the
    // components. Only the value 1 counts as a texture image.
    if (t->srcIsTextureImage == 1) append(t, e.textureKeep);
    return;
  }
}

// Trims by the image's base format, where the textureKeep column goes by its source format. Other
// bases return null and keep all their components.
PxStageFn keepForBase(int32_t base) {
  if (base == GL_LUMINANCE || base == GL_INTENSITY) return pxKeepRedOnly;
  if (base == GL_LUMINANCE_ALPHA) return pxKeepRedAlpha;
  return nullptr;
}

// Bases not listed, GL_RGBA among them, need no forcing and return null.
PxStageFn fillForBase(int32_t base) {
  switch (base) {
    case GL_ALPHA: return pxForceBaseAlpha;
    case GL_RGB: return pxForceBaseRgb;
    case GL_LUMINANCE: return pxForceBaseLuminance;
    case GL_LUMINANCE_ALPHA: return pxForceBaseLuminanceAlpha;
    case GL_INTENSITY: return pxForceBaseIntensity;
    default: return nullptr;
  }
}

// Reverses the expansion by taking the target's components out of the working RGBA. Swapping red
// and blue, or reversing all four, undoes itself, so pxSwapRedBlue and pxReverseRgba serve in both
// directions.
PxStageFn selectionFor(int32_t format, int32_t operation) {
  switch (format) {
    case GL_RED: case GL_INTENSITY: case GL_RED_INTEGER: case GL_LUMINANCE_INTEGER_EXT:
    case kPxFormatIntensityInteger:
      return pxSelectRed;
    case GL_GREEN: case GL_GREEN_INTEGER: return pxSelectGreen;
    case GL_BLUE: case GL_BLUE_INTEGER: return pxSelectBlue;
    case GL_ALPHA: case GL_ALPHA_INTEGER: return pxSelectAlpha;
    case GL_RGB: case GL_RGB_INTEGER: return pxSelectRgb;
    case GL_BGR: case GL_BGR_INTEGER: return pxSelectBgr;
    case GL_BGRA: case GL_BGRA_INTEGER: return pxSwapRedBlue;
    case GL_ABGR_EXT: return pxReverseRgba;
    case GL_RG: case GL_RG_INTEGER: return pxSelectRg;
    // Operation 2 derives luminance from an RGB average; the others take red as it stands. The
    // integer luminance formats take red whatever the operation.
    case GL_LUMINANCE: return operation == 2 ? pxLuminanceFromRgbAverage : pxSelectRed;
    case GL_LUMINANCE_ALPHA: return operation == 2 ? pxLuminanceAlphaFromRgbAverage : pxSelectRedAlpha;
    case GL_LUMINANCE_ALPHA_INTEGER_EXT: return pxSelectRedAlpha;
    default: return nullptr;  // GL_RGBA and GL_RGBA_INTEGER keep the working RGBA
  }
}

// The selection from a depth-stencil source: a depth or a stencil target
// takes one value of each pair, so that it writes only its own components.
PxStageFn pairSelectionFor(int32_t format) {
  if (format == GL_DEPTH_COMPONENT) return pxSelectDepthOfPair;
  if (format == GL_STENCIL_INDEX) return pxSelectStencilOfPair;
  // A depth-stencil target wants both values of the pair, so nothing is selected.
  return nullptr;
}

// Chooses the clamp in the pack chain: a match gets pxClampSignedUnit, so that negative values are
// not cut to zero before they are packed.
bool isSignedCompressedFormat(int32_t format) {
  // The signed LATC and RGTC formats, and 0x1400 (GL_BYTE) as the table has it.
  return format == 0x8C71 || format == 0x8C73 || format == 0x8DBC || format == 0x8DBE || format == 0x1400;
}

}  // namespace

// Stages that work on stored bytes come before the conversion, and expansion comes after it
// because it needs working values. Example: a GL_RGB source of type GL_UNSIGNED_SHORT_5_6_5 with
// swapping and expansion on, no picking and no transfer flag, gives pxSwapBytes2, pxUnpack565
// (srcComponents becomes 3), pxExpandRgb. The target's targetBlockRows must be set before the
// call, as the first step reads it.
void pxBuildUnpackChain(PixelTransfer* t, PixelPathSetup* s) {
  // 1. Bands.
  if (t->targetBlockRows == 4 && t->width < t->srcRowLength) append(t, pxGatherFourRows);
  // From here on the field is either 4 or 1; a value such as 0 or 2 becomes 1, meaning row by row.
  if (t->targetBlockRows != 4 && t->targetBlockRows != 1) t->targetBlockRows = 1;
  // 2. Block decoding.
  if (pxIsBlockType(t->srcType)) {
    if (const TypeStage* r = findType(kBlockDecoders, t->srcType)) {
      append(t, r->stage);
      // Later stages must see the decoded pixels, so the count is replaced: 0x7FFFFF leaves 2,
      // 0x3FFFFF leaves 4.
      t->srcComponents = r->components;
    }
  }
  // 3. Byte order and picking.
  const bool two = t->srcElementBytes == 2;
  // Swapping and picking share one stage when both are wanted. Any element size other than 2 takes
  // the 4-byte variant, so swapSource and pickSource may be set only for sizes these stages can
  // handle.
  if (s->swapSource) {
    if (s->pickSource)
      append(t, two ? pxSwapBytes2Picked : pxSwapBytes4Picked);
    else
      append(t, two ? pxSwapBytes2 : pxSwapBytes4);
  } else if (s->pickSource) {
    append(t, two ? pxPickGroups2 : pxPickGroups4);
  }
  // 4. Conversion to working values.
  if (s->srcToFloat) {
    if (isIndexOrInteger(t->srcFormat)) {
      if (t->srcType == GL_BITMAP) {
        // Bitmap pixels are single bits, so below a zoom of one the picking is done by the
        // unpacking stage itself.
        append(t, s->zoomAtLeastOne ? pxUnpackBitmap : pxUnpackBitmapPicked);
      } else if (const TypeStage* r = findType(kUnpackRaw, t->srcType)) {
        append(t, r->stage);
      }
    } else if (const TypeStage* r = findType(kUnpackNormalised, t->srcType)) {
      append(t, r->stage);
      // A packed type overrides the count, as 5_6_5 sets 3; a 0 row such as GL_UNSIGNED_BYTE
      // leaves it alone.
      if (r->components) t->srcComponents = r->components;
    }
  } else if (t->rawValues) {
    append(t, pxUnpackUintRawNoTransfer);
  }
  // 5. Expansion and lookup.
  if (s->expandSource) appendExpansion(t, s);
  // 6. Base-format trim of a texture image.
  if (t->srcIsTextureImage == 1 && s->trimToSourceBase) append(t, keepForBase(t->srcBaseFormat));
}

// Base filling precedes selection, which may drop the components it fills; clamping precedes
// conversion, while values are still in working form; swapping needs finished elements. Example: a
// GL_BGR target of type GL_UNSIGNED_SHORT_5_6_5 from an RGBA source, with selection, clamping,
// conversion and swapping on, gives pxSelectBgr, pxClampUnit, pxPack565 (targetComponents becomes
// 3), pxSwapBytes2Pack. Scattering the four rows comes last, mirroring the gathering that opens
// the unpack chain.
void pxBuildPackChain(PixelTransfer* t, PixelPathSetup* s) {
  // 1. Base-format fill.
  if (s->fillBase) append(t, fillForBase(t->targetBaseFormat));
  // 2. Component selection.
  if (s->selectTarget)
    append(t, t->srcFormat == GL_DEPTH_STENCIL ? pairSelectionFor(t->targetFormat)
                                               : selectionFor(t->targetFormat, s->operation));
  // 3. Clamping.
  if (s->clamp) append(t, isSignedCompressedFormat(t->targetFormat) ? pxClampSignedUnit : pxClampUnit);
  // 4. Conversion from working values.
  if (s->targetFromFloat) {
    if (isIndexOrInteger(t->targetFormat)) {
      if (const TypeStage* r = findType(kPackRaw, t->targetType)) append(t, r->stage);
    } else {
      // The types named here depend on the source format or the operation as well, so a plain
      // table row could not choose their stage.
      switch (t->targetType) {
        case GL_UNSIGNED_INT_24_8:
          // A depth-only source supplies just the depth part of the packed word;
          // targetKeepsStencil picks the stage that writes it over an existing stencil value.
          if (s->operation != 2 && t->srcFormat == GL_DEPTH_COMPONENT)
            append(t, t->targetKeepsStencil ? pxPackDepth24HighOverStencil : pxPackDepth24High);
          else
            append(t, pxPackUint248);
          break;
        case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
          if (t->srcFormat == GL_DEPTH_STENCIL || t->srcFormat == GL_DEPTH_COMPONENT) append(t, pxPackFloat32Uint248Rev);
          break;
        case kPxTypeUnorm24Low:
          // A depth-stencil source still carries pairs, so it needs the variant that reads them;
          // any other source is packed value by value.
          append(t, t->srcFormat == GL_DEPTH_STENCIL ? pxPackUint32UnormFromDepthStencil : pxPackUint32Unorm);
          break;
        default:
          if (const TypeStage* r = findType(kPackNormalised, t->targetType)) {
            append(t, r->stage);
            // Also serves block targets: 0x5FFFFF sets 1 here, before its encoder is appended in
            // step 6.
            if (r->components) t->targetComponents = r->components;
          }
          break;
      }
    }
  } else if (t->rawValues) {
    // Reached only without float conversion. Signed and unsigned types of one or two bytes share a
    // stage, while the 32-bit types have one each; other types add none.
    switch (t->targetType) {
      case GL_BYTE: case GL_UNSIGNED_BYTE: append(t, pxPackBytesRawNoTransfer); break;
      case GL_SHORT: case GL_UNSIGNED_SHORT: append(t, pxPackShortsRawNoTransfer); break;
      case GL_INT: append(t, pxPackIntRawNoTransfer); break;
      case GL_UNSIGNED_INT: append(t, pxPackUintRawNoTransfer); break;
      default: break;
    }
  }
  // 5. Byte order.
  if (s->swapTarget) {
    // The two sizes are tested separately, so single-byte elements add no swap, whereas the unpack
    // side treats every size but 2 as 4.
    if (t->targetElementBytes == 2) append(t, pxSwapBytes2Pack);
    if (t->targetElementBytes == 4) append(t, pxSwapBytes4Pack);
  }
  // 6. Block encoding.
  if (const TypeStage* r = findType(kBlockEncoders, t->targetType)) append(t, r->stage);
  // 7. Bands.
  if (t->srcBlockRows == 4 && t->width < t->targetRowLength) append(t, pxScatterFourRows);
}

}  // namespace zticd
