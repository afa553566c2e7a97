// Reference interpreter of model-4 token programs (see the header).
// Float arithmetic is single precision; the multiply-add rounds once and
// the dot products are summed in double precision and rounded once, as in
// the Direct3D-9 interpreter.
#include "model4_token_interpreter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zttest {

namespace {

// Opcodes by their published numbers.
enum : uint32_t {
  // These values are compared with the low 11 bits of an opcode token, so they are fixed by the
  // format and cannot be renumbered. Two places also rely on their order: `isDeclaration` tests
  // the range from kDclResource to kDclGlobalFlags, and `declare` counts upward from kDclInput.
  kAdd = 0, kAnd = 1, kBreak = 2, kBreakc = 3, kContinue = 7, kContinuec = 8, kDiscard = 13, kDiv = 14, kDp2 = 15,
  kDp3 = 16, kDp4 = 17, kElse = 18, kEndif = 21, kEndloop = 22, kEq = 24, kExp = 25, kFrc = 26, kFtoi = 27,
  kFtou = 28, kGe = 29, kIadd = 30, kIf = 31, kIeq = 32, kIge = 33, kIlt = 34, kImad = 35, kImax = 36, kImin = 37,
  kImul = 38, kIne = 39, kIneg = 40, kIshl = 41, kIshr = 42, kItof = 43, kLog = 47, kLoop = 48, kLt = 49,
  kMad = 50, kMin = 51, kMax = 52, kCustomData = 53, kMov = 54, kMovc = 55, kMul = 56, kNe = 57, kNop = 58,
  kNot = 59, kOr = 60, kRet = 62, kRetc = 63, kRoundNe = 64, kRoundNi = 65, kRoundPi = 66, kRoundZ = 67,
  kRsq = 68, kSample = 69, kSampleC = 70, kSampleCLz = 71, kSampleL = 72, kSampleD = 73, kSampleB = 74, kLd = 45, kSqrt = 75, kSincos = 77, kUdiv = 78, kUlt = 79, kUge = 80, kUmul = 81,
  kUmad = 82, kUmax = 83, kUmin = 84, kUshr = 85, kUtof = 86, kXor = 87, kDclResource = 88,
  kDclConstantBuffer = 89, kDclSampler = 90, kDclInput = 95, kDclOutputSiv = 103, kDclTemps = 104,
  kDclIndexableTemp = 105, kDclGlobalFlags = 106,
};

// The system's own extended opcodes (token numbers 512 and up) that the
// GLSL library may write for built-in functions.
enum : uint32_t {
  // They fit into the same 11-bit opcode field as the others and take the same path: `shape` gives
  // their operand counts and `compute` their results.
  kExtPow = 514, kExtExp = 515, kExtLn = 516, kExtSign = 517, kExtMod = 518, kExtMix = 519, kExtStep = 520,
  kExtSmoothStep = 521, kExtCross = 522, kExtNormalise2 = 523, kExtNormalise3 = 524, kExtNormalise4 = 525, kExtAny = 526,
  kExtAll = 527, kExtClampBelow = 540, kExtSignedDivide = 547,
};

// Operand types.
enum : uint32_t {
  // Type 5 has no name here because `parseOperand` refuses it as a 64-bit immediate.
  kTemp = 0, kInput = 1, kOutput = 2, kIndexable = 3, kImmediate32 = 4, kSamplerReg = 6, kResource = 7,
  kConstantBuffer = 8, kImmediateConstantBuffer = 9, kNull = 13,
};

// What a source modifier means for an instruction's sources.
enum SourceKind : uint32_t { kFloatSources, kIntSources };

// The register that supplies the variable part of an index, and which of its components to read.
// It has plain indices only, since a relative index may not contain another.
struct Relative {
  uint32_t type, index[2], component;
};

// An operand token taken apart. `components` is 0, 1 or 4. `mode` tells how to read `select`: 0 as
// a write mask, 1 as a swizzle with two bits per component, 2 as one component number. In
// `modifier` bit 0 negates and bit 1 takes the absolute value. `index` holds the constant part of
// each index, to which `resolve` adds the register in `rel` where `relative` is set. `value` is
// filled for immediates only.
struct Operand {
  uint32_t type, components, mode, select, dims, modifier;
  uint32_t index[2];
  bool relative[2];
  Relative rel[2];
  uint32_t value[4];
};

// Registers are kept as raw bits because integer and float instructions share them. This and `bf`
// move between the two views without converting: `fb(1.0f)` is 0x3F800000.
uint32_t fb(float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  return v;
}
float bf(uint32_t v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// What the parsing and executing functions pass around: the token stream, its length and the
// machine that holds registers and error text.
struct Run {
  const uint32_t* tokens;
  uint32_t length;  // the length token
  Model4Machine* m;
  // Returns false so that a caller can report and give up in one statement. The message replaces
  // an earlier one. A format may use up to two unsigned values; those it does not name are
  // ignored.
  bool fail(const char* fmt, uint32_t a = 0, uint32_t b = 0) {
    snprintf(m->error, sizeof(m->error), fmt, a, b);
    return false;
  }
};

// Reads the operand at `*pos` (its extended tokens, immediate values and
// index tokens too) and moves `*pos` past it; `end` bounds the reads.
bool parseOperand(Run& r, uint32_t* pos, uint32_t end, Operand* o, bool nested = false) {
  // Example: 0x00100E46 has 2 in its low bits, which means four components, then mode 1, select
  // 0xE4, type 0 and one index. That is a temporary with swizzle xyzw, and its number is in the
  // next token.
  if (*pos >= end) return r.fail("operand missing at token %u", *pos);
  const uint32_t t = r.tokens[(*pos)++];
  *o = {};
  const uint32_t count = t & 3;
  if (count == 3) return r.fail("operand token 0x%08x with N components not run", t);
  o->components = count == 0 ? 0 : count == 1 ? 1 : 4;
  o->mode = (t >> 2) & 3;
  o->select = (t >> 4) & 0xFF;
  o->type = (t >> 12) & 0xFF;
  o->dims = (t >> 20) & 3;
  if (o->dims == 3) return r.fail("operand token 0x%08x with three indices not run", t);
  // The top bit of a token says that an extended token follows, beginning with the operand token
  // itself, so the loop walks a chain of any length. Kind 1 carries the modifier and kind 0 is
  // passed over.
  for (uint32_t e = t; e & 0x80000000u;) {
    if (*pos >= end) return r.fail("extended operand token missing at %u", *pos);
    e = r.tokens[(*pos)++];
    const uint32_t kind = e & 0x3F;
    if (kind == 1) {
      o->modifier = (e >> 6) & 0xFF;
      if (o->modifier > 3) return r.fail("operand modifier %u not run", o->modifier);
    } else if (kind != 0) {
      return r.fail("extended operand type %u not run", kind);
    }
  }
  if (o->type == kImmediate32) {
    if (o->components == 0) return r.fail("immediate without components at token %u", *pos);
    if (*pos + o->components > end) return r.fail("immediate values run past the instruction at %u", *pos);
    // A single immediate value is spread over all four components, so a scalar such as 2.0 can be
    // used with a vector of any width.
    for (uint32_t c = 0; c < 4; c++) o->value[c] = r.tokens[*pos + (o->components == 1 ? 0 : c)];
    *pos += o->components;
  } else if (o->type == 5) {
    return r.fail("64-bit immediate operand not run (token 0x%08x)", t);
  }
  for (uint32_t d = 0; d < o->dims; d++) {
    // Each index has a 3-bit field from bit 22 up that tells how it is given: 0 as a constant
    // token, 2 as a register, 3 as a constant plus a register. For 3 the constant comes first in
    // the stream, so it has to be read before the register operand.
    const uint32_t rep = (t >> (22 + 3 * d)) & 7;
    if (rep != 0 && rep != 2 && rep != 3) return r.fail("index representation %u not run (token 0x%08x)", rep, t);
    if (rep != 2) {
      if (*pos >= end) return r.fail("index token missing at %u", *pos);
      o->index[d] = r.tokens[(*pos)++];
    }
    if (rep >= 2) {
      // Going only one level deep bounds the recursion and lets `Relative` hold the inner operand
      // without a further `rel`.
      if (nested) return r.fail("relative index inside a relative index at %u", *pos);
      Operand inner;
      if (!parseOperand(r, pos, end, &inner, true)) return false;
      if (inner.type != kTemp && inner.type != kIndexable && inner.type != kInput && inner.type != kConstantBuffer)
        return r.fail("relative index of operand type %u not run", inner.type);
      o->relative[d] = true;
      // The index is a single value: x for a one-component operand or one in mask mode, otherwise
      // the component in the low two bits of `select`. Those bits are the first swizzle entry in
      // mode 1 and the chosen component in mode 2.
      const uint32_t component = inner.components == 1 ? 0 : inner.mode == 0 ? 0 : inner.select & 3;
      o->rel[d] = {inner.type, {inner.index[0], inner.index[1]}, component};
    }
  }
  return true;
}

// The register of a file by its indices; null when out of range.
uint32_t* registerOf(Run& r, uint32_t type, const uint32_t index[2]) {
  // Indices are unsigned, so an offset that went below zero has wrapped to a huge number and fails
  // the same upper-bound test. The files with one dimension ignore `index[1]`.
  Model4Machine* m = r.m;
  switch (type) {
    case kTemp: return index[0] < kModel4Temps ? m->temp[index[0]] : nullptr;
    case kInput: return index[0] < kModel4Inputs ? m->input[index[0]] : nullptr;
    case kOutput: return index[0] < kModel4Outputs ? m->output[index[0]] : nullptr;
    case kIndexable:
      return index[0] < kModel4IndexableArrays && index[1] < kModel4IndexableEntries ? m->indexable[index[0]][index[1]]
                                                                                       : nullptr;
    case kConstantBuffer:
      return index[0] < kModel4ConstantBuffers && index[1] < kModel4ConstantEntries ? m->constant[index[0]][index[1]]
                                                                                      : nullptr;
    default: return nullptr;
  }
}

// Turns the index of an operand into final numbers, using the register values at this moment; that
// is why it runs with each read or write and not once while parsing. The sum wraps modulo 2^32, so
// a register holding -1 with a constant part of 3 gives 2.
bool resolve(Run& r, const Operand& o, uint32_t index[2]) {
  for (uint32_t d = 0; d < 2; d++) {
    index[d] = o.index[d];
    if (!o.relative[d]) continue;
    const uint32_t* base = registerOf(r, o.rel[d].type, o.rel[d].index);
    if (!base) return r.fail("relative index register of type %u number %u out of range", o.rel[d].type, o.rel[d].index[0]);
    index[d] += base[o.rel[d].component];
  }
  return true;
}

// The four selected components of a source, its modifier applied as the
// instruction's kind of sources reads it.
bool readSource(Run& r, const Operand& o, SourceKind kind, uint32_t out[4]) {
  // The components end up in the caller's array, so an instruction may write a register that it
  // also reads.
  uint32_t raw[4];
  if (o.type == kImmediate32) {
    memcpy(raw, o.value, 16);
  } else if (o.type == kImmediateConstantBuffer) {
    uint32_t index[2];
    if (!resolve(r, o, index)) return false;
    if (index[0] >= r.m->immediateEntries) return r.fail("immediate constant %u out of range", index[0]);
    // An entry is four tokens of the program itself, so entry 2 starts 8 tokens into the buffer.
    memcpy(raw, r.m->immediateConstants + 4 * index[0], 16);
  } else {
    if (o.type != kTemp && o.type != kInput && o.type != kOutput && o.type != kIndexable && o.type != kConstantBuffer)
      return r.fail("source operand type %u not run", o.type);
    uint32_t index[2];
    if (!resolve(r, o, index)) return false;
    const uint32_t* reg = registerOf(r, o.type, index);
    if (!reg) return r.fail("source register of type %u index %u out of range", o.type, index[o.type == kIndexable || o.type == kConstantBuffer ? 1 : 0]);
    memcpy(raw, reg, 16);
  }
  // Selection comes before the modifier. With select 0x1B in mode 1, component 0 takes bits 0 and
  // 1, which are 3, and reads w; component 3 reads x. In mask mode the components stay in place.
  for (uint32_t c = 0; c < 4; c++) {
    uint32_t k = c;
    if (o.components == 1) k = 0;
    else if (o.mode == 1) k = (o.select >> (2 * c)) & 3;
    else if (o.mode == 2) k = o.select & 3;
    uint32_t v = raw[k];
    if (kind == kFloatSources) {
      // Float modifiers touch only the sign bit, with the absolute value first so that both
      // together give -|x|. A NaN keeps its payload.
      if (o.modifier & 2) v &= 0x7FFFFFFFu;
      if (o.modifier & 1) v ^= 0x80000000u;
    } else {
      // Integer modifiers use two's complement in unsigned arithmetic, which wraps where signed
      // arithmetic would overflow: the absolute value of 0x80000000 is 0x80000000 again. Both
      // together turn 5 into 0xFFFFFFFB, that is -5.
      if (o.modifier & 2) v = static_cast<int32_t>(v) < 0 ? 0u - v : v;
      if (o.modifier & 1) v = 0u - v;
    }
    out[c] = v;
  }
  return true;
}

bool writeResult(Run& r, const Operand& o, bool saturate, const uint32_t v[4]) {
  // A null destination drops the result. Instructions with two results use it for the one they do
  // not need.
  if (o.type == kNull) return true;
  if (o.type != kTemp && o.type != kOutput && o.type != kIndexable) return r.fail("result operand type %u not run", o.type);
  if (o.modifier) return r.fail("result operand with modifier %u", o.modifier);
  uint32_t index[2];
  if (!resolve(r, o, index)) return false;
  uint32_t* reg = registerOf(r, o.type, index);
  if (!reg) return r.fail("result register of type %u index %u out of range", o.type, index[o.type == kIndexable ? 1 : 0]);
  // A one-component destination writes x only. With four components in mask mode the low bits of
  // `select` choose: 5 is binary 0101 and writes x and z. Components outside the mask keep their
  // old value.
  const uint32_t mask = o.components == 1 ? 1 : o.components == 4 && o.mode == 0 ? (o.select & 0xF) : 0xF;
  for (uint32_t c = 0; c < 4; c++) {
    if (!(mask >> c & 1)) continue;
    uint32_t x = v[c];
    if (saturate) {
      const float f = bf(x);
      // The comparison with 0 comes first and is false for NaN, so a saturated NaN becomes 0.
      x = fb(f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f);
    }
    reg[c] = x;
  }
  return true;
}

// A sampling instruction through the model-4 callback: the result, the
// coordinates, the resource, the sampler (not LD), then the bias or level
// (SAMPLE_B, SAMPLE_L) or the two gradients (SAMPLE_D); the result reads
// the texel through the resource operand's selectors.
bool sample4(Run& r, const Model4Instruction& in, uint32_t* pos) {
  // The operands are parsed in the order of the stream. The destination comes first although it is
  // used last, in `writeResult`.
  Operand d, coord, resource, sampler, extra[2];
  // Zeroed, so that the callback sees 0 in the fields that an opcode does not supply.
  Model4Sample s{};
  s.opcode = in.opcode;
  if (!parseOperand(r, pos, in.end, &d) || !parseOperand(r, pos, in.end, &coord) ||
      !parseOperand(r, pos, in.end, &resource) || !readSource(r, coord, kFloatSources, s.coord))
    return false;
  if (resource.type != kResource) return r.fail("sample of opcode %u without a resource", in.opcode);
  // LD has no sampler operand; the test on the opcode has to come first so that no operand is
  // parsed for it.
  if (in.opcode != kLd && (!parseOperand(r, pos, in.end, &sampler) || sampler.type != kSamplerReg))
    return r.fail("sample of opcode %u without a sampler", in.opcode);
  const bool comparison = in.opcode == kSampleC || in.opcode == kSampleCLz;
  // The number of operands after the sampler: two gradients, or one bias, level or comparison
  // reference, or none.
  const uint32_t extras =
      in.opcode == kSampleD ? 2 : in.opcode == kSampleB || in.opcode == kSampleL || comparison ? 1 : 0;
  for (uint32_t k = 0; k < extras; ++k) {
    uint32_t v[4];
    if (!parseOperand(r, pos, in.end, &extra[k]) || !readSource(r, extra[k], kFloatSources, v)) return false;
    // The extra operands are first read into the gradient fields, whatever they mean; the code
    // after the loop moves a reference or a level to its own field.
    for (uint32_t c = 0; c < 4; ++c) (k == 0 ? s.dx : s.dy)[c] = bf(v[c]);
  }
  if (comparison) {
    // The reference came in through `dx`, which is cleared again so that the callback does not
    // take it for a gradient.
    s.reference = s.dx[0];
    s.dx[0] = s.dx[1] = s.dx[2] = s.dx[3] = 0;
  } else if (extras == 1) {
    s.lod = s.dx[0];
  }
  s.unit = resource.index[0];
  // The 4-bit offsets are signed.
  for (uint32_t k = 0; k < 3; ++k) s.offset[k] = static_cast<int32_t>(in.offsets >> (4 * k) << 28) >> 28;
  float texel[4];
  if (!r.m->sampler4.sample(r.m->sampler4.context, s, texel)) return r.fail("sample of opcode %u failed", in.opcode);
  uint32_t res[4];
  // Only a swizzle on the resource operand reorders the texel; with another mode the components
  // pass through in order.
  for (uint32_t c = 0; c < 4; c++) res[c] = fb(texel[resource.mode == 1 ? (resource.select >> (2 * c)) & 3 : c]);
  return writeResult(r, d, (in.controls >> 2) & 1, res);
}

// Results and sources of the instructions that compute, and how their
// sources read modifiers; false for an opcode that is not one of them.
bool shape(uint32_t op, uint32_t* results, uint32_t* sources, SourceKind* kind) {
  *results = 1;
  *kind = kFloatSources;
  // The switch starts from one result and float sources, and a case changes only what differs. The
  // counts decide how many operands the caller parses, so they must match the token layout, and an
  // opcode listed here needs a case in `compute` too, or its result stays 0.
  switch (op) {
    case kMov: case kFrc: case kRoundNe: case kRoundNi: case kRoundPi: case kRoundZ: case kRsq: case kSqrt:
    case kExp: case kLog: case kFtoi: case kFtou:
      *sources = 1; return true;
    case kAdd: case kMul: case kDiv: case kDp2: case kDp3: case kDp4: case kMin: case kMax: case kEq: case kGe:
    case kLt: case kNe:
      *sources = 2; return true;
    case kMad: case kMovc:
      *sources = 3; return true;
    // Two destinations: the sine, then the cosine.
    case kSincos:
      *results = 2; *sources = 1; return true;
    case kItof: case kUtof: case kIneg: case kNot:
      *kind = kIntSources; *sources = 1; return true;
    case kIadd: case kIeq: case kIge: case kIlt: case kIne: case kImax: case kImin: case kIshl: case kIshr:
    case kUshr: case kUlt: case kUge: case kUmax: case kUmin: case kAnd: case kOr: case kXor:
      *kind = kIntSources; *sources = 2; return true;
    case kImad: case kUmad:
      *kind = kIntSources; *sources = 3; return true;
    // Two destinations: high and low half for the multiplications, quotient and remainder for the
    // division.
    case kImul: case kUmul: case kUdiv:
      *kind = kIntSources; *results = 2; *sources = 2; return true;
    case kExtExp: case kExtLn: case kExtSign: case kExtNormalise2: case kExtNormalise3: case kExtNormalise4:
      *sources = 1; return true;
    case kExtPow: case kExtMod: case kExtStep: case kExtClampBelow: case kExtCross:
      *sources = 2; return true;
    case kExtMix: case kExtSmoothStep:
      *sources = 3; return true;
    case kExtAny: case kExtAll:
      *kind = kIntSources; *sources = 1; return true;
    case kExtSignedDivide:
      *kind = kIntSources; *results = 2; *sources = 2; return true;
    default:
      // `sources` is not set on this path, so a caller must look at the return value before using
      // it.
      return false;
  }
}

// The product of two floats fits a double exactly, as 24 + 24 bits are fewer than 53. Only the
// additions and the final conversion round.
float dot(const uint32_t* a, const uint32_t* b, int n) {
  double s = 0;
  for (int i = 0; i < n; i++) s += static_cast<double>(bf(a[i])) * bf(b[i]);
  return static_cast<float>(s);
}

// The tests come first because converting an out-of-range float to an integer is undefined in C++.
// NaN gives 0, values beyond the range give the nearest limit, and others are cut toward zero:
// -2.7 gives 0xFFFFFFFE, that is -2.
uint32_t floatToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return 0x7FFFFFFFu;
  if (f <= -2147483648.0f) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(f));
}
// Negative values and NaN give 0 and values from 2^32 on give all ones; in between the fraction is
// dropped.
uint32_t floatToUint(float f) {
  if (std::isnan(f) || f <= 0.0f) return 0;
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(f);
}

// Component c of the result(s) of an opcode that `shape` knows.
void compute(uint32_t op, const uint32_t v[3][4], uint32_t c, uint32_t res[2][4]) {
  // Three sources are read whatever the opcode takes. This works because the caller zeroes `v`
  // before filling in the sources that exist. The whole of `v` is passed, not one component, since
  // dot products, cross products and normalisation combine components.
  const uint32_t a = v[0][c], b = v[1][c], e = v[2][c];
  const float fa = bf(a), fbv = bf(b), fe = bf(e);
  const int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
  uint32_t& x = res[0][c];
  switch (op) {
    case kMov: x = a; break;
    // The condition is tested as bits: 0x80000000 selects b, although as a float it is -0.
    case kMovc: x = a != 0 ? b : e; break;
    case kAdd: x = fb(fa + fbv); break;
    case kMul: x = fb(fa * fbv); break;
    case kDiv: x = fb(fa / fbv); break;
    case kMad: x = fb(std::fmaf(fa, fbv, fe)); break;
    // If one argument is NaN, `fmin` returns the other one; `fmax` does the same.
    case kMin: x = fb(std::fmin(fa, fbv)); break;
    case kMax: x = fb(std::fmax(fa, fbv)); break;
    case kDp2: x = fb(dot(v[0], v[1], 2)); break;
    case kDp3: x = fb(dot(v[0], v[1], 3)); break;
    case kDp4: x = fb(dot(v[0], v[1], 4)); break;
    // Comparisons give all ones or 0, so a result can be used as a mask in AND or as a condition.
    // With a NaN operand only kNe is true.
    case kEq: x = fa == fbv ? ~0u : 0u; break;
    case kNe: x = fa != fbv ? ~0u : 0u; break;
    case kGe: x = fa >= fbv ? ~0u : 0u; break;
    case kLt: x = fa < fbv ? ~0u : 0u; break;
    // Subtracting the floor makes the fraction of a negative number positive: -0.25 gives -0.25 -
    // (-1) = 0.75.
    case kFrc: x = fb(fa - std::floor(fa)); break;
    // `nearbyint` follows the current rounding mode of the thread. In the default mode halves go
    // to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    case kRoundNe: x = fb(std::nearbyint(fa)); break;
    case kRoundNi: x = fb(std::floor(fa)); break;
    case kRoundPi: x = fb(std::ceil(fa)); break;
    case kRoundZ: x = fb(std::trunc(fa)); break;
    case kRsq: x = fb(1.0f / std::sqrt(fa)); break;
    case kSqrt: x = fb(std::sqrt(fa)); break;
    case kExp: x = fb(std::exp2(fa)); break;
    case kLog: x = fb(std::log2(fa)); break;
    case kFtoi: x = floatToInt(fa); break;
    case kFtou: x = floatToUint(fa); break;
    case kSincos: x = fb(std::sin(fa)); res[1][c] = fb(std::cos(fa)); break;
    case kItof: x = fb(static_cast<float>(ia)); break;
    case kUtof: x = fb(static_cast<float>(a)); break;
    // Integer arithmetic here and in the additions is unsigned so that overflow wraps instead of
    // being undefined.
    case kIneg: x = 0u - a; break;
    case kNot: x = ~a; break;
    case kIadd: x = a + b; break;
    case kIeq: x = a == b ? ~0u : 0u; break;
    case kIne: x = a != b ? ~0u : 0u; break;
    case kIge: x = ia >= ib ? ~0u : 0u; break;
    case kIlt: x = ia < ib ? ~0u : 0u; break;
    case kUge: x = a >= b ? ~0u : 0u; break;
    case kUlt: x = a < b ? ~0u : 0u; break;
    case kImax: x = static_cast<uint32_t>(ia > ib ? ia : ib); break;
    case kImin: x = static_cast<uint32_t>(ia < ib ? ia : ib); break;
    case kUmax: x = a > b ? a : b; break;
    case kUmin: x = a < b ? a : b; break;
    // Only the low five bits of the count are used, so a shift by 33 shifts by 1. Without the mask
    // a count of 32 or more would be undefined in C++.
    case kIshl: x = a << (b & 31); break;
    // The signed operand makes the sign bit move in from the left: -8 shifted by 1 is -4. kUshr
    // shifts the same bits in with zeros.
    case kIshr: x = static_cast<uint32_t>(ia >> (b & 31)); break;
    case kUshr: x = a >> (b & 31); break;
    case kAnd: x = a & b; break;
    case kOr: x = a | b; break;
    case kXor: x = a ^ b; break;
    case kImad: case kUmad: x = a * b + e; break;  // the low 32 bits are the same for both
    // The 64-bit product is split with the high half as the first result. -1 * 2 is -2, so the
    // high half is 0xFFFFFFFF and the low half 0xFFFFFFFE.
    case kImul: {
      const int64_t p = static_cast<int64_t>(ia) * ib;
      x = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
      res[1][c] = static_cast<uint32_t>(p);
      break;
    }
    // Unsigned, so the high half differs from kImul: 0xFFFFFFFF * 2 gives a high half of 1 and the
    // same low half, 0xFFFFFFFE.
    case kUmul: {
      const uint64_t p = static_cast<uint64_t>(a) * b;
      x = static_cast<uint32_t>(p >> 32);
      res[1][c] = static_cast<uint32_t>(p);
      break;
    }
    case kUdiv:
      // A zero divisor gives all ones in both results and keeps the division from being executed.
      // 7 by 2 gives 3 and remainder 1.
      x = b ? a / b : ~0u;
      res[1][c] = b ? a % b : ~0u;
      break;
    case kExtPow: x = fb(static_cast<float>(std::pow(static_cast<double>(fa), static_cast<double>(fbv)))); break;
    case kExtCross: {
      // x, y, z of the cross product of the sources' x, y, z; w 0.
      const uint32_t i = (c + 1) % 3, j = (c + 2) % 3;
      // For c = 0 the indices are i = 1 and j = 2, so this is a.y * b.z - a.z * b.y, formed in
      // double and rounded to float at the end. It is also computed for c = 3, where the result is
      // discarded.
      const double p = static_cast<double>(bf(v[0][i])) * bf(v[1][j]) - static_cast<double>(bf(v[0][j])) * bf(v[1][i]);
      x = c < 3 ? fb(static_cast<float>(p)) : 0;
      break;
    }
    case kExtExp: x = fb(static_cast<float>(std::exp(static_cast<double>(fa)))); break;
    case kExtLn: x = fb(static_cast<float>(std::log(static_cast<double>(fa)))); break;
    // Both comparisons are false for NaN, which therefore gives 0, as do both zeros.
    case kExtSign: x = fb(fa > 0 ? 1.0f : fa < 0 ? -1.0f : 0.0f); break;
    case kExtMod: {
      const double q = static_cast<double>(fa) / fbv;
      // With floor the result takes the sign of the divisor: -1 mod 3 has the quotient -0.33, its
      // floor is -1, and -1 + 3 gives 2.
      x = fb(static_cast<float>(fa - fbv * std::floor(q)));
      break;
    }
    // The cast of fbv makes the whole expression double, so it rounds to float once. From 2 to 4
    // at 0.25 it gives 2.5.
    case kExtMix: x = fb(static_cast<float>(fa + (static_cast<double>(fbv) - fa) * fe)); break;
    case kExtStep: x = fb(fa <= fbv ? 1.0f : 0.0f); break;  // the edge first
    case kExtSmoothStep: {
      // From edge a to edge b at e.
      double t = (static_cast<double>(fe) - fa) / (static_cast<double>(fbv) - fa);
      // Written so that NaN ends up as 0, for example when both edges and the value are equal and
      // the division is 0 / 0. With equal edges and a larger value t is infinite and becomes 1.
      // For t = 0.25 the result is 0.0625 * 2.5 = 0.15625.
      t = t > 0 ? (t < 1 ? t : 1) : 0;
      x = fb(static_cast<float>(t * t * (3 - 2 * t)));
      break;
    }
    case kExtNormalise2: case kExtNormalise3: case kExtNormalise4: {
      // The length uses the first n components, and the components after them become 0. (3, 4)
      // with n = 2 has the square sum 25 and gives 0.6 and 0.8. A vector of zeros divides 0 by 0
      // and gives NaN.
      const int n = op == kExtNormalise2 ? 2 : op == kExtNormalise3 ? 3 : 4;
      double s = 0;
      for (int i = 0; i < n; ++i) s += static_cast<double>(bf(v[0][i])) * bf(v[0][i]);
      x = static_cast<int>(c) < n ? fb(static_cast<float>(fa / std::sqrt(s))) : 0;
      break;
    }
    case kExtAny: case kExtAll: {
      // Booleans: all ones is true.
      bool any = false, all = true;
      // All four components are looked at whatever c is, so the four results are equal. A
      // one-component source was repeated into all four by `readSource` and adds no false values.
      // A component holding 1 does not count as true.
      for (int i = 0; i < 4; ++i) {
        any = any || v[0][i] == ~0u;
        all = all && v[0][i] == ~0u;
      }
      x = (op == kExtAny ? any : all) ? ~0u : 0u;
      break;
    }
    case kExtClampBelow: {
      // m = a where a > 0, else 0 (also for NaN); the result m where b > m, else b.
      const uint32_t m = fa > 0 ? a : 0;
      // For a positive b this limits a to the range from 0 to b: with b = 5, a = -1 gives 0, a = 3
      // gives 3 and a = 7 gives 5. A b of 0 or less is returned itself.
      x = fbv > bf(m) ? m : b;
      break;
    }
    case kExtSignedDivide: {
      // Sign and magnitude: the magnitudes divided, both results with the
      // sign bit of the quotient; a zero divisor gives all ones.
      const uint32_t ma = a & 0x7FFFFFFF, mb = b & 0x7FFFFFFF, sign = (a ^ b) & 0x80000000;
      x = mb ? (ma / mb) | sign : ~0u;
      res[1][c] = mb ? (ma % mb) | sign : ~0u;
      break;
    }
    default: break;
  }
}

// The range also covers numbers without a name in the list; `declare` refuses those it has no case
// for. Counting NOP as a declaration keeps it out of the instruction list, so it takes no step at
// run time.
bool isDeclaration(uint32_t op) { return (op >= kDclResource && op <= kDclGlobalFlags) || op == kNop; }

// Checks a declaration against the machine's register files.
bool declare(Run& r, const Model4Instruction& in) {
  // Declarations allocate nothing, as the register files have fixed sizes. They are checked here
  // so that a program that needs more is refused before it starts.
  uint32_t pos = in.first;
  switch (in.opcode) {
    case kDclTemps:
      if (pos >= in.end) return r.fail("dcl_temps without its count");
      // The token is a count, so the full size of the file is still allowed.
      if (r.tokens[pos] > kModel4Temps) return r.fail("%u temporaries declared (the machine has %u)", r.tokens[pos], kModel4Temps);
      return true;
    case kDclIndexableTemp:
      if (pos + 3 > in.end) return r.fail("dcl_indexableTemp without its operands");
      // The first token is an array number and must be below the limit; the second is a count of
      // registers and may equal it.
      if (r.tokens[pos] >= kModel4IndexableArrays || r.tokens[pos + 1] > kModel4IndexableEntries)
        return r.fail("indexable temporary x%u of %u registers out of range", r.tokens[pos], r.tokens[pos + 1]);
      return true;
    case kDclConstantBuffer: {
      Operand o;
      if (!parseOperand(r, &pos, in.end, &o)) return false;
      // In this declaration the second index is the size of the buffer and not an element, so it
      // may equal the limit.
      if (o.type != kConstantBuffer || o.index[0] >= kModel4ConstantBuffers || o.index[1] > kModel4ConstantEntries)
        return r.fail("constant buffer cb%u[%u] out of range", o.index[0], o.index[1]);
      return true;
    }
    case kDclInput: case kDclInput + 1: case kDclInput + 2: case kDclInput + 3: case kDclInput + 4:
    case kDclInput + 5: case kDclInput + 6: case kDclInput + 7: case kDclOutputSiv: {
      Operand o;
      if (!parseOperand(r, &pos, in.end, &o)) return false;
      // Relies on the numbering: the six opcodes from kDclInput on declare inputs, and the
      // remaining ones that lead here, up to kDclOutputSiv, declare outputs.
      const bool input = in.opcode < kDclInput + 6;
      if (input && o.type == kInput && o.index[0] >= kModel4Inputs) return r.fail("input v%u out of range", o.index[0]);
      if (!input && o.type == kOutput && o.index[0] >= kModel4Outputs) return r.fail("output o%u out of range", o.index[0]);
      if (o.type != kInput && o.type != kOutput) return r.fail("declaration %u of operand type %u not run", in.opcode, o.type);
      return true;
    }
    case kDclResource: case kDclSampler: case kDclGlobalFlags: case kNop:
      return true;
    default:
      return r.fail("declaration %u not run", in.opcode);
  }
}

// Builds the instruction list, takes the immediate constant buffer and
// matches the flow-control instructions.
bool parse(Run& r) {
  Model4Machine* m = r.m;
  // Clears what an earlier program left in the machine, so that its constant buffer is not taken
  // for a second one below.
  m->count = 0;
  m->immediateConstants = nullptr;
  m->immediateEntries = 0;
  // Holds the instruction numbers of the open if, else and loop blocks, with the innermost on top.
  uint32_t stack[64], depth = 0;
  // Starts behind the version and length tokens. The step to the next instruction is made inside
  // the body, since its size is known only there.
  for (uint32_t i = 2; i < r.length;) {
    const uint32_t t = r.tokens[i];
    const uint32_t op = t & 0x7FF;
    uint32_t length = (t >> 24) & 0x7F;
    if (op == kCustomData) {
      if (i + 1 >= r.length) return r.fail("custom data at token %u without its length", i);
      // Custom data can be longer than the 7-bit length field allows, so its length takes a token
      // of its own and includes these first two.
      length = r.tokens[i + 1];
    }
    // A length of 0 would leave the loop in place for ever. Comparing with the tokens that remain,
    // instead of adding to i, cannot overflow.
    if (length == 0 || length > r.length - i) return r.fail("instruction at token %u runs past the end", i);
    if (op == kCustomData) {
      // Class 3 is the immediate constant buffer; custom data of another class is stepped over.
      if ((t >> 11) == 3) {
        if (m->immediateConstants) return r.fail("second immediate constant buffer at token %u", i);
        // Points into the caller's tokens instead of copying them, so the array has to live as
        // long as the machine uses the buffer. A block of 10 tokens has 2 of header and holds 2
        // vectors.
        m->immediateConstants = r.tokens + i + 2;
        m->immediateEntries = (length - 2) / 4;
      }
      i += length;
      continue;
    }
    uint32_t first = i + 1, offsets = 0;
    // Like the operand tokens, opcode tokens chain their extensions through the top bit. `first`
    // moves along, so that afterwards it stands on the first operand.
    for (uint32_t e = t; e & 0x80000000u;) {
      if (first >= i + length) return r.fail("extended opcode token missing at %u", first);
      e = r.tokens[first++];
      if ((e & 0x3F) == 1) offsets = e >> 9 & 0xFFF;  // sample controls
    }
    // The controls start at token bit 11, so control bit 2, saturation, is token bit 13 and
    // control bit 7, the test for non-zero, is token bit 18. `match` stays 0 until the block
    // structure is known.
    const Model4Instruction in = {op, (t >> 11) & 0x1FFF, first, i + length, 0, offsets};
    i += length;
    // Declarations are checked and dropped, so the instruction numbers in `match`, `pc` and the
    // error texts count executable instructions only.
    if (isDeclaration(op)) {
      if (!declare(r, in)) return false;
      continue;
    }
    if (m->count >= kTokenMaxInstructions) return r.fail("more than %u instructions", kTokenMaxInstructions);
    const uint32_t k = m->count++;
    m->code[k] = in;
    switch (op) {
      case kIf: case kLoop:
        if (depth == 64) return r.fail("flow control nested too deep");
        stack[depth++] = k;
        break;
      case kElse:
        // The open block must be an if. After an else the top of the stack is that else, so a
        // second one is refused.
        if (depth == 0 || m->code[stack[depth - 1]].opcode != kIf) return r.fail("else without if at %u", k);
        // The if learns where its else is, and the else takes its place on the stack, so that the
        // endif is stored in the else. Without an else the if gets the endif itself, and a false
        // condition goes to `match` + 1 in both cases.
        m->code[stack[depth - 1]].match = k;
        stack[depth - 1] = k;
        break;
      case kEndif:
        if (depth == 0 || m->code[stack[depth - 1]].opcode == kLoop) return r.fail("endif without if at %u", k);
        m->code[stack[--depth]].match = k;
        break;
      case kEndloop:
        if (depth == 0 || m->code[stack[depth - 1]].opcode != kLoop) return r.fail("endloop without loop at %u", k);
        // The two ends of a loop point at each other: endloop needs the way back, and a break
        // finds the end through the loop.
        m->code[stack[--depth]].match = k;
        m->code[k].match = stack[depth];
        break;
      case kBreak: case kBreakc: case kContinue: case kContinuec: {
        // A break usually sits inside an if, so the search goes outward past open if and else
        // blocks to the nearest loop. It stores the loop and not its end, which has not been read
        // yet.
        uint32_t s = depth;
        while (s > 0 && m->code[stack[s - 1]].opcode != kLoop) --s;
        if (s == 0) return r.fail("opcode %u outside a loop at %u", op, k);
        m->code[k].match = stack[s - 1];
        break;
      }
      default:
        break;
    }
  }
  if (depth != 0) return r.fail("unclosed flow control");
  return true;
}

}  // namespace

// Runs a program on the registers as the caller left them; only the error text, the discard flag
// and the counters are reset. It returns false with a message in `m->error` on failure, and
// registers written up to that point keep their new values.
bool model4Run(const uint32_t* tokens, uint32_t count, Model4Machine* m) {
  m->error[0] = 0;
  m->discarded = false;
  m->steps = 0;
  m->count = 0;
  // Has to come before the length token is read from `tokens[1]`.
  if (count < 2) {
    snprintf(m->error, sizeof(m->error), "program of %u tokens", count);
    return false;
  }
  Run r{tokens, tokens[1], m};
  // 0x00010040 splits into kind 1, major version 4 and minor version 0.
  const uint32_t version = tokens[0], major = (version >> 4) & 0xF, kind = version >> 16;
  if (major < 4 || major > 5 || kind > 1) return r.fail("version token 0x%08x not run", version);
  // The program may be shorter than the array, and tokens behind its length are ignored. A longer
  // one would be read past the array.
  if (r.length < 2 || r.length > count) return r.fail("length token %u for a program of %u tokens", r.length, count);
  if (!parse(r)) return false;

  uint32_t pc = 0;
  // Leaving the list at its end is a normal finish, the same as a ret.
  while (pc < m->count) {
    // Counted before the instruction executes, so a limit of 50 lets 50 instructions run and stops
    // at the next. It is the only way out of a loop that has no break or ret taken.
    if (++m->steps > m->stepLimit) return r.fail("step limit reached at instruction %u", pc);
    const Model4Instruction& in = m->code[pc];
    uint32_t pos = in.first;
    uint32_t next = pc + 1;
    const bool nonZero = (in.controls >> 7) & 1;  // the test of if, breakc, continuec, retc, discard
    // The condition of a conditional instruction: its one source's first
    // selected component, as bits.
    auto test = [&](bool* taken) -> bool {
      // Reading as integer bits makes -0 count as non-zero. Parsing moves `pos`, which the check
      // at the end of the loop body needs.
      Operand o;
      uint32_t v[4];
      if (!parseOperand(r, &pos, in.end, &o) || !readSource(r, o, kIntSources, v)) return false;
      *taken = (v[0] != 0) == nonZero;
      return true;
    };
    bool taken = false;
    switch (in.opcode) {
      case kIf:
        if (!test(&taken)) return false;
        // Goes to the first instruction of the else part, or behind the endif if there is none.
        if (!taken) next = in.match + 1;
        break;
      case kElse:
        // An else is reached only from the end of a taken if part, as a false condition jumps
        // behind it. So it skips to after the endif.
        next = in.match + 1;
        break;
      case kEndif: case kLoop:
        break;
      case kEndloop:
        // `match` is the loop, and going to the instruction after it means that the loop itself
        // counts as one step, however often the body runs.
        next = in.match + 1;
        break;
      case kBreak: case kBreakc: case kContinue: case kContinuec:
        taken = true;
        if ((in.opcode == kBreakc || in.opcode == kContinuec) && !test(&taken)) return false;
        // `in.match` is the loop. A break follows it on to the endloop and leaves behind that; a
        // continue starts again at the first instruction of the body, without passing the endloop.
        if (taken) next = in.opcode == kBreak || in.opcode == kBreakc ? m->code[in.match].match + 1 : in.match + 1;
        break;
      case kRet:
        return true;
      case kRetc:
        if (!test(&taken)) return false;
        if (taken) return true;
        break;
      case kDiscard:
        if (!test(&taken)) return false;
        // Only the flag is set and the program runs on, so outputs written later still reach the
        // machine. The caller has to look at the flag.
        if (taken) m->discarded = true;
        break;
      case kSample: case kSampleC: case kSampleCLz: case kSampleL: case kSampleB: case kSampleD: case kLd: {
        // The model-4 callback comes first if it is set. Without it only SAMPLE and SAMPLE_L work,
        // through the simpler callback shared with the other interpreter, which takes no offsets,
        // gradients or reference.
        if (m->sampler4.sample) {
          if (!sample4(r, in, &pos)) return false;
          break;
        }
        if (in.opcode != kSample && in.opcode != kSampleL) return r.fail("opcode %u not run (instruction %u)", in.opcode, pc);
        Operand d, coord, resource, sampler, lod;
        // Starts at zero so that SAMPLE, which has no level operand, passes a level of 0.
        uint32_t cv[4], lv[4] = {};
        if (!parseOperand(r, &pos, in.end, &d) || !parseOperand(r, &pos, in.end, &coord) ||
            !parseOperand(r, &pos, in.end, &resource) || !parseOperand(r, &pos, in.end, &sampler))
          return false;
        if (resource.type != kResource || sampler.type != kSamplerReg) return r.fail("sample %u without a resource and a sampler", pc);
        if (!readSource(r, coord, kFloatSources, cv)) return false;
        if (in.opcode == kSampleL && (!parseOperand(r, &pos, in.end, &lod) || !readSource(r, lod, kFloatSources, lv)))
          return false;
        if (!m->sampler.sample) return r.fail("no sampler for instruction %u", pc);
        float coordinates[4], texel[4];
        for (int c = 0; c < 4; c++) coordinates[c] = bf(cv[c]);
        // The unit is the number of the resource; the sampler operand is checked for its type but
        // its number is not used.
        if (!m->sampler.sample(m->sampler.context, resource.index[0], coordinates,
                               in.opcode == kSample ? kTokenSampleImplicit : kTokenSampleLevel, bf(lv[0]), texel))
          return r.fail("sample of instruction %u failed", pc);
        uint32_t res[4];
        for (uint32_t c = 0; c < 4; c++) {
          const uint32_t k = resource.mode == 1 ? (resource.select >> (2 * c)) & 3 : c;
          res[c] = fb(texel[k]);
        }
        if (!writeResult(r, d, (in.controls >> 2) & 1, res)) return false;
        break;
      }
      default: {
        uint32_t results, sources;
        SourceKind kind;
        if (!shape(in.opcode, &results, &sources, &kind)) return r.fail("opcode %u not run (instruction %u)", in.opcode, pc);
        Operand d[2], s[3];
        // Zeroed because `compute` reads three sources even for an instruction that has one.
        uint32_t v[3][4] = {};
        // In the stream the destinations come before the sources, so they are parsed first and
        // kept until the results are known.
        for (uint32_t k = 0; k < results; k++)
          if (!parseOperand(r, &pos, in.end, &d[k])) return false;
        for (uint32_t k = 0; k < sources; k++) {
          // MOVC's condition is bits; its two values read float modifiers.
          const SourceKind sk = in.opcode == kMovc && k == 0 ? kIntSources : kind;
          if (!parseOperand(r, &pos, in.end, &s[k]) || !readSource(r, s[k], sk, v[k])) return false;
        }
        uint32_t res[2][4] = {};
        for (uint32_t c = 0; c < 4; c++) compute(in.opcode, v, c, res);
        // Both results are computed before either is written.
        for (uint32_t k = 0; k < results; k++)
          if (!writeResult(r, d[k], (in.controls >> 2) & 1, res[k])) return false;
        break;
      }
    }
    // A wrong operand count would otherwise go unnoticed, as the next instruction starts from its
    // own `first`. The opcodes left out are those whose cases parse nothing and so leave `pos`
    // where it was.
    if (pos != in.end && in.opcode != kElse && in.opcode != kEndif && in.opcode != kLoop && in.opcode != kEndloop &&
        in.opcode != kBreak && in.opcode != kContinue)
      return r.fail("instruction %u (opcode %u) has tokens its operands do not take", pc, in.opcode);
    pc = next;
  }
  return true;
}

}  // namespace zttest
