// The texture-read scan of pixel programs of models 1.0-1.4: a texture
// result that is read only through the signed scale-and-bias modifier is
// fetched signed by its TEX and then read plainly.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// One texture load being followed.
struct ScTexLoadSlot {
  ScInstr* tex;             // null: the slot is free
  uint32_t registerNumber;
  uint32_t registerType;
  uint32_t pending;         // its result is still in the register
  uint32_t used;            // read through the signed modifier, and only so
  uint32_t mask;            // the components of the result still in the register
};
constexpr uint32_t kScTexLoadSlots = 8;
// The result-modifier bit of a TEX that fetches signed.
constexpr uint32_t kScSignedFetch = 0x10;

// 0 (the scan needs no memory).
int32_t scScanPs1xTextureStages(ScCompileState* state);
// The tracking steps: another instruction writes `mask` of a register; a
// read through the signed modifier (1 when a used slot serves it); any
// other read of `mask` of a register.
void scTexRecordWrite(ScTexLoadSlot* slots, const ScInstr* writer, uint32_t type, uint32_t number, uint32_t mask);
uint32_t scTexRecordSignedRead(ScTexLoadSlot* slots, uint32_t type, uint32_t number, uint32_t mask, uint32_t second);
void scTexRecordOtherRead(ScTexLoadSlot* slots, uint32_t type, uint32_t number, uint32_t mask, uint32_t second);

}  // namespace zticd
