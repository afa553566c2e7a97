// Spill repair in memory mode: every failed range of the second binding
// pass gets a scratch slot and a component of the scratch register (its
// bound lane); a store follows each definition, a load precedes each read,
// and a failed output of a geometry program is moved into its output
// register around every emit.
#include "compiler/registers/sc_spill_repair.h"

#include <cstring>

#include "compiler/registers/sc_bind_general.h"
#include "compiler/encode/sc_code_output.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_scratch_loads.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

// insertStall writes this word together with kStallCount. repairDefinitions also compares against
// it, to recognise a stall that already follows a definition.
constexpr uint32_t kStallWord = 0x80201FF0;
constexpr uint32_t kStallCount = 5;
constexpr uint32_t kFixedStall = 0x20000000;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kMarkFlag = 0x10;            // flag-word bit 4
constexpr uint32_t kGroupMember = 0x4;          // flag word: a member of an instruction group
constexpr uint32_t kNoRepairFlag = 0x2;         // flag word: a read that needs no reload
constexpr uint32_t kIndexed = 0x100000;
constexpr uint32_t kIndexedWrite = 0x400000;
constexpr uint32_t kMapReadWord = 0x82435039;
constexpr uint32_t kEndsProgram = 21;
// Exclusive bound for the search in outputCode, so 59 is the highest code it tries.
constexpr uint32_t kLastOutputCode = 60;
constexpr uint32_t kRegisterCopyWord = 0xC003132B;
constexpr uint32_t kRegisterModeFlag = 0x80;   // compile-state flag word
constexpr uint32_t kIndexedRead = 0x200000;

// Only the low 14 bits of the opcode word decide, so an emit is recognised whatever modifier bits
// sit above them.
bool isEmit(const ScMachineInstr* m) { return (m->opcodeWord & 0x3FFF) == 0x1000 || (m->opcodeWord & 0x3FFF) == 0x1001; }

// The list insertion takes its position through the cursor and hands the new instruction back in
// it, so `at` itself is never changed. A nonzero `before` places the new instruction ahead of
// `at`, 0 places it behind. Clearing kIndexed keeps the indexed-access tests in repairUses from
// applying to an inserted instruction.
ScMachineInstr* insertNear(ScCompileState* s, ScMachineInstr* at, uint32_t before) {
  ScMachineInstr* cursor = at;
  if (scInsertMachineInstrInBlock(s, &cursor, before) != kScOk) return nullptr;
  cursor->flags &= ~kIndexed;
  return cursor;
}

// Null means the insertion failed; callers turn that into kScOutOfMemory. `fixed` adds
// kFixedStall, which the memory-mode sequences set on the stall that follows a scratch store.
ScMachineInstr* insertStall(ScCompileState* s, ScMachineInstr* at, uint32_t before, bool fixed) {
  ScMachineInstr* m = insertNear(s, at, before);
  if (!m) return nullptr;
  m->opcodeWord = kStallWord;
  m->sources[0].registerCode = kStallCount;
  m->sources[0].kind = kLiteralKind;
  if (fixed) m->flags |= kFixedStall;
  return m;
}

// The scratch slot travels as a literal in source 1 and the stored register in source 0. The
// result operand receives no value here, but its write mask selects the components that are
// stored.
void makeStore(ScMachineInstr* m, uint32_t code, uint32_t slot, uint32_t mask) {
  m->opcodeWord = kScScratchStoreWord;
  m->result.registerCode = 0;
  m->result.kind = kScBoundOperandKind;
  m->result.writeMask = mask;
  m->sources[0].registerCode = code;
  m->sources[0].kind = kScBoundOperandKind;
  m->sources[1].registerCode = slot;
  m->sources[1].kind = kLiteralKind;
}

void makeLoad(ScMachineInstr* m, uint32_t code, uint32_t slot, uint32_t mask) {
  m->opcodeWord = kScScratchLoadWord;
  m->result.registerCode = code;
  m->result.kind = kScBoundOperandKind;
  m->result.writeMask = mask;
  m->sources[0].registerCode = 0;
  m->sources[0].kind = kScBoundOperandKind;
  m->sources[1].registerCode = slot;
  m->sources[1].kind = kLiteralKind;
}

// `to` and `from` may be equal: markAfterEmit uses such a self-move purely as a carrier for
// kMarkFlag, which is set here on every move.
void makeMove(ScMachineInstr* m, uint32_t to, uint32_t from) {
  m->opcodeWord = kScSpillMoveWord;
  m->result.registerCode = to;
  m->result.kind = kScBoundOperandKind;
  m->result.writeMask = 15;
  m->sources[0].registerCode = from;
  m->sources[0].kind = kScBoundOperandKind;
  for (uint8_t k = 0; k < 4; ++k) m->sources[0].selector[k] = k;
  m->flags |= kMarkFlag;
}

// A nonzero groupLeadCount marks the first instruction of a group, so the walk stops there even
// when the instruction before it is a member of another group. It also stops at the list's start
// and at a predecessor outside any group.
ScMachineInstr* groupHead(ScMachineInstr* m) {
  while (m && m->groupLeadCount == 0 && m->prev && (m->prev->flags & kGroupMember)) m = m->prev;
  return m;
}

// The counterpart of groupHead: a member with a nonzero groupLeadCount already opens the next
// group and is not included. A group of one returns its head.
ScMachineInstr* groupLast(ScMachineInstr* head) {
  ScMachineInstr* last = head;
  for (ScMachineInstr* m = head->next; m && (m->flags & kGroupMember) && m->groupLeadCount == 0; m = m->next)
    last = m;
  return last;
}

struct Repair {
  ScCompileState* s;
  ScBindGraph* g;
  ScChunkTable maps;
  // Maps built so far, newest first. mapOf searches this list, so all repairs that touch one group
  // share one assignment.
  ScGroupScratchMap* list;
  // Code of the scratch register's lane 0. A failed node's colour is this base plus its bound
  // lane.
  uint32_t base;
  bool registers;   // register mode: parked codes instead of scratch slots
  // Codes park to park + 3 hold the parked lanes, and the spare registers that replace scratch
  // slots start at park + 4.
  uint32_t park;    // I: lane l's own content is parked in I + l
};

// Register mode: a copy between two bound codes after `at`.
ScMachineInstr* insertCopy(ScCompileState* s, ScMachineInstr* at, uint32_t before, uint32_t to, uint32_t from,
                           uint32_t mask) {
  ScMachineInstr* m = insertNear(s, at, before);
  if (!m) return nullptr;
  m->opcodeWord = kRegisterCopyWord;
  m->result.registerCode = to;
  m->result.kind = kScBoundOperandKind;
  m->result.writeMask = mask;
  m->sources[0].registerCode = from;
  m->sources[0].kind = kScBoundOperandKind;
  for (uint8_t k = 0; k < 4; ++k) m->sources[0].selector[k] = k;
  m->sources[0].packedSelector = 0;
  return m;
}

// The group map of the group at `head`, created when missing; null when
// memory runs out.
ScGroupScratchMap* mapOf(Repair& r, ScMachineInstr* head) {
  // A group's map has to be built once and reused. The repairs replace register codes in the
  // group's operands as they go, so a map built again later would start from different codes than
  // the ones already handed out.
  for (ScGroupScratchMap* m = r.list; m; m = m->next)
    if (m->head == head) return m;
  auto* map = static_cast<ScGroupScratchMap*>(scChunkAlloc(r.s, &r.maps));
  if (!map) return nullptr;
  std::memset(map, 0, sizeof *map);
  map->head = head;
  // The map is linked into the list only after the assignment succeeds. On failure its memory
  // still belongs to the chunk table, which scRepairSpills frees as a whole.
  if (scAssignGroupScratch(r.s, head, map) != kScOk) return nullptr;
  map->next = r.list;
  r.list = map;
  return map;
}

// The lookup is by the code the operand had before repair, so callers must ask before they
// overwrite that operand. The result is -1 for a code without an entry and for an entry whose
// scratch is not chosen yet.
int32_t mapCode(const ScGroupScratchMap* map, uint32_t code) {
  for (uint32_t i = 0; i < map->count; ++i)
    if (map->entries[i].code == code) return map->entries[i].scratch;
  return -1;
}

bool isInputNode(const ScCompileState* s, const ScBindNode& n) {
  return scIsGeometryProgram(s) && scInInputBlock(n.registerCode);
}
bool isOutputNode(const ScCompileState* s, const ScBindNode& n) {
  return scIsGeometryProgram(s) && (n.flags & kScValueInterface) && scInOutputBlock(n.registerCode);
}

// The stores after each definition of the node's range.
int32_t repairDefinitions(Repair& r, const ScBindNode& n, uint32_t w, uint32_t slot) {
  ScCompileState* s = r.s;
  const ScRegFileState* t = scCurrentTables(s);
  const bool input = isInputNode(s, n);
  for (int32_t e = t->ranges[n.range].first; e != -1; e = t->entries[e].rangeNext) {
    const ScValueEntry& en = t->entries[e];
    // A value without readers needs no store.
    if (en.firstLink == -1) continue;
    const bool defined = scIsRealInstr(en.def);
    // A value with no defining instruction exists from program entry, so the first instruction of
    // function 0 serves as the anchor. In that case `j` is only a position, and its result operand
    // must not be rewritten; `defined` guards that below.
    ScMachineInstr* j = defined ? en.def : s->functions[0].firstMachine;
    if (!j) continue;
    const bool member = (j->flags & kGroupMember) != 0;
    uint32_t code = w;
    if (member) {
      ScGroupScratchMap* map = mapOf(r, groupHead(j));
      if (!map) return kScOutOfMemory;
      code = static_cast<uint32_t>(mapCode(map, j->result.registerCode));
    } else if (j->result.registerCode != en.code) {
      // The instruction names another component than the entry does, so the lane shifts by the
      // same distance inside the scratch register. With w = 17, en.code = 8 and a result code of
      // 9, (17 - 8 + 9) & 3 is 2, and the code becomes 16 | 2 = 18.
      code = (w & ~3u) | ((w - en.code + j->result.registerCode) & 3u);
    }
    const uint32_t lane = w & 3u;
    if (r.registers) {
      bool readsLane = false;
      for (uint32_t k = 0; k < 3; ++k)
        readsLane = readsLane || (scHasSource(j, k) && j->sources[k].kind == kScBoundOperandKind &&
                                  j->sources[k].registerCode == lane);
      const bool readOnly = (j->flags & kIndexedRead) && !(j->flags & kIndexedWrite);
      if (!(readsLane && !readOnly)) {
        // Each insertion lands directly in front of j, so the calls appear in program order:
        // stall, lane to its parking code, stall, j. The lane's own content must be parked before
        // j overwrites it.
        if (!insertStall(s, j, 1, false) || !insertCopy(s, j, 1, r.park + lane, lane, 15) ||
            !insertStall(s, j, 1, false))
          return kScOutOfMemory;
      }
      // In register mode the definition writes one of codes 0 to 3 directly, instead of a lane of
      // the scratch register.
      code &= 3u;
    }
    if (defined) {
      j->result.registerCode = code;
      j->result.kind = kScBoundOperandKind;
    }
    const bool texture = scIsTextureOrInterpOp(j->opcodeWord) != 0;
    const uint32_t mask = scIsGeometryProgram(s) ? j->result.writeMask : 1;
    ScMachineInstr* store = nullptr;
    if (input) {
      // Inputs already hold their values on entry, so they are saved ahead of the whole program,
      // before anything can overwrite their registers.
      store = insertNear(s, s->functions[0].firstMachine, 1);
    } else {
      // The store goes behind the last member. Placed directly after j it could split the group,
      // and groupHead and groupLast would no longer see it as one run.
      ScMachineInstr* at = member ? groupLast(groupHead(j)) : j;
      if (!member && !texture) {
        const uint32_t f = j->opcodeWord;
        ScMachineInstr* next = j->next;
        const bool passOver = (s->options->optionsC & 0x3030300) && f >= 0xC0031300 && f <= 0xC0031303 && next &&
                              next->functionIndex == j->functionIndex && next->blockIndex == j->blockIndex &&
                              next->opcodeWord == kStallWord && next->sources[0].registerCode == 0;
        // A zero-count stall directly behind such a definition stays attached to it; the new stall
        // and the store go after it.
        if (passOver) at = next;
        at = insertStall(s, at, 0, false);
        if (!at) return kScOutOfMemory;
      }
      store = insertNear(s, at, 0);
    }
    if (!store) return kScOutOfMemory;
    ScMachineInstr* last = store;
    if (r.registers) {
      // stall, lane -> spare, stall, parked -> lane
      store->opcodeWord = kStallWord;
      store->sources[0].registerCode = kStallCount;
      store->sources[0].kind = kLiteralKind;
      ScMachineInstr* save = insertCopy(s, store, 0, slot, lane, j->result.writeMask);
      ScMachineInstr* stall = save ? insertStall(s, save, 0, false) : nullptr;
      last = stall ? insertCopy(s, stall, 0, lane, r.park + lane, 15) : nullptr;
      if (!last) return kScOutOfMemory;
      if (!input && texture) save->flags |= kMarkFlag;
    } else {
      makeStore(store, code, slot, mask);
    }
    if (!input && texture) last->flags |= kMarkFlag;
    // The guard goes along with the definition. In memory mode an unguarded store would write the
    // slot even when the definition did not run, replacing the value an earlier definition left
    // there.
    if (!input && (j->predicates[kScInstrGuard].flags & 1)) last->predicates[kScInstrGuard] = j->predicates[kScInstrGuard];
    if (!insertStall(s, last, 0, !r.registers)) return kScOutOfMemory;
  }
  return kScOk;
}

// The output register a failed geometry output is moved into at an emit.
uint32_t outputCode(ScCompileState* s, const ScBindNode& n) {
  // The subtraction is unsigned, so a code below the map's base wraps to a huge index and fails
  // the range test instead of reading outside the table.
  const uint32_t entry = n.registerCode - kScOutputMapBase;
  ScMapEntry* e = entry < kScOutputMapEntries ? s->outputMap.entries[entry] : nullptr;
  if (!e) return 0;
  // A register chosen earlier is kept, so every emit that needs this output uses the same one.
  if (e->component[0].link != -1) return static_cast<uint32_t>(e->component[0].link);
  const uint32_t lane = scCurrentTables(s)->ranges[n.range].boundComponent & 3u;
  // The search keeps the value's lane and moves a whole register at a time: lane 2 tries 2, 6, 10
  // and so on. The first code no output map entry holds is recorded in the link, which makes it
  // taken for the outputs handled later.
  for (uint32_t code = lane; code < kLastOutputCode; code += 4) {
    bool held = false;
    for (uint32_t p = 0; p < kScOutputMapEntries && !held; ++p)
      held = s->outputMap.entries[p] && s->outputMap.entries[p]->component[0].link == static_cast<int32_t>(code);
    if (held) continue;
    e->component[0].link = static_cast<int32_t>(code);
    return code;
  }
  return 0;
}

// The scratch code a read by `m` uses: the next lane of the scratch
// register that none of its other sources sits in.
uint32_t readCode(Repair& r, const ScBindNode& n, const ScMachineInstr* m, uint32_t w) {
  uint32_t code = w;
  for (uint32_t k = 0; k < 3; ++k) {
    if (!scHasSource(m, k)) continue;
    const ScMachineOperand& src = m->sources[k];
    int32_t lane = -1;
    if (src.kind == 0 && src.registerCode == n.registerCode) continue;
    if (src.kind == kScBoundOperandKind) lane = static_cast<int32_t>(src.registerCode & 3u);
    if (src.kind == 0) {
      const int32_t node = scNodeOfSourceValue(r.s, m, src.registerCode);
      // A source still waiting for its register code is judged by its node's colour. Failed nodes
      // count as well, because scRepairSpills colours all of them before the first repair.
      if (node >= 0 && r.g->nodes[node].colour >= 0) lane = r.g->nodes[node].colour & 3;
    }
    // The step stays inside the scratch register, with lane 3 wrapping to lane 0. If w is 8 and
    // the other sources sit in lanes 0 and 1, in that order, the code moves to 9 and then to 10.
    if (lane >= 0 && static_cast<uint32_t>(lane) == (code & 3u)) code = (code & ~3u) | ((code + 1) & 3u);
  }
  return code;
}

bool readsFirstEntry(const ScCompileState* s, const ScMachineInstr* a, const ScValueEntry& first) {
  // Which source is compared depends on the opcode: above 0x300 it is source 1, and only if bit
  // 0x40000 says it is present; otherwise it is source 2.
  const uint32_t k = (a->opcodeWord & 0x3FFF) > 0x300 ? 1 : 2;
  if (k == 1 && !(a->opcodeWord & 0x40000)) return false;
  const ScMachineOperand& src = a->sources[k];
  if (src.registerCode != first.code || src.kind != first.operandKind) return false;
  if (!scIsGeometryProgram(s)) return true;
  uint32_t selected = 0;
  // In geometry programs the selector must also pick a component the entry writes. Selectors 0, 0,
  // 1, 1 give mask 3, which misses a writtenMask of 4, so that read does not count.
  for (uint8_t c : src.selector) selected |= 1u << (c & 3u);
  return (selected & first.writtenMask) != 0;
}

// The nearest later use in the block of a range coloured `code` gets the
// mark; else a self-move of the output code before the block's last.
int32_t markAfterEmit(Repair& r, ScMachineInstr* reload, uint32_t code) {
  ScCompileState* s = r.s;
  const ScRegFileState* t = scCurrentTables(s);
  ScMachineInstr* nearest = nullptr;
  int32_t best = 0;
  for (uint32_t i = 0; i < r.g->nodeCount; ++i) {
    if (r.g->nodes[i].colour != static_cast<int32_t>(code)) continue;
    for (int32_t l = t->ranges[r.g->nodes[i].range].firstUse; l != -1; l = t->links[l].nextUse) {
      ScMachineInstr* m = t->links[l].reader;
      if (!scIsRealInstr(m) || m->functionIndex != reload->functionIndex || m->blockIndex != reload->blockIndex) continue;
      const int32_t d = scCountBetweenInstrs(s, m, reload);
      // Only positive distances count, and the smallest wins. Nodes that share the colour are all
      // searched, since any of them may be the next to read the register.
      if (d > 0 && (!nearest || d < best)) {
        nearest = m;
        best = d;
      }
    }
  }
  if (nearest) {
    nearest->flags |= kMarkFlag;
    return kScOk;
  }
  ScBlock& b = s->functions[reload->functionIndex].blocks[reload->blockIndex];
  // With the program ending in this block, or the block empty, there is no place that needs the
  // mark.
  if (b.controlKind == kEndsProgram || !b.lastMachineInstr) return kScOk;
  ScMachineInstr* move = insertNear(s, b.lastMachineInstr, 1);
  if (!move) return kScOutOfMemory;
  makeMove(move, code, code);
  return kScOk;
}

// An instruction that reads the value through two sources has two links in the use chain. The
// first visit rewrites all its matching sources, so a second visit would only insert a redundant
// load.
bool handledBefore(const ScRegFileState* t, int32_t first, int32_t link) {
  for (int32_t l = first; l != link && l != -1; l = t->links[l].nextUse)
    if (t->links[l].reader == t->links[link].reader) return true;
  return false;
}

// The loads before each read of the node's range.
int32_t repairUses(Repair& r, const ScBindNode& n, uint32_t w, uint32_t slot, uint32_t outCode) {
  ScCompileState* s = r.s;
  const ScRegFileState* t = scCurrentTables(s);
  const ScValueRange& range = t->ranges[n.range];
  const ScValueEntry& first = t->entries[range.first];
  const bool output = isOutputNode(s, n);
  for (int32_t l = range.firstUse; l != -1; l = t->links[l].nextUse) {
    ScMachineInstr* m = t->links[l].reader;
    if (!scIsRealInstr(m) || (m->flags & kNoRepairFlag) || handledBefore(t, range.firstUse, l)) continue;
    bool readsValue = false;
    for (uint32_t k = 0; k < 3; ++k)
      readsValue = readsValue || (scHasSource(m, k) && m->sources[k].kind == 0 && m->sources[k].registerCode == n.registerCode);
    if (!readsValue && (m->opcodeWord & 0x30000000)) continue;
    // `m` is the instruction that reads, `a` the place where the load goes: in front of the whole
    // group, so that the group stays in one piece.
    ScMachineInstr* a = (m->flags & kGroupMember) ? groupHead(m) : m;
    // This must be asked before the loop below rewrites the sources, because it compares the
    // register code and operand kind that the rewrite replaces.
    const bool readsForIndex = readsFirstEntry(s, a, first);
    uint32_t sourceCount = 0;
    for (uint32_t k = 0; k < 3; ++k) sourceCount += scHasSource(m, k) ? 1 : 0;
    // A two-source member of an instruction group reads through the
    // group's scratch map, and the load fills the code it reads.
    uint32_t code = readCode(r, n, m, w);
    if ((m->flags & kGroupMember) && sourceCount == 2) {
      ScGroupScratchMap* map = mapOf(r, a);
      if (!map) return kScOutOfMemory;
      code = static_cast<uint32_t>(mapCode(map, n.registerCode));
    }
    for (uint32_t k = 0; k < 3; ++k) {
      ScMachineOperand& src = m->sources[k];
      if (!scHasSource(m, k) || src.kind != 0 || src.registerCode != n.registerCode) continue;
      src.kind = kScBoundOperandKind;
      src.registerCode = r.registers ? code & 3u : code;
      src.componentOffset = 0;
    }
    if (!r.registers && (a->flags & kIndexed) && (a->flags & kIndexedWrite)) continue;
    if ((a->flags & kIndexed) && !(a->flags & kIndexedWrite) && a->opcodeWord != kMapReadWord && !readsForIndex)
      continue;
    if (r.registers) {
      // lane -> parked, stall, spare -> lane, stall in front; the lane's
      // own content back after the read.
      const uint32_t lane = code & 3u;
      // As the insertions all land directly before `a`, the lane is parked first and filled from
      // the spare register second. Swapping the two copies would park the reloaded value and lose
      // the lane's own content.
      if (!insertCopy(s, a, 1, r.park + lane, lane, 15) || !insertStall(s, a, 1, false) ||
          !insertCopy(s, a, 1, lane, slot, 15) || !insertStall(s, a, 1, false))
        return kScOutOfMemory;
      // The read has left its result in the same lane, and putting the parked content back here
      // would overwrite it.
      if (m->result.kind == kScBoundOperandKind && m->result.registerCode == lane) continue;
      ScMachineInstr* stall = insertStall(s, m, 0, false);
      ScMachineInstr* back = stall ? insertCopy(s, stall, 0, lane, r.park + lane, 15) : nullptr;
      if (!back || !insertStall(s, back, 0, false)) return kScOutOfMemory;
      continue;
    }
    ScMachineInstr* load = insertNear(s, a, 1);
    if (!load) return kScOutOfMemory;
    makeLoad(load, code, slot, scIsGeometryProgram(s) ? 15 : 1);
    a->flags |= kMarkFlag;
    if (!output || !isEmit(m)) continue;
    ScMachineInstr* stall = insertStall(s, load, 0, false);
    ScMachineInstr* store = stall ? insertNear(s, stall, 0) : nullptr;
    if (!store) return kScOutOfMemory;
    // The output register's present content goes into the very slot the value was just loaded
    // from, so the load and its stall must come first. Then the value moves into the output
    // register for the emit, and the reload behind the emit brings the saved content back.
    makeStore(store, outCode, slot, 15);
    store->flags |= kMarkFlag;
    ScMachineInstr* move = insertNear(s, store, 0);
    if (!move) return kScOutOfMemory;
    makeMove(move, outCode, code);
    // The move now stands directly before the emit and carries the mark itself.
    m->flags &= ~kMarkFlag;
    // With no further emit before the program ends, the output register's earlier content is not
    // needed again and the reload is left out.
    if (scIsLastUnitReadFree(m, s)) continue;
    ScMachineInstr* reload = scInsertScratchLoad(m, s, slot, outCode);
    if (!reload) return kScOutOfMemory;
    reload->result.writeMask = 15;
    if (markAfterEmit(r, reload, outCode) != kScOk) return kScOutOfMemory;
  }
  return kScOk;
}

// Geometry programs: nothing to do when every failed node is an input
// already placed in the scratch register or above it.
bool onlyPlacedInputs(ScCompileState* s, const ScBindGraph* g) {
  bool any = false;
  for (uint32_t i = 0; i < g->nodeCount; ++i) {
    const ScBindNode& n = g->nodes[i];
    if (!(n.state & kScNodeFailed)) continue;
    any = true;
    if (!scInInputBlock(n.registerCode)) return false;
    // Bits 5 to 7 are dropped first, so codes that differ only there share one input map entry.
    const uint32_t entry = (n.registerCode & ~0xE0u) - kScInputMapBase;
    const ScMapEntry* e = entry < kScInputMapEntries ? s->inputMap.entries[entry] : nullptr;
    // An input without a register has link -1 and fails this test too, so it still gets repaired.
    if (!e || e->component[0].link < 60) return false;
  }
  // Without any failed node the answer is false, and the caller runs its full path, which then
  // inserts nothing but still resets the spill counter.
  return any;
}

}  // namespace

ScMachineInstr* scInsertScratchStore(ScCompileState* s, uint32_t slot, uint32_t code, ScMachineInstr* instr) {
  ScMachineInstr* store = insertNear(s, instr, 1);
  if (!store) return nullptr;
  makeStore(store, code, slot, scIsGeometryProgram(s) ? 15 : 1);
  // Both insertions go directly before `instr`, which gives the order store, stall, `instr`.
  if (!insertStall(s, instr, 1, true)) return nullptr;
  return store;
}

// No stall is added, so the caller has to arrange the wait for the loaded value; repairUses does
// it through markAfterEmit.
ScMachineInstr* scInsertScratchLoad(ScMachineInstr* instr, ScCompileState* s, uint32_t slot, uint32_t code) {
  ScMachineInstr* load = insertNear(s, instr, 0);
  if (!load) return nullptr;
  makeLoad(load, code, slot, scIsGeometryProgram(s) ? 15 : 1);
  return load;
}

uint32_t scIsLastUnitReadFree(const ScMachineInstr* instr, ScCompileState* s) {
  const ScBlock& b = s->functions[instr->functionIndex].blocks[instr->blockIndex];
  // A block that does not end the program counts as not free without a look further on, since a
  // following block may still emit.
  if (b.controlKind != kEndsProgram) return 0;
  // The scan begins behind `instr`, so an emit passed in does not count itself.
  for (const ScMachineInstr* m = instr; m != b.lastMachineInstr && m->next;) {
    m = m->next;
    if (isEmit(m)) return 0;
  }
  return 1;
}

int32_t scRepairSpills(ScCompileState* s, ScBindGraph* g) {
  if (scIsGeometryProgram(s) && onlyPlacedInputs(s, g)) return kScOk;
  Repair r{s, g, {}, nullptr, scScratchBaseOf(s), false, 0};
  uint32_t failed = 0;
  bool failedOutput = false;
  for (uint32_t i = 0; i < g->nodeCount; ++i)
    if (g->nodes[i].state & kScNodeFailed) {
      ++failed;
      failedOutput = failedOutput || isOutputNode(s, g->nodes[i]);
    }
  if (scIsGeometryProgram(s) && (s->programFlags & kRegisterModeFlag) && !failedOutput) {
    uint32_t park = s->inputMap.header.roundedComponentCount;
    if (park < 60) park = 60;
    if (s->outputMap.header.roundedComponentCount > park) park = s->outputMap.header.roundedComponentCount;
    // Register mode is chosen only if every failed node gets a spare. With park = 60 at most 191
    // nodes qualify: their spares run from 64 to 254, and spillHighWater becomes 255.
    r.registers = failed < 252 - park;
    r.park = park;
  }
  scInitChunkList(sizeof(ScGroupScratchMap), &r.maps, 32);
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t i = 0; i < g->nodeCount; ++i) {
    ScBindNode& n = g->nodes[i];
    if (!(n.state & kScNodeFailed)) continue;
    // All failed nodes are coloured before any repair starts, since readCode looks at the colours
    // of an instruction's other sources. The lane is the one the binding pass chose for the range.
    n.colour = static_cast<int32_t>(r.base + (t->ranges[n.range].boundComponent & 3u));
    g->coloured[i >> 5] |= 1u << (i & 31);
  }
  s->spillCounter = kScFirstSpillSlot;
  int32_t rc = kScOk;
  uint32_t spares = 0;
  for (uint32_t i = 0; i < g->nodeCount && rc == kScOk; ++i) {
    const ScBindNode& n = g->nodes[i];
    if (!(n.state & kScNodeFailed)) continue;
    const uint32_t w = static_cast<uint32_t>(n.colour);
    // One slot or spare per failed node. In memory mode spillCounter ends one past the last slot
    // used; in register mode it stays at kScFirstSpillSlot.
    const uint32_t slot = r.registers ? r.park + 4 + spares++ : s->spillCounter;
    rc = repairDefinitions(r, n, w, slot);
    const uint32_t out = rc == kScOk && isOutputNode(s, n) ? outputCode(s, n) : 0;
    if (rc == kScOk) rc = repairUses(r, n, w, slot, out);
    if (!r.registers) ++s->spillCounter;
  }
  if (r.registers) s->workspace->spillHighWater = r.park + 4 + spares;
  // The maps are freed on success and failure alike, because errors end the loop above instead of
  // returning early.
  scFreeChunkChain(s, &r.maps);
  return rc == kScOk ? kScOk : kScOutOfMemory;
}

}  // namespace zticd
