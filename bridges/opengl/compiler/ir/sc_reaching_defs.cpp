// Reaching definitions over the current file's entries and the links of
// every read: per-block gen and kill sets, the forward solve across
// functions, then a walk of every block that links each read to the
// definitions reaching it. Reads of a general register that nothing
// reaches become reads of a zero constant.
#include <cstring>
#include <initializer_list>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/registers/sc_constant_slots.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kOpLoopRead = 0x8100102D;
constexpr uint32_t kOpLoopA = 0x81061900;
constexpr uint32_t kOpLoopB = 0x83061B00;
constexpr uint32_t kOpFile3Definition = 0x8242103C;
constexpr uint32_t kOpMultiComponentCopy = 0x8242903B;
// While this workspace flag is set, linking leaves the special-read marks on instructions and
// operands alone.
constexpr uint32_t kWsNoSpecialMarks = 0x400;
constexpr uint32_t kInstrSpecialRead = 0x10;
constexpr uint32_t kInstrNoSpecialInBlock = 0x40000;
// Positions 0 to 2 index the sources of an instruction. A higher position stands for a read
// without a source operand, so it must not be used to index `sources`.
constexpr uint32_t kPositionPlain = 2;

// Everything below works on one register file at a time, the one in workspace->currentFile. That
// file must be set before scComputeReachingDefs is called.
ScRegFileState& tables(ScCompileState* s) { return *scCurrentTables(s); }
uint32_t fileOf(const ScCompileState* s) { return s->workspace->currentFile & 3; }

// The sets hold one bit per value entry, 32 to a word: entry 37 is bit 5 of word 1.
void setBit(uint32_t* v, int32_t i) { v[i / 32] |= 1u << (i % 32); }
void clearBit(uint32_t* v, int32_t i) { v[i / 32] &= ~(1u << (i % 32)); }
bool testBit(const uint32_t* v, int32_t i) { return (v[i / 32] >> (i % 32) & 1) != 0; }

uint32_t entryConditionCode(const ScCompileState* s) {
  return scIsWholeRegisterForm(s) ? kScEntryConditionCodeWhole : kScEntryConditionCode;
}

bool isTextureInstr(const ScMachineInstr* m) { return scIsTextureField(m->opcodeWord & 0x3FFF); }

// Scratch memory of one walk.
struct Walk {
  // `entrySet` holds what is defined when the program starts, `current` is the running set while a
  // block is linked, and `order` lists the functions reached from function 0.
  ScCompileState* s;
  uint32_t words;  // per vector
  uint32_t* entrySet;
  uint32_t* current;
  uint32_t* order;
  uint32_t orderCount;
};

// Puts a record in front of the list that starts at `next` and returns its index, or -1 when the
// table cannot grow. Records are linked by index because growing may move the table.
int32_t newOverwrite(ScCompileState* s, int32_t value, ScMachineInstr* writer, int32_t next) {
  ScWorkspace* ws = s->workspace;
  if (ws->overwriteCount == UINT32_MAX) return -1;  // an earlier growth failed in this block
  if (ws->overwriteCount == ws->overwriteCapacity) {
    void* table = ws->overwriteRecords;
    if (scResizeMemory(sizeof(ScOverwrite), 16, s->options, &table, &ws->overwriteCapacity) != kScOk) return -1;
    ws->overwriteRecords = static_cast<ScOverwrite*>(table);
  }
  const int32_t i = static_cast<int32_t>(ws->overwriteCount++);
  ws->overwriteRecords[i] = {value, 1, writer, next, 0};
  return i;
}

// ---- definitions of one instruction ----

// Calls scMarkDefinitionSets for every code the instruction defines in the
// current file. `summary`: the skip rules of the scan apply.
void defineAll(ScCompileState* s, ScMachineInstr* m, uint32_t* a, uint32_t* b, bool summary) {
  const uint32_t file = fileOf(s);
  const bool whole = scIsWholeRegisterForm(s);
  const uint32_t word = m->opcodeWord;
  const uint32_t field = word & 0x3FFF;
  // File 3 picks its defining instructions differently in the two passes: the scan takes indexed
  // ones, component by component, the link walk a single opcode with code 0.
  if (file == 3) {
    if (summary && (word & kScOpIndexable) && (m->flags & kScInstrIndexed))
      for (uint32_t c = 0; c <= m->scalarComponent; ++c) scMarkDefinitionSets(m, s, c, a, b);
    if (!summary && word == kOpFile3Definition) scMarkDefinitionSets(m, s, 0, a, b);
  }
  // These loop operations define the loop register without naming it as a result, so the result
  // test below would not find it.
  if (file == 2 && (word == kOpLoopRead || word == kOpLoopA || word == kOpLoopB))
    scMarkDefinitionSets(m, s, kScLoopRegisterCode, a, b);
  const bool result = (word & kScOpHasResult) != 0;
  if (result && m->result.kind == kScFileResultKind[file]) {
    const bool pixel = s->version >> 16 == kScKindPixel;
    // scalarComponent is the index of the last component, so the loop includes it; a value of 3
    // gives four codes.
    for (uint32_t l = 0; l <= m->scalarComponent; ++l) {
      if (!whole) {
        // Bits 25 to 28 of flags3 enable components 0 to 3, so component 2 is tested at bit 27.
        // The whole-register form skips these tests because scMarkDefinitionSets works with the
        // write mask there.
        const bool enable = (m->flags3 >> (25 + (l & 3)) & 1) != 0;
        if ((field == 4153 || field == 4154) && !(m->result.writeMask >> (l & 3) & 1)) continue;
        if (isTextureInstr(m) && !enable && !(summary && pixel && l < 3)) continue;
        if (summary && (word & kScOpComponentEnable) && !enable) continue;
      }
      scMarkDefinitionSets(m, s, scAdvanceCode(m->result.registerCode, l), a, b);
    }
  } else if (file == 0 && scIsIndexedWrite(m) && !(m->flags2 & kScMachineMapOperand) && (summary || result)) {
    // An indexed write may hit any element, so it counts as a definition of each one. An array of
    // 3 elements gives 12 codes by component and 3 in the whole-register form.
    // scMarkDefinitionSets keeps such a write from removing earlier definitions.
    const ScIndexableArray* array = scFindIndexableArray(s, static_cast<int32_t>(m->arrayRecordId));
    if (!array) return;
    for (uint32_t j = 0; j < array->size; ++j)
      for (uint32_t c = 0; c < (whole ? 1u : 4u); ++c)
        scMarkDefinitionSets(m, s, scIndexableArrayCode(whole, array->slot, j, c), a, b);
  }
}

// ---- reads of one instruction ----

int32_t readAll(ScCompileState* s, ScMachineInstr* m, uint32_t* set) {
  // Links every read of the instruction in the current file, explicit or implied, against the
  // definitions in `set`. It stops at the first failed link and passes the error on.
  const uint32_t file = fileOf(s);
  const bool whole = scIsWholeRegisterForm(s);
  const uint32_t word = m->opcodeWord;
  const uint32_t field = word & 0x3FFF;
  const uint32_t kind = kScFileResultKind[file];
  // For these flow operations the source loop is skipped altogether; the condition and the implied
  // reads further down are still examined.
  const bool skipped = field >= 6144 && field <= 7167 && (m->conditionCode == 0 || m->conditionCode == 7);
  for (uint32_t p = 0; p < 3 && !skipped; ++p) {
    if (!scHasSource(m, p)) continue;
    const ScMachineOperand& src = m->sources[p];
    // A source of another kind belongs to another file's pass. The exception is a block read in
    // file 0, whose operand stands for a range of registers and is accepted whatever its kind.
    if (src.kind != kind && !(file == 0 && scIsBlockRead(m))) continue;
    // By component, bits 16 to 19 of the flags say which components are read: a mask of 5 links
    // components 0 and 2 only.
    const uint32_t mask = !whole && (word & kScOpComponentEnable) ? (m->flags >> 16 & 15) : 15;
    ZT_VALUE_TRY(scMakeOperandLinks(s, src.registerCode, m->scalarComponent + 1, mask, m, set, p));
  }
  if (file == 1) {
    if (const ScPredicateRef* c = scConditionOf(m)) ZT_VALUE_TRY(scMakeOperandLinks(s, c->value, 1, 15, m, set, kScReadCondition));
  }
  if (file == 0) {
    // An instruction that keeps unwritten components also depends on the old value of its own
    // result, so that earlier definition must stay linked.
    if ((word & kScOpKeepsUnwritten) && m->result.kind == 0)
      ZT_VALUE_TRY(scMakeOperandLinks(s, m->result.registerCode, 1, 15, m, set, kScReadOwnResult));
    if ((word & kScOpIndexable) && scIsBlockRead(m)) {
      if (m->flags2 & kScMachineMapOperand) {
        const ScInputMap& map = s->inputMap;
        const uint32_t c = m->sources[0].registerCode & 3;
        // The register is known only at run time, so every written input register counts as read.
        // The helper moves `p` to the next written one, and the loop's increment steps past it.
        for (uint32_t p = 0; scNextWrittenRegister(&map.header, map.entries, &p); ++p) {
          // The whole-register form has a separate range of 32 codes per vertex: vertex 1,
          // register 3, component 0 is kScInputMapBase + 35.
          if (whole) {
            for (uint32_t v = 0; v < s->inputMultiplier; ++v)
              ZT_VALUE_TRY(scMakeOperandLinks(s, kScInputMapBase + 32 * v + p + c, 1, 15, m, set, 0));
          } else {
            ZT_VALUE_TRY(scMakeOperandLinks(s, scInputMapCode(p, c), 1, 15, m, set, 0));
          }
        }
      } else if (const ScIndexableArray* array = scFindIndexableArray(s, static_cast<int32_t>(m->arrayRecordId))) {
        // An indexed read may touch any element, so all of them are linked, the counterpart of the
        // indexed write in defineAll.
        for (uint32_t j = 0; j < array->size; ++j)
          for (uint32_t c = 0; c < (whole ? 1u : 4u); ++c)
            ZT_VALUE_TRY(scMakeOperandLinks(s, scIndexableArrayCode(whole, array->slot, j, c), 1, 15, m, set, 0));
      }
    }
    // These two operations take the current outputs without naming them, so every register in the
    // output map is read here.
    if (field == 0x1000 || field == 0x1001) {
      const ScOutputMap& map = s->outputMap;
      for (uint32_t p = 0; scNextRegister(&map.header, map.entries, &p); ++p)
        for (uint32_t c = 0; c < (whole ? 1u : 4u); ++c)
          ZT_VALUE_TRY(scMakeOperandLinks(s, whole ? kScOutputMapBase + p : scOutputMapCode(p, c), 1, 15, m, set,
                                          kScReadImplicit));
    }
  }
  if (file == 3 && (word & kScOpIndexable) && (m->flags & kScInstrIndexed))
    ZT_VALUE_TRY(scMakeOperandLinks(s, 0, 1, 15, m, set, kScReadFile3));
  // The same operation also defines the loop register in defineAll. Because reads are linked
  // first, this link goes to the previous value.
  if (file == 2 && word == kOpLoopRead)
    ZT_VALUE_TRY(scMakeOperandLinks(s, kScLoopRegisterCode, 1, 15, m, set, kScReadImplicit));
  return kScOk;
}

// ---- per-function flow tables ----

void resetLiveMasks(ScRegFileState& t, const uint32_t* onlySet) {
  // liveMask holds the components of a definition that no later write has replaced. With a set
  // given, only the definitions in that set start again from their full written mask.
  for (uint32_t e = 0; e < t.entryCount; ++e)
    if (!onlySet || testBit(onlySet, static_cast<int32_t>(e))) t.entries[e].liveMask = t.entries[e].writtenMask;
}

int32_t summariseFunction(Walk& w, uint32_t f) {
  ScCompileState* s = w.s;
  ScFunction& fn = s->functions[f];
  // Set before the early return so that the later loops over this function's visits find nothing
  // when it has no blocks.
  fn.flow.count = 0;
  if (!fn.blocks) return kScOk;
  // The traversal relies on these marks, and some may remain from an earlier run.
  for (uint32_t b = 0; b < fn.blockCount + kScFirstCodeBlock; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
  // Must come before the traversal, which writes into the visit table sized here.
  ZT_VALUE_TRY(scSizeFlowTable(s, fn, w.words));
  uint32_t count = 0;
  scVisitSuccessors(s, f, kScEntryBlock, fn.flow.visits, &count);
  // Turns the visit list around in place, swapping from both ends: with 5 records, 0 and 4 change
  // places, then 1 and 3.
  for (uint32_t i = 0; i < count / 2; ++i) {
    const ScBlockVisit held = fn.flow.visits[i];
    fn.flow.visits[i] = fn.flow.visits[count - 1 - i];
    fn.flow.visits[count - 1 - i] = held;
  }
  fn.flow.count = count;
  ScRegFileState& t = tables(s);
  for (uint32_t i = 0; i < count; ++i) {
    ScBlockVisit& r = fn.flow.visits[i];
    // The storage starts with the function's entry and exit vectors, followed by three vectors per
    // visited block. Record 1 therefore starts at vector 5. scSizeFlowTable reserves 3 * blocks +
    // 2 vectors to match.
    uint32_t* base = fn.flow.entrySet + (2 + 3 * i) * w.words;
    r.setA = base;
    r.setB = base + w.words;
    r.setC = base + 2 * w.words;
    r.queued = r.deferred = 0;
    // The masks are shared by all blocks, so each block's scan must start from full ones;
    // otherwise writes in one block would seem to hide definitions in the next.
    if (scIsWholeRegisterForm(s)) resetLiveMasks(t, nullptr);
    const ScBlock& block = fn.blocks[r.block];
    // Blocks are stretches of one longer instruction list, so the loop ends at the block's last
    // instruction and not at a null link.
    for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next)
      defineAll(s, m, r.setA, r.setB, true);
  }
  return kScOk;
}

int32_t linkBlock(Walk& w, uint32_t f, const ScBlockVisit& r) {
  ScCompileState* s = w.s;
  ScRegFileState& t = tables(s);
  // setC is the block's set on entry as left by the solver. A copy is used because defineAll
  // changes it instruction by instruction.
  std::memcpy(w.current, r.setC, w.words * 4);
  if (scIsWholeRegisterForm(s)) resetLiveMasks(t, w.current);
  // Overwrite lists describe writes within one block only, so both the list heads and the record
  // count start afresh.
  for (uint32_t e = 0; e < t.entryCount; ++e) t.entries[e].overwrites = -1;
  s->workspace->overwriteCount = 0;
  const ScBlock& block = s->functions[f].blocks[r.block];
  for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
    // Once a condition register is written, an earlier write under it no longer tells whether a
    // later instruction with the same condition runs. Those records are made invalid before the
    // instruction's own reads and writes are handled.
    if ((m->opcodeWord & kScOpHasResult) && m->result.kind == 1) {
      ScWorkspace* ws = s->workspace;
      for (uint32_t i = 0; i < ws->overwriteCount; ++i) {
        const ScPredicateRef* c = scConditionOf(ws->overwriteRecords[i].writer);
        if (c && c->value == m->result.registerCode) ws->overwriteRecords[i].valid = 0;
      }
    }
    // Reads come before definitions, so an instruction that reads and writes the same register is
    // linked to the older value and not to itself.
    ZT_VALUE_TRY(readAll(s, m, w.current));
    // A null second set tells scMarkDefinitionSets that this is the link walk: it then records
    // conditional overwrites instead of filling a second set.
    defineAll(s, m, w.current, nullptr, false);
    // scMarkDefinitionSets returns nothing, so its out-of-memory case arrives here through the
    // count.
    if (s->workspace->overwriteCount == UINT32_MAX) return kScOutOfMemory;
  }
  return kScOk;
}

// Null means the traversal did not visit the block, so it has no sets to look at.
const ScBlockVisit* recordOf(const ScFunction& fn, uint32_t block) {
  for (uint32_t i = 0; i < fn.flow.count; ++i)
    if (fn.flow.visits[i].block == block) return &fn.flow.visits[i];
  return nullptr;
}

// Adds the reads that happen when the program ends: the outputs for file 0 and the entry condition
// for file 1. Runs after all blocks are linked, so `current` is free to be used again.
int32_t markProgramEnd(Walk& w) {
  ScCompileState* s = w.s;
  const uint32_t file = fileOf(s);
  if (file > 1 || s->functionCount == 0) return kScOk;
  const ScFunction& main = s->functions[0];
  const uint32_t mode = file == 0 ? 0 : 2;
  if (const ScBlockVisit* exit = recordOf(main, kScExitBlock)) {
    std::memcpy(w.current, exit->setC, w.words * 4);
    ZT_VALUE_TRY(scMarkLiveOutValues(s, w.current, mode));
  }
  for (uint32_t i = 0; i < main.flow.count; ++i) {
    const ScBlockVisit& r = main.flow.visits[i];
    const ScBlock& b = main.blocks[r.block];
    if (!(b.flags & kScBlockValid) || b.controlKind != kScKindEnd || b.lastMachineInstr == main.lastMachine) continue;
    // For these blocks the set handed on is the union of what enters the block and what the block
    // adds itself.
    for (uint32_t k = 0; k < w.words; ++k) w.current[k] = r.setC[k] | r.setA[k];
    ZT_VALUE_TRY(scMarkLiveOutValues(s, w.current, mode));
  }
  return kScOk;
}

int32_t walk(Walk& w) {
  ScCompileState* s = w.s;
  ScRegFileState& t = tables(s);
  const uint32_t file = fileOf(s);
  t.linkCount = 0;
  // The pool starts with one record used while linkCount is 0. The record at linkCount is thus
  // already reserved when it is filled, and scAllocValueLink is called after that.
  t.linkPool->used = 1;
  t.links = reinterpret_cast<ScValueLink*>(t.linkPool->items);
  // Drops the links of an earlier run, whose records are about to be reused.
  for (uint32_t e = 0; e < t.entryCount; ++e) t.entries[e].firstLink = -1;
  // 1. What holds where the program begins.
  const uint32_t condition = entryConditionCode(s);
  for (uint32_t e = 0; e < t.entryCount; ++e) {
    const ScValueEntry& v = t.entries[e];
    const bool outside = v.def == scOutsideProgram();
    // Input registers, the entry condition and the address register have a value before the first
    // instruction. Without these bits, reads of them in file 0 would be turned into reads of zero.
    if ((file == 0 && outside && scIsInputMapCode(v.code)) || (file == 1 && outside && v.code == condition) ||
        (file == 2 && v.code == kScAddressRegisterCode))
      setBit(w.entrySet, static_cast<int32_t>(e));
  }
  // 2. Callers before their callees.
  if (s->functionCount == 0) return kScOk;
  // The marks are cleared before the traversal and again after it, so that no later user finds
  // them set.
  for (uint32_t f = 0; f < s->functionCount; ++f) s->functions[f].walkMark = 0;
  scVisitCallees(s, 0, w.order, &w.orderCount);
  for (uint32_t f = 0; f < s->functionCount; ++f) s->functions[f].walkMark = 0;
  for (uint32_t i = 0; i < w.orderCount / 2; ++i) {
    const uint32_t held = w.order[i];
    w.order[i] = w.order[w.orderCount - 1 - i];
    w.order[w.orderCount - 1 - i] = held;
  }
  // 3-4. Block summaries, then the solve.
  for (uint32_t f = 0; f < s->functionCount; ++f) ZT_VALUE_TRY(summariseFunction(w, f));
  const ScFunctionOrder order{w.order, w.orderCount};
  ZT_VALUE_TRY(scSolveFlowForValues(0, s, &order, t.entryCount, w.entrySet));
  // 5. Links, block by block.
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    for (uint32_t i = 0; i < fn.flow.count; ++i) ZT_VALUE_TRY(linkBlock(w, f, fn.flow.visits[i]));
  }
  return markProgramEnd(w);
}

// The candidate already carries a valid later write under the reader's own
// condition.
bool overwrittenUnderSameCondition(const ScCompileState* s, const ScValueEntry& v, const ScPredicateRef* c) {
  // If the reader's condition holds, a later write under the same register and the same negation
  // took place as well, so the older definition cannot be what it reads. Invalid records are
  // passed over because their condition has changed since.
  for (int32_t o = v.overwrites; o != -1; o = s->workspace->overwriteRecords[o].next) {
    const ScOverwrite& rec = s->workspace->overwriteRecords[o];
    const ScPredicateRef* oc = rec.valid ? scConditionOf(rec.writer) : nullptr;
    if (oc && oc->value == c->value && oc->negate == c->negate) return true;
  }
  return false;
}

// An indexed read calls scMakeOperandLinks once per array element, and each call scans all
// entries. This test keeps the same definition from being linked to that reader again.
bool linkedFrom(const ScRegFileState& t, int32_t e, const ScMachineInstr* m) {
  for (int32_t l = t.entries[e].firstLink; l != -1; l = t.links[l].nextOfEntry)
    if (t.links[l].reader == m) return true;
  return false;
}

// Finds which components of a source are really read in the whole-register form, so that
// definitions of other components get no link. Reads without a source operand, texture operations
// and the two output operations count as reading all four.
uint32_t derivedMask(const ScCompileState* s, const ScMachineInstr* m, uint32_t mask, uint32_t position) {
  const uint32_t word = m->opcodeWord;
  const uint32_t field = word & 0x3FFF;
  if (field == 0x1000 || field == 0x1001 || isTextureInstr(m)) return 15;
  if (word == kOpMultiComponentCopy && position == kScReadOwnResult) return mask;
  uint32_t written = m->result.writeMask;
  if (word == kOpMultiComponentCopy || word == 0xC0070805) written = 15;
  if (word == 0xC0070803) written = 3;
  if (word == 0xC0070804) written = 7;
  if (position > kPositionPlain) return 15;
  (void)s;
  uint32_t derived = 0;
  // Each written component picks a source component through its selector. Written components 0 and
  // 2 with selectors 3 and 1 give bits 3 and 1, a mask of 10.
  for (uint32_t k = 0; k < 4; ++k)
    if (written >> k & 1) derived |= 1u << (m->sources[position].selector[k] & 3);
  return derived;
}

// Gives the entry the current group number, which occupies 16 bits from bit 9. If it already has a
// group, the whole group moves along. When A and B share group 7 and a later operand reads B with
// C under number 8, all three end in group 8.
void regroup(ScCompileState* s, int32_t e) {
  ScRegFileState& t = tables(s);
  ScValueEntry& v = t.entries[e];
  const uint32_t counter = s->workspace->groupCounter & 0xFFFF;
  if (v.flags & kScValueGrouped) {
    const uint32_t group = scValueGroup(v.flags);
    for (uint32_t k = 0; k < t.entryCount; ++k) {
      ScValueEntry& g = t.entries[k];
      if ((g.flags & kScValueGrouped) && !(g.flags & kScValueArray) && scValueGroup(g.flags) == group)
        g.flags = (g.flags & ~(0xFFFFu << 9)) | counter << 9;
    }
  } else {
    // A first grouping also stores the component, the low two bits of the code, in bits 4 and 5
    // beside the group number.
    v.flags |= kScValueGrouped | kScValueGroupWidth | kScValueExtraComponents | (v.code & 3) << 4 | counter << 9;
  }
}

// A read nothing reaches becomes a read of a constant component holding 0.
void readZeroConstant(ScCompileState* s, ScMachineInstr* m, uint32_t position) {
  ScMachineOperand& src = m->sources[position];
  // A slot that already holds 0 is shared; a free one is claimed only when there is none, which
  // saves constant slots.
  int32_t slot = scFindConstantSlotByValue(s, 0);
  if (slot == -1) {
    slot = scFindFreeConstantSlot(s);
    if (slot != -1) {
      scMarkConstantSlot(static_cast<uint32_t>(slot), s);
      scSetConstantSlotValue(static_cast<uint32_t>(slot), s, 0);
    }
  }
  // With no slot to be had, the operand is changed to kind 4 with code 0, so this function needs
  // no error result.
  if (slot == -1) {
    src.kind = 4;
    src.registerCode = 0;
    return;
  }
  src.kind = 3;
  if (scIsWholeRegisterForm(s)) {
    // Slots count single components, four to a register: slot 14 is register 3, component 2. All
    // four selectors name that component, so whichever one the instruction uses reads the 0.
    src.registerCode = static_cast<uint32_t>(slot) / 4;
    for (uint8_t& sel : src.selector) sel = static_cast<uint8_t>(slot & 3);
    scAllocSwizzleSlot(s, m, position, 0);
  } else {
    src.registerCode = static_cast<uint32_t>(slot);
  }
}

}  // namespace

// Applies one write of `code` to the sets: `a` gains this definition and loses those it replaces.
// With `b` given, as in the block scan, `b` collects both. Without it, as in the link walk,
// conditional writes are noted on the older definitions instead.
void scMarkDefinitionSets(ScMachineInstr* m, ScCompileState* s, uint32_t code, uint32_t* a, uint32_t* b) {
  ScRegFileState& t = tables(s);
  const bool whole = scIsWholeRegisterForm(s);
  const uint32_t file = fileOf(s);
  const ScPredicateRef* c = scConditionOf(m);
  // A condition counts as no condition when it is the one the program starts with, or when it is
  // the very register this instruction writes.
  const bool unconditional = !c || c->value == entryConditionCode(s) ||
                             (c->value == m->result.registerCode && m->result.kind == 1);
  // An indexed write changes one unknown element, so the earlier definitions of all elements must
  // stay in the set.
  const bool killsNothing = file == 0 && scIsIndexedWrite(m) && !(m->flags2 & kScMachineMapOperand);
  for (int32_t e = t.heads[code & 0xFF]; e != -1; e = t.entries[e].hashNext) {
    ScValueEntry& v = t.entries[e];
    // The chains are keyed by the low 8 bits of the code, so entries of other codes can turn up in
    // the same chain.
    if (v.code != code) continue;
    if (v.def == m) {
      setBit(a, e);
      if (b) setBit(b, e);
      if (whole) v.liveMask = v.writtenMask = m->result.writeMask;
      // A fresh definition has not been overwritten yet, so in the link walk its list starts
      // empty.
      if (!b) v.overwrites = -1;
      continue;
    }
    if (whole) {
      // An older definition stays as long as one of its components is still visible. From mask 15,
      // a write with mask 3 leaves 12, and a further write with mask 12 leaves 0, after which it
      // can be removed.
      v.liveMask &= ~m->result.writeMask;
      if (v.liveMask != 0) continue;
    }
    if (unconditional) {
      if (killsNothing) continue;
      clearBit(a, e);
      if (b) setBit(b, e);
    } else if (!b) {
      if (scIsRealInstr(v.def) && isTextureInstr(v.def)) m->flags |= kInstrSpecialRead;
      // The older definition stays in the set, since the write may not happen. The record lets a
      // later read under the same condition skip it.
      const int32_t record = newOverwrite(s, scFindValue(s, code, m), m, v.overwrites);
      if (record == -1) {
        s->workspace->overwriteCount = UINT32_MAX;  // reported by the block walk
        return;
      }
      v.overwrites = record;
    }
  }
}

// Links one read of `count` components, from `code` on, to each definition in `set` that can
// supply them. In file 0, an operand that gets no link at all may be rewritten as a constant zero,
// so the call can change the instruction.
int32_t scMakeOperandLinks(ScCompileState* s, uint32_t code, uint32_t count, uint32_t mask, ScMachineInstr* m,
                           uint32_t* set, uint32_t position) {
  ScRegFileState& t = tables(s);
  const uint32_t file = fileOf(s);
  const bool whole = scIsWholeRegisterForm(s);
  const uint32_t word = m->opcodeWord;
  const uint32_t field = word & 0x3FFF;
  const bool blockRead = file == 0 && scIsBlockRead(m) && position == 0;
  const uint32_t derived = whole && file == 0 ? derivedMask(s, m, mask, position) : 15;
  const ScPredicateRef* condition = scConditionOf(m);
  bool linked = false, regrouped = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!(mask >> (i & 3) & 1)) continue;
    // For these two operations source 0 is linked for its first component only, however many
    // components the instruction has.
    if ((field == 4153 || field == 4154) && position == 0 && i != 0) continue;
    const uint32_t o = scAdvanceCode(code, i);
    // A block read covers many codes, so every entry of the file is tried. An ordinary read
    // follows the hash chain of its single code.
    const uint32_t candidates = blockRead ? t.entryCount : 0;
    int32_t e = blockRead ? 0 : t.heads[o & 0xFF];
    for (uint32_t k = 0; e != -1 && (!blockRead || k < candidates);) {
      ScValueEntry& v = t.entries[e];
      const bool candidate = blockRead ? scIsConstantOperand(m, s, v.code) != 0 : v.code == o;
      // A definition is linked if it reaches this point, still has a component the reader uses,
      // was not replaced under the reader's own condition and, for a block read, is not linked to
      // this reader yet.
      if (candidate && testBit(set, e) && (!whole || file != 0 || (v.liveMask & derived)) &&
          !(condition && overwrittenUnderSameCondition(s, v, condition)) && !(blockRead && linkedFrom(t, e, m))) {
        const int32_t l = static_cast<int32_t>(t.linkCount);
        t.links[l] = {m, -1, -1, static_cast<uint8_t>(position), static_cast<uint8_t>(i), {0, 0}};
        ZT_VALUE_TRY(scAllocValueLink(s));
        scAppendValueLink(s, e, l);
        linked = true;
        // The operand keeps the first definition found for each component, where -1 means none so
        // far. Further definitions of the same component are found only through the entries' link
        // lists.
        if (position <= kPositionPlain && !blockRead && i < 4 && m->sources[position].valueIndex[i] == -1) {
          m->sources[position].valueIndex[i] = e;
          m->sources[position].indices[i] = l;
        }
        const ScValueEntry& now = t.entries[e];
        if (file == 0 && (now.valueFlags & 1) && !(s->workspace->flags & kWsNoSpecialMarks)) {
          // The mark goes on the reader. If the definition lies in the same function and block,
          // the flag saying that there is none in the block is removed as well.
          m->flags |= kInstrSpecialRead;
          if (scIsRealInstr(now.def) && now.def->functionIndex == m->functionIndex &&
              now.def->blockIndex == m->blockIndex)
            m->flags &= ~kInstrNoSpecialInBlock;
          // Every source naming the same register is marked, not just the one being linked.
          for (uint32_t p = 0; p < 3; ++p)
            if (scHasSource(m, p) && m->sources[p].registerCode == now.code && m->sources[p].kind == now.operandKind)
              m->sources[p].specialRead = 1;
        }
        // Components read together by one operand are put in one group. Interface values and two
        // particular opcodes are left out.
        if (count >= 2 && !(now.flags & kScValueInterface) && word != 0x82435039 && word != 0x8243503A) {
          regroup(s, e);
          regrouped = true;
        }
      }
      if (blockRead) {
        ++k;
        e = k < candidates ? static_cast<int32_t>(k) : -1;
      } else {
        e = t.entries[e].hashNext;
      }
    }
  }
  // Advances once per operand and not once per component, so all components of this operand share
  // a number and the next operand gets its own.
  if (regrouped) ++s->workspace->groupCounter;
  if (linked || file != 0) return kScOk;
  // These instructions keep an operand that nothing reaches as it is. So do implied reads, block
  // reads and operands that are constants already, by the test that follows.
  if (word == 0x80021FA0 || word == 0x80021FB0 || word == 0x80021FC0 || (word & 0x1100000)) return kScOk;
  if (position > kPositionPlain || blockRead || m->sources[position].kind == 3) return kScOk;
  readZeroConstant(s, m, position);
  return kScOk;
}

// Links the values needed at the end of the program to a marker reader. Mode 0 handles the output
// registers and mode 2 the entry condition; mode 1 selects outputs too but creates no links and
// only sets their bits.
int32_t scMarkLiveOutValues(ScCompileState* s, uint32_t* set, uint32_t mode) {
  ScRegFileState& t = tables(s);
  const ScOutputCopyTable* copies = s->workspace->outputCopies;
  const uint32_t condition = entryConditionCode(s);
  for (uint32_t i = 0; i < t.entryCount; ++i) {
    const int32_t e = static_cast<int32_t>(i);
    const uint32_t code = t.entries[e].code;
    if (mode == 2 ? code != condition : !scIsOutputMapCode(code)) continue;
    bool live = testBit(set, e);
    // An output whose bit is not set still counts as live when its output copy is in use, or when
    // an indexed write to the output map defines the same code.
    if (mode == 0 && !live) {
      const uint32_t component = code - kScOutputMapBase;
      live = copies && copies->flag && component < kScOutputCopies && copies->records[component].used;
      for (int32_t d = t.heads[code & 0xFF]; d != -1 && !live; d = t.entries[d].hashNext) {
        const ScValueEntry& other = t.entries[d];
        live = other.code == code && scIsRealInstr(other.def) && scIsIndexedWrite(other.def) &&
               (other.def->flags2 & kScMachineMapOperand);
      }
    }
    if (mode != 1 && live) {
      const int32_t l = static_cast<int32_t>(t.linkCount);
      // The reader is a marker and not an instruction of the program, so code following these
      // links must recognise it before using it as one.
      t.links[l] = {mode == 2 ? scEntryConditionAtEnd() : scOutsideProgram(), -1, -1, kScReadImplicit,
                    static_cast<uint8_t>(code & 3), {0, 0}};
      ZT_VALUE_TRY(scAllocValueLink(s));
      scAppendValueLink(s, e, l);
      if (mode == 0) t.entries[e].flags |= kScValueInterface;
    }
    // The bit is set for every entry of the selected kind, live or not, so the caller's set is
    // changed.
    setBit(set, e);
  }
  return kScOk;
}

int32_t scComputeReachingDefs(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  // One word more than the entries need is added to each vector, and the flow tables use the same
  // length.
  Walk w{s, scFlowWords(t.entryCount) + 1, nullptr, nullptr, nullptr, 0};
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  // Each step runs only if the one before succeeded. Blocks not obtained stay null, which
  // scFreeMemory accepts, so a single cleanup serves every outcome.
  int32_t rc = scAllocMemory(w.words * 4, &a, s->options);
  if (rc == kScOk) rc = scAllocMemory(w.words * 4, &b, s->options);
  if (rc == kScOk) rc = scAllocMemory((s->functionCount + 1) * 4, &c, s->options);
  if (rc == kScOk) {
    w.entrySet = static_cast<uint32_t*>(a);
    w.current = static_cast<uint32_t*>(b);
    w.order = static_cast<uint32_t*>(c);
    // Only the entry set needs clearing, because bits are added to it one by one. `current` is
    // overwritten as a whole before each use.
    std::memset(w.entrySet, 0, w.words * 4);
    rc = walk(w);
  }
  scFreeMemory(&a, s->options);
  scFreeMemory(&b, s->options);
  scFreeMemory(&c, s->options);
  return rc;
}

// Makes room for one visit record and three vectors per block, plus the entry and exit vectors.
// Tables from an earlier run are reused when large enough.
int32_t scSizeFlowTable(ScCompileState* s, ScFunction& fn, uint32_t words) {
  const uint32_t needed = fn.blockCount + kScFirstCodeBlock;
  if (fn.flow.visitCapacity < needed) {
    void* table = fn.flow.visits;
    uint32_t capacity = fn.flow.visitCapacity;
    ZT_VALUE_TRY(scResizeMemory(sizeof(ScBlockVisit), needed - capacity, s->options, &table, &capacity));
    fn.flow.visits = static_cast<ScBlockVisit*>(table);
    fn.flow.visitCapacity = capacity;
  }
  // With 5 blocks and 2 words per vector this is 17 vectors of 8 bytes, 136 bytes.
  const uint64_t bytes = uint64_t{3 * needed + 2} * words * 4;
  if (bytes > 0xFFFFFFFFu) return kScOutOfMemory;
  // The old contents are not needed, so the block is freed and allocated anew instead of being
  // resized. Pointers and size are reset in between, so a failed allocation leaves an empty table
  // that can still be freed.
  if (fn.flow.storageBytes < bytes) {
    void* storage = fn.flow.entrySet;
    scFreeMemory(&storage, s->options);
    fn.flow.entrySet = fn.flow.exitSet = nullptr;
    fn.flow.storageBytes = 0;
    ZT_VALUE_TRY(scAllocMemory(static_cast<uint32_t>(bytes), &storage, s->options));
    fn.flow.entrySet = static_cast<uint32_t*>(storage);
    fn.flow.storageBytes = static_cast<uint32_t>(bytes);
  }
  // The scan and the solver only add to these vectors from an empty start, so reused storage must
  // be cleared every time.
  std::memset(fn.flow.entrySet, 0, fn.flow.storageBytes);
  fn.flow.exitSet = fn.flow.entrySet + words;
  return kScOk;
}

// Releases what scComputeReachingDefs leaves behind for reuse: both flow tables of each function
// and the overwrite records. It copes with a compile that stopped before its functions or
// workspace existed, and the cleared fields make a second call harmless.
void scFreeFlowStorage(ScCompileState* s) {
  for (uint32_t f = 0; s->functions && f < s->functionCount; ++f) {
    for (ScFlowTable* table : {&s->functions[f].flow, &s->functions[f].otherFlow}) {
      void* visits = table->visits;
      void* storage = table->entrySet;
      scFreeMemory(&visits, s->options);
      scFreeMemory(&storage, s->options);
      *table = ScFlowTable{};
    }
  }
  void* records = s->workspace ? s->workspace->overwriteRecords : nullptr;
  scFreeMemory(&records, s->options);
  if (s->workspace) {
    s->workspace->overwriteRecords = nullptr;
    s->workspace->overwriteCount = s->workspace->overwriteCapacity = 0;
  }
}

}  // namespace zticd
