// Inputs the chip fills by sampling a texture before the pixel program
// runs: the discards of the line stipple and of smooth points add one such
// input (usage 31), which the texture in slot 15 fills at the line distance
// or the point coordinate. The linkage gives each of them a fetch, as it
// does for the program's own input records.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_sample_inputs.h"

namespace zticd {

constexpr uint32_t kScUsageFetchedInput = 31;
constexpr uint32_t kScFetchedInputSampler = 15;
// Component flags of a fetched input: bit 0 used, bit 1 written, bit 4
// filled by the fetch (the linkage fetches into it); bit 5 marks the
// smooth-point form.
constexpr uint16_t kScFetchedInputFlags = 0x13;
constexpr uint16_t kScFetchedInputMarked = 0x20;
// Record flag: the fetch names the input register itself.
constexpr uint32_t kScRecordRegisterIndex = 0x100;

// A fetched input at register reg (four components) in the first free
// input-map entry from 32 on, usage index = entry - 32; `marked` sets flag
// 0x20 on its components. The entry, or -1 when no entry or map record is
// left.
int32_t scAddFetchedInput(ScCompileState* state, uint32_t reg, bool marked);

// Fills out[] (room for `room` records) with one input record per fetched
// input of the pixel program's input map, in entry order: sample word
// 0x80131F00, sampler and texture 15, the input's register (flag 0x100),
// two coordinate components, flag 0x20 when marked. Returns the count.
uint32_t scFetchedInputRecords(const ScCompileState* pixel, ScSampleInputRecord* out, uint32_t room);

}  // namespace zticd
