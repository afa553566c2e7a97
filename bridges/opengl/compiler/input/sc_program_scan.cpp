// The program scan: counts and program properties that later passes read,
// relative addressing, the constants a program reads, the register-pressure
// estimate, and the source-level rewrites of the scan (paired SINCOS, the
// MOVC condition, a two-way IF of single moves into a MOVC); and the
// predication of IFs on predicate registers.
#include <cstring>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_model4_folding.h"
#include "compiler/input/sc_model4_unroll.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/input/sc_program_scan.h"
#include "compiler/input/sc_static_branches.h"
#include "compiler/input/sc_texture_scans.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "compiler/translate/sc_lower_declarations.h"
#include "compiler/translate/stub_opcode_handlers.h"

namespace zticd {

namespace {

constexpr uint32_t kMov = 1, kSinCos4 = 205, kMovC = 183, kNe = 185, kElse4 = 146;
constexpr uint32_t kTex = 66, kDclTemps = 232, kDcl = 31, kDclResource = 216, kDiscard = 141;
constexpr uint32_t kImmediateType = 37, kArrayType = 42, kBufferType = 43;
constexpr uint32_t kInputType = 1, kConstantType = 2, kTextureType = 3, kTempType = 0, kPredicateType = 19;
constexpr uint32_t kNotModifier = 13;
constexpr uint32_t kCombinePredicates = 111;
// Each nesting level has its own register, 0x4004 to 0x4007 for the four levels of
// kMaxPredicateIfs, so an inner IF cannot overwrite the copy its outer IF still needs.
constexpr uint32_t kFirstPredicateResult = 0x4004;
constexpr uint32_t kMaxPredicateIfs = 4;
constexpr uint32_t kConstantGroups = 16;
constexpr uint32_t kManySamples = 150;
constexpr double kDotShare = 1.58;
constexpr uint32_t kHighPressure = 63;

// The major version is in bits 8 to 15: 0xFFFF0300 gives 3.
uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }
// Bit 0 of operandFlags stands for the result and bits 3 to 7 for sources 0 to 4. The literal flag
// values below follow from this: 9 is a result with one source, 25 with two, 57 with three.
bool present(const ScInstr* i, uint32_t k) { return i->operandFlags & (1u << (3 + k)); }
bool relative(const ScOperand& o) { return o.flags & kScOperandRelative; }

// The program's end pointers are moved first, while the neighbours can still be read from the
// instruction; scUnlinkInstr is not given the state and cannot update them.
void unlink(ScCompileState* s, ScInstr* i) {
  if (s->firstInstr == i) s->firstInstr = i->next;
  if (s->lastInstr == i) s->lastInstr = i->prev;
  scUnlinkInstr(i);
}

// A model-4 SINCOS followed by one of the same source that writes the half
// this one leaves out: one SINCOS writes both.
void mergeSinCos(ScCompileState* s, ScInstr* i) {
  ScInstr* next = i->next;
  if (!next || next->opcodeId != kSinCos4 || !scSameOperandExact(&i->operands[0], &next->operands[0])) return;
  // An empty write mask marks the half an instruction leaves out. When neither pairing fits, for
  // example when both write the sine, the two stay separate.
  const bool noCos = i->result[1].writeMask == 0, noSin = i->result[0].writeMask == 0;
  const bool nextNoSin = next->result[0].writeMask == 0, nextNoCos = next->result[1].writeMask == 0;
  if (noCos && nextNoSin)
    i->result[1] = next->result[1];
  else if (noSin && nextNoCos)
    i->result[0] = next->result[0];
  else
    return;
  unlink(s, next);
}

// A MOVC whose condition was written by NE x, 0 tests x itself: the
// component of x that the NE compared, in all four places. Only a condition
// that reads that one component in all four places is rewritten (its other
// selectors would read other writes).
void simplifyMovCondition(ScInstr* movc) {
  const ScOperand& c = movc->operands[0];
  const uint32_t component = 1u << (c.selector[0] & 3);
  for (uint32_t k = 1; k < 4; ++k)
    if ((c.selector[k] & 3) != (c.selector[0] & 3)) return;
  for (const ScInstr* p = movc->prev; p; p = p->prev) {
    const ScResultOperand& r = p->result[0];
    if (r.registerNumber != c.registerNumber || r.registerType != c.registerType || r.writeMask != component) continue;
    if (p->opcodeId == kNe && p->operands[1].registerType == kImmediateType && p->operands[1].immediate[0] == 0) {
      // Worked example: with NE r1.y, r0.zwxy, 0 and the condition r1.yyyy, selector 1 of the NE
      // source is w, so the MOVC tests r0.wwww.
      const uint32_t compared = p->operands[0].selector[c.selector[0] & 3];
      movc->operands[0] = p->operands[0];
      for (uint32_t& s : movc->operands[0].selector) s = compared;
    }
    // The nearest matching write ends the search even when it is not an NE against 0, because an
    // older NE no longer decides what the condition holds.
    return;
  }
}

// Result modifiers and scales are refused because the parsed result is copied to the MOVC while
// the arm keeps its own: a scale of 2 would be applied twice.
bool plainTempWrite(const ScInstr* i) {
  const ScResultOperand& r = i->result[0];
  return r.registerType == kTempType && r.modifiers == 0 && r.shiftScale == 0;
}

// IF; A; ELSE; B; ENDIF with single moves into one temporary: A and B write
// new temporaries and the ENDIF selects between them; the walk goes on at A
// (so A and B are scanned too).
bool ifToMovC(ScCompileState* s, ScInstr* ifInstr, ScInstr** goOn) {
  ScInstr* a = ifInstr->next;
  ScInstr* elseInstr = a ? a->next : nullptr;
  ScInstr* b = elseInstr ? elseInstr->next : nullptr;
  ScInstr* endIf = b ? b->next : nullptr;
  const uint32_t test = ifInstr->opcodeControls >> 7 & 7;
  if (!endIf || test > 1 || elseInstr->opcodeId != kElse4 || endIf->opcodeId != kScIdEndIf4) return false;
  const uint32_t id = a->opcodeId;
  if (id == 37 || id == kSinCos4 || id == 166 || id == 206 || id == 209 || id == 640 || scIsTexOpcode(id))
    return false;
  if (!plainTempWrite(a) || !plainTempWrite(b) || a->result[0].registerNumber != b->result[0].registerNumber ||
      a->result[0].writeMask != b->result[0].writeMask)
    return false;
  // Both arms run unconditionally after the rewrite, so each needs its own register or B would
  // overwrite A. It also keeps the condition intact until the MOVC reads it, should it lie in the
  // register the arms used to write.
  const uint32_t e = scNewTempRegister(s), f = scNewTempRegister(s);
  const ScResultOperand parsed = a->result[0];
  a->result[0].registerNumber = e;
  b->result[0].registerNumber = f;
  const uint32_t packed = scMaskToSwizzle(parsed.writeMask);
  endIf->opcodeId = kMovC;
  endIf->operandFlags = 57;
  endIf->result[0] = parsed;
  endIf->operands[0] = ifInstr->operands[0];
  for (uint32_t k = 1; k <= 2; ++k) {
    ScOperand& o = endIf->operands[k];
    // The slots may hold leftovers, as an ENDIF has no use for them; a stray modifier or relative
    // flag would change what the MOVC reads.
    std::memset(&o, 0, sizeof o);
    o.registerType = kTempType;
    // Two bits per component, lowest first: 0xE4 unpacks to selectors 0, 1, 2, 3.
    for (uint32_t p = 0; p < 4; ++p) o.selector[p] = packed >> (2 * p) & 3;
  }
  // MOVC takes source 1 where the condition is non-zero. Test 1 runs A on non-zero, so A's
  // register goes first; test 0 runs A on zero, so the two change places.
  endIf->operands[1].registerNumber = test == 1 ? e : f;
  endIf->operands[2].registerNumber = test == 1 ? f : e;
  // The IF may go only now that its condition has been copied. The former ENDIF stays in the list,
  // so the walk meets it after A and B and handles it as any other MOVC.
  unlink(s, ifInstr);
  unlink(s, elseInstr);
  *goOn = a;
  return true;
}

void markRelative(ScCompileState* s, const ScInstr* i) {
  ScWorkspace* ws = s->workspace;
  const ScResultOperand& r = i->result[0];
  if ((i->operandFlags & 1) && r.relative) {
    const uint32_t t = r.registerType;
    if (t == 5 || t == 6 || t == 8 || t == 9 || t == 20 || t == 41) s->programFlags |= 0x80;
    // The index bound keeps the shift inside 32 bits; arrays numbered 32 and up are not recorded.
    if (t == kArrayType && r.firstIndex < 32) ws->relativeArrays |= 1u << r.firstIndex;
  }
  for (uint32_t k = 0; k < 5 && present(i, k); ++k) {
    const ScOperand& o = i->operands[k];
    // A directly addressed constant is marked by register. A relative one has no known register,
    // so it raises flag 0x20 below, and the scan then marks the whole constant file.
    if (!relative(o)) {
      if (o.registerType == kConstantType) scMarkConstantRead(s, o.registerNumber, i->opcodeId, k);
      continue;
    }
    switch (o.registerType) {
      case kArrayType:
        if (o.firstIndex < 32) ws->relativeArrays |= 1u << o.firstIndex;
        break;
      case kInputType:
        s->programFlags |= 0x40;
        if (o.flags & kScOperandRelativeSecond) s->programFlags |= 0x200;
        break;
      case kConstantType:
        s->programFlags |= 0x20;
        if (o.firstIndex < 17) ws->relativeBuffers[o.firstIndex] = 1;
        break;
      case kBufferType:
        if (o.firstIndex < 17) ws->relativeBuffers[o.firstIndex] = 1;
        break;
      default:
        break;
    }
  }
}

// A group holds 16 registers with four bits each: register 37 is group 2, place 5, bits 0xF00000.
// The result is true when at least one of the four bits was new; a register beyond the groups is
// ignored and returns false.
bool markRegister(ScCompileState* s, uint32_t reg) {
  if (reg / 16 >= kScWorkspaceConstantGroups) return false;
  ScConstantGroup& g = s->workspace->constantGroups[reg / 16];
  const uint64_t bits = 0xFull << (reg % 16 * 4);
  const bool fresh = (g.allocatedMask & bits) != bits;
  g.allocatedMask |= bits;
  return fresh;
}

}  // namespace

void scMarkConstantRead(ScCompileState* s, uint32_t reg, uint32_t opcodeId, uint32_t sourceIndex) {
  uint32_t marked = 0;
  // Ids 20 to 24 are the Direct3D 9 matrix multiplies, whose second source names the first of
  // several consecutive rows: four for 20 and 22, three for 21 and 23, two for 24. Id 20 reading
  // c10 marks c10 to c13.
  if (sourceIndex == 1 && opcodeId >= 20 && opcodeId <= 24) {
    if (opcodeId == 20 || opcodeId == 22) marked += markRegister(s, reg + 3);
    if (opcodeId != 24) marked += markRegister(s, reg + 2);
    marked += markRegister(s, reg + 1);
  }
  marked += markRegister(s, reg);
  // Registers marked earlier add nothing, so the count is of distinct registers however often each
  // is read.
  s->usedConstantCount += marked;
}

void scEstimateRegisterPressure(ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  uint32_t count = 0;
  if (majorModel(s) < 4) {
    uint64_t written = 0;
    for (const ScInstr* i = s->firstInstr; i; i = i->next) {
      const ScResultOperand& r = i->result[0];
      if (i->opcodeId == kDcl) {
        if (r.registerType == kInputType || r.registerType == kTextureType) count += 4;
        continue;
      }
      // The mask has room for 16 registers of four components; a higher number would shift out of
      // its 64 bits, so such writes are not counted.
      if ((i->operandFlags & 1) && r.registerType == kTempType && r.registerNumber < 16)
        written |= uint64_t{r.writeMask & 0xF} << (4 * r.registerNumber);
    }
    // Each distinct component written counts twice: writes to r0.xyz and r1.x make 4 components
    // and add 8.
    count += 2 * static_cast<uint32_t>(__builtin_popcountll(written));
    ws->pressureEstimate = count;
    if (count > kHighPressure) ws->flags |= kScWsMergeOff;
    return;
  }
  for (const ScInstr* i = s->firstInstr; i; i = i->next) {
    if (i->opcodeId >= 223 && i->opcodeId <= 231) count += 4;
    if (i->opcodeId == kDclTemps) count += 4 * i->operands[0].immediate[0];
  }
  // This branch compares the count before it is doubled. Ten temporaries and four declarations
  // give 40 + 16 = 56, which leaves merging on, and an estimate of 112.
  if (count > kHighPressure) ws->flags |= kScWsMergeOff;
  ws->pressureEstimate = 2 * count;
  const int32_t estimate = static_cast<int32_t>(ws->pressureEstimate);
  // What is left below 128 is turned into registers of four: an estimate of 112 leaves 4. From 128
  // up the result is 0, which also keeps a negative difference out of the unsigned field.
  ws->spareRegisters = estimate < 130 && estimate <= 128 ? static_cast<uint32_t>(128 - estimate) / 4 : 0;
}

int32_t scScanInstructions(ScCompileOptions* options, ScCompileState* s, uint32_t* functionCount) {
  ScWorkspace* ws = s->workspace;
  // 1.
  if (s->version >= 0xFFFF0100 && s->version <= 0xFFFF0104) {
    if (scScanPs1xTextureStages(s) < 0) return kScOutOfMemory;
  } else if (majorModel(s) >= 4) {
    scResolveStaticBranches(s);
    if ((options->optionsB & 0x40000) && scUnrollLoops(s) != kScOk) return kScOutOfMemory;
    if ((options->optionsB & 0x100) && scPropagateConstants(s) != kScOk) return kScOutOfMemory;
  }
  // 2.
  scEstimateRegisterPressure(s);
  // 3.
  uint32_t functions = 1, tex = 0, dots = 0, samples = 0, discards = 0;
  // The loop header has no step because a rewritten IF sets the position itself, to the first arm.
  // The walk comes after unrolling and branch resolution, so its counts and marks describe the
  // list as those passes left it.
  for (ScInstr* i = s->firstInstr; i;) {
    const uint32_t id = i->opcodeId;
    // The count starts at 1 for the main program, and each label adds one.
    if (id == kScIdLabel || id == kScIdLabel4) ++functions;
    if (id == kTex) ++tex;
    if (id == 8 || id == 9 || (id >= 143 && id <= 145)) ++dots;
    if (id == 173 || id == 174 || (id >= 197 && id <= 202)) ++samples;
    if (options->chipType == 0xA0000 && id == kDiscard) ++discards;
    if (id == kDclTemps) ws->declaredTemps = i->operands[0].immediate[0];
    if (id >= 223 && id <= 231) scLowerD3D10DclRange(options, i, nullptr);
    if (id == kDcl) scLowerDcl(options, i, nullptr);
    if (id == kDclResource) scLowerD3D10Dcl216(options, i, nullptr);
    if (id == kSinCos4) mergeSinCos(s, i);
    if (id == kMovC) simplifyMovCondition(i);
    if (id == kScIdIf4 && ifToMovC(s, i, &i)) continue;
    // Marking comes after the rewrites of this instruction so that it sees the final operands,
    // such as the source a MOVC has just taken over from an NE.
    markRelative(s, i);
    i = i->next;
  }
  // 4.
  if (s->counts.instructions == 3 && tex == 1) ws->properties |= kScPropSingleTex;
  if (static_cast<double>(dots) / static_cast<double>(s->counts.instructions) > kDotShare) options->optionsB &= ~0x4u;
  // A relative read may reach any constant, so the marks made register by register are not enough.
  // All 16 groups of 16 registers are taken as used, which is the 256 set below.
  if (s->programFlags & 0x20) {
    for (uint32_t g = 0; g < kConstantGroups; ++g) {
      ws->constantGroups[g].allocatedMask = ~0ull;
      ws->constantGroups[g].flags |= 0x10000;
    }
    s->allConstantsUsed = 1;
    s->usedConstantCount = 256;
  }
  // Discards are counted for one chip type alone; on the others the count stays 0 and this flag is
  // not set here.
  if (discards == 1) s->modeFlags |= 0x80;
  if (samples > kManySamples) ws->properties |= kScPropManyScanned;
  *functionCount = functions;
  // The function count is written on this path only; the out-of-memory returns above leave it
  // untouched.
  return kScOk;
}

// Each IF on a predicate becomes an instruction that copies its test into the register of its
// level, and the instructions up to its ENDIF are tagged with that register. The copy is needed
// because the body may write the original predicate. The stack holds the open levels, innermost
// last.
void scRewritePredicateIf(ScCompileState* s) {
  if ((s->kind != kScKindVertex && s->kind != kScKindPixel) || majorModel(s) < 2) return;
  struct Nesting {
    ScInstr* instr;
    uint32_t flags;  // bit 0 predicated, bit 1 negated
    uint32_t reg;
    uint32_t component;
    uint32_t openIfs;
  } stack[kMaxPredicateIfs];
  uint32_t d = 0;
  for (ScInstr* i = s->firstInstr; i; i = i->next) {
    const uint32_t id = i->opcodeId;
    Nesting* top = d > 0 ? &stack[d - 1] : nullptr;
    // A predicate IF nested deeper than four levels fails the depth test and stays a real branch;
    // it is then counted among the ordinary IFs further down.
    if (id == kScIdIf && i->operands[0].registerType == kPredicateType && d < kMaxPredicateIfs) {
      // 1.
      ScResultOperand& r = i->result[0];
      std::memset(&r, 0, sizeof r);
      r.registerNumber = kFirstPredicateResult + d;
      r.registerType = kPredicateType;
      r.writeMask = 1;
      if (d == 0) {
        i->opcodeId = kMov;
        i->operandFlags = 9;
      } else {
        // The inner test is joined with the state of the enclosing level, so the innermost
        // register alone tells whether the code runs and one predicate per instruction is enough.
        i->opcodeId = kCombinePredicates;
        i->operandFlags = 25;
        ScOperand& outer = i->operands[1];
        std::memset(&outer, 0, sizeof outer);
        outer.registerType = kPredicateType;
        outer.registerNumber = top->reg;
        for (uint32_t& sel : outer.selector) sel = top->component;
        // The enclosing level may be in its ELSE arm, where its register is read negated; the join
        // has to read it the same way.
        outer.modifier = (top->flags & 2) ? kNotModifier : 0;
      }
      stack[d++] = {i, 1, r.registerNumber, 0, 0};
      continue;
    }
    if (!top) continue;
    // A count of 0 means that no ordinary IF is open inside this level, so the ELSE belongs to the
    // predicated IF itself.
    if (id == kScIdElse && top->openIfs == 0) {
      // 2.
      if (d == 1) {
        // At the outermost level the ELSE needs no instruction: the tags that follow read the same
        // copy negated.
        top->flags ^= 2;
        i->opcodeId = 0;
        i->operandFlags = 0;
      } else {
        // The else arm runs where the IF's own test failed when the IF ran:
        // the inverse of its copy, not of its predicate read again (the
        // arm before may have set the predicate since).
        const ScInstr* opened = top->instr;
        // Negation alone would be wrong when nested, since it also holds where the outer test
        // failed. Joining the negated copy with the outer source again gives the right answer:
        // outer 0 yields 0, and outer 1 with a failed inner test yields 1. The cleared selectors
        // read component 0, the one the copy wrote.
        i->opcodeId = kCombinePredicates;
        i->operandFlags = 25;
        i->result[0] = opened->result[0];
        ScOperand& own = i->operands[0];
        std::memset(&own, 0, sizeof own);
        own.registerType = kPredicateType;
        own.registerNumber = top->reg;
        own.modifier = kNotModifier;
        i->operands[1] = opened->operands[1];
      }
      continue;
    }
    if (id == kScIdEndIf && top->openIfs == 0) {
      // 3.
      i->opcodeId = 0;
      i->operandFlags = 0;
      --d;
      continue;
    }
    // 4.
    if (id == kScIdIf || id == 41) {
      ++top->openIfs;
      continue;
    }
    if (id == kScIdEndIf) {
      --top->openIfs;
      continue;
    }
    // 5.
    if (id == 27 || id == 29 || id == kScIdLabel || id == 38 || id == 39 || id == kScIdElse) continue;
    // Below the first level the ELSE has written the inverted value into the register itself, so
    // reading it negated would invert it twice.
    const uint32_t flags = d > 1 ? top->flags & ~2u : top->flags;
    // An instruction with a predicate of its own keeps it, and the enclosing one is put in
    // parserWork; overwriting the fields would lose the first condition.
    if (i->predicateFlags & 1) {
      i->parserWork[0] = flags;
      i->parserWork[1] = top->reg;
      i->parserWork[2] = top->component;
    } else {
      i->predicateFlags = flags;
      i->predicateRegister = top->reg;
      i->predicateComponent = top->component;
    }
  }
}

}  // namespace zticd
