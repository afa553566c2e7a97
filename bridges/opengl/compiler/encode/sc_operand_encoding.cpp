// Operand encoding: a source-program register (type, number, extra word,
// component) becomes the operand kind and register code machine
// instructions carry, marking the map components, constants and other
// registers the program uses; and the decoding of a bound operand into the
// hardware register the final encoder writes.
#include "compiler/encode/sc_operand_encoding.h"

#include "compiler/driver/sc_compile.h"

#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

// Encoding runs one operand through a switch on its register type, which yields a kind and code
// and, on the way, records in the compile state what the program touches: map components, constant
// groups, loop bases and program flags. Decoding goes the other way through the value tables, from
// code to value entry to range to bound register, so it finds a number only once ranges are bound.
// Both work in two forms: per component, where a code is 4 x number + component, and whole
// register, where it is the number alone. The form is asked of the compile state and must be the
// same when a code is made and when it is read.
constexpr uint16_t kMarkInput = 0x20;
constexpr uint16_t kMarkDeclared = 0x100;
constexpr uint16_t kMarkSetUp = 0x40;
constexpr uint32_t kUsagePosition = 0, kUsagePointSize = 4, kUsageTexCoord = 5, kUsageSix = 6, kUsageColor = 10,
                   kUsageFog = 11, kUsageDepth = 12, kUsage31 = 31, kUsage33 = 33, kUsage34 = 34;
constexpr uint32_t kGroupRead = 0x10000;
constexpr uint32_t kWsTexCoordOutputs = 0x1000;
constexpr uint32_t kFlagsWritesDepth = 0x1;
constexpr uint32_t kFlagsOutput47 = 0x400;
constexpr uint32_t kModeMark40 = 0x40;

uint32_t kindOf(const ScCompileState* s) { return s->version >> 16; }
uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }

// Null when the entry number lies past its map or the entry does not exist, so callers test the
// result before touching it.
ScMapComponent* component(ScCompileState* s, bool input, uint32_t entry, uint32_t c) {
  if (input ? entry >= kScInputMapEntries : entry >= kScOutputMapEntries) return nullptr;
  ScMapEntry* e = input ? s->inputMap.entries[entry] : s->outputMap.entries[entry];
  return e ? &e->component[c & 3] : nullptr;
}

// The flags word is split: marks in bits 0 to 9, the usage index in bits 10 to 15. The mask 0x3FF
// keeps the marks while the index is replaced; index 5 is stored as 0x1400, and an index of 64 or
// more wraps.
void setUsage(ScMapComponent* m, uint32_t usage, uint32_t index) {
  if (!m) return;
  m->usage = usage;
  m->flags = static_cast<uint16_t>((m->flags & 0x3FF) | (index & 63) << 10);
}

// Usage, index and marks on component c of an entry (all four with `all`).
void describe(ScCompileState* s, bool input, uint32_t entry, uint32_t c, bool all, uint32_t usage, uint32_t index,
              uint16_t set, uint16_t clear) {
  for (uint32_t k = all ? 0 : c; k < (all ? 4 : c + 1); ++k) {
    ScMapComponent* m = component(s, input, entry, k);
    if (!m) continue;
    setUsage(m, usage, index);
    // The clear mask is applied last, so a mark present in both masks ends up cleared.
    m->flags = static_cast<uint16_t>((m->flags | set) & ~clear);
  }
}

// Marks constant register m read; 0 when it lies outside the constant file.
uint32_t useConstant(ScCompileState* s, uint32_t m) {
  if (m >= 16 * kScConstantGroups || !s->constantGroups) return 0;
  // A group covers 16 registers with four mask bits each: register 18 is group 1, bits 8 to 11
  // (0xF00). The count rises only when none of the four bits was set, so repeated reads of a
  // register count once.
  ScConstantGroup& g = s->constantGroups[m / 16];
  g.flags |= kGroupRead;
  const uint64_t bits = uint64_t{15} << (4 * (m % 16));
  if (!(g.allocatedMask & bits)) {
    g.allocatedMask |= bits;
    ++s->usedConstantCount;
  }
  s->allConstantsUsed = 1;
  return 1;
}

// A remapped constant number, or -1 when the table has none.
int32_t remapped(const int32_t* table, uint32_t n) { return n < 16 ? table[n] : -1; }

// The texture-coordinate record n of a vertex program's output n + 5.
void recordTexCoord(ScCompileState* s, uint32_t n, uint32_t c) {
  if (n >= 8) return;
  uint8_t* r = s->workspace->texCoordOutputs[n];
  // Byte 0 packs a presence bit, the components written so far (bits 1 to 4) and how many they are
  // (bits 5 to 7). Writes to components 0 and then 2 give the mask 0101 and count 2, hence 1 +
  // 0x0A + 0x40 = 0x4B. Writing a component again changes nothing.
  const uint32_t written = (r[0] >> 1 & 15) | 1u << (c & 3);
  uint32_t distinct = 0;
  for (uint32_t k = 0; k < 4; ++k) distinct += written >> k & 1;
  r[0] = static_cast<uint8_t>(1 | written << 1 | distinct << 5);
  r[1] = static_cast<uint8_t>(n + 5);
  s->workspace->flags |= kWsTexCoordOutputs;
}

// Holds the state for encoding a single operand. Each refusal comes before the first write, so an
// operand answered with 0 leaves the caller's result and the marks as they were.
struct Encoder {
  ScCompileState* s;
  const ScOperandRecord* op;
  ScEncodedOperand* out;
  bool whole, mark;
  uint32_t n, c;

  void put(uint32_t kind, uint32_t code) { *out = {kind, code}; }
  // Per-component code base + 4 x number + c, or whole-register base + number.
  void reg(uint32_t kind, uint32_t base, uint32_t number, uint32_t wholeBase, uint32_t wholeNumber) {
    // For number 5, component 2 and zero bases this gives 22 per component and 5 for the whole
    // register.
    put(kind, whole ? wholeBase + wholeNumber : base + 4 * number + c);
  }
  void used(bool input, uint32_t entry) { scMarkMapComponentUsed(s, entry, op, input ? 1 : 0); }

  // aL: 64 loop registers per function that uses one, from the function's
  // loop base L (taken from the workspace's counter the first time), at the
  // current nesting depth d; outside any loop its component 3.
  uint32_t loopRegister() {
    ScWorkspace* ws = s->workspace;
    if (ws->currentFunction >= kScLoopBaseFunctions) return 0;
    // The stored value is the base plus one, so zero can mean that this function has none yet.
    // Being a reference, the first assignment stays for later operands of the same function.
    uint32_t& held = ws->loopBaseOf[ws->currentFunction];
    if (!held) held = ++ws->loopBaseCount;
    const uint32_t L = held - 1;
    const uint32_t d = ws->loopDepth;
    // Both bases name the same place, as 4 x 0x14A0 = 0x5280. With L = 0, n = 0 and c = 2, depth 1
    // gives 0x14A0 or 0x5282 and depth 2 gives 0x14A1 or 0x5286; depth 0 gives 0x14A0 or 0x5283,
    // whatever c is.
    if (whole)
      put(kScKindRegister, 0x14A0 + 64 * L + n + (d ? d - 1 : 0));
    else
      put(kScKindRegister, d ? 0x5280 + 4 * (64 * L + d - 1 + n) + c : 0x5283 + 4 * (64 * L + n));
    return 1;
  }

  uint32_t constant(int32_t m) {
    // The remap tables and the buffer lookup report a missing register as -1, which has to be
    // caught before the cast to unsigned. The register is marked read before its code is given
    // out.
    if (m < 0 || !useConstant(s, static_cast<uint32_t>(m))) return 0;
    reg(kScKindConstant, 0, static_cast<uint32_t>(m), 0, static_cast<uint32_t>(m));
    return 1;
  }

  uint32_t input() {
    const bool pixel = kindOf(s) == kScKindPixel;
    // In this version inputs 2 and up move to entries 14 and up, because texture register n takes
    // entry n + 2 and would otherwise share entries with them.
    const uint32_t entry = pixel && s->version == 0xFFFF0200 && n >= 2 ? n + 12 : n;
    if (entry >= kScInputMapEntries) return 0;
    // Only the whole-register code moves by 32 for each step of the extra word. The marks go to
    // the plain entry, so operands that differ only in that word share them.
    reg(kScKindRegister, kScInputMapBase, entry, kScInputMapBase + 32 * op->firstIndex, entry);
    if (mark) used(true, entry);
    // Older pixel versions get the colour usage on all four components, with or without `mark`.
    // The index is n rather than the entry, so an input moved to entry 14 keeps index 2.
    if (pixel && s->version < 0xFFFF0300)
      describe(s, true, entry, c, true, kUsageColor, n, kMarkInput | kMarkDeclared | kMarkSetUp, 0);
    return 1;
  }

  uint32_t textureRegister() {
    if (n + 2 >= kScInputMapEntries) return 0;
    // The two bases differ because entry 2 starts at code 8 when counted in components and at 2
    // when counted in registers; the other shifted maps below follow the same pattern.
    reg(kScKindRegister, kScInputMapBase + 8, n, kScInputMapBase + 2, n);
    if (!mark) return 1;
    used(true, n + 2);
    ScMapComponent* m = component(s, true, n + 2, c);
    // A component already marked written keeps its usage and marks; only its index is set to n by
    // the line after.
    if (m && !(m->flags & kScComponentWritten))
      describe(s, true, n + 2, c, false, kUsageTexCoord, n, kMarkInput | kMarkDeclared, kMarkSetUp);
    if (m) m->flags = static_cast<uint16_t>((m->flags & 0x3FF) | (n & 63) << 10);
    return 1;
  }

  uint32_t positionOutput() {
    if (n >= kScOutputMapEntries) return 0;
    reg(kScKindRegister, kScOutputMapBase, n, kScOutputMapBase, n);
    used(false, n);
    if (kindOf(s) == kScKindVertex && s->version < 0xFFFE0300) {
      // Before version 3.0 these output numbers have a fixed meaning, so the usage follows from n
      // alone. Any other number keeps the usage it has, and later versions keep theirs throughout.
      const int32_t usage = n == 0 ? kUsagePosition : n == 1 ? kUsageFog : n == 2 ? kUsagePointSize
                                                     : n == 15 ? kUsage33 : -1;
      if (usage >= 0)
        if (ScMapComponent* m = component(s, false, n, c)) m->usage = static_cast<uint32_t>(usage);
    }
    if (ScMapComponent* m = component(s, false, n, c)) m->flags &= 0x3FF;
    return 1;
  }

  uint32_t colorOutput() {
    static constexpr uint32_t kOldColors[4] = {3, 4, 13, 14};
    // Up to model 2, colours 0 to 3 sit in entries 3, 4, 13 and 14, and the index below undoes
    // this: entry 4 gives 4 - 3 = 1, entry 13 gives 13 - 11 = 2. A number above 3 falls back to
    // entry 3.
    const uint32_t entry = majorModel(s) <= 2 ? (n < 4 ? kOldColors[n] : 3) : n;
    if (entry >= kScOutputMapEntries) return 0;
    reg(kScKindRegister, kScOutputMapBase, entry, kScOutputMapBase, entry);
    used(false, entry);
    describe(s, false, entry, c, false, kUsageColor, entry <= 4 ? entry - 3 : entry - 11, 0, 0);
    return 1;
  }

  uint32_t texCoordOutput() {
    const bool old = kindOf(s) == kScKindVertex && s->version < 0xFFFE0300;
    // Older vertex versions number these outputs from 0, so they are moved behind the first five
    // entries and described here. In later versions n is already the entry and its usage is left
    // alone.
    const uint32_t entry = old ? n + 5 : n;
    if (entry >= kScOutputMapEntries) return 0;
    reg(kScKindRegister, kScOutputMapBase, entry, kScOutputMapBase, entry);
    if (old) {
      describe(s, false, entry, c, false, kUsageTexCoord, n, 0, 0);
      recordTexCoord(s, n, c);
    }
    used(false, entry);
    return 1;
  }

  uint32_t predicate() {
    const uint32_t cp = op->component == 0xE4 ? 0 : c;
    // Each of the three number ranges keeps its base and only the offset from it is multiplied by
    // 4. For n = 0xC02 and component 1: 0x3008 + 1 - 0x2400 = 0xC09, which is 0xC00 + 4 x 2 + 1.
    const uint32_t code = n < 0xC00 ? 4 * n + cp : n < 0x4000 ? 4 * n + cp - 0x2400 : 4 * n + cp - 0xC000;
    put(kScKindPredicate, whole ? n : code);
    return 1;
  }

  uint32_t encode() {
    switch (op->registerType) {
      case 0:
        reg(kScKindRegister, 0, n, 0, n);
        return 1;
      case 1:
        return input();
      case 2:
        return constant(static_cast<int32_t>(n));
      case 7:
        return constant(remapped(s->indexArrayA, n));
      case 14:
        // The code is that of component 0 whichever component the operand names.
        c = 0;
        return constant(remapped(s->indexArrayB, n));
      case 49:
        return constant(remapped(s->indexArrayC, n));
      case 43:
        return constant(scConstantBufferRegister(s, op->firstIndex, n));
      case 44:  // the immediate constant buffer, buffer 15, where it was placed
        return constant(scConstantBufferRegister(s, 15, n));
      case 15:
        return loopRegister();
      case 3:
        // Type 3 has two meanings: outside vertex programs, and above version 0xFFFF0103, it is a
        // texture register; otherwise it belongs to a small register block of its own (4 x 0x1490
        // = 0x5240).
        if (kindOf(s) != kScKindVertex && s->version > 0xFFFF0103) return textureRegister();
        reg(kScKindRegister, 0x5240, n, 0x1490, n);
        return 1;
      case 4:
        return positionOutput();
      case 5:
        return colorOutput();
      case 6:
        return texCoordOutput();
      case 8:
        if (n >= kScOutputMapEntries) return 0;
        reg(kScKindRegister, kScOutputMapBase, n, kScOutputMapBase, n);
        used(false, n);
        describe(s, false, n, c, false, kUsageColor, n, 0, 0);
        return 1;
      case 9: {
        put(kScKindRegister, whole ? kScOutputMapBase + 8 : kScOutputMapBase + 0x20);
        // Number and component of the operand are ignored here. The replacement record names entry
        // 8, component 0, with a set of just bit 0, so the used mark lands on that one component
        // in both forms.
        const ScOperandRecord first = {op->registerType, 8, op->firstIndex, 0, 1};
        scMarkMapComponentUsed(s, 8, &first, 0);
        describe(s, false, 8, 0, false, kUsageDepth, 0, 0, 0);
        s->programFlags |= kFlagsWritesDepth;
        return 1;
      }
      case 17:
        if (n + 10 >= kScInputMapEntries) return 0;
        reg(kScKindRegister, kScInputMapBase + 0x28, n, kScInputMapBase + 0x0A, n);
        if (mark) used(true, n + 10);
        return 1;
      case 18:
      case 79:
      case 80:
      case 83:
        // Accepted with nothing written, so the caller's result keeps the values it came with.
        return 1;
      case 19:
        return predicate();
      case 20:
        if (n + 16 >= kScOutputMapEntries) return 0;
        reg(kScKindRegister, kScOutputMapBase + 0x40, n, kScOutputMapBase + 0x10, n);
        used(false, n + 16);
        describe(s, false, n + 16, c, false, kUsageSix, n, 0, 0);
        return 1;
      case 21:
        if (n + 14 >= kScInputMapEntries) return 0;
        reg(kScKindRegister, kScInputMapBase + 0x38, n, kScInputMapBase + 0x0E, n);
        used(true, n + 14);
        describe(s, true, n + 14, c, false, kUsageSix, n, kMarkInput | kMarkDeclared, kMarkSetUp);
        s->modeFlags |= kModeMark40;
        // The fog coordinate read: the input-modifier prologue may take its
        // distance from the signed eye depth the vertex stage delivers.
        s->secondCompileFlags |= 0x40;
        return 1;
      case 37:
        // Only the kind is set; the register code stays as the caller left it.
        out->kind = kScKindLiteral;
        return 1;
      case 38:
        put(2, n);
        return 1;
      case 39:
        if (n + 2 >= kScInputMapEntries) return 0;
        reg(kScKindRegister, kScInputMapBase + 8, n, kScInputMapBase + 2, n);
        if (mark) {
          used(true, n + 2);
          describe(s, true, n + 2, c, false, kUsageTexCoord, n, kMarkInput | kMarkDeclared, kMarkSetUp);
        }
        return 1;
      case 40: {
        if (n + 32 >= kScInputMapEntries) return 0;
        reg(kScKindRegister, kScInputMapBase + 0x80, n, kScInputMapBase + 0x20, n);
        used(true, n + 32);
        // The set-up mark is copied from the same component of entry n: set here when it is set
        // there, cleared when it is not or when that entry is missing.
        const ScMapComponent* from = component(s, true, n, c);
        const uint16_t setUp = from ? static_cast<uint16_t>(from->flags & kMarkSetUp) : 0;
        describe(s, true, n + 32, c, false, kUsage31, n, static_cast<uint16_t>(kMarkInput | kMarkDeclared | setUp),
                 static_cast<uint16_t>(setUp ? 0 : kMarkSetUp));
        return 1;
      }
      case 41:
        if (n >= kScOutputMapEntries) return 0;
        reg(kScKindRegister, kScOutputMapBase, n, kScOutputMapBase, n);
        used(false, n);
        return 1;
      case 45:
        put(2, kScAddressRegisterCode);
        // Stored as 2n + 1 so that register 0 also leaves a nonzero value: 0 gives 1, 3 gives 7.
        s->addressRegister = static_cast<uint8_t>(2 * n + 1);
        return 1;
      case 46:
        put(16, n);
        return 1;
      case 47: {
        put(kScKindRegister, whole ? kScOutputMapBase + 7 : kScOutputMapBase + 0x1C + c);
        const ScOperandRecord seventh = {op->registerType, 7, op->firstIndex, c, op->componentSet};
        scMarkMapComponentUsed(s, 7, &seventh, 0);
        describe(s, false, 7, c, false, kUsage34, 0, 0, 0);
        s->programFlags |= kFlagsOutput47;
        return 1;
      }
      case 50: {
        // The extra word is the array's identifier. An array not on record is refused, since the
        // code is built from its slot.
        const ScIndexableArray* array = scFindIndexableArray(s, static_cast<int32_t>(op->firstIndex));
        if (!array) return 0;
        put(kScKindRegister, scIndexableArrayCode(whole, array->slot, n, c));
        return 1;
      }
      case 81:
        put(kScKindRegister, kScInputMapBase);
        return 1;
      default:
        return 0;
    }
  }
};

}  // namespace

int32_t scConstantBufferRegister(const ScCompileState* s, uint32_t buffer, uint32_t reg) {
  // 17 buffer records for model 4 and above, 4 before; bit 1 placed whole.
  constexpr uint32_t kPlacedWhole = 0x2;
  if (!s->constantBuffers || buffer >= (majorModel(s) >= 4 ? 17u : 4u)) return -1;
  const ScConstantBufferRecord& b = s->constantBuffers[buffer];
  // A part covers 16 registers: with first 32 and base 100, register 37 is at 105. The comparison
  // comes before the subtraction because both are unsigned. Where parts overlap, the earliest one
  // wins.
  for (uint32_t p = 0; p < b.partCount && p < kScConstantBufferParts; ++p)
    if (reg >= b.partFirst[p] && reg - b.partFirst[p] < 16) return b.partBase[p] + static_cast<int32_t>(reg - b.partFirst[p]);
  // Taken only by a buffer without parts; a register that falls between the parts of a divided
  // buffer yields -1.
  if (b.partCount == 0 && (b.flags & kPlacedWhole)) return b.baseRegister + static_cast<int32_t>(reg);
  return -1;
}

void scMarkMapComponentUsed(ScCompileState* s, uint32_t entry, const ScOperandRecord* operand, uint32_t input) {
  const bool in = input != 0;
  if (scIsWholeRegisterForm(s)) {
    for (uint32_t k = 0; k < 4; ++k)
      if (operand->componentSet >> k & 1)
        if (ScMapComponent* m = component(s, in, entry, k)) m->flags |= kScComponentUsed;
    return;
  }
  if (ScMapComponent* m = component(s, in, entry, operand->component)) m->flags |= kScComponentUsed;
}

uint32_t scEncodeMachineOperand(ScCompileState* s, const ScOperandRecord* operand, ScEncodedOperand* out,
                                uint32_t mark) {
  Encoder e{s, operand, out, scIsWholeRegisterForm(s), mark != 0, operand->registerNumber, operand->component & 3};
  return e.encode();
}

// A result of 1 says that the kind is known, not that a register was found: a value without a
// bound range leaves the number at the 0 set on entry.
uint32_t scDecodeRegisterRef(ScCompileState* s, uint32_t kind, uint32_t code, const ScMachineInstr* instr,
                             uint32_t lookup, ScRegisterRef* out) {
  *out = {};
  switch (kind) {
    case 0: {
      out->registerClass = 2;
      const bool whole = scIsWholeRegisterForm(s);
      uint32_t offset = 0;
      if (!whole && scIsRealInstr(instr) && lookup == 0) {
        // A result that writes only some components is looked up by the lowest one it writes, and
        // that offset is taken off the bound register again. With mask 0100 the lookup uses
        // component 2, and a bound register of 14 is reported as 12, the place of component 0.
        const uint32_t field = instr->opcodeWord & 0x3FFF;
        uint32_t bits = 0;
        if (instr->opcodeWord & kScOpComponentEnable)
          bits = instr->flags3 >> 25 & 15;
        else if (field == 0x1039 || field == 0x103A)
          bits = instr->result.writeMask & 15;
        for (uint32_t k = 0; k < 4 && bits; ++k)
          if (bits >> k & 1) {
            offset = k;
            break;
          }
      }
      // The file is selected before the tables are fetched, as scCurrentTables is not told which
      // file is meant.
      scSelectRegisterFile(s, 0);
      const ScRegFileState& t = *scCurrentTables(s);
      const int32_t e = scLookupValue(s, instr, scAdvanceCode(code, offset), lookup);
      if (e != -1 && t.entries[e].range != -1) {
        out->registerNumber = t.ranges[t.entries[e].range].boundRegister - offset;
        return 1;
      }
      // When the first lookup finds no bound range, the other components are tried in order. One
      // bound at register 9 with k = 2 places component 0 at 7.
      if (!whole && scIsRealInstr(instr) && (instr->opcodeWord & kScOpKeepsUnwritten)) {
        for (uint32_t k = 1; k < 4; ++k) {
          const int32_t other = scLookupValue(s, instr, scAdvanceCode(code, k), lookup);
          if (other != -1 && t.entries[other].range != -1) {
            out->registerNumber = t.ranges[t.entries[other].range].boundRegister - k;
            return 1;
          }
        }
      }
      return 1;
    }
    case 1: {
      out->registerClass = 0;
      const uint32_t condition = scIsWholeRegisterForm(s) ? kScEntryConditionCodeWhole : kScEntryConditionCode;
      // The entry condition has no range to look up; it always sits in predicate register 7.
      if (code == condition) {
        out->registerNumber = 7;
        return 1;
      }
      const int32_t e = scLookupValueInFile1(s, code, instr, lookup);
      const ScRegFileState& t = *scCurrentTables(s);
      if (e != -1 && t.entries[e].range != -1) out->registerNumber = t.ranges[t.entries[e].range].boundRegister;
      return 1;
    }
    case 2:
    case 19:
      out->registerClass = 1;
      out->registerNumber = code;
      return 1;
    case 16:
      out->registerClass = 2;
      out->registerNumber = code;
      return 1;
    case 18:
      out->registerClass = 0;
      out->registerNumber = code;
      return 1;
    case 3:
    case 17:
      out->registerClass = 3;
      // Undoes the per-component packing: code 22 is constant 5, component 2.
      if (scIsWholeRegisterForm(s)) {
        out->registerNumber = code;
      } else {
        out->registerNumber = code >> 2;
        out->component = code & 3;
      }
      return 1;
    default:
      return 0;
  }
}

}  // namespace zticd
