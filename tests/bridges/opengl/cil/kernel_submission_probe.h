// What the graphics-kernel stand-in recorded of the submissions on the booted
// adapter, for the Windows-style tests that cannot see its control header.
#pragma once

#include <cstdint>
#include <vector>

struct KernelSubmission {
  uint32_t context;
  uint32_t fence;
  int32_t renderStatus, patchStatus, submitStatus;
  std::vector<uint8_t> dma;  // the DMA buffer after Patch
};

// Loads libZtKmd.so and starts the default adapter, remembering it.
bool probeBootDriver();
std::vector<KernelSubmission> probeSubmissions();
uint32_t probeSubmittedFence();
// The GPU address of an allocation (0 when not resident).
uint64_t probeAllocationAddress(uint32_t hAllocation);
// Points the chip at the GART the kernel driver laid out, so that it can
// fetch the ring and the DMA buffers; call once after the boot.
void probePointChipAtGart();
// Lets the chip run what the ring holds, then runs the interrupt's DPCs; the
// number of commands it executed.
uint32_t probeRunChip();
// Samples the chip counts for each occlusion query it closes (0 after a boot).
void probeSetChipSamples(uint64_t samples);
// The last DMA fence the graphics kernel learnt was completed.
uint32_t probeCompletedFence();
