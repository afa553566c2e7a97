// The encoder (see sc_encode.h). Fields are written in a fixed order; where
// two fields share bits the later one wins.
#include "compiler/encode/sc_encode.h"

#include <cstring>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/encode/sc_operand_encoding.h"

namespace zticd {

namespace {

constexpr uint32_t kFlagChained = 0x4;
constexpr uint32_t kFlagInteger = 0x8;
constexpr uint32_t kFlagIssue = 0x10;
constexpr uint32_t kFlagBit20 = 0x100000;
constexpr uint32_t kFlagWaitContinues = 0x20000000;
constexpr uint32_t kFlags2JumpMark = 0x10;
constexpr uint32_t kFlags2SecondCoord = 0x800;
constexpr uint32_t kFlags2Bit12 = 0x1000;
constexpr uint32_t kFlags2Bit21 = 0x200000;
constexpr uint32_t kFlags2TwoWords = 0x400000;
constexpr uint32_t kNoBlock = 0xFFFFFFFF;
constexpr uint32_t kSpecialKind = 18;
constexpr uint32_t kPredicateKind = 1;

uint64_t bits(uint64_t w, uint32_t at, uint32_t width) { return w >> at & ((1ull << width) - 1); }
void put(uint64_t& w, uint32_t at, uint32_t width, uint64_t value) {
  const uint64_t mask = ((1ull << width) - 1) << at;
  w = (w & ~mask) | (value << at & mask);
}
uint64_t wordOf(const ScMachineInstr* m) { return m->encoded[0] | uint64_t{m->encoded[1]} << 32; }
void store(ScMachineInstr* m, uint64_t w) {
  m->encoded[0] = static_cast<uint32_t>(w);
  m->encoded[1] = static_cast<uint32_t>(w >> 32);
}

bool in(uint32_t field, uint32_t low, uint32_t high) { return field >= low && field <= high; }
bool isSampleField(uint32_t field) { return in(field, 0x1F00, 0x1F7F) || field == 0x1034; }
bool isIndexedMove(uint32_t field) { return in(field, 0x1039, 0x103B); }

// The operation field into bits 31, 32-38 and 49-53.
void putOperation(uint64_t& w, uint32_t field) {
  put(w, 31, 1, field & 1);
  put(w, 32, 7, field >> 1 & 0x7F);
  put(w, 49, 5, field >> 8 & 0x1F);
}

// An 18-bit offset into bit 31 (its bit 0) and bits 32-48.
void putOffset(uint64_t& w, int32_t offset) {
  const uint32_t v = static_cast<uint32_t>(offset) & 0x3FFFF;
  put(w, 31, 1, v & 1);
  put(w, 32, 17, v >> 1);
}

// The constant component select of the scalar form (position p: 4 + 4p).
void putConstantSelect(uint64_t& w, uint32_t position, uint32_t component) {
  put(w, 20, 4, 4 * (position + 1) + (component & 3));
}
void putBank(uint64_t& w, uint32_t number) { put(w, 45, 2, number >> 6 & 3); }

// `lookup` 0 for the instruction's own result, 1 for a value it reads.
ScRegisterField decode(ScCompileState* state, uint32_t kind, uint32_t code, const ScMachineInstr* m,
                       uint32_t lookup, bool* known) {
  ScRegisterField f{0, 0, 0};
  *known = scDecodeRegisterField(state, kind, code, m, lookup, &f) != 0;
  return f;
}

uint32_t lowestFlag16To19(uint32_t flags) {
  for (uint32_t k = 0; k < 4; ++k)
    if (flags >> (16 + k) & 1) return k;
  return 4;
}

void encodeSource0(const ScCompileOptions* o, ScCompileState* s, ScMachineInstr* m, uint64_t& w, bool vector) {
  const ScMachineOperand& src = m->sources[0];
  const uint32_t field = m->opcodeWord & 0x3FFF;
  const bool sample = !vector && isSampleField(field);
  const uint32_t k = sample ? lowestFlag16To19(m->flags) : 0;
  uint32_t code = src.registerCode;
  if (sample) code = (code & ~3u) | ((code + k) & 3);
  bool known = false;
  ScRegisterField f = decode(s, src.kind, code, m, 1, &known);
  if (!known) return;
  if (sample) {
    f.number = (f.number & ~3u) | ((f.number - k) & 3);
    if (src.componentOffset) f.number = (f.number & ~3u) | ((f.number + src.componentOffset) & 3);
  }
  put(w, 0, 8, f.number);
  put(w, 8, 2, f.file);
  put(w, 24, 2, src.modifier);
  if (vector) {
    if (m->opcodeWord == kScWordMove && f.file == 2 && f.number > 63) {
      m->opcodeWord = kScWordWideMove;
      put(w, 31, 1, kScWordWideMove & 1);
    }
    if (m->opcodeWord != kScWordWideMove) {
      put(w, 6, 2, src.packedSelector & 3);
      put(w, 55, 2, src.packedSelector >> 2 & 3);
    }
  }
  if (f.file == 3) {
    if (vector && !(o->optionsC & kScOptionCNoBank)) putBank(w, f.number);
    if (!vector && m->constantPosition == 0) putConstantSelect(w, 0, f.component);
  }
}

void encodeSource1(const ScCompileOptions* o, ScCompileState* s, ScMachineInstr* m, uint64_t& w, bool vector) {
  const ScMachineOperand& src = m->sources[1];
  const uint32_t field = m->opcodeWord & 0x3FFF;
  bool known = false;
  ScRegisterField f = decode(s, src.kind, src.registerCode, m, 1, &known);
  if (known) {
    if (src.componentOffset) f.number = (f.number & ~3u) | ((f.number + src.componentOffset) & 3);
    put(w, 10, 8, f.number);
    put(w, 18, 2, f.file);
    put(w, 26, 2, src.modifier);
    if (vector) {
      put(w, 16, 2, src.packedSelector & 3);
      put(w, 61, 2, src.packedSelector >> 2 & 3);
    }
    if (f.file == 3) {
      if (vector && !(o->optionsC & kScOptionCNoBank)) putBank(w, f.number);
      if (!vector && m->constantPosition == 1) putConstantSelect(w, 1, f.component);
    }
  }
  uint32_t immediate = 0;
  bool six = false;
  if (in(field, 0x103D, 0x1046)) {
    immediate = m->immediateA;
    six = true;
  } else if (in(field, 0xA00, 0xBC0) || in(field, 0x1100, 0x12C0)) {
    immediate = m->immediateB;
    six = true;
  }
  if (six) {
    put(w, 31, 1, immediate & 1);
    put(w, 32, 5, immediate >> 1 & 0x1F);
  }
}

void encodeSource2(const ScCompileOptions* o, ScCompileState* s, ScMachineInstr* m, uint64_t& w, bool vector) {
  const ScMachineOperand& src = m->sources[2];
  bool known = false;
  ScRegisterField f = decode(s, src.kind, src.registerCode, m, 1, &known);
  if (!known) return;
  if (src.componentOffset) f.number = (f.number & ~3u) | ((f.number + src.componentOffset) & 3);
  put(w, 31, 1, f.number & 1);
  put(w, 32, 7, f.number >> 1 & 0x7F);
  put(w, 29, 2, f.file);
  put(w, 28, 1, src.modifier & 1);
  if (vector) put(w, 37, 2, src.packedSelector & 3);
  if (f.file == 3) {
    if (vector && !(o->optionsC & kScOptionCNoBank)) putBank(w, f.number);
    if (!vector && m->constantPosition == 2) putConstantSelect(w, 2, f.component);
  }
}

void encodeSample(ScCompileState* s, ScMachineInstr* m, uint64_t& w, bool vector) {
  const uint32_t d = m->textureDescriptor;
  ++s->encode.sampleCount;
  if (m->opcodeWord == kScWordFetch) ++s->encode.fetchCount;
  if (m->opcodeWord == kScWordTextureLoad) {
    put(w, 22, 7, bits(d, 12, 7));
    put(w, 10, 4, bits(d, 0, 4));
    return;
  }
  const uint32_t unit = d >> 12 & 0x7F;
  s->encode.usedUnits[unit / 32] |= 1u << (unit % 32);
  put(w, 10, 4, bits(d, 0, 4));
  put(w, 14, 4, bits(d, 4, 4));
  put(w, 18, 4, bits(d, 8, 4));
  put(w, 22, 7, bits(d, 12, 7));
  put(w, 29, 3, bits(d, 19, 3));
  put(w, 32, 1, bits(d, 22, 1));
  put(w, 33, 1, bits(d, 23, 1));
  if (vector) {
    put(w, 57, 4, bits(d, 25, 4));
  } else {
    put(w, 47, 2, bits(d, 25, 2));
    put(w, 61, 2, bits(d, 27, 2));
    put(w, 55, 1, m->flags2 >> 21 & 1);
  }
}

// The extra coordinate words of a sample: the one or two instructions
// before it become copies of its word carrying their own source 0 fields.
void spreadSampleWords(ScMachineInstr* m, bool vector) {
  const uint64_t source0 = vector ? (0x3FFull | 3ull << 55) : 0x3FFull;
  const uint64_t keep = 1ull << 54 | 1ull << 63;
  const uint64_t issue = 1ull << 54;
  const uint32_t f2 = m->flags2;
  const uint32_t field = m->opcodeWord & 0x3FFF;
  uint64_t sw = wordOf(m);
  if (m->opcodeWord == kScWordSampleGradient) {
    ScMachineInstr* p1 = m->prev;
    ScMachineInstr* p2 = p1 ? p1->prev : nullptr;
    if (!p2) return;
    const uint64_t w2 = wordOf(p2);
    const uint64_t w1 = wordOf(p1);
    store(p2, (sw & ~keep) | (w2 & keep));
    uint64_t n1 = ((sw & ~source0) | (w2 & source0)) & ~issue;
    uint64_t ns = ((sw & ~source0) | (w1 & source0)) & ~issue;
    if (!vector) {
      if (!(f2 & kFlags2SecondCoord)) n1 &= ~(1ull << 55);
      ns &= ~(1ull << 55);
    }
    store(p1, n1);
    store(m, ns);
    return;
  }
  const bool secondCoord = (f2 & kFlags2SecondCoord) &&
                           (field == 0x1F10 || field == 0x1F20 || field == 0x1F50 || field == 0x1F60);
  const bool two = vector ? secondCoord : (secondCoord || (f2 & kFlags2TwoWords));
  ScMachineInstr* p = m->prev;
  if (!two || !p) return;
  const uint64_t pw = wordOf(p);
  store(p, (sw & ~keep) | (pw & keep));
  sw = ((sw & ~source0) | (pw & source0)) & ~issue;
  if (!vector && !(f2 & (kFlags2TwoWords | kFlags2SecondCoord))) sw &= ~(1ull << 55);
  store(m, sw);
}

// Step 1: waits in front of a dot-product chain that would cross a group of
// four. 0 or out of memory; *m becomes the first inserted wait.
int32_t alignDotChain(ScCompileState* s, ScMachineInstr** m, uint32_t counter, ScMachineInstr* previous) {
  ScMachineInstr* at = *m;
  const uint32_t rest = counter % 4;
  if (!at->chainLength || !(at->flags & kFlagChained) || rest == 0 || at->chainLength < 4 - rest) return kScOk;
  uint32_t k = 4 - rest;
  ScMachineInstr* first = nullptr;
  for (uint32_t i = 0; i < k; ++i) {
    ScMachineInstr* cursor = at;
    if (const int32_t r = scInsertMachineInstrInBlock(s, &cursor, 1); r != kScOk) return r;
    cursor->opcodeWord = kScWordWait;
    cursor->sources[0].kind = 4;
    cursor->sources[0].modifier = 0;
    cursor->sources[0].registerCode = 0;
    if (!first) first = cursor;
  }
  if (previous && previous->opcodeWord == kScWordWait) {
    const uint32_t n = previous->sources[0].registerCode;
    if (n > k) {
      previous->sources[0].registerCode = n - k;
      previous->encoded[0] = (previous->encoded[0] & ~0xFFu) | ((previous->encoded[0] - k) & 0xFF);
    } else {
      previous->sources[0].registerCode = 0;
      previous->encoded[0] &= ~0xFFu;
      k = n;
    }
    if (previous->flags & kFlagWaitContinues) {
      ScMachineInstr* next = previous->next;
      for (uint32_t i = 0; i < k && next; ++i, next = next->next) next->flags |= kFlagWaitContinues;
    }
  }
  *m = first;
  return kScOk;
}

int32_t appendRelocation(ScCompileState* s, uint32_t branch, uint32_t target, bool jump) {
  ScEncodeRecord& e = s->encode;
  if (e.relocationCount == e.relocationCapacity) {
    void* table = e.relocations;
    uint32_t capacity = e.relocationCapacity;
    if (scResizeMemory(sizeof(ScBranchRelocation), kScRelocationGrowth, s->options, &table, &capacity) != kScOk)
      return kScOutOfMemory;
    e.relocations = static_cast<ScBranchRelocation*>(table);
    std::memset(e.relocations + e.relocationCapacity, 0,
                (capacity - e.relocationCapacity) * sizeof(ScBranchRelocation));
    e.relocationCapacity = capacity;
  }
  ScBranchRelocation& r = e.relocations[e.relocationCount++];
  r.branch = (r.branch & 0x80000000u) | (branch & 0x7FFFFFFFu);
  r.target = (r.target & 0x40000000u) | (target & 0x3FFFFFFFu) | (jump ? 0x80000000u : 0u);
  return kScOk;
}

// Step 18 for one instruction with a target.
int32_t resolveBranch(ScCompileState* s, const ScFunction& fn, ScMachineInstr* m) {
  if (static_cast<uint32_t>(m->targetBlock) == kNoBlock) {
    if (!m->linkTarget) return kScOk;
    uint64_t w = wordOf(m);
    putOffset(w, static_cast<int32_t>(m->linkTarget->address - m->address));
    store(m, w);
    return appendRelocation(s, m->address, m->linkTarget->address, false);
  }
  const ScMachineInstr* target = nullptr;
  const uint32_t index = static_cast<uint32_t>(m->targetBlock);
  if (m->controlKind == kScKindCall || m->controlKind == kScKindCallIf) {
    if (index < s->functionCount) target = s->functions[index].firstMachine;
  } else if (fn.blocks && index < fn.blockCount + kScFirstCodeBlock && (fn.blocks[index].flags & kScBlockValid)) {
    target = fn.blocks[index].firstMachineInstr;
  } else if (fn.blocks && m->linkTarget && m->linkTarget->blockIndex < fn.blockCount + kScFirstCodeBlock) {
    target = fn.blocks[m->linkTarget->blockIndex].firstMachineInstr;
  }
  if (!target) return kScOk;
  const bool jump = m->opcodeWord == kScWordEndJump;
  const int32_t offset = static_cast<int32_t>(target->address - m->address);
  if (jump) {
    m->encoded[0] = static_cast<uint32_t>(offset);
  } else {
    uint64_t w = wordOf(m);
    putOffset(w, offset);
    store(m, w);
  }
  return appendRelocation(s, m->address, target->address, jump);
}

int32_t resolveBranches(ScCompileState* s, uint32_t counted) {
  void* table = nullptr;
  if (scAllocMemory(counted * sizeof(ScBranchRelocation), &table, s->options) != kScOk) return kScOutOfMemory;
  std::memset(table, 0, counted * sizeof(ScBranchRelocation));
  s->encode.relocations = static_cast<ScBranchRelocation*>(table);
  s->encode.relocationCount = 0;
  s->encode.relocationCapacity = counted;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    if (!fn.blocks) continue;
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCount + kScFirstCodeBlock; ++b) {
      const ScBlock& block = fn.blocks[b];
      if (!(block.flags & kScBlockValid) || (block.flags & kScBlockRemoved)) continue;
      for (ScMachineInstr* m = block.firstMachineInstr; m; m = m->next) {
        if (const int32_t r = resolveBranch(s, fn, m); r != kScOk) return r;
        if (m == block.lastMachineInstr) break;
      }
    }
  }
  return kScOk;
}

// Step 20: a one-instruction vertex program whose two maps agree copies its
// inputs to its outputs.
void markPassThrough(ScCompileState* s) {
  bool same = true;
  for (uint32_t e = 0; e < kScOutputMapEntries && same; ++e) {
    const ScMapEntry* a = s->inputMap.entries[e];
    const ScMapEntry* b = s->outputMap.entries[e];
    if (!a || !b) continue;
    for (uint32_t c = 0; c < 4 && same; ++c) {
      const ScMapComponent& x = a->component[c];
      const ScMapComponent& y = b->component[c];
      if ((x.flags & kScComponentUsed) && (y.flags & kScComponentUsed))
        same = x.index0 == y.index0 && x.index1 == y.index1;
    }
  }
  if (same)
    s->modeFlags |= kScModePassThrough;
  else
    s->modeFlags &= ~kScModePassThrough;
}

}  // namespace

void scEncodeMachineInstr(const ScCompileOptions* o, ScCompileState* s, ScMachineInstr* m) {
  const bool vector = (s->modeFlags & kScModeVector) != 0;
  const uint32_t word = m->opcodeWord;
  const uint32_t field = word & 0x3FFF;
  uint64_t w = 0;
  // 3, 4.
  putOperation(w, field);
  put(w, 63, 1, m->flags >> 2 & 1);
  put(w, 54, 1, m->flags >> 4 & 1);
  if (m->flags & kFlagBit20) put(w, 28, 1, 1);
  // 5.
  if (word & (kScOpExactResult | kScOpResult)) {
    bool known = false;
    const ScRegisterField f =
        decode(s, m->result.kind, m->result.registerCode, m, 0, &known);
    if (known) {
      put(w, 39, 8, f.number);
      put(w, 47, 2, f.file);
    }
    put(w, 30, 1, m->result.modifier & 1);
  }
  // 6.
  if (vector) {
    put(w, 57, 4, word == kScWordReturn || word == kScWordEndJump ? 0 : m->result.writeMask);
    if (isIndexedMove(field)) put(w, 26, 1, m->flags2 >> 12 & 1);
  } else if (isIndexedMove(field)) {
    put(w, 47, 2, m->result.writeMask & 3);
    put(w, 61, 2, m->result.writeMask >> 2 & 3);
    put(w, 26, 1, m->flags2 >> 12 & 1);
  } else if (field == 0x1034) {
    put(w, 47, 2, bits(m->textureDescriptor, 25, 2));
    put(w, 61, 2, bits(m->textureDescriptor, 27, 2));
    put(w, 26, 1, m->flags2 >> 12 & 1);
  } else if (field <= 0x200 || in(field, 0x800, 0x808) || in(field, 0x1320, 0x1327) || field == 0x132A) {
    put(w, 55, 2, m->result.shiftScale);
  }
  // 7.
  if (word & kScOpSource0) encodeSource0(o, s, m, w, vector);
  // 8.
  if (word & kScOpWholeLow) {
    const ScMachineOperand& src = m->sources[0];
    put(w, 0, 32, src.registerCode);
    if (m->opcodeWord == kScWordEndJump && src.registerCode == 0) {
      s->encode.endJump = static_cast<int32_t>(m->address);
      if (s->encode.firstEndJump == kScNoFirstEndJump) s->encode.firstEndJump = static_cast<int32_t>(m->address);
    }
    put(w, 32, 1, m->opcodeWord == kScWordEndJump && (m->flags2 & kFlags2JumpMark) ? 1 : 0);
    if (vector && m->opcodeWord == kScWordLiteral) put(w, 57, 4, m->result.writeMask);
    if (m->opcodeWord == kScWordWait && (m->flags & kFlagWaitContinues)) put(w, 34, 1, 1);
  }
  // 9.
  if (word & kScOpSource1) encodeSource1(o, s, m, w, vector);
  // 10.
  if (word & kScOpImmediate16) {
    put(w, 10, 16, m->sources[1].registerCode & 0xFFFF);
    if (word == kScWordIndexLoad) {
      put(w, 27, 1, m->flags >> 21 & 1);
      put(w, 26, 1, m->flags >> 22 & 1);
    }
  }
  // 11.
  if (field <= 0x300) encodeSource2(o, s, m, w, vector);
  // 12.
  const ScPredicateRef& special = m->predicates[kScInstrGuard];
  if (special.flags & 1) {
    bool known = false;
    const ScRegisterField f =
        decode(s, (special.flags & 2) ? kSpecialKind : kPredicateKind, special.value, m, 1, &known);
    if (known) put(w, 57, 3, f.number & 7);
    put(w, 60, 1, special.negate & 1);
  }
  // 13.
  if (field == 0x818 || field == 0x920 || field == 0x1020) {
    put(w, 31, 1, m->conditionCode & 1);
    put(w, 32, 2, m->conditionCode >> 1 & 3);
  } else if (in(field, 0x1800, 0x1BFF)) {
    put(w, 28, 3, m->conditionCode);
  }
  // 14.
  if (!vector && !isSampleField(field) && field != 0x1FA0 && field != 0x1FB0 && m->opcodeWord != kScWordUnitSetup &&
      !isIndexedMove(field) && !in(field, 0x1800, 0x1D00) && field != 0x102D && field != 0x102E)
    put(w, 61, 2, m->scalarComponent);
  // 15.
  if ((in(field, 0x900, 0x12C0) || field == 0x1328 || field == 0x1329) && (m->flags & kFlagInteger)) put(w, 29, 1, 1);
  // 16.
  if (word & kScOpSample) encodeSample(s, m, w, vector);
  store(m, w);
}

int32_t scEncodeInstructions(ScCompileOptions* o, ScCompileState* s) {
  if (!s->functions || s->functionCount == 0) return kScOk;
  const bool vector = (s->modeFlags & kScModeVector) != 0;
  uint32_t counter = 0;
  uint32_t counted = 0;
  ScMachineInstr* previous = nullptr;
  for (ScMachineInstr* m = s->functions[0].firstMachine; m; m = m->next) {
    // 1.
    if (o->optionsB & kScOptionBAlignDots) {
      if (const int32_t r = alignDotChain(s, &m, counter, previous); r != kScOk) return r;
    }
    // 2.
    m->address = counter;
    const uint32_t entry = static_cast<uint32_t>(m->mapEntry);
    const uint32_t component = static_cast<uint32_t>(m->mapComponent);
    if (entry < kScInputMapEntries && component < 4 && s->inputMap.entries[entry])
      s->inputMap.entries[entry]->component[component].index1 = static_cast<int16_t>(counter);
    // 3-16.
    scEncodeMachineInstr(o, s, m);
    if (previous && (!(m->flags & kFlagChained) || m->chainLength)) previous->encoded[1] &= 0x7FFFFFFFu;
    if (m->opcodeWord & kScOpSample) spreadSampleWords(m, vector);
    // 17.
    if (static_cast<uint32_t>(m->targetBlock) != kNoBlock || m->linkTarget) ++counted;
    ++counter;
    previous = m;
  }
  // 18.
  if (counted)
    if (const int32_t r = resolveBranches(s, counted); r != kScOk) return r;
  // 20.
  if (s->kind == kScKindVertex && counter == 1) markPassThrough(s);
  return kScOk;
}

}  // namespace zticd
