// Register relocation, renumbering and constant inlining over encoded
// instruction words, and the opcode-word lookup of an operation field.
#include "compiler/encode/sc_code_words.h"

#include "compiler/driver/sc_compile.h"

namespace zticd {

namespace {

// The compiler's opcode words, in the order the lookup scans them.
constexpr uint32_t kOpcodeWords[] = {
    0x80070000, 0x80070100, 0x80070200, 0x82070300, 0xC0070800, 0xD0070801, 0xF0070802, 0xC0070803, 0xC0070804,
    0xC0070805, 0xC0070806, 0xC0070807, 0xC0070808, 0xC0070818, 0x80070900, 0x80070901, 0x80070902, 0x80070903,
    0x92870904, 0x92070905, 0x92870906, 0x92070907, 0x80070908, 0x80070909, 0x8287090A, 0x8287090B, 0x8287090C,
    0x8287090D, 0x8287090E, 0xB28F0910, 0xB28F0918, 0x82870920, 0x868F0A00, 0x8E8F0A40, 0x868F0A80, 0x8E8F0AC0,
    0x828F0B00, 0x828F0B40, 0x828F0B80, 0x828F0BC0, 0x80001000, 0x80001001, 0x80001002, 0x82031003, 0x82031004,
    0x82431005, 0x82431006, 0x824B1010, 0x824B1018, 0x82431020, 0x82031028, 0x82431029, 0x8243102A, 0x8243102B,
    0x8043102C, 0x8100102D, 0x8140102E, 0x8003102F, 0x82021030, 0x80031031, 0x82431032, 0x82431033, 0x82531034,
    0x82431035, 0x82435039, 0x8243503A, 0x8242903B, 0x8242103C, 0x8243503D, 0x8243503E, 0x8243503F, 0x82435040,
    0x82435041, 0x82429042, 0x82429043, 0x82429044, 0x82429045, 0x82429046, 0x864B1100, 0x8E4B1140, 0x864B1180,
    0x8E4B11C0, 0x824B1200, 0x824B1240, 0x824B1280, 0x824B12C0, 0xC0031300, 0xC0031301, 0xC0031302, 0xC0031303,
    0xC0031320, 0xC0031324, 0xC0031325, 0xC0031326, 0xC0031327, 0xC2031328, 0xC0031329, 0xD003132A, 0xC003132B,
    0x81061800, 0x81061900, 0x83061A00, 0x83061B00, 0x81021C00, 0x81021D00, 0x80131F00, 0x80131F10, 0x80131F20,
    0x80131F30, 0x80131F40, 0x80131F50, 0x80131F60, 0x80211F80, 0x80201F90, 0x80201FF0,
};
// Stops the build when an entry is dropped or added by accident. The order matters too, because
// scOpcodeWordForField returns the first word that matches.
static_assert(sizeof kOpcodeWords / sizeof kOpcodeWords[0] == 115);

// The literal load's operation field; bit 0 is bit 31 of its value.
constexpr uint32_t kFieldLiteralLoad = 0x1F80;

// Goes from exact to coarse, so an exact entry wins over a group. Field 0x1038 has no entry of its
// own; under 0x1FFC the word 0x82435039 reduces to 0x1038 and is the answer.
constexpr uint32_t kLookupMasks[] = {0x1FFF, 0x1FFC, 0x1FF8, 0x1FF0, 0x1FE0, 0x1FC0, 0x1F00};

bool inRange(uint32_t reg, uint32_t low, uint32_t high) { return reg >= low && reg <= high; }

// Adds n to a field, wrapping inside its width.
ScCodeWord addToField(ScCodeWord w, uint32_t first, uint32_t width, uint32_t n) {
  // The sum is cut to the field's width, so a carry never reaches the neighbouring field: 250 + 10
  // in 8 bits gives 4. This also lets an offset be negative in two's complement: 0xFFFFFFFE moves
  // register 5 to 3.
  return scSetWordBits(w, first, width, scWordBits(w, first, width) + n);
}

bool isTemporary(ScCodeWord w, uint32_t kindField) { return scWordBits(w, kindField, 2) == kScOperandTemporary; }

// The offset of the first range that holds reg, or false.
bool rangeOffset(uint32_t reg, const uint32_t* lows, const uint32_t* highs, const uint32_t* offsets, uint32_t count,
                 uint32_t* offset) {
  // When ranges overlap, the lowest index decides. If none holds the register, the caller's offset
  // is left untouched.
  for (uint32_t i = 0; i < count; ++i) {
    if (inRange(reg, lows[i], highs[i])) {
      *offset = offsets[i];
      return true;
    }
  }
  return false;
}

}  // namespace

bool scIsSampleClassOp(uint32_t field) { return (field >= 0x1F00 && field <= 0x1F7F) || field == 0x1034; }

// Decides whether bits 39-46 are treated as a result register. The fields 0x1800-0x1BFF must stay
// out, since their 18-bit jump distance starts at bit 31 and runs through those bits.
bool scIsAluClassOp(uint32_t field) {
  return field <= 0x0FFF || (field >= 0x1003 && field <= 0x102C) || (field >= 0x102F && field <= 0x1035) ||
         (field >= 0x1039 && field <= 0x103B) || (field >= 0x103D && field <= 0x132B) ||
         (field >= 0x1F00 && field <= 0x1F8F);
}

// The literal load (0x1F80 and 0x1F81) is left out because its low half is the value, whose bits
// would otherwise be read as a register and changed.
bool scHasSource0(uint32_t field) {
  return field < 0x1000 || (field >= 0x1003 && field <= 0x102C) || (field >= 0x102F && field <= 0x1F7F) ||
         (field >= 0x1FA0 && field <= 0x1FC0);
}

// The index load 0x103C is not included, although it names a register in this field; the
// relocation and renumbering routines handle it separately.
bool scHasSource1(uint32_t field) { return field < 0x1000 || (field >= 0x1800 && field <= 0x1BFF); }

// Source 2 occupies bits 31-38, the same bits as the low byte of the operation field. A word that
// reads as 0x0247 is thus operation 0x200 with source 2 register 0x47.
bool scHasSource2(uint32_t field) { return field <= kScFieldLastSource2; }

// Words must be visited in code order, because an index load affects how the indexed reads after
// it are treated. The index load's own register moves by shift / 4 with no range test, so the
// shift is expected to be a multiple of 4: a shift of 8 moves it by 2.
void scRelocateRegisters(ScCodeWord* first, ScCodeWord* end, uint32_t low, uint32_t high, uint32_t shift,
                         uint32_t narrow) {
  // The narrow width applies to the result and to sources 0 and 1, where 60 + 8 wraps to 4; source
  // 2 is 8 bits wide in either form.
  const uint32_t width = narrow ? 6 : 8;
  bool indexedBase = false;
  for (ScCodeWord* p = first; p < end; ++p) {
    ScCodeWord w = *p;
    // Read once, before any field changes: moving source 2 rewrites the low byte of the operation
    // field, so reading it again from the patched word could give another operation.
    const uint32_t op = scWordOperation(w);
    if (op == kScFieldIndexLoad) indexedBase = scWordBits(w, 26, 1) != 0;
    // A literal load's low half is its value: bit 28 there is no indexed
    // read, and its result moves as any other.
    const bool literal = (op & ~1u) == kFieldLiteralLoad;
    // Holds only while the last index load had its bit 26 clear. Such a read keeps its result
    // number; once that bit is set, indexed reads move like other words.
    const bool indexedRead = !literal && scWordBits(w, kScWordIndexed, 1) && !indexedBase;
    // 1. The result.
    if (scIsAluClassOp(op) && (isTemporary(w, kScWordResultKind) || (!narrow && scIsSampleClassOp(op))) &&
        inRange(scWordBits(w, kScWordResult, width), low, high) && !indexedRead)
      w = addToField(w, kScWordResult, width, shift);
    // 2. Source 0; an indexed read keeps its number outside the jumps.
    if (scHasSource0(op) && isTemporary(w, kScWordSource0Kind) &&
        inRange(scWordBits(w, kScWordSource0, width), low, high)) {
      const bool jump = op >= 0x1800 && op <= 0x1BFF;
      // Fields up to 0x300 move source 0 even when bit 28 is set.
      if (jump || !indexedRead || op <= kScFieldLastSource2) w = addToField(w, kScWordSource0, width, shift);
    }
    // 3. Source 1.
    if (scHasSource1(op) && isTemporary(w, kScWordSource1Kind) &&
        inRange(scWordBits(w, kScWordSource1, width), low, high))
      w = addToField(w, kScWordSource1, width, shift);
    // 4. The index load names a vector register.
    if (!narrow && op == kScFieldIndexLoad) w = addToField(w, kScWordSource1, 8, shift / 4);
    // 5. Source 2.
    if (scHasSource2(op) && isTemporary(w, kScWordSource2Kind) && inRange(scWordBits(w, kScWordSource2, 8), low, high))
      w = addToField(w, kScWordSource2, 8, shift);
    *p = w;
  }
}

// Relies on the slots recorded by scFindOutputRegisters, which must have run before.
void scShiftOutputRegisters(ScCompileState* s, uint32_t from, uint32_t shift) {
  ScOutputMap& map = s->outputMap;
  auto shiftComponent = [&](ScMapComponent& c) {
    // A negative link means no register and stays as it is. With from = 4 and shift = 2, link 4
    // becomes 6 and link 3 stays 3.
    if (c.link >= 0 && static_cast<uint32_t>(c.link) >= from) c.link = static_cast<int32_t>(c.link + shift);
  };
  // The outputs of usage 34 and 12 move by their first component.
  const ScRegisterSlot special[2] = {s->special.outputs[2], s->special.outputs[1]};
  for (uint32_t k = 0; k < 2; ++k) {
    const ScRegisterSlot slot = special[k];
    if (!slot.component || slot.entry >= kScOutputMapEntries) continue;
    // Both usages can share one entry, whose first component must then move only once.
    if (k == 1 && special[0].component && special[0].entry == slot.entry) continue;
    if (ScMapEntry* e = map.entries[slot.entry]; e && (map.header.presence >> slot.entry & 1))
      shiftComponent(e->component[0]);
  }
  for (uint32_t i = 0; i <= 8; ++i) {
    ScMapEntry* e = map.entries[i];
    if (!e || !(map.header.presence >> i & 1)) continue;
    bool valid = false;
    for (const ScMapComponent& c : e->component) valid = valid || (c.flags & kScComponentUsed);
    // An entry without a used component is skipped whole; in other entries the unused components
    // move along with the used ones.
    if (!valid) continue;
    for (ScMapComponent& c : e->component)
      if (c.usage != 12 && c.usage != 34) shiftComponent(c);
  }
}

// The whole word is replaced and only its result number survives, so the operation, other sources
// and write mask are lost. The range should hold only words that merely copy the constant. Result
// 3 and value 0x3F800000 give the low half 0x3F800000 and the high half 0x003F0040 + 3 * 128 =
// 0x003F01C0.
void scInlineConstant(ScCodeWord* first, ScCodeWord* end, uint32_t reg, uint32_t component, uint32_t value) {
  for (ScCodeWord* p = first; p < end; ++p) {
    const ScCodeWord w = *p;
    // The source 0 test also passes over literal loads, so a word already rewritten for one
    // constant is not mistaken for a constant read in a later call.
    if (!scHasSource0(scWordOperation(w)) || scWordBits(w, kScWordSource0Kind, 2) != kScOperandConstant) continue;
    if (scWordBits(w, kScWordSource0, 8) != reg || scWordBits(w, kScWordConstantComponent, 2) != component) continue;
    *p = scLiteralWord(scWordBits(w, kScWordResult, 8), value);
  }
}

// Each field is looked up once by its old number, so offsets do not chain and ranges can trade
// places: [0, 3] with offset 4 and [4, 7] with offset -4 turn register 1 into 5 and 5 into 1.
// Unlike scRelocateRegisters, this ignores the indexed bit and uses 8-bit fields throughout.
void scRenumberByRanges(ScCodeWord* first, ScCodeWord* end, const uint32_t* lows, const uint32_t* highs,
                        const uint32_t* offsets, uint32_t count) {
  for (ScCodeWord* p = first; p < end; ++p) {
    ScCodeWord w = *p;
    const uint32_t op = scWordOperation(w);
    uint32_t offset = 0;
    if (scIsAluClassOp(op) && (isTemporary(w, kScWordResultKind) || scIsSampleClassOp(op)) &&
        rangeOffset(scWordBits(w, kScWordResult, 8), lows, highs, offsets, count, &offset))
      w = addToField(w, kScWordResult, 8, offset);
    if (scHasSource0(op) && isTemporary(w, kScWordSource0Kind) &&
        rangeOffset(scWordBits(w, kScWordSource0, 8), lows, highs, offsets, count, &offset))
      w = addToField(w, kScWordSource0, 8, offset);
    // The index load's register is looked up in the same ranges and takes the full offset, not a
    // quarter of it.
    if (((scHasSource1(op) && isTemporary(w, kScWordSource1Kind)) || op == kScFieldIndexLoad) &&
        rangeOffset(scWordBits(w, kScWordSource1, 8), lows, highs, offsets, count, &offset))
      w = addToField(w, kScWordSource1, 8, offset);
    if (scHasSource2(op) && isTemporary(w, kScWordSource2Kind) &&
        rangeOffset(scWordBits(w, kScWordSource2, 8), lows, highs, offsets, count, &offset))
      w = addToField(w, kScWordSource2, 8, offset);
    *p = w;
  }
}

uint32_t scOpcodeWordForField(uint32_t field) {
  // A table word matches when its operation bits under the mask are the field.
  for (uint32_t mask : kLookupMasks)
    for (uint32_t word : kOpcodeWords)
      if ((word & 0x3FFF & mask) == field) return word;
  // Below 0x300 the low byte can be a source 2 register, so one opcode word stands for each block
  // of 256 fields: 0x0047 gives 0x80070000. A field such as 0x0350 matches nothing and gives 0.
  if (field < 0x100) return 0x80070000;
  if (field < 0x200) return 0x80070100;
  if (field < 0x300) return 0x80070200;
  return 0;
}

}  // namespace zticd
