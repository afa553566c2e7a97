// The binding graph's interference edges: a backward walk over every block
// from its live-out set, joining each definition with what is live across it;
// then the file-0 edges of the register maps and of texture results read
// late, the co-read matrix the general pass prefers pairs from, and the
// whole-register form's marks on writes that would overtake a texture result.
#include <cstring>

#include "compiler/registers/sc_binding_graph.h"
#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kLoopRegionWord = 0x81021C00;
constexpr uint32_t kGroupedInstr = 0x4;       // flag word: a member of an instruction group
constexpr uint32_t kTextureHazard = 0x10;     // flag word: must not overtake a texture result
constexpr uint32_t kRedirectBits = 0x30000000;
constexpr uint32_t kScalarLoad = 0x82435039;  // reads only its first component
constexpr uint32_t kScalarLoadB = 0x8243503A;
constexpr uint32_t kCrossBlockScheduling = 0x800;

// What one backward walk shares. `live` has a bit per node and `masks` a byte per range, not per
// node; the masks hold the live components and matter in the whole-register form only. The helpers
// take the walk as const but still change both arrays through it.
struct Walk {
  ScCompileState* s;
  ScBindGraph* g;
  const ScRegFileState* t;
  uint32_t file;
  bool whole;
  uint32_t* live;
  uint8_t* masks;
};

bool textureUnit(const ScMachineInstr* m) {
  // The low 14 bits alone are compared, so variants of an opcode that differ in the higher bits
  // are treated alike.
  const uint32_t f = m->opcodeWord & 0x3FFF;
  return (f >= 0x1F00 && f <= 0x1F7F) || f == 0x1034 || f == 0x1039 || f == 0x103A || (f >= 0x103D && f <= 0x1041);
}
uint32_t resultKindOf(uint32_t file) { return file == 1 ? 1 : 0; }
uint32_t entryCondition(const Walk& w) { return w.whole ? kScEntryConditionCodeWhole : kScEntryConditionCode; }
void setBit(uint32_t* set, uint32_t i) { set[i >> 5] |= 1u << (i & 31); }
void clearBit(uint32_t* set, uint32_t i) { set[i >> 5] &= ~(1u << (i & 31)); }

bool hasFileResult(const Walk& w, const ScMachineInstr* m) {
  return (m->opcodeWord & kScOpHasResult) && m->result.kind == resultKindOf(w.file);
}

// Component k of a result the tables hold no value for.
bool skippedComponent(const Walk& w, const ScMachineInstr* m, uint32_t k) {
  // The whole-register form describes a result with one value and a mask, so no component is
  // skipped there. Otherwise the enable bits in flags3, or the write mask for 0x1039 and 0x103A,
  // decide: write mask 0101 skips components 1 and 3.
  if (w.whole) return false;
  const uint32_t f = m->opcodeWord & 0x3FFF;
  if (((f >= 0x1F00 && f <= 0x1F7F) || f == 0x1034) && !(m->flags3 >> (25 + (k & 3)) & 1)) return true;
  return (f == 0x1039 || f == 0x103A) && !(m->result.writeMask >> (k & 3) & 1);
}

// Gives -1 for a missing entry, range or node, so lookup results can be passed in untested;
// callers must test before using the result as a bit index.
int32_t nodeOf(const Walk& w, int32_t e) {
  if (e < 0) return -1;
  const int32_t r = w.t->entries[e].range;
  return r < 0 ? -1 : w.t->ranges[r].node;
}

bool readBy(const ScRegFileState* t, int32_t e, const ScMachineInstr* m, int32_t position) {
  for (int32_t l = t->entries[e].firstLink; l != -1; l = t->links[l].nextOfEntry)
    if (t->links[l].reader == m && (position < 0 || t->links[l].position == position)) return true;
  return false;
}

// Calls fn(entry) for every value of `code` that m reads (at `position`, or
// anywhere when it is negative).
template <typename Fn>
void forEachRead(const Walk& w, const ScMachineInstr* m, uint32_t code, int32_t position, Fn fn) {
  // The low 8 bits of the code pick the bucket, so codes a multiple of 256 apart share one chain
  // and the full code has to be compared as well.
  for (int32_t e = w.t->heads[code & 0xFF]; e != -1; e = w.t->entries[e].hashNext)
    if (w.t->entries[e].code == code && readBy(w.t, e, m, position)) fn(e);
}
// Like forEachRead, but it stops at the first matching value in the bucket chain. The input and
// output map reads use it.
template <typename Fn>
void forFirstRead(const Walk& w, const ScMachineInstr* m, uint32_t code, Fn fn) {
  for (int32_t e = w.t->heads[code & 0xFF]; e != -1; e = w.t->entries[e].hashNext)
    if (w.t->entries[e].code == code && readBy(w.t, e, m, -1)) {
      fn(e);
      return;
    }
}

void joinLive(const Walk& w, int32_t e) {
  const int32_t n = nodeOf(w, e);
  if (n < 0) return;
  setBit(w.live, static_cast<uint32_t>(n));
  // The components add up over several reads: one value with mask 0001 and another of the same
  // range with 0100 leave 0101 live.
  if (w.whole) w.masks[w.t->entries[e].range] |= static_cast<uint8_t>(w.t->entries[e].writtenMask & 0xF);
}

// The edges of one definition: node e of m's value of `code`, whose
// component offset in m's result is `k`.
void defineEdges(const Walk& w, ScMachineInstr* m, uint32_t code, uint32_t k) {
  const int32_t value = scFindValue(w.s, code, m);
  const int32_t en = nodeOf(w, value);
  if (en < 0) return;
  const uint32_t e = static_cast<uint32_t>(en);
  const uint32_t extra = m->scalarComponent;
  // Component k of the result counts as written while the source components after it are still to
  // be read, so it must not share a register with them. With scalarComponent 3 and k = 1,
  // components 2 and 3 of each source are joined to the result. Texture instructions are exempt.
  if (!textureUnit(m) && extra)
    for (uint32_t k2 = k + 1; k2 <= extra; ++k2)
      for (uint32_t j = 0; j < 3; ++j) {
        if (!scHasSource(m, j)) continue;
        forEachRead(w, m, scAdvanceCode(m->sources[j].registerCode, k2), static_cast<int32_t>(j), [&](int32_t r) {
          const int32_t n = nodeOf(w, r);
          if (n >= 0) scAddGraphEdge(w.g, e, static_cast<uint32_t>(n));
        });
      }
  const uint32_t words = scBindRowWords(w.g->capacity);
  if (w.file == 1) {
    const uint32_t condition = entryCondition(w);
    // The entry condition gets no edges, neither as the definition here nor as a live node below,
    // because scBindRegistersFirst gives it predicate 7 outside the six colours. Edges to it would
    // only raise the degrees of nodes that do compete for those six.
    if (m->result.registerCode == condition) return;
    for (uint32_t i = 0; i < w.g->nodeCount; ++i) {
      if (!scBitSet(w.live, i)) continue;
      const int32_t first = w.t->ranges[w.g->nodes[i].range].first;
      if (first >= 0 && w.t->entries[first].code == condition) continue;
      scAddGraphEdge(w.g, e, i);
    }
    return;
  }
  // The node is lifted out of the live set while its edges are made and then put back as it was;
  // whether the definition ends its life is decided later in updateLive.
  const bool wasLive = scBitSet(w.live, e);
  clearBit(w.live, e);
  const uint32_t* row = scBindRow(w.g->interference, w.g, e);
  const uint32_t rangeE = w.g->nodes[e].range;
  // Masking with the row leaves just the live nodes that are not neighbours yet. Word 2, bit 5
  // stands for node 69.
  for (uint32_t word = 0; word < words; ++word)
    for (uint32_t bits = w.live[word] & ~row[word]; bits; bits &= bits - 1) {
      const uint32_t i = 32 * word + static_cast<uint32_t>(__builtin_ctz(bits));
      // In the whole-register form two ranges can share a register if their live components are
      // disjoint: masks 0011 and 1100 give no edge, 0110 and 0100 do.
      if (w.whole && !(w.masks[rangeE] & w.masks[w.g->nodes[i].range])) continue;
      scAddGraphEdge(w.g, e, i);
    }
  if (wasLive) setBit(w.live, e);
  // A write to an output register is marked when the instruction also reads, under that same code,
  // a value that another texture instruction delivers.
  if (scIsOutputMapCode(code)) {
    bool hazard = false;
    forEachRead(w, m, code, -1, [&](int32_t r) {
      const ScMachineInstr* d = w.t->entries[r].def;
      if (scIsRealInstr(d) && d != m && textureUnit(d)) hazard = true;
    });
    if (hazard) m->flags |= kTextureHazard;
  }
}

// The values the texture instruction t reads through source 0 stay live
// while its result is read.
void keepCoordinatesLive(const Walk& w, const ScMachineInstr* t) {
  // The instruction may be null, because prev runs out at the start of the list.
  auto source0 = [&](const ScMachineInstr* m, uint32_t k) {
    if (m && scHasSource(m, 0)) forEachRead(w, m, scAdvanceCode(m->sources[0].registerCode, k), 0, [&](int32_t e) {
        joinLive(w, e);
      });
  };
  const bool firstOnly = t->opcodeWord == kScalarLoad || t->opcodeWord == kScalarLoadB;
  const bool enableForm = !w.whole && (t->opcodeWord & kScOpComponentEnable);
  for (uint32_t k = 0; k <= t->scalarComponent; ++k) {
    if (firstOnly && k > 0) break;
    if (enableForm && !(t->flags >> (16 + (k & 3)) & 1)) continue;
    source0(t, k);
    // For this opcode word the source 0 values of the two instructions ahead of it are kept live
    // too; the test further down does the same with one instruction for four other words.
    if (t->opcodeWord == 0x80131F30) {
      source0(t->prev, k);
      source0(t->prev ? t->prev->prev : nullptr, k);
    }
    const uint32_t word = t->opcodeWord;
    if ((t->flags2 & 0x800) && (word == 0x80131F10 || word == 0x80131F20 || word == 0x80131F50 || word == 0x80131F60))
      source0(t->prev, k);
  }
}

bool sameBlock(const ScMachineInstr* a, const ScMachineInstr* b) {
  return a->functionIndex == b->functionIndex && a->blockIndex == b->blockIndex;
}

// The first entry of range r (in range order) defined in m's block.
int32_t firstInBlock(const Walk& w, int32_t range, const ScMachineInstr* m) {
  for (int32_t e = w.t->ranges[range].first; e != -1; e = w.t->entries[e].rangeNext)
    if (scIsRealInstr(w.t->entries[e].def) && sameBlock(w.t->entries[e].def, m)) return e;
  return -1;
}

// A write under a guard other than the entry condition keeps the value
// before it where the guard is clear: the range stays live above it.
bool guardedWrite(const Walk& w, const ScMachineInstr* m) {
  const ScPredicateRef* c = scConditionOf(m);
  return c && c->value != (w.whole ? kScEntryConditionCodeWhole : kScEntryConditionCode);
}

constexpr uint32_t kPredicateAnd = 0x828F0B40;

// The code alone is not enough: the same predicate code can carry another value at the reader, so
// the looked-up value must equal the one that guarded the definition. A negated guard or a
// modified source does not qualify, since the AND would then not be 0 where the definition was
// skipped.
bool andsWithGuard(const Walk& w, const ScMachineInstr* reader, const ScPredicateRef& guard, int32_t guardValue) {
  if (reader->opcodeWord != kPredicateAnd || guard.negate != 0) return false;
  for (uint32_t j = 0; j < 2; ++j) {
    const ScMachineOperand& src = reader->sources[j];
    if (src.kind == 1 && src.modifier == 0 && src.registerCode == guard.value &&
        scLookupValueInFile1(w.s, src.registerCode, reader, 1) == guardValue)
      return true;
  }
  return false;
}

// A predicate defined once under a guard, whose every read is under that
// same guard value or ANDs it with that guard value, never has its old
// value used: where the guard is clear nothing reads it, or the AND gives
// 0 whatever it holds. Such a range need not stay live above its guarded
// definition; kept live up to the block's start it would interfere with
// every predicate of the block above it, and those are more than the
// predicate registers in long predicated code.
bool keepsRangeAbove(const Walk& w, const ScMachineInstr* m, int32_t d, int32_t r) {
  // The shortcut holds for predicate ranges with exactly one definition. With a second entry in
  // the range, the old value may be that other definition's result.
  if (w.file != 1 || w.t->ranges[r].first != d || w.t->entries[d].rangeNext != -1) return true;
  // Not null here: updateLive asks only after guardedWrite has found a guard.
  const ScPredicateRef* guard = scConditionOf(m);
  const int32_t guardValue = scLookupValueInFile1(w.s, guard->value, m, 1);
  if (guardValue < 0) return true;
  for (int32_t l = w.t->ranges[r].firstUse; l != -1; l = w.t->links[l].nextUse) {
    const ScMachineInstr* reader = w.t->links[l].reader;
    // A reader that is no real instruction has no guard to compare, so the range is kept live.
    if (!scIsRealInstr(reader)) return true;
    const ScPredicateRef* c = scConditionOf(reader);
    const bool underGuard = c && c->value == guard->value && c->negate == guard->negate &&
                            scLookupValueInFile1(w.s, c->value, reader, 1) == guardValue;
    if (!underGuard && !andsWithGuard(w, reader, *guard, guardValue)) return true;
  }
  return false;
}

// The backward live step: for each component the definition ends its range first, then the reads
// open theirs, so a value read and overwritten by one instruction is live above it. It can also
// change the instruction, trimming its write mask or redirecting a dead result.
void updateLive(const Walk& w, ScMachineInstr* m) {
  const uint32_t word = m->opcodeWord;
  const uint32_t field = word & 0x3FFF;
  const bool guardedDef = guardedWrite(w, m);
  for (uint32_t k = 0; k <= m->scalarComponent; ++k) {
    // A sample component it does not write is no definition, but the
    // sample still reads that component of its coordinates.
    const bool skipped = hasFileResult(w, m) && !(word & kScOpKeepsUnwritten) && skippedComponent(w, m, k);
    // For these two opcodes an unwritten component is skipped with its reads; the other sampling
    // opcodes go on to the sources.
    if (skipped && (field == 0x1039 || field == 0x103A)) continue;
    if (hasFileResult(w, m) && !(word & kScOpKeepsUnwritten) && !skipped) {
      const int32_t d = scFindValue(w.s, scAdvanceCode(m->result.registerCode, k), m);
      if (d < 0) continue;
      const int32_t r = w.t->entries[d].range;
      const int32_t en = nodeOf(w, d);
      if (r >= 0 && en >= 0) {
        const uint32_t e = static_cast<uint32_t>(en);
        const bool guarded = guardedDef && keepsRangeAbove(w, m, d, r);
        if (!w.whole) {
          // Nothing below reads this result, but the instruction belongs to a group and stays. Its
          // result is turned to kind 19, so from here on it no longer counts as a result in this
          // register file.
          if (!scBitSet(w.live, e) && (m->flags & kGroupedInstr) && (word & kRedirectBits)) {
            m->result.registerCode = 6;
            m->result.kind = 19;
          }
          const ScBlock& b = w.s->functions[m->functionIndex].blocks[m->blockIndex];
          // A range may have several definitions, and only the topmost one may end it. If entries
          // 4 and 9 of a range are both in this block, the walk leaves the bit set at 9 and clears
          // it at 4. In a mixed block just the first entry of the whole range counts, as an
          // earlier value may still come through.
          if (!guarded &&
              (w.t->ranges[r].first == d || (!(b.flags & kScBlockMixed) && firstInBlock(w, r, m) == d)))
            clearBit(w.live, e);
        } else {
          // Components nobody reads further down are dropped from the write: mask 1111 with 0011
          // live becomes 0011. This must come before the next step removes the written components
          // from the live mask.
          m->result.writeMask &= w.masks[r];
          if (!guarded) w.masks[r] &= static_cast<uint8_t>(~w.t->entries[d].writtenMask);
          // With 0111 live and 0011 written, 0100 remains, and the node stays live for the
          // definition higher up that supplies it.
          if (!(w.masks[r] & 0xF)) clearBit(w.live, e);
        }
      }
    }
    const uint32_t kind = kScFileResultKind[w.file];
    for (uint32_t j = 0; j < 3; ++j) {
      if (!scHasSource(m, j) || m->sources[j].kind != kind) continue;
      if ((word == kScalarLoad || word == kScalarLoadB) && k > 0) continue;
      forEachRead(w, m, scAdvanceCode(m->sources[j].registerCode, k), static_cast<int32_t>(j), [&](int32_t e) {
        joinLive(w, e);
        if (w.file == 1) return;
        // The value comes from a texture instruction elsewhere, so that instruction's coordinates
        // are live at this read as well, and nothing written between the two can be given their
        // registers.
        const ScMachineInstr* t = w.t->entries[e].def;
        if (scIsRealInstr(t) && t != m && textureUnit(t) && !(t->flags2 & 1)) keepCoordinatesLive(w, t);
      });
    }
    if (w.file != 1) {
      // The old result is looked up under one code whatever the component, so doing it for k = 0
      // is enough.
      if ((word & kScOpKeepsUnwritten) && k == 0)
        forEachRead(w, m, m->result.registerCode, -1, [&](int32_t e) { joinLive(w, e); });
    } else if (const ScPredicateRef* c = scConditionOf(m)) {
      forEachRead(w, m, c->value, -1, [&](int32_t e) { joinLive(w, e); });
    }
    // The index is not known here, so each element the instruction may read becomes live: an array
    // of 8 elements means 32 codes by component, or 8 in the whole-register form. With flag 0x80
    // the written registers of the input map take the place of the array.
    if (w.file == 0 && (word & kScOpIndexable) && scIsBlockRead(m)) {
      if (!(m->flags2 & 0x80)) {
        if (const ScIndexableArray* a = scFindIndexableArray(w.s, static_cast<int32_t>(m->arrayRecordId)))
          for (uint32_t j = 0; j < a->size; ++j)
            for (uint32_t c = 0; c < (w.whole ? 1u : 4u); ++c)
              forEachRead(w, m, scIndexableArrayCode(w.whole, a->slot, j, c), -1, [&](int32_t e) { joinLive(w, e); });
      } else {
        const ScInputMap& map = w.s->inputMap;
        const uint32_t c = m->sources[0].registerCode & 3;
        for (uint32_t p = 0; scNextWrittenRegister(&map.header, map.entries, &p); ++p) {
          if (!w.whole) {
            forFirstRead(w, m, scInputMapCode(p, c), [&](int32_t e) { joinLive(w, e); });
            continue;
          }
          // Each multiple of the inputs lies 32 codes after the one before: v = 1 and p = 3 give
          // the base plus 35 for component 0.
          for (uint32_t v = 0; v < w.s->inputMultiplier; ++v)
            forFirstRead(w, m, kScInputMapBase + c + 32 * v + p, [&](int32_t e) { joinLive(w, e); });
        }
      }
    }
    // These two opcodes read the written output registers, which keeps the output values live up
    // to their definitions. In the whole-register form the components marked as used are added to
    // the live mask.
    if (w.file != 1 && (field == 0x1000 || field == 0x1001)) {
      const ScOutputMap& map = w.s->outputMap;
      for (uint32_t p = 0; scNextWrittenRegister(&map.header, map.entries, &p); ++p) {
        uint8_t used = 0;
        for (uint32_t c = 0; c < 4; ++c)
          if (map.entries[p]->component[c].flags & kScComponentUsed) used |= static_cast<uint8_t>(1u << c);
        for (uint32_t c = 0; c < (w.whole ? 1u : 4u); ++c)
          forFirstRead(w, m, w.whole ? kScOutputMapBase + p : scOutputMapCode(p, c), [&](int32_t e) {
            joinLive(w, e);
            if (w.whole) w.masks[w.t->entries[e].range] |= used;
          });
      }
    }
  }
}

void walkInstruction(const Walk& w, ScMachineInstr* m) {
  // Edges are made against the set that is live below the instruction, so this has to run before
  // updateLive turns it into the set above.
  if (hasFileResult(w, m))
    for (uint32_t k = 0; k <= m->scalarComponent; ++k)
      if (!skippedComponent(w, m, k)) defineEdges(w, m, scAdvanceCode(m->result.registerCode, k), k);
  // An indexed write may hit any element, so each element's code is treated as defined here and
  // joined with what is live.
  if (w.file == 0 && (m->opcodeWord & kScOpHasResult) && m->result.kind != 0 && !(m->flags2 & 0x80) &&
      scIsIndexedWrite(m))
    if (const ScIndexableArray* a = scFindIndexableArray(w.s, static_cast<int32_t>(m->arrayRecordId)))
      for (uint32_t j = 0; j < a->size; ++j) {
        // For slot 1 and element 2 the whole-register form adds 64 + 2 = 66 to the base, the
        // component form 256 + 8 = 264 plus the component in the result code.
        const uint32_t code = w.whole ? kScIndexableArrayBase + 64 * a->slot + j
                                      : m->result.registerCode + kScIndexableArrayBase + 256 * a->slot + 4 * j;
        scAddDefinitionInterference(w.s, w.g, w.live, w.masks, m, code, w.file == 1);
      }
  updateLive(w, m);
}

// Entries of two register-map codes of one kind, pairwise joined.
void joinMapValues(const Walk& w, bool (*inSpace)(uint32_t), bool interfaceOnly) {
  // Compares all pairs, so the time grows with the square of the entry count. Two entries of one
  // range yield the same node, and scAddGraphEdge ignores that pair.
  for (uint32_t a = 0; a < w.t->entryCount; ++a) {
    const ScValueEntry& va = w.t->entries[a];
    if (!inSpace(va.code) || (interfaceOnly && !(va.flags & kScValueInterface))) continue;
    const int32_t na = nodeOf(w, static_cast<int32_t>(a));
    for (uint32_t b = a + 1; na >= 0 && b < w.t->entryCount; ++b) {
      const ScValueEntry& vb = w.t->entries[b];
      if (!inSpace(vb.code) || (interfaceOnly && !(vb.flags & kScValueInterface))) continue;
      const int32_t nb = nodeOf(w, static_cast<int32_t>(b));
      if (nb >= 0) scAddGraphEdge(w.g, static_cast<uint32_t>(na), static_cast<uint32_t>(nb));
    }
  }
}
bool inputSpace(uint32_t code) { return code >= kScInputMapBase && code <= 0x3F39FF; }
bool outputSpace(uint32_t code) { return code >= kScOutputMapBase && code <= 0x3F49FF; }

// Read soon after t: in t's block after it or, with cross-block
// scheduling, in the blocks split from it that follow.
bool nearRead(const Walk& w, int32_t e, const ScMachineInstr* t) {
  const ScFunction& fn = w.s->functions[t->functionIndex];
  for (int32_t l = w.t->entries[e].firstLink; l != -1; l = w.t->links[l].nextOfEntry) {
    const ScMachineInstr* r = w.t->links[l].reader;
    if (!scIsRealInstr(r) || r->functionIndex != t->functionIndex) continue;
    if (r->blockIndex == t->blockIndex)
      for (const ScMachineInstr* m = t->next; m && sameBlock(m, t); m = m->next)
        if (m == r) return true;
    // Without cross-block scheduling a read in another block never counts as near. With it, the
    // search covers the run of split blocks directly after t's and ends at the first block outside
    // that run.
    if (!(w.s->workspace->flags & kCrossBlockScheduling)) continue;
    for (uint32_t b = t->blockIndex + 1; b < fn.blockCapacity; ++b) {
      const ScBlock& block = fn.blocks[b];
      if (!(block.flags & kScBlockValid) || block.forcedSplitRun == 0) break;
      if (r->blockIndex == b) return true;
    }
  }
  return false;
}

void markReachable(ScCompileState* s, const ScMachineInstr* t) {
  ScFunction& fn = s->functions[t->functionIndex];
  // The marks are shared by the whole function and must be cleared first, or blocks reached from
  // an earlier instruction would be visited again.
  for (uint32_t b = 0; b < fn.blockCapacity; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
  scMarkSuccessors(s, t->functionIndex, static_cast<int32_t>(t->blockIndex));
}

// Calls fn(m) for every instruction of the blocks reachable from t's block,
// from the one after t in its own block.
template <typename Fn>
void forEachReachable(ScCompileState* s, const ScMachineInstr* t, Fn fn) {
  markReachable(s, t);
  const ScFunction& fn0 = s->functions[t->functionIndex];
  for (uint32_t b = 0; b < fn0.blockCapacity; ++b) {
    const ScBlock& block = fn0.blocks[b];
    if (!(block.flags & kScBlockVisited) || (block.flags & kScBlockRemoved) || !block.firstMachineInstr) continue;
    // In t's own block the visit starts after t, so instructions ahead of it are not seen even
    // when a loop leads back there.
    ScMachineInstr* m = b == t->blockIndex ? t->next : block.firstMachineInstr;
    for (; m; m = m->next) {
      if (m->blockIndex != b) break;
      fn(m);
      if (m == block.lastMachineInstr) break;
    }
  }
}

int32_t textureResultEdges(const Walk& w) {
  void* memory = nullptr;
  if (scAllocMemory(65536 / 8, &memory, w.s->options) < 0) return kScOutOfMemory;
  // One bit per group number, 65536 in all. A group is marked when one of its values is read soon,
  // and its later entries are then passed over without edges.
  auto* groups = static_cast<uint32_t*>(memory);
  std::memset(groups, 0, 65536 / 8);
  for (uint32_t e = 0; e < w.t->entryCount; ++e) {
    const ScValueEntry& v = w.t->entries[e];
    ScMachineInstr* t = v.def;
    if (!scIsRealInstr(t) || !textureUnit(t)) continue;
    const uint32_t group = scValueGroup(v.flags);
    if ((v.flags & kScValueGrouped) && scBitSet(groups, group)) continue;
    if (nearRead(w, static_cast<int32_t>(e), t)) {
      if (v.flags & kScValueGrouped) setBit(groups, group);
      continue;
    }
    const int32_t n = nodeOf(w, static_cast<int32_t>(e));
    if (n < 0) continue;
    // The result is read late or not at all, and the moment it arrives is open. Its node is
    // therefore joined with the results written on the paths after t, so that none of them is
    // given the same register.
    forEachReachable(w.s, t, [&](const ScMachineInstr* m) {
      if (!(m->opcodeWord & kScOpHasResult)) return;
      const int32_t other = nodeOf(w, scFindValue(w.s, m->result.registerCode, m));
      if (other >= 0) scAddGraphEdge(w.g, static_cast<uint32_t>(n), static_cast<uint32_t>(other));
    });
  }
  scFreeMemory(&memory, w.s->options);
  return kScOk;
}

Walk makeWalk(ScCompileState* s, ScBindGraph* g, uint32_t* live, uint8_t* masks) {
  return Walk{s, g, scCurrentTables(s), s->workspace->currentFile, scIsWholeRegisterForm(s), live, masks};
}

}  // namespace

void scAddDefinitionInterference(ScCompileState* s, ScBindGraph* g, uint32_t* live, uint8_t* masks,
                                 ScMachineInstr* m, uint32_t code, uint32_t predicateFile) {
  Walk w = makeWalk(s, g, live, masks);
  // The caller's flag overrides the current file: nonzero means file 1, while zero turns file 1
  // into 0 and leaves another file as it is.
  w.file = predicateFile ? 1 : (w.file == 1 ? 0 : w.file);
  defineEdges(w, m, code, (code - m->result.registerCode) & 3);
}

void scUpdateLiveNodes(ScCompileState* s, ScMachineInstr* m, uint32_t* live, uint8_t* masks) {
  // The graph is not needed for the live step: the node indices are the
  // ranges' own.
  ScBindGraph none{};
  // The step may rewrite the instruction itself, so it is not a pure query on the live set.
  updateLive(makeWalk(s, &none, live, masks), m);
}

int32_t scBuildInterference(ScCompileState* s, ScBindGraph* g) {
  const uint32_t words = scBindRowWords(g->capacity);
  // Degrees count the matrix's edges: cleared with it.
  if (g->interference) std::memset(g->interference, 0, static_cast<size_t>(g->capacity) * words * 4);
  for (uint32_t i = 0; i < g->nodeCount; ++i) g->nodes[i].degree = 0;
  const ScRegFileState* t = scCurrentTables(s);
  void* blocks[3] = {};
  // The extra bytes keep each size above zero when there are no nodes or ranges.
  const uint32_t sizes[3] = {words * 4 + 4, words * 4 + 4, t->rangeCount + 1};
  for (uint32_t k = 0; k < 3; ++k)
    if (scAllocMemory(sizes[k], &blocks[k], s->options) < 0) {
      for (void*& b : blocks)
        if (b) scFreeMemory(&b, s->options);
      return kScOutOfMemory;
    }
  auto* live = static_cast<uint32_t*>(blocks[0]);
  auto* saved = static_cast<uint32_t*>(blocks[1]);
  auto* masks = static_cast<uint8_t*>(blocks[2]);
  std::memset(masks, 0, sizes[2]);
  const Walk w = makeWalk(s, g, live, masks);
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    for (uint32_t v = 0; v < fn.flow.count; ++v) {
      const ScBlockVisit& visit = fn.flow.visits[v];
      const ScBlock& b = fn.blocks[visit.block];
      // Each block starts afresh from its own live-out set, so the result does not depend on the
      // order in which blocks are visited for this array.
      std::memset(live, 0, words * 4);
      for (uint32_t e = 0; visit.setC && e < t->entryCount; ++e) {
        // The flow set has a bit per entry while `live` has one per node, so several entries of a
        // range fall on one bit. In the whole-register form a live-out range starts with all the
        // components of its range.
        if (!scBitSet(visit.setC, e)) continue;
        const int32_t n = nodeOf(w, static_cast<int32_t>(e));
        if (n < 0) continue;
        setBit(live, static_cast<uint32_t>(n));
        if (w.whole) masks[t->entries[e].range] = static_cast<uint8_t>(t->ranges[t->entries[e].range].componentMask);
      }
      std::memcpy(saved, live, words * 4);
      const ScMachineInstr* regionEnd = nullptr;
      bool region = false;
      for (ScMachineInstr* m = b.lastMachineInstr; m; m = m->prev) {
        // Walking upwards, the region is entered at its last instruction and left at that
        // instruction's link target. In between, whatever is live out of the block is put back
        // after each step, so a definition inside cannot end it and the values above it still get
        // their edges. The target itself is included.
        if (w.file != 1 && !region && m->opcodeWord == kLoopRegionWord) {
          region = true;
          regionEnd = m->linkTarget;
        }
        walkInstruction(w, m);
        if (region) {
          for (uint32_t k = 0; k < words; ++k) live[k] |= saved[k];
          if (m == regionEnd) region = false;
        }
        if (m == b.firstMachineInstr) break;
      }
    }
  }
  int32_t r = kScOk;
  // These edges and marks concern the general registers alone. They come after the walk and add to
  // its matrix; a failed allocation in textureResultEdges is returned after the work arrays are
  // freed.
  if (w.file == 0) {
    joinMapValues(w, inputSpace, false);
    joinMapValues(w, outputSpace, true);
    if (s->workspace->groupCounter != 0) r = textureResultEdges(w);
    if (r == kScOk && w.whole) scMarkTextureWriteHazards(s);
  }
  for (void*& blk : blocks) scFreeMemory(&blk, s->options);
  return r;
}

void scFillCoReadMatrix(ScCompileState* s, ScBindGraph* g) {
  uint8_t none = 0;
  // No live set is passed, since this function looks up reads and never takes a live step.
  const Walk w = makeWalk(s, g, nullptr, &none);
  const uint32_t kind = kScFileResultKind[w.file];
  auto coRead = [&](int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a == b) return;
    setBit(scBindRow(g->coRead, g, static_cast<uint32_t>(a)), static_cast<uint32_t>(b));
    setBit(scBindRow(g->coRead, g, static_cast<uint32_t>(b)), static_cast<uint32_t>(a));
  };
  auto readNode = [&](const ScMachineInstr* m, uint32_t code, int32_t position) {
    int32_t n = -1;
    forEachRead(w, m, code, position, [&](int32_t e) {
      // Several values can reach one read; the first that has a node stands for it.
      if (n < 0) n = nodeOf(w, e);
    });
    return n;
  };
  for (uint32_t f = 0; f < s->functionCount; ++f)
    for (ScMachineInstr* m = s->functions[f].firstMachine; m; m = m->next) {
      uint32_t codes[4];
      uint32_t count = 0;
      int32_t positions[4];
      for (uint32_t j = 0; j < 3; ++j)
        if (scHasSource(m, j) && m->sources[j].kind == kind) {
          positions[count] = static_cast<int32_t>(j);
          codes[count++] = m->sources[j].registerCode;
        }
      const bool mapped = w.file == 0 && !w.whole && (m->opcodeWord & kScOpIndexable) && scIsBlockRead(m);
      for (uint32_t k = 0; k <= m->scalarComponent; ++k) {
        int32_t nodes[4];
        uint32_t n = 0;
        for (uint32_t i = 0; i < count; ++i)
          nodes[n++] = readNode(m, scAdvanceCode(codes[i], k), positions[i]);
        if (mapped && count < 4) nodes[n++] = readNode(m, scOutputRegisterCode(m, s, k), 0);
        // Pairs the nodes read for the same component: three sources give up to three pairs, and a
        // missing or repeated node is dropped by coRead.
        for (uint32_t a = 0; a < n; ++a)
          for (uint32_t b = a + 1; b < n; ++b) coRead(nodes[a], nodes[b]);
      }
      // A partial write pairs its source 0 with the old result it keeps. The loop ends at the
      // first component where the needed nodes are found, and if that is not component 0 they are
      // marked as partial-write partners.
      if (!(m->opcodeWord & kScOpKeepsUnwritten) || m->sources[0].kind != 0) continue;
      for (uint32_t k = 0; k <= m->scalarComponent; ++k) {
        const int32_t src = readNode(m, scAdvanceCode(m->sources[0].registerCode, k), 0);
        if (m->result.kind == 0) {
          const int32_t own = readNode(m, m->result.registerCode, kScReadOwnResult);
          if (own < 0 || src < 0) continue;
          coRead(own, src);
          if (k > 0) g->nodes[own].state |= kScNodePartialWritePartner, g->nodes[src].state |= kScNodePartialWritePartner;
        } else {
          if (src < 0) continue;
          if (k > 0) g->nodes[src].state |= kScNodePartialWritePartner;
        }
        break;
      }
    }
}

void scMarkTextureWriteHazards(ScCompileState* s) {
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t e = 0; e < t->entryCount; ++e) {
    ScMachineInstr* tex = t->entries[e].def;
    if (!scIsRealInstr(tex) || !textureUnit(tex)) continue;
    const uint32_t kind = tex->result.kind, code = tex->result.registerCode;
    auto writesSame = [&](const ScMachineInstr* m) {
      return (m->opcodeWord & kScOpHasResult) && m->result.kind == kind && m->result.registerCode == code;
    };
    // The instructions between tex and its nearest reader in its block.
    int32_t distance = -1;
    // A reader directly after the texture instruction gives distance 0, so no write is marked.
    uint32_t between = 0;
    for (const ScMachineInstr* m = tex->next; m && sameBlock(m, tex); m = m->next, ++between)
      if (readBy(t, static_cast<int32_t>(e), m, -1)) {
        distance = static_cast<int32_t>(between);
        break;
      }
    // With no reader in the block the result may still be outstanding on each path onwards, so
    // reachable writes to the same register are all marked.
    if (distance < 0) {
      forEachReachable(s, tex, [&](ScMachineInstr* m) {
        if (writesSame(m)) m->flags |= kTextureHazard;
      });
      continue;
    }
    ScMachineInstr* m = tex->next;
    for (int32_t i = 0; m && i < distance - 1; ++i, m = m->next)
      if (writesSame(m)) m->flags |= kTextureHazard;
  }
}

}  // namespace zticd
