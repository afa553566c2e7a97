// The steps of context creation that the function-table and extension
// modules give, and the stand-in of the refill callback's engine wait.
#pragma once

#include <atomic>
#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;
struct HwContextHead;
struct CilDevice;

// Counts calls of the refill callback's engine wait without growing the list
// (it runs at every buffer close, on every thread that draws).
extern std::atomic<uint32_t> hwEngineWaitCalls;

// Context creation.
void hwInitFunctionTable(GlContext* gc);
void hwEnableGlExtensions(GlContext* gc);
// The refill callback's synchronise request.
void cilWaitEngineMask(CilDevice* device, uint32_t engineMask);

}  // namespace zticd
