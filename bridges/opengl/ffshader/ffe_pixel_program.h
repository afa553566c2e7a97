// The fixed-function pixel program generator: turns the fragment key into a
// pixel program of version 2.0 (texture loads, the texture-environment
// combiners, colour sum, per-pixel fog and the colour output), and writes
// the fixed programs of glAccum. It reads the key and writes tokens; it
// allocates nothing.
#pragma once

#include <cstdint>

namespace zticd {

struct FfeFragmentKey;
struct FfeFragmentState;
struct HwContext;

// Where the instructions start in the token buffer; the declarations and
// the version token are written in front of them.
constexpr uint32_t kFfePixelInstructionOffset = 2048;
constexpr uint32_t kFfePixelTokenBufferBytes = 0x3002;

// The glAccum programs by operation.
enum FfeAccumMode : uint32_t {
  kFfeAccumAccum = 1,
  kFfeAccumLoad = 2,
  kFfeAccumMult = 3,
  kFfeAccumAdd = 4,
  kFfeAccumReturn = 5,
};

// Register tokens of the "current" colour the later stages read.
constexpr uint32_t kFfeCurrentPrimary = 0x90000000;  // v0
constexpr uint32_t kFfeCurrentRunning = 0x80000008;  // r8

// The texture declarations, loads and combiner passes of the key's enabled
// units at *cursor; advances it and gives the bytes written. Sets the state's
// input flags and stage-emitted flag.
void ffeGenerateFragmentStages(HwContext* hw, uint32_t** cursor, uint32_t* sizeOut);
void ffeWriteFragmentStages(const FfeFragmentKey* key, FfeFragmentState* state, uint32_t** cursor,
                            uint32_t* sizeOut);
// The fog blend for the key's fog mode: sets input flag 4 and makes r8
// current; adds the bytes written to *size.
void ffeEmitPixelFog(FfeFragmentState* state, uint32_t** cursor, uint32_t* size, uint32_t* current);
// A whole accumulation program at *cursor (nothing for another mode).
void ffeGenerateAccumProgram(uint32_t mode, uint32_t** cursor, uint32_t* sizeOut);
// The whole program for the state's key in `buffer` (kFfePixelTokenBufferBytes,
// zeroed, 4-byte aligned): the instructions from kFfePixelInstructionOffset,
// then the declarations and version in front. Gives the version token's
// address and returns the token count from the version to the end token.
uint32_t ffeWriteFragmentProgram(FfeFragmentState* state, uint8_t* buffer, uint32_t** first);

}  // namespace zticd
