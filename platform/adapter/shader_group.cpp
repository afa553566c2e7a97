// Group runs of a straight-line scalar program: the prepared records and
// the run that takes each record over every pixel of the group. A word
// reads its sources with the modifiers and the denormal flush of a single
// run, computes by the same operation and applies the same result shift,
// so each pixel's words are those of a run on it alone.
#include "shader_group.h"

#include <cstring>

#include "shader_alu.h"
#include "shader_texture.h"

namespace ztplat {

uint32_t shaderGroupSlot(ShaderGroupProgram* g, uint32_t word) {
  word &= kShaderRegisterWords - 1;
  if (g->slotOf[word]) return g->slotOf[word] - 1u;
  if (g->slots == kShaderGroupSlots) return kShaderGroupSlots;
  const uint32_t slot = g->slots++;
  g->slotWord[slot] = static_cast<uint16_t>(word);
  g->slotRead[slot] = 0;
  g->slotOf[word] = static_cast<uint16_t>(slot + 1);
  return slot;
}

namespace {

// Whether prepared word w computes its result from its sources' lanes
// alone, by a common kernel, unshaped or saturated only.
bool fromSlotsAlone(const ShaderGroupWord& w) {
  if (w.sample || w.kernel == kGroupKernelOther || w.kernel == kGroupKernelCopy || w.shape > 1) return false;
  for (uint32_t k = 0; k < w.reads; k++)
    if (w.source[k] != kGroupSourceSlot || w.modified[k]) return false;
  return true;
}

// The last prepared word computes what an earlier one computed when both
// run the same kernel on the same slots under the same predicate (ALU
// words write no predicate, so both pass or neither does) and neither
// those slots nor the earlier word's result were written since: it then
// copies that result (the same words on every lane) instead of computing
// it again. writer: the prepared word that last wrote each slot, index + 1.
void reuseEarlierResult(ShaderGroupProgram* g, const uint32_t* writer) {
  ShaderGroupWord& w = g->word[g->count - 1];
  if (!fromSlotsAlone(w)) return;
  for (uint32_t j = 0; j + 1 < g->count; j++) {
    const ShaderGroupWord& e = g->word[j];
    if (!fromSlotsAlone(e) || e.kernel != w.kernel || e.shape != w.shape || e.reads != w.reads ||
        e.predReg != w.predReg || e.predNegate != w.predNegate || writer[e.dst] != j + 1)
      continue;
    bool same = true;
    for (uint32_t k = 0; k < w.reads && same; k++)
      same = e.at[k] == w.at[k] && e.keep[k] == w.keep[k] && writer[e.at[k]] <= j;
    if (!same) continue;
    w.kernel = kGroupKernelCopy;
    w.reads = 1;
    w.shape = 0;
    w.source[0] = kGroupSourceSlot;
    w.at[0] = e.dst;
    w.keep[0] = ~0u;
    return;
  }
}

// Marks the copies that change nothing: a slot onto itself, unflushed,
// unmodified and unsaturated, whose result the next word does not take as
// its running value (the slot's words are that result anyway, but a run
// passing over the copy would hand the next word the previous result).
void markIdleCopies(ShaderGroupProgram* g) {
  for (uint32_t i = 0; i < g->count; i++) {
    ShaderGroupWord& w = g->word[i];
    w.idle = 0;
    if (w.sample || w.kernel != kGroupKernelCopy || w.shape != 0 || w.source[0] != kGroupSourceSlot ||
        w.modified[0] || w.keep[0] != ~0u || w.at[0] != w.dst)
      continue;
    const bool nextReads = i + 1 < g->count && !g->word[i + 1].sample && g->word[i + 1].reads == 3 &&
                           g->word[i + 1].source[2] == kGroupSourcePrevious;
    w.idle = !nextReads;
  }
}

}  // namespace

bool shaderPrepareGroup(const ShaderProgram& p, ShaderGroupProgram* g) {
  g->usable = false;
  for (uint32_t s = 0; s < g->slots; s++) g->slotOf[g->slotWord[s]] = 0;
  g->slots = 0;
  g->count = 0;
  g->steps = 0;
  g->program = &p;
  if (p.form != kShaderScalar) return false;
  bool written[kShaderGroupSlots] = {};
  // The prepared word that last wrote each slot (0 for none, else its
  // index + 1).
  uint32_t writer[kShaderGroupSlots] = {};
  // A wait word changes nothing, but the value it leaves for a multiply
  // step after it is not the previous word's result; nor is a sample's.
  bool afterWait = false;
  for (uint32_t pc = 0; pc < p.count; pc++) {
    const ShaderInstr& d = p.code[pc];
    if (d.exec == kExecJump && d.branch == 0) {
      g->steps = pc + 1;
      g->usable = true;
      markIdleCopies(g);
      return true;
    }
    if (d.exec == kExecWait && !d.groupNext) {
      afterWait = true;
      continue;
    }
    if (g->count == kShaderGroupWords || d.groupNext) return false;
    if (d.exec == kExecSample) {
      // The four coordinate words of register n from component n on, and
      // the written components of the result's register likewise.
      if (d.op == 0x1F30 || !d.src[0].present || d.src[0].file != kShaderFileGeneral) return false;
      ShaderGroupWord& w = g->word[g->count++];
      w.instr = &d;
      w.sample = true;
      w.pc = pc;
      w.predReg = d.predReg;
      w.predNegate = d.predNegate;
      for (uint32_t c = 0; c < 4; c++) {
        const uint32_t slot = shaderGroupSlot(g, (d.src[0].reg & ~3u) | ((d.src[0].reg + c) & 3u));
        if (slot == kShaderGroupSlots) return false;
        if (!written[slot]) g->slotRead[slot] = 1;
        w.coord[c] = static_cast<uint16_t>(slot);
      }
      for (uint32_t c = 0; c < 4; c++) {
        w.out[c] = 0;
        if (!(d.sampleMask >> c & 1)) continue;
        const uint32_t slot = shaderGroupSlot(g, (d.dst.reg & ~3u) | ((d.dst.reg + c) & 3u));
        if (slot == kShaderGroupSlots) return false;
        written[slot] = true;
        writer[slot] = g->count;
        w.out[c] = static_cast<uint16_t>(slot);
      }
      afterWait = true;
      continue;
    }
    if (d.exec != kExecAlu || d.indexed || d.scalarComponent != 0 || d.dst.file != kShaderFileGeneral ||
        (afterWait && d.op == 0x802))
      return false;
    afterWait = false;
    ShaderGroupWord& w = g->word[g->count++];
    w.instr = &d;
    w.sample = false;
    w.pc = pc;
    w.predReg = d.predReg;
    w.predNegate = d.predNegate;
    for (uint32_t k = 0; k < 3; k++) {
      const ShaderOperand& s = d.src[k];
      w.file[k] = s.file;
      w.at[k] = d.srcIndex[k];
      if (k == 2 && d.op == 0x802) {
        w.source[k] = kGroupSourcePrevious;
      } else if (!s.present) {
        w.source[k] = kGroupSourceNone;
      } else if (s.file == kShaderFileGeneral) {
        const uint32_t slot = shaderGroupSlot(g, d.srcIndex[k]);
        if (slot == kShaderGroupSlots) return false;
        if (!written[slot]) g->slotRead[slot] = 1;
        w.source[k] = kGroupSourceSlot;
        w.at[k] = static_cast<uint16_t>(slot);
      } else {
        w.source[k] = kGroupSourceShared;
      }
    }
    const uint32_t slot = shaderGroupSlot(g, d.dst.reg);
    if (slot == kShaderGroupSlots) return false;
    written[slot] = true;
    w.dst = static_cast<uint16_t>(slot);
    w.kernel = d.op == 0x800                    ? kGroupKernelAdd
               : d.op == 0x801                  ? kGroupKernelMul
               : d.op == 0x000 || d.op == 0x802 ? kGroupKernelMad
               : d.op == 0x132A                 ? kGroupKernelCopy
               : d.op == 0x1300                 ? kGroupKernelRcp
                                                : kGroupKernelOther;
    w.reads = w.kernel == kGroupKernelCopy || w.kernel == kGroupKernelRcp  ? 1
              : w.kernel == kGroupKernelAdd || w.kernel == kGroupKernelMul ? 2
                                                                           : 3;
    w.shape = !shaderResultShaped(d) ? 0 : d.shift == 0 ? 1 : 2;
    for (uint32_t k = 0; k < 3; k++) {
      w.modified[k] = w.source[k] == kGroupSourceSlot && d.src[k].mod != 0;
      w.keep[k] = w.source[k] == kGroupSourceSlot && !(d.integer || d.copy) ? 0u : ~0u;
    }
    reuseEarlierResult(g, writer);
    w.direct = 1;
    for (uint32_t k = 0; k < w.reads; k++)
      if (w.source[k] != kGroupSourceSlot || w.modified[k]) w.direct = 0;
    writer[slot] = g->count;
  }
  return false;  // no end word
}

namespace {

const uint32_t kNoConstants[kShaderRegisterWords] = {};

inline double F(uint32_t v) { return static_cast<double>(shaderBitsToFloat(v)); }
inline uint32_t B(double v) { return shaderFloatToBits(static_cast<float>(v)); }

// The common float words over every lane of a group, as
// shaderAluComponent computes each, four lanes at a time on four-word
// values. The lanes past a run's count hold words no pixel uses; their
// results are left unused. A result may replace one of its sources (the
// same lanes, each read before it is written).
constexpr uint32_t kLanes = kShaderGroupLanes;
constexpr uint32_t kQuarters = kLanes / 4;
using Lanes = uint32_t[kLanes];
typedef uint32_t Word4 __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));
typedef double Double2 __attribute__((vector_size(16)));

// A source's lanes: where they lie, and whether the denormal flush applies
// (keep 0) or not (keep all ones).
struct LaneSource {
  const uint32_t* at;
  uint32_t keep;
};

// Four lanes of a source, flushed by masks where it applies: a word of
// exponent 0 keeps its sign.
inline Word4 sourceQuarter(const LaneSource& s, uint32_t q) {
  Word4 v;
  __builtin_memcpy(&v, s.at + 4 * q, sizeof(v));
  const Word4 exponent = reinterpret_cast<Word4>((v & 0x7F800000u) != 0);
  return v & (exponent | (0x80000000u | s.keep));
}
inline Float4 asFloats(Word4 v) { return reinterpret_cast<Float4>(v); }
inline void putQuarter(uint32_t* out, uint32_t q, Word4 v) { __builtin_memcpy(out + 4 * q, &v, sizeof(v)); }
// The float of a double pair of each half, in lane order.
inline Word4 roundedPairs(Double2 lo, Double2 hi) {
  const Float2 a = __builtin_convertvector(lo, Float2), b = __builtin_convertvector(hi, Float2);
  Word4 v;
  __builtin_memcpy(&v, &a, 8);
  __builtin_memcpy(reinterpret_cast<char*>(&v) + 8, &b, 8);
  return v;
}
inline void widen(Word4 v, Double2* lo, Double2* hi) {
  Float2 a, b;
  __builtin_memcpy(&a, &v, 8);
  __builtin_memcpy(&b, reinterpret_cast<const char*>(&v) + 8, 8);
  *lo = __builtin_convertvector(a, Double2);
  *hi = __builtin_convertvector(b, Double2);
}

// Saturation alone, as shaderApplyResultSlow gives it: 0 unless above 0
// (not a number: 0), 1 unless below 1.
inline Word4 saturated(Word4 v) {
  const Float4 x = asFloats(v), zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  const Word4 above = reinterpret_cast<Word4>(x > zero), below = reinterpret_cast<Word4>(x < one);
  return (v & above & below) | (0x3F800000u & above & ~below);
}
// A kernel's four lanes, saturated when the word's result is.
template <bool kSaturate>
inline void putResult(uint32_t* out, uint32_t q, Word4 v) {
  putQuarter(out, q, kSaturate ? saturated(v) : v);
}

template <bool kSaturate>
void addLanes(uint32_t* out, const LaneSource& s0, const LaneSource& s1) {
  for (uint32_t q = 0; q < kQuarters; q++) {
    Double2 a0, a1, b0, b1;
    widen(sourceQuarter(s1, q), &a0, &a1);
    widen(sourceQuarter(s0, q), &b0, &b1);
    putResult<kSaturate>(out, q, roundedPairs(a0 + b0, a1 + b1));
  }
}
// The product of two floats is exact in double, so its one rounding to
// float is the float product's.
template <bool kSaturate>
void mulLanes(uint32_t* out, const LaneSource& s0, const LaneSource& s1) {
  for (uint32_t q = 0; q < kQuarters; q++)
    putResult<kSaturate>(out, q,
                         reinterpret_cast<Word4>(asFloats(sourceQuarter(s1, q)) * asFloats(sourceQuarter(s0, q))));
}
template <bool kSaturate>
void madLanes(uint32_t* out, const LaneSource& s0, const LaneSource& s1, const LaneSource& s2) {
  for (uint32_t q = 0; q < kQuarters; q++) {
    Double2 a0, a1, b0, b1, c0, c1;
    widen(sourceQuarter(s1, q), &a0, &a1);
    widen(sourceQuarter(s0, q), &b0, &b1);
    widen(sourceQuarter(s2, q), &c0, &c1);
    putResult<kSaturate>(out, q, roundedPairs(a0 * b0 + c0, a1 * b1 + c1));
  }
}
// The float quotient: the double quotient rounded to float is the same
// word for every one of the 2^32 words (53 bits hold twice float's 24 and
// two more, so the second rounding never moves the first).
template <bool kSaturate>
void rcpLanes(uint32_t* out, const LaneSource& s0) {
  for (uint32_t q = 0; q < kQuarters; q++)
    putResult<kSaturate>(out, q, reinterpret_cast<Word4>(1.0f / asFloats(sourceQuarter(s0, q))));
}
template <bool kSaturate>
void copyLanes(uint32_t* out, const LaneSource& s0) {
  if (out != s0.at || kSaturate || s0.keep != ~0u)
    for (uint32_t q = 0; q < kQuarters; q++) putResult<kSaturate>(out, q, sourceQuarter(s0, q));
}
// The common operations with the result as it is or saturated.
template <bool kSaturate>
bool commonLanes(uint32_t kernel, uint32_t* out, const LaneSource* src) {
  switch (kernel) {
    case kGroupKernelAdd: addLanes<kSaturate>(out, src[0], src[1]); return true;
    case kGroupKernelMul: mulLanes<kSaturate>(out, src[0], src[1]); return true;
    case kGroupKernelMad: madLanes<kSaturate>(out, src[0], src[1], src[2]); return true;
    case kGroupKernelCopy: copyLanes<kSaturate>(out, src[0]); return true;
    case kGroupKernelRcp: rcpLanes<kSaturate>(out, src[0]); return true;
    default: return false;
  }
}
void fillLanes(uint32_t* __restrict out, uint32_t v) {
  for (uint32_t l = 0; l < kLanes; l++) out[l] = v;
}

}  // namespace

bool shaderRunGroup(const ShaderGroupProgram& g, ShaderInvocation* inv, uint32_t lanes,
                    uint32_t (*value)[kShaderGroupLanes], ShaderFault* fault, uint32_t* failed) {
  const uint32_t* files[4] = {inv->predicate, inv->input, inv->general,
                              inv->constants ? inv->constants : kNoConstants};
  // Every lane of an operand is written before it is read.
  alignas(64) uint32_t operand[3][kShaderGroupLanes];
  // This word's results and the previous word's (the multiply step's
  // running value; 0 before the first word).
  alignas(64) uint32_t results[2][kShaderGroupLanes];
  fillLanes(results[0], 0);
  fillLanes(results[1], 0);
  uint32_t* previous = results[0];
  uint32_t* current = results[1];
  uint32_t n = lanes < kShaderGroupLanes ? lanes : kShaderGroupLanes;
  bool stopped = false;
  uint32_t implicitSamples = 0;
  fault->status = kShaderOk;
  fault->text[0] = 0;
  for (uint32_t i = 0; i < g.count; i++) {
    const ShaderGroupWord& w = g.word[i];
    if (w.idle) continue;
    const ShaderInstr& d = *w.instr;
    const bool passes = (inv->predicate[w.predReg] != 0) != (w.predNegate != 0);
    if (w.sample) {
      // Pixel by pixel through the texture unit; a pixel whose sample is
      // refused stops there, and only the pixels before it go on.
      if (d.op == 0x1F00 || d.op == 0x1F10 || d.op == 0x1F50) implicitSamples++;
      ShaderPlaneSample plane;
      const bool prepared = shaderPlaneSampleSetup(d, *inv, &plane);
      // A written component's lanes go straight into its slot: each lane's
      // coordinates are read before its result is written, and the lanes
      // after it read their own places.
      alignas(64) uint32_t texel[4][kShaderGroupLanes];
      uint32_t* rows[4];
      for (uint32_t c = 0; c < 4; c++) rows[c] = passes && (d.sampleMask >> c & 1) ? value[w.out[c]] : texel[c];
      for (uint32_t l = 0; l < n; l++) {
        if (prepared) {
          l = shaderPlaneSampleLanes(plane, value[w.coord[0]], value[w.coord[1]], l, n, rows);
          if (l == n) break;
        }
        uint32_t coord[4], one[4];
        for (uint32_t c = 0; c < 4; c++) coord[c] = value[w.coord[c]][l];
        if (!shaderSample(d, coord, *inv, one, fault, nullptr)) {
          // The sampler's reason, cut to 80 characters, leads the word's line.
          char why[81];
          std::memcpy(why, fault->text, sizeof(why) - 1);
          why[sizeof(why) - 1] = 0;
          shaderWordFault(fault, kShaderTextureFault, *g.program, w.pc, why);
          *failed = l;
          stopped = true;
          n = l;
          break;
        }
        for (uint32_t c = 0; c < 4; c++) rows[c][l] = one[c];
      }
      continue;
    }
    // Only the sources the word's kernel reads are formed.
    LaneSource src[3];
    if (w.direct)
      for (uint32_t k = 0; k < w.reads; k++) src[k] = {value[w.at[k]], w.keep[k]};
    else
      for (uint32_t k = 0; k < w.reads; k++) {
        uint32_t* to = operand[k];
        src[k] = {to, w.keep[k]};
        switch (w.source[k]) {
          case kGroupSourceSlot: {
            const uint32_t* from = value[w.at[k]];
            if (!w.modified[k]) {
              src[k].at = from;
            } else {
              const uint32_t mod = d.src[k].mod;
              for (uint32_t l = 0; l < kLanes; l++) to[l] = shaderApplySource(d, from[l], mod);
              src[k].keep = ~0u;
            }
            break;
          }
          case kGroupSourceShared: {
            fillLanes(to, shaderApplySource(d, files[w.file[k]][w.at[k]], d.src[k].mod));
            break;
          }
          case kGroupSourcePrevious:
            src[k].at = previous;
            break;
          default: {
            fillLanes(to, k == 1 ? d.immediate : 0);
            break;
          }
        }
      }
    // A full group's result goes straight into its slot when it is
    // written; otherwise into the run's own lanes first.
    uint32_t* const out = passes && n == kLanes ? value[w.dst] : current;
    const bool common = w.shape == 1 ? commonLanes<true>(w.kernel, out, src) : commonLanes<false>(w.kernel, out, src);
    if (!common) {
      alignas(64) uint32_t a[3][kLanes];
      for (uint32_t k = 0; k < 3; k++)
        for (uint32_t q = 0; q < kQuarters; q++) putQuarter(a[k], q, sourceQuarter(src[k], q));
      for (uint32_t l = 0; l < n; l++) out[l] = shaderAluComponent(d, a[0][l], a[1][l], a[2][l]);
      if (w.shape == 1)
        for (uint32_t q = 0; q < kQuarters; q++) {
          Word4 v;
          __builtin_memcpy(&v, out + 4 * q, sizeof(v));
          putQuarter(out, q, saturated(v));
        }
    }
    if (w.shape == 2) {
      for (uint32_t l = 0; l < n; l++) out[l] = shaderApplyResultSlow(d, out[l]);
    }
    if (passes && out == current) std::memcpy(value[w.dst], current, 4u * n);
    // The next word's running value is this one's result, wherever it lies.
    previous = out;
    current = previous == results[0] ? results[1] : results[0];
  }
  inv->steps = g.steps;
  inv->address = 0;
  inv->implicitSamples = implicitSamples;
  inv->laneReads = 0;
  inv->killed = inv->predicate[7] == 0;
  return !stopped;
}

}  // namespace ztplat
