// A GL context and its HwContext of zeroed memory with texture objects of
// chosen base formats, for the fragment-key, pixel-program and cache tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/textures/hw_textures.h"

namespace zticd {

struct FfeTestTexture {
  TextureObject object = {};
  TextureLevel level = {};
  TextureLevel* faces[1] = {&level};
  HwTexture hw = {};
  FfeTestTexture() {
    object.levels = faces;
    object.levelCount = 1;
    object.faceCount = 1;
    object.hwTexture = &hw;
  }
};

// GL_COMBINE with its modes, sources and operands in the unit record's
// order (0 RGB, 0 alpha, 1 RGB, 1 alpha, 2 RGB, 2 alpha).
inline void combine(TextureUnitState& u, uint32_t rgb, uint32_t alpha, const std::vector<uint32_t>& sources,
                    const std::vector<uint32_t>& operands) {
  u.envMode = 0x8570;
  u.combineRgb = rgb;
  u.combineAlpha = alpha;
  for (int i = 0; i < 6; ++i) {
    u.sources[i] = sources[i];
    u.operands[i] = operands[i];
  }
}

struct FfeTestContext {
  GlContext* gc;
  HwContext* hw;
  FfeTestTexture textures[8];
  FfeTestContext() {
    gc = static_cast<GlContext*>(std::calloc(1, sizeof(GlContext)));
    hw = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
    for (TextureUnitState& u : gc->textureUnits) {
      u.envMode = 0x2100;  // GL_MODULATE, the GL default
      u.rgbScale = u.alphaScale = 1.0f;
    }
  }
  ~FfeTestContext() {
    std::free(hw);
    std::free(gc);
  }
  FfeTestContext(const FfeTestContext&) = delete;
  FfeTestContext& operator=(const FfeTestContext&) = delete;
  // Binds texture slot `unit` with a base format on target code `target`
  // (1 1D .. 5 rectangle) as the state validation leaves a complete texture.
  TextureObject* bind(uint32_t unit, uint32_t target, uint32_t baseFormat) {
    FfeTestTexture& t = textures[unit];
    t.level.baseFormat = baseFormat;
    t.level.internalFormat = baseFormat;
    gc->textureBindings[unit].objects[target - 1] = &t.object;
    gc->textureBindings[unit].effectiveTexture = &t.object;
    gc->textureUnits[unit].effectiveTarget = target;
    return &t.object;
  }
};

}  // namespace zticd
