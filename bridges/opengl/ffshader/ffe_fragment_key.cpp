// The fragment-key builders and the texture-format handlers.
#include "ffshader/ffe_fragment_key.h"

#include <cmath>

#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/textures/hw_textures.h"
#include "hw/state/hw_validate_state.h"

namespace zticd {

namespace {

// The vertex key's bit: the fog coordinate is written (word 0).
constexpr uint32_t kFfeVertexFogWritten = 1u << 30;

// GL values the key is built from.
constexpr uint32_t kGlReplace = 0x1E01;
constexpr uint32_t kGlModulate = 0x2100;
constexpr uint32_t kGlDecal = 0x2101;
constexpr uint32_t kGlBlend = 0x0BE2;
constexpr uint32_t kGlAdd = 0x0104;
constexpr uint32_t kGlCombine = 0x8570;
constexpr uint32_t kGlAddSigned = 0x8574;
constexpr uint32_t kGlInterpolate = 0x8575;
constexpr uint32_t kGlSubtract = 0x84E7;
constexpr uint32_t kGlDot3Rgb = 0x86AE;
constexpr uint32_t kGlDot3Rgba = 0x86AF;
constexpr uint32_t kGlDot3RgbExt = 0x8740;
constexpr uint32_t kGlDot3RgbaExt = 0x8741;
constexpr uint32_t kGlModulateAddAti = 0x8744;
constexpr uint32_t kGlModulateSignedAddAti = 0x8745;
constexpr uint32_t kGlModulateSubtractAti = 0x8746;
constexpr uint32_t kGlPrevious = 0x8578;
constexpr uint32_t kGlTexture = 0x1702;
constexpr uint32_t kGlConstant = 0x8576;
constexpr uint32_t kGlTexture0 = 0x84C0;
constexpr uint32_t kGlZero = 0;
constexpr uint32_t kGlOne = 1;
constexpr uint32_t kGlOneMinusSrcColor = 0x301;
constexpr uint32_t kGlSrcAlpha = 0x302;
constexpr uint32_t kGlOneMinusSrcAlpha = 0x303;
constexpr uint32_t kGlRed = 0x1903;
constexpr uint32_t kGlRg = 0x8227;
constexpr uint32_t kGlRgb = 0x1907;
constexpr uint32_t kGlRgba = 0x1908;
constexpr uint32_t kGlAlpha = 0x1906;
constexpr uint32_t kGlLuminance = 0x1909;
constexpr uint32_t kGlLuminanceAlpha = 0x190A;
constexpr uint32_t kGlIntensity = 0x8049;
constexpr uint32_t kGlDepthComponent = 0x1902;
constexpr uint32_t kGlDepthStencil = 0x84F9;
constexpr uint32_t kGlLinear = 0x2601;
constexpr uint32_t kGlExp = 0x0800;
constexpr uint32_t kGlExp2 = 0x0801;
constexpr uint32_t kGlSeparateSpecularColor = 0x81FA;

// Unit targets take 3 bits each, so eight units fill bits 0-23 of the control word and the
// colour-sum bit follows at 24.
constexpr uint32_t kUnits = 8;
// An argument has 7 bits, at most 0x7F, so 0xFF cannot be mistaken for a real source.
constexpr uint32_t kKeepArg = 0xFF;  // a handler pattern's "keep"

// The key is state of the HwContext that the builders edit in place. Whoever changes it also
// raises ffeFragment.keyChanged.
FfeFragmentKey& keyOf(HwContext* hw) { return hw->ffeFragment.key; }

// The ARB and EXT forms of the dot products keep separate codes, so the key tells them apart. An
// unlisted mode becomes kFfeOpNone.
uint32_t colorOpCode(uint32_t mode) {
  switch (mode) {
    case kGlReplace: return kFfeOpReplace;
    case kGlModulate: return kFfeOpModulate;
    case kGlAdd: return kFfeOpAdd;
    case kGlAddSigned: return kFfeOpAddSigned;
    case kGlSubtract: return kFfeOpSubtract;
    case kGlDot3Rgb: return kFfeOpDot3Rgb;
    case kGlModulateAddAti: return kFfeOpModulateAdd;
    case kGlInterpolate: return kFfeOpInterpolate;
    case kGlModulateSignedAddAti: return kFfeOpModulateSignedAdd;
    case kGlModulateSubtractAti: return kFfeOpModulateSubtract;
    case kGlDot3Rgba: return kFfeOpDot3Rgba;
    case kGlDot3RgbExt: return kFfeOpDot3RgbExt;
    case kGlDot3RgbaExt: return kFfeOpDot3RgbaExt;
    default: return kFfeOpNone;
  }
}

// The dot products are colour operations only.
uint32_t alphaOpCode(uint32_t mode) {
  const uint32_t op = colorOpCode(mode);
  // The 0 given for a dot product equals kFfeOpNone.
  return op == kFfeOpDot3Rgb || op == kFfeOpDot3Rgba || op == kFfeOpDot3RgbExt || op == kFfeOpDot3RgbaExt ? 0 : op;
}

uint32_t sourceCode(uint32_t source) {
  if (source == kGlPrevious) return kFfeSrcPrevious;
  if (source == kGlTexture) return kFfeSrcTexture;
  if (source == kGlConstant) return kFfeSrcConstant;
  // The eight texture sources map in order: GL_TEXTURE3 (0x84C3) becomes 7 + 3 = 10.
  // GL_PRIMARY_COLOR and any source not listed end at kFfeSrcPrimary.
  if (source >= kGlTexture0 && source < kGlTexture0 + 8) return kFfeSrcTexture0 + (source - kGlTexture0);
  if (source == kGlZero) return kFfeSrcZero;
  if (source == kGlOne) return kFfeSrcOne;
  return kFfeSrcPrimary;
}

// The bits lie above the 5-bit source, so they can be ORed onto it: the texture source (2) with
// GL_ONE_MINUS_SRC_ALPHA gives 0x62. GL_SRC_COLOR needs no bit and takes the default.
uint32_t colorOperandBits(uint32_t operand) {
  switch (operand) {
    case kGlOneMinusSrcColor: return kFfeArgComplement;
    case kGlSrcAlpha: return kFfeArgAlphaReplicate;
    case kGlOneMinusSrcAlpha: return kFfeArgComplement | kFfeArgAlphaReplicate;
    default: return 0;
  }
}

uint32_t alphaOperandBits(uint32_t operand) { return operand == kGlOneMinusSrcAlpha ? kFfeArgComplement : 0; }

// The scale as the key holds it: the GL float to the nearest integer.
uint32_t scaleCode(float scale) { return static_cast<uint32_t>(std::lround(scale)) & 7; }

// A value too wide for its field is cut by the mask and cannot spill into its neighbours. The
// shift binds tighter than the &, so the value is moved first and masked after.
uint32_t withField(uint32_t word, uint32_t shift, uint32_t bits, uint32_t value) {
  const uint32_t mask = ((1u << bits) - 1) << shift;
  return (word & ~mask) | (value << shift & mask);
}

// Colour and alpha argument shifts.
constexpr uint32_t colorArgShift(uint32_t i) { return 11 + 7 * i; }
// The third alpha argument takes bits 19-25, just below the depth-compare bit at 26; the third
// colour argument takes bits 25-31 and ends the word.
constexpr uint32_t alphaArgShift(uint32_t i) { return 5 + 7 * i; }

// One handler pattern: the operation and the three argument sources
// (kKeepArg leaves the argument as it was).
struct Pattern {
  uint32_t op;
  uint32_t args[3];
};
constexpr Pattern CR = {kFfeOpReplace, {kFfeSrcTexture, kKeepArg, kKeepArg}};
constexpr Pattern CP = {kFfeOpReplace, {kFfeSrcPrevious, kKeepArg, kKeepArg}};
constexpr Pattern CM = {kFfeOpModulate, {kFfeSrcTexture, kFfeSrcPrevious, kKeepArg}};
constexpr Pattern CA = {kFfeOpAdd, {kFfeSrcTexture, kFfeSrcPrevious, kKeepArg}};
// Decal has an operation of its own, because it mixes by the texture's alpha rather than by a
// third argument.
constexpr Pattern CD = {kFfeOpDecal, {kFfeSrcTexture, kFfeSrcPrevious, kKeepArg}};
// The texture, as third argument, weighs the constant against the previous colour: constant * t +
// previous * (1 - t), which is GL_BLEND.
constexpr Pattern CB = {kFfeOpInterpolate, {kFfeSrcConstant, kFfeSrcPrevious, kFfeSrcTexture}};
constexpr Pattern AP = CP;
constexpr Pattern AR = CR;
constexpr Pattern AM = CM;
// The same product as AM with its arguments swapped. The result is equal but the key bits are not,
// so exchanging the two changes the key.
constexpr Pattern AN = {kFfeOpModulate, {kFfeSrcPrevious, kFfeSrcTexture, kKeepArg}};
constexpr Pattern AA = CA;
constexpr Pattern AB = CB;

// Patterns by mode: replace, modulate, decal, blend, add; colour then alpha.
struct HandlerRow {
  // The column order must match the indices modeColumn returns.
  Pattern color[5];
  Pattern alpha[5];
};
// These formats carry no alpha, so the alpha column passes the previous alpha through and decal is
// a plain replace.
constexpr HandlerRow kRgb = {{CR, CM, CR, CB, CA}, {AP, AP, AP, AP, AP}};
constexpr HandlerRow kRgba = {{CR, CM, CD, CB, CA}, {AR, AM, AP, AM, AM}};
// An alpha texture has no colour to give, so the previous colour passes through in every mode.
constexpr HandlerRow kAlpha = {{CP, CP, CP, CP, CP}, {AR, AN, AP, AN, AN}};
constexpr HandlerRow kLuminance = {{CR, CM, CP, CB, CA}, {AP, AP, AP, AP, AP}};
constexpr HandlerRow kLuminanceAlpha = {{CR, CM, CP, CB, CA}, {AR, AM, AP, AM, AM}};
// Intensity differs from luminance-alpha in its last two alpha entries: blend interpolates and add
// adds, where the other formats with alpha multiply.
constexpr HandlerRow kIntensity = {{CR, CM, CP, CB, CA}, {AR, AM, AP, AB, AA}};

// GL_COMBINE and unknown modes give -1, on which applyHandler leaves the key untouched.
int modeColumn(uint32_t mode) {
  switch (mode) {
    case kGlReplace: return 0;
    case kGlModulate: return 1;
    case kGlDecal: return 2;
    case kGlBlend: return 3;
    case kGlAdd: return 4;
    default: return -1;
  }
}

// A handler's argument is a plain source: no complement, no replicate.
void applyHandler(const HandlerRow& row, FfeFragmentKey* key, uint32_t mode, uint32_t unit) {
  const int column = modeColumn(mode);
  if (column < 0 || unit >= kUnits) return;
  uint32_t& color = key->units[unit][0];
  uint32_t& alpha = key->units[unit][1];
  const Pattern& c = row.color[column];
  const Pattern& a = row.alpha[column];
  color = withField(color, 6, 5, c.op);
  alpha = withField(alpha, 0, 5, a.op);
  for (uint32_t i = 0; i < 3; ++i) {
    // Writing all 7 bits also clears complement and replicate bits left by an earlier combine
    // state. For kRgb with modulate the colour word gets operation 4 at bit 6, texture (2) at 11
    // and previous (1) at 18, together 0x41100; the third argument keeps its old bits.
    if (c.args[i] != kKeepArg) color = withField(color, colorArgShift(i), 7, c.args[i]);
    if (a.args[i] != kKeepArg) alpha = withField(alpha, alphaArgShift(i), 7, a.args[i]);
  }
}

// A texture without levels, or a base level outside the level count, answers 0, which
// ffeSetTextureFormatHandler treats like any unlisted format.
uint32_t baseFormatOf(const TextureObject* texture) {
  const int32_t base = texture->params.baseLevel;
  if (!texture->levels || !texture->levels[0] || base < 0 || base >= texture->levelCount) return 0;
  return texture->levels[0][base].baseFormat;
}

// The unit's colour and alpha words written in full from the combine state.
void writeCombineWords(uint32_t* words, const TextureUnitState& u) {
  uint32_t color = scaleCode(u.rgbScale) | scaleCode(u.alphaScale) << 3 | colorOpCode(u.combineRgb) << 6;
  // The depth-compare bit comes from the texture, not from the combine state, so it is carried
  // over from the old word.
  uint32_t alpha = alphaOpCode(u.combineAlpha) | (words[1] & kFfeKeyDepthCompare);
  for (uint32_t i = 0; i < 3; ++i) {
    // Sources and operands are interleaved, colour at even and alpha at odd indices. GL's default
    // colour setup (modulate; texture, previous, constant with source alpha; scale 1) gives
    // 0x8C041109.
    color |= (sourceCode(u.sources[2 * i]) | colorOperandBits(u.operands[2 * i])) << colorArgShift(i);
    alpha |= (sourceCode(u.sources[2 * i + 1]) | alphaOperandBits(u.operands[2 * i + 1])) << alphaArgShift(i);
  }
  words[0] = color;
  words[1] = alpha;
}

// The fields whose change bits are set.
void rewriteCombineFields(uint32_t* words, const TextureUnitState& u, uint32_t mask) {
  uint32_t color = words[0];
  uint32_t alpha = words[1];
  if (mask & kFfeEnvAlphaOp) alpha = withField(alpha, 0, 5, alphaOpCode(u.combineAlpha));
  if (mask & kFfeEnvColorOp) color = withField(color, 6, 5, colorOpCode(u.combineRgb));
  for (uint32_t i = 0; i < 3; ++i) {
    // Only the 5 source bits are replaced, so the operand bits of the same argument survive; the
    // operand lines below do the reverse.
    if (mask & kFfeEnvColorSource0 << i) color = withField(color, colorArgShift(i), 5, sourceCode(u.sources[2 * i]));
    if (mask & kFfeEnvAlphaSource0 << i)
      alpha = withField(alpha, alphaArgShift(i), 5, sourceCode(u.sources[2 * i + 1]));
    // The operand constants are positioned inside the argument, so >> 5 brings them down to a
    // 2-bit value: 0x60 becomes 3.
    if (mask & kFfeEnvColorOperand0 << i)
      color = withField(color, colorArgShift(i) + 5, 2, colorOperandBits(u.operands[2 * i]) >> 5);
    // Alpha arguments have no replicate choice, so a single bit is rewritten.
    if (mask & kFfeEnvAlphaOperand0 << i)
      alpha = withField(alpha, alphaArgShift(i) + 5, 1, alphaOperandBits(u.operands[2 * i + 1]) >> 5);
  }
  if (mask & kFfeEnvRgbScale) color = withField(color, 0, 3, scaleCode(u.rgbScale));
  // Both scales live in the colour word, the alpha scale included.
  if (mask & kFfeEnvAlphaScale) color = withField(color, 3, 3, scaleCode(u.alphaScale));
  words[0] = color;
  words[1] = alpha;
}

}  // namespace

// The six handlers share one signature so that a texture can store the one for its format; they
// differ only in the table row they pass on.
void ffeTexEnvHandlerRgb(FfeFragmentKey* key, uint32_t envMode, uint32_t unit) { applyHandler(kRgb, key, envMode, unit); }
void ffeTexEnvHandlerRgba(FfeFragmentKey* key, uint32_t envMode, uint32_t unit) {
  applyHandler(kRgba, key, envMode, unit);
}
void ffeTexEnvHandlerAlpha(FfeFragmentKey* key, uint32_t envMode, uint32_t unit) {
  applyHandler(kAlpha, key, envMode, unit);
}
void ffeTexEnvHandlerLuminance(FfeFragmentKey* key, uint32_t envMode, uint32_t unit) {
  applyHandler(kLuminance, key, envMode, unit);
}
void ffeTexEnvHandlerLuminanceAlpha(FfeFragmentKey* key, uint32_t envMode, uint32_t unit) {
  applyHandler(kLuminanceAlpha, key, envMode, unit);
}
void ffeTexEnvHandlerIntensity(FfeFragmentKey* key, uint32_t envMode, uint32_t unit) {
  applyHandler(kIntensity, key, envMode, unit);
}

// The handler is picked from the format ahead of time, so the key update needs no format switch of
// its own.
void ffeSetTextureFormatHandler(TextureObject* texture) {
  HwTexture* h = texture ? hwTextureOf(texture) : nullptr;
  if (!h) return;
  const uint32_t format = baseFormatOf(texture);
  switch (format) {
    case kGlRgb:
    case kGlRed:
    case kGlRg: h->texEnvHandler = ffeTexEnvHandlerRgb; return;
    case kGlRgba: h->texEnvHandler = ffeTexEnvHandlerRgba; return;
    case kGlAlpha: h->texEnvHandler = ffeTexEnvHandlerAlpha; return;
    case kGlLuminanceAlpha: h->texEnvHandler = ffeTexEnvHandlerLuminanceAlpha; return;
    case kGlIntensity: h->texEnvHandler = ffeTexEnvHandlerIntensity; return;
    case kGlDepthComponent:
    case kGlDepthStencil:
      // A depth texture is sampled as the format its depth-texture mode names. An unlisted mode
      // leaves the stored handler as it was.
      switch (texture->params.depthTextureMode) {
        case kGlLuminance: h->texEnvHandler = ffeTexEnvHandlerLuminance; return;
        case kGlIntensity: h->texEnvHandler = ffeTexEnvHandlerIntensity; return;
        case kGlRed: h->texEnvHandler = ffeTexEnvHandlerRgb; return;
        case kGlAlpha: h->texEnvHandler = ffeTexEnvHandlerAlpha; return;
        default: return;
      }
    // GL_LUMINANCE arrives here together with unlisted formats and the 0 of a texture without a
    // usable base level.
    default: h->texEnvHandler = ffeTexEnvHandlerLuminance; return;
  }
}

void ffeResetTextureFormatHandler(TextureObject* texture) {
  HwTexture* h = texture ? hwTextureOf(texture) : nullptr;
  // With no handler stored, a full update in a classic mode leaves the unit's operations and
  // arguments unchanged until a handler is set again.
  if (h) h->texEnvHandler = nullptr;
}

void ffeUpdateTexEnvKey(uint32_t unit, HwContext* hw, GlContext* gc, TextureObject* texture, uint32_t mask) {
  if (unit >= kUnits) return;
  FfeFragmentKey& key = keyOf(hw);
  const TextureUnitState& u = gc->textureUnits[unit];
  uint32_t* words = key.units[unit];
  // The full bit overrides the single-field bits. Without it only GL_COMBINE has fields to
  // rewrite; in a classic mode the words stay and just the changed flag is raised.
  if (mask & kFfeEnvFull) {
    if (u.envMode == kGlCombine) {
      writeCombineWords(words, u);
    } else {
      HwTexture* h = texture ? hwTextureOf(texture) : nullptr;
      if (h && h->texEnvHandler) h->texEnvHandler(&key, u.envMode, unit);
      // The GL scales belong to GL_COMBINE alone, so classic modes store 1 in both 3-bit fields:
      // bits 0-5 become 9, whatever an earlier combine state left there.
      words[0] = (words[0] & ~0x3Fu) | 1u | 1u << 3;
    }
  } else if (u.envMode == kGlCombine) {
    rewriteCombineFields(words, u, mask);
  }
  hw->ffeFragment.keyChanged = 1;
}

void ffeUpdateTextureUnitKey(uint32_t unit, HwContext* hw, GlContext* gc) {
  if (unit >= kUnits) return;
  FfeFragmentKey& key = keyOf(hw);
  uint32_t target = gc->textureUnits[unit].effectiveTarget;
  if (target > 5) target = 0;  // array and buffer targets have no fixed-function sampling
  // Unit 2 with target 1 sets bit 6 of the control word (0x40).
  key.control = withField(key.control, 3 * unit, 3, target);
  if (target != 0) {
    ffeUpdateTexEnvKey(unit, hw, gc, gc->textureBindings[unit].effectiveTexture,
                       kFfeEnvFull | kFfeEnvRgbScale | kFfeEnvAlphaScale);
  } else {
    // A unit without a target gets zero words, so leftovers from its earlier use cannot make two
    // equal states hash apart. This drops the depth-compare bit too, which
    // ffeUpdateDepthCompareKey sets.
    key.units[unit][0] = 0;
    key.units[unit][1] = 0;
  }
  hw->ffeFragment.keyChanged = 1;
}

void ffeUpdateDepthCompareKey(uint32_t unit, HwContext* hw, const TextureObject* texture) {
  if (unit >= kUnits) return;
  uint32_t& alpha = keyOf(hw).units[unit][1];
  // A missing texture counts as compare off and clears the bit.
  const bool compare = texture && texture->params.compareMode != 0;
  alpha = compare ? alpha | kFfeKeyDepthCompare : alpha & ~kFfeKeyDepthCompare;
  hw->ffeFragment.keyChanged = 1;
}

void ffeUpdateSpecularKey(HwContext* hw, GlContext* gc) {
  // The separate specular setting counts only while fixed-function lighting computes the colours;
  // with a vertex program or a GLSL program the colour-sum enable decides alone.
  const bool separate = gc->enables.lighting && !gc->enables.vertexProgram && !gc->glslInUse.program &&
                        gc->lighting.colorControl == kGlSeparateSpecularColor;
  const bool sum = gc->enables.colorSum || separate;
  uint32_t& control = keyOf(hw).control;
  control = sum ? control | kFfeKeyColorSum : control & ~kFfeKeyColorSum;
  hw->ffeFragment.keyChanged = 1;
}

void ffeUpdateFogKey(HwContext* hw, GlContext* gc) {
  uint32_t& control = keyOf(hw).control;
  if (!gc->enables.fog) {
    control &= ~kFfeKeyFogMask;
  } else {
    const uint32_t mode = gc->fogMode;
    const uint32_t code = mode == kGlLinear ? 1 : mode == kGlExp ? 2 : mode == kGlExp2 ? 3 : 0;
    // An unknown fog mode gives code 0 and leaves the fog bits as they were; only disabling fog
    // clears them.
    if (code) control = withField(control, kFfeKeyFogShift, 2, code);
  }
  hw->ffeFragment.keyChanged = 1;
  // The generated pixel program fogs with the coordinate the vertex stage
  // delivers: the generated vertex program writes it while the fixed-function
  // fragment stage fogs. A GLSL or ARB fragment program sets the bit by what
  // it reads.
  if ((gc->glslInUse.program && gc->glslInUse.hasFragmentShader) || gc->enables.fragmentProgram) return;
  uint32_t& w0 = hw->ffeVertex.key.words[0];
  // The test reads the fog bits just updated above, so this step has to follow them.
  const uint32_t written = (control & kFfeKeyFogMask) ? w0 | kFfeVertexFogWritten : w0 & ~kFfeVertexFogWritten;
  // The vertex key's flag is raised only when its bit really changes, so a switch between fog
  // modes touches the fragment key alone.
  if (written == w0) return;
  w0 = written;
  hw->ffeVertex.keyChanged = 1;
}

void ffeUpdateClampKey(HwContext* hw, GlContext* gc) {
  uint32_t& control = keyOf(hw).control;
  // The decision is left to hwFragmentColorClampOn; this code only mirrors its answer into the
  // key.
  control = hwFragmentColorClampOn(gc) ? control | kFfeKeyClamp : control & ~kFfeKeyClamp;
  hw->ffeFragment.keyChanged = 1;
}

}  // namespace zticd
