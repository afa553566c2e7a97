// GL state bound to EXT_vertex_shader symbols (glBind*ParameterEXT): each
// binding names one state value by its parameter index, the index the ARB
// programs' state bindings use for the same value, and a swizzle that picks
// a scalar out of a vector. One bound-state symbol per distinct index and
// swizzle; asking again gives the same symbol.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "ffshader/evs_translate.h"
#include "hw/device/hw_backend_ops.h"

namespace zticd {

namespace {

// Parameter indices of the bindable state.
constexpr uint32_t kIndexMaterial = 512;     // + 5 face + property
constexpr uint32_t kIndexLight = 522;        // + 7 light + property
constexpr uint32_t kIndexModelAmbient = 746;
constexpr uint32_t kIndexFogColor = 989;
constexpr uint32_t kIndexFogParams = 990;    // density x, start y, end z
constexpr uint32_t kIndexModelview = 992;
constexpr uint32_t kIndexProjection = 1008;
constexpr uint32_t kIndexMvp = 1024;
constexpr uint32_t kIndexTextureMatrix = 1040;  // + 16 unit
constexpr uint32_t kIndexTexGen = 1440;         // + coordinate, object planes + 4
constexpr uint32_t kIndexClipPlane = 1504;      // + plane

constexpr uint32_t kSwizzleX = 0x00, kSwizzleY = 0x55, kSwizzleZ = 0xAA, kSwizzleW = 0xFF, kSwizzleXyzw = 0xE4;

struct Binding {
  uint32_t index;
  uint32_t type;  // kEvsTypeScalar, kEvsTypeVector or kEvsTypeMatrix
  uint32_t swizzle;
};
constexpr Binding kNone = {0, 0, 0};

Binding vector(uint32_t index) { return {index, kEvsTypeVector, kSwizzleXyzw}; }
Binding scalar(uint32_t index, uint32_t swizzle) { return {index, kEvsTypeScalar, swizzle}; }
Binding matrix(uint32_t index) { return {index, kEvsTypeMatrix, kSwizzleXyzw}; }

// The symbol of a binding: the existing one of the same index and swizzle,
// or a new entry; 0 for a value no slot takes or a full table.
uint32_t evsHwAddBoundParameter(GlContext* gc, const Binding& b) {
  if (!b.type) return 0;
  EvsContextState& c = gc->evs;
  const uint32_t key = b.index | b.swizzle << 16;
  for (uint32_t i = 0; i < c.boundParameterCount; ++i) {
    const EvsSymbol& s = c.boundParameters[i];
    if ((s.registerNumber | evsSwizzle(s.flags) << 16) == key) return kEvsIdBoundParameter | i;
  }
  if (c.boundParameterCount >= kEvsBoundParameterRecords) return 0;
  const uint32_t i = c.boundParameterCount++;
  EvsSymbol& s = c.boundParameters[i];
  const bool isMatrix = b.type == kEvsTypeMatrix;
  s = {};
  s.flags = evsSymbolFlags(b.type, kEvsKindBoundParameter, 0, b.swizzle, 0, isMatrix ? 4 : 1, kEvsNoRegister);
  s.registerNumber = static_cast<uint16_t>(b.index);
  s.blockRemainder = 1;
  s.components = isMatrix ? 16 : b.type == kEvsTypeVector ? 4 : 1;
  return kEvsIdBoundParameter | i;
}

}  // namespace

uint32_t evsHwBindLightParameter(GlContext* gc, EvsShaderObject*, uint32_t light, uint32_t value) {
  if (light < GL_LIGHT0 || light > GL_LIGHT7) return 0;
  const uint32_t base = kIndexLight + 7 * (light - GL_LIGHT0);
  switch (value) {
    case GL_AMBIENT: return evsHwAddBoundParameter(gc, vector(base + 0));
    case GL_DIFFUSE: return evsHwAddBoundParameter(gc, vector(base + 1));
    case GL_SPECULAR: return evsHwAddBoundParameter(gc, vector(base + 2));
    case GL_POSITION: return evsHwAddBoundParameter(gc, vector(base + 3));
    case GL_SPOT_DIRECTION: return evsHwAddBoundParameter(gc, vector(base + 5));
    case GL_CONSTANT_ATTENUATION: return evsHwAddBoundParameter(gc, scalar(base + 4, kSwizzleX));
    case GL_LINEAR_ATTENUATION: return evsHwAddBoundParameter(gc, scalar(base + 4, kSwizzleY));
    case GL_QUADRATIC_ATTENUATION: return evsHwAddBoundParameter(gc, scalar(base + 4, kSwizzleZ));
    case GL_SPOT_EXPONENT: return evsHwAddBoundParameter(gc, scalar(base + 4, kSwizzleW));
    case GL_SPOT_CUTOFF: return evsHwAddBoundParameter(gc, scalar(base + 5, kSwizzleW));
    default: return 0;
  }
}

uint32_t evsHwBindMaterialParameter(GlContext* gc, EvsShaderObject*, uint32_t face, uint32_t value) {
  if (face > 1) return 0;
  const uint32_t base = kIndexMaterial + 5 * face;
  switch (value) {
    case GL_AMBIENT: return evsHwAddBoundParameter(gc, vector(base + 0));
    case GL_DIFFUSE: return evsHwAddBoundParameter(gc, vector(base + 1));
    case GL_SPECULAR: return evsHwAddBoundParameter(gc, vector(base + 2));
    case GL_EMISSION: return evsHwAddBoundParameter(gc, vector(base + 3));
    case GL_SHININESS: return evsHwAddBoundParameter(gc, scalar(base + 4, kSwizzleX));
    default: return 0;
  }
}

uint32_t evsHwBindTexGenParameter(GlContext* gc, EvsShaderObject*, uint32_t coord, uint32_t value) {
  if (coord > 3) return 0;
  if (value == GL_EYE_PLANE) return evsHwAddBoundParameter(gc, vector(kIndexTexGen + coord));
  if (value == GL_OBJECT_PLANE) return evsHwAddBoundParameter(gc, vector(kIndexTexGen + 4 + coord));
  return 0;
}

uint32_t evsHwBindTextureUnitParameter(GlContext* gc, EvsShaderObject*, uint32_t unit) {
  if (unit < GL_TEXTURE0_ARB || unit > GL_TEXTURE7_ARB) return 0;
  return evsHwAddBoundParameter(gc, matrix(kIndexTextureMatrix + 16 * (unit - GL_TEXTURE0_ARB)));
}

uint32_t evsHwBindParameter(GlContext* gc, EvsShaderObject*, uint32_t value) {
  Binding b = kNone;
  switch (value) {
    case GL_LIGHT_MODEL_AMBIENT: b = vector(kIndexModelAmbient); break;
    case GL_FOG_COLOR: b = vector(kIndexFogColor); break;
    case GL_FOG_DENSITY: b = scalar(kIndexFogParams, kSwizzleX); break;
    case GL_FOG_START: b = scalar(kIndexFogParams, kSwizzleY); break;
    case GL_FOG_END: b = scalar(kIndexFogParams, kSwizzleZ); break;
    case GL_MODELVIEW_MATRIX: b = matrix(kIndexModelview); break;
    case GL_PROJECTION_MATRIX: b = matrix(kIndexProjection); break;
    case GL_MVP_MATRIX_EXT: b = matrix(kIndexMvp); break;
    default:
      if (value >= GL_CLIP_PLANE0 && value <= GL_CLIP_PLANE5) b = vector(kIndexClipPlane + (value - GL_CLIP_PLANE0));
      break;
  }
  return evsHwAddBoundParameter(gc, b);
}

}  // namespace zticd
