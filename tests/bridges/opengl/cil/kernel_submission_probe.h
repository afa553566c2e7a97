// What the graphics-kernel stand-in recorded of the submissions on the booted
// adapter, for the Windows-style tests that cannot see its control header.
#pragma once

#include <cstdint>
#include <string>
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

// The chip's 3D side, for tests that cannot see the adapter's control header.
struct ProbeReference {
  uint32_t role;      // 0-7 colour targets, 8 depth, 9 stencil, 10 depth auxiliary
  uint64_t gpuAddress;
  uint32_t place;     // 0 unmapped, 1 local, 2 system
};
struct ProbeDraw {
  uint32_t word;
  uint32_t start, count, instances;
  std::vector<uint32_t> registers;  // group * 256 + index
  std::vector<ProbeReference> references;
  std::vector<uint32_t> indices;  // inline index lists: the entries as written
  uint64_t fragments;             // fragments the draw wrote into its targets
  std::string stop;               // the line that stopped the draw, empty when it ran
};
std::vector<ProbeDraw> probeDraws();
uint32_t probeChipRegister(uint32_t group, uint32_t index);
// Clears the executed-command log and the draw log.
void probeClearChipLogs();
// The engine's stop code (0 running) and its text.
uint32_t probeChipStatus(std::string* text);
bool probeChipRead(uint64_t gpuAddress, void* buffer, uint32_t length);
bool probeChipWrite(uint64_t gpuAddress, const void* buffer, uint32_t length);
// How many commands of the called buffers were one-dword command words and
// how many were words the chip does not know.
void probeCountCommandWords(uint32_t* commandWords, uint32_t* unknown);

// Presents of the booted adapter: how many ran, the allocation a display
// source shows, and what it shows (0x00RRGGBB-style 32-bit pixels).
uint32_t probePresentCount();
uint32_t probeShownSurface(uint32_t source);
bool probeReadDisplay(uint32_t source, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels);
// Live allocations of every process.
uint32_t probeLiveAllocations();
