// The second binding pass over register file 0: the graph of its ranges,
// the simplify and select colouring with up to 63 (15) registers of four
// components, the writing of the chosen codes into the instructions, the
// spill repair of failed ranges and the register counts of the program.
#include "compiler/registers/sc_bind_general.h"

#include <cstring>

#include "compiler/registers/sc_assign_registers.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/registers/sc_spill_repair.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

// Gives the value ranges of register file 0 their registers by graph colouring and writes the
// chosen codes into the instructions. scBindRegistersSecond drives it: one node per range, then
// interference and spill costs, then the colouring, then operand rewriting, spill repair and the
// final counts. The colouring stacks the nodes with the ordinary ones at the bottom and the
// interface ones on top, and select pops them, so the most constrained choose first. A code holds
// the component in its low two bits and the register above them. Splitting and repair work on the
// value tables, so the table pointer is fetched again after them.
constexpr uint32_t kPredicateSpilled = 0x4;     // workspace flag
// Nodes with one of these flags are pushed by rules of their own; the rest are candidates for
// simplification.
constexpr uint32_t kCandidateExcluded = kScValueGrouped | kScValueInterface | kScValueArray;
// Stands on the main stack in place of a node, for the turn of the input-mapped array.
constexpr int32_t kMarker = -1;

void setColoured(ScBindGraph* g, uint32_t i) { g->coloured[i >> 5] |= 1u << (i & 31); }
bool isInterface(const ScBindNode& n) { return (n.flags & kScValueInterface) != 0; }
uint32_t groupPosition(const ScBindNode& n) { return n.flags >> 4 & 3; }

ScMapEntry* outputEntry(ScCompileState* s, uint32_t p) {
  if (p >= kScOutputMapEntries || !(s->outputMap.header.presence >> p & 1)) return nullptr;
  return s->outputMap.entries[p];
}

bool entryUsed(const ScMapEntry* e) {
  if (!e) return false;
  for (const ScMapComponent& c : e->component)
    if (c.flags & kScComponentUsed) return true;
  return false;
}

// The only definition of `code`, -1 when none or more than one.
int32_t onlyDefinition(const ScRegFileState* t, uint32_t code) {
  // The bucket is chosen by the low 8 bits of the code, so entries of other codes share the chain
  // and are passed over.
  int32_t found = -1;
  for (int32_t e = t->heads[code & 0xFF]; e != -1; e = t->entries[e].hashNext) {
    if (t->entries[e].code != code) continue;
    if (found != -1) return -1;
    found = e;
  }
  return found;
}

bool interferes(const ScBindGraph* g, uint32_t a, uint32_t b) {
  return scBitSet(scBindRow(g->interference, g, a), b);
}

// All three areas lie in one block owned by scColourRegisterGraph. groupSeen serves twice: in
// simplify it means pushed, in select it means coloured.
struct Stacks {
  int32_t* main;
  uint32_t mainTop;
  uint32_t mainSize;
  int32_t* split;
  uint32_t splitTop;
  uint8_t* groupSeen;
  uint32_t groups;
};

void push(Stacks& k, int32_t node) {
  // A push beyond the end is dropped. The size allows two entries per node of the graph's
  // capacity, one per array and four more.
  if (k.mainTop < k.mainSize) k.main[k.mainTop++] = node;
}
void pushSplit(Stacks& k, int32_t node) {
  if (k.splitTop < kScSplitStackEntries) k.split[k.splitTop++] = node;
}
bool seen(const Stacks& k, uint32_t group) { return group < k.groups && k.groupSeen[group]; }
void markSeen(Stacks& k, uint32_t group) {
  if (group < k.groups) k.groupSeen[group] = 1;
}

// Steps 4 and 5 of the colouring: groups first, then simplification into
// the reserved bottom of the main stack.
void simplify(ScCompileState* s, ScBindGraph* g, Stacks& k, uint32_t* candidates, uint32_t colours) {
  const uint32_t n = g->nodeCount;
  const uint32_t excluded = g->arrayNodeCount + g->liveInRangeCount + g->groupedRangeCount;
  const uint32_t remaining0 = n > excluded ? n - excluded : 0;
  // Ordinary nodes get the slots below this index and so are popped last. Ten nodes with 1 array,
  // 2 live-in and 3 grouped ones reserve 4 slots, and the first group goes to index 4.
  k.mainTop = remaining0;
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t j = 0; j < n; ++j) {
    ScBindNode& d = g->nodes[j];
    // One member stands for its group, since select colours the others from it; partners of a
    // partial write are pushed one by one as well.
    if ((d.flags & kScValueGrouped) && !(d.state & kScNodeRemoved) &&
        (!seen(k, scValueGroup(d.flags)) || (d.state & kScNodePartialWritePartner))) {
      markSeen(k, scValueGroup(d.flags));
      push(k, static_cast<int32_t>(j));
      const ScValueRange& r = t->ranges[d.range];
      if ((r.flags & 1) && r.first >= 0) {
        // Looks for the entry with value flag 1, or else settles for the last of the range. If its
        // instruction reads file 0 in source 0, that source goes above the group and is coloured
        // before it.
        int32_t e = r.first;
        while (!(t->entries[e].valueFlags & 1) && t->entries[e].rangeNext != -1) e = t->entries[e].rangeNext;
        const ScMachineInstr* def = t->entries[e].def;
        if (scIsRealInstr(def) && scHasSource(def, 0) && def->sources[0].kind == 0) {
          const int32_t src = scNodeOfSourceValue(s, def, def->sources[0].registerCode);
          if (src >= 0 && !(g->nodes[src].state & kScNodeRemoved)) {
            push(k, src);
            // The mark keeps a second group with the same source from pushing it again.
            g->nodes[src].state |= kScNodeRemoved;
          }
        }
      }
    }
    if (!(d.flags & kCandidateExcluded)) candidates[j >> 5] |= 1u << (j & 31);
  }
  uint32_t reserved = 0;
  for (uint32_t remaining = remaining0; remaining != 0; --remaining) {
    int32_t best = -1;
    for (uint32_t j = 0; j < n; ++j)
      if (scBitSet(candidates, j) && (best < 0 || g->nodes[j].degree < g->nodes[best].degree))
        best = static_cast<int32_t>(j);
    if (best < 0) break;  // the range table's counts disagree with the nodes
    uint32_t chosen = static_cast<uint32_t>(best);
    // Even the lowest degree reaches the number of colours here, so no removal is sure to leave a
    // free one. The spill choice is taken instead, unless it names a node that is no candidate.
    if (g->nodes[chosen].degree >= colours) {
      chosen = scChooseSpillNode(g, kCandidateExcluded);
      if (!scBitSet(candidates, chosen)) chosen = static_cast<uint32_t>(best);
    }
    // Filled from the bottom up, so the node removed first is coloured last, when its neighbours
    // have already chosen.
    k.main[reserved++] = static_cast<int32_t>(chosen);
    scRemoveGraphNode(g, chosen);
    candidates[chosen >> 5] &= ~(1u << (chosen & 31));
  }
  // A short simplification leaves holes below the groups: close them.
  if (reserved < remaining0) {
    // With 3 of 5 reserved slots used and the top at 9, four entries move from index 5 to 3 and
    // the top becomes 7.
    std::memmove(k.main + reserved, k.main + remaining0, (k.mainTop - remaining0) * sizeof(int32_t));
    k.mainTop -= remaining0 - reserved;
  }
}

// Steps 6 and 7: arrays and interface nodes on top.
void pushInterface(ScCompileState* s, ScBindGraph* g, Stacks& k) {
  // The push order is arrays, outputs, the marker, then inputs, so select meets the inputs first
  // and the arrays after the outputs. An array is represented by its first chained node.
  if (g->arrayNodeCount != 0) {
    s->programFlags |= kScHasArraysFlag;
    for (uint32_t a = 0; a < g->arrayCount; ++a)
      if (!g->arrays[a].inputMapped && g->arrays[a].firstNode)
        push(k, static_cast<int32_t>(g->arrays[a].firstNode - g->nodes));
  }
  for (uint32_t j = 0; j < g->nodeCount; ++j)
    if (isInterface(g->nodes[j]) && scInOutputBlock(g->nodes[j].registerCode)) push(k, static_cast<int32_t>(j));
  if (g->inputMappedArray) push(k, kMarker);
  for (uint32_t pass = 0; pass < 2; ++pass)
    for (uint32_t j = 0; j < g->nodeCount; ++j) {
      // The second pass pushes the inputs that are sources of output copies, which puts them on
      // the very top.
      const ScBindNode& n = g->nodes[j];
      const bool copySource = (n.state & kScNodeOutputCopySource) != 0;
      if (isInterface(n) && scInInputBlock(n.registerCode) && copySource == (pass == 1)) push(k, static_cast<int32_t>(j));
    }
}

// The group members of node i (i alone when it is not grouped).
void membersOf(const ScBindGraph* g, uint32_t i, int32_t out[4]) {
  if (g->nodes[i].flags & kScValueGrouped) {
    scFindGroupNodes(g, scValueGroup(g->nodes[i].flags), out);
    return;
  }
  out[0] = static_cast<int32_t>(i);
  // Callers treat -1 as an empty place in the group.
  out[1] = out[2] = out[3] = -1;
}

// Step 9's handling of a split request for node `target`; 0, a stop (1)
// or the failure code.
int32_t handleSplit(ScCompileState* s, ScBindGraph* g, Stacks& k, int32_t d, uint32_t target) {
  // The popped entry can be the marker, which has no node to look at.
  const bool dInterface = d >= 0 && isInterface(g->nodes[d]);
  if (g->nodes[target].flags & kScValueExtraComponents) {
    int32_t members[4];
    membersOf(g, target, members);
    const int32_t r = scExpandGroupInstructions(s, g, members);
    if (r < 0) return r;
    // The flags are read again because the expansion can dissolve the group. An interface node
    // goes on to the range split below even after an expansion.
    if (!isInterface(g->nodes[target])) {
      if (g->nodes[target].flags & kScValueGrouped) {
        push(k, d);
      } else {
        // The members found before the expansion dissolved the group.
        for (int32_t m : members)
          if (m >= 0) pushSplit(k, m);
      }
      return kScOk;
    }
  }
  // The entry goes back first and the new node above it, so the new node is coloured before the
  // retry. For an interface entry the new node waits on the split stack until the interface and
  // grouped nodes are done.
  const int32_t fresh = scSplitRange(s, g, g->nodes[target].range);
  if (fresh < 0) return fresh;
  push(k, d);
  if (dInterface)
    pushSplit(k, fresh);
  else
    push(k, fresh);
  return kScOk;
}

// Step 9: pops and colours until both stacks are empty.
int32_t select(ScCompileState* s, ScBindGraph* g, Stacks& k, uint32_t colours) {
  // From here on a mark means that the colours of the whole group are set.
  std::memset(k.groupSeen, 0, k.groups);
  g->failedCount = 0;
  uint32_t splits = 0;
  const ScRegFileState* t = scCurrentTables(s);
  while (k.mainTop > 0 || k.splitTop > 0) {
    int32_t d;
    // Split nodes are taken as soon as an ordinary node tops the main stack, thus after groups and
    // interface nodes but before the ordinary ones.
    const bool ordinaryTop = k.mainTop > 0 && k.main[k.mainTop - 1] != kMarker &&
                             !(g->nodes[k.main[k.mainTop - 1]].flags & (kScValueGrouped | kScValueInterface));
    if (k.splitTop > 0 && ordinaryTop)
      d = k.split[--k.splitTop];
    else if (k.mainTop > 0)
      d = k.main[--k.mainTop];
    else
      d = k.split[--k.splitTop];
    // scChooseRegister may replace the node: with a split request it names the one to split.
    int32_t chosen = d;
    uint32_t split = 0;
    const uint32_t ok = scChooseRegister(s, g, &chosen, colours, &split);
    if (split) {
      // Each request puts work back on the stacks, so their number is held below the node count.
      if (++splits >= g->nodeCount) break;
      const int32_t r = handleSplit(s, g, k, d, static_cast<uint32_t>(chosen));
      if (r < 0) return r;
      t = scCurrentTables(s);
      continue;
    }
    // The marker has no group to spread a colour to, so at most a failure is recorded.
    if (d == kMarker || chosen < 0) {
      if (!ok && chosen >= 0) {
        g->nodes[chosen].state |= kScNodeFailed;
        ++g->failedCount;
      }
      continue;
    }
    ScBindNode& n = g->nodes[chosen];
    const bool grouped = (n.flags & kScValueGrouped) != 0;
    int32_t members[4] = {-1, -1, -1, -1};
    if (grouped) scFindGroupNodes(g, scValueGroup(n.flags), members);
    const uint32_t i = groupPosition(n);
    if (ok) {
      if (grouped && !seen(k, scValueGroup(n.flags))) {
        markSeen(k, scValueGroup(n.flags));
        const uint32_t c = static_cast<uint32_t>(n.colour);
        for (uint32_t l = 0; l < 4; ++l) {
          if (members[l] < 0) continue;
          // The group stays in one register and its components rotate. If position 1 received 14,
          // positions 0, 2 and 3 get 13, 15 and 12.
          g->nodes[members[l]].colour = static_cast<int32_t>((c & ~3u) | ((c + l - i) & 3u));
          setColoured(g, static_cast<uint32_t>(members[l]));
        }
      }
      continue;
    }
    n.state |= kScNodeFailed;
    ++g->failedCount;
    if (!grouped) continue;
    // A group fails as a whole. Its members keep their relative components in boundComponent,
    // rotated in the same way as colours, and the chosen node is not counted twice.
    const uint32_t c = t->ranges[n.range].boundComponent;
    for (uint32_t l = 0; l < 4; ++l) {
      if (members[l] < 0) continue;
      ScBindNode& m = g->nodes[members[l]];
      if (members[l] != chosen) {
        m.state |= kScNodeFailed;
        ++g->failedCount;
      }
      t->ranges[m.range].boundComponent = (c + l - i) & 3u;
    }
  }
  return kScOk;
}

// The hardware register count of the output map (step 10).
void countOutputs(ScCompileState* s) {
  uint32_t sum = 0;
  for (uint32_t p = 0; p < kScOutputMapEntries; ++p)
    if (entryUsed(outputEntry(s, p))) sum += scIsGeometryProgram(s) ? 1 : 4;
  s->outputMap.header.componentCount = static_cast<uint16_t>(sum);
  // Three used outputs count as 12 components, or in a geometry program as 3, rounded to 4.
  s->outputMap.header.roundedComponentCount = static_cast<uint16_t>((sum + 3) & ~3u);
}

void finish(ScCompileState* s, ScBindGraph* g) {
  scFreeFunctionTables(s);
  // Exits before the graph was allocated arrive with null nodes.
  if (g->nodes) scFreeBindGraph(g, s);
  ScWorkspace* ws = s->workspace;
  if (ws->outputCopies) {
    void* p = ws->outputCopies;
    scFreeMemory(&p, s->options);
    // Cleared because scIsInputUsedByOutputTable takes a null table as no copies.
    ws->outputCopies = nullptr;
  }
}

// Step 4: the nodes and the arrays' chains.
void setUpNodes(ScCompileState* s, ScBindGraph* g) {
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t i = 0; i < g->nodeCount; ++i) {
    scInitBindNode(s, g, i);
    const ScValueRange& r = t->ranges[i];
    if (r.first < 0) continue;
    const ScValueEntry& first = t->entries[r.first];
    if (!(first.flags & kScValueArray)) continue;
    const uint32_t a = scValueGroup(first.flags);
    if (!g->arrays || a >= g->arrayCount) continue;
    // Each node is put at the head of the chain, so firstNode ends as the member with the highest
    // number. The total kept here is what simplify subtracts from the node count.
    g->nodes[i].nextInArray = g->arrays[a].firstNode;
    g->arrays[a].firstNode = &g->nodes[i];
    ++g->arrays[a].nodeCount;
    ++g->arrayNodeCount;
  }
}

}  // namespace

uint32_t scInputMapEntryOf(const ScCompileState* s, uint32_t reg) {
  if (reg < 32) return reg;
  const auto* records = reinterpret_cast<const ScSampleInputRecord*>(s->inputRecords);
  for (uint32_t i = 0; records && i < s->inputRecordCount; ++i)
    if (records[i].recordNumber == reg) return 32 + i;
  return reg;
}

uint32_t scIsInputUsedByOutputTable(ScCompileState* s, uint32_t reg) {
  const ScOutputCopyTable* table = s->workspace->outputCopies;
  if (!table) return 0;
  // Sources are component codes, so the component bits are removed before the register is
  // compared.
  for (const ScOutputCopy& c : table->records)
    if (c.used && scInInputBlock(c.source) && ((c.source & ~3u) - kScInputMapBase) / 4 == reg) return 1;
  return 0;
}

void scShareOutputWithInput(ScCompileState* s, ScBindGraph* g) {
  // An output may take over an input's register when each of its used components is made from the
  // same component of that one input and their ranges do not interfere.
  if (scIsGeometryProgram(s)) return;
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t o = 0; o < kScOutputMapEntries; ++o) {
    ScMapEntry* out = outputEntry(s, o);
    if (!entryUsed(out)) continue;
    int32_t input = -1;
    bool shared = true;
    int32_t nodes[4] = {-1, -1, -1, -1};
    for (uint32_t c = 0; c < 4 && shared; ++c) {
      if (!(out->component[c].flags & kScComponentUsed)) continue;
      // Counts as refused until the component passes every test, so each break below leaves the
      // output without sharing.
      shared = false;
      // With several definitions one instruction could not vouch for the value, so exactly one is
      // required.
      const int32_t e = onlyDefinition(t, scOutputMapCode(o, c));
      if (e < 0 || t->entries[e].range < 0) break;
      const ScMachineInstr* def = t->entries[e].def;
      if (!scIsRealInstr(def) || def->result.kind != 0) break;
      const uint32_t field = def->opcodeWord & 0x3FFF;
      if (field >= 0x1800 && field <= 0x1BFF && (def->conditionCode == 0 || def->conditionCode == 7)) break;
      const int32_t outNode = t->ranges[t->entries[e].range].node;
      nodes[c] = outNode;
      int32_t noted = -1;
      for (uint32_t k = 0; k < 3 && noted < 0; ++k) {
        const ScMachineOperand& src = def->sources[k];
        if (!scHasSource(def, k) || src.kind != 0 || !scInInputBlock(src.registerCode) || (src.registerCode & 3) != c)
          continue;
        const int32_t inNode = scNodeOfSourceValue(s, def, src.registerCode);
        if (outNode < 0 || inNode < 0 || interferes(g, static_cast<uint32_t>(outNode), static_cast<uint32_t>(inNode)))
          continue;
        noted = static_cast<int32_t>((src.registerCode - kScInputMapBase) / 4);
      }
      // All components have to agree: one fed by input 2 and the next by input 3 end the attempt.
      if (noted < 0 || (input >= 0 && noted != input)) break;
      input = noted;
      shared = true;
    }
    // An input that the copy table still reads keeps its register to itself.
    if (!shared || input < 0 || scIsInputUsedByOutputTable(s, static_cast<uint32_t>(input))) continue;
    const uint32_t entry = scInputMapEntryOf(s, static_cast<uint32_t>(input));
    const ScMapEntry* in = entry < kScInputMapEntries ? s->inputMap.entries[entry] : nullptr;
    if (!in) continue;
    for (uint32_t c = 0; c < 4; ++c) {
      if (!(out->component[c].flags & kScComponentUsed)) continue;
      // The map entry and the node get the same code before any stack is built, so the output's
      // colour is known when select starts.
      out->component[c].link = in->component[c].link;
      if (nodes[c] >= 0) {
        g->nodes[nodes[c]].colour = in->component[c].link;
        setColoured(g, static_cast<uint32_t>(nodes[c]));
      }
    }
  }
}

int32_t scColourRegisterGraph(ScCompileState* s, ScBindGraph* g, uint32_t colours) {
  // Sizes follow the capacity and not the node count, because splits add nodes during select.
  const uint32_t words = scBindRowWords(g->capacity);
  const uint32_t matrixBytes = g->capacity * words * 4;
  const uint32_t mainSize = 2 * g->capacity + g->arrayCount + 4;
  const uint32_t groups = s->workspace->groupCounter + 1;
  // One block holds the main stack, the split stack and a byte per group. The 4 extra bytes of the
  // others keep a request from being zero.
  const uint32_t sizes[4] = {mainSize * 4 + kScSplitStackEntries * 4 + groups, matrixBytes + 4, matrixBytes + 4,
                             words * 4 + 4};
  void* blocks[4] = {};
  for (uint32_t i = 0; i < 4; ++i)
    if (scAllocMemory(sizes[i], &blocks[i], s->options) < 0) {
      // The array starts out null, so only the blocks obtained so far are released.
      for (void*& b : blocks)
        if (b) scFreeMemory(&b, s->options);
      return kScOutOfMemory;
    }
  std::memset(blocks[0], 0, sizes[0]);
  Stacks k{};
  k.main = static_cast<int32_t*>(blocks[0]);
  k.mainSize = mainSize;
  k.split = k.main + mainSize;
  k.groupSeen = reinterpret_cast<uint8_t*>(k.split + kScSplitStackEntries);
  k.groups = groups;
  // Has to come before the sharing step, which stores colours that this reset would wipe out.
  for (uint32_t i = 0; i < g->capacity; ++i) {
    g->nodes[i].state &= ~kScNodeRemoved;
    g->nodes[i].colour = -1;
  }
  scShareOutputWithInput(s, g);
  auto* workInterference = static_cast<uint32_t*>(blocks[1]);
  auto* workCoRead = static_cast<uint32_t*>(blocks[2]);
  auto* candidates = static_cast<uint32_t*>(blocks[3]);
  if (matrixBytes) {
    std::memcpy(workInterference, g->interference, matrixBytes);
    std::memcpy(workCoRead, g->coRead, matrixBytes);
  }
  std::memset(candidates, 0, words * 4 + 4);
  uint32_t* ownInterference = g->interference;
  uint32_t* ownCoRead = g->coRead;
  // Simplification takes nodes out of the graph, so it is given copies of both matrices.
  g->interference = workInterference;
  g->coRead = workCoRead;
  simplify(s, g, k, candidates, colours);
  pushInterface(s, g, k);
  // select needs the full neighbour relation again, including that of the removed nodes.
  g->interference = ownInterference;
  g->coRead = ownCoRead;
  const int32_t r = select(s, g, k, colours);
  for (void*& b : blocks) scFreeMemory(&b, s->options);
  if (r < 0) return r;
  // Here kScNotImplemented means that some nodes found no register; the caller answers with spill
  // repair and not with an abort.
  return g->failedCount ? kScNotImplemented : kScOk;
}

void scBindRangeOperands(ScCompileState* s, uint32_t range, uint32_t v) {
  const ScRegFileState* t = scCurrentTables(s);
  const ScValueRange& r = t->ranges[range];
  if (r.first < 0) return;
  uint32_t entryCode = t->entries[r.first].code;
  for (int32_t e = r.first; e != -1; e = t->entries[e].rangeNext) {
    const ScValueEntry& en = t->entries[e];
    if (!scIsRealInstr(en.def)) break;
    entryCode = en.code;
    ScMachineResult& res = en.def->result;
    // An instruction can define another component of the same register as its result code; the
    // offset is kept below.
    if (res.kind != 0 || (res.registerCode & ~3u) != (en.code & ~3u)) continue;
    // With entry code 9, result code 8 and v = 22 the result becomes 21, one component before v as
    // it was before the entry.
    res.registerCode = res.registerCode == en.code ? v : (v & ~3u) | ((res.registerCode - en.code + v) & 3u);
    // The changed kind also protects the operand: a later range skips it and cannot rewrite the
    // new code.
    res.kind = kScBoundOperandKind;
  }
  const bool whole = scIsGeometryProgram(s);
  for (int32_t l = r.firstUse; l != -1; l = t->links[l].nextUse) {
    ScMachineInstr* m = t->links[l].reader;
    if (m == scOutsideProgram()) break;
    if (!scIsRealInstr(m)) continue;
    // Such an instruction also reads its old result, so the result is renamed here if its own
    // definition has not done so.
    if ((m->opcodeWord & kScOpKeepsUnwritten) && m->result.kind == 0 && m->result.registerCode == entryCode) {
      m->result.registerCode = v;
      m->result.kind = kScBoundOperandKind;
    }
    for (uint32_t k = 0; k < 3; ++k) {
      ScMachineOperand& src = m->sources[k];
      if (!scHasSource(m, k) || src.kind != 0) continue;
      // A geometry source names its components in the selector; in other programs the code itself
      // does, so every component passes.
      const uint32_t reads = whole ? scSwizzleToMask(src.selector) : 15u;
      if (!(reads & r.componentMask)) continue;
      if (src.registerCode == entryCode) {
        src.registerCode = v;
        src.kind = kScBoundOperandKind;
      } else if ((src.registerCode & ~3u) == (entryCode & ~3u) && m->scalarComponent != 0 &&
                 ((entryCode - src.registerCode) & 3u) <= m->scalarComponent) {
        // A word of several components reads the entry as a later
        // component of the run this source names; a run of the same
        // register that does not reach the entry (another source reads
        // it) is bound by its own range.
        src.registerCode = (v & ~3u) | ((src.registerCode - entryCode + v) & 3u);
        // With entry 10, source 8 and v = 22 the distance is 2, so a scalarComponent of 2 or more
        // reaches the entry and the source becomes 20.
        src.kind = kScBoundOperandKind;
      }
    }
  }
}

int32_t scBindRegistersSecond(ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  scSelectRegisterFile(s, 0);
  // Spill code of the predicate pass has changed the program, so the old tables no longer describe
  // it and are built anew.
  if (ws->flags & kPredicateSpilled) {
    scReleaseValueLists(s);
    scFreeFunctionTables(s);
    const int32_t r = scRebuildFile0Tables(s);
    if (r < 0) return r;
  }
  s->spillCounter = 0;
  ScBindGraph g{};
  const ScRegFileState* t = scCurrentTables(s);
  if (t->entryCount == 0) {
    finish(s, &g);
    return kScOk;
  }
  // One node per range with the same number, which setUpNodes relies on.
  g.nodeCount = t->rangeCount;
  g.groupedRangeCount = t->groupedRangeCount;
  g.liveInRangeCount = t->liveInRangeCount;
  if (scAllocBindGraph(s, &g) < 0) {
    finish(s, &g);
    return kScOutOfMemory;
  }
  setUpNodes(s, &g);
  // Each step uses the nodes set up before it; after a failure the remaining ones are skipped and
  // the code leaves through the common exit below.
  int32_t r = scAssignMapRegisters(s) < 0 ? kScOutOfMemory : kScOk;
  if (r == kScOk) {
    if (s->programFlags & kScAssignOutputsFlag) scAssignOutputRegisters(s);
    scFillCoReadMatrix(s, &g);
    r = scBuildInterference(s, &g);
  }
  if (r == kScOk) r = scEstimateSpillCosts(s, &g, kScSpillMoveWord);
  const uint32_t colours = scIsGeometryProgram(s) ? kScGeometryColours : kScGeneralColours;
  int32_t coloured = r;
  if (r == kScOk) coloured = scColourRegisterGraph(s, &g, colours);
  if (coloured < 0 && coloured != kScNotImplemented) {
    finish(s, &g);
    return coloured;
  }
  t = scCurrentTables(s);
  for (uint32_t i = 0; i < g.nodeCount; ++i) {
    const ScBindNode& n = g.nodes[i];
    // Failed nodes are left with their unbound operands for scRepairSpills, which therefore runs
    // after this loop.
    if (n.colour >= 0 && !(n.state & kScNodeFailed)) scBindRangeOperands(s, n.range, static_cast<uint32_t>(n.colour));
  }
  if (coloured == kScNotImplemented && scRepairSpills(s, &g) != 0) {
    finish(s, &g);
    return kScOutOfMemory;
  }
  t = scCurrentTables(s);
  uint32_t count = 0;
  for (uint32_t i = 0; i < g.nodeCount; ++i) {
    const ScBindNode& n = g.nodes[i];
    ScValueRange& range = t->ranges[n.range];
    // Done after the repair, since it overwrites the component that select stored for failed
    // groups.
    range.boundComponent = static_cast<uint32_t>(n.colour) & 3u;
    range.boundRegister = static_cast<uint32_t>(n.colour);
    // Rounded up to whole registers: colour 13 gives 16 components and colour 16 gives 20.
    if (n.colour >= 0 && count <= static_cast<uint32_t>(n.colour)) count = (static_cast<uint32_t>(n.colour) + 4) & ~3u;
  }
  // Registers used by spill code can lie above the highest colour and have to be counted too.
  if (ws->spillHighWater > count) count = (ws->spillHighWater + 3) & ~3u;
  s->tempComponents = static_cast<uint16_t>(count);
  countOutputs(s);
  finish(s, &g);
  return kScOk;
}

}  // namespace zticd
