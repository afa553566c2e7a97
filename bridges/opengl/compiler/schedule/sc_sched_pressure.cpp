// The default scheduler's register-pressure estimate: the general-register
// values live where a block begins, the reads of each value still to issue
// in the block (the spare word of its entry; 255 for a value read after the
// block), and the change in live values when one instruction issues.
#include <bit>

#include "compiler/registers/sc_liveness.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/schedule/sc_sched.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

constexpr uint32_t kLiveAfterBlock = 255;
constexpr uint32_t kOpScalarPairA = 0x82435039;
constexpr uint32_t kOpScalarPairB = 0x8243503A;

bool wholeRegisterForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }
// Component i of a code, wrapping within its register.
uint32_t componentCode(uint32_t code, uint32_t i) { return (code & ~3u) | ((code + i) & 3u); }
bool readsWholeBlock(const ScMachineInstr* m) {
  return (m->opcodeWord & kScOpIndexable) && (m->flags & kScInstrIndexed) && (m->flags & kScInstrIndexedRead) &&
         !(m->flags & kScInstrIndexedWrite);
}
bool testBit(const uint32_t* v, uint32_t i) { return (v[i / 32] >> (i % 32) & 1) != 0; }

const ScBlockVisit* recordOf(const ScFunction& fn, uint32_t block) {
  for (uint32_t i = 0; i < fn.flow.count; ++i)
    if (fn.flow.visits[i].block == block) return &fn.flow.visits[i];
  return fn.flow.count ? &fn.flow.visits[0] : nullptr;
}

// Whether X defines a new value in component i.
bool definesValue(ScCompileState* cs, const ScMachineInstr* x, const ScRegisterRefs& refs, uint32_t i) {
  if (!refs.hasResult || x->opcodeWord == kScWordScratchStore || x->result.kind != 0) return false;
  const uint32_t field = x->opcodeWord & kScOpField;
  if (wholeRegisterForm(cs)) {
    if (x->result.writeMask != 15) return false;
  } else if ((field >= 0x1F00 && field <= 0x1F7F) || field == 0x1034) {
    if (!(x->flags3 >> (25 + (i & 3)) & 1)) return false;
  } else if (field == 0x1039 || field == 0x103A) {
    if (!(x->result.writeMask >> (i & 3) & 1)) return false;
  }
  if (!scIsGrouped(x)) return true;
  // A grouped result read only by the very next instruction is no new value.
  const ScRegFileState& t = *scCurrentTables(cs);
  const int32_t e = scFindValue(cs, componentCode(refs.result, i), x);
  if (e == -1) return true;
  const int32_t first = t.entries[e].firstLink;
  return first == -1 || t.links[first].reader != x->next || t.links[first].nextOfEntry != -1;
}

// Every definition reaching X's read of `code` gets `step` more reads; 1
// when this was the last read of each.
bool consumeReads(ScCompileState* cs, const ScMachineInstr* x, int32_t position, uint32_t i, uint32_t code,
                  int32_t step) {
  ScRegFileState& t = *scCurrentTables(cs);
  int32_t value = -1, link = -1;
  if (!scFindOperandValue(cs, position, i, x, code, &value, &link)) return false;
  bool last = true;
  do {
    uint32_t& remaining = t.entries[value].reserved;
    last = last && remaining == 1;
    remaining += static_cast<uint32_t>(step);
  } while (scNextOperandValue(cs, code, x, &value, &link));
  return last;
}

// The first definition reaching X's read of `code` gets `step` more reads;
// 1 when none are left.
bool consumeFirstRead(ScCompileState* cs, const ScMachineInstr* x, uint32_t code, int32_t step) {
  ScRegFileState& t = *scCurrentTables(cs);
  int32_t value = -1, link = -1;
  if (!scFindOperandValue(cs, -1, 0, x, code, &value, &link)) return false;
  uint32_t& remaining = t.entries[value].reserved;
  remaining += static_cast<uint32_t>(step);
  return remaining == 0;
}

}  // namespace

int32_t scCountLiveValues(ScCompileState* cs, uint32_t function, uint32_t blockIndex, uint32_t* liveCount) {
  ScRegFileState& t = *scCurrentTables(cs);
  const ScFunction& fn = cs->functions[function];
  const ScBlockVisit* r = recordOf(fn, blockIndex);
  const uint32_t words = scFlowWords(t.entryCount);
  // Live at the block's start: what lives out and the block leaves alone,
  // and what it reads before writing.
  uint32_t count = 0;
  for (uint32_t k = 0; r && k < words; ++k)
    count += static_cast<uint32_t>(std::popcount((r->setC[k] & ~r->setB[k]) | (r->setB[k] & r->setA[k])));
  *liveCount = count;
  for (uint32_t e = 0; e < t.entryCount; ++e) t.entries[e].reserved = 0;
  const ScBlock& block = fn.blocks[blockIndex];
  for (ScMachineInstr* m = block.lastMachineInstr; m; m = m == block.firstMachineInstr ? nullptr : m->prev)
    scPressureDelta(cs, m, 1);
  for (uint32_t e = 0; r && e < t.entryCount; ++e)
    if (testBit(r->setC, e)) t.entries[e].reserved = kLiveAfterBlock;
  return kScOk;
}

int32_t scPressureDelta(ScCompileState* cs, const ScMachineInstr* x, int32_t step) {
  const ScRegisterRefs refs = scGetInstrRegisterRefs(x, cs);
  const bool whole = wholeRegisterForm(cs);
  const uint32_t word = x->opcodeWord;
  const uint32_t field = word & kScOpField;
  int32_t count = 0;
  for (uint32_t i = 0; i <= refs.extraComponents; ++i) {
    if (definesValue(cs, x, refs, i)) ++count;
    if (!((word == kOpScalarPairA || word == kOpScalarPairB) && i != 0))
      for (uint32_t j = 0; j < 3; ++j)
        if ((refs.sourceMask >> j & 1) &&
            consumeReads(cs, x, static_cast<int32_t>(j), i, componentCode(refs.sources[j], i), step))
          --count;
    if ((word & kScOpOrderedWrite) && i == 0 && consumeReads(cs, x, -1, 0, refs.result, step)) --count;
    if (readsWholeBlock(x)) {
      const ScInputMap& map = cs->inputMap;
      const uint32_t c = x->sources[0].registerCode & 3;
      for (uint32_t v = 0; scNextWrittenRegister(&map.header, map.entries, &v); ++v) {
        if (!whole) {
          if (consumeFirstRead(cs, x, c + kScInputMapBase + 4 * v, step)) --count;
        } else {
          for (uint32_t j = 0; j < cs->inputMultiplier; ++j)
            if (consumeFirstRead(cs, x, c + kScInputMapBase + 32 * j + v, step)) --count;
        }
      }
    }
    if (field == 0x1000 || field == 0x1001) {
      const ScOutputMap& map = cs->outputMap;
      for (uint32_t v = 0; scNextWrittenRegister(&map.header, map.entries, &v); ++v)
        if (consumeFirstRead(cs, x, kScOutputMapBase + v, step)) --count;
    }
  }
  return count;
}

int32_t scSuccessorPressure(int32_t node, const ScScheduleState* s) {
  int32_t sum = 0;
  for (const ScScheduleEdge* e = s->nodes[node].successors; e; e = e->next)
    if (const ScMachineInstr* m = s->nodes[e->to].instr) sum += scPressureDelta(s->compileState, m, 0);
  return sum;
}

}  // namespace zticd
