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

bool shaderPrepareGroup(const ShaderProgram& p, ShaderGroupProgram* g) {
  g->usable = false;
  for (uint32_t s = 0; s < g->slots; s++) g->slotOf[g->slotWord[s]] = 0;
  g->slots = 0;
  g->count = 0;
  g->steps = 0;
  g->program = &p;
  if (p.form != kShaderScalar) return false;
  bool written[kShaderGroupSlots] = {};
  // A wait word changes nothing, but the value it leaves for a multiply
  // step after it is not the previous word's result; nor is a sample's.
  bool afterWait = false;
  for (uint32_t pc = 0; pc < p.count; pc++) {
    const ShaderInstr& d = p.code[pc];
    if (d.exec == kExecJump && d.branch == 0) {
      g->steps = pc + 1;
      g->usable = true;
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
  }
  return false;  // no end word
}

namespace {

const uint32_t kNoConstants[kShaderRegisterWords] = {};

inline double F(uint32_t v) { return static_cast<double>(shaderBitsToFloat(v)); }
inline uint32_t B(double v) { return shaderFloatToBits(static_cast<float>(v)); }

// The common float words over every lane of a group, as
// shaderAluComponent computes each (the result never shares the sources'
// storage). The lanes past a run's count hold words no pixel uses; their
// results are left unused, and the fixed count lets the loops run on
// vector registers.
constexpr uint32_t kLanes = kShaderGroupLanes;
using Lanes = uint32_t[kLanes];

void addLanes(uint32_t* __restrict out, const uint32_t* __restrict s0, const uint32_t* __restrict s1) {
  for (uint32_t l = 0; l < kLanes; l++) out[l] = B(F(s1[l]) + F(s0[l]));
}
// The product of two floats is exact in double, so its one rounding to
// float is the float product's.
void mulLanes(uint32_t* __restrict out, const uint32_t* __restrict s0, const uint32_t* __restrict s1) {
  for (uint32_t l = 0; l < kLanes; l++)
    out[l] = shaderFloatToBits(shaderBitsToFloat(s1[l]) * shaderBitsToFloat(s0[l]));
}
void madLanes(uint32_t* __restrict out, const uint32_t* __restrict s0, const uint32_t* __restrict s1,
              const uint32_t* __restrict s2) {
  for (uint32_t l = 0; l < kLanes; l++) out[l] = B(F(s1[l]) * F(s0[l]) + F(s2[l]));
}
// The float quotient: the double quotient rounded to float is the same
// word for every one of the 2^32 words (53 bits hold twice float's 24 and
// two more, so the second rounding never moves the first).
void rcpLanes(uint32_t* __restrict out, const uint32_t* __restrict s0) {
  for (uint32_t l = 0; l < kLanes; l++) out[l] = shaderFloatToBits(1.0f / shaderBitsToFloat(s0[l]));
}
// The denormal flush alone: a word of exponent 0 keeps its sign. By masks
// (all ones where the exponent is not 0), so the loop runs on vectors.
void flushLanes(uint32_t* __restrict out, const uint32_t* __restrict from) {
  for (uint32_t l = 0; l < kLanes; l++) {
    const uint32_t keep = 0u - static_cast<uint32_t>((from[l] & 0x7F800000u) != 0);
    out[l] = from[l] & (keep | 0x80000000u);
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
    const ShaderInstr& d = *w.instr;
    const bool passes = (inv->predicate[d.predReg] != 0) != (d.predNegate != 0);
    if (w.sample) {
      // Pixel by pixel through the texture unit; a pixel whose sample is
      // refused stops there, and only the pixels before it go on.
      if (d.op == 0x1F00 || d.op == 0x1F10 || d.op == 0x1F50) implicitSamples++;
      // Every lane's result before any is written (a result may replace
      // its coordinate's slot, and each lane reads only its own place).
      ShaderPlaneSample plane;
      const bool prepared = shaderPlaneSampleSetup(d, *inv, &plane);
      alignas(64) uint32_t texel[4][kShaderGroupLanes];
      uint32_t* const rows[4] = {texel[0], texel[1], texel[2], texel[3]};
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
        for (uint32_t c = 0; c < 4; c++) texel[c][l] = one[c];
      }
      if (passes)
        for (uint32_t c = 0; c < 4; c++)
          if (d.sampleMask >> c & 1)
            for (uint32_t l = 0; l < n; l++) value[w.out[c]][l] = texel[c][l];
      continue;
    }
    const uint32_t* src[3];
    for (uint32_t k = 0; k < 3; k++) {
      uint32_t* to = operand[k];
      src[k] = to;
      switch (w.source[k]) {
        case kGroupSourceSlot: {
          const uint32_t* from = value[w.at[k]];
          const uint32_t mod = d.src[k].mod;
          if (mod == 0 && (d.integer || d.copy)) {
            src[k] = from;
          } else if (mod == 0) {
            flushLanes(to, from);
          } else {
            for (uint32_t l = 0; l < kLanes; l++) to[l] = shaderApplySource(d, from[l], mod);
          }
          break;
        }
        case kGroupSourceShared: {
          fillLanes(to, shaderApplySource(d, files[w.file[k]][w.at[k]], d.src[k].mod));
          break;
        }
        case kGroupSourcePrevious:
          src[k] = previous;
          break;
        default: {
          fillLanes(to, k == 1 ? d.immediate : 0);
          break;
        }
      }
    }
    const uint32_t *s0 = src[0], *s1 = src[1], *s2 = src[2];
    switch (d.op) {
      case 0x800:
        addLanes(current, s0, s1);
        break;
      case 0x801:
        mulLanes(current, s0, s1);
        break;
      case 0x000:
      case 0x802:
        madLanes(current, s0, s1, s2);
        break;
      case 0x132A:
        std::memcpy(current, s0, sizeof(Lanes));
        break;
      case 0x1300:
        rcpLanes(current, s0);
        break;
      default:
        for (uint32_t l = 0; l < n; l++) current[l] = shaderAluComponent(d, s0[l], s1[l], s2[l]);
        break;
    }
    if (shaderResultShaped(d) && d.shift == 0) {
      // Saturation alone, as shaderApplyResultSlow gives it.
      for (uint32_t l = 0; l < kLanes; l++) {
        const float x = shaderBitsToFloat(current[l]);
        current[l] = !(x > 0) ? 0 : !(x < 1.0f) ? 0x3F800000u : current[l];
      }
    } else if (shaderResultShaped(d)) {
      for (uint32_t l = 0; l < n; l++) current[l] = shaderApplyResultSlow(d, current[l]);
    }
    if (passes) {
      if (n == kLanes) std::memcpy(value[w.dst], current, sizeof(Lanes));
      else std::memcpy(value[w.dst], current, 4u * n);
    }
    uint32_t* t = previous;
    previous = current;
    current = t;
  }
  inv->steps = g.steps;
  inv->address = 0;
  inv->implicitSamples = implicitSamples;
  inv->laneReads = 0;
  inv->killed = inv->predicate[7] == 0;
  return !stopped;
}

}  // namespace ztplat
