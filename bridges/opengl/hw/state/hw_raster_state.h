// The rasteriser registers of a draw: culling and front face, polygon
// modes and offset, line width, smoothing and stippling, point sprites and
// size limits, shade model, viewport, depth range and scissor; and the
// pattern textures of the stipple and smooth-point emulations bound into
// pixel texture slot 15 with their sampler words.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// rasterDirty bits beyond those of hw_state_records.h.
constexpr uint32_t kHwRasterFrontFace = 1u << 0;
constexpr uint32_t kHwRasterCullFace = 1u << 1;
constexpr uint32_t kHwRasterCullEnable = 1u << 2;
constexpr uint32_t kHwRasterPolygonMode = 1u << 3;
constexpr uint32_t kHwRasterPolygonOffset = 1u << 4;
constexpr uint32_t kHwRasterPolygonStipplePattern = 1u << 9;
constexpr uint32_t kHwRasterLineStipplePattern = 1u << 13;
constexpr uint32_t kHwRasterPointSizeMin = 1u << 17;
constexpr uint32_t kHwRasterPointSizeMax = 1u << 18;
constexpr uint32_t kHwRasterPointSpriteOrigin = 1u << 22;

// Writes what rasterDirty names and clears it; nothing when it is zero.
void hwEmitRasterState(HwContext* hw, GlContext* gc);

void hwEmitCullState(HwContext* hw, GlContext* gc, uint32_t dirty);
void hwEmitPolygonMode(HwContext* hw, GlContext* gc);
void hwEmitPolygonOffsetEnables(HwContext* hw, GlContext* gc, uint32_t dirty);
void hwEmitPolygonOffset(HwContext* hw, GlContext* gc);
void hwEmitPolygonStippleTexture(HwContext* hw);
void hwEmitPolygonStippleSampler(HwContext* hw);
void hwEmitLineSmooth(HwContext* hw);
void hwEmitLineWidth(HwContext* hw, GlContext* gc);
void hwEmitLineStipple(HwContext* hw, GlContext* gc, uint32_t dirty);
void hwEmitLineStippleTexture(HwContext* hw);
void hwEmitLineStippleTextureC14(HwContext* hw);
void hwEmitLineStippleSampler(HwContext* hw);
void hwEmitSmoothPointTexture(HwContext* hw);
void hwEmitSmoothPointTextureC14(HwContext* hw);
void hwEmitSmoothPointSampler(HwContext* hw);
void hwEmitPointSprite(HwContext* hw, GlContext* gc);
void hwEmitShadeModel(HwContext* hw, GlContext* gc);
void hwEmitViewport(HwContext* hw, GlContext* gc, uint32_t dirty);
void hwEmitScissor(HwContext* hw, GlContext* gc);

// A bounding-box register: maximum (inclusive) in bits 16-31, minimum in
// bits 0-15. An empty box (hi <= lo) always encodes maximum below minimum,
// also at the origin, so that nothing passes.
uint32_t hwBoxRegister(int32_t lo, int32_t hi);

}  // namespace zticd
