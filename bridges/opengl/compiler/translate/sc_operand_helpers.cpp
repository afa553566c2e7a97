// Masks, selectors, texture opcodes, hardware opcode classes and the class
// chain table.
#include "compiler/translate/sc_operand_helpers.h"

#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

// The hardware opcode words by class (class = position + 1).
constexpr uint32_t kClassWords[kScHwOpClasses - 1] = {
    0x80070100, 0x80070200, 0x82070300, 0xc0070800, 0xd0070801, 0xf0070802, 0xc0070803, 0xc0070804, 0xc0070805,
    0xc0070806, 0xc0070807, 0xc0070808, 0xc0070818, 0x80070900, 0x80070901, 0x80070902, 0x80070903, 0x92870904,
    0x92070905, 0x92870906, 0x92070907, 0x80070908, 0x80070909, 0x8287090a, 0x8287090b, 0x8287090c, 0x8287090d,
    0x8287090e, 0xb28f0910, 0xb28f0918, 0x82870920, 0x868f0a00, 0x8e8f0a40, 0x868f0a80, 0x8e8f0ac0, 0x828f0b00,
    0x828f0b40, 0x828f0b80, 0x828f0bc0, 0x82031003, 0x82031004, 0x82431005, 0x82431006, 0x824b1010, 0x824b1018,
    0x82431020, 0x82031028, 0x82431029, 0x8243102a, 0x8243102b, 0x8043102c, 0x8003102f, 0x82021030, 0x80031031,
    0x82431032, 0x82431033, 0x82431035, 0x8242103c, 0x864b1100, 0x8e4b1140, 0x864b1180, 0x8e4b11c0, 0x824b1200,
    0x824b1240, 0x824b1280, 0x824b12c0, 0xc0031300, 0xc0031301, 0xc0031302, 0xc0031303, 0xc0031320, 0xc0031324,
    0xc0031325, 0xc0031326, 0xc0031327, 0xc2031328, 0xc0031329, 0xd003132a, 0xc003132b, 0x81061800, 0x81061900,
    0x83061a00, 0x83061b00, 0x81021c00, 0x81021d00, 0x80131f68, 0x80131f70, 0x80211f80, 0x80021fa0, 0x80021fb0,
    0x80021fc0, 0x82072000};
// This value is not in the class table, so scHwOpClass tests for it separately and gives it the
// number after the last listed word.
constexpr uint32_t kNoClassWord = 0x7fffffff;
// Ordered from finest to coarsest. scFindOpcodeWordByField takes the first mask that matches, so
// reordering these changes which word it finds.
constexpr uint32_t kFieldMasks[] = {0x1fff, 0x1ffc, 0x1ff8, 0x1ff0, 0x1fe0, 0x1fc0, 0x1f00};

constexpr uint32_t kMapWindowCodes = 4096;
constexpr uint32_t kScKindConstantOperand = 3;
constexpr uint32_t kScKindLiteralOperand = 4;
constexpr uint32_t kLastMapCode = 0x3F49FF;

bool vectorMode(const ScCompileState* state) { return state->modeFlags & kScModeVector; }

}  // namespace

// Linear search of the workspace's first table. The result points into the table itself, not to a
// copy. A missing workspace, an empty table and an unknown id all give null.
const ScIndexableArray* scFindIndexableArray(const ScCompileState* state, int32_t id) {
  const ScWorkspace* ws = state->workspace;
  if (!ws) return nullptr;
  const auto* arrays = static_cast<const ScIndexableArray*>(ws->tables[0].items);
  for (uint32_t i = 0; arrays && i < ws->tables[0].count; ++i)
    if (arrays[i].id == id) return &arrays[i];
  return nullptr;
}

uint32_t scIsConstantOperand(const ScMachineInstr* instr, const ScCompileState* state, uint32_t code) {
  if (instr->flags2 & kScMachineMapOperand) {
    const uint32_t base = (instr->flags & kScMachineOutputMap) ? kScOutputMapBase : kScInputMapBase;
    // The comparison with base must come first: the subtraction is unsigned and would wrap for a
    // lower code.
    return code >= base && code - base < kMapWindowCodes;
  }
  // Codes up to this bound are refused before the array table is searched.
  if (code <= kLastMapCode) return 0;
  const ScIndexableArray* array = scFindIndexableArray(state, static_cast<int32_t>(instr->arrayRecordId));
  if (!array) return 0;
  // An array's window depends on its slot, not on its base: slot 2 in scalar mode covers
  // kScIndexableArrayBase + 512 to + 767, in vector mode + 128 to + 191.
  const uint32_t span = vectorMode(state) ? 64 : 256;
  const uint32_t start = kScIndexableArrayBase + span * array->slot;
  return code >= start && code - start < span;
}

// The component is taken mod 4. A result of 0 means that no map entry uses the component or that
// the array record was not found, so callers must not take it for a found code.
uint32_t scOutputRegisterCode(const ScMachineInstr* instr, const ScCompileState* state, uint32_t c) {
  c &= 3;
  if (instr->flags2 & kScMachineMapOperand) {
    const bool output = instr->flags & kScMachineOutputMap;
    ScMapEntry* const* entries = output ? state->outputMap.entries : state->inputMap.entries;
    const uint32_t count = output ? kScOutputMapEntries : kScInputMapEntries;
    // The lowest used entry wins, and the test is made for component c alone, so two components of
    // one operand can come from different entries.
    for (uint32_t i = 0; i < count; ++i)
      if (entries[i] && (entries[i]->component[c].flags & kScComponentUsed))
        return output ? scOutputMapCode(i, c) : scInputMapCode(i, c);
    return 0;
  }
  const ScIndexableArray* array = scFindIndexableArray(state, static_cast<int32_t>(instr->arrayRecordId));
  if (!array) return 0;
  return scIndexableArrayCode(vectorMode(state), array->slot, array->base, c);
}

// Example: mask 0b1010 (y and w) puts 1 in slot 0 and 3 in slot 1, then repeats 3 in slots 2 and
// 3, which gives 0xFD.
uint32_t scMaskToSwizzle(uint32_t writeMask) {
  uint32_t packed = 0, slot = 0, last = 0;
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(writeMask >> c & 1)) continue;
    packed |= c << (2 * slot++);
    last = c;
  }
  for (; slot < 4; ++slot) packed |= last << (2 * slot);
  return packed;
}

// Undoes scMaskToSwizzle for a nonzero mask: 0xFD gives 0b1010 again. An empty mask does not
// survive the round trip, since it packs to 0 and that reads back as x.
uint32_t scPackedSwizzleMask(uint32_t packed) {
  uint32_t mask = 0;
  for (uint32_t slot = 0; slot < 4; ++slot) mask |= 1u << (packed >> (2 * slot) & 3);
  return mask;
}

uint32_t scSwizzleToMask(const uint8_t selectors[4]) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < 4; ++i) mask |= 1u << (selectors[i] & 3);
  return mask;
}

uint32_t scOperandSwizzleMask(const ScOperand& operand) { return scMaskedSwizzleMask(operand.selector, 0xF); }

// Example: selectors {2, 2, 0, 1} under mask 0b0101 look at slots 0 and 2 only, which name
// components 2 and 0, so the result is 0b0101.
uint32_t scMaskedSwizzleMask(const uint32_t selectors[4], uint32_t mask) {
  uint32_t read = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (mask >> c & 1) read |= 1u << (selectors[c] & 3);
  return read;
}

uint32_t scSourceReadMask(uint32_t k, const ScInstr& instr) {
  uint32_t mask = instr.result[0].writeMask;
  switch (instr.opcodeId) {
    case 8:
    case 144:
      mask = 7;
      break;
    case 9:
    case 145:
      mask = 15;
      break;
    case 90:
    case 143:
      mask = 3;
      break;
    default:
      break;
  }
  // The mask counts operand slots up to here; the selectors turn it into the components of the
  // source register. An index past the operand array reads nothing.
  return k < kScInstrOperandSlots ? scMaskedSwizzleMask(instr.operands[k].selector, mask) : 0;
}

uint32_t scIsTexOpcode(uint32_t id) {
  switch (id) {
    case 66: case 67: case 68: case 69: case 70: case 72: case 74: case 76: case 77: case 82: case 83: case 93:
    case 95: case 173: case 174: case 197: case 198: case 199: case 200: case 201: case 202: case 236: case 237:
      return 1;
    default:
      return 0;
  }
}

// The word must match in full. Class 0 is never returned, because numbering starts at 1.
int32_t scHwOpClass(uint32_t opcodeWord) {
  if (opcodeWord == kNoClassWord) return static_cast<int32_t>(kScHwOpClasses);
  for (uint32_t i = 0; i < kScHwOpClasses - 1; ++i)
    if (kClassWords[i] == opcodeWord) return static_cast<int32_t>(i + 1);
  return -1;
}

uint32_t scFindOpcodeWordByField(uint32_t field) {
  // Masks form the outer loop, so a fine match late in the table beats a coarse match early in it.
  // Example: 0x0A41 matches nothing under 0x1FFF, then under 0x1FFC it becomes 0x0A40 and finds
  // 0x8E8F0A40.
  for (uint32_t mask : kFieldMasks)
    for (uint32_t word : kClassWords)
      if ((word & mask) == (field & mask)) return word;
  return 0;
}

int32_t scAllocFoldTables(ScClassChainTable* table, ScCompileState* state) {
  void* block = nullptr;
  if (scAllocMemory(kScHwOpClasses * sizeof(ScClassChainEntry), &block, state->options) != kScOk)
    return kScOutOfMemory;
  table->entries = static_cast<ScClassChainEntry*>(block);
  // A value of -1 marks an empty head, which is why scAddToClassChain refuses to store -1.
  for (uint32_t i = 0; i < kScHwOpClasses; ++i) table->entries[i] = {-1, -1};
  // The heads count as used entries, so the first older value goes to index 93. The table starts
  // full, and that first push makes it grow.
  table->count = table->capacity = kScHwOpClasses;
  return kScOk;
}

// Heads stay at their class index, so a push moves the old head to the end of the table and links
// to it. Example: adding 10, 20, 30 to class 5 of a new table leaves [5] = {30, 94}, [94] = {20,
// 93}, [93] = {10, -1}, read newest first. Equal values are not merged.
int32_t scAddToClassChain(ScCompileState* state, int32_t classIndex, ScClassChainTable* table, int32_t value) {
  if (classIndex == -1 || value == -1 || !table || !table->entries) return 1;
  if (classIndex < 0 || static_cast<uint32_t>(classIndex) >= kScHwOpClasses) return 1;
  ScClassChainEntry& head = table->entries[classIndex];
  if (head.value == -1) {
    head.value = value;
    return kScOk;
  }
  if (table->count == table->capacity) {
    // Growth works on local copies, so a failure leaves the table's own fields as they were.
    void* entries = table->entries;
    uint32_t capacity = table->capacity;
    if (scResizeMemory(sizeof(ScClassChainEntry), kScClassChainGrowth, state->options, &entries, &capacity) != kScOk)
      return kScOutOfMemory;
    table->entries = static_cast<ScClassChainEntry*>(entries);
    table->capacity = capacity;
  }
  // The head is looked up again because growing may have moved the entries, which would leave the
  // earlier reference dangling.
  ScClassChainEntry& grownHead = table->entries[classIndex];
  table->entries[table->count] = grownHead;
  // The link uses count before it is raised, the index where the old head was just stored.
  grownHead = {value, static_cast<int32_t>(table->count)};
  ++table->count;
  return kScOk;
}

// ---- copy tracking ----

namespace {

// Only the low two bits move, and they wrap within the register: code 22 advanced by 3 gives 21,
// not 25.
uint32_t advanceCode(uint32_t code, uint32_t component) { return (code & ~3u) | ((code + component) & 3); }

// May move the entries, so pointers and references into them must be taken again afterwards. The
// table changes only on success.
int32_t growCopies(ScCopyTable* table, ScCompileState* state) {
  void* entries = table->entries;
  uint32_t capacity = table->capacity;
  if (scResizeMemory(sizeof(ScCopyEntry), kScCopyGrowth, state->options, &entries, &capacity) != kScOk)
    return kScOutOfMemory;
  table->entries = static_cast<ScCopyEntry*>(entries);
  table->capacity = capacity;
  return kScOk;
}

// New entries are pushed at the head of a chain, so the latest matching copy is found first. Codes
// that agree in their low five bits share a chain, hence the full comparison of the code.
const ScCopyEntry* findCopy(const ScCopyTable* table, uint32_t code, const ScMachineInstr* reader) {
  for (int32_t i = table->heads[code & (kScCopyHeads - 1)]; i != -1; i = table->entries[i].next) {
    const ScCopyEntry& e = table->entries[i];
    if (e.sourceCode == code && e.instr && e.instr->blockIndex == reader->blockIndex &&
        e.instr->functionIndex == reader->functionIndex)
      return &e;
  }
  return nullptr;
}

}  // namespace

// Drops the entries pointer without freeing it, so a table in use must go through scFreeCopyTable.
// The heads need -1 because 0 is a valid entry index.
void scInitCopyTable(ScCopyTable* table) {
  for (int32_t& head : table->heads) head = -1;
  table->entries = nullptr;
  table->count = table->capacity = 0;
}

void scFreeCopyTable(ScCopyTable* table, ScCompileState* state) {
  void* entries = table->entries;
  scFreeMemory(&entries, state->options);
  scInitCopyTable(table);
}

int32_t scTrackDestWrites(ScCopyTable* table, ScMachineInstr* instr, ScCompileState* state) {
  if (!instr) return kScNoInstruction;
  const bool vector = vectorMode(state);
  // scalarComponent is the index of the last component, so a value of 3 records four entries.
  for (uint32_t c = 0; c <= instr->scalarComponent; ++c) {
    if (table->count >= table->capacity && growCopies(table, state) != kScOk) return kScOutOfMemory;
    const uint32_t index = table->count;
    // Taken only after the growth check above; the second growth below comes after its last use.
    ScCopyEntry& e = table->entries[index];
    e = {};
    e.resultCode = advanceCode(instr->result.registerCode, c);
    const ScMachineOperand& source = instr->sources[0];
    // A literal's code is the value itself, so stepping it by component would change the constant.
    e.sourceCode = source.kind == kScKindLiteralOperand ? source.registerCode : advanceCode(source.registerCode, c);
    e.resultKind = instr->result.kind;
    e.sourceKind = source.kind;
    e.writeMask = instr->result.writeMask;
    if (vector)
      for (uint8_t i = 0; i < 4; ++i) e.components[i] = i;
    e.value = 1;
    e.instr = instr;
    int32_t& head = table->heads[e.sourceCode & (kScCopyHeads - 1)];
    e.next = head;
    head = static_cast<int32_t>(index);
    // Grows as soon as the table is full. If that fails, the new entry is already linked and
    // counted.
    if (++table->count == table->capacity && growCopies(table, state) != kScOk) return kScOutOfMemory;
  }
  return kScOk;
}

int32_t scTrackSourceReads(ScCompileState* state, ScCopyTable* table, ScMachineInstr* instr) {
  if (!instr || instr->scalarComponent != 0) return kScNoInstruction;
  const uint32_t word = instr->opcodeWord;
  // The source count comes from bits 17, 18 and 22 of the opcode word, plus one when its low 14
  // bits are at most 0x300. Example: 0x82070300 has bits 17 and 18 set and a low field of 0x300,
  // so it has three sources; 0x828F0B40 has two.
  uint32_t sources = (word >> 17 & 1) + (word >> 18 & 1) + (word >> 22 & 1) + ((word & 0x3FFF) <= 0x300 ? 1 : 0);
  if (sources > 3) sources = 3;
  for (uint32_t k = 0; k < sources; ++k) {
    ScMachineOperand& source = instr->sources[k];
    if (source.kind != kScKindConstantOperand) continue;
    const ScCopyEntry* e = findCopy(table, source.registerCode, instr);
    if (!e) continue;
    source.registerCode = e->resultCode;
    source.kind = e->resultKind;
    // Source k already has its new kind, so the scan below passes over it unless the copy's result
    // is a constant operand too. Example: with sources 0 and 1 constant and position 0, rewriting
    // source 0 moves the position to 1. If no constant source remains, it stays 0xFFFFFFFF.
    if (!vectorMode(state) && instr->constantPosition == k) {
      // The word carries the constant of the first source still reading one.
      instr->constantPosition = 0xFFFFFFFF;
      for (uint32_t j = 0; j < sources; ++j)
        if (instr->sources[j].kind == kScKindConstantOperand) {
          instr->constantPosition = j;
          break;
        }
    }
    // One operand is rewritten per call; a caller that wants the others replaced has to call
    // again.
    return kScOk;
  }
  // Reached only when no source was rewritten; the result operand is then looked up by its code in
  // the same way.
  if (instr->result.kind == kScKindConstantOperand)
    if (const ScCopyEntry* e = findCopy(table, instr->result.registerCode, instr)) {
      instr->result.registerCode = e->resultCode;
      instr->result.kind = e->resultKind;
      return kScOk;
    }
  return 1;
}

}  // namespace zticd
