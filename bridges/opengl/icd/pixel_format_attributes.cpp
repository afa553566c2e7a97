// The pixel-format extension functions: attribute queries of a format, the
// score of a format against a request list, and the choice of the best
// formats. The EXT names share these functions.
#include <cmath>
#include <cstring>

#include "icd/icd_log.h"
#include "context/icd_services.h"
#include "icd/pixel_format.h"
#include "icd/wgl_ext_entries.h"

namespace zticd {

namespace {

// How a request list tests one attribute.
enum class MatchRule : uint8_t {
  Unknown,     // not recognised: rejects the format and reports
  Ignored,     // accepted whatever is asked
  Equal,       // the format's value must equal the request
  MustBeZero,  // the request must be 0
  Minimum,     // the format's value must reach the request; the excess lowers the score
};

// Takes a bit position, not a mask, and returns 0 or 1 so that the result can be compared directly
// with a request. The positions are those of the PFD_ flags: bit 0 is PFD_DOUBLEBUFFER, bit 2
// PFD_DRAW_TO_WINDOW, bit 5 PFD_SUPPORT_OPENGL.
uint32_t flagBit(const ExtendedPixelFormat& record, int bit) { return (record.descriptor.dwFlags >> bit) & 1u; }

int32_t swapMethod(const ExtendedPixelFormat& record) {
  // Copy is tested before exchange, so a format with both flags set reports copy. The query and
  // the matching both come through here and so agree on the answer.
  if (flagBit(record, 10)) return WGL_SWAP_COPY_ARB;
  if (flagBit(record, 9)) return WGL_SWAP_EXCHANGE_ARB;
  return WGL_SWAP_UNDEFINED_ARB;
}

// The value the query reports for an attribute; 0 for one it does not list.
int32_t queryValue(int32_t attribute, const ExtendedPixelFormat& record, int32_t total) {
  // This switch and the one in matchRule are independent: an attribute added here alone can be
  // queried, but still rejects every format when it appears in a request list.
  const PIXELFORMATDESCRIPTOR& pfd = record.descriptor;
  switch (attribute) {
    // The one answer that does not depend on the record, which is why it can be given for a format
    // number that does not exist.
    case WGL_NUMBER_PIXEL_FORMATS_ARB: return total;
    case WGL_DRAW_TO_WINDOW_ARB: return flagBit(record, 2);
    case WGL_DRAW_TO_BITMAP_ARB: return flagBit(record, 3);
    case WGL_ACCELERATION_ARB: return WGL_FULL_ACCELERATION_ARB;
    case WGL_NEED_PALETTE_ARB:
    case WGL_NEED_SYSTEM_PALETTE_ARB:
    case WGL_SWAP_LAYER_BUFFERS_ARB: return 0;
    case WGL_SWAP_METHOD_ARB: return swapMethod(record);
    case WGL_NUMBER_OVERLAYS_ARB: return pfd.bReserved;
    case WGL_NUMBER_UNDERLAYS_ARB:
    case WGL_TRANSPARENT_ARB: return 0;
    case WGL_SHARE_DEPTH_ARB:
    case WGL_SHARE_STENCIL_ARB:
    case WGL_SHARE_ACCUM_ARB: return 1;
    case WGL_SUPPORT_GDI_ARB: return flagBit(record, 4);
    case WGL_SUPPORT_OPENGL_ARB: return flagBit(record, 5);
    case WGL_DOUBLE_BUFFER_ARB: return flagBit(record, 0);
    case WGL_STEREO_ARB: return 0;
    case WGL_PIXEL_TYPE_ARB:
      // The float type has to be tested first, because the line below reports whatever is not
      // PFD_TYPE_RGBA as colour index.
      if (pfd.iPixelType == kPixelTypeFloatRgbaFormat) return WGL_TYPE_RGBA_FLOAT_ARB;
      return pfd.iPixelType == PFD_TYPE_RGBA ? WGL_TYPE_RGBA_ARB : WGL_TYPE_COLORINDEX_ARB;
    case WGL_COLOR_BITS_ARB: return pfd.cColorBits;
    case WGL_RED_BITS_ARB: return pfd.cRedBits;
    case WGL_RED_SHIFT_ARB: return pfd.cRedShift;
    case WGL_GREEN_BITS_ARB: return pfd.cGreenBits;
    case WGL_GREEN_SHIFT_ARB: return pfd.cGreenShift;
    case WGL_BLUE_BITS_ARB: return pfd.cBlueBits;
    case WGL_BLUE_SHIFT_ARB: return pfd.cBlueShift;
    case WGL_ALPHA_BITS_ARB: return pfd.cAlphaBits;
    case WGL_ALPHA_SHIFT_ARB: return pfd.cAlphaShift;
    case WGL_ACCUM_BITS_ARB: return pfd.cAccumBits;
    case WGL_ACCUM_RED_BITS_ARB: return pfd.cAccumRedBits;
    case WGL_ACCUM_GREEN_BITS_ARB: return pfd.cAccumGreenBits;
    case WGL_ACCUM_BLUE_BITS_ARB: return pfd.cAccumBlueBits;
    case WGL_ACCUM_ALPHA_BITS_ARB: return pfd.cAccumAlphaBits;
    case WGL_DEPTH_BITS_ARB: return pfd.cDepthBits;
    case WGL_STENCIL_BITS_ARB: return pfd.cStencilBits;
    case WGL_AUX_BUFFERS_ARB: return 0;
    case WGL_DRAW_TO_PBUFFER_ARB: return 1;
    case WGL_MAX_PBUFFER_PIXELS_ARB: return kPixelFormatMaxPbufferPixels;
    case WGL_MAX_PBUFFER_WIDTH_ARB:
    case WGL_MAX_PBUFFER_HEIGHT_ARB: return kPixelFormatMaxPbufferSize;
    case WGL_TRANSPARENT_RED_VALUE_ARB:
    case WGL_TRANSPARENT_GREEN_VALUE_ARB:
    case WGL_TRANSPARENT_BLUE_VALUE_ARB:
    case WGL_TRANSPARENT_ALPHA_VALUE_ARB:
    case WGL_TRANSPARENT_INDEX_VALUE_ARB: return 0;
    case WGL_SAMPLE_BUFFERS_ARB: return static_cast<int32_t>(record.sampleBuffers & 1u);
    case WGL_SAMPLES_ARB: return static_cast<int32_t>(record.samples);
    case WGL_BIND_TO_TEXTURE_RGB_ARB: return 1;
    // Binding as an RGBA texture is derived from the alpha size: 8 alpha bits give 1, no alpha
    // bits give 0. matchRule uses the same derivation.
    case WGL_BIND_TO_TEXTURE_RGBA_ARB: return pfd.cAlphaBits != 0 ? 1 : 0;
    case WGL_FRAMEBUFFER_SRGB_CAPABLE_EXT: return record.srgbCapable;
    // An unlisted attribute is not an error for the query: its slot receives 0 and the call still
    // succeeds.
    default: return 0;
  }
}

// The rule of an attribute in a request list and the format's value that the
// rule compares with.
MatchRule matchRule(int32_t attribute, const ExtendedPixelFormat& record, int32_t* value) {
  // Only the Equal and Minimum cases write *value. For the other rules it keeps what the caller
  // put there, so the caller sets it to 0 beforehand and must not compare it.
  const PIXELFORMATDESCRIPTOR& pfd = record.descriptor;
  switch (attribute) {
    case WGL_NUMBER_PIXEL_FORMATS_ARB:
    case WGL_TRANSPARENT_ARB:
    case WGL_RED_SHIFT_ARB:
    case WGL_GREEN_SHIFT_ARB:
    case WGL_BLUE_SHIFT_ARB:
    case WGL_ALPHA_SHIFT_ARB:
    case WGL_DRAW_TO_PBUFFER_ARB:
    case WGL_TRANSPARENT_RED_VALUE_ARB:
    case WGL_TRANSPARENT_GREEN_VALUE_ARB:
    case WGL_TRANSPARENT_BLUE_VALUE_ARB:
    case WGL_TRANSPARENT_ALPHA_VALUE_ARB:
    case WGL_TRANSPARENT_INDEX_VALUE_ARB:
    case WGL_BIND_TO_TEXTURE_RGB_ARB: return MatchRule::Ignored;
    case WGL_NUMBER_UNDERLAYS_ARB:
    case WGL_SHARE_DEPTH_ARB:
    case WGL_SHARE_STENCIL_ARB:
    case WGL_SHARE_ACCUM_ARB: return MatchRule::MustBeZero;
    case WGL_DRAW_TO_WINDOW_ARB: *value = flagBit(record, 2); return MatchRule::Equal;
    case WGL_DRAW_TO_BITMAP_ARB: *value = flagBit(record, 3); return MatchRule::Equal;
    case WGL_ACCELERATION_ARB: *value = WGL_FULL_ACCELERATION_ARB; return MatchRule::Equal;
    case WGL_NEED_PALETTE_ARB: *value = flagBit(record, 7); return MatchRule::Equal;
    case WGL_NEED_SYSTEM_PALETTE_ARB: *value = flagBit(record, 8); return MatchRule::Equal;
    case WGL_SWAP_LAYER_BUFFERS_ARB: *value = flagBit(record, 11); return MatchRule::Equal;
    case WGL_SWAP_METHOD_ARB: *value = swapMethod(record); return MatchRule::Equal;
    case WGL_SUPPORT_GDI_ARB: *value = flagBit(record, 4); return MatchRule::Equal;
    case WGL_SUPPORT_OPENGL_ARB: *value = flagBit(record, 5); return MatchRule::Equal;
    case WGL_DOUBLE_BUFFER_ARB: *value = flagBit(record, 0); return MatchRule::Equal;
    case WGL_STEREO_ARB: *value = flagBit(record, 1); return MatchRule::Equal;
    case WGL_PIXEL_TYPE_ARB:
      // A pixel type other than these three has no request that matches it.
      if (pfd.iPixelType == PFD_TYPE_RGBA) *value = WGL_TYPE_RGBA_ARB;
      else if (pfd.iPixelType == PFD_TYPE_COLORINDEX) *value = WGL_TYPE_COLORINDEX_ARB;
      else if (pfd.iPixelType == kPixelTypeFloatRgbaFormat) *value = WGL_TYPE_RGBA_FLOAT_ARB;
      else *value = 0;
      return MatchRule::Equal;
    case WGL_SAMPLE_BUFFERS_ARB: *value = static_cast<int32_t>(record.sampleBuffers & 1u); return MatchRule::Equal;
    case WGL_BIND_TO_TEXTURE_RGBA_ARB: *value = pfd.cAlphaBits != 0 ? 1 : 0; return MatchRule::Equal;
    case WGL_FRAMEBUFFER_SRGB_CAPABLE_EXT: *value = record.srgbCapable; return MatchRule::Equal;
    // From here on more is acceptable: the format may exceed the request, and icdMatchPixelFormat
    // charges the difference to its score.
    case WGL_NUMBER_OVERLAYS_ARB: *value = pfd.bReserved; return MatchRule::Minimum;
    case WGL_COLOR_BITS_ARB: *value = pfd.cColorBits; return MatchRule::Minimum;
    case WGL_RED_BITS_ARB: *value = pfd.cRedBits; return MatchRule::Minimum;
    case WGL_GREEN_BITS_ARB: *value = pfd.cGreenBits; return MatchRule::Minimum;
    case WGL_BLUE_BITS_ARB: *value = pfd.cBlueBits; return MatchRule::Minimum;
    case WGL_ALPHA_BITS_ARB: *value = pfd.cAlphaBits; return MatchRule::Minimum;
    case WGL_ACCUM_BITS_ARB: *value = pfd.cAccumBits; return MatchRule::Minimum;
    case WGL_ACCUM_RED_BITS_ARB: *value = pfd.cAccumRedBits; return MatchRule::Minimum;
    case WGL_ACCUM_GREEN_BITS_ARB: *value = pfd.cAccumGreenBits; return MatchRule::Minimum;
    case WGL_ACCUM_BLUE_BITS_ARB: *value = pfd.cAccumBlueBits; return MatchRule::Minimum;
    case WGL_ACCUM_ALPHA_BITS_ARB: *value = pfd.cAccumAlphaBits; return MatchRule::Minimum;
    case WGL_DEPTH_BITS_ARB: *value = pfd.cDepthBits; return MatchRule::Minimum;
    case WGL_STENCIL_BITS_ARB: *value = pfd.cStencilBits; return MatchRule::Minimum;
    case WGL_AUX_BUFFERS_ARB: *value = pfd.cAuxBuffers; return MatchRule::Minimum;
    case WGL_SAMPLES_ARB: *value = static_cast<int32_t>(record.samples); return MatchRule::Minimum;
    default: return MatchRule::Unknown;
  }
}

// A float list member truncated towards zero; values beyond the 32-bit range
// saturate and NaN reads as the lowest value, which names no attribute and
// asks no minimum that a format misses.
int32_t truncateListFloat(float value) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, whose
  // result is undefined for it.
  if (std::isnan(value)) return INT32_MIN;
  // The bound is 2 to the power 31, which a float holds exactly; INT32_MAX itself has no exact
  // float form. Hence the test is >= against the first value that no longer fits.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  // Only values that fit reach the cast: 24.9 becomes 24 and -0.5 becomes 0. An attribute member
  // that truncates to 0 therefore ends a float list.
  return static_cast<int32_t>(value);
}

// The operating system's description of one of its generic formats.
bool describeGenericFormat(HDC hdc, int32_t format, PIXELFORMATDESCRIPTOR* descriptor) {
  return icdOsDescribePixelFormat(hdc, format, sizeof(PIXELFORMATDESCRIPTOR), descriptor) != 0;
}

}  // namespace

// Checks the arguments, obtains a record for the format by one of three routes, and only then
// writes the answers. Every failure returns before the final loop, so `values` is untouched
// whenever the result is FALSE.
BOOL wglGetPixelFormatAttribARB(HDC hdc, int32_t format, int32_t layerPlane, uint32_t count,
                                const int32_t* attributes, void* values, int32_t asFloat) {
  if (layerPlane != 0) {
    icdSystemError(ERROR_INVALID_PIXEL_FORMAT, "wglGetPixelFormatAttribARB");
    return FALSE;
  }
  // A null attribute list is refused even when count is 0.
  if (!attributes) return FALSE;
  // Without room for the answers there is nothing to do but refuse.
  if (count != 0 && !values) return FALSE;
  AdapterRecord* adapter = nullptr;
  int32_t source = -1;
  if (!icdFindDcAdapter(hdc, &adapter, &source)) return FALSE;
  // The list may be null. The total is then 0, every format number takes the out-of-range branch,
  // and the list is not dereferenced further down.
  const PixelFormatList* list = icdPixelFormatList(adapter, source);
  const int32_t total = list ? list->total : 0;

  // Zeroed because two routes leave parts of it unfilled: an out-of-range format fills nothing,
  // and a generic one fills only the descriptor, so its sample and sRGB answers come out as 0.
  ExtendedPixelFormat record = {};
  // The numbers form three runs. With gdiCount 10, genericCount 36 and total 50, formats 1 to 10
  // are the driver's, 11 to 46 the operating system's, and 47 to 50 the driver's again.
  if (format < 1 || format > total) {
    // Only the number of formats can be asked of a format that does not exist.
    if (count == 0) return TRUE;
    for (uint32_t i = 0; i < count; ++i) {
      // A single other attribute fails the whole call, wherever it stands in the list; the scan
      // finishes before anything is answered.
      if (attributes[i] != WGL_NUMBER_PIXEL_FORMATS_ARB) {
        icdSystemError(ERROR_INVALID_PIXEL_FORMAT, "wglGetPixelFormatAttribARB");
        return FALSE;
      }
    }
  } else if (format > list->gdiCount && format <= list->gdiCount + list->genericCount) {
    // The operating system describes its own generic formats; they carry no
    // multisample or sRGB properties.
    if (!describeGenericFormat(hdc, format, &record.descriptor)) return FALSE;
    // The operating system fills only the standard descriptor, so the number is set by hand.
    record.formatNumber = format;
  } else if (!__wglGetPixelFormat(adapter, source, format, &record)) {
    return FALSE;
  }

  for (uint32_t i = 0; i < count; ++i) {
    int32_t value = queryValue(attributes[i], record, total);
    if (asFloat)
      static_cast<FLOAT*>(values)[i] = static_cast<FLOAT>(value);
    else
      static_cast<int32_t*>(values)[i] = value;
  }
  return TRUE;
}

// Starts from the best score and subtracts the excess of each Minimum attribute. A request for 24
// colour and 16 depth bits against a format with 32 and 24 has an excess of 8 + 8, giving
// 0xFFFFFFFF - 16 = 0xFFFFFFEF. The first pair that fails ends the scan with 0.
uint32_t icdMatchPixelFormat(const void* list, const ExtendedPixelFormat* record, int32_t asFloat) {
  if (!list) return kPixelFormatBestScore;
  // Two views of the same memory; asFloat decides which one is read, for attributes and values
  // alike.
  const auto* ints = static_cast<const int32_t*>(list);
  const auto* floats = static_cast<const FLOAT*>(list);
  uint32_t score = kPixelFormatBestScore;
  for (size_t i = 0;; i += 2) {
    int32_t attribute = asFloat ? truncateListFloat(floats[i]) : ints[i];
    // Tested before the value is read, so a list may end in a single zero without a partner. A
    // list that holds only the terminator accepts with the best score.
    if (attribute == 0) return score;
    int32_t request = asFloat ? truncateListFloat(floats[i + 1]) : ints[i + 1];
    int32_t value = 0;
    switch (matchRule(attribute, *record, &value)) {
      // An unrecognised attribute depends on the list alone, so no format can pass it:
      // wglChoosePixelFormatARB then succeeds with a count of 0. The error is reported again for
      // each format that gets this far in the list.
      case MatchRule::Unknown:
        icdSystemError(0, "wglChoosePixelFormatARB");
        return 0;
      case MatchRule::Ignored:
        break;
      case MatchRule::Equal:
        if (request != value) return 0;
        break;
      case MatchRule::MustBeZero:
        if (request != 0) return 0;
        break;
      case MatchRule::Minimum:
        // The signed comparison comes first, so the subtraction below can only lower the score or
        // leave it unchanged.
        if (value < request) return 0;
        // Unsigned arithmetic: the score falls by the format's excess.
        score += static_cast<uint32_t>(request) - static_cast<uint32_t>(value);
        // An accepted format must not end on 0, since callers read that as a rejection.
        if (score == 0) return 0;
        break;
    }
  }
}

BOOL wglGetPixelFormatAttribivARB(HDC hdc, int pixelFormat, int layerPlane, UINT count, const int* attributes,
                                  int* values) {
  return wglGetPixelFormatAttribARB(hdc, pixelFormat, layerPlane, count, attributes, values, 0);
}

BOOL wglGetPixelFormatAttribfvARB(HDC hdc, int pixelFormat, int layerPlane, UINT count, const int* attributes,
                                  FLOAT* values) {
  return wglGetPixelFormatAttribARB(hdc, pixelFormat, layerPlane, count, attributes, values, 1);
}

// Scores each driver format against both lists, collects up to `room` of them directly in the
// caller's array with their keys alongside, then sorts the two arrays together. A null list places
// no demands.
BOOL wglChoosePixelFormatARB(HDC hdc, const int* intAttributes, const FLOAT* floatAttributes, UINT maxFormats,
                             int* formats, UINT* formatCount) {
  AdapterRecord* adapter = nullptr;
  int32_t source = -1;
  if (!icdFindDcAdapter(hdc, &adapter, &source)) return FALSE;
  const PixelFormatList* list = icdPixelFormatList(adapter, source);
  if (!list || list->total <= 0) return FALSE;
  // Nowhere to put the answer: refuse rather than write through null.
  if (!formats || !formatCount) return FALSE;
  const int32_t gdiCount = list->gdiCount;
  const int32_t genericCount = list->genericCount;
  const int32_t total = list->total;

  // Asking for no formats is a failure, and *formatCount is left as it was.
  if (maxFormats == 0) return FALSE;
  // No more can be kept than there are formats: the work area is sized by
  // those, whatever the caller's array claims to hold.
  const uint32_t room = maxFormats < static_cast<uint32_t>(total) ? maxFormats : static_cast<uint32_t>(total);
  // keys[i] belongs to formats[i]; every later step has to move both together.
  auto* keys = static_cast<uint32_t*>(icdAlloc(nullptr, room * static_cast<uint32_t>(sizeof(uint32_t))));
  if (!keys) return FALSE;

  uint32_t kept = 0;
  // Left uninitialised: it is read only after __wglGetPixelFormat has succeeded in filling it for
  // the current format.
  ExtendedPixelFormat record;
  for (int32_t format = 1; format <= total; ++format) {
    // Generic formats are passed over, so this function never offers one, although the attribute
    // query can describe them.
    if (format > gdiCount && format <= gdiCount + genericCount) continue;
    if (!__wglGetPixelFormat(adapter, source, format, &record)) continue;
    uint32_t intScore = icdMatchPixelFormat(intAttributes, &record, 0);
    if (intScore == 0) continue;
    uint32_t floatScore = icdMatchPixelFormat(floatAttributes, &record, 1);
    if (floatScore == 0) continue;
    // The total excess over the minimum requests of both lists.
    uint32_t key = 0xFFFFFFFEu - floatScore - intScore;
    // The key works out as the plain sum of both excesses, because the constant cancels the two
    // starting scores modulo 2 to the power 32. An integer excess of 16 and a null float list give
    // 0xFFFFFFFE - 0xFFFFFFFF - 0xFFFFFFEF = 16. Smaller is better.
    if (kept < room) {
      formats[kept] = format;
      keys[kept] = key;
      ++kept;
      continue;
    }
    for (uint32_t i = 0; i < kept; ++i) {
      // Strictly greater: a later format with an equal key replaces nothing.
      if (keys[i] > key) {
        formats[i] = format;
        keys[i] = key;
        // Stops after one replacement; going on could enter the same format twice.
        break;
      }
    }
  }

  // Exchange sort by ascending key, closest match first. Equal keys need not stay in number order:
  // formats 1, 2, 3 with keys 5, 5, 3 come out as 3, 2, 1.
  for (uint32_t i = 0; i < kept; ++i) {
    for (uint32_t j = i + 1; j < kept; ++j) {
      if (keys[i] > keys[j]) {
        uint32_t key = keys[i];
        keys[i] = keys[j];
        keys[j] = key;
        int format = formats[i];
        formats[i] = formats[j];
        formats[j] = format;
      }
    }
  }
  *formatCount = kept;
  // No path between the allocation and this point returns, so the keys are released exactly once.
  // A new early exit in the loops would have to free them too.
  icdFree(nullptr, keys);
  // Finding no match is still success; the caller has to look at *formatCount.
  return TRUE;
}

int icdOsDescribePixelFormat(HDC hdc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* descriptor) {
  using DescribePixelFormatFn = int(WINAPI*)(HDC, int, UINT, PIXELFORMATDESCRIPTOR*);
  // GetModuleHandleA neither loads the module nor takes a reference on it, so nothing has to be
  // released here.
  HMODULE runtime = GetModuleHandleA("opengl32");
  FARPROC proc = runtime ? GetProcAddress(runtime, "DescribePixelFormat") : nullptr;
  // 0 is also what DescribePixelFormat returns on failure, so callers need only one test.
  if (!proc) return 0;
  // The detour through a plain function pointer type only changes how the cast is written. The
  // call must use the WINAPI type, or the calling convention would not match on 32-bit Windows.
  auto describe = reinterpret_cast<DescribePixelFormatFn>(reinterpret_cast<void (*)()>(proc));
  return describe(hdc, format, bytes, descriptor);
}

}  // namespace zticd
