// The context layer's declarations of what it calls in the layers above it
// agree with those layers' own headers: this file compiles both sets
// together (a different result type fails to compile, different parameters
// make the addresses below ambiguous), and the adapter's view answers a
// context with or without an adapter and its operations.
#include <gtest/gtest.h>

#include <type_traits>

#include "context/gc_layer_calls.h"
#include "context/gl_context.h"
#include "dlist/dl_lists.h"
#include "glcore/attrib_stack.h"
#include "glcore/client_attrib_stack.h"
#include "glcore/dirty_state.h"
#include "glcore/enables.h"
#include "glcore/evaluators.h"
#include "glcore/fragment_state.h"
#include "glcore/lighting_state.h"
#include "glcore/matrix_stacks.h"
#include "glcore/name_table.h"
#include "glcore/perf_counters.h"
#include "glcore/pixel_state.h"
#include "glcore/query_objects.h"
#include "glcore/raster_position.h"
#include "glcore/raster_state.h"
#include "glcore/render_mode.h"
#include "globjects/buffer_objects.h"
#include "globjects/buffer_regions.h"
#include "globjects/client_arrays.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/texture_drawable_images.h"
#include "globjects/texture_objects.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_function_table.h"
#include "icd/wgl_make_current.h"
#include "immediate/vc_vertex_cache.h"
#include "immediate/vertex_batch.h"
#include "shaderfe/afs_shaders.h"
#include "shaderfe/arb_programs.h"
#include "shaderfe/evs_shaders.h"
#include "shaderfe/glsl_objects.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Proves mostly at compile time that two sets of declarations name the same functions, then runs
// the adapter view against no adapter, an empty record and one with operations installed. F is
// deduced from the argument, which works only while the name has a single declaration; a second
// parameter list leaves the compiler nothing to choose by. The cast to one pointer type lets
// functions of different signatures share the array. The adapter checks use fake operations whose
// answers and call count live in globals.
template <typename F>
const void* addressOf(F* f) {
  return reinterpret_cast<const void*>(f);
}

// One address per declared function: an overload (a declaration whose
// parameters drifted from its layer's) makes its line ambiguous.
const void* const kLayerCalls[] = {
    addressOf(&gcInitNameTables),        addressOf(&gcFreeNameTables),       addressOf(&dlInitContext),
    addressOf(&dlFreeContext),           addressOf(&glslInitContext),        addressOf(&glslFinishContext),
    addressOf(&afsInitShaderState),      addressOf(&afsReleaseShaderState),  addressOf(&evsInitShaderState),
    addressOf(&evsReleaseShaderState),   addressOf(&arbInitProgramState),    addressOf(&arbReleaseProgramState),
    addressOf(&gcInitTextureState),      addressOf(&gcFreeTextureState),     addressOf(&gcInitBufferObjectState),
    addressOf(&gcFreeBufferObjectState), addressOf(&gcInitVertexArrayState), addressOf(&gcFreeVertexArrayState),
    addressOf(&gcInitFramebufferState),  addressOf(&gcFreeFramebufferState), addressOf(&gcInitTransformState),
    addressOf(&gcFreeTransformState),    addressOf(&gcInitEnableState),      addressOf(&gcInitPolygonState),
    addressOf(&gcInitEvaluatorState),    addressOf(&gcFreeEvaluatorState),   addressOf(&gcInitQueryState),
    addressOf(&gcReleaseQueryState),     addressOf(&gcInitRenderModeState),  addressOf(&gcReleaseRenderModeState),
    addressOf(&gcInitCounterState),      addressOf(&gcReleaseCounterState),  addressOf(&gcInitStencilState),
    addressOf(&gcInitFragmentState),     addressOf(&gcInitLightingState),    addressOf(&gcInitAttribStacks),
    addressOf(&gcFreeAttribStacks),      addressOf(&gcInitPixelState),       addressOf(&gcInitPixelMaps),
    addressOf(&gcFreePixelState),        addressOf(&gcInitClientAttribStack), addressOf(&gcFreeClientAttribStack),
    addressOf(&gcMarkAllStateDirty),     addressOf(&gcNameTableIsUsed),      addressOf(&gcNameTableHoldsNames), addressOf(&gcNameTableRetain),
    addressOf(&gcNameTableRelease),      addressOf(&gcRasterYFlipped),       addressOf(&gcRasterFlipHeight),
    addressOf(&gcCopyContextState),      addressOf(&gcCreateBufferRegion),   addressOf(&gcDeleteBufferRegion),
    addressOf(&gcSaveBufferRegion),      addressOf(&gcRestoreBufferRegion),  addressOf(&gcBindTexImage),
    addressOf(&gcReleaseTexImage),       addressOf(&gcValidateArraysDrawArrays),
    addressOf(&gcValidateArraysDrawElements), addressOf(&gcValidateArraysDrawArraysInstanced),
    addressOf(&gcValidateArraysDrawElementsInstanced), addressOf(&dlLoseCurrentLists),
    addressOf(&vcComputeConsumedAttributes), addressOf(&vcRestoreFastEntries), addressOf(&gcInitHwFunctionTable),
};
// Variables cannot be overloaded, so the address check does not suit them. Two headers that
// disagree on a type already fail to compile; these asserts also catch a change made alike in
// both, such as a count turned from signed to unsigned.
static_assert(std::is_same_v<decltype(icdMakeCurrentCount), int32_t>);
static_assert(std::is_same_v<decltype(hwDisableVertexCaching), uint32_t>);
static_assert(std::is_same_v<decltype(hwContextFlagAllowance), uint32_t>);

// The signature check is over once this compiles. Taking the addresses also makes the program need
// a definition of each function, so a declaration without one fails at link time; the loop gives
// the array a use and a visible result.
TEST(GcLayerCallsTest, EveryDeclaredCallNamesOneFunction) {
  for (const void* call : kLayerCalls) EXPECT_NE(call, nullptr);
}

// The operations are installed as plain function pointers, which cannot capture test locals, so
// the answer to give and the number of calls are kept at namespace scope.
int32_t gCreateAnswer = 0;
int32_t gCreateCalls = 0;
int32_t createContext(GlContext*) {
  ++gCreateCalls;
  return gCreateAnswer;
}
// Writes a value that differs from the zeroed limits, so the test can tell a forwarded call from
// one that was skipped.
void getCapabilities(GlContext*, GlLimits* limits) { limits->maxLights = 12; }

TEST(GcLayerCallsTest, TheAdapterViewAnswersWithAndWithoutAnAdapter) {
  GlContext* gc = nullptr;  // the operations below never read the context
  EXPECT_EQ(hwAdapterVideoMemorySize(nullptr), 0u);
  EXPECT_EQ(hwAdapterExclusiveMode(nullptr), 0u);
  // Creation without an adapter counts as success, unlike the two queries above, which answer 0.
  EXPECT_EQ(hwAdapterCreateContext(nullptr, gc), 1);
  // There is no record to store the budget in and nothing to read back; the call only has to
  // return.
  hwSetAdapterVertexCacheBudget(nullptr, 5);
  // Zeroed once and used for all three getCapabilities calls. maxLights staying 0 after the first
  // two shows that nothing was filled in, and the last call changes it.
  GlLimits limits{};
  hwAdapterGetCapabilities(nullptr, gc, &limits);
  EXPECT_EQ(limits.maxLights, 0);

  static AdapterRecord adapter;  // zeroed: no operations installed
  // Nonzero values keep the record's own answers apart from the 0 that the same queries give for a
  // null adapter.
  adapter.videoMemorySize = 0x8000000;
  adapter.exclusiveMode = 1;
  EXPECT_EQ(hwAdapterVideoMemorySize(&adapter), 0x8000000u);
  EXPECT_EQ(hwAdapterExclusiveMode(&adapter), 1u);
  // The largest 32-bit value shows that the budget is stored whole, without clamping.
  hwSetAdapterVertexCacheBudget(&adapter, 0xFFFFFFFF);
  EXPECT_EQ(adapter.vertexCacheBudget, 0xFFFFFFFFu);
  // No operations installed: nothing to fill, nothing that can fail.
  EXPECT_EQ(hwAdapterCreateContext(&adapter, gc), 1);
  hwAdapterGetCapabilities(&adapter, gc, &limits);
  EXPECT_EQ(limits.maxLights, 0);

  // The operations go into the same record, so the difference from the results above comes from
  // these two pointers alone.
  adapter.contextOps.createContext = createContext;
  adapter.contextOps.getCapabilities = getCapabilities;
  // Any nonzero answer from the operation is reported as exactly 1: 2 and -1 both become 1, and
  // only 0 means failure. A caller can therefore compare the result with 1.
  struct {
    int32_t answer;
    int32_t created;
  } const cases[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}};
  for (const auto& c : cases) {
    gCreateAnswer = c.answer;
    // Reset for every row, so the count of 1 below shows that this row's answer came from one real
    // call. The default success given when no operation is installed would leave it at 0.
    gCreateCalls = 0;
    EXPECT_EQ(hwAdapterCreateContext(&adapter, gc), c.created) << c.answer;
    EXPECT_EQ(gCreateCalls, 1);
  }
  // The limits left at 0 by both earlier calls now receive 12, which shows that the caller's own
  // structure is handed to the operation.
  hwAdapterGetCapabilities(&adapter, gc, &limits);
  EXPECT_EQ(limits.maxLights, 12);
}

}  // namespace
}  // namespace zticd_test
