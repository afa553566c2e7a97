// Pixel fog. The block reads the window position in its registers 0-3
// (the position input, or a new one placed after the interpolated inputs),
// writes the target in 4-7 (the colour output, or an output of the fog
// factor) and keeps its fog parameters in literal words from register 8
// on, which the draw-time fixup rewrites from the GL fog state.
#include "compiler/patch/sc_patch_fog.h"

#include <algorithm>
#include <cstring>

#include "compiler/encode/sc_code_words.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/patch/sc_patch_pixel.h"
#include "compiler/patch/sc_patch_rebuild.h"
#include "compiler/patch/sc_patch_vertex.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/patch/sc_state_fixups.h"

namespace zticd {

namespace {

// Exponential (mode 1), squared exponential (2) and linear (3) fog of the
// colour output, then the fog factor alone for an output of usage 12.
constexpr ScCodeWord kColourFog1[29] = {
    scMakeWord(0x00000000, 0x003F0440), scMakeWord(0x00000000, 0x003F04C0), scMakeWord(0x00000000, 0x003F06C0),
    scMakeWord(0x00000000, 0x003F0740), scMakeWord(0x00000000, 0x003F07C0), scMakeWord(0x00000000, 0x003F0640),
    scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x04082202, 0x00110400), scMakeWord(0x00000000, 0x003E0078),
    scMakeWord(0x04083604, 0x00110200), scMakeWord(0x04083A05, 0x00110280), scMakeWord(0x04083E06, 0x00110300),
    scMakeWord(0x04083207, 0x00110380), scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x80082608, 0x00110400),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80000208, 0x00270401), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x00000208, 0x00270515), scMakeWord(0x80082205, 0x00110280), scMakeWord(0x80082206, 0x00110300),
    scMakeWord(0x80082207, 0x00110380), scMakeWord(0x00000002, 0x003E0078), scMakeWord(0x80082A04, 0x00110200),
    scMakeWord(0x00083A05, 0x00110280), scMakeWord(0x00083E06, 0x00110300), scMakeWord(0x00083207, 0x00110380),
    scMakeWord(0x00000002, 0x003E0078), scMakeWord(0x00083604, 0x00110200),
};
constexpr ScCodeWord kColourFog2[31] = {
    scMakeWord(0x00000000, 0x003F0440), scMakeWord(0x00000000, 0x003F04C0), scMakeWord(0x00000000, 0x003F06C0),
    scMakeWord(0x00000000, 0x003F0740), scMakeWord(0x00000000, 0x003F07C0), scMakeWord(0x00000000, 0x003F0640),
    scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x04082202, 0x00110400), scMakeWord(0x00000000, 0x003E0078),
    scMakeWord(0x04083604, 0x00110200), scMakeWord(0x04083A05, 0x00110280), scMakeWord(0x04083E06, 0x00110300),
    scMakeWord(0x04083207, 0x00110380), scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x80082208, 0x00110400),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80082608, 0x00110400), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x80000208, 0x00270401), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x00000208, 0x00270515),
    scMakeWord(0x80082205, 0x00110280), scMakeWord(0x80082206, 0x00110300), scMakeWord(0x80082207, 0x00110380),
    scMakeWord(0x00000002, 0x003E0078), scMakeWord(0x80082A04, 0x00110200), scMakeWord(0x00083A05, 0x00110280),
    scMakeWord(0x00083E06, 0x00110300), scMakeWord(0x00083207, 0x00110380), scMakeWord(0x00000002, 0x003E0078),
    scMakeWord(0x00083604, 0x00110200),
};
constexpr ScCodeWord kColourFog3[27] = {
    scMakeWord(0x00000000, 0x003F0440), scMakeWord(0x00000000, 0x003F04C0), scMakeWord(0x00000000, 0x003F06C0),
    scMakeWord(0x00000000, 0x003F0740), scMakeWord(0x00000000, 0x003F07C0), scMakeWord(0x00000000, 0x003F0640),
    scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x04080A08, 0x00110400), scMakeWord(0x00000000, 0x003E0078),
    scMakeWord(0x04083604, 0x00110200), scMakeWord(0x04083A05, 0x00110280), scMakeWord(0x04083E06, 0x00110300),
    scMakeWord(0x04083207, 0x00110380), scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x80082608, 0x00110400),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x00000208, 0x00270515), scMakeWord(0x80082205, 0x00110280),
    scMakeWord(0x80082206, 0x00110300), scMakeWord(0x80082207, 0x00110380), scMakeWord(0x00000002, 0x003E0078),
    scMakeWord(0x80082A04, 0x00110200), scMakeWord(0x00083A05, 0x00110280), scMakeWord(0x00083E06, 0x00110300),
    scMakeWord(0x00083207, 0x00110380), scMakeWord(0x00000002, 0x003E0078), scMakeWord(0x00083604, 0x00110200),
};
constexpr ScCodeWord kOutputFog1[5] = {
    scMakeWord(0x00000000, 0x003F0440), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80082202, 0x00110400),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80000208, 0x00270281),
};
constexpr ScCodeWord kOutputFog2[6] = {
    scMakeWord(0x00000000, 0x003F0440), scMakeWord(0x80080A02, 0x00110480), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x80082608, 0x00110400), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80000208, 0x00270281),
};
constexpr ScCodeWord kOutputFog3[11] = {
    scMakeWord(0x00000000, 0x003F0440), scMakeWord(0x00000000, 0x003F04C0), scMakeWord(0x00000000, 0x003F0640),
    scMakeWord(0x00000000, 0x003F02C0), scMakeWord(0x00000004, 0x003E0078), scMakeWord(0x00083202, 0x0010008E),
    scMakeWord(0x04080A08, 0x00110400), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0xC0082608, 0x00110400),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80082205, 0x00070280),
};

struct FogBlock {
  const ScCodeWord* words;
  uint32_t count;
  uint32_t constants;   // registers from 8 on
  uint32_t fixupWords;  // the leading literal words the draw-time fixup writes
};
constexpr FogBlock kColourFog[3] = {{kColourFog1, 29, 8, 6}, {kColourFog2, 31, 8, 6}, {kColourFog3, 27, 8, 6}};
constexpr FogBlock kOutputFog[3] = {{kOutputFog1, 5, 4, 1}, {kOutputFog2, 6, 4, 1}, {kOutputFog3, 11, 8, 4}};

constexpr uint32_t kFogOnColour = 1u << 27;
constexpr uint32_t kFogByReciprocal = 1u << 26;
constexpr uint32_t kFogFromInputs = 1u << 25;
constexpr uint32_t kFogModeShift = 28;
constexpr uint32_t kUsagePosition = 0;
constexpr uint32_t kUsageColour = 10;
constexpr uint32_t kUsageFogOutput = 12;
constexpr uint16_t kWritten = 0x2;
constexpr uint16_t kSpecial = 0x20;
constexpr uint16_t kGenerated = 0x100;
// The special-output slot of usage 12, naming component 0.
constexpr uint32_t kFogOutputSlot = 1;
constexpr uint8_t kFirstComponentSlot = 1;
// The distance by the reciprocal of the position's fourth component (its
// 1/w): the reciprocal turns it back into w in place, and the block reads
// that component instead of the depth.
constexpr ScCodeWord kReciprocalW = scMakeWord(0x00000203, 0x00270180);

bool present(uint64_t presence, uint32_t e) { return (presence >> e & 1) != 0; }

// The first entry of a map whose component 0 has the usage, or -1.
template <typename Map>
int32_t entryOfUsage(const Map& map, uint32_t entries, uint32_t usage) {
  for (uint32_t e = 0; e < entries; ++e) {
    const ScMapEntry* entry = map.entries[e];
    if (entry && present(map.header.presence, e) && entry->component[0].usage == usage &&
        entry->component[0].link >= 0)
      return static_cast<int32_t>(e);
  }
  return -1;
}


// The fog factor of the fog-colour input (its fog coordinate times the
// reciprocal in the next register), saturated into scratch register 0,
// blends the colour (4-7) towards the fog colour (9-11, literal words): the
// fog colour plus the colour's difference to it times the factor.
constexpr uint32_t kFogColourBlockWords = 20;
constexpr ScCodeWord kFogColourBlock[kFogColourBlockWords] = {
    scMakeWord(0x00000000, 0x003F04C0), scMakeWord(0x00000000, 0x003F0540), scMakeWord(0x00000000, 0x003F05C0),
    scMakeWord(0xC0080200, 0x00110000), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x00000200, 0x00270095),
    scMakeWord(0x00000001, 0x003E0078), scMakeWord(0x04082604, 0x00110200), scMakeWord(0x04082A05, 0x00110280),
    scMakeWord(0x04082E06, 0x00110300), scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x00000002, 0x003E0078),
    scMakeWord(0x80080604, 0x00110200), scMakeWord(0x80080205, 0x00110280), scMakeWord(0x80080206, 0x00110300),
    scMakeWord(0x00000000, 0x003E0078), scMakeWord(0x00000002, 0x003E0078), scMakeWord(0x00082604, 0x00110200),
    scMakeWord(0x00082A05, 0x00110280), scMakeWord(0x00082E06, 0x00110300),
};
constexpr uint32_t kFogColourFactorWord = 3;  // reads the input
// The same blend as the fog block of the colour taken from the fog-colour
// input, with the fog colour's alpha in register 8; and its factor alone
// into component 1 of the fog output.
constexpr ScCodeWord kColourFogFromInput[19] = {
    scMakeWord(0x00000000, 0x003F04C0), scMakeWord(0x00000000, 0x003F0540), scMakeWord(0x00000000, 0x003F05C0),
    scMakeWord(0x00000000, 0x003F0440), scMakeWord(0xC0080200, 0x00110000), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x00000200, 0x00270095), scMakeWord(0x00000001, 0x003E0078), scMakeWord(0x04082604, 0x00110200),
    scMakeWord(0x04082A05, 0x00110280), scMakeWord(0x04082E06, 0x00110300), scMakeWord(0x00000003, 0x003E0078),
    scMakeWord(0x80080604, 0x00110200), scMakeWord(0x80080205, 0x00110280), scMakeWord(0x80080206, 0x00110300),
    scMakeWord(0x00000003, 0x003E0078), scMakeWord(0x00082604, 0x00110200), scMakeWord(0x00082A05, 0x00110280),
    scMakeWord(0x00082E06, 0x00110300),
};
constexpr uint32_t kColourFogFactorWord = 4;
constexpr ScCodeWord kOutputFogFromInput[1] = {scMakeWord(0x80080600, 0x00110280)};
constexpr FogBlock kColourFogInputBlock = {kColourFogFromInput, 19, 4, 4};
constexpr FogBlock kOutputFogInputBlock = {kOutputFogFromInput, 1, 0, 0};

constexpr uint32_t kUsageFogColourInput = 37;
constexpr uint32_t kUsageInterpolated = 20;
constexpr uint32_t kUsageInterpolatedAlt = 21;
constexpr uint32_t kUsageTexCoord = 31;
constexpr uint32_t kUsageSampleIndex = 32;
constexpr uint32_t kFirstRecordEntry = 32;
constexpr uint32_t kRecordRead = 0x20;
constexpr uint16_t kReciprocalSource = 0x10;

// The reciprocal of a register into another, and the wait for it.
constexpr ScCodeWord scReciprocalWord(uint32_t result, uint32_t source) {
  return scMakeWord(0x200 + source, 0x00270000 + result * 128);
}

bool recordRead(const ScCompileState* s, uint32_t e) {
  if (!s->inputRecords || e < kFirstRecordEntry || e - kFirstRecordEntry >= s->inputRecordCount) return false;
  return (reinterpret_cast<const ScInputRecord*>(s->inputRecords)[e - kFirstRecordEntry].flags & kRecordRead) != 0;
}

// The fog-colour input and the register that its reciprocal reads.
struct FogColourInput {
  uint32_t low;     // its fog coordinate; the reciprocal goes into low + 1
  uint32_t source;  // what the reciprocal reads
};

// Adds the fog-colour input (usage 37) after the flagged interpolated
// inputs and the coordinate records the program reads (after all inputs
// when there is none): its fog coordinate at L and, when no input carries
// the value that the reciprocal reads (flag 0x10, or the sample index of
// index 0), that value at L + 1. The inputs, the program's temporaries and
// the outputs from L move up one vector. False without a map record.
bool addFogColourInput(ScCompileState* s, ScPatchContext* p, FogColourInput* in) {
  ScInputMap& map = s->inputMap;
  bool found = false;
  uint32_t highest = 0;
  const ScMapComponent* source = nullptr;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = map.entries[e];
    if (!entry || !present(map.header.presence, e)) continue;
    for (const ScMapComponent& c : entry->component)
      if ((c.flags & kScComponentUsed) && c.link >= 0 && !source &&
          ((c.flags & kReciprocalSource) || (c.usage == kUsageSampleIndex && (c.flags >> 10) == 0)))
        source = &c;
    const ScMapComponent& c0 = entry->component[0];
    if (!(c0.flags & kScComponentUsed) || c0.link < 0) continue;
    const bool interpolated =
        (c0.usage == kUsageInterpolated || c0.usage == kUsageInterpolatedAlt) && (c0.flags & kSpecial);
    const bool record = e >= kFirstRecordEntry && c0.usage == kUsageTexCoord && recordRead(s, e);
    if (!interpolated && !record) continue;
    if (!found || static_cast<uint32_t>(c0.link) > highest) highest = static_cast<uint32_t>(c0.link);
    found = true;
  }
  const uint32_t low = found ? highest + 4 : p->inputCount * 4;
  int32_t free = -1;
  for (uint32_t e = 0; e < kScInputMapEntries && free < 0; ++e)
    if (!present(map.header.presence, e)) free = static_cast<int32_t>(e);
  if (free < 0) return false;
  if (!map.entries[free]) {
    void* item = scTakeMapItem(s->options->registerMapPool);
    if (!item) return false;
    map.entries[free] = static_cast<ScMapEntry*>(item);
  }
  ScCodeWord* code = scPatchCode(p);
  scRelocateRegisters(code, code + p->words, low, p->tempCount * 4, 4, 0);
  scMoveTrackedRegister(p, low, p->tempCount * 4, 4);
  scShiftInputRegisters(s, low, 4);
  scShiftOutputRegisters(s, low, 4);
  if (p->maxOutputRegister >= low) p->maxOutputRegister += 4;
  in->low = low;
  in->source = source ? static_cast<uint32_t>(source->link) : low + 1;
  ScMapEntry* entry = map.entries[free];
  constexpr ScMapComponent unused = {0, 0, kScUsageNone, -1, -1, -1};
  const uint16_t used = kScComponentUsed | kWritten;
  entry->component[0] = {used, 0, kUsageFogColourInput, -1, -1, static_cast<int32_t>(low)};
  entry->component[1] = source ? unused
                               : ScMapComponent{static_cast<uint16_t>(used | kReciprocalSource), 0,
                                                kUsageFogColourInput, -1, -1, static_cast<int32_t>(low + 1)};
  entry->component[2] = entry->component[3] = unused;
  map.header.presence |= uint64_t{1} << free;
  p->inputCount += 1;
  return true;
}

// Moves the program down n words.
void makeRoomInFront(ScCompileState* s, ScPatchContext* p, uint32_t n) {
  ScCodeWord* code = scPatchCode(p);
  std::memmove(code + n, code, p->words * sizeof(ScCodeWord));
  p->words += n;
  p->trackedIndex += n;
  scShiftFixups(s, n);
}

// Fog from the fog-colour input: its reciprocal goes in front of the
// program, the block after it; the block's constants follow the
// temporaries and its scratch registers lie above them.
int32_t fogFromInput(ScCompileState* s, ScPatchContext* p, bool onColour, uint32_t target) {
  const FogBlock& block = onColour ? kColourFogInputBlock : kOutputFogInputBlock;
  FogColourInput in{};
  if (!addFogColourInput(s, p, &in)) return kScOutOfMemory;
  p->tempCount += 1;
  makeRoomInFront(s, p, 1);
  ScCodeWord* code = scPatchCode(p);
  code[0] = scReciprocalWord(in.low + 1, in.source);
  ScCodeWord* at = code + p->words;
  at[0] = scWaitWord(5);
  std::memcpy(at + 1, block.words, block.count * sizeof(ScCodeWord));
  ScMapEntry* entry = s->outputMap.entries[target];
  const uint32_t out = static_cast<uint32_t>(entry->component[0].link);
  if (!onColour)
    for (uint32_t c = 1; c < 4; ++c) entry->component[c].link = static_cast<int32_t>(out + c);
  const uint32_t constants = p->tempCount * 4;
  const uint32_t scratch = std::max(16u, block.constants + constants);
  ScCodeWord* b = at + 1;
  if (onColour) {
    const uint32_t lows[3] = {0, 4, 8}, highs[3] = {3, 7, 7 + block.constants};
    const uint32_t offsets[3] = {scratch, out - 4, constants - 8};
    scRenumberByRanges(b, b + block.count, lows, highs, offsets, 3);
    b[kColourFogFactorWord] = scSetWordBits(scSetWordBits(b[kColourFogFactorWord], kScWordSource0, 8, in.low),
                                            kScWordSource1, 8, in.low + 1);
  } else {
    const uint32_t lows[2] = {0, 4}, highs[2] = {3, 7}, offsets[2] = {in.low, out - 4};
    scRenumberByRanges(b, b + block.count, lows, highs, offsets, 2);
  }
  const uint32_t blockFirst = p->words + 1;
  if (block.fixupWords) s->result->stateFixups[s->result->stateFixupCount++] = {kScFixupFog, blockFirst, block.fixupWords, 0, 0, 0};
  p->words += 1 + block.count;
  p->tempCount += block.constants / 4;
  p->registerShift = 4;
  p->shiftBase = in.low;
  return 0;
}

}  // namespace

bool scAddPositionInput(ScCompileState* s, uint32_t reg) {
  ScInputMap& map = s->inputMap;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    if (present(map.header.presence, e)) continue;
    if (!map.entries[e]) {
      void* item = scTakeMapItem(s->options->registerMapPool);
      if (!item) return false;
      map.entries[e] = static_cast<ScMapEntry*>(item);
    }
    for (uint32_t c = 0; c < 4; ++c)
      map.entries[e]->component[c] = {static_cast<uint16_t>(kScComponentUsed | kWritten | kSpecial | kGenerated), 0,
                                      kUsagePosition, -1, -1, static_cast<int32_t>(reg + c)};
    map.header.presence |= uint64_t{1} << e;
    s->special.positionInputEntry = static_cast<uint8_t>(e);
    s->special.flags |= kScSpecialPositionInput;
    return true;
  }
  return false;
}

int32_t scEmitPixelFog(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t flags = s->result->key[0];
  const uint32_t mode = flags >> kFogModeShift & 3;
  const bool fromInput = (flags & kFogFromInputs) != 0;
  // Fog off: no block (the fog-colour input's block has no modes).
  if (mode == 0 && !fromInput) return 0;
  const bool onColour = (flags & kFogOnColour) != 0;
  const FogBlock& block = fromInput ? (onColour ? kColourFogInputBlock : kOutputFogInputBlock)
                                    : (onColour ? kColourFog[mode - 1] : kOutputFog[mode - 1]);
  const bool reciprocal = !fromInput && (flags & kFogByReciprocal) != 0;
  const uint32_t length = block.count + (reciprocal || fromInput ? 2 : 0);
  if (p->words + length >= p->budget) return kScPatchOverrun;
  ScCompiledShader* v = s->result;
  if (!v->stateFixups || v->stateFixupCount >= p->fixupCount) return kScPatchOverrun;

  // 1. The target.
  int32_t target = entryOfUsage(s->outputMap, kScOutputMapEntries, onColour ? kUsageColour : kUsageFogOutput);
  // Fog on the colour of a program that writes none: nothing to blend.
  if (onColour && target < 0) return 0;
  if (target < 0) {
    uint32_t index = 0;
    ScMapEntry* entry = scNewOutputEntry(s, &index);
    if (!entry) return kScOutOfMemory;
    for (uint32_t c = 0; c < 4; ++c) scClaimOutputComponent(&entry->component[c], kUsageFogOutput, 0, p->tempCount * 4 + c);
    s->special.outputs[kFogOutputSlot] = {static_cast<uint8_t>(index), kFirstComponentSlot};
    target = static_cast<int32_t>(index);
    p->outputCount += 1;
    p->tempCount += 1;
  }
  if (fromInput) return fogFromInput(s, p, onColour, static_cast<uint32_t>(target));
  // 2. The fog input: the position, or a new one after the interpolated
  // inputs with the program's temporaries from it one vector up (its
  // vector counts as a temporary, so the block's constants stay clear).
  ScCodeWord* code = scPatchCode(p);
  const int32_t position = entryOfUsage(s->inputMap, kScInputMapEntries, kUsagePosition);
  uint32_t input = 0;
  if (position >= 0) {
    input = static_cast<uint32_t>(s->inputMap.entries[position]->component[0].link);
  } else {
    input = scGeneratedInputRegister(s, p);
    if (!scAddPositionInput(s, input)) return kScOutOfMemory;
    scRelocateRegisters(code, code + p->words, input, p->tempCount * 4, 4, 0);
    scMoveTrackedRegister(p, input, p->tempCount * 4, 4);
    scShiftOutputRegisters(s, input, 4);
    p->inputCount += 1;
    p->tempCount += 1;
    p->prologueAdded = 1;
    p->registerShift = 4;
    p->shiftBase = input;
  }
  // The map moves an output of usage 12 by its first component: the
  // others follow it.
  ScMapEntry* targetEntry = s->outputMap.entries[target];
  const uint32_t out = static_cast<uint32_t>(targetEntry->component[0].link);
  if (!onColour)
    for (uint32_t c = 1; c < 4; ++c) targetEntry->component[c].link = static_cast<int32_t>(out + c);
  // 3. Placement after the program.
  const uint32_t first = p->words;
  ScCodeWord* at = code + first;
  uint32_t n = 0;
  if (reciprocal) {
    at[n++] = kReciprocalW;
    at[n++] = scWaitWord(4);
  }
  const uint32_t blockFirst = first + n;
  std::memcpy(at + n, block.words, block.count * sizeof(ScCodeWord));
  if (reciprocal) {
    const uint32_t lows[1] = {2}, highs[1] = {2}, offsets[1] = {1};
    scRenumberByRanges(at + n, at + n + block.count, lows, highs, offsets, 1);
  }
  n += block.count;
  // 4. The input 0-3, the target 4-7, the constants from 8 on.
  const uint32_t constants = p->tempCount * 4;
  const uint32_t lows[3] = {0, 4, 8}, highs[3] = {3, 7, 8 + block.constants - 1};
  const uint32_t offsets[3] = {input, out - 4, constants - 8};
  scRenumberByRanges(at, at + n, lows, highs, offsets, 3);
  // 5. The fog parameters.
  v->stateFixups[v->stateFixupCount++] = {kScFixupFog, blockFirst, block.fixupWords, 0, 0, 0};
  // 6.
  p->words += n;
  p->tempCount += block.constants / 4;
  return 0;
}

// The fog colour of the fog-colour input: the reciprocal in front of the
// program, the blend of the colour output after it. The fog colour's
// literals go into the vector after the highest output (as the gamma
// encode's scratch), so that the colour output keeps its value; the blend's
// scratch vector lies above the program's temporaries and that vector.
int32_t scEmitFogColourInput(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const int32_t colour = entryOfUsage(s->outputMap, kScOutputMapEntries, kUsageColour);
  // Without a colour output there is nothing to blend.
  if (colour < 0) return 0;
  constexpr uint32_t kLength = 2 + 1 + kFogColourBlockWords;
  if (p->words + kLength >= p->budget) return kScPatchOverrun;
  ScCompiledShader* v = s->result;
  if (!v->stateFixups || v->stateFixupCount >= p->fixupCount) return kScPatchOverrun;
  const uint32_t temps = p->tempCount;
  FogColourInput in{};
  if (!addFogColourInput(s, p, &in)) return kScOutOfMemory;
  makeRoomInFront(s, p, 2);
  ScCodeWord* code = scPatchCode(p);
  code[0] = scReciprocalWord(in.low + 1, in.source);
  code[1] = scWaitWord(0);
  ScCodeWord* at = code + p->words;
  at[0] = scWaitWord(5);
  ScCodeWord* b = at + 1;
  std::memcpy(b, kFogColourBlock, sizeof kFogColourBlock);
  const uint32_t fogColour = p->inputRegisterOffset + (p->maxOutputRegister & ~3u) + 4;
  uint32_t scratch = std::max(16u, temps * 4 + 8);
  if (scratch == fogColour) scratch += 4;
  const ScMapEntry* out = s->outputMap.entries[colour];
  uint32_t lows[6] = {0, 8}, highs[6] = {3, 12}, offsets[6] = {scratch, fogColour - 8};
  for (uint32_t c = 0; c < 4; ++c) {
    lows[2 + c] = highs[2 + c] = 4 + c;
    offsets[2 + c] = static_cast<uint32_t>(out->component[c].link) - (4 + c);
  }
  scRenumberByRanges(b, b + kFogColourBlockWords, lows, highs, offsets, 6);
  b[kFogColourFactorWord] =
      scSetWordBits(scSetWordBits(b[kFogColourFactorWord], kScWordSource0, 8, in.low), kScWordSource1, 8, in.low + 1);
  v->stateFixups[v->stateFixupCount++] = {kScFixupColour, p->words + 1, 3, 0, 0, 0};
  p->words += 1 + kFogColourBlockWords;
  p->inputRegisterOffset += 4;
  p->addedInputRegister = in.low;
  p->tempCount = std::max(temps + 1, fogColour / 4 + 1);
  return 0;
}

}  // namespace zticd
