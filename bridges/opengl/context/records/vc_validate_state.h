// State validation before every draw, clear and pixel operation: the dirty
// bits the setters left are filtered against a shadow of what the back end
// last received, derived state is worked out, what survived reaches the
// software rasteriser's dirty set and, once, the back end's validateState.
// The records the GL context holds; the functions are declared in
// "immediate/vc_validate_state.h".
#pragma once

#include <cstdint>

#include "context/records/gc_state_records.h"
#include "context/records/texture_records.h"

namespace zticd {

struct GlContext;

// The shadow of the GL state groups: the bytes of the context's state area
// (the fields from renderMode up to the dirty set) at the same offsets.
constexpr uint32_t kGcShadowStateBytes = 4096;

// contextFlags bits written by validation.
constexpr uint32_t kGcFlagVertexProgramInvalid = 0x2000;
constexpr uint32_t kGcFlagFragmentProgramInvalid = 0x4000;
constexpr uint32_t kGcFlagGeometryProgramInvalid = 0x40000;
constexpr uint32_t kGcFlagUnitTargetConflict = 0x80000;
constexpr uint32_t kGcFlagUniformBufferInvalid = 0x200000;

// Validation's own state inside the context.
struct GcValidationState {
  uint8_t shadowState[kGcShadowStateBytes];
  // Per texture unit: the unit's compared fields (the same layout as the
  // live records), its effective target and one parameter block.
  TextureUnitState shadowUnits[kTextureUnits];
  TextureUnitEnables shadowUnitEnables[kTextureUnits];
  TextureParams shadowParams[kTextureUnits];
  uint64_t completeUnitMask;  // the unit's effective texture is complete
  uint64_t unitConflictMask;  // the vertex stage and the fragment side want different targets
  // The clamps in force and their shadows.
  uint8_t vertexClampInForce;
  uint8_t fragmentClampInForce;
  uint8_t shadowVertexClamp;
  uint8_t shadowFragmentClamp;
  // The GLSL program last seen: name, link count, stage-present flags.
  uint32_t seenProgramName;
  uint32_t seenProgramLinks;
  uint8_t seenStagePresent[3];  // vertex, geometry, fragment
  uint8_t vertexStageValid;
  uint8_t geometryStageValid;
  uint8_t fragmentStageValid;
  uint8_t arbVertexProgramValid;
  uint8_t arbFragmentProgramValid;
  uint8_t extVertexShaderValid;
  uint8_t atiFragmentShaderValid;
  uint64_t samplerUnitsChanged;
  uint8_t samplerUnitTable[kTextureUnits];
};

}  // namespace zticd
