// Pixel prologue, epilogue and in-place sample emitters: the output
// conversion to YCbCr, the input-modifier prologue, the closing compare of
// the colour components and the constant alpha of flagged samples.
#include "compiler/patch/sc_patch_pixel.h"

#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_fetched_inputs.h"
#include "compiler/patch/sc_patch_rebuild.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/patch/sc_state_fixups.h"

namespace zticd {

namespace {

constexpr uint32_t kUsageColour = 10;
constexpr uint32_t kUsageModifiedInput = 6;
constexpr uint32_t kRenderTargetEntries = 9;
constexpr uint32_t kOne = 0x3F800000;

// The weights and offsets of the studio-range conversion, in the order the
// matrix template reads them.
constexpr uint32_t kRgbToYuvConstants[12] = {0xBE94FDF4, 0x3EE0C49C, 0x3F000000, 0xBE178D50, 0x3F010625, 0x3DC8B439,
                                             0x3D800000, 0x3E839581, 0xBEBC6A7F, 0xBD916873, 0x3F000000, 0x3EE0C49C};


constexpr uint32_t kSampleFieldFirst = 0x1F00;
constexpr uint32_t kSampleFieldLast = 0x1F0F;
constexpr uint32_t kConstantAlphaBit = 62;

bool present(const ScRegisterMapHeader& h, uint32_t e) { return (h.presence >> e & 1) != 0; }

// Gamma encoding of the colour: each component is clamped into a scratch
// register, raised to the power of the scratch vector's fourth component
// by logarithm, multiply and exponential, and written back.
constexpr ScCodeWord kGammaEncode[25] = {
    scMakeWord(0x00000000, 0x003F0040), scMakeWord(0x00000004, 0x003E0078), scMakeWord(0x40000201, 0x00270095),
    scMakeWord(0x40000201, 0x00270095), scMakeWord(0x40000201, 0x00270095), scMakeWord(0x00000003, 0x003E0078),
    scMakeWord(0x00000203, 0x00270181), scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x00000203, 0x00270181),
    scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x00000203, 0x00270181), scMakeWord(0x00000000, 0x003E0078),
    scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x80080200, 0x00110000), scMakeWord(0x00000000, 0x003E0078),
    scMakeWord(0x80080200, 0x00110000), scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x80080200, 0x00110000),
    scMakeWord(0x00000003, 0x003E0078), scMakeWord(0x81000203, 0x00270181), scMakeWord(0x00000000, 0x003E0078),
    scMakeWord(0x81000203, 0x00270181), scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x81000203, 0x00270181),
    scMakeWord(0x00000000, 0x003E0078),
};
constexpr uint32_t kInverseGamma = 0x3EE8BA2F;  // 1 / 2.2
constexpr uint32_t kSourceModifier = 24;         // of source 0, 2 bits

// The discard of a new input: compares it against the literals 0.5 and 0
// and discards (the tail of three words).
constexpr ScCodeWord kNewInputDiscard[10] = {
    scMakeWord(0x3F000000, 0x003F00C0), scMakeWord(0x00000000, 0x003F0140), scMakeWord(0x00000004, 0x003E0078),
    scMakeWord(0x04080600, 0x00110000), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80080A00, 0x0010030D),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x00001C06, 0x001603A0), scMakeWord(0x0000000F, 0x003E0078),
    scMakeWord(0x80000007, 0x00200397),
};
constexpr uint32_t kUsageTexCoord = 31;
constexpr uint32_t kFirstRecordEntry = 32;
constexpr uint32_t kRecordRead = 0x20;
constexpr uint32_t kSpecialValue14 = 14;

// Counts a new input at low, the registers from it one vector up.
void countNewInput(ScPatchContext* p, uint32_t low) {
  p->registerShift = 4;
  p->shiftBase = low;
  p->inputCount += 1;
}

// A scratch block of room words (n when not given) holding a copy of a
// prologue template in front, or null.
ScCodeWord* scratchCopy(ScCompileState* s, const ScCodeWord* tmpl, uint32_t n, uint32_t room = 0) {
  void* block = nullptr;
  if (s->options->allocate((room > n ? room : n) * sizeof(ScCodeWord), kScHostTag, &block) != 0 || !block)
    return nullptr;
  std::memcpy(block, tmpl, n * sizeof(ScCodeWord));
  return static_cast<ScCodeWord*>(block);
}

// Moves the program down and puts the n words of a scratch block in front
// of it, then gives the block back.
void putInFront(ScCompileState* s, ScPatchContext* p, ScCodeWord* prologue, uint32_t n) {
  ScCodeWord* code = scPatchCode(p);
  std::memmove(code + n, code, p->words * sizeof(ScCodeWord));
  std::memcpy(code, prologue, n * sizeof(ScCodeWord));
  s->options->free(prologue);
  p->words += n;
  p->trackedIndex += n;
  scShiftFixups(s, n);
}

// Appends the discard of a new input at L: the program's inputs,
// temporaries and outputs from L move up one vector to make room for it.
// The new input is one the chip fills by sampling the texture in slot 15
// (`marked`: the smooth-point form).
int32_t newInputDiscard(ScCompileState* s, ScPatchContext* p, uint32_t low, bool marked) {
  if (p->words + 10 >= p->budget) return kScPatchOverrun;
  ScCodeWord* code = scPatchCode(p);
  const int32_t fetched = scAddFetchedInput(s, low, marked);
  if (fetched < 0) return kScOutOfMemory;
  scShiftInputRegisters(s, low, 4);
  for (uint32_t c = 0; c < 4; ++c) s->inputMap.entries[fetched]->component[c].link = static_cast<int32_t>(low + c);
  scRelocateRegisters(code, code + p->words, low, p->tempCount * 4, 4, 0);
  scMoveTrackedRegister(p, low, p->tempCount * 4, 4);
  scShiftOutputRegisters(s, low, 4);
  ScPatchWriter out = scPatchWriterAt(p, p->words);
  for (ScCodeWord w : kNewInputDiscard) out.put(w);
  if (out.overrun) return kScPatchOverrun;
  const uint32_t lows[1] = {0}, highs[1] = {3}, offsets[1] = {low};
  scRenumberByRanges(code + p->words, code + out.at, lows, highs, offsets, 1);
  p->words = out.at;
  countNewInput(p, low);
  p->tempCount += 1;
  return 0;
}

// The discard by position: the fraction of the window position against
// 1/32 and 0.5 decides the discard.
constexpr ScCodeWord kPositionDiscard[15] = {
    scMakeWord(0x3D000000, 0x003F0340), scMakeWord(0x3F000000, 0x003F03C0), scMakeWord(0x00000004, 0x003E0078),
    scMakeWord(0x80081A00, 0x00110200), scMakeWord(0x80081A01, 0x00110280), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0xE3C00204, 0x003E8229), scMakeWord(0x00000000, 0x003F0340), scMakeWord(0x04081E04, 0x00510200),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80081A04, 0x0010030D), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x00001C06, 0x001603A0), scMakeWord(0x0000000F, 0x003E0078), scMakeWord(0x80000007, 0x00200397),
};
constexpr uint32_t kUsagePosition = 0;

const ScInputRecord* inputRecord(const ScCompileState* s, uint32_t entry) {
  if (!s->inputRecords || entry < kFirstRecordEntry || entry - kFirstRecordEntry >= s->inputRecordCount) return nullptr;
  return reinterpret_cast<const ScInputRecord*>(s->inputRecords) + (entry - kFirstRecordEntry);
}

ScCodeWord withResult(ScCodeWord w, uint32_t reg) { return scSetWordBits(w, kScWordResult, 8, reg); }
ScCodeWord withSources(ScCodeWord w, uint32_t source0, uint32_t source1) {
  return scSetWordBits(scSetWordBits(w, kScWordSource0, 8, source0), kScWordSource1, 8, source1);
}


// The discard by two pixel values: the fraction of the position against
// the values (constant register 0, components 0 and 1, turned into
// literals that the draw-time fixup rewrites) decides the discard.
constexpr ScCodeWord kStateValueDiscard[21] = {
    scMakeWord(0x00001300, 0x00210296), scMakeWord(0x00001700, 0x00210316), scMakeWord(0x00000000, 0x003F03C0),
    scMakeWord(0x00000004, 0x003E0078), scMakeWord(0x04081600, 0x00110280), scMakeWord(0x04081A01, 0x00110300),
    scMakeWord(0x00000004, 0x003E0078), scMakeWord(0xA0000205, 0x00270214), scMakeWord(0xA0000206, 0x00270294),
    scMakeWord(0xA0000207, 0x00270314), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x03C00204, 0x6E3F8020),
    scMakeWord(0x3F000000, 0x003F0340), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x04081A00, 0x00510000),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80081E00, 0x0010030D), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x00001C06, 0x001603A0), scMakeWord(0x0000000F, 0x003E0078), scMakeWord(0x80000007, 0x00200397),
};
// The two literal words of the pixel values lead the block.
constexpr uint32_t kPixelValueWords = 2;

constexpr uint32_t kUsageInterpolated = 20;
constexpr uint32_t kUsageInterpolatedAlt = 21;
constexpr uint32_t kUsageFace = 29;
constexpr uint32_t kUsageSampleIndex = 32;
constexpr uint16_t kPlacedFlag = 0x20;

// A component that the interpolator places before a generated input: the
// flagged interpolated, face, position and sample inputs, every input of
// usage 21 and the texture coordinates of the records the program reads.
bool placesBefore(const ScCompileState* s, uint32_t entry, const ScMapComponent& c) {
  if (!(c.flags & kScComponentUsed)) return false;
  const bool flagged = (c.flags & kPlacedFlag) != 0;
  switch (c.usage) {
    case kUsageInterpolatedAlt:
      return true;
    case kUsageInterpolated:
    case kUsageFace:
    case kUsagePosition:
    case kUsageSampleIndex:
      return flagged;
    case kUsageTexCoord: {
      const ScInputRecord* record = inputRecord(s, entry);
      return record && (record->flags & kRecordRead);
    }
    default:
      return false;
  }
}

}  // namespace

void scShiftInputRegisters(ScCompileState* s, uint32_t from, uint32_t shift) {
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    ScMapEntry* entry = s->inputMap.entries[e];
    if (!entry || !present(s->inputMap.header, e)) continue;
    for (ScMapComponent& c : entry->component)
      if (c.link >= 0 && static_cast<uint32_t>(c.link) >= from) c.link += static_cast<int32_t>(shift);
  }
}

// With none of those inputs the new one goes after all the inputs, so that
// it never lands on an input the program reads.
uint32_t scGeneratedInputRegister(const ScCompileState* s, const ScPatchContext* p) {
  bool found = false;
  uint32_t highest = 0;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = s->inputMap.entries[e];
    if (!entry || !present(s->inputMap.header, e) || entry->component[0].link < 0) continue;
    bool places = false;
    for (const ScMapComponent& c : entry->component) places = places || placesBefore(s, e, c);
    if (!places) continue;
    const uint32_t reg = static_cast<uint32_t>(entry->component[0].link);
    if (!found || reg > highest) highest = reg;
    found = true;
  }
  return found ? highest + 4 : p->inputCount * 4;
}

namespace {

float pixelValue(const ScFinalizeContext* fc, uint32_t i) {
  return fc && fc->pixelValues ? fc->pixelValues[i] : 0.0f;
}

constexpr uint32_t kUsageFirstUninterpolated = 28;
constexpr uint32_t kDivisorEntry = 48;
constexpr uint32_t kUsageDivisor = 32;

bool model4(const ScCompileState* s) { return ((s->version >> 8) & 0xFF) >= 4; }

// Where a model-4 program's window position lies: after its interpolated
// inputs, before the flat and system-value inputs (usage 28 and up), as
// the linkage orders the registers of such a program; after all the
// inputs when it has none of those.
uint32_t windowPositionRegister(const ScCompileState* s, const ScPatchContext* p) {
  uint32_t lowest = p->inputCount * 4;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = s->inputMap.entries[e];
    if (!entry || !present(s->inputMap.header, e) || entry->component[0].link < 0) continue;
    bool after = false;
    for (const ScMapComponent& c : entry->component)
      after = after || ((c.flags & kScComponentUsed) && c.usage >= kUsageFirstUninterpolated);
    const uint32_t reg = static_cast<uint32_t>(entry->component[0].link);
    if (after && reg < lowest) lowest = reg;
  }
  return lowest;
}

// A model-4 program's divisor entry when it reads its divisor there: the
// linkage numbers no divisor register beside a window position, whose w
// is the divisor then.
const ScMapEntry* divisorEntry(const ScCompileState* s) {
  const ScMapEntry* entry = s->inputMap.entries[kDivisorEntry];
  if (!entry || !present(s->inputMap.header, kDivisorEntry) || entry->component[0].link < 0) return nullptr;
  for (const ScMapComponent& c : entry->component)
    if ((c.flags & kScComponentUsed) && c.usage == kUsageDivisor) return entry;
  return nullptr;
}

// Puts a discard block of n words in front of the program. Its registers
// 0-3 read the position input; when the program has none, a new input
// that takes the registers of a model-4 program's divisor entry (the
// block then copies the position's w into the divisor components it
// reads), or else one more input vector (the program's registers from it
// moving up one vector); 4-7 are a free temporary vector. With pixelValues
// the reads of constant register 0 components 0 and 1 become literals
// that a draw-time fixup keeps current.
int32_t placedPrologue(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, const ScCodeWord* tmpl,
                       uint32_t n, bool pixelValues) {
  const ScMapEntry* position = nullptr;
  for (uint32_t e = 0; e < kScInputMapEntries && !position; ++e) {
    const ScMapEntry* entry = s->inputMap.entries[e];
    if (entry && present(s->inputMap.header, e) && entry->component[0].usage == kUsagePosition &&
        entry->component[0].link >= 0)
      position = entry;
  }
  const ScMapEntry* divisor = !position && model4(s) ? divisorEntry(s) : nullptr;
  uint32_t copies = 0;
  for (uint32_t c = 0; divisor && c < 3; ++c)
    if ((divisor->component[c].flags & kScComponentUsed) && divisor->component[c].usage == kUsageDivisor) ++copies;
  const uint32_t words = n + (copies ? copies + 1 : 0);
  if (p->words + words >= p->budget) return kScPatchOverrun;
  ScCompiledShader* v = s->result;
  if (pixelValues && (!v || !v->stateFixups || v->stateFixupCount >= p->fixupCount)) return kScPatchOverrun;
  const bool added = !position && !divisor;
  const bool ordered = added && model4(s);
  const uint32_t input = position  ? static_cast<uint32_t>(position->component[0].link)
                         : divisor ? static_cast<uint32_t>(divisor->component[0].link)
                         : ordered ? windowPositionRegister(s, p)
                                   : scGeneratedInputRegister(s, p);
  // The flat and system-value inputs after the new one move up with their
  // reads below.
  if (ordered) scShiftInputRegisters(s, input, 4);
  // The new input is the program's window position.
  if (!position && !scAddPositionInput(s, input)) return kScOutOfMemory;
  ScCodeWord* prologue = scratchCopy(s, tmpl, n, words);
  if (!prologue) return kScOutOfMemory;
  // A new input vector moves the temporaries up one vector: the scratch
  // vector follows them.
  const uint32_t free = (p->tempCount + (added ? 1 : 0)) * 4;
  const uint32_t lows[2] = {0, 4}, highs[2] = {3, 7};
  const uint32_t offsets[2] = {input, free - 4};
  scRenumberByRanges(prologue, prologue + n, lows, highs, offsets, 2);
  if (pixelValues) {
    uint32_t bits[kPixelValueWords];
    for (uint32_t i = 0; i < kPixelValueWords; ++i) {
      const float f = pixelValue(fc, i);
      std::memcpy(&bits[i], &f, sizeof f);
      scInlineConstant(prologue, prologue + n, 0, i, bits[i]);
    }
  }
  // After the discard the position is spent: its w goes into the divisor
  // components the program reads.
  uint32_t at = n;
  for (uint32_t c = 0; divisor && c < 3; ++c)
    if ((divisor->component[c].flags & kScComponentUsed) && divisor->component[c].usage == kUsageDivisor)
      prologue[at++] = scMoveWord(input + c, input + 3);
  if (copies) prologue[at++] = scWaitWord(5);
  ScCodeWord* code = scPatchCode(p);
  if (added) {
    scRelocateRegisters(code, code + p->words, input, free, 4, 0);
    scMoveTrackedRegister(p, input, free, 4);
    scShiftOutputRegisters(s, input, 4);
  }
  putInFront(s, p, prologue, words);
  if (pixelValues) v->stateFixups[v->stateFixupCount++] = {kScFixupPixelValues, 0, kPixelValueWords, 0, 0, 0};
  if (!added) {
    p->tempCount += 1;
    p->prologueAdded = divisor ? 1 : p->prologueAdded;
    return 0;
  }
  countNewInput(p, input);
  p->tempCount += 2;
  p->prologueAdded = 1;
  return 0;
}

// The prologue forms of the new-input discards under option value 14,
// whose inputs are placed by the program itself: the new input lies at L
// and the input map moves with the program, so that every input the
// program reads stays where the interpolator delivers it.
constexpr ScCodeWord kNewInputDiscardPrologue[14] = {
    scMakeWord(0x36000000, 0x003F01C0), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x00080203, 0x00110000),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0xE3C00200, 0x003E8029), scMakeWord(0x00000005, 0x003E007C),
    scMakeWord(0x3F000000, 0x003F00C0), scMakeWord(0x00000000, 0x003F0140), scMakeWord(0x00000004, 0x003E0078),
    scMakeWord(0x04080600, 0x00510000), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80080A00, 0x0010030D),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x00001C06, 0x001603A0),
};
constexpr ScCodeWord kMarkedInputDiscardPrologue[10] = {
    scMakeWord(0xE3C00200, 0x003E8029), scMakeWord(0x00000005, 0x003E007C), scMakeWord(0x3F000000, 0x003F00C0),
    scMakeWord(0x00000000, 0x003F0140), scMakeWord(0x00000004, 0x003E0078), scMakeWord(0x04080600, 0x00510000),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80080A00, 0x0010030D), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x00001C06, 0x001603A0),
};
constexpr uint32_t kUsageColourAlt = 30;
constexpr uint32_t kUsageFog = 11;
constexpr uint8_t kOptionFogInput = 0x4;

int32_t newInputPrologue(ScCompileState* s, ScPatchContext* p, const ScCodeWord* tmpl, uint32_t n, uint32_t low) {
  if (p->words + n >= p->budget) return kScPatchOverrun;
  ScCodeWord* prologue = scratchCopy(s, tmpl, n);
  if (!prologue) return kScOutOfMemory;
  const uint32_t lows[1] = {0}, highs[1] = {3}, offsets[1] = {low};
  scRenumberByRanges(prologue, prologue + n, lows, highs, offsets, 1);
  ScCodeWord* code = scPatchCode(p);
  scRelocateRegisters(code, code + p->words, low, p->tempCount * 4, 4, 0);
  scMoveTrackedRegister(p, low, p->tempCount * 4, 4);
  scShiftInputRegisters(s, low, 4);
  scShiftOutputRegisters(s, low, 4);
  putInFront(s, p, prologue, n);
  countNewInput(p, low);
  p->tempCount += 1;
  return 0;
}

// Under option value 14 the marked-input discard's new input follows the
// colour inputs (and the fog input when the options carry it); with none
// of them it goes first.
uint32_t afterColourInputs(const ScCompileState* s, const ScCompileOptions* options) {
  const bool fog = options && (options->flags & kOptionFogInput);
  bool found = false;
  uint32_t highest = 0;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = s->inputMap.entries[e];
    if (!entry || !present(s->inputMap.header, e) || entry->component[0].link < 0) continue;
    bool colour = false;
    for (const ScMapComponent& c : entry->component)
      colour = colour || ((c.flags & kScComponentUsed) &&
                          (c.usage == kUsageColour || c.usage == kUsageColourAlt || (fog && c.usage == kUsageFog)));
    if (!colour) continue;
    const uint32_t reg = static_cast<uint32_t>(entry->component[0].link);
    if (!found || reg > highest) highest = reg;
    found = true;
  }
  return found ? highest + 4 : 0;
}

}  // namespace

int32_t scEmitRgbToYuvOutput(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t t = p->tempCount * 4;
  const uint32_t targets = s->result->key[32] & 0xFF;
  ScPatchWriter out = scPatchWriterAt(p, p->words);
  for (uint32_t i = 0; i < 12; ++i) out.put(scLiteralWord(t + i, kRgbToYuvConstants[i]));
  for (uint32_t i = 0; i < kRenderTargetEntries; ++i) {
    const ScMapEntry* e = s->outputMap.entries[i];
    if (!e || !present(s->outputMap.header, i) || !(targets >> i & 1)) continue;
    const ScMapComponent& c0 = e->component[0];
    if (c0.usage != kUsageColour || (c0.flags >> 10) != i || c0.link < 0) continue;
    const uint32_t first = out.at;
    for (ScCodeWord w : kScColourMatrix) out.put(w);
    if (out.overrun) break;
    // Scratch 0-3, the output 4-7, the constants 8-19.
    const uint32_t lows[3] = {0, 4, 8};
    const uint32_t highs[3] = {3, 7, 19};
    const uint32_t offsets[3] = {t + 12, static_cast<uint32_t>(c0.link) - 4, t - 8};
    ScCodeWord* code = scPatchCode(p);
    scRenumberByRanges(code + first, code + out.at, lows, highs, offsets, 3);
  }
  p->words = out.at;
  p->tempCount += 4;
  return out.overrun ? kScPatchOverrun : 0;
}

int32_t scEmitInputModifierPrologue(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = s->inputMap.entries[e];
    if (!entry || !present(s->inputMap.header, e) || entry->component[0].usage != kUsageModifiedInput) continue;
    if (entry->component[0].link < 0) continue;
    uint32_t reg = static_cast<uint32_t>(entry->component[0].link);
    if (reg >= p->addedInputRegister) reg += p->inputRegisterOffset;
    if (p->words + 2 >= p->budget) return kScPatchOverrun;
    ScCodeWord* code = scPatchCode(p);
    std::memmove(code + 2, code, p->words * sizeof(ScCodeWord));
    code[0] = scMakeWord(0x2000200 + reg, 0x00270015 + reg * 128);
    code[1] = scWaitWord(5);
    p->words += 2;
    p->trackedIndex += 2;
    scShiftFixups(s, 2);
    return 0;
  }
  return 0;
}

int32_t scEmitColourSumCompare(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const ScMapEntry* colour = nullptr;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = s->outputMap.entries[e];
    if (entry && present(s->outputMap.header, e) && entry->component[0].usage == kUsageColour) colour = entry;
  }
  // Without a colour output there is nothing to compare.
  if (!colour) return 0;
  uint32_t c[4];
  for (uint32_t i = 0; i < 4; ++i) c[i] = static_cast<uint32_t>(colour->component[i].link);
  const uint32_t b = p->maxOutputRegister;
  auto combine = [&](uint32_t x, uint32_t y) { return scMakeWord(0x80200 + x + y * 1024, 0x00170000 + (b + 1) * 128); };
  ScPatchWriter out = scPatchWriterAt(p, p->words);
  out.put(scLiteralWord(b + 2, 0));
  out.put(scWaitWord(4));
  out.put(combine(c[0], c[1]));
  out.put(scWaitWord(5));
  out.put(combine(b + 1, c[2]));
  out.put(scWaitWord(5));
  out.put(combine(b + 1, c[3]));
  out.put(scWaitWord(5));
  out.put(scMakeWord(0x80080200 + (b + 1) + (b + 2) * 1024, 0x0010038E));
  p->words = out.at;
  return out.overrun ? kScPatchOverrun : 0;
}

int32_t scEmitGammaEncode(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const ScMapEntry* colour = nullptr;
  if (((s->version >> 8) & 0xFF) >= 4) {
    if (present(s->outputMap.header, 0)) colour = s->outputMap.entries[0];
  } else {
    for (uint32_t e = 0; e < kScOutputMapEntries && !colour; ++e)
      if (present(s->outputMap.header, e) && s->outputMap.entries[e] &&
          s->outputMap.entries[e]->component[0].usage == kUsageColour)
        colour = s->outputMap.entries[e];
  }
  // Without a colour output there is nothing to encode.
  if (!colour) return 0;
  const uint32_t scratch = p->inputRegisterOffset / 4 + p->maxOutputRegister / 4 + 1;
  const uint32_t base = scratch * 4;
  ScPatchWriter out = scPatchWriterAt(p, p->words);
  for (uint32_t i = 0; i < 25; ++i) {
    ScCodeWord w = kGammaEncode[i];
    if (i == 0) {
      w = scLiteralWord(base + 3, kInverseGamma);
    } else if (i >= 2 && i <= 4) {
      const uint32_t c = static_cast<uint32_t>(colour->component[i - 2].link);
      w = withResult(scSetWordBits(w, kScWordSource0, 8, c), base + i - 2);
    } else if (i == 6 || i == 8 || i == 10) {
      const uint32_t r = base + (i - 6) / 2;
      w = withResult(scSetWordBits(w, kScWordSource0, 8, r), r);
    } else if (i == 13 || i == 15 || i == 17) {
      const uint32_t r = base + (i - 13) / 2;
      w = withResult(withSources(w, r, base + 3), r);
    } else if (i == 19 || i == 21 || i == 23) {
      // The exponential reads the product as it is: a negated source would
      // raise the colour to the power -1/2.2.
      const uint32_t r = base + (i - 19) / 2;
      w = scSetWordBits(scSetWordBits(w, kScWordSource0, 8, r), kSourceModifier, 2, 0);
      w = withResult(w, static_cast<uint32_t>(colour->component[(i - 19) / 2].link));
    }
    out.put(w);
  }
  p->words = out.at;
  if (p->tempCount <= scratch) p->tempCount += 1;
  return out.overrun ? kScPatchOverrun : 0;
}

int32_t scEmitNewInputDiscard(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const ScCompileOptions* options = fc && fc->options ? fc->options : s->options;
  if (options && options->programOrigin == kSpecialValue14) return newInputPrologue(s, p, kNewInputDiscardPrologue, 14, 0);
  uint32_t low = p->inputCount * 4;
  bool found = false;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = s->inputMap.entries[e];
    if (!entry || !present(s->inputMap.header, e) || entry->component[0].usage != kUsageTexCoord) continue;
    if (entry->component[0].link < 0) continue;
    const uint32_t reg = static_cast<uint32_t>(entry->component[0].link);
    if (!found || reg < low) low = reg;
    found = true;
  }
  return newInputDiscard(s, p, low, false);
}

int32_t scEmitMarkedInputDiscard(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const ScCompileOptions* options = fc && fc->options ? fc->options : s->options;
  if (options && options->programOrigin == kSpecialValue14)
    return newInputPrologue(s, p, kMarkedInputDiscardPrologue, 10, afterColourInputs(s, options));
  uint32_t low = p->inputCount * 4;
  bool found = false;
  for (uint32_t e = kFirstRecordEntry; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = s->inputMap.entries[e];
    const ScInputRecord* record = inputRecord(s, e);
    if (!entry || !present(s->inputMap.header, e) || !record || !(record->flags & kRecordRead)) continue;
    const ScMapComponent& c0 = entry->component[0];
    if (c0.usage != kUsageTexCoord || !(c0.flags & 0x20) || c0.link < 0) continue;
    const uint32_t reg = static_cast<uint32_t>(c0.link);
    if (!found || reg < low) low = reg;
    found = true;
  }
  const int32_t rc = newInputDiscard(s, p, low, true);
  if (rc == 0) p->outputShifted = 1;
  return rc;
}

int32_t scEmitPositionDiscardPrologue(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  return placedPrologue(fc, s, p, kPositionDiscard, 15, false);
}

int32_t scEmitStateValueDiscardPrologue(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  return placedPrologue(fc, s, p, kStateValueDiscard, 21, true);
}

int32_t scEmitSampleAlphaOne(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t* units = &s->result->key[24];
  const uint32_t words = p->words;
  const uint32_t tracked = p->trackedIndex;
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  uint32_t writeMask = 0;  // of the last inserted literal
  for (uint32_t k = 0; k < words; ++k) {
    ScCodeWord w = saved[k];
    const uint32_t op = scWordOperation(w);
    scMoveFixups(s, k, out.at);
    if (op >= kSampleFieldFirst && op <= kSampleFieldLast && scUnitInSet(units, scTextureUnitBit(w)) &&
        scWordBits(w, kConstantAlphaBit, 1)) {
      const uint32_t mask = scWordBits(w, kScWordWriteMask, 3);
      if (mask != 7) writeMask = mask;
      const ScCodeWord one = scLiteralWord(scWordBits(w, kScWordResult, 8) + 3, kOne);
      out.put(scSetWordBits(one, kScWordWriteMask, 3, writeMask));
      w = scSetWordBits(w, kConstantAlphaBit, 1, 0);
    }
    out.put(w);
    if (tracked == k) p->trackedIndex = out.at - 1;
  }
  p->words = out.at;
  p->tempCount += 1;
  scClearFixupMarks(s);
  return out.overrun ? kScPatchOverrun : 0;
}

}  // namespace zticd
