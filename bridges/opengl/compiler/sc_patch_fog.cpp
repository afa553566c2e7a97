// Pixel fog. The block reads the window position in its registers 0-3
// (the position input, or a new one placed after the interpolated inputs),
// writes the target in 4-7 (the colour output, or an output of the fog
// factor) and keeps its fog parameters in literal words from register 8
// on, which the draw-time fixup rewrites from the GL fog state.
#include "compiler/sc_patch_fog.h"

#include <cstring>

#include "compiler/sc_code_words.h"
#include "compiler/sc_memory.h"
#include "compiler/sc_patch_pixel.h"
#include "compiler/sc_patch_rebuild.h"
#include "compiler/sc_patch_vertex.h"
#include "compiler/sc_state_fixups.h"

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

// A new position input at reg in the first free input-map entry.
bool newPositionInput(ScCompileState* s, uint32_t reg) {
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

}  // namespace

int32_t scEmitPixelFog(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t flags = s->result->key[0];
  const uint32_t mode = flags >> kFogModeShift & 3;
  // The fog input taken from the other inputs, as the fog-colour input
  // places it, is not built: the variant fails.
  if (flags & kFogFromInputs) return kScPatchOverrun;
  // Fog off: no block.
  if (mode == 0) return 0;
  const bool onColour = (flags & kFogOnColour) != 0;
  const FogBlock& block = onColour ? kColourFog[mode - 1] : kOutputFog[mode - 1];
  const bool reciprocal = (flags & kFogByReciprocal) != 0;
  const uint32_t length = block.count + (reciprocal ? 2 : 0);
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
    if (!newPositionInput(s, input)) return kScOutOfMemory;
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

}  // namespace zticd
