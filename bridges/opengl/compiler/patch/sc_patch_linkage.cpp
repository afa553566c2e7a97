// Pixel input linkage: an input component is matched when the previous
// stage writes an output of its usage and index; the reads of unmatched
// inputs are simplified in the variant's copy of the code, and the
// projected coordinates of shader models below 1.4 are divided by their
// named component in a prologue.
#include "compiler/patch/sc_patch_linkage.h"

#include <cstring>

#include "compiler/encode/sc_code_words.h"
#include "compiler/registers/sc_register_maps.h"

namespace zticd {

namespace {

constexpr uint32_t kPixelStage = 2;
constexpr uint32_t kUsageTexCoord = 5;
constexpr uint32_t kUsageColour = 10;
constexpr uint32_t kModel14 = 0xFFFF0104;
constexpr int32_t kNoRoom = static_cast<int32_t>(0x80004005);
constexpr uint32_t kMultiplyAdd = 0x80070000;
constexpr uint32_t kMultiply = 0xD0070801;
constexpr ScCodeWord kReciprocal = 0x0027000000000200;
constexpr ScCodeWord kMultiplyMarked = 0x0011000080080200;

// The usage index sits above the low ten bits of the flags, which also carry kScComponentUsed.
uint32_t indexOf(const ScMapComponent& c) { return c.flags >> 10; }
// The low 16 bits of index0 give the word position of the instruction that reads the input; 0xFFFF
// marks a component without one.
bool hasInstruction(const ScMapComponent& c) { return static_cast<uint16_t>(c.index0) != 0xFFFF; }

// The geometry stage takes precedence, since it runs after the vertex stage and feeds the pixel
// program. With neither stage the result is null, and writes() then reports every output as
// missing.
const ScOutputMap* previousOutputs(const ScFinalizeContext* fc) {
  if (fc->geometryStage) return &fc->geometryStage->outputMap;
  if (fc->vertexStage) return &fc->vertexStage->outputMap;
  return nullptr;
}

bool writes(const ScOutputMap* map, uint32_t usage, uint32_t index) {
  if (!map) return false;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = map->entries[e];
    // An entry counts only when its presence bit is set as well; a pointer alone is not enough.
    if (!entry || !(map->header.presence >> e & 1)) continue;
    for (const ScMapComponent& c : entry->component)
      if ((c.flags & kScComponentUsed) && c.usage == usage && indexOf(c) == index) return true;
  }
  return false;
}

// What the linkage reads of the variant's key and the previous stage.
struct Linkage {
  // Bit 0 of word 0 makes every input unmatched, and bits 6-7 equal to 1 do so for colours. Word 4
  // has one projected bit per texture set, word 3 four bits per set naming the component to divide
  // by.
  const uint32_t* key;
  const ScOutputMap* previous;
  uint32_t chip;
  bool early;  // shader model below 1.4

  // The 1-based component named for a projected set, or 0 when the set is
  // not projected.
  uint32_t namedComponent(const ScMapComponent& c) const {
    if (!early || c.usage != kUsageTexCoord) return 0;
    const uint32_t set = indexOf(c);
    // Only eight sets fit in word 3, so the bound also keeps the shift below 32. For set 2 with
    // key[3] = 0x400, the shift by 8 leaves 4: the fourth component is the divisor.
    if (set >= 8 || !(key[4] >> set & 1)) return 0;
    return key[3] >> (4 * set) & 0xF;
  }
  bool matched(const ScMapComponent& c, uint32_t position) const {
    if (key[0] & 1) return false;
    // In a projected set the named component alone is matched, whatever the previous stage writes.
    // With 4 named, positions 0-2 are unmatched, so their reads are simplified before the prologue
    // divides them.
    if (const uint32_t named = namedComponent(c)) return named == position + 1;
    const uint32_t index = indexOf(c);
    if (c.usage == kUsageColour) {
      if ((key[0] >> 6 & 3) == 1) return false;
      if (writes(previous, c.usage, index)) return true;
      // On this chip a colour input is also satisfied by the output two indices higher, so colour
      // 0 accepts output 0 or 2.
      return chip == 0x40000 && writes(previous, c.usage, index + 2);
    }
    return writes(previous, c.usage, index);
  }
};

bool linkageOf(const ScFinalizeContext* fc, const ScCompileState* s, Linkage* out) {
  const uint32_t* key = fc->stages[kPixelStage].lookupKey;
  const ScCompileOptions* options = fc->options ? fc->options : s->options;
  if (!key || !options) return false;
  *out = {key, previousOutputs(fc), options->chipType, s->version < kModel14};
  return true;
}

// An unmatched input's read: a multiply-add keeps its first and third
// sources as an add, a multiply keeps its first source as a move.
void simplify(ScCodeWord* word, ScPatchContext* p) {
  ScCodeWord w = *word;
  const uint32_t opcode = scOpcodeWordForField(scWordOperation(w));
  if (opcode == kMultiplyAdd) {
    // The third source and its kind move into the second source's place, and its negate bit goes
    // from 28 to 26, where an add keeps the second source's. Bit 28 has to be saved before the top
    // four bits are cleared. The result field, bits 7-14 of the high half, is left alone so later
    // readers still find the value.
    uint32_t low = scWordLow(w);
    uint32_t high = scWordHigh(w);
    const uint32_t source2 = scWordBits(w, kScWordSource2, 8);
    const uint32_t kind2 = scWordBits(w, kScWordSource2Kind, 2);
    const uint32_t bit28 = low >> 28 & 1;
    low = (low & ~(0xFFu << 10 | 3u << 18)) | source2 << 10 | kind2 << 18;
    low = (low & ~(1u << 26)) | bit28 << 26;
    low &= 0x0FFFFFFF;
    if ((low >> 22 & 3) == 3) low = (low & ~(3u << 22)) | 2u << 22;
    high = ((high & 0xFFD1FFFF) | 0x00100000) & ~0x7Fu;
    w = scMakeWord(low, high);
  } else if (opcode == kMultiply) {
    // Only the result bits and bit 16 of the high half survive. A multiply's 0x00110000
    // contributes 0x10000, which completes 0x00260015 to the move's 0x00270015.
    w = scMakeWord(scWordLow(w) & 0x7FFFFFFF, 0x00260015 | (scWordHigh(w) & 0x1FF80));
  } else {
    return;
  }
  *word = w;
  if (scWordBits(w, kScWordResult, 8) == p->trackedRegister) p->trackedIndex = 0;
}

}  // namespace

uint32_t scNeedsInputLinkage(ScFinalizeContext* fc, ScCompileState* s) {
  Linkage l;
  // Without a key or options nothing can be compared, so the answer is the cautious 1.
  if (!linkageOf(fc, s, &l)) return 1;
  uint32_t position = 0;
  while (scNextRegister(&s->inputMap.header, s->inputMap.entries, &position)) {
    // The increment steps past the entry just found; otherwise scNextRegister would return the
    // same one again.
    const ScMapEntry* entry = s->inputMap.entries[position++];
    for (uint32_t c = 0; c < 4; ++c) {
      const ScMapComponent& component = entry->component[c];
      if ((component.flags & kScComponentUsed) && hasInstruction(component) && !l.matched(component, c)) return 1;
    }
  }
  return 0;
}

int32_t scEmitPixelInputLinkage(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  Linkage l;
  if (!linkageOf(fc, s, &l) || !p->scratch) return kNoRoom;
  // The code lies behind a save area of budget words, in which the prologue is assembled further
  // down.
  ScCodeWord* code = p->scratch + p->budget;
  bool anyMarked = false;
  uint32_t position = 0;
  while (scNextRegister(&s->inputMap.header, s->inputMap.entries, &position)) {
    ScMapEntry* entry = s->inputMap.entries[position++];
    for (uint32_t c = 0; c < 4; ++c) {
      ScMapComponent& component = entry->component[c];
      if (!(component.flags & kScComponentUsed)) continue;
      // Every used component starts out as linked, and the bit is dropped only when its read is
      // really simplified. An unmatched component without an instruction therefore keeps it.
      component.needed |= kScInputLinked;
      const bool matched = l.matched(component, c);
      const uint32_t h = static_cast<uint16_t>(component.index0);
      // The position is checked against the program's length before it is used to index the code.
      if (!matched && hasInstruction(component) && h < p->words) {
        simplify(&code[h], p);
        component.needed &= ~kScInputLinked;
      }
      const uint32_t named = l.namedComponent(component);
      // The divisor itself is not marked, because the prologue restores it instead of dividing it.
      if (named && named != c + 1) {
        component.needed |= kScInputProjected;
        anyMarked = true;
      }
    }
  }
  if (!anyMarked) return 0;
  // The prologue goes into the save area first, then the program moves
  // down behind it.
  const ScCompileOptions* options = fc->options ? fc->options : s->options;
  const bool waits = (options->optionsC & 0x3030300) != 0;
  ScCodeWord* out = p->scratch;
  uint32_t n = 0;
  // One word is held back: with a budget of 100 and 60 words of code, the prologue may take 39.
  // The subtraction is guarded because it is unsigned.
  const uint32_t room = p->budget > p->words + 1 ? p->budget - p->words - 1 : 0;
  // Words beyond the room are counted but not stored, so one test after the last of them finds an
  // overflow.
  auto put = [&](ScCodeWord w) {
    if (n < room) out[n] = w;
    ++n;
  };
  auto reciprocals = [&]() {
    uint32_t at = 0;
    while (scNextRegister(&s->inputMap.header, s->inputMap.entries, &at)) {
      const ScMapEntry* entry = s->inputMap.entries[at++];
      uint32_t named = 0;
      for (const ScMapComponent& c : entry->component)
        if (c.needed & kScInputProjected) named = l.namedComponent(c);
      // A four-bit field can name up to 15, but an entry has four components; larger values emit
      // nothing here or in the multiplies.
      if (!named || named > 4) continue;
      const uint32_t reg = static_cast<uint32_t>(entry->component[named - 1].link);
      put(scSetWordBits(scSetWordBits(kReciprocal, kScWordSource0, 8, reg), kScWordResult, 8, reg));
      if (waits) put(scWaitWord(0));
    }
  };
  reciprocals();
  put(scWaitWord(5));
  uint32_t at = 0;
  while (scNextRegister(&s->inputMap.header, s->inputMap.entries, &at)) {
    const ScMapEntry* entry = s->inputMap.entries[at++];
    for (const ScMapComponent& c : entry->component) {
      if (!(c.needed & kScInputProjected)) continue;
      const uint32_t named = l.namedComponent(c);
      if (!named || named > 4) continue;
      const uint32_t reg = static_cast<uint32_t>(c.link);
      const uint32_t by = static_cast<uint32_t>(entry->component[named - 1].link);
      // Each marked coordinate is multiplied in place by the divisor's register, which holds the
      // reciprocal at this point.
      ScCodeWord w = scSetWordBits(kMultiplyMarked, kScWordSource0, 8, reg);
      w = scSetWordBits(w, kScWordSource1, 8, by);
      put(scSetWordBits(w, kScWordResult, 8, reg));
    }
  }
  // Inverting a second time gives the program back its divisor, up to rounding. With x = 8 and
  // divisor 4, the registers go to 8 and 0.25, then 2 and 0.25, then 2 and 4.
  reciprocals();
  put(scWaitWord(5));
  // This test comes before the move, so a prologue that is too long never displaces the program.
  if (n > room) return kNoRoom;
  // Source and destination overlap, hence memmove. The save area ends before the code starts, so
  // the prologue can then be copied plainly.
  std::memmove(code + n, code, p->words * sizeof(ScCodeWord));
  std::memcpy(code, out, n * sizeof(ScCodeWord));
  p->words += n;
  // All existing words now lie n further on, so the tracked position and the recorded fixups must
  // move with them or they would point at the wrong words.
  p->trackedIndex += n;
  scShiftFixups(s, n);
  return 0;
}

}  // namespace zticd
