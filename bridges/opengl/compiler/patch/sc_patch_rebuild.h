// What the patch emitters share while they rebuild a program: the code and
// save areas of the patch context, a writer that stays inside the word
// budget, the unit bit of a texture word and unit-set tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "compiler/encode/sc_code_words.h"
#include "compiler/patch/sc_patch_records.h"

namespace zticd {

// The code area follows the save area of budget words.
inline ScCodeWord* scPatchCode(ScPatchContext* p) { return p->scratch + p->budget; }

// Copies the current code into the save area and returns it.
inline const ScCodeWord* scSavePatchCode(ScPatchContext* p) {
  std::memcpy(p->scratch, scPatchCode(p), p->words * sizeof(ScCodeWord));
  return p->scratch;
}

// Writes words from `at`; a word past the budget (the end word's place
// kept) is not written and marks the writer as overrun.
struct ScPatchWriter {
  ScCodeWord* code;
  uint32_t at;
  uint32_t limit;
  bool overrun;
  void put(ScCodeWord w) {
    if (at >= limit) {
      overrun = true;
      return;
    }
    code[at++] = w;
  }
};
inline ScPatchWriter scPatchWriterAt(ScPatchContext* p, uint32_t at) {
  return {scPatchCode(p), at, p->budget > 0 ? p->budget - 1 : 0, false};
}

// A texture word's unit bit: group x 32 + unit.
inline uint32_t scTextureUnitBit(ScCodeWord w) {
  return scWordBits(w, kScWordUnitGroup, 2) * 32 + scWordBits(w, kScWordUnit, 5);
}
inline bool scUnitInSet(const uint32_t* set, uint32_t unit) { return (set[unit / 32] >> (unit % 32) & 1) != 0; }

// The logarithm (field 0x1302) and the exponential (0x1303) of a register.
constexpr ScCodeWord scLogWord(uint32_t result, uint32_t source) {
  return scMakeWord(0x200 + source, 0x00270001 + result * 128);
}
constexpr ScCodeWord scExpWord(uint32_t result, uint32_t source) {
  return scMakeWord(0x80000200 + source, 0x00270001 + result * 128);
}

// The colour-space matrix: three dot products of a value (registers 4-6)
// with weight rows (8-19, scratch 0-3), then the moves of the results into
// the value's registers.
inline constexpr ScCodeWord kScColourMatrix[18] = {
    scMakeWord(0x80082E04, 0x80110000), scMakeWord(0x00082205, 0x80110001), scMakeWord(0x00082606, 0x00110001),
    scMakeWord(0x80083E04, 0x80110080), scMakeWord(0x00083205, 0x80110081), scMakeWord(0x00083606, 0x00110081),
    scMakeWord(0x80084E04, 0x80110180), scMakeWord(0x00084205, 0x80110181), scMakeWord(0x00084606, 0x00110181),
    scMakeWord(0x40082A00, 0x00110000), scMakeWord(0x00000001, 0x003E0078), scMakeWord(0x40083A01, 0x00110080),
    scMakeWord(0x00000002, 0x003E0078), scMakeWord(0x40084A03, 0x00110180), scMakeWord(0x00000003, 0x003E0078),
    scMakeWord(0x00000200, 0x00270215), scMakeWord(0x00000201, 0x00270295), scMakeWord(0x00000203, 0x00270315),
};

// The tracked register follows the program's registers when an emitter
// moves those in [low, high] up by shift.
inline void scMoveTrackedRegister(ScPatchContext* p, uint32_t low, uint32_t high, uint32_t shift) {
  if (p->trackedRegister >= low && p->trackedRegister <= high) p->trackedRegister += shift;
}

// A failed emitter: the variant is not used.
constexpr int32_t kScPatchOverrun = -1;

}  // namespace zticd
