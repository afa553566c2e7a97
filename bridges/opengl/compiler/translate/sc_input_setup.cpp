// Set-up code at the start of pixel and compute programs: the remapping of
// the pixel inputs that samples read, the perspective set-up of
// interpolated pixel inputs (every read component of a perspective-correct
// input is multiplied once by the reciprocal of its divisor, later reads
// take the product) and the compute prologue.
#include "compiler/translate/sc_input_setup.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {
namespace {

constexpr uint32_t kWordRcp = 0xC0031300;
constexpr uint32_t kWordMul = 0xD0070801;
constexpr uint32_t kWordLiteral = 0x80211F80;
constexpr uint32_t kWordComputeSetup = 0x82021030;
constexpr uint32_t kWordInternal661 = 0x80070901;
constexpr uint32_t kSetupBase = 0x5A00;
constexpr uint32_t kSecondReciprocal = 0x100;   // second flags of the second RCP of a pair
constexpr uint32_t kSetupProduct = 0x2000;      // second flags of a set-up MUL
constexpr uint32_t kWsSecondReciprocalRead = 0x100;
constexpr uint32_t kFlagRelativeInputs = 0x40;
constexpr uint32_t kDivisorEntry = 48;
constexpr uint32_t kOptionInputIdioms = 0x20000000;
constexpr uint32_t kArrayType = 50;
constexpr uint32_t kInputType = 1;
constexpr uint32_t kInputArrayId = 0xFFFFFFFF;  // the indexable array the relatively read inputs make
constexpr uint32_t kUsageDivisor = 32;
constexpr uint16_t kRead = 0x1, kCentroid = 0x40, kPerspective = 0x100, kPerSample = 0x200;

enum Kind : uint32_t { kPlain = 0, kCentroidKind = 1, kSampleKind = 2 };

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

// A new set-up register: the next value of the workspace's register
// counter (component 0 in scalar form). The copies and temporaries later
// passes make count on from it, so no two values share a register code.
uint32_t setupRegister(ScCompileState* s, bool vector) {
  const uint32_t counter = ++s->workspace->registerCounters[2] - kSetupBase;
  return vector ? kSetupBase + counter : kSetupBase + 4 * counter;
}

int32_t insertAfter(ScCompileState* s, ScMachineInstr** at) { return scInsertMachineInstr(s, nullptr, at, 0); }

// Inserts a fresh instruction at the start of function 0 (first == null)
// or after *last; *last becomes it.
int32_t place(ScCompileState* s, ScMachineInstr** first, ScMachineInstr** last) {
  if (!*first) {
    ScMachineInstr* at = s->functions[0].firstMachine;
    if (const int32_t r = scInsertMachineInstr(s, nullptr, &at, 1); r != kScOk) return r;
    *first = *last = at;
    s->functions[0].firstMachine = at;
    if (s->firstInstr) s->firstInstr->firstMachineIndex = at->poolIndex;
  } else if (const int32_t r = insertAfter(s, last); r != kScOk) {
    return r;
  }
  if (s->firstInstr) ++s->firstInstr->machineCount;
  return kScOk;
}

// The moves of inputs low .. high (the map header's index-range bytes) into
// the input array (type 50, the array of id -1), after *last.
int32_t copyInputsToArray(ScCompileState* s, ScMachineInstr** first, ScMachineInstr** last) {
  const uint32_t low = s->inputMap.header.entryCount, high = s->inputMap.header.zero;
  for (uint32_t i = low; i <= high && i < kScInputMapEntries; ++i) {
    if (const int32_t r = place(s, first, last); r != kScOk) return r;
    ScInstr mov{};
    mov.owner = s;
    mov.programKind = s->version;
    mov.opcodeId = 1;
    mov.operandFlags = 0x9;
    mov.result[0].registerType = kArrayType;
    mov.result[0].registerNumber = i;
    mov.result[0].firstIndex = kInputArrayId;
    mov.result[0].writeMask = 0xF;
    mov.operands[0].registerType = kInputType;
    mov.operands[0].registerNumber = i;
    for (uint32_t c = 0; c < 4; ++c) mov.operands[0].selector[c] = c;
    const uint32_t before = scPoolUsedCount(&s->machinePool);
    ScMachineInstr* cursor = *last;
    if (!scLowerMov(s->options, &mov, &cursor) || cursor == *last) return kScOutOfMemory;
    // The emission leaves an empty instruction after its moves: it goes.
    const uint32_t made = scPoolUsedCount(&s->machinePool) - before;
    ScFunction& fn = s->functions[0];
    *last = cursor->prev;
    (*last)->next = cursor->next;
    if (cursor->next) cursor->next->prev = *last;
    if (fn.lastMachine == cursor) fn.lastMachine = *last;
    cursor->prev = cursor->next = nullptr;
    if (s->firstInstr && made > 0) s->firstInstr->machineCount += made - 1;
  }
  return kScOk;
}

}  // namespace

int32_t scAddPixelInputSetup(ScCompileState* s) {
  // Pixel programs are compiled in scalar form.
  if (vectorForm(s)) return kScOutOfMemory;
  ScMapEntry* const* entries = s->inputMap.entries;
  // 1. The position divisor: w of the position input.
  int64_t position = -1;
  bool hasPosition = false;
  for (uint32_t t = 0; t < kScInputMapEntries && !hasPosition; ++t) {
    if (!entries[t]) continue;
    for (const ScMapComponent& c : entries[t]->component)
      if (c.usage == 0 && (c.flags & 0x10)) {
        hasPosition = true;
        position = scInputMapCode(t, 3);
        break;
      }
  }
  // 2. Components the program divides or normalises itself keep their values.
  const bool idioms = s->options && (s->options->optionsA & kOptionInputIdioms);
  if (idioms) scFindInputIdioms(s);
  // 3. The premultiplied components and the divisor carriers.
  uint32_t premultiplied[kScInputMapEntries] = {};
  Kind kinds[kScInputMapEntries][4] = {};
  bool any[3] = {};
  int64_t centroid = -1, sample = -1;
  const bool reverse = s->options && s->options->programOrigin == 14;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    ScMapEntry* m = entries[e];
    if (!m) continue;
    bool entryKinds[3] = {};
    for (uint32_t c = 0; c < 4; ++c) {
      ScMapComponent& k = m->component[c];
      if (!(k.flags & kRead) || !(k.flags & kPerspective) || k.usage == 0 || k.usage == 29 || k.usage == 31) continue;
      if (idioms && k.index0 == 1) continue;
      k.needed = static_cast<uint16_t>(k.needed | 0x5);
      premultiplied[e] |= 1u << c;
      kinds[e][c] = (k.flags & kCentroid) ? kCentroidKind : (k.flags & kPerSample) ? kSampleKind : kPlain;
      entryKinds[kinds[e][c]] = any[kinds[e][c]] = true;
    }
    const uint32_t mask = premultiplied[e];
    if (mask == 0 || mask == 0xF) continue;
    auto firstUnread = [&](bool backwards) -> int32_t {
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t c = backwards ? 3 - i : i;
        if (!(m->component[c].flags & kRead)) return static_cast<int32_t>(c);
      }
      return -1;
    };
    auto mark = [&](int32_t c, uint16_t kind) {
      ScMapComponent& k = m->component[c];
      k.needed = static_cast<uint16_t>((k.needed & ~0x30) | kind << 4);
    };
    if (position < 0 && entryKinds[kPlain] && !entryKinds[kCentroidKind] && !entryKinds[kSampleKind]) {
      const int32_t c = firstUnread(reverse);
      if (c >= 0) {
        mark(c, 1);
        position = scInputMapCode(e, static_cast<uint32_t>(c));
      }
    }
    if (centroid < 0) {
      if (entryKinds[kCentroidKind]) {
        const int32_t c = firstUnread(false);
        if (c >= 0) {
          mark(c, 2);
          centroid = scInputMapCode(e, static_cast<uint32_t>(c));
        }
      } else if (entryKinds[kSampleKind]) {
        const int32_t c = firstUnread(false);
        if (c >= 0) {
          mark(c, 3);
          sample = scInputMapCode(e, static_cast<uint32_t>(c));
        }
      }
    }
  }
  // 4.
  if (!hasPosition && !any[kPlain] && !any[kCentroidKind] && !any[kSampleKind]) return 0;
  auto borrow = [&](uint32_t c) -> int64_t {
    ScMapComponent& k = entries[kDivisorEntry]->component[c];
    k.flags = static_cast<uint16_t>((k.flags & 0x3FF) | kRead | 0x20 | kPerspective | c << 10);
    k.usage = kUsageDivisor;
    return scInputMapCode(kDivisorEntry, c);
  };
  if (entries[kDivisorEntry]) {
    if (position < 0 && any[kPlain]) position = borrow(0);
    if (centroid < 0 && any[kCentroidKind]) centroid = borrow(1);
    if (sample < 0 && any[kSampleKind]) sample = borrow(2);
  }
  if ((any[kPlain] && position < 0) || (any[kCentroidKind] && centroid < 0) || (any[kSampleKind] && sample < 0))
    return kScOutOfMemory;
  // 5. The reciprocals.
  ScMachineInstr* first = nullptr;
  ScMachineInstr* last = nullptr;
  uint32_t reciprocal[3][2] = {};
  auto rcp = [&](uint32_t divisor, bool second) -> int64_t {
    if (const int32_t r = place(s, &first, &last); r != kScOk) return r;
    last->opcodeWord = kWordRcp;
    last->result.kind = 0;
    last->result.registerCode = setupRegister(s, false);
    last->result.writeMask = 1;
    last->sources[0].kind = 0;
    last->sources[0].registerCode = divisor;
    last->sources[0].modifier = 0;
    if (second) last->flags2 |= kSecondReciprocal;
    return last->result.registerCode;
  };
  const int64_t divisors[3] = {position, centroid, sample};
  const bool needed[3] = {hasPosition || any[kPlain], any[kCentroidKind], any[kSampleKind]};
  for (uint32_t k = 0; k < 3; ++k) {
    if (!needed[k] || divisors[k] < 0) continue;
    for (uint32_t n = 0; n < (k == kSampleKind ? 1u : 2u); ++n) {
      const int64_t r = rcp(static_cast<uint32_t>(divisors[k]), n == 1);
      if (r < 0) return static_cast<int32_t>(r);
      reciprocal[k][n] = static_cast<uint32_t>(r);
    }
    if (k == kSampleKind) reciprocal[k][1] = reciprocal[k][0];
  }
  // 6. The products, one set-up register per entry.
  uint32_t product[kScInputMapEntries] = {};
  uint32_t marks[2] = {};
  bool full[2] = {};
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    if (!premultiplied[e]) continue;
    product[e] = setupRegister(s, false);
    for (uint32_t c = 0; c < 4; ++c) {
      if (!(premultiplied[e] >> c & 1)) continue;
      const Kind kind = kinds[e][c];
      uint32_t source = reciprocal[kind][0];
      if (kind != kSampleKind) {
        if (!full[kind]) {
          marks[kind] |= 1u << c;
          if (__builtin_popcount(marks[kind]) == 3) full[kind] = true;
        } else if (!(marks[kind] >> c & 1)) {
          source = reciprocal[kind][1];
          s->workspace->flags |= kWsSecondReciprocalRead;
        }
      }
      if (const int32_t r = place(s, &first, &last); r != kScOk) return r;
      last->opcodeWord = kWordMul;
      last->result.kind = 0;
      last->result.registerCode = product[e] + c;
      last->result.writeMask = 1;
      last->sources[0].kind = 0;
      last->sources[0].registerCode = scInputMapCode(e, c);
      last->sources[1].kind = 0;
      last->sources[1].registerCode = source;
      last->flags2 |= kSetupProduct;
    }
  }
  // 7. A program that reads its inputs relatively reads them from the input
  // array: every input of the declared range is copied into it.
  // The copies take the products as every later read does.
  ScMachineInstr* const setupEnd = last;
  if (s->programFlags & kFlagRelativeInputs)
    if (const int32_t r = copyInputsToArray(s, &first, &last); r != kScOk) return r;
  // 8. Later reads and writes of a premultiplied component take the product.
  const uint32_t positionW = hasPosition ? static_cast<uint32_t>(position) : 0xFFFFFFFF;
  auto redirect = [&](uint32_t* code) {
    if (!scIsInputMapCode(*code)) return;
    const uint32_t e = (*code - kScInputMapBase) / 4, c = (*code - kScInputMapBase) & 3;
    if (e < kScInputMapEntries && (premultiplied[e] >> c & 1))
      *code = product[e] + c;
    else if (*code == positionW)
      *code = reciprocal[kPlain][0];
  };
  ScMachineInstr* from = setupEnd ? setupEnd->next : s->functions[0].firstMachine;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScMachineInstr* m = f == 0 ? from : s->functions[f].firstMachine;
    for (; m; m = m->next) {
      for (uint32_t k = 0; k < 3; ++k)
        if (scSetupSourcePresent(m, k) && m->sources[k].kind == 0 && m->sources[k].word == 0)
          redirect(&m->sources[k].registerCode);
      if ((m->opcodeWord >> 16 & 1) && m->result.kind == 0 && scIsInputMapCode(m->result.registerCode)) {
        const uint32_t code = m->result.registerCode;
        const uint32_t e = (code - kScInputMapBase) / 4, c = (code - kScInputMapBase) & 3;
        if (e < kScInputMapEntries && (premultiplied[e] >> c & 1)) m->result.registerCode = product[e] + c;
      }
      if (m == s->functions[f].lastMachine) break;
    }
  }
  return 0;
}

int32_t scAddComputePrologue(ScCompileState* s) {
  struct Group {
    uint32_t pattern, vectorCode, scalarCode;
  };
  constexpr Group kGroups[3] = {
      {0x76767676, 0x3F4A40, 0xFD2903}, {0x10101010, 0x3F4A40, 0xFD2900}, {0x32323232, 0x3F4A40, 0xFD2901}};
  const bool vector = vectorForm(s);
  const uint32_t input = vector ? kScInputMapBase : kScInputMapBase + 3;
  ScMachineInstr* first = nullptr;
  ScMachineInstr* last = nullptr;
  for (const Group& g : kGroups) {
    const uint32_t code = vector ? g.vectorCode : g.scalarCode;
    if (place(s, &first, &last) != kScOk) return kScOutOfMemory;
    last->opcodeWord = kWordLiteral;
    last->result.kind = 0;
    last->result.registerCode = code;
    last->result.writeMask = 1;
    last->sources[0].kind = 4;
    last->sources[0].registerCode = g.pattern;
    if (place(s, &first, &last) != kScOk) return kScOutOfMemory;
    last->opcodeWord = kWordComputeSetup;
    last->sources[0].kind = 0;
    last->sources[0].registerCode = code;
    last->flags |= 0x4;
    last->chainLength = last->groupLeadCount = 1;
    if (place(s, &first, &last) != kScOk) return kScOutOfMemory;
    last->opcodeWord = kWordInternal661;
    last->result.kind = 0;
    last->result.registerCode = code;
    last->result.writeMask = 1;
    last->sources[0].kind = last->sources[1].kind = 0;
    last->sources[0].registerCode = last->sources[1].registerCode = input;
    last->flags |= 0x4;
  }
  return 0;
}

}  // namespace zticd
