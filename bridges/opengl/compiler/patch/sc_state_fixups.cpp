// Rewrites the state-valued literal words of a variant from the values the
// back end keeps in the finalisation record.
#include "compiler/patch/sc_state_fixups.h"

#include <cstring>

namespace zticd {

namespace {

// Both the pixel-value copy and the patch loop stop at this bound. Linear fog in its colour form
// fills it exactly: end and scale at 0 and 1, colour at 2 to 5.
constexpr uint32_t kMaxValues = 6;
// Minus log2(e): it lets a base-two exponential give e^-x, as 2^(x * kMinusLog2E).
constexpr float kMinusLog2E = -1.442695f;

// The values of one record: value i is written when bit i of `present` is set.
struct Values {
  uint32_t words[kMaxValues] = {};
  // Separates a value that is zero from one that was not supplied; a clear bit leaves the literal
  // in the code as it is.
  uint32_t present = 0;
  void put(uint32_t i, uint32_t w) {
    words[i] = w;
    present |= 1u << i;
  }
  void putFloat(uint32_t i, float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    put(i, w);
  }
};

float readFloat(const float* p) { return p ? *p : 0.0f; }

// The indirect pointer wins when set, and what it points to may itself be null, so the caller
// tests the result.
const float* constantFile(const ScFinalizeContext* fc) {
  if (fc->constantsIndirect) return *fc->constantsIndirect;
  return fc->constants;
}

// Red, green, blue and alpha of the colour bytes (kept blue, green, red,
// alpha) as fractions of 255, from value `first` on.
void putColour(const ScFinalizeContext* fc, Values& v, uint32_t first, uint32_t count) {
  if (!fc->colourBytes) return;
  static constexpr uint32_t kOrder[4] = {2, 1, 0, 3};
  for (uint32_t i = 0; i < count; ++i) v.putFloat(first + i, fc->colourBytes[kOrder[i]] / 255.0f);
}

// Equal distances, including two null pointers that both read as 0, give 1 instead of a division
// by zero. Start 10 and end 50 give 0.025.
float linearScale(const ScFinalizeContext* fc) {
  const float start = readFloat(fc->fogStart);
  const float end = readFloat(fc->fogEnd);
  return end == start ? 1.0f : 1.0f / (end - start);
}

float densityTerm(const ScFinalizeContext* fc, uint32_t mode) {
  const float d = readFloat(fc->fogDensity);
  // Mode 2 squares the density: 0.5 gives about -0.721 in mode 1 and -0.361 in mode 2.
  return (mode == 2 ? d * d : d) * kMinusLog2E;
}

// Flags 0x38000000, for example, select the colour form (bit 27) with mode 3 (bits 28-29).
void fogValues(const ScFinalizeContext* fc, uint32_t flags, Values& v) {
  const bool colourForm = (flags >> 27) & 1;
  const bool variant25 = (flags >> 25) & 1;
  const uint32_t mode = (flags >> 28) & 3;
  if (!colourForm && variant25) return;  // that block holds no literal words
  if (!colourForm) {
    if (mode == 1 || mode == 2) {
      v.putFloat(0, densityTerm(fc, mode));
    } else if (mode == 3) {
      v.putFloat(0, readFloat(fc->fogEnd));
      v.putFloat(1, linearScale(fc));
      v.putFloat(2, readFloat(fc->fogStart));
      v.putFloat(3, 1.0f);
    }
    return;
  }
  if (variant25) {
    putColour(fc, v, 0, 4);
    return;
  }
  if (mode == 3) {
    v.putFloat(0, readFloat(fc->fogEnd));
    v.putFloat(1, linearScale(fc));
  } else if (mode == 1 || mode == 2) {
    // The colour block of every mode scales the depth less an offset
    // (value 0) by value 1: the exponential forms offset by nothing and
    // scale by the density term.
    v.putFloat(0, 0.0f);
    v.putFloat(1, densityTerm(fc, mode));
  }
  // Runs for mode 0 too, where values 0 and 1 stay absent.
  putColour(fc, v, 2, 4);
}

uint32_t bitNumber(uint32_t mask) { return static_cast<uint32_t>(__builtin_ctz(mask)); }

void vertexValues(const ScFinalizeContext* fc, const ScStateFixup& r, Values& v) {
  const uint32_t m = r.sourceMask;
  // Accepts a single bit from 1 to 32. Mask 8 gives plane 3, whose five words start at index 15
  // and are copied as raw bits.
  if (m != 0 && m <= 32 && (m & (m - 1)) == 0) {
    if (!fc->clipPlanes || !*fc->clipPlanes) return;
    const uint32_t* record = *fc->clipPlanes + bitNumber(m) * 5;
    for (uint32_t i = 0; i < 5; ++i) v.put(i, record[i]);
  } else if (m == kScFixupPointSize) {
    if (fc->pointSize) v.putFloat(0, *fc->pointSize);
  } else if (m == kScFixupConstant) {
    if (const float* c = constantFile(fc)) v.putFloat(0, c[r.unit * 4 + (r.component & 3)]);
  } else if (m == 0x8000 || m == 0x10000 || m == 0x20000 || m == 0x40000) {
    if (!fc->fourValues) return;
    // Bits 15 to 18 become indices 0 to 3; the last two values are halved.
    const uint32_t j = bitNumber(m) - 15;
    float f = static_cast<float>(fc->fourValues[j]);
    if (j >= 2) f *= 0.5f;
    v.putFloat(0, f);
  }
}

void pixelValues(const ScFinalizeContext* fc, const ScCompiledShader* variant, const ScStateFixup& r,
                 uint32_t wordCount, Values& v) {
  switch (r.sourceMask) {
    case kScFixupUnitVector:
      if (!fc->unitVectors) return;
      for (uint32_t i = 0; i < 4; ++i) {
        float f = fc->unitVectors[r.unit * 4 + i];
        // A non-zero component expands the first three values from 0..1 to -1..1, so 0.75 becomes
        // 0.5; the fourth is kept.
        if (r.component && i < 3) f = (f - 0.5f) * 2.0f;
        v.putFloat(i, f);
      }
      return;
    case kScFixupPixelValues:
      if (!fc->pixelValues) return;
      for (uint32_t i = 0; i < wordCount && i < kMaxValues; ++i) v.putFloat(i, fc->pixelValues[i]);
      return;
    case kScFixupColour:
      putColour(fc, v, 0, 3);
      return;
    case kScFixupFog: {
      // The record's own options take precedence over those the variant was compiled with.
      const ScCompileOptions* o = fc->options ? fc->options
                                              : (variant->compileState ? variant->compileState->options : nullptr);
      if (o && o->programOrigin == 14) fogValues(fc, variant->key[0], v);
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Patches the code in place and returns 1 only if some word really changed. The fixup records are
// left intact, so the call can be repeated whenever state changes.
uint32_t scApplyStateFixups(ScFinalizeContext* fc, ScCompiledShader* variant) {
  if (!variant || !variant->stateFixups || !variant->code || !variant->compileState) return 0;
  const uint32_t kind = variant->compileState->version >> 16;
  // Code is addressed in 64-bit words; this count bounds every write below.
  const uint32_t words = variant->codeBytes / 8;
  uint32_t changed = 0;
  for (uint32_t n = 0; n < variant->stateFixupCount; ++n) {
    const ScStateFixup& r = variant->stateFixups[n];
    // Starts empty for each record, so no value carries over from the previous one.
    Values v;
    if (kind == kScKindVertex)
      vertexValues(fc, r, v);
    else if (kind == kScKindPixel)
      pixelValues(fc, variant, r, r.wordCount, v);
    for (uint32_t i = 0; i < r.wordCount && i < kMaxValues; ++i) {
      const uint32_t at = r.codeIndex + i;
      if (!(v.present >> i & 1) || at >= words) continue;
      uint64_t& word = variant->code[at];
      if (static_cast<uint32_t>(word) == v.words[i]) continue;
      // The literal is the low half; the upper 32 bits are preserved.
      word = (word & 0xFFFFFFFF00000000u) | v.words[i];
      changed = 1;
    }
  }
  return changed;
}

}  // namespace zticd
