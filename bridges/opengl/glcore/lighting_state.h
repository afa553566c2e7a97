// Lights, light model, materials and colour material of a GL context.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "context/records/lighting_state.h"

namespace zticd {

struct GlContext;

// Context creation: the lighting and material defaults.
int32_t gcInitLightingState(GlContext* gc);
// Whether colour material (whatever its enable) follows pname on face.
bool gcColorMaterialTracks(GlContext* gc, GLenum pname, GLenum face);

}  // namespace zticd
