// The register choice of the second binding pass: a component code for an
// indexable-array, input, output, grouped or plain node, honouring the
// colours of its interference neighbours and the lanes its co-read
// neighbours already read, or a failure, or the request to split a node.
#include <cstring>

#include "compiler/registers/sc_bind_general.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

void setColoured(ScBindGraph* g, uint32_t i) { g->coloured[i >> 5] |= 1u << (i & 31); }
bool isColoured(const ScBindGraph* g, uint32_t i) { return scBitSet(g->coloured, i) && g->nodes[i].colour >= 0; }

template <typename F>
void forEachNeighbour(const ScBindGraph* g, const uint32_t* matrix, uint32_t i, F f) {
  const uint32_t words = scBindRowWords(g->capacity);
  const uint32_t* row = scBindRow(const_cast<uint32_t*>(matrix), g, i);
  for (uint32_t w = 0; w < words; ++w)
    for (uint32_t bits = row[w]; bits; bits &= bits - 1) f(32 * w + static_cast<uint32_t>(__builtin_ctz(bits)));
}

// Registers taken in each lane by the coloured interference neighbours.
struct Taken {
  uint64_t lanes[4];
};

void markTaken(Taken& t, int32_t colour) {
  if (colour < 0 || colour >= 256) return;
  t.lanes[colour & 3] |= uint64_t{1} << (colour >> 2);
}

Taken takenBy(const ScBindGraph* g, uint32_t i) {
  Taken t{};
  forEachNeighbour(g, g->interference, i, [&](uint32_t j) {
    if (isColoured(g, j)) markTaken(t, g->nodes[j].colour);
  });
  return t;
}

bool full(const Taken& t, uint32_t lane, uint32_t colours) {
  const uint64_t all = colours >= 64 ? ~uint64_t{0} : (uint64_t{1} << colours) - 1;
  return (t.lanes[lane] & all) == all;
}

// 4 x r + lane of the lowest free register r, `end` when none is below it.
uint32_t firstFree(const Taken& t, uint32_t lane, uint32_t end) {
  for (uint32_t r = 0; r < 64; ++r)
    if (!(t.lanes[lane] >> r & 1)) return 4 * r + lane < end ? 4 * r + lane : end;
  return end;
}

bool reads(const ScMachineInstr* m, const ScRegFileState* t, const ScValueRange& r) {
  for (int32_t l = r.firstUse; l != -1; l = t->links[l].nextUse)
    if (t->links[l].reader == m) return true;
  return false;
}

// The co-read lanes node m may not take (bit per lane). `failedToo`: a
// failed neighbour counts with the bound component of its range.
uint32_t coReadLanes(ScCompileState* s, const ScBindGraph* g, uint32_t m, bool failedToo) {
  const ScRegFileState* t = scCurrentTables(s);
  const ScBindNode& mn = g->nodes[m];
  uint32_t flags = 0;
  forEachNeighbour(g, g->coRead, m, [&](uint32_t k) {
    const ScBindNode& kn = g->nodes[k];
    const bool failed = (kn.state & kScNodeFailed) != 0;
    if (!isColoured(g, k) && !(failedToo && failed)) return;
    const uint32_t lane = isColoured(g, k) ? static_cast<uint32_t>(kn.colour) & 3u : t->ranges[kn.range].boundComponent & 3u;
    const ScValueRange& kr = t->ranges[kn.range];
    const ScMachineInstr* head = kr.firstUse >= 0 ? t->links[kr.firstUse].reader : nullptr;
    if ((mn.state & kScNodePartialWritePartner) && (kn.state & kScNodePartialWritePartner) && scIsRealInstr(head) &&
        (head->opcodeWord & kScOpKeepsUnwritten)) {
      for (int32_t l = kr.firstUse; l != -1; l = t->links[l].nextUse) {
        const ScMachineInstr* x = t->links[l].reader;
        if (!scIsRealInstr(x) || !reads(x, t, t->ranges[mn.range])) continue;
        uint32_t tc, oc;
        if (x->result.registerCode == mn.registerCode) {
          tc = kn.registerCode;
          oc = x->sources[0].registerCode;
        } else {
          tc = x->sources[0].registerCode;
          oc = mn.registerCode;
        }
        if (tc != oc) flags |= 1u << ((lane + ((tc - oc) & 3u)) & 3u);
      }
      return;
    }
    flags |= 1u << lane;
  });
  return flags;
}

uint32_t firstLaneWithout(uint32_t flags, uint32_t none) {
  for (uint32_t c = 0; c < 4; ++c)
    if (!(flags >> c & 1)) return c;
  return none;
}

ScMapEntry* inputEntry(ScCompileState* s, uint32_t e) {
  return e < kScInputMapEntries ? s->inputMap.entries[e] : nullptr;
}

uint32_t requestSplit(int32_t* node, uint32_t target, uint32_t* split) {
  *node = static_cast<int32_t>(target);
  *split = 1;
  return 0;
}

uint32_t chooseGeometryInput(ScCompileState* s, ScBindGraph* g, uint32_t d, uint32_t end, int32_t* node,
                             uint32_t* split) {
  ScBindNode& n = g->nodes[d];
  const uint32_t entry = (n.registerCode & ~0xE0u) - kScInputMapBase;
  const uint32_t vertex = n.registerCode >> 5 & 7;
  const ScMapEntry* e = inputEntry(s, entry);
  if (!e) return 0;
  const int32_t hw = e->component[0].link;
  bool clash = false;
  forEachNeighbour(g, g->coRead, d, [&](uint32_t k) {
    if (isColoured(g, k) && (static_cast<uint32_t>(g->nodes[k].colour) & 3u) == (static_cast<uint32_t>(hw) & 3u))
      clash = true;
  });
  if (clash) return requestSplit(node, d, split);
  const uint32_t colour = uint32_t{s->inputMap.header.roundedComponentCount} * vertex + static_cast<uint32_t>(hw);
  n.colour = static_cast<int32_t>(colour);
  setColoured(g, d);
  return colour < end || colour >= 64 ? 1 : 0;
}

uint32_t chooseOutput(ScCompileState* s, ScBindGraph* g, uint32_t d, uint32_t colours) {
  ScBindNode& n = g->nodes[d];
  const bool whole = scIsGeometryProgram(s);
  const uint32_t entry = whole ? n.registerCode - kScOutputMapBase : (n.registerCode - kScOutputMapBase) / 4;
  const uint32_t record = whole ? 0 : n.registerCode & 3u;
  ScMapEntry* e = entry < kScOutputMapEntries ? s->outputMap.entries[entry] : nullptr;
  ScRegFileState* t = scCurrentTables(s);
  if (!e) {
    t->ranges[n.range].boundComponent = n.registerCode & 3u;
    return 0;
  }
  ScMapComponent& rec = e->component[record];
  if (rec.link == -1) {
    const ScOutputCopyTable* copies = s->workspace->outputCopies;
    int32_t first = -1;
    for (uint32_t c = 0; copies && c < 4 && 4 * entry + c < kScOutputCopies && first < 0; ++c)
      if (copies->records[4 * entry + c].used) first = static_cast<int32_t>(c);
    if (first >= 0) {
      const uint32_t source = copies->records[4 * entry + static_cast<uint32_t>(first)].source;
      int32_t hw = -1;
      if (whole) {
        const ScMapEntry* in = inputEntry(s, (source & ~0xE0u) - kScInputMapBase);
        if (in) hw = in->component[0].link;
      } else {
        const ScMapEntry* in = inputEntry(s, scInputMapEntryOf(s, ((source & ~3u) - kScInputMapBase) / 4));
        if (in) {
          const uint32_t h = static_cast<uint32_t>(in->component[0].link);
          hw = static_cast<int32_t>((h & ~3u) | ((h + source) & 3u));
        }
      }
      if (hw >= 0) rec.link = hw;
    }
  }
  if (rec.link != -1) {
    n.colour = rec.link;
    setColoured(g, d);
    return 1;
  }
  Taken taken{};
  const uint32_t low = whole ? n.registerCode : n.registerCode & ~3u;
  const uint32_t high = whole ? n.registerCode : low + 3;
  for (uint32_t j = 0; j < g->nodeCount; ++j) {
    if (g->nodes[j].registerCode < low || g->nodes[j].registerCode > high) continue;
    for (uint32_t k = 0; k < g->nodeCount; ++k) {
      if (!isColoured(g, k)) continue;
      const bool outputInterface = (g->nodes[k].flags & kScValueInterface) && scInOutputBlock(g->nodes[k].registerCode);
      if (outputInterface || scBitSet(scBindRow(g->interference, g, j), k)) markTaken(taken, g->nodes[k].colour);
    }
  }
  if (whole) {
    for (uint32_t f = 0; f / 4 < colours; ++f)
      if (!(taken.lanes[f & 3] >> (f / 4) & 1)) {
        n.colour = rec.link = static_cast<int32_t>(f);
        setColoured(g, d);
        return 1;
      }
  } else {
    for (uint32_t r = 0; r < colours; ++r) {
      bool free = true;
      for (uint32_t c = 0; c < 4; ++c) free = free && !(taken.lanes[c] >> r & 1);
      if (!free) continue;
      for (uint32_t c = 0; c < 4; ++c) e->component[c].link = static_cast<int32_t>(4 * r + c);
      n.colour = static_cast<int32_t>(4 * r + (n.registerCode & 3u));
      setColoured(g, d);
      return 1;
    }
  }
  t->ranges[n.range].boundComponent = n.registerCode & 3u;
  return 0;
}

uint32_t chooseArray(ScCompileState* s, ScBindGraph* g, uint32_t d) {
  ScBindArray* array = nullptr;
  for (uint32_t a = 0; a < g->arrayCount && !array; ++a)
    if (g->arrays[a].firstNode == &g->nodes[d]) array = &g->arrays[a];
  if (!array) return 0;
  auto* record = const_cast<ScIndexableArray*>(scFindIndexableArray(s, array->identifier));
  uint32_t high = s->arrayRegisterHigh;
  const uint32_t space = kScIndexableArrayBase + 256 * array->arrayNumber;
  if (array->inputMapped) {
    uint32_t lowest = 0xFFFFFFFF;
    for (ScBindNode* n = array->firstNode; n; n = n->nextInArray) {
      const ScMapEntry* e = inputEntry(s, ((n->registerCode & ~3u) - space) / 4);
      if (!e) continue;
      n->colour = e->component[n->registerCode & 3u].link;
      const uint32_t c = static_cast<uint32_t>(n->colour);
      if (c > high) high = c;
      if (c < lowest) lowest = c;
      setColoured(g, static_cast<uint32_t>(n - g->nodes));
    }
    if (record && lowest != 0xFFFFFFFF) record->base = lowest & ~3u;
    high = (high + 3) & ~3u;
  } else {
    const uint32_t count = record ? record->size : 0;
    const uint32_t base = scFindFreeRegisterBlock(g, array, count);
    if (record) record->base = base;
    if (count && base + 4 * count - 1 > high) high = base + 4 * count - 1;
    for (ScBindNode* n = array->firstNode; n; n = n->nextInArray) {
      n->colour = static_cast<int32_t>(n->registerCode - space + base);
      setColoured(g, static_cast<uint32_t>(n - g->nodes));
    }
  }
  s->arrayRegisterHigh = static_cast<uint8_t>(high > 255 ? 255 : high);
  return 1;
}

uint32_t chooseGroup(ScCompileState* s, ScBindGraph* g, uint32_t d, uint32_t end, int32_t* node, uint32_t* split) {
  ScBindNode& n = g->nodes[d];
  int32_t members[4];
  scFindGroupNodes(g, scValueGroup(n.flags), members);
  const uint32_t width = n.flags >> 6 & 7;
  Taken taken[4] = {};
  uint32_t flags[4] = {};
  for (uint32_t p = 0; p < 4; ++p) {
    if (members[p] < 0) continue;
    taken[p] = takenBy(g, static_cast<uint32_t>(members[p]));
    flags[p] = coReadLanes(s, g, static_cast<uint32_t>(members[p]), false);
  }
  for (uint32_t p = 0; p < 4; ++p)
    if (members[p] >= 0 && flags[p] == 15) return requestSplit(node, static_cast<uint32_t>(members[p]), split);
  const uint32_t positions = width > 4 ? 4 : (width == 0 ? 1 : width);
  bool placement = false;
  int32_t remembered = -1;
  for (uint32_t i = 0; i < end; ++i) {
    bool free = true, clear = true;
    for (uint32_t p = 0; p < positions; ++p) {
      if (members[p] < 0) continue;
      const uint32_t lane = (i + p) & 3u;
      if (taken[p].lanes[lane] >> (i >> 2) & 1) {
        free = false;
        continue;
      }
      if (flags[p] >> lane & 1) {
        clear = false;
        remembered = members[p];
      }
    }
    if (!free) continue;
    placement = true;
    if (!clear) continue;
    for (uint32_t p = 0; p < 4; ++p) {
      if (members[p] < 0) continue;
      g->nodes[members[p]].colour = static_cast<int32_t>((i & ~3u) | ((i + p) & 3u));
      setColoured(g, static_cast<uint32_t>(members[p]));
    }
    return 1;
  }
  if (placement && remembered >= 0) return requestSplit(node, static_cast<uint32_t>(remembered), split);
  ScValueRange& r = scCurrentTables(s)->ranges[n.range];
  r.boundComponent = firstLaneWithout(flags[n.flags >> 4 & 3], r.boundComponent);
  return 0;
}

uint32_t choosePlain(ScCompileState* s, ScBindGraph* g, uint32_t d, uint32_t colours, int32_t* node,
                     uint32_t* split) {
  ScBindNode& n = g->nodes[d];
  const uint32_t end = 4 * colours;
  const Taken taken = takenBy(g, d);
  const uint32_t flags = coReadLanes(s, g, d, true);
  ScValueRange& r = scCurrentTables(s)->ranges[n.range];
  bool allFull = true;
  for (uint32_t c = 0; c < 4; ++c) allFull = allFull && full(taken, c, colours);
  if (allFull) {
    if (flags == 15) return requestSplit(node, d, split);
    r.boundComponent = firstLaneWithout(flags, r.boundComponent);
    return 0;
  }
  uint32_t h = end;
  for (uint32_t c = 0; c < 4; ++c)
    if (!(flags >> c & 1)) {
      const uint32_t f = firstFree(taken, c, end);
      if (f < h) h = f;
    }
  if (h != end) {
    n.colour = static_cast<int32_t>(h);
    setColoured(g, d);
    return 1;
  }
  uint32_t fullFree = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (!(flags >> c & 1) && full(taken, c, colours)) ++fullFree;
  const bool splitCopy = (n.state & kScNodeSplitCopy) != 0;
  if (fullFree < 3 && !splitCopy) return requestSplit(node, d, split);
  if (flags == 15 && splitCopy) return requestSplit(node, d, split);
  r.boundComponent = firstLaneWithout(flags, r.boundComponent);
  return 0;
}

// The live-in value of `code`, -1 none.
int32_t liveInValue(const ScRegFileState* t, uint32_t code) {
  for (int32_t e = t->heads[code & 0xFF]; e != -1; e = t->entries[e].hashNext)
    if (t->entries[e].code == code && t->entries[e].def == scOutsideProgram()) return e;
  return -1;
}

uint32_t coloredCoReadLanes(const ScBindGraph* g, uint32_t i) {
  uint32_t lanes = 0;
  forEachNeighbour(g, g->coRead, i, [&](uint32_t k) {
    if (isColoured(g, k)) lanes |= 1u << (static_cast<uint32_t>(g->nodes[k].colour) & 3u);
  });
  return lanes;
}

}  // namespace

uint32_t scRegisterBlockIsFree(uint32_t start, const uint32_t mask[8], uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t b = start + 4 * i; b < start + 4 * i + 4; ++b)
      if (b >= 256 || (mask[b >> 5] >> (b & 31) & 1)) return 0;
  return 1;
}

uint32_t scFindFreeRegisterBlock(const ScBindGraph* g, const ScBindArray* array, uint32_t count) {
  uint32_t mask[8] = {};
  for (const ScBindNode* n = array->firstNode; n; n = n->nextInArray)
    forEachNeighbour(g, g->interference, static_cast<uint32_t>(n - g->nodes), [&](uint32_t k) {
      const int32_t c = g->nodes[k].colour;
      if (isColoured(g, k) && c < 256) mask[c >> 5] |= 1u << (c & 31);
    });
  for (uint32_t b = 0; b < 256; b += 4)
    if (scRegisterBlockIsFree(b, mask, count)) return b;
  return 256;
}

uint32_t scChooseInputRegister(ScCompileState* s, ScBindGraph* g, uint32_t d, uint32_t x) {
  const uint32_t c = x & 3u;
  ScMapEntry* e = inputEntry(s, scInputMapEntryOf(s, (x - kScInputMapBase) / 4));
  if (!e) return 0;
  g->nodes[d].colour = e->component[c].link;
  setColoured(g, d);
  if (!(coloredCoReadLanes(g, d) >> c & 1)) return 1;
  if (s->version >> 16 == kScKindVertex) return 0;
  if ((s->workspace->outputCopies && (g->nodes[d].state & kScNodeOutputCopySource)) || g->inputMappedArray) return 0;
  const ScRegFileState* t = scCurrentTables(s);
  int32_t nodes[4];
  uint32_t lanes[4];
  for (uint32_t j = 0; j < 4; ++j) {
    nodes[j] = -1;
    if (j == c) {
      nodes[j] = static_cast<int32_t>(d);
    } else {
      const int32_t v = liveInValue(t, (x & ~3u) + j);
      if (v >= 0 && t->entries[v].range >= 0) nodes[j] = t->ranges[t->entries[v].range].node;
    }
    lanes[j] = nodes[j] >= 0 ? coloredCoReadLanes(g, static_cast<uint32_t>(nodes[j])) : 0;
  }
  for (uint32_t k = 1; k < 4; ++k) {
    bool clear = true;
    for (uint32_t j = 0; j < 4; ++j) clear = clear && !(lanes[j] >> ((j + k) & 3u) & 1);
    if (!clear) continue;
    for (uint32_t j = 0; j < 4; ++j) {
      const uint32_t hw = static_cast<uint32_t>(e->component[j].link);
      e->component[j].link = static_cast<int32_t>((hw & ~3u) | ((j + k) & 3u));
      if (nodes[j] >= 0) {
        g->nodes[nodes[j]].colour = e->component[j].link;
        setColoured(g, static_cast<uint32_t>(nodes[j]));
      }
    }
    return 1;
  }
  return 0;
}

uint32_t scChooseRegister(ScCompileState* s, ScBindGraph* g, int32_t* node, uint32_t colours, uint32_t* split) {
  *split = 0;
  const uint32_t end = 4 * colours;
  if (*node < 0) {
    for (uint32_t a = 0; a < g->arrayCount && *node < 0; ++a)
      if (g->arrays[a].inputMapped && g->arrays[a].firstNode)
        *node = static_cast<int32_t>(g->arrays[a].firstNode - g->nodes);
    if (*node < 0) return 0;
  }
  const uint32_t d = static_cast<uint32_t>(*node);
  ScBindNode& n = g->nodes[d];
  if ((n.flags & kScValueInterface) && scInInputBlock(n.registerCode)) {
    if (scIsGeometryProgram(s)) return chooseGeometryInput(s, g, d, end, node, split);
    if (scChooseInputRegister(s, g, d, n.registerCode)) return 1;
    return requestSplit(node, d, split);
  }
  if ((n.flags & kScValueInterface) && scInOutputBlock(n.registerCode)) return chooseOutput(s, g, d, colours);
  if ((n.flags & kScValueArray) && n.registerCode >= kScIndexableArrayBase) return chooseArray(s, g, d);
  if (n.flags & kScValueGrouped) return chooseGroup(s, g, d, end, node, split);
  return choosePlain(s, g, d, colours, node, split);
}

}  // namespace zticd
