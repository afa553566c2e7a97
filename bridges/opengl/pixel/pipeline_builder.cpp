// The pipeline builder: derives a transfer's setup flags from the
// transfer, the context's pixel state and the imaging summary, then takes a
// fast path or builds the routine list in a fixed order: the source side
// (unpack chain or framebuffer fetch), the imaging stages, the target side
// (pack chain or framebuffer store). It keeps nothing between transfers.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/imaging.h"
#include "pixel/span_stages.h"
#include "pixel/framebuffer_access.h"
#include "pixel/transfer_summary.h"

namespace zticd {

namespace {

// Bits 6 to 14 of the summary's imagingFlags. One set bit among them is enough to switch the
// imaging stages on for a colour source.
constexpr uint32_t kPxImagingAny = 0x7FC0;

// Integer formats are absent, so a source such as GL_RG_INTEGER gets neither colour transfer nor
// imaging in deriveTransferFlags.
bool isColorFormat(int32_t f) {
  switch (f) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_RGB: case GL_RGBA: case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA: case GL_ABGR_EXT: case GL_INTENSITY: case GL_BGR: case GL_BGRA: case GL_RG:
      return true;
    default:
      return false;
  }
}

// These types can store values above 1, which is why deriveClamp leaves such targets unclamped for
// operations 4 and 5.
bool isFloatEncodedType(int32_t type) {
  return type == GL_FLOAT || type == GL_HALF_FLOAT || type == GL_UNSIGNED_INT_10F_11F_11F_REV ||
         type == GL_UNSIGNED_INT_5_9_9_9_REV;
}

// The mask works for power-of-two alignments only: address 0x1006 with alignment 4 gives 6 & 3 =
// 2, so it is misaligned. Alignment 0, as in a cleared descriptor, counts as aligned.
inline bool misaligned(const void* address, int32_t type, int32_t alignment) {
  if (type == GL_BITMAP || alignment <= 0) return false;
  return (reinterpret_cast<uintptr_t>(address) & static_cast<uintptr_t>(alignment - 1)) != 0;
}

// Chooses the flags by source format. conversionNeeded and deriveClamp read them, so this has to
// run before both. For depth formats colorTransfer carries the depth transfer, and for the
// depth-stencil pair the two flags are independent.
void deriveTransferFlags(PixelPathSetup* s, const PixelTransfer* t, const TransferSummary& sum) {
  s->colorTransfer = s->indexTransfer = s->imaging = 0;
  // With applyTransfer 0 all three flags stay 0. The second pass of convolveThenEncode relies on
  // this, since its first pass has already applied the operations.
  if (!t->applyTransfer) return;
  switch (t->srcFormat) {
    case GL_COLOR_INDEX:
      // Colour indices always take the transfer route, whatever the summary says.
      s->colorTransfer = 1;
      return;
    case GL_STENCIL_INDEX:
      s->indexTransfer = sum.indexTransfer != 0;
      return;
    case GL_DEPTH_COMPONENT:
      s->colorTransfer = sum.depthTransfer != 0;
      return;
    case GL_DEPTH_STENCIL:
      s->colorTransfer = sum.depthTransfer != 0;
      s->indexTransfer = sum.indexTransfer != 0;
      return;
    default:
      if (isColorFormat(t->srcFormat)) {
        s->colorTransfer = sum.colorTransfer != 0;
        // Only colour sources can reach the imaging stages; every other case above returns with
        // imaging still 0.
        s->imaging = (sum.imagingFlags & kPxImagingAny) != 0;
      }
      return;
  }
}

// The result sets both expandSource and selectTarget. False means that source and target can share
// one working layout. It depends on fillBase and the transfer flags, so those are derived first.
bool conversionNeeded(const PixelPathSetup* s, const PixelTransfer* t) {
  if (s->operation == 5) {
    // The base-format fill works on RGBA: a fill needs the expansion even
    // between equal formats (a BGRA or RGB working span would be read in
    // the wrong order or past its end).
    if (s->colorTransfer || s->indexTransfer || s->fillBase) return true;
    if (t->srcFormat == t->targetFormat) return false;
    // Luminance and red both hold one component per pixel, so the span passes between them
    // unchanged.
    const bool lumRed = (t->srcFormat == GL_LUMINANCE && t->targetFormat == GL_RED) ||
                        (t->srcFormat == GL_RED && t->targetFormat == GL_LUMINANCE);
    return !lumRed;
  }
  // Outside operation 5, only a depth-to-depth transfer without transfer operations skips the
  // conversion.
  return s->colorTransfer || s->indexTransfer || t->srcFormat != GL_DEPTH_COMPONENT ||
         t->targetFormat != GL_DEPTH_COMPONENT;
}

// Works in two steps: a general rule for targets that allow clamping, then, for colour reads, the
// context's read clamp, which overrides it. Needs srcToFloat and the transfer flags to be final.
uint8_t deriveClamp(const PixelPathSetup* s, const PixelTransfer* t, const GlContext* gc) {
  const int32_t target = t->targetFormat;
  const bool depthOrStencil =
      target == GL_DEPTH_COMPONENT || target == GL_STENCIL_INDEX || target == GL_DEPTH_STENCIL;
  uint8_t clamp = 0;
  // pxComputeTargetAddressing sets clampAllowed to 1, so a caller that wants no clamp has to clear
  // it after the addressing.
  if (t->clampAllowed) {
    bool goOn;
    if (target == GL_DEPTH_COMPONENT)
      goOn = gc->pixel.summary.depthTransfer != 0 || !s->srcToFloat;
    else if (target == GL_DEPTH_STENCIL || target == GL_STENCIL_INDEX)
      goOn = false;
    else
      goOn = s->colorTransfer || s->imaging || !s->srcToFloat;
    // A colour source that is converted to float and meets no transfer or imaging stage gets no
    // clamp here; one that is GL_FLOAT already does, because its values may lie outside 0 to 1.
    if (goOn) {
      const bool floatTarget = isFloatEncodedType(t->targetType) && (s->operation == 4 || s->operation == 5);
      // Integer formats, float-encoded targets of operations 4 and 5, and targets of kind 1 keep
      // their values as they are.
      clamp = !(pxIsIntegerFormat(target) || floatTarget || s->targetKind == 1);
    }
  }
  if (s->operation == 2 && !depthOrStencil) {
    // GL_FIXED_ONLY looks at the buffer read: the bound application read
    // framebuffer's colour buffers (float flag of its completeness check),
    // else the pixel format's.
    const FramebufferObject* fb = gc->framebuffers.read;
    const bool floating = fb && fb->name != 0 ? fb->floatFormat != 0 : gc->visual.floatMode != 0;
    // An application framebuffer with float buffers read under GL_FIXED_ONLY ends with clamp 0,
    // while GL_TRUE clamps it all the same. A setting not listed keeps the result of the general
    // rule.
    switch (gc->fragment.readClamp) {
      case GL_FIXED_ONLY: clamp = floating ? 0 : 1; break;
      case GL_TRUE: clamp = 1; break;
      case GL_FALSE: clamp = 0; break;
      default: break;
    }
  }
  return clamp;
}

// The colour-surface fetches of an RGBA visual; `working` marks the rows
// whose fetch already delivers the target's components.
struct SurfaceFetch {
  int32_t format, type;
  PxFetchFn fetch;
  bool working;
};
// Each format and type pair occurs once, so the order of the rows does not matter. A pair without
// a row leaves t->fetch as it was.
const SurfaceFetch kColorSurfaceFetches[] = {
    {GL_BGRA, GL_UNSIGNED_BYTE, pxFetchSpanBgra8, false},
    {GL_RGBA, GL_UNSIGNED_BYTE, pxFetchSpanRgba8, false},
    {GL_RGBA, GL_UNSIGNED_SHORT, pxFetchSpanUshort4, false},
    {GL_RGBA, GL_FLOAT, pxFetchSpanFloat4, false},
    {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, pxFetchSpan4444, true},
    {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, pxFetchSpan1555, true},
    {GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, pxFetchSpan2101010, true},
    {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pxFetchSpan565, false},
    {GL_RG, GL_UNSIGNED_BYTE, pxFetchSpanUbyte2, true},
    {GL_RG, GL_UNSIGNED_SHORT, pxFetchSpanUshort2, true},
    {GL_RED, GL_UNSIGNED_BYTE, pxFetchSpanUbyte, true},
    {GL_RED, GL_UNSIGNED_SHORT, pxFetchUshortComponents, true},
};

// Reads also accept these two integer formats as colour, although isColorFormat does not.
bool isReadColorFormat(int32_t f) {
  return isColorFormat(f) || f == GL_RG_INTEGER || f == GL_RED_INTEGER;
}

}  // namespace

// The target format picks the family of fetches; within it a surface is matched by its storage
// type, while other sources use the drawable readers. Lookup stages are appended here, directly
// behind the fetch, so they see the values before imaging or packing does. An unmatched surface
// type leaves t->fetch unchanged.
void pxSelectFramebufferFetch(PixelTransfer* t, PixelPathSetup* s, GlContext* gc) {
  const bool surface = s->sourceKind == 2;
  // True only for a zoom strictly between -1 and 1, such as 0.5, on a target of kind 1; in other
  // transfers zoomAtLeastOne is 1.
  const bool picked = s->zoomAtLeastOne == 0;
  const int32_t type = t->srcSurfaceType;
  const int32_t format = t->targetFormat;
  if (format == GL_STENCIL_INDEX) {
    if (surface) {
      if (type == kPxTypeWord3FFFF) t->fetch = pxFetchSpanStencil;
      else if (type == GL_UNSIGNED_BYTE) t->fetch = pxFetchSpanUbyteRaw;
      else if (type == GL_FLOAT) t->fetch = pxFetchFloatScaledToBufferMax;
    } else {
      t->fetch = picked ? pxReadSpanStencilPicked : pxReadSpanStencil;
    }
    if (s->indexTransfer) pxAppendStage(t, pxLookupStencil);
  } else if (format == GL_DEPTH_COMPONENT) {
    if (surface) {
      if (type == GL_UNSIGNED_SHORT) t->fetch = pxFetchUshortComponents;
      else if (type == kPxTypeUnorm24Low || type == kPxTypeDepth24High) t->fetch = pxFetchSpanDepth;
      else if (type == GL_FLOAT) t->fetch = pxFetchFloatComponents;
    } else {
      t->fetch = picked ? pxReadSpanDepthPicked : pxReadSpanDepth;
    }
    // For a depth target colorTransfer stands for the depth transfer, so this is a depth lookup.
    if (s->colorTransfer) pxAppendStage(t, pxLookupDepth);
  } else if (format == GL_DEPTH_STENCIL) {
    if (surface) {
      if (type == GL_UNSIGNED_INT_24_8) t->fetch = pxFetchSpanDepthStencil;
      else if (type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV) t->fetch = pxFetchSpanFloatDepthStencil;
      else if (type == kPxTypeUnorm24Low) t->fetch = pxFetchSpanDepthSeparateStencil;
    } else {
      t->fetch = picked ? pxReadSpanDepthStencilPicked : pxReadSpanDepthStencil;
    }
    // One stage handles both halves of the pair when both transfers are on; otherwise only the
    // half concerned is looked up.
    if (s->colorTransfer && s->indexTransfer) pxAppendStage(t, pxLookupDepthStencil);
    else if (s->colorTransfer) pxAppendStage(t, pxLookupDepthOfPair);
    else if (s->indexTransfer) pxAppendStage(t, pxLookupStencilOfPair);
  } else if (isReadColorFormat(format)) {
    if (gc->visual.rgbaMode) {
      if (surface) {
        for (const SurfaceFetch& r : kColorSurfaceFetches) {
          if (r.format != t->srcSurfaceFormat || r.type != type) continue;
          t->fetch = r.fetch;
          // The pack chain is built later from the same setup, so clearing the flag here keeps it
          // from selecting components a second time.
          if (r.working) s->selectTarget = 0;
          break;
        }
      } else {
        t->fetch = picked ? pxReadSpanRgbaPicked : pxReadSpanRgba;
        // Values read from the drawable are scaled before the colour lookup below; surface fetches
        // get no such stage.
        pxAppendStage(t, pxScaleSpanRgbaByReadScale);
      }
      if (s->colorTransfer) pxAppendStage(t, pxLookupRgba);
    } else if (!surface) {
      t->fetch = picked ? pxReadSpanValuePicked : pxReadSpanValue;
      // Indices have to become colours for a colour target, so this lookup does not depend on the
      // transfer flags.
      pxAppendStage(t, pxLookupColorIndex);
    }
  }
}

// Runs after the source and imaging stages are in the list, so the clamp becomes the last stage
// before the store.
void pxSelectFramebufferStore(PixelTransfer* t, PixelPathSetup* s) {
  if (s->clamp) pxAppendStage(t, pxClampUnit);
  const bool surface = s->targetKind == 2;
  // Zooms from -1 to 1 inclusive use the plain writers; a zoom such as 2 needs the Zoom variants.
  const bool small = s->zoomAtMostOne != 0;
  const int32_t format = t->targetSurfaceFormat, type = t->targetSurfaceType;
  switch (t->targetFormat) {
    case GL_STENCIL_INDEX:
      if (!surface) t->store = small ? pxWriteSpanStencil : pxWriteSpanStencilZoom;
      else if (type == -1) t->store = pxStoreSpanStencil;
      return;
    case GL_DEPTH_COMPONENT:
      if (!surface) t->store = small ? pxWriteSpanDepth : pxWriteSpanDepthZoom;
      else if (type == kPxTypeUnorm24Low || type == kPxTypeDepth24High) t->store = pxStoreSpanDepth32;
      else if (type == GL_UNSIGNED_SHORT) t->store = pxStoreSpanDepth16;
      else if (type == GL_FLOAT) t->store = pxStoreSpanFloat;
      return;
    case GL_DEPTH_STENCIL:
      if (!surface) t->store = small ? pxWriteSpanDepthStencil : pxWriteSpanDepthStencilZoom;
      else if (type == GL_UNSIGNED_INT_24_8) t->store = pxStoreSpanDepthStencil;
      else if (type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV) t->store = pxStoreSpanFloatDepthStencil;
      return;
    default:
      // GL_RG and non-colour targets leave t->store as it was.
      if (!isColorFormat(t->targetFormat) || t->targetFormat == GL_RG) return;
      if (!surface) t->store = small ? pxWriteSpanRgba : pxWriteSpanRgbaZoom;
      else if (format == GL_BGRA && type == GL_UNSIGNED_BYTE) t->store = pxStoreSpanBgra8;
      else if (format == GL_RGB && type == GL_UNSIGNED_SHORT_5_6_5) t->store = pxStoreSpan565;
      return;
  }
}

// Appends to t->stages, so the caller sets stageCount to 0 first, along with applyTransfer and the
// setup's kinds and operation, as pxTransferImage does. Later steps read what earlier ones derive:
// moving the clamp ahead of the transfer flags, for example, would make it use stale values.
void pxBuildPipeline(PixelPathSetup* s, PixelTransfer* t, GlContext* gc) {
  // 1. Span geometry.
  t->targetBlockRows = t->srcBlockRows = 1;
  t->spanPixels = t->width;
  if (s->operation == 4 || s->operation == 5) {
    const bool targetBlocks = pxIsBlockType(t->targetType), srcBlocks = pxIsBlockType(t->srcType);
    // A block target makes the row loop step the source by four rows per band; a block source does
    // the same to the target address.
    if (targetBlocks) t->targetBlockRows = 4;
    if (srcBlocks) t->srcBlockRows = 4;
    // A span then covers a whole band: a width of 10 gives 40 pixels.
    if (targetBlocks || srcBlocks) t->spanPixels = 4 * t->width;
  }
  // 2. The summary.
  if (t->applyTransfer) pxComputeTransferState(gc);
  // 3. Zoom.
  if (s->targetKind == 1) {
    const float z = gc->pixel.transfer.zoomX;
    // A zoom of exactly 1 or -1 sets both flags, 0.5 sets only this one, and 2 sets only the next.
    s->zoomAtMostOne = z >= -1.0f && z <= 1.0f;
    s->zoomAtLeastOne = z <= -1.0f || z >= 1.0f;
    s->pickSource = !s->zoomAtLeastOne && t->srcType != GL_BITMAP;
  } else {
    // With both flags set, neither the picking readers nor the zooming writers are chosen.
    s->zoomAtMostOne = s->zoomAtLeastOne = 1;
    s->pickSource = 0;
  }
  // 4. Byte order is not honoured (see the chains).
  s->swapSource = s->swapTarget = 0;
  // 5. Alignment.
  s->srcMisaligned = misaligned(t->srcData, t->srcType, t->srcAlignment);
  s->targetMisaligned = misaligned(t->targetData, t->targetType, t->targetAlignment);
  // 6. Float conversions; both look at the target's GL_BITMAP. A read
  // into a bitmap packs its working values one bit a pixel: the span of
  // working values never reaches the application's memory.
  const bool notBitmapTarget = s->operation == 5 || t->targetType != GL_BITMAP;
  // For a bitmap target outside operation 5 this stays 0 whatever the source type is.
  s->srcToFloat = t->srcType != GL_FLOAT && !t->rawValues && notBitmapTarget;
  // Operation 2 is let through for bitmaps, so a read still converts its working values when it
  // packs them.
  s->targetFromFloat = t->targetType != GL_FLOAT && !t->rawValues && (notBitmapTarget || s->operation == 2);
  // 7. Transfer flags.
  deriveTransferFlags(s, t, gc->pixel.summary);
  // 10. Base formats of texture images (ahead of the conversion, which
  // depends on the fill).
  s->fillBase = s->operation == 5 && pxFormatComponents(t->targetBaseFormat) < pxFormatComponents(t->targetFormat);
  // Example of the two flags: a GL_RGBA target with base GL_RGB compares 3 < 4 and sets fillBase;
  // a texture source with the same pair sets trimToSourceBase.
  s->trimToSourceBase = s->operation == 5 && t->srcIsTextureImage == 1 &&
                        pxFormatComponents(t->srcBaseFormat) < pxFormatComponents(t->srcFormat);
  // 8. Conversion.
  s->expandSource = s->selectTarget = conversionNeeded(s, t);
  // 9. Clamp.
  s->clamp = deriveClamp(s, t, gc);
  // 11.
  t->hasDelayStage = nullptr;

  // 12. Fast paths.
  if (s->operation == 1 && pxSelectDrawFastPath(gc, t, s)) return;
  // The fast paths receive the complete setup, so they come after all flags are derived. Returning
  // true ends the build: none of the stages below is appended.
  if (s->operation == 2 && pxSelectReadFastPath(t, s, gc)) return;
  if (s->operation == 5 && pxSelectTextureFastPath(gc, t, s)) return;
  // 13. Source side.
  if (s->sourceKind == 1 || (s->sourceKind == 2 && s->operation == 2))
    pxSelectFramebufferFetch(t, s, gc);
  else if (s->sourceKind == 2)
    pxBuildUnpackChain(t, s);
  // 14. Imaging.
  if (s->imaging) {
    // The order of appending is the order of execution: colour table, convolution, colour matrix,
    // then histogram and minmax.
    if (gc->pixel.summary.imagingFlags & kPxImagingColorTable) pxAppendStage(t, pxColorTableStage);
    pxAddConvolutionStages(gc, t);
    pxAddColorMatrixStages(t, gc);
    // True means that the pixels end at these stages: the store discards them and no target side
    // is built.
    if (pxAddHistogramMinmaxStages(gc, t)) {
      t->store = pxStoreNothing;
      return;
    }
  }
  // 15. Target side.
  if (s->targetKind == 1 || (s->targetKind == 2 && s->operation == 1))
    pxSelectFramebufferStore(t, s);
  else if (s->targetKind == 2)
    pxBuildPackChain(t, s);
}

}  // namespace zticd
