// Lights, light model, materials and colour material of a GL context.
// The records the GL context holds; the functions are declared in
// "glcore/lighting_state.h".
#pragma once

#include <cstdint>
#include <GL/gl.h>

namespace zticd {

struct GlContext;

constexpr int kGcLights = 8;

struct LightRecord {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float position[4];                    // as given
  float eyePosition[4];                 // in eye coordinates
  float eyeSpotDirectionNormalized[4];  // fourth float kept 0
  float eyeSpotDirection[4];            // fourth float kept 0
  float spotExponent;
  float spotCutoff;
  float constantAttenuation;
  float linearAttenuation;
  float quadraticAttenuation;
};
static_assert(sizeof(LightRecord) == 33 * 4);

struct MaterialRecord {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float emission[4];
  float shininess;     // [0, 128]
  float colorIndexes[3];
};
static_assert(sizeof(MaterialRecord) == 20 * 4);

// The lighting group. The shade model and the vertex colour clamp live with
// their setters' records (GlContext::shadeModel, FragmentState::vertexClamp).
struct LightingState {
  uint32_t colorMaterialFace;
  uint32_t colorMaterialMode;
  float modelAmbient[4];
  uint32_t localViewer;  // 0 or 1
  uint32_t twoSide;      // 0 or 1
  uint32_t colorControl;
  MaterialRecord front;
  MaterialRecord back;
  LightRecord lights[kGcLights];
};

}  // namespace zticd
