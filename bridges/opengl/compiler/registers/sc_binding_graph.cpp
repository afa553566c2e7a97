// The binding graph's nodes and primitives, its storage, and the spill-cost
// estimate: one backward walk per block that weighs each range by the
// definitions it holds and the value starts it is live across.
#include "compiler/registers/sc_binding_graph.h"

#include <cstring>

#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kGroupedInstr = 0x4;  // flag word: a member of an instruction group
constexpr uint32_t kValueOutputCopySource = 0x4;
constexpr uint32_t kArrayPlaced = 0x8;

uint32_t fileKind(const ScCompileState* s) { return kScFileResultKind[s->workspace->currentFile]; }
bool predicatePass(const ScCompileState* s) { return s->workspace->currentFile == 1; }

// Goes from entry to range to node and passes -1 through at each step, so the result of a failed
// lookup can be handed in directly. It relies on the node index that scInitBindNode stores in the
// range.
int32_t nodeOfEntry(ScCompileState* s, int32_t e) {
  if (e < 0) return -1;
  const ScRegFileState* t = scCurrentTables(s);
  const int32_t r = t->entries[e].range;
  return r < 0 ? -1 : t->ranges[r].node;
}

uint32_t firstBit(uint32_t bits, uint32_t none) {
  for (uint32_t i = 0; i < 4; ++i)
    if (bits >> i & 1) return i;
  return none;
}

// The code a definition's value is found under (partial writes adjusted).
uint32_t definedCode(const ScMachineInstr* m) {
  // The component-enable form starts at its lowest enabled component: enable bits 0100 add 2 to
  // the code.
  uint32_t code = m->result.registerCode;
  if (m->opcodeWord & kScOpComponentEnable) code += firstBit(m->flags3 >> 25 & 0xF, 4);
  const uint32_t field = m->opcodeWord & 0x3FFF;
  // Here the two component bits move and wrap inside the register: code 0x15 with write mask 0100
  // gives (0x15 + 2) & 3 = 3, so 0x17. An empty mask yields 4, which the & 3 cancels.
  if (field == 0x1039 || field == 0x103A) code = (code & ~3u) | ((code + firstBit(m->result.writeMask, 4)) & 3u);
  return code;
}

// One record per node, indexed by node number. `live` is raised by a read and dropped at a
// definition or once a crossing has been charged; `inUse` says a read further down was already
// seen, so another read starts nothing new; `crossed` stays set once raised.
struct CostRecord {
  uint32_t range;
  uint32_t crossing;
  uint32_t definition;
  uint32_t live;
  uint32_t inUse;
  uint32_t crossed;
  uint32_t keep;
};
static_assert(sizeof(CostRecord) == 28);

// The nodes the instruction reads that count for the pass, at most five.
// The sources come first; `sources` tells how many.
uint32_t readNodes(ScCompileState* s, const ScMachineInstr* m, int32_t out[5], uint32_t* sources) {
  const uint32_t kind = fileKind(s);
  uint32_t n = 0;
  for (uint32_t j = 0; j < 3; ++j)
    if (scHasSource(m, j) && m->sources[j].kind == kind) out[n++] = scNodeOfSourceValue(s, m, m->sources[j].registerCode);
  *sources = n;
  // In the predicate pass the guard is a read like a source; in the other passes an instruction
  // that keeps unwritten components reads its own old result.
  if (predicatePass(s)) {
    if (const ScPredicateRef* c = scConditionOf(m)) out[n++] = scNodeOfSourceValue(s, m, c->value);
  } else if (m->opcodeWord & kScOpKeepsUnwritten) {
    out[n++] = scNodeOfSourceValue(s, m, m->result.registerCode);
  }
  return n;
}

void costInstruction(ScCompileState* s, ScBindGraph* g, CostRecord* c, const ScMachineInstr* m, uint32_t w,
                     uint32_t spillMove) {
  // The definition comes before the reads because the walk runs upwards: the other way round, an
  // instruction that reads and writes one range would close the live stretch its own read had just
  // opened.
  if ((m->opcodeWord & kScOpHasResult) && m->result.kind == fileKind(s) && !(m->opcodeWord & kScOpKeepsUnwritten)) {
    const int32_t n = nodeOfEntry(s, scFindValue(s, definedCode(m), m));
    if (n >= 0) {
      CostRecord& r = c[n];
      // In the predicate pass a spill move out of a general register is a reload; choosing it
      // would only bring the same reload back.
      r.keep = predicatePass(s) && m->opcodeWord == spillMove && m->sources[0].kind == 0;
      // Still live here means no other value started since the read below that raised it. If
      // nothing was crossed earlier in the walk either, spilling would free no register, so the
      // range is kept.
      if (r.live) {
        r.live = 0;
        if (!r.crossed) r.keep = 1;
      }
      r.definition += w;
      // A guarded definition may leave the old value in place, so the range stays in use above it.
      if (!scConditionOf(m)) r.inUse = 0;
    }
  }
  int32_t reads[5];
  uint32_t sources = 0;
  const uint32_t count = readNodes(s, m, reads, &sources);
  for (uint32_t k = 0; k < count; ++k) {
    // The first read met from below starts a value: each range live at that point is charged the
    // weight and loses `live`, so it is charged again only after another read of its own. The
    // instruction's own reads are raised after this loop and so are not charged against each
    // other.
    if (reads[k] < 0 || c[reads[k]].inUse) continue;
    for (uint32_t i = 0; i < g->nodeCount; ++i)
      if (c[i].live) {
        c[i].crossed = 1;
        c[i].live = 0;
        c[i].crossing += w;
      }
  }
  for (uint32_t k = 0; k < count; ++k)
    if (reads[k] >= 0) c[reads[k]].inUse = c[reads[k]].live = 1;
  // The operands of an indexed read are never spilled. `sources` stops the loop before the guard
  // or the kept result, which readNodes puts last.
  if ((m->opcodeWord & kScOpIndexable) && (m->flags & kScInstrIndexed) && !(m->flags & kScInstrIndexedWrite)) {
    for (uint32_t k = 0; k < sources; ++k)
      if (reads[k] >= 0) g->nodes[reads[k]].spillCost = kScNeverSpill;
  }
}

bool rangeInSet(const ScRegFileState* t, uint32_t range, const uint32_t* set) {
  for (int32_t e = t->ranges[range].first; e != -1; e = t->entries[e].rangeNext)
    if (scBitSet(set, static_cast<uint32_t>(e))) return true;
  return false;
}

// General pass: a range touched by an instruction group is never spilled.
bool touchesGroup(const ScRegFileState* t, uint32_t range) {
  for (int32_t e = t->ranges[range].first; e != -1; e = t->entries[e].rangeNext)
    if (scIsRealInstr(t->entries[e].def) && (t->entries[e].def->flags & kGroupedInstr)) return true;
  for (int32_t l = t->ranges[range].firstUse; l != -1; l = t->links[l].nextUse)
    if (scIsRealInstr(t->links[l].reader) && (t->links[l].reader->flags & kGroupedInstr)) return true;
  return false;
}

}  // namespace

void scInitBindNode(ScCompileState* s, ScBindGraph* g, uint32_t i) {
  ScRegFileState* t = scCurrentTables(s);
  ScValueRange& r = t->ranges[i];
  ScBindNode& n = g->nodes[i];
  std::memset(&n, 0, sizeof n);
  n.colour = -1;
  n.range = i;
  r.node = static_cast<int32_t>(i);
  if (r.first < 0) return;
  const ScValueEntry& first = t->entries[r.first];
  n.registerCode = first.code;
  n.flags = first.flags;
  if (predicatePass(s)) return;
  if (first.valueFlags & kValueOutputCopySource) n.state = kScNodeOutputCopySource;
  // Bits 6 to 8 hold the width, and the node takes the flags of the widest entry: widths 2, 4, 4
  // select the second entry, since an equal width does not replace it.
  uint32_t width = first.flags >> 6 & 7;
  for (int32_t e = first.rangeNext; e != -1; e = t->entries[e].rangeNext)
    if ((t->entries[e].flags >> 6 & 7) > width) {
      width = t->entries[e].flags >> 6 & 7;
      n.flags = t->entries[e].flags;
    }
}

void scAddGraphEdge(ScBindGraph* g, uint32_t a, uint32_t b) {
  if (a == b) return;
  uint32_t* rowA = scBindRow(g->interference, g, a);
  // The matrix is symmetric, so one row tells whether the edge exists. Leaving here keeps each
  // degree equal to the number of bits in its row.
  if (scBitSet(rowA, b)) return;
  rowA[b >> 5] |= 1u << (b & 31);
  scBindRow(g->interference, g, b)[a >> 5] |= 1u << (a & 31);
  ++g->nodes[a].degree;
  ++g->nodes[b].degree;
}

// Works on whatever matrix g->interference points to. scColourPredicateGraph swaps in a copy
// first, because clearing the edges here would otherwise lose the neighbours that the colour
// choice needs later.
void scRemoveGraphNode(ScBindGraph* g, uint32_t i) {
  const uint32_t words = scBindRowWords(g->capacity);
  uint32_t* row = scBindRow(g->interference, g, i);
  for (uint32_t w = 0; w < words; ++w) {
    for (uint32_t bits = row[w]; bits; bits &= bits - 1) {
      const uint32_t j = 32 * w + static_cast<uint32_t>(__builtin_ctz(bits));
      scBindRow(g->interference, g, j)[i >> 5] &= ~(1u << (i & 31));
      --g->nodes[j].degree;
    }
    row[w] = 0;
  }
  g->nodes[i].state |= kScNodeRemoved;
  g->nodes[i].degree = 0;
}

void scFindGroupNodes(const ScBindGraph* g, uint32_t group, int32_t out[4]) {
  for (uint32_t k = 0; k < 4; ++k) out[k] = -1;
  for (uint32_t i = 0; i < g->nodeCount; ++i) {
    const uint32_t f = g->nodes[i].flags;
    if ((f & kScValueGrouped) && scValueGroup(f) == group) out[f >> 4 & 3] = static_cast<int32_t>(i);
  }
}

int32_t scNodeOfSourceValue(ScCompileState* s, const ScMachineInstr* m, uint32_t code) {
  return nodeOfEntry(s, scLookupValue(s, m, code, 1));
}

int32_t scEstimateSpillCosts(ScCompileState* s, ScBindGraph* g, uint32_t spillMove) {
  void* memory = nullptr;
  if (g->nodeCount == 0) return kScOk;
  if (scAllocMemory(g->nodeCount * sizeof(CostRecord), &memory, s->options) < 0) return kScOutOfMemory;
  auto* c = static_cast<CostRecord*>(memory);
  std::memset(c, 0, g->nodeCount * sizeof(CostRecord));
  for (uint32_t i = 0; i < g->nodeCount; ++i) c[i].range = g->nodes[i].range;
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    for (uint32_t v = 0; v < fn.flow.count; ++v) {
      const ScBlockVisit& visit = fn.flow.visits[v];
      const ScBlock& b = fn.blocks[visit.block];
      for (uint32_t i = 0; i < g->nodeCount; ++i) {
        c[i].live = 0;
        // Ranges live out of the block start as in use and crossed, so a read inside the block is
        // no value start for them and they are not taken for ranges too short to spill.
        if (visit.setC && c[i].range < t->rangeCount && rangeInSet(t, c[i].range, visit.setC))
          c[i].inUse = c[i].crossed = 1;
      }
      if (!b.lastMachineInstr) continue;
      // Each loop level multiplies the weight by 8: at depth 2 it is 256 * 64 = 16384, and an
      // instruction of four components (scalarComponent 3) weighs 65536.
      uint32_t depthWeight = 256;
      for (uint32_t d = 0; d < b.loopDepth; ++d) depthWeight *= 8;
      for (const ScMachineInstr* m = b.lastMachineInstr;; m = m->prev) {
        costInstruction(s, g, c, m, depthWeight * (m->scalarComponent + 1), spillMove);
        if (m == b.firstMachineInstr || !m->prev) break;
      }
    }
  }
  for (uint32_t i = 0; i < g->nodeCount; ++i) {
    ScBindNode& n = g->nodes[i];
    // The cost may already be kScNeverSpill from an indexed read met in the walk, and the sum
    // below must not overwrite it.
    if (c[i].keep || n.spillCost == kScNeverSpill) {
      n.spillCost = kScNeverSpill;
      continue;
    }
    n.spillCost = c[i].crossing + c[i].definition;
    if (!predicatePass(s) && n.range < t->rangeCount && touchesGroup(t, n.range)) n.spillCost = kScNeverSpill;
  }
  scFreeMemory(&memory, s->options);
  return kScOk;
}

uint32_t scChooseSpillNode(const ScBindGraph* g, uint32_t excluded) {
  uint32_t best = 0xFFFFFFFF;
  uint32_t chosen = 0;
  // Removed nodes need no test: their degree is 0, which gives the largest ratio, and that never
  // beats the start value. Cost 4096 over 8 neighbours (512) wins against 2560 over 4 (640); a tie
  // keeps the lower index. Index 0 also stands for no choice, so the caller has to check the node
  // it gets.
  for (uint32_t i = 0; i < g->nodeCount; ++i) {
    const ScBindNode& n = g->nodes[i];
    if (n.flags & excluded) continue;
    // A never-spill node stays out of the choice whatever its degree: its
    // cost divided by two neighbours or more would fall below the start.
    const uint32_t ratio = n.degree && n.spillCost != kScNeverSpill ? n.spillCost / n.degree : 0xFFFFFFFF;
    if (ratio < best) {
      best = ratio;
      chosen = i;
    }
  }
  return chosen;
}

int32_t scAllocBindGraph(ScCompileState* s, ScBindGraph* g) {
  ScWorkspace* ws = s->workspace;
  // Rows and nodes leave room for as many nodes again: 100 nodes give capacity 200, 7 words to a
  // row and 5600 bytes to each matrix.
  g->capacity = 2 * g->nodeCount;
  const uint32_t words = scBindRowWords(g->capacity);
  const uint32_t matrixBytes = g->capacity * words * 4;
  g->arrayCount = ws->tables[0].count;
  g->inputMappedArray = 0;
  g->arrays = nullptr;
  void* blocks[5] = {};
  const uint32_t sizes[5] = {g->capacity * static_cast<uint32_t>(sizeof(ScBindNode)), matrixBytes, matrixBytes,
                             words * 4,
                             ws->currentFile == 0 ? g->arrayCount * static_cast<uint32_t>(sizeof(ScBindArray)) : 0};
  for (uint32_t k = 0; k < 5; ++k) {
    if (sizes[k] == 0) continue;
    if (scAllocMemory(sizes[k], &blocks[k], s->options) < 0) {
      for (void*& b : blocks)
        if (b) scFreeMemory(&b, s->options);
      g->nodes = nullptr;
      g->interference = g->coRead = g->coloured = nullptr;
      return kScOutOfMemory;
    }
    std::memset(blocks[k], 0, sizes[k]);
  }
  g->nodes = static_cast<ScBindNode*>(blocks[0]);
  g->interference = static_cast<uint32_t*>(blocks[1]);
  g->coRead = static_cast<uint32_t*>(blocks[2]);
  g->coloured = static_cast<uint32_t*>(blocks[3]);
  g->arrays = static_cast<ScBindArray*>(blocks[4]);
  if (g->arrays) {
    const auto* records = static_cast<const ScIndexableArray*>(ws->tables[0].items);
    for (uint32_t i = 0; records && i < g->arrayCount; ++i) {
      const ScIndexableArray& a = records[i];
      if (!(a.flags & kArrayPlaced) || a.slot >= g->arrayCount) continue;
      ScBindArray& e = g->arrays[a.slot];
      e = ScBindArray{nullptr, a.slot, 0, a.id, a.id == -1 ? 1u : 0u};
      if (e.inputMapped) g->inputMappedArray = 1;
    }
  }
  return kScOk;
}

int32_t scFreeBindGraph(ScBindGraph* g, ScCompileState* s) {
  // The loop works on copies of the pointers, so the graph's own fields are cleared afterwards; a
  // second call then finds nothing to free.
  void* blocks[5] = {g->nodes, g->interference, g->coRead, g->coloured, g->arrays};
  for (void*& b : blocks)
    if (b) scFreeMemory(&b, s->options);
  g->nodes = nullptr;
  g->interference = g->coRead = g->coloured = nullptr;
  g->arrays = nullptr;
  return kScOk;
}

}  // namespace zticd
