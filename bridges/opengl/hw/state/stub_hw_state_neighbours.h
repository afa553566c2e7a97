// Stand-ins for what state validation, the output-merger bindings and the
// register-state emission call in modules not built yet: the program state
// block of the fixed-function emulation, the shader compiler's draw-time
// state, the pixel-shader variant with its interpolator writes, and the chip
// layer's subresource states, target residency, prepared stencil-off words,
// fast-clear reference, depth-range fix-up and depth-only hint sequence.
// Each records its call by name in order; the later module replaces its
// stand-ins by deleting them here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hw/state/hw_state_records.h"

#include "hw/draw/hw_transform_feedback.h"
#include "hw/textures/hw_unit_textures.h"

namespace zticd {

struct CilDevice;
struct CilResource;
struct CilViewDesc;
struct CilAllocRecord;
struct CmContext;
struct GlContext;
struct HwContext;
struct OutputStateEntry;

struct HwStateNeighbourCall {
  std::string name;
  uint32_t value;   // the call's unit, word or slot, else 0
  uint32_t value2;  // a second word (kind, delta), else 0
};
extern std::vector<HwStateNeighbourCall> hwStateNeighbourCalls;

struct HwStateStubControl {
  uint32_t stencilOffWords[3];
  bool depthRangeFixed;
  float depthRangeNear;
  bool statesAccept;
};
extern HwStateStubControl hwStateStubs;
// Clears the call list and the control.
void hwResetStateStubs();

// Fixed-function emulation and program translation.
void ffeBuildStateBlock(GlContext* gc, HwContext* hw, void* program);

// Chip layer.
// On chip class 14 moves a bound render target's subresources into the
// state a view reads (hwStateStubs.statesAccept answers).
bool cilUpdateSubresourceStates(CilDevice* device, CilViewDesc* view, uint32_t** cursor);
void cilMakeTargetResident(CilDevice* device, CilViewDesc* view, uint32_t** cursor);
// The three prepared words of the stencil-off state.
const uint32_t* cilStencilOffWords(CilDevice* device);
// Registers the allocation reference of the first colour target's
// fast-clear words (slot kind 55).
void hwAddTargetReference(HwContext* hw, uint32_t kind, uint32_t slot, const CilResource* resource);
// The near value of a depth range adjusted for the chip (answers
// hwStateStubs.depthRangeNear when depthRangeFixed is set, else near).
float cilFixDepthRange(CilDevice* device, float nearValue, float farValue);

// Register-state emission: the pixel-shader variant and interpolators,
// the chip layer's hint sequence.
void scEmitShaderStateForDraw(CilDevice* device, void* shaderStates, uint32_t** cursor);
void hwSelectPixelShaderVariant(HwContext* hw);
void hwEmitPixelInterpolators(HwContext* hw);
void hwEmitPixelInputCount(HwContext* hw);
void cilEmitDepthOnlyHint(CmContext* context, uint32_t** cursor);


}  // namespace zticd
