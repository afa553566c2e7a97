// The client driver's side of `ztsim gpu`: the kernel device opened through
// gdi32.dll's thunks, a command-manager context with its kernel context, and
// the chip-interface device created over them as the back end creates it.
// Kept apart from the kernel-side code of the command, whose headers do not
// mix with the client driver's.
#pragma once

#include <cstdint>

namespace ztsim {

struct GpuClient;

// Opens everything in order; null (with a line saying what failed) when a
// step fails, after closing what was opened.
GpuClient* gpuClientOpen();
void gpuClientClose(GpuClient* client);
// Prints the device's chip class and the settings that differ from their
// defaults.
void gpuClientPrintDevice(const GpuClient* client);
// Two 16 KB buffers of the chip-interface layer; their kernel handles, or
// false when one could not be made.
bool gpuClientAllocSurfaces(GpuClient* client, uint32_t handles[2]);
// Writes buffer n (two register writes, two registers loaded with the
// buffers' addresses) through the command manager and submits it; the
// status of the submission.
int32_t gpuClientSubmit(GpuClient* client, uint32_t n);
// Writes the device's default state image (built for its chip class and
// family), its vertex write aimed at the second buffer, and submits it.
int32_t gpuClientSubmitStateImage(GpuClient* client);
// Writes `count` words as they stand (a dumped chip image of another
// program, say) through the command manager and submits them.
int32_t gpuClientSubmitWords(GpuClient* client, const uint32_t* words, uint32_t count);

}  // namespace ztsim
