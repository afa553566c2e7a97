// The shader core's executor: runs a decoded program for one invocation.
// Words linked by bit 63 form an issue group: every word of the group reads
// its sources before any of the group's results is stored. A group of dot
// words sums the products of all its words, rounded once, into each word's
// result. Scalar-form writes are gated by the word's predicate register
// (predicate 7, which every unpredicated word names, is the live mask of a
// pixel: it starts set and a kill clears it). Calls keep their return
// addresses on the run's own stack; loop ends and skips jump while the
// predicate their source names holds.
#include <cstdio>
#include <cstring>

#include "shader_alu.h"

namespace ztplat {

void shaderResetPredicates(ShaderInvocation* inv) {
  memset(inv->predicate, 0, sizeof(inv->predicate));
  inv->predicate[0] = 1;
  inv->predicate[7] = 1;
  inv->killed = false;
}

void shaderResetPredicatesAfter(const ShaderProgram& program, ShaderInvocation* inv) {
  if (program.predicateFirst <= program.predicateLast)
    memset(inv->predicate + program.predicateFirst, 0,
           sizeof(uint32_t) * (program.predicateLast - program.predicateFirst + 1u));
  inv->predicate[0] = 1;
  inv->predicate[7] = 1;
  inv->killed = false;
}

namespace {

struct PendingWrite {
  uint32_t* file;
  uint32_t index[4];
  uint32_t value[4];
  uint8_t mask;
  bool oneBit;  // a scalar-form predicate: only bit 0 is kept
  bool address; // an index load: the address register takes value[0] too
  bool store;   // a structured store of value[0] at storeAt
  uint32_t storeAt;
};

// Scalar form: the predicate registers (file 0, registers 0-7, which the
// predicate field names) hold one bit each, so a NOT of a predicate (the
// bitwise NOR of it with itself) gives its opposite.
constexpr uint32_t kPredicateRegisters = 8;

inline bool oneBitRegister(const ShaderProgram& p, uint32_t file, uint32_t index) {
  return p.form == kShaderScalar && file == kShaderFilePredicate && index < kPredicateRegisters;
}

uint32_t* fileWords(ShaderInvocation* inv, uint32_t file) {
  switch (file) {
    case kShaderFilePredicate: return inv->predicate;
    case kShaderFileInput: return inv->input;
    case kShaderFileGeneral: return inv->general;
    default: return nullptr;
  }
}

// Reads component c (0-3) of source k: in the vector form through its
// swizzle slot, in the scalar form the c-th component after the one the
// operand names.
inline uint32_t readSource(const ShaderProgram& p, const ShaderInstr& d, uint32_t k, uint32_t c,
                           const ShaderInvocation* inv) {
  const ShaderOperand& s = d.src[k];
  uint32_t index;
  if (p.form == kShaderVector) {
    index = 4u * s.reg + p.swizzle[k][s.slot & 15][c];
  } else if (s.file == kShaderFileConstant) {
    index = 4u * s.reg + ((s.component + c) & 3u);
  } else {
    // Component c of a multi-component word: the next components of the
    // register the operand names, wrapping inside it.
    index = (s.reg & ~3u) | ((s.reg + c) & 3u);
  }
  if (k == 0 && d.indexed) index += 4u * inv->address;
  index &= kShaderRegisterWords - 1;
  switch (s.file) {
    case kShaderFilePredicate: return inv->predicate[index];
    case kShaderFileInput: return inv->input[index];
    case kShaderFileGeneral: return inv->general[index];
    default: return inv->constants ? inv->constants[index] : 0;
  }
}

inline uint32_t sourceValue(const ShaderProgram& p, const ShaderInstr& d, uint32_t k, uint32_t c,
                            const ShaderInvocation* inv) {
  if (!d.src[k].present) return 0;
  return shaderApplySource(d, readSource(p, d, k, c, inv), d.src[k].mod);
}

void setFault(ShaderFault* fault, uint32_t status, const ShaderProgram& p, uint32_t pc, const char* why) {
  const ShaderInstr& d = p.code[pc];
  fault->status = status;
  fault->address = p.base + 8ull * pc;
  fault->lo = d.lo;
  fault->hi = d.hi;
  snprintf(fault->text, sizeof(fault->text), "shader core: %s: word 0x%08x%08x at 0x%llx", why, d.hi, d.lo,
           static_cast<unsigned long long>(fault->address));
}

// The written components of a word and where they go.
void destination(const ShaderProgram& p, const ShaderInstr& d, ShaderInvocation* inv, uint8_t mask,
                 PendingWrite* w) {
  w->file = fileWords(inv, d.dst.file);
  w->mask = w->file ? mask : 0;
  w->oneBit = oneBitRegister(p, d.dst.file, d.dst.reg & (kShaderRegisterWords - 1));
  for (uint32_t c = 0; c < 4; c++) {
    uint32_t index = p.form == kShaderVector ? 4u * d.dst.reg + c : (d.dst.reg & ~3u) | ((d.dst.reg + c) & 3u);
    w->index[c] = index & (kShaderRegisterWords - 1);
  }
}

// The four words a sample word reads from its source 0: in the scalar form
// component (n + i) mod 4 of register n.
void sampleSource(const ShaderProgram& p, const ShaderInstr& d, ShaderInvocation* inv, bool vector,
                  uint32_t out[4]) {
  const ShaderOperand& s = d.src[0];
  for (uint32_t c = 0; c < 4; c++) {
    if (vector) {
      out[c] = readSource(p, d, 0, c, inv);
    } else {
      uint32_t index = (s.reg & ~3u) | ((s.reg + c) & 3u);
      const uint32_t* f = s.file == kShaderFileConstant ? inv->constants : fileWords(inv, s.file);
      out[c] = f ? f[(s.file == kShaderFileConstant ? 4u * s.reg + c : index) & (kShaderRegisterWords - 1)] : 0;
    }
  }
}

// The predicate a loop end or a skip tests: its source 0 holds when the
// register word is not 0; the negate modifier (1 or 3) inverts the test.
inline bool flowPredicateHolds(const ShaderProgram& p, const ShaderInstr& d, const ShaderInvocation* inv) {
  const bool set = readSource(p, d, 0, 0, inv) != 0;
  return set != ((d.src[0].mod & 1) != 0);
}

inline bool endsGroup(const ShaderInstr& d) {
  return d.exec == kExecJump || d.exec == kExecBranch || d.exec == kExecEmit || d.exec == kExecCall ||
         d.exec == kExecLoopEnd || d.exec == kExecSkip || d.exec == kExecReturn;
}

inline bool predicatePasses(const ShaderProgram& p, const ShaderInstr& d, const ShaderInvocation* inv) {
  if (p.form == kShaderVector) return true;
  bool set = inv->predicate[d.predReg] != 0;
  return set != (d.predNegate != 0);
}

// Computes one word of a group into *w. Returns false with a fault.
bool compute(const ShaderProgram& p, uint32_t pc, ShaderInvocation* inv, PendingWrite* w, double* dotSum,
             const uint32_t previous[4],
             ShaderFault* fault) {
  const ShaderInstr& d = p.code[pc];
  w->mask = 0;
  w->oneBit = false;
  w->address = false;
  w->store = false;
  const bool vector = p.form == kShaderVector;
  switch (d.exec) {
    case kExecLoad: {
      // Word source 0 + immediate (the vector form reads its written
      // components from there on).
      destination(p, d, inv, vector ? d.writeMask : 1, w);
      const uint32_t at = readSource(p, d, 0, 0, inv) + d.immediate;
      for (uint32_t c = 0; c < 4; c++) {
        const uint32_t a = at + (vector ? c : 0);
        w->value[c] = inv->structured && a < inv->structuredWords ? inv->structured[a] : 0;
      }
      break;
    }
    case kExecStore: {
      // Source 0's first component at the address the result names (its
      // register, component x in the vector form) plus the immediate.
      const uint32_t base = vector ? 4u * d.dst.reg : d.dst.reg;
      w->storeAt = inv->general[base & (kShaderRegisterWords - 1)] + d.immediate;
      w->value[0] = readSource(p, d, 0, 0, inv);
      w->store = vector || predicatePasses(p, d, inv);
      break;
    }
    case kExecScratchSave:
    case kExecScratchLoad: {
      // The slot is the 16-bit immediate; a save reads source 0's written
      // components (scalar form: the components after register n, as a
      // multi-component result names them), a load writes them. A scalar
      // word whose predicate is clear touches no slot: its index may be
      // anything (predicated code computes it under the same predicate).
      if (!vector && !predicatePasses(p, d, inv)) {
        destination(p, d, inv, 0, w);
        for (uint32_t c = 0; c < 4; c++) w->value[c] = 0;
        break;
      }
      uint32_t slot = 4u * d.immediate;
      if (d.slotIndexed) {
        const uint32_t index = d.exec == kExecScratchLoad ? readSource(p, d, 0, 0, inv)
                                                          : inv->general[(vector ? 4u * d.dst.reg : d.dst.reg) &
                                                                         (kShaderRegisterWords - 1)];
        slot += 4u * index;
      }
      uint32_t at[4];
      uint32_t* slots = inv->scratch;
      if (inv->scratchRegion) {
        // The region in the draw's scratch buffer: slot s at byte 16 s.
        if (slot >= inv->scratchRegionWords || inv->scratchRegionWords - slot < 4) {
          char why[96];
          snprintf(why, sizeof(why), "scratch slot %u past the invocation's %u bytes", slot / 4,
                   4 * inv->scratchRegionWords);
          setFault(fault, kShaderScratchFault, p, pc, why);
          return false;
        }
        slots = inv->scratchRegion;
        for (uint32_t c = 0; c < 4; c++) at[c] = slot + c;
      } else {
        for (uint32_t c = 0; c < 4; c++) at[c] = (slot + c) & (kShaderScratchWords - 1);
      }
      if (d.exec == kExecScratchLoad) {
        destination(p, d, inv, d.writeMask, w);
        for (uint32_t c = 0; c < 4; c++) w->value[c] = slots[at[c]];
        break;
      }
      uint32_t v[4];
      sampleSource(p, d, inv, vector, v);
      w->file = slots;
      w->mask = d.writeMask;
      for (uint32_t c = 0; c < 4; c++) {
        w->index[c] = at[c];
        w->value[c] = v[c];
      }
      break;
    }
    case kExecIndex:
      // address = source 0 + the 16-bit immediate, as integers. The word's
      // result names the address register (special register 0), which is
      // not the predicate register of that number: no file is written.
      w->value[0] = readSource(p, d, 0, 0, inv) + d.immediate;
      w->address = vector || predicatePasses(p, d, inv);
      break;
    case kExecAlu: {
      // A scalar word computes its named component and the scalar
      // component count of components after it, every source read before
      // any of them is written.
      destination(p, d, inv, vector ? d.writeMask : static_cast<uint8_t>((2u << d.scalarComponent) - 1u), w);
      for (uint32_t c = 0; c < 4; c++) {
        if (!(w->mask & (1u << c))) continue;
        uint32_t s0 = sourceValue(p, d, 0, c, inv);
        uint32_t s1 = d.src[1].present ? sourceValue(p, d, 1, c, inv) : d.immediate;
        // The multiply step adds its product to the previous word's value
        // in the same component (the chain's running result).
        uint32_t s2 = d.op == 0x802   ? previous[c]
                      : d.op == 0x300 && vector ? sourceValue(p, d, 2, 0, inv)
                                      : sourceValue(p, d, 2, c, inv);
        w->value[c] = shaderApplyResult(d, shaderAluComponent(d, s0, s1, s2));
      }
      break;
    }
    case kExecDot: {
      uint32_t n = d.op - 0x801;  // components: 2, 3, 4
      double sum = 0;
      if (vector) {
        for (uint32_t c = 0; c < n; c++)
          sum += static_cast<double>(shaderBitsToFloat(sourceValue(p, d, 0, c, inv))) *
                 shaderBitsToFloat(sourceValue(p, d, 1, c, inv));
      } else {
        sum = static_cast<double>(shaderBitsToFloat(sourceValue(p, d, 0, 0, inv))) *
              shaderBitsToFloat(sourceValue(p, d, 1, 0, inv));
      }
      *dotSum += sum;
      destination(p, d, inv, vector ? d.writeMask : 1, w);
      break;  // values filled when the group closes
    }
    case kExecSelect: {
      destination(p, d, inv, vector ? d.writeMask : 1, w);
      uint32_t b = (d.src[1].present ? readSource(p, d, 1, 0, inv) : d.immediate) & 0xFF;
      if (!vector) {
        // A quad-lane read: source 0 as lane (b >> 2 lane) & 3 of the
        // pixel's 2x2 quad holds it.
        const uint32_t own = sourceValue(p, d, 0, 0, inv);
        const uint32_t k = inv->laneReads++;
        if (inv->record && k < kShaderQuadLaneReads) {
          inv->record->lane[k] = own;
          inv->record->laneReads = k + 1;
        }
        const uint32_t across = ((b >> (2 * (inv->quadLane & 3))) & 3) ^ (inv->quadLane & 3);
        const ShaderQuadRecord* from = across ? inv->neighbour[across - 1] : nullptr;
        w->value[0] = from && k < from->laneReads ? from->lane[k] : own;
        break;
      }
      for (uint32_t c = 0; c < 4; c++) {
        if (!(w->mask & (1u << c))) continue;
        uint32_t sel = (b >> (2 * c)) & 3;
        const ShaderOperand& s = d.src[0];
        uint32_t index = 4u * s.reg + sel;
        const uint32_t* f = s.file == kShaderFileConstant ? inv->constants : fileWords(inv, s.file);
        w->value[c] = f ? f[index & (kShaderRegisterWords - 1)] : 0;
      }
      break;
    }
    case kExecLiteral:
      destination(p, d, inv, vector ? d.writeMask : 1, w);
      for (uint32_t c = 0; c < 4; c++) w->value[c] = d.immediate;
      break;
    case kExecSample: {
      // The gradient form is a group of three words: the coordinates, then
      // the horizontal and the vertical gradient in the source of the next
      // two, which write nothing themselves.
      uint32_t run = 0;
      while (d.op == 0x1F30 && run < pc && p.code[pc - run - 1].op == 0x1F30 && p.code[pc - run - 1].groupNext) run++;
      if (run % 3 != 0) break;
      uint32_t gradients[2][4];
      if (d.op == 0x1F30) {
        if (pc + 2 >= p.count || !d.groupNext || p.code[pc + 1].op != 0x1F30 || !p.code[pc + 1].groupNext ||
            p.code[pc + 2].op != 0x1F30) {
          setFault(fault, kShaderTextureFault, p, pc, "gradient sample without its two gradient words");
          return false;
        }
        for (uint32_t k = 0; k < 2; k++) sampleSource(p, p.code[pc + 1 + k], inv, vector, gradients[k]);
      }
      uint32_t coord[4];
      sampleSource(p, d, inv, vector, coord);
      // Bit 55 of a scalar sample word: the projected form, which divides
      // the coordinates by w; a comparison's reference is then z divided
      // (the other comparisons read it in w).
      if (!vector && (d.hi >> 23 & 1)) {
        if (d.op != 0x1F00 && d.op != 0x1F50) {
          setFault(fault, kShaderTextureFault, p, pc, "projected form of a sample that reads its extra operand in w");
          return false;
        }
        const float q = shaderBitsToFloat(coord[3]);
        for (uint32_t c = 0; c < 3; c++) coord[c] = shaderFloatToBits(shaderBitsToFloat(coord[c]) / q);
        // w held the divisor: the comparison's reference is z divided.
        coord[3] = coord[2];
      }
      destination(p, d, inv, d.sampleMask, w);
      bool haveGradients = d.op == 0x1F30;
      if (d.op == 0x1F00 || d.op == 0x1F10 || d.op == 0x1F50) {
        const uint32_t k = inv->implicitSamples++;
        if (inv->record && k < kShaderQuadSamples) {
          for (uint32_t c = 0; c < 4; c++) inv->record->coord[k][c] = coord[c];
          inv->record->count = k + 1;
        }
        if (inv->neighbour[0] && inv->neighbour[1] && k < inv->neighbour[0]->count && k < inv->neighbour[1]->count) {
          for (uint32_t j = 0; j < 2; j++)
            for (uint32_t c = 0; c < 4; c++)
              gradients[j][c] = shaderFloatToBits(shaderBitsToFloat(inv->neighbour[j]->coord[k][c]) -
                                                  shaderBitsToFloat(coord[c]));
          haveGradients = true;
        }
      }
      if (!shaderSample(d, coord, *inv, w->value, fault, haveGradients ? gradients : nullptr)) {
        // The sampler's reason, cut to 80 characters, leads the word's line.
        char why[81];
        memcpy(why, fault->text, sizeof(why) - 1);
        why[sizeof(why) - 1] = 0;
        setFault(fault, kShaderTextureFault, p, pc, why);
        return false;
      }
      break;
    }
    default:
      break;
  }
  if (!vector && !predicatePasses(p, d, inv)) w->mask = 0;
  return true;
}

}  // namespace

namespace {

const uint32_t kZeroConstants[kShaderRegisterWords] = {};

}  // namespace

void shaderWordFault(ShaderFault* fault, uint32_t status, const ShaderProgram& p, uint32_t pc, const char* why) {
  setFault(fault, status, p, pc, why);
}

bool shaderRun(const ShaderProgram& p, ShaderInvocation* inv, ShaderFault* fault) {
  fault->status = kShaderOk;
  fault->text[0] = 0;
  inv->steps = 0;
  inv->address = 0;
  inv->implicitSamples = 0;
  inv->laneReads = 0;
  if (inv->record) inv->record->count = inv->record->laneReads = 0;
  uint32_t pc = 0;
  // Return addresses of the calls not yet returned from, innermost last.
  uint32_t returns[kShaderCallDepth];
  uint32_t depth = 0;
  PendingWrite writes[kShaderMaxGroup];
  uint32_t previous[4] = {};  // the last word's value, per component
  uint32_t* files[4] = {inv->predicate, inv->input, inv->general,
                        const_cast<uint32_t*>(inv->constants ? inv->constants : kZeroConstants)};
  while (pc < p.count) {
    if (inv->steps >= inv->stepLimit) {
      setFault(fault, kShaderStepLimit, p, pc, "step limit reached");
      return false;
    }
    // A scalar word of one component that forms no group writes at once.
    const ShaderInstr& d = p.code[pc];
    if (p.form == kShaderScalar && d.exec == kExecAlu && !d.groupNext && !d.indexed && d.scalarComponent == 0) {
      uint32_t s0 = d.src[0].present ? shaderApplySource(d, files[d.src[0].file][d.srcIndex[0]], d.src[0].mod) : 0;
      uint32_t s1 = d.src[1].present ? shaderApplySource(d, files[d.src[1].file][d.srcIndex[1]], d.src[1].mod)
                                     : d.immediate;
      uint32_t s2 = d.op == 0x802 ? previous[0]
                    : d.src[2].present ? shaderApplySource(d, files[d.src[2].file][d.srcIndex[2]], d.src[2].mod)
                                       : 0;
      uint32_t v = shaderApplyResult(d, shaderAluScalar(d, s0, s1, s2));
      previous[0] = previous[1] = previous[2] = previous[3] = v;
      const uint32_t at = d.dst.reg & (kShaderRegisterWords - 1);
      if (d.dst.file != kShaderFileConstant && predicatePasses(p, d, inv))
        files[d.dst.file][at] = oneBitRegister(p, d.dst.file, at) ? v & 1 : v;
      inv->steps++;
      pc++;
      continue;
    }
    // Gather the issue group.
    uint32_t first = pc, n = 0;
    double dotSum = 0;
    bool dots = false;
    for (;;) {
      if (n == kShaderMaxGroup) {
        setFault(fault, kShaderGroupTooLong, p, first, "issue group longer than 8 words");
        return false;
      }
      const ShaderInstr& d = p.code[pc];
      if (!compute(p, pc, inv, &writes[n], &dotSum, previous, fault)) return false;
      for (uint32_t c = 0; c < 4; c++) previous[c] = writes[n].value[c];
      dots = dots || d.exec == kExecDot;
      n++;
      inv->steps++;
      if (!d.groupNext || endsGroup(d) || pc + 1 >= p.count) break;
      pc++;
    }
    if (dots) {
      uint32_t sum = shaderFloatToBits(static_cast<float>(dotSum));
      for (uint32_t i = 0; i < n; i++) {
        const ShaderInstr& d = p.code[first + i];
        if (d.exec != kExecDot) continue;
        for (uint32_t c = 0; c < 4; c++) writes[i].value[c] = shaderApplyResult(d, sum);
      }
    }
    for (uint32_t i = 0; i < n; i++) {
      const PendingWrite& w = writes[i];
      for (uint32_t c = 0; c < 4; c++)
        if (w.mask & (1u << c)) w.file[w.index[c]] = w.oneBit ? w.value[c] & 1 : w.value[c];
      if (w.address) inv->address = w.value[0];
      if (w.store && inv->structured && w.storeAt < inv->structuredWords) inv->structured[w.storeAt] = w.value[0];
    }
    // The group's last word may change the flow.
    const ShaderInstr& last = p.code[pc];
    uint32_t next = pc + 1;
    if (last.exec == kExecJump) {
      if (last.branch == 0) break;
      next = static_cast<uint32_t>(static_cast<int64_t>(pc) + last.branch);
    } else if (last.exec == kExecBranch) {
      uint32_t a = sourceValue(p, last, 0, 0, inv), b = sourceValue(p, last, 1, 0, inv);
      uint32_t taken = last.op == 0x1800 ? shaderCompareFloat(last.condition, a, b)
                                          : shaderCompareInt(last.condition, true, a, b);
      if (taken) next = static_cast<uint32_t>(static_cast<int64_t>(pc) + last.branch);
    } else if (last.exec == kExecCall) {
      // A call compares as the branch of its type does and, when taken,
      // keeps the address of the word after it for the callee's return.
      uint32_t a = sourceValue(p, last, 0, 0, inv), b = sourceValue(p, last, 1, 0, inv);
      uint32_t taken = last.op == 0x1900 ? shaderCompareFloat(last.condition, a, b)
                                          : shaderCompareInt(last.condition, true, a, b);
      if (taken) {
        if (depth == kShaderCallDepth) {
          setFault(fault, kShaderCallTooDeep, p, pc, "calls nested deeper than 32");
          return false;
        }
        returns[depth++] = pc + 1;
        next = static_cast<uint32_t>(static_cast<int64_t>(pc) + last.branch);
      }
    } else if (last.exec == kExecLoopEnd || last.exec == kExecSkip) {
      if (flowPredicateHolds(p, last, inv)) next = static_cast<uint32_t>(static_cast<int64_t>(pc) + last.branch);
    } else if (last.exec == kExecReturn) {
      // A return with no call to go back to ends the run (the main
      // program's own return).
      if (depth == 0) break;
      next = returns[--depth];
    } else if (last.exec == kExecEmit) {
      bool ok = true;
      if (last.op != 0x1002) ok = inv->sink.emit && inv->sink.emit(inv->sink.context, inv->general);
      if (ok && last.op != 0x1000) ok = inv->sink.cut && inv->sink.cut(inv->sink.context);
      if (!ok) {
        setFault(fault, kShaderUnknownWord, p, pc, "emit or cut without a vertex sink");
        return false;
      }
    }
    pc = next;
  }
  inv->killed = inv->predicate[7] == 0;
  return true;
}

}  // namespace ztplat
