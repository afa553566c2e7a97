// Constant-buffer placement of model-4 programs: the records of every
// declared buffer (whole, or by 16-register units), the weights of their
// reads, the greedy choice of what gets the 16 groups of the constant file
// and the write-back into the compile state.
#include "compiler/registers/sc_constant_placement.h"

#include <cstring>

#include "compiler/encode/sc_code_output.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_output_slots.h"

namespace zticd {

namespace {

// Turns any failure of the wrapped call into an out-of-memory return from the enclosing function,
// so it only fits functions that return an int32_t status and hold nothing to release.
#define ZT_NZ_OOM(expr)                        \
  do {                                         \
    if ((expr) != kScOk) return kScOutOfMemory; \
  } while (0)

constexpr uint32_t kLoop = 176, kEndLoop = 150, kDclConstantBuffer = 217, kCustomData = 181;
constexpr uint32_t kImmediateClass = 3;
constexpr uint32_t kBufferType = 43, kImmediateType = 44;
// Immediate constants get their records under buffer index 15, just below the cutoff of 16 from
// which declarations and reads are ignored.
constexpr uint16_t kImmediateBuffer = 15;
constexpr uint32_t kIgnoredBuffer = 16;
// A group is 16 consecutive registers, so a base register is the group number times 16, and the 16
// groups span registers 0 to 255.
constexpr uint32_t kGroups = 16;
constexpr uint32_t kListRoom = 16;
constexpr uint32_t kReuseBits = 0x48;
constexpr uint32_t kBufferPlaced = 0x2, kBufferRelative = 0x4;

bool whole(const ScPlacementRecord& r) { return r.flags & kScPlaceWhole; }
bool placed(const ScPlacementRecord& r) { return r.flags & kScPlacePlaced; }
bool used(const ScPlacementRecord& r) { return r.flags & kScPlaceUsed; }

// 8 to the power of the depth (deep nests stop at 8^10).
uint32_t depthWeight(uint32_t depth) { return 1u << 3 * (depth > 10 ? 10 : depth); }

struct Walk {
  ScCompileOptions* options;
  ScCompileState* state;
  ScPlacementLists* lists;
  bool reuse;
};

// Hands out the next record, cleared. When the table is full it is copied to one twice as large
// and the old one freed, so a record pointer does not survive a later call; the rank lists are
// therefore built only after the walk has ended.
int32_t newRecord(Walk& w, ScPlacementRecord** out) {
  ScPlacementLists& l = *w.lists;
  if (l.recordCount == l.capacity) {
    void* block = nullptr;
    if (scAllocMemory(2 * l.capacity * sizeof(ScPlacementRecord), &block, w.options) != kScOk)
      return kScOutOfMemory;
    std::memcpy(block, l.records, l.capacity * sizeof(ScPlacementRecord));
    void* old = l.records;
    scFreeMemory(&old, w.options);
    l.records = static_cast<ScPlacementRecord*>(block);
    l.capacity *= 2;
  }
  ScPlacementRecord* r = &l.records[l.recordCount++];
  *r = ScPlacementRecord{};
  *out = r;
  return kScOk;
}

int32_t addRecord(Walk& w, uint16_t flags, uint32_t buffer, uint32_t first, uint32_t last, uint32_t size) {
  ScPlacementRecord* r = nullptr;
  if (newRecord(w, &r) != kScOk) return kScOutOfMemory;
  r->flags = flags;
  r->buffer = static_cast<uint16_t>(buffer);
  r->firstRegister = static_cast<uint16_t>(first);
  r->lastRegister = static_cast<uint16_t>(last);
  r->size = static_cast<uint16_t>(size);
  return kScOk;
}

// The declaration's registerNumber is the buffer's length in registers. A buffer read with
// relative addressing must stay contiguous and becomes a whole record, or one per part if parts
// are already listed; others are split so that each unit can be placed alone. The outcome is also
// written to the instruction and the buffer's flags.
int32_t declareBuffer(Walk& w, ScInstr* i) {
  ScCompileState* s = w.state;
  const uint32_t a = i->result[0].firstIndex;
  const uint32_t n = i->result[0].registerNumber;
  if (a >= kIgnoredBuffer || n == 0) return kScOk;
  const bool dynamic = s->workspace && s->workspace->relativeBuffers[a];
  i->operands[0].immediate[0] = dynamic ? 1 : 0;
  ScConstantBufferRecord* b = s->constantBuffers ? &s->constantBuffers[a] : nullptr;
  if (b) b->flags = dynamic ? b->flags | kBufferRelative : b->flags & ~kBufferRelative;
  if (dynamic) {
    const uint32_t parts = b ? b->partCount : 0;
    // Size is in groups, rounded up: 40 registers give (40 + 15) / 16 = 3.
    if (parts == 0) return addRecord(w, kScPlaceWhole, a, 0, n - 1, (n + 15) / 16);
    for (uint32_t p = 0; p < parts && p < kScConstantBufferParts; ++p)
      ZT_NZ_OOM(addRecord(w, kScPlaceWhole, a, b->partFirst[p], b->partFirst[p] + 15u, 1));
    return kScOk;
  }
  // A buffer of 40 registers yields units 0-15, 16-31 and 32-39. They are added back to back in
  // ascending order, which findRecord relies on.
  for (uint32_t first = 0; first < n; first += 16)
    ZT_NZ_OOM(addRecord(w, 0, a, first, first + 15 < n ? first + 15 : n - 1, 1));
  return kScOk;
}

// The record a read of buffer `buffer`, register `reg` falls on.
ScPlacementRecord* findRecord(ScPlacementLists& l, uint32_t buffer, uint32_t reg, bool constantBuffer) {
  for (uint32_t k = 0; k < l.recordCount; ++k) {
    ScPlacementRecord& r = l.records[k];
    if (r.buffer != buffer) continue;
    if (whole(r)) {
      if (reg >= r.firstRegister && reg <= r.lastRegister) return &r;
      continue;
    }
    if (!constantBuffer) return &r;
    // The first unit found is the buffer's unit 0, so the wanted one lies reg / 16 records further
    // on: register 35 is at k + 2. The checks below reject a register past the declared length,
    // where that record belongs to something else or does not exist.
    const uint32_t unit = k + reg / 16;
    if (unit >= l.recordCount) return nullptr;
    ScPlacementRecord& u = l.records[unit];
    return u.buffer == buffer && !whole(u) && reg >= u.firstRegister && reg <= u.lastRegister ? &u : nullptr;
  }
  return nullptr;
}

// Adds one operand's read to the weight of its record. Reads of other register types, of ignored
// buffers or of undeclared registers count for nothing.
void countRead(Walk& w, const ScOperand& o, uint32_t depth, uint32_t number) {
  uint32_t buffer = 0;
  if (o.registerType == kBufferType)
    buffer = o.firstIndex;
  else if (o.registerType == kImmediateType)
    buffer = kImmediateBuffer;
  else
    return;
  if (buffer >= kIgnoredBuffer) return;
  ScPlacementRecord* r = findRecord(*w.lists, buffer, o.registerNumber, o.registerType == kBufferType);
  if (!r) return;
  const bool relative = o.flags & kScOperandRelative;
  if (whole(*r)) {
    if (relative) r->flags |= kScPlaceRelative;
    // Loop depth counts for relative reads, and for fixed ones only without reuse. A relative read
    // two loops deep adds 64; a fixed read there adds 1 under reuse.
    r->weight += depth != 0 && (relative || !w.reuse) ? depthWeight(depth) : 1;
    return;
  }
  // A full unit starts at a multiple of 16, so the difference is the register's slot from 0 to 15
  // within the unit.
  auto& reg = r->perRegister[(o.registerNumber - r->firstRegister) & 15];
  const bool firstRead = reg.count == 0;
  ++reg.count;
  (firstRead ? reg.firstUse : reg.lastUse) = static_cast<uint16_t>(number);
  // Without reuse each read adds its depth weight. With reuse only the first read of a register
  // adds 1, so the weight becomes the number of distinct registers read.
  if (!w.reuse)
    r->weight += depthWeight(depth);
  else if (firstRead)
    r->weight += 1;
}

// Visits the instructions in program order and does declarations and reads in one pass, so a
// buffer must be declared before its reads, which otherwise find no record. Instruction numbers
// and loop depth run on across blocks and functions.
int32_t walkProgram(Walk& w) {
  ScCompileState* s = w.state;
  uint32_t number = 0, depth = 0;
  for (uint32_t f = 0; f < s->functionCount && s->functions; ++f) {
    ScFunction& fn = s->functions[f];
    // The first block without the valid flag ends the function's walk, while a removed block is
    // merely skipped.
    for (uint32_t b = kScFirstCodeBlock; fn.blocks && b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
         ++b) {
      const ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      // The block ends at lastInstr even if that instruction has a successor in the chain.
      for (ScInstr* i = block.firstInstr; i; i = i == block.lastInstr ? nullptr : i->next) {
        ++number;
        if (i->opcodeId == kLoop) {
          ++depth;
        } else if (i->opcodeId == kEndLoop) {
          if (depth) --depth;
        } else if (i->opcodeId == kDclConstantBuffer) {
          ZT_NZ_OOM(declareBuffer(w, i));
        } else if (i->opcodeId == kCustomData) {
          if (i->customDataClass != kImmediateClass || i->customDataLength < 0) continue;
          const uint32_t l = static_cast<uint32_t>(i->customDataLength);
          if (l < 4) continue;
          // Four data words make one register and 64 make one group: 100 words give registers 0 to
          // 24 and a size of (100 + 63) / 64 = 2.
          ZT_NZ_OOM(addRecord(w, kScPlaceWhole | kScPlaceImmediate, kImmediateBuffer, 0, l / 4 - 1, (l + 63) / 64));
          w.lists->immediateBuffer = i;
        } else {
          // Bits 3 to 7 of operandFlags select which of the five operands are looked at.
          for (uint32_t k = 0; k < 5; ++k)
            if (i->operandFlags >> (3 + k) & 1) countRead(w, i->operands[k], depth, number);
        }
      }
    }
  }
  return kScOk;
}

// Runs once after the walk, when the weights are final. Records with weight 0 stay unused and ask
// for no groups; the others add their size to neededGroups, which decides whether a choice is
// needed at all.
void markUsed(ScPlacementLists& l, bool reuse) {
  for (uint32_t k = 0; k < l.recordCount; ++k) {
    ScPlacementRecord& r = l.records[k];
    if (r.weight == 0) continue;
    r.flags |= kScPlaceUsed;
    l.neededGroups += whole(r) ? r.size : 1;
    if (!whole(r)) {
      // Counts the registers read more than once, which ranks units of equal weight.
      if (reuse)
        for (const auto& reg : r.perRegister) r.repeatCount += reg.count > 1;
      continue;
    }
    // Immediate data read only at fixed registers needs no contiguous place and drops out, as does
    // a buffer larger than the whole file. Their groups, added above, are taken off again.
    const bool staticImmediate = (r.flags & kScPlaceImmediate) && !(r.flags & kScPlaceRelative);
    if (r.size > kGroups || staticImmediate) {
      r.flags &= ~kScPlaceUsed;
      l.neededGroups -= r.size;
    } else {
      // Whole records compete by weight per group: weight 64 over 2 groups gives 32.
      r.priority = static_cast<float>(r.weight) / static_cast<float>(r.size);
    }
  }
}

// The unplaced whole records that no longer fit lose their used mark.
void dropUnfitting(ScPlacementLists& l) {
  for (uint32_t k = 0; k < l.recordCount; ++k) {
    ScPlacementRecord& r = l.records[k];
    if (whole(r) && used(r) && !placed(r) && r.size > l.freeGroups) r.flags &= ~kScPlaceUsed;
  }
}

// Slides the mask upwards to the first shift where it hits no taken group and its highest bit
// stays below 16. With group 0 taken, mask 101 (binary) fits at shift 1 and takes groups 1 and 3.
// On failure both outputs stay untouched.
bool takeGroups(uint32_t* taken, uint32_t mask, uint32_t highest, uint32_t* shift) {
  for (uint32_t s = 0; s + highest < kGroups; ++s) {
    if ((mask << s) & *taken) continue;
    *taken |= mask << s;
    *shift = s;
    return true;
  }
  return false;
}

// Immediate data is excluded because its index 15 would otherwise look up the parts of an
// unrelated buffer.
bool hasParts(const ScCompileState* s, const ScPlacementRecord& r) {
  return !(r.flags & kScPlaceImmediate) && s->constantBuffers && s->constantBuffers[r.buffer].partCount != 0;
}

// Publishes a record's final base in the compile state. Units append a new part to their buffer,
// which changes what hasParts reports for it, so this must run after the placement steps that
// depend on hasParts.
void writeBack(ScCompileState* s, ScPlacementLists& l, ScPlacementRecord& r) {
  ScConstantBufferRecord* b = s->constantBuffers ? &s->constantBuffers[r.buffer] : nullptr;
  if (!whole(r)) {
    if (b && b->partCount < kScConstantBufferParts) {
      b->partBase[b->partCount] = r.base;
      b->partFirst[b->partCount] = r.firstRegister;
      ++b->partCount;
    }
    scMarkConstantUsed(r.base, s);
    if (s->constantGroups) s->constantGroups[r.base / 16].allocatedMask = ~0ull;
    s->usedConstantCount += 16;
    return;
  }
  if (b) {
    b->flags |= kBufferPlaced;
    if (!hasParts(s, r)) {
      b->baseRegister = r.base;
    } else {
      // These parts were listed before the walk, so the entry is found by its first register and
      // only its base is filled in.
      for (uint32_t p = 0; p < b->partCount && p < kScConstantBufferParts; ++p)
        if (b->partFirst[p] == r.firstRegister) b->partBase[p] = r.base;
    }
  }
  if (r.flags & kScPlaceImmediate) {
    const ScInstr* i = l.immediateBuffer;
    const uint32_t n = r.lastRegister + 1u;
    // Immediate values are known now, so each register is defined from its own four words.
    for (uint32_t k = 0; i && i->customData && k < n; ++k) {
      scDefineConstant(s, r.base + k, i->customData + 4 * k);
      scMarkConstantUsed(r.base + k, s);
    }
    s->usedConstantCount = r.base + n;
    return;
  }
  // The buffer's values come at draw time: its groups are taken and hold
  // no value known to the compile.
  for (uint32_t g = r.base / 16; g < r.base / 16 + r.size && g < kGroups && s->constantGroups; ++g) {
    s->constantGroups[g].allocatedMask = ~0ull;
    s->constantGroups[g].deferredMask = ~0ull;
  }
  s->usedConstantCount += 16u * r.size;
}

}  // namespace

// True when the second argument ranks above the first, the reverse of what the argument order
// suggests. Full ties give false.
uint32_t scRecordRanksAbove(const ScPlacementRecord* a, const ScPlacementRecord* b) {
  if (whole(*a) || whole(*b)) return b->priority > a->priority;
  if (b->weight != a->weight) return b->weight > a->weight;
  if (b->repeatCount != a->repeatCount) return b->repeatCount > a->repeatCount;
  return b->tieBreak > a->tieBreak;
}

void scInsertByRank(ScPlacementLists* l, ScPlacementRecord* record) {
  ScPlacementRecord** list = whole(*record) ? l->wholeList : l->unitList;
  uint32_t& count = whole(*record) ? l->wholeCount : l->unitCount;
  // The search runs from the end and stops at the first record that is not outranked, so equal
  // records keep their table order. A unit ranked behind 16 others can be left out, since those
  // alone would fill the file.
  uint32_t at = count;
  while (at > 0 && scRecordRanksAbove(list[at - 1], record)) --at;
  if (at >= kListRoom) return;
  for (uint32_t k = count < kListRoom ? count : kListRoom; k > at; --k) list[k] = list[k - 1];
  list[at] = record;
  if (count < kListRoom) ++count;
}

void scRankUsedRecords(ScPlacementLists* l) {
  l->unitCount = l->wholeCount = 0;
  for (uint32_t k = 0; k < l->recordCount; ++k)
    if (used(l->records[k])) scInsertByRank(l, &l->records[k]);
}

// Chooses between the best whole record and the best unit, returning 1 when neither is left. The
// whole record must outweigh the units that could fill the same groups: one of size 2 and weight
// 64 beats units of 40 and 20, but at 40 and 24 the tie goes to the first unit.
uint32_t scPickNextRecord(ScPlacementLists* l, ScPlacementRecord** out) {
  ScPlacementRecord* w = nullptr;
  for (uint32_t k = 0; k < l->wholeCount && !w; ++k)
    if (used(*l->wholeList[k]) && !placed(*l->wholeList[k])) w = l->wholeList[k];
  ScPlacementRecord* unit = nullptr;
  uint64_t unitWeights = 0;
  uint32_t taken = 0;
  for (uint32_t k = 0; k < l->unitCount; ++k) {
    ScPlacementRecord* u = l->unitList[k];
    if (placed(*u) || !used(*u)) continue;
    if (!unit) unit = u;
    if (w && taken < w->size) {
      unitWeights += u->weight;
      ++taken;
    }
  }
  if (w && (!unit || unitWeights < w->weight))
    *out = w;
  else if (unit)
    *out = unit;
  else
    return 1;
  return 0;
}

// Gives the groups a record covers relative to its buffer's start. A part of size 1 that begins at
// register 32 yields bit 2 and highest 2.
uint32_t scRecordGroupMask(const ScPlacementRecord* r, uint32_t* highest) {
  if (!whole(*r) || r->size >= kGroups) {
    *highest = 0;
    return whole(*r) ? 0 : 1;
  }
  const uint32_t first = whole(*r) ? r->firstRegister / 16u : 0;
  *highest = first + r->size - 1;
  return ((1u << r->size) - 1) << first;
}

// Gives the chosen records their bases, the hardest shapes first: a fixed pattern of parts, then
// runs, then single groups, which fit any gap. The earlier choice only counted groups, so a record
// can still lose its place here when the free ones are scattered. Nothing is written to the state
// until all bases are settled.
void scPlaceConstantGroups(ScCompileState* s, ScPlacementLists* l) {
  uint32_t taken = 0;
  ScPlacementRecord* const records = l->records;
  const uint32_t count = l->recordCount;
  uint32_t wanted[8] = {};  // bit per record index below 256 that was placed on entry
  for (uint32_t k = 0; k < count && k < 256; ++k)
    if (placed(records[k])) wanted[k / 32] |= 1u << k % 32;
  // 1. Buffers bound in parts: one shift for all the buffer's parts.
  uint32_t doneBuffers = 0;
  for (uint32_t k = 0; k < count; ++k) {
    ScPlacementRecord& r = records[k];
    if (!whole(r) || !placed(r) || !hasParts(s, r) || (doneBuffers >> r.buffer & 1)) continue;
    doneBuffers |= 1u << r.buffer;
    uint32_t mask = 0, highest = 0;
    // Parts starting at registers 0 and 64 combine to groups 0 and 4. One common shift keeps their
    // distance: with shift 2 the second gets base (2 + 4) * 16 = 96.
    for (uint32_t j = k; j < count; ++j) {
      const ScPlacementRecord& p = records[j];
      if (p.buffer != r.buffer || !whole(p) || !placed(p)) continue;
      uint32_t h = 0;
      mask |= scRecordGroupMask(&p, &h);
      if (h > highest) highest = h;
    }
    uint32_t shift = 0;
    // The parts are placed together or not at all in this step.
    const bool fits = takeGroups(&taken, mask, highest, &shift);
    for (uint32_t j = k; j < count; ++j) {
      ScPlacementRecord& p = records[j];
      if (p.buffer != r.buffer || !whole(p) || !placed(p)) continue;
      if (fits)
        p.base = static_cast<uint16_t>((shift + p.firstRegister / 16u) * 16);
      else
        p.flags &= ~kScPlacePlaced;
    }
  }
  // 2. Whole buffers: `size` groups in a row.
  for (uint32_t k = 0; k < count; ++k) {
    ScPlacementRecord& r = records[k];
    if (!whole(r) || !placed(r) || hasParts(s, r)) continue;
    uint32_t shift = 0;
    if (r.size < kGroups && takeGroups(&taken, (1u << r.size) - 1, r.size - 1, &shift))
      r.base = static_cast<uint16_t>(shift * 16);
    else
      r.flags &= ~kScPlacePlaced;
  }
  // 3-4. Units, then the records of size 1 that lost their place, take the
  // first free group.
  for (uint32_t round = 0; round < 2; ++round) {
    for (uint32_t k = 0; k < count; ++k) {
      ScPlacementRecord& r = records[k];
      // The second round needs the record of what was placed on entry, because a cleared flag
      // alone cannot tell a record that lost its place from one that was never chosen.
      if (round == 0 ? (whole(r) || !placed(r))
                     : (placed(r) || k >= 256 || !(wanted[k / 32] >> k % 32 & 1) || r.size != 1))
        continue;
      uint32_t shift = 0;
      if (takeGroups(&taken, 1, 0, &shift)) {
        r.base = static_cast<uint16_t>(shift * 16);
        r.flags |= kScPlacePlaced;
      } else {
        r.flags &= ~kScPlacePlaced;
      }
    }
  }
  // 5.
  for (uint32_t k = 0; k < count; ++k)
    if (placed(records[k])) writeBack(s, *l, records[k]);
}

// Walks the program, chooses the records that deserve groups and places them. If the walk fails,
// nothing is placed, but the working memory is still freed.
int32_t scPrepareD3D10Program(ScCompileOptions* o, ScCompileState* s) {
  // Both bits must be set for reuse to apply.
  const bool reuse = (o->optionsA & kReuseBits) == kReuseBits;
  // Structured views and resources find their base addresses in the
  // section of the compiler's constant block that this flag reserves.
  if (s->structuredSlotCount) s->constantBlockFlags |= kScConstantBlockWide;
  void* table = nullptr;
  void* header = nullptr;
  if (scAllocMemory(256 * sizeof(ScPlacementRecord), &table, o) != kScOk) return kScOutOfMemory;
  if (scAllocMemory(sizeof(ScPlacementLists), &header, o) != kScOk) {
    scFreeMemory(&table, o);
    return kScOutOfMemory;
  }
  auto* l = static_cast<ScPlacementLists*>(header);
  *l = ScPlacementLists{};
  l->records = static_cast<ScPlacementRecord*>(table);
  l->capacity = 256;
  l->freeGroups = kGroups;
  Walk w{o, s, l, reuse};
  const int32_t rc = walkProgram(w);
  if (rc == kScOk) {
    markUsed(*l, reuse);
    // The ranking is needed only when demand exceeds the file; otherwise every used record is
    // marked for placement below.
    if (l->neededGroups > l->freeGroups) {
      scRankUsedRecords(l);
      // Stops once the file is full or the remaining demand fits. Records dropped as unfitting
      // stay counted in neededGroups, so the loop may instead run until no candidate is left.
      while (l->freeGroups > 0 && l->freeGroups < l->neededGroups) {
        ScPlacementRecord* r = nullptr;
        if (scPickNextRecord(l, &r)) break;
        const uint32_t size = whole(*r) ? r->size : 1;
        r->flags |= kScPlacePlaced;
        // Both subtractions are clamped because the counters are unsigned and would wrap below
        // zero.
        l->freeGroups -= size < l->freeGroups ? size : l->freeGroups;
        l->neededGroups -= size < l->neededGroups ? size : l->neededGroups;
        dropUnfitting(*l);
      }
    }
    // Whatever is still marked used fits into the remaining groups. With no group free, the
    // unplaced records stay out.
    if (l->freeGroups > 0 && l->neededGroups > 0)
      for (uint32_t k = 0; k < l->recordCount; ++k)
        if (used(l->records[k])) l->records[k].flags |= kScPlacePlaced;
    scPlaceConstantGroups(s, l);
  }
  // The table is taken from the lists again because growth may have replaced the block allocated
  // above, and it must be read before the header is freed.
  void* records = l->records;
  scFreeMemory(&records, o);
  scFreeMemory(&header, o);
  return rc;
}

}  // namespace zticd
