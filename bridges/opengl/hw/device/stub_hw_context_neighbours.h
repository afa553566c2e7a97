// Stand-ins for the steps of context creation, destruction and make-current
// that belong to modules not built yet. Each records its call by name in
// order, so tests see that the step was reached and where.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zticd {

struct GlContext;
struct HwContext;
struct HwContextHead;
struct CilDevice;

struct HwContextNeighbourCall {
  std::string name;
  const void* subject;  // the HwContext, GL context or device the step was given
  uint32_t value;       // a step's one argument (texture unit, chip class, mask), else 0
};

extern std::vector<HwContextNeighbourCall> hwContextNeighbourCalls;

// Context creation.
void hwInitFunctionTable(GlContext* gc);
void hwInitBatchFlush(HwContext* hw);
// Makes the fixed-function pixel program cache and pixel constants
// (ffeInitFragmentState); the rest of the constant state is not built yet.
void ffeInitConstantState(GlContext* gc);
void hwEnableGlExtensions(GlContext* gc);
void hwInitStreamState(HwContext* hw);
// Context destruction.
void hwReleaseBatchFlush(HwContext* hw);
// Frees the pixel program cache (ffeFreeFragmentState).
void ffeFreeConstantState(GlContext* gc);

}  // namespace zticd
