// Liveness of the current file's values for register assignment: every
// block is walked from its last instruction to its first, its definitions
// and reads gathered into gen and kill sets, and the backward solve across
// functions leaves each block's live-out set. While walking, the
// definitions that feed texture sampling and, in pixel programs, the alpha
// of the colour output are marked.
#include "compiler/registers/sc_liveness.h"

#include <cstring>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kOpScalarPairA = 0x82435039;
constexpr uint32_t kOpScalarPairB = 0x8243503A;
constexpr uint32_t kResourceMaskWord = 4;  // low byte: the components that feed the colour alpha
constexpr uint32_t kGroupMember = 0x4;          // flag word: a member of an instruction group
constexpr uint32_t kPartialWrite = 0x100000;       // flag word: writes only its enabled components
constexpr uint32_t kFirstTextureInput = 32;
constexpr uint32_t kLastTextureInput = 47;

ScRegFileState& tables(ScCompileState* s) { return *scCurrentTables(s); }
uint32_t fileOf(const ScCompileState* s) { return s->workspace->currentFile & 3; }
uint32_t operandKindOf(uint32_t file) { return file == 1 ? 1 : 0; }
bool isPixelProgram(const ScCompileState* s) { return s->version >> 16 == kScKindPixel; }
bool isGeometryProgram(const ScCompileState* s) { return s->version >> 16 == kScKindGeometry; }
bool isTexture(const ScMachineInstr* m) { return scIsTextureField(m->opcodeWord & 0x3FFF); }

void setBit(uint32_t* v, int32_t i) { v[i / 32] |= 1u << (i % 32); }
void clearBit(uint32_t* v, int32_t i) { v[i / 32] &= ~(1u << (i % 32)); }

ScResourceEntry* resourceOf(ScCompileState* s, uint32_t index) {
  return s->resourceTable && index < kScResourceEntries ? &s->resourceTable[index] : nullptr;
}
ScResourceEntry* resourceOfInstr(ScCompileState* s, const ScMachineInstr* m) {
  return resourceOf(s, m->flags3 >> 12 & 0x7F);
}

// The input register 32-47 a code names, or -1.
int32_t textureInputOf(uint32_t code) {
  if (!scIsInputMapCode(code)) return -1;
  const uint32_t reg = (code - kScInputMapBase) / 4;
  return reg >= kFirstTextureInput && reg <= kLastTextureInput ? static_cast<int32_t>(reg) : -1;
}

ScSampleInputRecord* inputRecordOf(ScCompileState* s, uint32_t reg) {
  ScSampleInputRecord* records = s->inputRecords ? scSampleInputRecords(s) : nullptr;
  for (uint32_t i = 0; records && i < s->inputRecordCount; ++i)
    if (records[i].recordNumber == reg) return &records[i];
  return nullptr;
}

// The members of m's group from the group's head up to m get `mark` in the
// flag word (flags2 when `second`).
void markGroup(ScMachineInstr* m, uint32_t mark, bool second) {
  ScMachineInstr* head = m;
  while (head->groupLeadCount == 0 && head->prev) head = head->prev;
  for (ScMachineInstr* k = head; k; k = k == m ? nullptr : k->next) (second ? k->flags2 : k->flags) |= mark;
}

// Every definition reaching component `i` of `code` as read by m joins gen
// and kill; with `all` clear only the first. `position` is the source for
// the marks, -1 none.
void liveReads(ScCompileState* s, ScMachineInstr* m, uint32_t code, uint32_t* gen, uint32_t* kill, bool all,
               int32_t position, uint32_t i) {
  int32_t value = -1, link = -1;
  if (!scFindOperandValue(s, position, i, m, code, &value, &link)) return;
  do {
    setBit(gen, value);
    setBit(kill, value);
    if (position >= 0) {
      scMarkTextureFeed(s, m, value, static_cast<uint32_t>(position), i);
      scMarkPixelInputUse(s, m, value, static_cast<uint32_t>(position), i);
    }
  } while (all && scNextOperandValue(s, code, m, &value, &link));
}

// Whether m writes predicate code `code` in any component it writes.
bool writesPredicate(const ScMachineInstr* m, uint32_t code) {
  if (!(m->opcodeWord & kScOpHasResult) || m->result.kind != 1) return false;
  for (uint32_t k = 0; k <= m->scalarComponent; ++k)
    if (scAdvanceCode(m->result.registerCode, k) == code) return true;
  return false;
}

// Whether the value `e` that m writes under its guard needs nothing of the
// register above m: every read of it comes later in m's block under the
// same guard, and nothing between writes the guard. Where the guard is
// clear none of them runs, so the old contents are never read. Any other
// read (before m in its block, in another block, after the program, under
// another guard) may run where m did not write: around a loop's back edge
// it then reads m's value of the pass before.
bool guardedValueEndsAtWrite(const ScRegFileState& t, const ScMachineInstr* m, const ScPredicateRef& guard,
                             int32_t e) {
  for (int32_t l = t.entries[e].firstLink; l != -1; l = t.links[l].nextOfEntry) {
    const ScMachineInstr* reader = t.links[l].reader;
    if (!scIsRealInstr(reader) || reader == m || reader->functionIndex != m->functionIndex ||
        reader->blockIndex != m->blockIndex)
      return false;
    const ScPredicateRef* c = scConditionOf(reader);
    if (!c || c->value != guard.value || c->negate != guard.negate) return false;
    const ScMachineInstr* k = m->next;
    for (; k && k != reader && k->blockIndex == m->blockIndex; k = k->next)
      if (writesPredicate(k, guard.value)) return false;
    if (k != reader) return false;
  }
  return true;
}

// Whether block b of fn lies on a cycle its loop depth does not count: a
// block at or after b jumps back to b or a block before it. A counted loop
// that lost its entry test has no loop instruction left, only its end's
// jump back to the body's first block (a block may jump to itself).
bool underBackEdge(const ScFunction& fn, uint32_t b) {
  for (uint32_t x = b; x < fn.blockCount + kScFirstCodeBlock; ++x) {
    const ScBlock& block = fn.blocks[x];
    if (!(block.flags & kScBlockValid) || (block.flags & kScBlockRemoved)) continue;
    for (const int32_t to : block.successors)
      if (to >= static_cast<int32_t>(kScFirstCodeBlock) && static_cast<uint32_t>(to) <= b) return true;
  }
  return false;
}

}  // namespace

ScRegisterRefs scGetInstrRegisterRefs(const ScMachineInstr* m, const ScCompileState* s) {
  const uint32_t kind = operandKindOf(fileOf(s));
  ScRegisterRefs r{};
  for (uint32_t j = 0; j < 3; ++j) {
    if (scHasSource(m, j) && m->sources[j].kind == kind) r.sourceMask |= 1u << j;
    r.sources[j] = m->sources[j].registerCode;
  }
  r.result = m->result.registerCode;
  r.hasResult = (m->opcodeWord & 0x18000) != 0 && m->result.kind == kind;
  r.extraComponents = m->scalarComponent;
  return r;
}

void scLivenessStep(ScCompileState* s, ScMachineInstr* m, ScBlockVisit* record) {
  ScRegFileState& t = tables(s);
  uint32_t* gen = record->setA;
  uint32_t* kill = record->setB;
  const uint32_t file = fileOf(s);
  const bool whole = scIsWholeRegisterForm(s);
  const uint32_t word = m->opcodeWord;
  const uint32_t field = word & 0x3FFF;
  const ScRegisterRefs refs = scGetInstrRegisterRefs(m, s);
  const ScPredicateRef* condition = scConditionOf(m);
  const uint32_t entryCondition = whole ? kScEntryConditionCodeWhole : kScEntryConditionCode;
  const bool ends = !condition || condition->value == entryCondition;
  // Only a write that may run again (in a loop, or in a subroutine a loop
  // may call) can find its own value of an earlier run in the register.
  const ScFunction& fn = s->functions[m->functionIndex];
  const bool inLoop = !ends && (m->functionIndex != 0 || fn.blocks[m->blockIndex].loopDepth != 0 ||
                                underBackEdge(fn, m->blockIndex));
  for (uint32_t i = 0; i <= refs.extraComponents; ++i) {
    // 1. What m defines ends the values of the code above it.
    bool defines = (word & kScOpHasResult) && !(word & kScOpKeepsUnwritten) &&
                   m->result.kind == operandKindOf(file);
    if (defines && isGeometryProgram(s)) defines = m->result.writeMask == 15;
    if (defines && !isGeometryProgram(s)) {
      if (isTexture(m) && !(m->flags3 >> (25 + (i & 3)) & 1)) defines = false;
      if ((field == 4153 || field == 4154) && !(m->result.writeMask >> (i & 3) & 1)) defines = false;
    }
    // A guarded write ends no earlier value: where its guard is clear the
    // register keeps what it held. In a loop that may be the write's own
    // value of the pass before, so that value stays live above the write
    // (around the back edge and before the loop) unless only reads under
    // the same guard follow it.
    if (defines) {
      const uint32_t code = scAdvanceCode(refs.result, i);
      for (int32_t e = t.heads[code & 0xFF]; e != -1; e = t.entries[e].hashNext) {
        if (t.entries[e].code != code) continue;
        if (!ends && (t.entries[e].def != m || (inLoop && !guardedValueEndsAtWrite(t, m, *condition, e)))) continue;
        setBit(kill, e);
        clearBit(gen, e);
      }
    }
    // 2. What m reads is live above it.
    if (!((word == kOpScalarPairA || word == kOpScalarPairB) && i != 0))
      for (uint32_t j = 0; j < 3; ++j)
        if (refs.sourceMask >> j & 1)
          liveReads(s, m, scAdvanceCode(refs.sources[j], i), gen, kill, true, static_cast<int32_t>(j), i);
    // 3. The condition, or the result a partial write keeps.
    if (file == 1) {
      if (condition) liveReads(s, m, condition->value, gen, kill, true, -1, 0);
    } else if ((word & kScOpKeepsUnwritten) && (m->flags & kPartialWrite) && i == 0) {
      liveReads(s, m, refs.result, gen, kill, true, -1, 0);
    }
    // 4. A block read of the input map or of an array.
    if (file == 0 && (word & kScOpIndexable) && (m->flags & kScInstrIndexed) && (m->flags & kScInstrIndexedRead) &&
        !(m->flags & kScInstrIndexedWrite)) {
      if (m->flags2 & kScMachineMapOperand) {
        const ScInputMap& map = s->inputMap;
        const uint32_t c = m->sources[0].registerCode & 3;
        for (uint32_t p = 0; scNextWrittenRegister(&map.header, map.entries, &p); ++p) {
          if (whole)
            for (uint32_t v = 0; v < s->inputMultiplier; ++v)
              liveReads(s, m, kScInputMapBase + 32 * v + p + c, gen, kill, false, -1, 0);
          else
            liveReads(s, m, scInputMapCode(p, c), gen, kill, false, -1, 0);
        }
      } else if (const ScIndexableArray* array = scFindIndexableArray(s, static_cast<int32_t>(m->arrayRecordId))) {
        for (uint32_t r = 0; r < array->size; ++r)
          for (uint32_t c = 0; c < (whole ? 1u : 4u); ++c)
            liveReads(s, m, scIndexableArrayCode(whole, array->slot, r, c), gen, kill, true, -1, 0);
      }
    }
    // 5. The end of the program reads every written output.
    if (file != 1 && (field == 0x1000 || field == 0x1001)) {
      const ScOutputMap& map = s->outputMap;
      for (uint32_t p = 0; scNextWrittenRegister(&map.header, map.entries, &p); ++p)
        liveReads(s, m, kScOutputMapBase + p, gen, kill, false, -1, 0);
    }
  }
}

void scMarkTextureFeed(ScCompileState* s, ScMachineInstr* m, int32_t value, uint32_t j, uint32_t i) {
  if (fileOf(s) > 1) return;
  if (m->flags & kScInstrTextureFeed) {
    const int32_t reg = textureInputOf(scAdvanceCode(m->sources[j].registerCode, i));
    if (reg >= 0 && static_cast<uint32_t>(reg) < kFirstTextureInput + s->options->stateVariant)
      if (const ScSampleInputRecord* r = inputRecordOf(s, static_cast<uint32_t>(reg)); r && (r->flags & 1))
        if (ScResourceEntry* res = resourceOf(s, r->texture)) res->words[0] &= ~kScResourceNoTextureFeed;
  }
  ScMachineInstr* def = tables(s).entries[value].def;
  if (!(isTexture(m) || (m->flags & kScInstrTextureFeed)) || !scIsRealInstr(def)) return;
  def->flags |= kScInstrTextureFeed;
  if (isTexture(def))
    if (ScResourceEntry* res = resourceOfInstr(s, def)) res->words[0] &= ~kScResourceNoTextureFeed;
  if (def->flags & kGroupMember) markGroup(def, kScInstrTextureFeed, false);
}

void scMarkPixelInputUse(ScCompileState* s, ScMachineInstr* m, int32_t value, uint32_t j, uint32_t i) {
  if (!isPixelProgram(s) || fileOf(s) > 1) return;
  const ScRegisterRefs refs = scGetInstrRegisterRefs(m, s);
  if (refs.hasResult && !(m->flags2 & kScInstr2AlphaFeed)) {
    const uint32_t code = scAdvanceCode(refs.result, i);
    const ScOutputMap& map = s->outputMap;
    if (scIsOutputMapCode(code) && (code & 3) == 3) {
      const uint32_t entry = (code - kScOutputMapBase) / 4;
      if (entry < kScOutputMapEntries && map.entries[entry] && map.entries[entry]->component[3].usage == kScUsageColor) {
        m->flags2 |= kScInstr2AlphaFeed;
        if (isTexture(m))
          if (ScResourceEntry* res = resourceOfInstr(s, m)) res->words[kResourceMaskWord] |= 1u << 3;
      }
    }
  }
  if (!(m->flags2 & kScInstr2AlphaFeed)) return;
  const uint32_t read = scAdvanceCode(m->sources[j].registerCode, i);
  if (const int32_t reg = textureInputOf(read); reg >= 0)
    if (const ScSampleInputRecord* r = inputRecordOf(s, static_cast<uint32_t>(reg)); r && (r->flags & 1))
      if (ScResourceEntry* res = resourceOf(s, r->texture)) res->words[kResourceMaskWord] |= 1u << (read & 3);
  const ScValueEntry& v = tables(s).entries[value];
  ScMachineInstr* def = v.def;
  if (!scIsRealInstr(def)) return;
  def->flags2 |= kScInstr2AlphaFeed;
  if (isTexture(def))
    if (ScResourceEntry* res = resourceOfInstr(s, def))
      res->words[kResourceMaskWord] |= (v.flags & kScValueGrouped) ? 1u << (v.flags >> 4 & 3) : def->flags3 >> 25 & 15;
  if (def->flags & kGroupMember) markGroup(def, kScInstr2AlphaFeed, true);
}

int32_t scComputeLiveness(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  const uint32_t words = scFlowWords(t.entryCount) ? scFlowWords(t.entryCount) : 1;
  void* orderMemory = nullptr;
  void* exitMemory = nullptr;
  int32_t rc = scAllocMemory((s->functionCount + 1) * 4, &orderMemory, s->options);
  if (rc == kScOk) rc = scAllocMemory(words * 4, &exitMemory, s->options);
  if (rc != kScOk) {
    scFreeMemory(&orderMemory, s->options);
    return kScOutOfMemory;
  }
  uint32_t* order = static_cast<uint32_t*>(orderMemory);
  uint32_t* exitSet = static_cast<uint32_t*>(exitMemory);
  std::memset(exitSet, 0, words * 4);
  // 1. Callers before their callees.
  uint32_t orderCount = 0;
  if (s->functionCount != 0) {
    for (uint32_t f = 0; f < s->functionCount; ++f) s->functions[f].walkMark = 0;
    scCollectCallOrder(s, 0, order, &orderCount);
    for (uint32_t f = 0; f < s->functionCount; ++f) s->functions[f].walkMark = 0;
  }
  // 2. Every reachable block walked backwards.
  for (uint32_t f = 0; f < s->functionCount && rc == kScOk; ++f) {
    ScFunction& fn = s->functions[f];
    fn.flow.count = 0;
    if (!fn.blocks) continue;
    for (uint32_t b = 0; b < fn.blockCount + kScFirstCodeBlock; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
    rc = scSizeFlowTable(s, fn, words);
    if (rc != kScOk) break;
    uint32_t count = 0;
    scCollectReachableBlocks(s, f, kScEntryBlock, fn.flow.visits, &count);
    for (uint32_t i = 0; i < count / 2; ++i) {
      const ScBlockVisit held = fn.flow.visits[i];
      fn.flow.visits[i] = fn.flow.visits[count - 1 - i];
      fn.flow.visits[count - 1 - i] = held;
    }
    fn.flow.count = count;
    for (uint32_t i = 0; i < count; ++i) {
      ScBlockVisit& r = fn.flow.visits[i];
      uint32_t* base = fn.flow.entrySet + (2 + 3 * i) * words;
      r.setA = base;
      r.setB = base + words;
      r.setC = base + 2 * words;
      r.queued = r.deferred = 0;
      const ScBlock& block = fn.blocks[r.block];
      for (ScMachineInstr* m = block.lastMachineInstr; m; m = m == block.firstMachineInstr ? nullptr : m->prev)
        scLivenessStep(s, m, &r);
    }
  }
  // 3-4. The outputs are live where the program ends; the solve.
  if (rc == kScOk && fileOf(s) == 0) rc = scMarkLiveOutValues(s, exitSet, 1);
  if (rc == kScOk && orderCount != 0) {
    const ScFunctionOrder functionOrder{order, orderCount};
    rc = scSolveFlowForFunction(0, s, &functionOrder, t.entryCount, exitSet);
  }
  scFreeMemory(&orderMemory, s->options);
  scFreeMemory(&exitMemory, s->options);
  return rc;
}

}  // namespace zticd
