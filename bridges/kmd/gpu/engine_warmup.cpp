// The second engine's warm-up on chip 14: one 1 x 1 tiled blit through the
// ring, run between the two writes of the initialisation table, then the
// pulse on the four bytes at MMIO 0x8AB4 that lets the engine settle.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "gpu/blit_builder.h"
#include "gpu/engine_init.h"
#include "gpu/gart_buffers.h"
#include "gpu/ring_buffer.h"

namespace {

constexpr ULONG kWarmUpTag = 0x6D726177u;
constexpr uint32_t kWarmUpFormat = 28;
constexpr uint32_t kPulseRegister = 0x8AB4;
constexpr int64_t kSettleUnits = 200000;  // 20 ms in 100 ns units
constexpr int64_t kFinalUnits = 10000;    // 1 ms
constexpr ULONG kStallMicroseconds = 10;

// Program dwords the warm-up clears: {first index entry, dwords from there}.
struct ClearedRun {
  uint32_t entry, dwords;
};
// Each entry number is looked up in the index table, so {0, 5} zeroes five dwords (20 bytes)
// starting at program[index[0]].
constexpr ClearedRun kCleared[] = {
    {0, 5},  {73, 3}, {74, 1}, {75, 1}, {76, 2}, {77, 2}, {78, 1}, {79, 1}, {80, 1}, {81, 1}, {82, 1},
    {36, 1}, {37, 1}, {38, 1}, {1, 1},  {20, 1}, {21, 1}, {22, 1}, {23, 1}, {24, 1}, {67, 1}, {68, 1},
    {69, 1}, {70, 1}, {71, 1}, {32, 1}, {33, 1}, {34, 1}, {42, 3}, {46, 3}, {47, 3}, {83, 2}, {84, 2},
    {85, 1}, {59, 1},
};

// Busy wait on the system time. The time is compared before each 10 microsecond stall, so 200000
// units (20 ms) take about 2,000 stalls at most and may overrun by about one.
void waitUnits(int64_t units) {
  LARGE_INTEGER start, now;
  ZtgmQuerySystemTimeFast(&start);
  for (;;) {
    ZtgmQuerySystemTimeFast(&now);
    if (now.QuadPart - start.QuadPart >= units) return;
    KeStallExecutionProcessor(kStallMicroseconds);
  }
}

void writeMmio(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  if (adapter->mmioBase) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

}  // namespace

// Builds the blit in pool memory, patches it there and copies it into the ring. A failed
// allocation returns at once, without the waits or the register writes; a refused ring reservation
// skips only the submission.
void ZtgmInitEngine2Context(AdapterContext* adapter) {
  const uint32_t programBytes = ZtgmBlitProgramSize();
  // One block holds the program and, right behind it, the index table that turns entry numbers
  // into dword positions, so a single free releases both.
  auto* block = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, programBytes + kBlitIndexEntries * 4, kWarmUpTag));
  if (!block) return;
  auto* program = reinterpret_cast<uint32_t*>(block);
  uint32_t* index = program + programBytes / 4;
  ZtgmGetBlitProgramIndex(index);

  BlitRequest request;
  std::memset(&request, 0, sizeof(request));
  request.sourceWidth = request.sourceHeight = request.sourcePitch = 1;
  request.sourceTilePitch = request.sourcePixelPitch = request.sourceRows = 1;
  request.targetWidth = request.targetHeight = request.targetPitch = 1;
  request.targetTilePitch = request.targetPixelPitch = request.targetRows = 1;
  request.flags = kBlitSourceTiled | kBlitTargetTiled;
  request.sourceFormat = request.targetFormat = kWarmUpFormat;

  const uint32_t chip = adapter->genericChipId;
  ZtgmInitBlitProgram(chip, program);
  const uint32_t base = adapter->gartBuffers.shaderBase + kShaderAreaOffset;
  // These offsets are in bytes while the built-in tables count dwords: 512 is dword 128, chip 14's
  // plain copy, and 256 is dword 64, the blit's vertex program.
  program[index[35]] = base + 512;
  program[index[29]] = base + 256;
  program[index[27]] = base;
  program[index[28]] = base + 252;
  program[index[2]] = base;
  program[index[26]] = base;
  PVOID fp = nullptr;
  // The blit is built between saving and restoring the floating-point state, and the restore runs
  // only if there is a saved state to put back.
  const bool saved = ZtgmSaveFloatingPointState(&fp) == STATUS_SUCCESS;
  auto* cursor = block;
  ZtgmBuild3DBlit(&request, chip, &cursor);
  if (saved) ZtgmRestoreFloatingPointState(fp);
  // The patches from here on follow ZtgmBuild3DBlit, so nothing it writes at the same positions
  // can replace them.
  program[index[15]] = base + 1792;
  program[index[39]] = base + 1792;
  for (const ClearedRun& run : kCleared) std::memset(program + index[run.entry], 0, run.dwords * 4);
  // Clears the low 18 bits and keeps the upper 14: 0xFFFFFFFF would become 0xFFFC0000.
  program[index[17]] &= ~0x3FFFFu;

  const uint32_t dwords = programBytes / 4;
  if (uint32_t* ring = ZtgmReserveRingSpace(adapter, dwords)) {
    std::memcpy(ring, program, programBytes);
    ZtgmAdvanceRing(adapter, dwords);
  }

  waitUnits(kSettleUnits);
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t b = 0; b < 4; ++b) writeMmio(adapter, kPulseRegister + b, 0xFF);
  for (uint32_t b = 0; b < 4; ++b) writeMmio(adapter, kPulseRegister + b, 0);
  // The ring received its own copy of the program, so the block can go whether or not the engine
  // has finished.
  ZtgmFreePool(block);
  waitUnits(kFinalUnits);
}
