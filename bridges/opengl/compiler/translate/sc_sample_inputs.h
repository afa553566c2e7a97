// Pixel sample input records and the coordinate-layout tables.
//
// A sample of a pixel program compiled for a state variant whose
// coordinates come straight from an interpolated input is described by a
// 68-byte record (ScSampleInputRecord) in the compile state's inputRecords;
// its workspace companion (ScInputSampleList) lists the machine code of up
// to 16 equal samples, so that the back end can replace them when it
// finalises the program for the current GL state.
//
// The layout tables say, per sample class (row) and texture kind (column),
// where the array layer, the extra operand (bias, level, reference, sample
// index) and the projective divisor travel: 255 none; below 16 a component
// of the first coordinate register; from 16 up, bits 4-7 the coordinate
// registers that hold it and bits 0-3 the component.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/encode/sc_encode.h"

namespace zticd {

// Sample words (the hardware opcode words of the texture unit).
constexpr uint32_t kScWordSample = 0x80131F00;
constexpr uint32_t kScWordSampleBias = 0x80131F10;
constexpr uint32_t kScWordSampleLevel = 0x80131F20;
constexpr uint32_t kScWordSampleCompare = 0x80131F50;
constexpr uint32_t kScWordSampleCompareZero = 0x80131F60;
constexpr uint32_t kScWordLodQuery = 0x80131F68;
constexpr uint32_t kScWordGather = 0x80131F70;

constexpr uint32_t kScMaxSampleInputRecords = 64;
constexpr uint32_t kScSamplesPerInputRecord = 16;
constexpr uint8_t kScSlotNone = 255;

// Instruction flags the sample records read: bit 2 the state-variant pass
// replaced the coordinates (work2[0] then holds the index of its output
// record), bit 3 the sample must not be specialised.
constexpr uint32_t kScInstrVariantMark = 0x4;
constexpr uint32_t kScInstrNoSpecialise = 0x8;
// Workspace flag: a multisample fetch is being lowered.
constexpr uint32_t kScWsMultisample = 0x40;
// Program flags.
constexpr uint32_t kScProgramUsesTexkill = 0x2;
constexpr uint32_t kScProgramNoSampleRecords = 0x40;
// modeFlags bits 3 and 4: some sample got no input record.
constexpr uint32_t kScModeUnspecialisedSample = 0x18;

struct ScSampleInputRecord {
  uint32_t flags;          // bits 1, 2, 3, 6, 7, 9, 10 (see scBuildSampleInputRecord); bit 0 kept by the remap
  uint32_t sampleWord;
  uint32_t texture;
  uint32_t sampler;
  uint32_t slot;           // component slot (ps_3_0 on), register number (below), variant index + 12 (marked)
  uint32_t usage;
  uint32_t mapEntry;       // input-map entry of the coordinates
  uint32_t coordinateCount;
  uint32_t recordNumber;   // record index + 32
  uint32_t selectors[4];
  uint32_t variantIndex;
  uint32_t texelOffsets[3];
};
static_assert(sizeof(ScSampleInputRecord) == 68);

// The layout tables, [class][kind].
extern const uint8_t kScLayerSlots[5][12];
extern const uint8_t kScExtraOperandSlots[5][12];
extern const uint8_t kScDivisorSlots[5][12];

inline ScSampleInputRecord* scSampleInputRecords(ScCompileState* state) {
  return reinterpret_cast<ScSampleInputRecord*>(state->inputRecords);
}

// 1 when the sample-form instruction qualifies for an input record.
uint32_t scCanSpecialiseSample(const ScInstr* instr);
// Fills record state->inputRecordCount (not counted yet) and its list from
// the instruction, with `count` coordinate components and the cursor as
// the sample's first instruction; may change source 0's w selector of the
// comparison forms. The record's index.
uint32_t scBuildSampleInputRecord(ScInstr* instr, uint32_t count, ScMachineInstr* firstInstr);
// 1 when the new record's sample joined an equal earlier record.
uint32_t scMergeInputRecord(ScCompileState* state, const ScSampleInputRecord* record, const ScInputSampleList* list);

// At the end of a successful compile: without a state variant both record
// arrays go; otherwise host copies of the used input records (flag bit 0)
// and of the used output records (non-zero first word) replace them, each
// marked record renumbered to its output record's new place. 0 or out of
// memory (nothing replaced).
int32_t scCompactInputRecords(ScCompileState* state);

uint32_t scSampleOperandClass(uint32_t word, const ScCompileState* state);
uint32_t scSampleTextureKind(const ScCompileState* state, uint32_t r, uint32_t s, uint32_t f);
uint8_t scSampleComponentClass(uint32_t f, uint32_t s, const ScCompileState* state, uint32_t word, uint32_t r);
uint8_t scSampleExtraOperandSlot(uint32_t f, uint32_t s, const ScCompileState* state, uint32_t word, uint32_t r);
uint8_t scSampleDivisorSlot(uint32_t f, uint32_t s, const ScCompileState* state, uint32_t word, uint32_t r);
// Coordinate registers the sample needs, 1-4.
uint32_t scRemapSampleComponents(const ScCompileState* state, uint32_t word, uint32_t r, uint32_t s, uint32_t f);
// The component slot byte b names in coordinate register k, or 255.
uint8_t scComponentSelectFromMask(uint32_t k, uint8_t b);
uint32_t scFirstMaskBit(uint8_t b);
uint32_t scNextMaskBit(uint8_t b, uint32_t* k);
uint32_t scSampleKindFixup(uint32_t s, uint32_t word, uint32_t r, const ScCompileState* state, uint32_t componentSet);

// Models 1-3 (pixel up to 0xFFFF0300, vertex up to 0xFFFE0300).
bool scIsD3D9SampleModel(const ScCompileState* state);

}  // namespace zticd
