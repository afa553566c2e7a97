// Input idioms of pixel programs: input components that the program itself
// only divides by their own w (an RCP directly followed by a MUL) or
// normalises (DP3, RSQ, MUL of the same input) need no perspective set-up,
// since the divisor the interpolators multiplied in cancels out; so do the
// three DP3 that make the coordinates of a cube-map sample, whose direction
// does not change with the scale of its inputs. Each input
// component's idiom word (the first index of its map record) ends as 1 when
// every read of it lies inside such a pattern, else 0.
#include <cstring>

#include "compiler/translate/sc_input_setup.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {
namespace {

constexpr uint32_t kIdMul = 5, kIdRcp = 6, kIdRsq = 7, kIdDp3 = 8, kIdTex = 66;
constexpr uint32_t kSamplerCube = 3;
constexpr uint32_t kInputType = 1, kTextureType = 3;
constexpr uint32_t kUsageTexCoord = 5;
constexpr uint32_t kMaxSources = 5;
constexpr uint32_t kPairGrowth = 32;

// An input operand: its map entry and the four components its selectors name.
struct InputRef {
  uint32_t entry;
  uint32_t selector[4];
};
static_assert(sizeof(InputRef) == 20);
struct InputPair {
  InputRef earlier, later;
};
static_assert(sizeof(InputPair) == 40);

struct PairList {
  InputPair* items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
};

// The three inputs of each recognised cube-map coordinate: their x, y and z
// words must all stay 1 or all become 0, else the direction would mix
// scaled and unscaled components. Past the last group no cube is
// recognised (its inputs are then set up as any other read).
constexpr uint32_t kCubeGroups = 16;
struct CubeGroups {
  InputRef inputs[kCubeGroups][3];
  uint32_t count = 0;
};

// Function 0 is one code block: its count when the blocks are built, else
// no flow-control instruction in it.
bool singleBlock(const ScCompileState* s) {
  const ScFunction& f = s->functions[0];
  if (f.blockCount != 0) return f.blockCount == 1;
  static constexpr uint32_t kFlow[] = {25, 26, 27, 28, 29, 30, 38, 39, 40, 41, 42, 43, 44, 45, 96};
  for (const ScInstr* i = f.firstInstr; i; i = i->next) {
    for (uint32_t id : kFlow)
      if (i->opcodeId == id) return false;
    if (i == f.lastInstr) break;
  }
  return true;
}

bool present(const ScInstr* i, uint32_t k) { return (i->operandFlags >> (3 + k) & 1) != 0; }

// The map entry of an input operand, -1 for any other operand.
int32_t inputEntry(const ScCompileState* s, const ScOperand& o) {
  if (o.registerType == kInputType) return o.registerNumber < kScInputMapEntries ? static_cast<int32_t>(o.registerNumber) : -1;
  if (o.registerType != kTextureType || s->version >= 0xFFFF0300) return -1;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* m = s->inputMap.entries[e];
    if (!m) continue;
    for (const ScMapComponent& c : m->component)
      if (c.usage == kUsageTexCoord && (c.flags >> 10 & 0x3F) == o.registerNumber) return static_cast<int32_t>(e);
  }
  return -1;
}

bool refOf(const ScCompileState* s, const ScOperand& o, InputRef* out) {
  const int32_t e = inputEntry(s, o);
  if (e < 0) return false;
  out->entry = static_cast<uint32_t>(e);
  for (uint32_t c = 0; c < 4; ++c) out->selector[c] = o.selector[c] & 3;
  return true;
}

int16_t& word(ScCompileState* s, uint32_t entry, uint32_t c) { return s->inputMap.entries[entry]->component[c & 3].index0; }

// Keeping a word leaves bit 0 only (an untouched -1 becomes 1).
void keep(ScCompileState* s, const InputRef& r) {
  for (uint32_t c : r.selector) word(s, r.entry, c) = static_cast<int16_t>(word(s, r.entry, c) & 1);
}
void clear(ScCompileState* s, const InputRef& r) {
  for (uint32_t c : r.selector) word(s, r.entry, c) = 0;
}

bool sameRegister(const ScOperand& o, const ScResultOperand& r) {
  return o.registerType == r.registerType && o.registerNumber == r.registerNumber;
}

// The components of o's register that o reads for the write mask.
uint32_t readComponents(const ScOperand& o, uint32_t writeMask) {
  uint32_t read = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (writeMask >> c & 1) read |= 1u << (o.selector[c] & 3);
  return read;
}

// Appends a pair; a list that cannot grow ends the pair recording.
void appendInputPair(ScCompileState* s, PairList* pairs, const InputRef& earlier, const InputRef& later, bool* grew) {
  if (!*grew) return;
  if (pairs->count == pairs->capacity) {
    void* items = pairs->items;
    uint32_t capacity = pairs->capacity;
    if (scResizeMemory(sizeof(InputPair), kPairGrowth, s->options, &items, &capacity) != kScOk || !items) {
      *grew = false;
      return;
    }
    pairs->items = static_cast<InputPair*>(items);
    pairs->capacity = capacity;
  }
  pairs->items[pairs->count++] = {earlier, later};
}

// 1. RCP of an input directly followed by a MUL of an input by its result.
ScInstr* projectiveDivision(ScCompileState* s, ScInstr* rcp, PairList* pairs, bool* grew) {
  ScInstr* mul = rcp->next;
  InputRef divisor{};
  if (rcp->opcodeId != kIdRcp || !mul || mul->opcodeId != kIdMul || !refOf(s, rcp->operands[0], &divisor)) return nullptr;
  const ScResultOperand& r = rcp->result[0];
  for (uint32_t k = 0; k < 2; ++k) {
    const ScOperand& reciprocal = mul->operands[k];
    InputRef dividend{};
    if (!sameRegister(reciprocal, r) || !refOf(s, mul->operands[1 - k], &dividend)) continue;
    const uint32_t read = readComponents(reciprocal, mul->result[0].writeMask);
    if (read & ~r.writeMask) continue;
    const bool overwrites =
        mul->result[0].registerType == r.registerType && mul->result[0].registerNumber == r.registerNumber &&
        (mul->result[0].writeMask & 0xF) == read;
    if (!overwrites && scIsReadLater(s, mul->next, r.registerNumber, r.registerType, r.writeMask)) continue;
    keep(s, divisor);
    keep(s, dividend);
    appendInputPair(s, pairs, divisor, dividend, grew);
    return mul;
  }
  return nullptr;
}

// 2. DP3 of an input with itself, RSQ of the result, MUL of the input by it.
ScInstr* normalisation(ScCompileState* s, ScInstr* dp3, uint32_t* noted) {
  InputRef a{}, b{};
  if (dp3->opcodeId != kIdDp3 || !refOf(s, dp3->operands[0], &a) || !refOf(s, dp3->operands[1], &b) ||
      a.entry != b.entry || std::memcmp(a.selector, b.selector, sizeof a.selector) != 0)
    return nullptr;
  ScInstr* rsq = dp3->next;
  bool gap = false;
  if (rsq && rsq->opcodeId != kIdRsq) {
    rsq = rsq->next;
    gap = true;
  }
  if (!rsq || rsq->opcodeId != kIdRsq || !sameRegister(rsq->operands[0], dp3->result[0])) return nullptr;
  ScInstr* mul = rsq->next;
  if (gap && mul && mul->opcodeId != kIdMul && mul->opcodeId != 4) mul = mul->next;
  if (!mul || (mul->opcodeId != kIdMul && !(gap && mul->opcodeId == 4))) return nullptr;
  bool matched = false;
  for (uint32_t k = 0; k < 2 && !matched; ++k) {
    InputRef v{};
    matched = refOf(s, mul->operands[k], &v) && v.entry == a.entry && sameRegister(mul->operands[1 - k], rsq->result[0]);
  }
  if (!matched) return nullptr;
  const ScResultOperand& d = dp3->result[0];
  const ScResultOperand& q = rsq->result[0];
  if (scIsReadLater(s, mul->next, d.registerNumber, d.registerType, d.writeMask) ||
      scIsReadLater(s, mul->next, q.registerNumber, q.registerType, q.writeMask))
    return nullptr;
  keep(s, a);
  noted[a.entry / 32] |= 1u << (a.entry % 32);
  return mul;
}

// 3. DP3 into x, y and z of one register, each of an input, then a TEX of
// a cube sampler with that register as its coordinates.
ScInstr* cubeCoordinates(ScCompileState* s, ScInstr* first, PairList* pairs, bool* grew, CubeGroups* cubes) {
  if (cubes->count == kCubeGroups) return nullptr;
  ScInstr* dp3[3] = {first, nullptr, nullptr};
  InputRef input[3] = {};
  uint32_t chosen[3] = {};
  for (uint32_t j = 0; j < 3; ++j) {
    if (j) dp3[j] = dp3[j - 1]->next;
    const ScInstr* d = dp3[j];
    if (!d || d->opcodeId != kIdDp3 || (d->result[0].writeMask & 0xF) != 1u << j ||
        d->result[0].registerType != first->result[0].registerType ||
        d->result[0].registerNumber != first->result[0].registerNumber)
      return nullptr;
    bool found = false;
    for (uint32_t k = 0; k < 2 && !found; ++k) {
      found = present(d, k) && refOf(s, d->operands[k], &input[j]);
      chosen[j] = k;
    }
    if (!found) return nullptr;
  }
  ScInstr* tex = dp3[2]->next;
  if (!tex || tex->opcodeId != kIdTex || !present(tex, 0) || !present(tex, 1) ||
      !sameRegister(tex->operands[0], first->result[0]) || tex->operands[1].registerNumber >= 16 ||
      s->samplerTypes[tex->operands[1].registerNumber] != kSamplerCube)
    return nullptr;
  for (uint32_t j = 0; j < 3; ++j) {
    // A DP3 reads x, y and z of its input; a second input it reads is a
    // read outside the pattern.
    InputRef other{};
    const uint32_t k = 1 - chosen[j];
    if (present(dp3[j], k) && refOf(s, dp3[j]->operands[k], &other)) clear(s, other);
    for (uint32_t c = 0; c < 3; ++c) {
      int16_t& w = word(s, input[j].entry, input[j].selector[c]);
      w = static_cast<int16_t>(w & 1);
    }
  }
  appendInputPair(s, pairs, input[0], input[1], grew);
  appendInputPair(s, pairs, input[1], input[2], grew);
  for (uint32_t j = 0; j < 3; ++j) cubes->inputs[cubes->count][j] = input[j];
  ++cubes->count;
  return tex;
}

// A cube group with any of its nine words not 1 loses them all; true when
// a word changed.
bool settleCubes(ScCompileState* s, const CubeGroups& cubes) {
  bool changed = false;
  for (uint32_t g = 0; g < cubes.count; ++g) {
    bool all = true;
    for (const InputRef& r : cubes.inputs[g])
      for (uint32_t c = 0; c < 3; ++c) all = all && word(s, r.entry, r.selector[c]) == 1;
    if (all) continue;
    for (const InputRef& r : cubes.inputs[g])
      for (uint32_t c = 0; c < 3; ++c) {
        int16_t& w = word(s, r.entry, r.selector[c]);
        changed = changed || w == 1;
        w = 0;
      }
  }
  return changed;
}

}  // namespace

uint32_t scIsReadLater(ScCompileState* s, const ScInstr* from, uint32_t reg, uint32_t type, uint32_t mask) {
  if (s->functionCount != 1 || !singleBlock(s)) return 1;
  for (const ScInstr* i = from; i; i = i->next) {
    for (uint32_t k = 0; k < kMaxSources; ++k) {
      if (!present(i, k) || i->operands[k].registerType != type || i->operands[k].registerNumber != reg) continue;
      for (uint32_t c = 0; c < 4; ++c)
        if (mask >> (i->operands[k].selector[c] & 3) & 1) return 1;
    }
    if ((i->operandFlags & 1) && i->result[0].registerType == type && i->result[0].registerNumber == reg &&
        (i->result[0].writeMask & mask) == (mask & 0xF))
      return 0;
  }
  return 0;
}

void scFindInputIdioms(ScCompileState* s) {
  PairList pairs;
  void* block = nullptr;
  bool grew = true;
  if (scAllocMemory(kPairGrowth * sizeof(InputPair), &block, s->options) == kScOk && block) {
    pairs.items = static_cast<InputPair*>(block);
    pairs.capacity = kPairGrowth;
  } else {
    grew = false;
  }
  uint32_t noted[2] = {};
  CubeGroups cubes;
  for (ScInstr* i = s->functionCount ? s->functions[0].firstInstr : nullptr; i; i = i->next) {
    if (ScInstr* end = grew ? projectiveDivision(s, i, &pairs, &grew) : nullptr) {
      i = end;
      continue;
    }
    if (ScInstr* end = normalisation(s, i, noted)) {
      i = end;
      continue;
    }
    if (ScInstr* end = grew ? cubeCoordinates(s, i, &pairs, &grew, &cubes) : nullptr) {
      i = end;
      continue;
    }
    // 4. Any other read of an input component.
    for (uint32_t k = 0; k < kMaxSources; ++k) {
      InputRef r{};
      if (present(i, k) && refOf(s, i->operands[k], &r)) clear(s, r);
    }
  }
  // 5. The two sides of a pair agree, and a cube's inputs with each other.
  for (bool again = true; again;) {
    again = settleCubes(s, cubes);
    for (uint32_t p = 0; p < pairs.count; ++p)
      for (uint32_t c = 0; c < 4; ++c) {
        int16_t& a = word(s, pairs.items[p].earlier.entry, pairs.items[p].earlier.selector[c]);
        int16_t& b = word(s, pairs.items[p].later.entry, pairs.items[p].later.selector[c]);
        if ((a == 1) != (b == 1)) {
          a = b = 0;
          again = again || c < 3;
        }
      }
  }
  // 6. A normalised entry keeps its words only when all four are set.
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    if (!(noted[e / 32] >> (e % 32) & 1)) continue;
    bool all = true;
    for (uint32_t c = 0; c < 4; ++c) all = all && word(s, e, c) != 0;
    if (!all)
      for (uint32_t c = 0; c < 4; ++c) word(s, e, c) = 0;
  }
  void* items = pairs.items;
  if (items) scFreeMemory(&items, s->options);
}

}  // namespace zticd
