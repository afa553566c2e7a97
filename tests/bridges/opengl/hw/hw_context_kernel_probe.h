// What the graphics-kernel stand-in holds of a kernel context, for the tests
// that see only Windows headers.
#pragma once

#include <cstdint>

// True when the graphics kernel has a live context with this handle and it
// was given a command buffer.
bool hwProbeKernelContextLive(uint32_t hContext);
