// Clears: the three clear slots, the drawable's and a framebuffer object's
// buffers, the clear values packed for each target's format, the clear
// rectangle, and the accumulation buffer. The chip layer's view clear does
// the writing.
#include "hw/surfaces/hw_framebuffers.h"
#include "hw/pixels/hw_clears.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chip/cil_views.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/state/hw_output_state.h"
#include "hw/state/hw_validate_state.h"
#include "hw/surfaces/stub_hw_surface_neighbours.h"
#include "hw/surfaces/hw_accumulation_surfaces.h"

namespace zticd {

namespace {

constexpr uint32_t kAllChannels = 0xF;

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float floatOf(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Unsigned normalised: the value times 2^n - 1, truncated. The value is
// clamped to [0, 1] first, so that no channel spills into its neighbour.
uint32_t unorm(float v, uint32_t max) { return static_cast<uint32_t>(clamp01(v) * static_cast<float>(max)); }

// The 11-bit (shift 4) and 10-bit (shift 5) unsigned floats, from the half.
uint32_t smallFloat(float v, uint32_t shift) {
  if (std::isnan(v)) return (0x7C00u >> shift) | 1;
  if (!(v > 0.0f)) return 0;
  return static_cast<uint32_t>(hwFloatToHalf(v) >> shift);
}

// Shared-exponent 9-9-9-5.
uint32_t sharedExponent(float r, float g, float b) {
  constexpr float kMax = 65408.0f;
  constexpr float kMin = 1.1920929e-07f;  // 2^-23
  auto clampChannel = [&](float c) { return !(c >= kMin) ? 0.0f : (c < kMax ? c : kMax); };
  r = clampChannel(r);
  g = clampChannel(g);
  b = clampChannel(b);
  const float largest = std::max(r, std::max(g, b));
  int32_t exponent = largest > 0.0f ? static_cast<int32_t>(std::floor(std::log2(largest))) : -16;
  exponent = std::max(exponent, -16) + 16;
  double scale = std::ldexp(1.0, exponent - 24);
  if (static_cast<uint32_t>(std::floor(largest / scale + 0.5)) == 512) {
    scale *= 2;
    ++exponent;
  }
  auto mantissa = [&](float c) { return static_cast<uint32_t>(std::floor(c / scale + 0.5)) & 0x1FF; };
  return mantissa(r) | mantissa(g) << 9 | mantissa(b) << 18 | static_cast<uint32_t>(exponent) << 27;
}

uint32_t colourMaskOf(const GlContext* gc, uint32_t drawBuffer) {
  const uint8_t* m = gc->fragment.colorMasks[drawBuffer < kGcDrawBuffers ? drawBuffer : 0];
  return (m[0] ? 1u : 0u) | (m[1] ? 2u : 0u) | (m[2] ? 4u : 0u) | (m[3] ? 8u : 0u);
}

// The width and height of the subresource a view names.
void viewSize(const CilViewDesc* v, uint32_t* width, uint32_t* height) {
  const CilResource* r = v->resource;
  if (r->subresources && v->subresource < r->subresourceCount) {
    *width = r->subresources[v->subresource].width;
    *height = r->subresources[v->subresource].height;
  } else {
    *width = r->width;
    *height = r->height;
  }
}

// The surface a stencil clear writes: the stencil view bound beside the
// depth view (the window's own stencil surface, or an application
// framebuffer's stencil attachment, the depth view again when both are one
// object); the depth view when no stencil view is bound.
CilViewDesc* stencilTargetOf(HwContext* hw) { return hw->stencilView ? hw->stencilView : hw->depthStencilView; }

bool upsideDown(const GlContext* gc) {
  return gc->drawFramebufferName == 0 && gc->drawDevice && gc->drawDevice->yInverted;
}

// The depth-stencil clear of one surface.
void clearDepthStencil(GlContext* gc, HwContext* hw, CilViewDesc* view, uint32_t flag, float depth,
                       uint32_t stencil) {
  if (!view || !view->resource) return;
  CilClearDesc d = {};
  d.depthView = view;
  d.depth = depth;
  d.stencil = stencil;
  uint32_t width = 0, height = 0;
  viewSize(view, &width, &height);
  bool whole = false;
  d.rect = hwClearRectangle(gc, width, height, &whole);
  d.flags = flag | (whole ? kCilClearWhole : 0u);
  hw->clearedMask |= flag;
  cilClearViews(&hw->device, &d);
  // The clear may have left a fast clear in the surface's slice records:
  // the next draw loads it into the depth unit. It is loaded at once as
  // well: a later expansion of the fast clear (a partial clear, a blit or a
  // processor read of the surface before any draw) writes the value loaded.
  hw->depthStencilRefreshPending = 1;
  hwLoadPendingDepthStencilClears(hw);
  // The clear pointed the depth unit at this one surface: with depth and
  // stencil in surfaces of their own it left the other unbound, so the next
  // draw binds both again.
  if (hwDepthAndStencilApart(hw)) hw->dirty.outputDirty |= kHwOutDepthBinding | kHwOutStencilBinding;
}

}  // namespace

uint16_t hwFloatToHalf(float value) {
  const uint32_t u = bitsOf(value);
  const uint16_t sign = static_cast<uint16_t>((u >> 16) & 0x8000);
  const uint32_t exponent = (u >> 23) & 0xFF;
  const uint32_t mantissa = u & 0x7FFFFF;
  if (exponent == 0xFF) {
    if (mantissa == 0) return sign | 0x7C00;
    const uint32_t top = mantissa >> 13;
    return static_cast<uint16_t>(sign | 0x7C00 | (top ? top : 0x200));
  }
  const float magnitude = std::fabs(value);
  if (magnitude > 65504.0f) return sign | 0x7BFF;
  if (magnitude < 7.2759576e-12f) return 0;  // 2^-37
  if (magnitude < 6.1035156e-05f)            // 2^-14: a denormal in units of 2^-24
    return static_cast<uint16_t>(sign | static_cast<uint32_t>(magnitude * 16777216.0f));
  return static_cast<uint16_t>(sign | (exponent - 112) << 10 | mantissa >> 13);
}

void hwPackClearValue(uint32_t format, const uint32_t raw[4], bool clamp, uint32_t packed[4]) {
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = clamp ? clamp01(floatOf(raw[i])) : floatOf(raw[i]);
  auto half = [&](int i) { return static_cast<uint32_t>(hwFloatToHalf(c[i])); };
  auto low = [&](int i, uint32_t mask) { return raw[i] & mask; };
  uint32_t w[4] = {0, 0, 0, 0};
  switch (format) {
    case 2:
      for (int i = 0; i < 4; ++i) w[i] = bitsOf(c[i]);
      break;
    case 3:
    case 4:
      for (int i = 0; i < 4; ++i) w[i] = raw[i];
      break;
    case 6:
      for (int i = 0; i < 3; ++i) w[i] = bitsOf(c[i]);
      break;
    case 10:
      w[0] = half(0) | half(1) << 16;
      w[1] = half(2) | half(3) << 16;
      break;
    case 11:
      w[0] = unorm(c[0], 65535) | unorm(c[1], 65535) << 16;
      w[1] = unorm(c[2], 65535) | unorm(c[3], 65535) << 16;
      break;
    case 12:
    case 14:
      w[0] = low(0, 0xFFFF) | low(1, 0xFFFF) << 16;
      w[1] = low(2, 0xFFFF) | low(3, 0xFFFF) << 16;
      break;
    case 16:
      w[0] = bitsOf(c[0]);
      w[1] = bitsOf(c[1]);
      break;
    case 17:
    case 18:
      w[0] = raw[0];
      w[1] = raw[1];
      break;
    case 24:
      w[0] = unorm(c[0], 1023) | unorm(c[1], 1023) << 10 | unorm(c[2], 1023) << 20 | unorm(c[3], 3) << 30;
      break;
    case 26:
      w[0] = w[1] = w[2] = smallFloat(c[0], 4) | smallFloat(c[1], 4) << 11 | smallFloat(c[2], 5) << 22;
      break;
    case 28:
    case 29:
      w[0] = unorm(c[0], 255) | unorm(c[1], 255) << 8 | unorm(c[2], 255) << 16 | unorm(c[3], 255) << 24;
      break;
    case 30:
    case 32:
      w[0] = low(0, 0xFF) | low(1, 0xFF) << 8 | low(2, 0xFF) << 16 | low(3, 0xFF) << 24;
      break;
    case 34:
      w[0] = half(0) | half(1) << 16;
      break;
    case 35:
      w[0] = unorm(c[0], 65535) | unorm(c[1], 65535) << 16;
      break;
    case 36:
    case 38:
      w[0] = low(0, 0xFFFF) | low(1, 0xFFFF) << 16;
      break;
    case 41:
      w[0] = bitsOf(c[0]);
      break;
    case 42:
    case 43:
      w[0] = raw[0];
      break;
    case 49:
      w[0] = unorm(c[0], 255) | unorm(c[1], 255) << 8;
      break;
    case 50:
    case 52:
      w[0] = low(0, 0xFF) | low(1, 0xFF) << 8;
      break;
    case 54:
      w[0] = half(0);
      break;
    case 56:
      w[0] = unorm(c[0], 65535);
      break;
    case 57:
    case 59:
      w[0] = low(0, 0xFFFF);
      break;
    case 61:
      w[0] = unorm(c[0], 255);
      break;
    case 62:
    case 64:
      w[0] = low(0, 0xFF);
      break;
    case 67:
      w[0] = w[1] = w[2] = sharedExponent(c[0], c[1], c[2]);
      break;
    case 80:
      w[0] = unorm(c[2], 255) | unorm(c[1], 255) << 8 | unorm(c[0], 255) << 16 | unorm(c[3], 255) << 24;
      break;
    case 82:
      w[0] = unorm(c[2], 31) | unorm(c[1], 63) << 5 | unorm(c[0], 31) << 11;
      break;
    case 84:
      w[0] = unorm(c[2], 31) | unorm(c[1], 31) << 5 | unorm(c[0], 31) << 10 | (c[3] >= 0.5f ? 1u : 0u) << 15;
      break;
    case 85:
      w[0] = unorm(c[2], 15) | unorm(c[1], 15) << 4 | unorm(c[0], 15) << 8 | unorm(c[3], 15) << 12;
      break;
    case 88:
      w[0] = unorm(c[2], 1023) | unorm(c[1], 1023) << 10 | unorm(c[0], 1023) << 20 | unorm(c[3], 3) << 30;
      break;
    default:
      break;
  }
  std::memcpy(packed, w, sizeof w);
}

CilRect hwClearRectangle(const GlContext* gc, uint32_t width, uint32_t height, bool* whole) {
  const int64_t w = width, h = height;
  CilRect r = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  if (gc->enables.scissorTest) {
    auto clampTo = [](int64_t v, int64_t max) { return static_cast<int32_t>(v < 0 ? 0 : (v > max ? max : v)); };
    const GcRect& s = gc->scissor;
    r.left = clampTo(s.x, w);
    r.right = clampTo(static_cast<int64_t>(s.x) + s.width, w);
    if (upsideDown(gc)) {
      r.top = clampTo(h - s.y - s.height, h);
      r.bottom = clampTo(h - s.y, h);
    } else {
      r.top = clampTo(s.y, h);
      r.bottom = clampTo(static_cast<int64_t>(s.y) + s.height, h);
    }
    if (r.bottom < r.top) r.bottom = r.top;
  }
  *whole = r.left == 0 && r.top == 0 && r.right == static_cast<int32_t>(width) &&
           r.bottom == static_cast<int32_t>(height);
  return r;
}

void hwClearColorTargets(GlContext* gc, HwContext* hw, const uint32_t colour[4], int32_t drawBuffer) {
  CilClearDesc d = {};
  d.flags = kCilClearColour;
  bool whole = true;
  bool haveRect = false;
  const bool clamp = hwFragmentColorClampOn(gc);
  const bool split = hw->engineCount > 1 && hw->cmContext;
  const uint32_t savedEngineMask = split ? hw->cmContext->engineMask : 0;
  uint32_t unnamed = 0;  // bound targets of other draw buffers
  for (uint32_t t = 0; t < kHwColorTargets; ++t) {
    CilViewDesc* v = hw->colorTargetViews[t];
    if (!v || !v->resource) continue;
    const uint32_t buffer = hw->targetDrawBuffer[t];
    if (drawBuffer != kHwAllDrawBuffers && buffer != static_cast<uint32_t>(drawBuffer)) {
      unnamed |= 1u << t;
      continue;
    }
    d.colorViews[t] = v;
    hwPackClearValue(v->format, colour, clamp, d.colors[t]);
    d.writeMasks[t] = colourMaskOf(gc, buffer);
    if (!haveRect) {
      uint32_t width = 0, height = 0;
      viewSize(v, &width, &height);
      d.rect = hwClearRectangle(gc, width, height, &whole);
      haveRect = true;
    }
    hw->clearedTargets |= 1u << t;
  }
  if (!haveRect) return;
  if (whole) d.flags |= kCilClearWhole;
  cilClearViews(&hw->device, &d);
  if (split) hw->cmContext->engineMask = savedEngineMask;
  // The clear set the chip's colour targets up from its own list, where the
  // targets it does not name are empty: the next draw binds those again.
  // The cleared ones stay bound (binding one would mark it drawn).
  hw->dirty.renderTargetDirty |= unnamed;
}

void hwClearDepth(GlContext* gc, HwContext* hw, float depth) {
  if (!gc->depthWriteMask) return;
  clearDepthStencil(gc, hw, hw->depthStencilView, kCilClearDepth, depth, 0);
  // The cleared subresources now count as initialised.
  hwRefreshDepthValid(hw);
}

void hwClearStencil(GlContext* gc, HwContext* hw, int32_t stencil) {
  if ((gc->fragment.stencilFront.writeMask & 0xFF) == 0) return;
  clearDepthStencil(gc, hw, stencilTargetOf(hw), kCilClearStencil, 0.0f, static_cast<uint32_t>(stencil) & 0xFF);
}

void hwClearAccumulation(GlContext* gc, HwContext* hw, CilViewDesc* accumulation) {
  if (!accumulation || !accumulation->resource) return;
  if (accumulation->format != 2 && accumulation->format != 10) return;
  CilClearDesc d = {};
  d.colorViews[0] = accumulation;
  d.writeMasks[0] = kAllChannels;
  uint32_t raw[4];
  for (int i = 0; i < 4; ++i) raw[i] = bitsOf(gc->accumClear[i]);
  hwPackClearValue(accumulation->format, raw, false, d.colors[0]);
  uint32_t width = 0, height = 0;
  viewSize(accumulation, &width, &height);
  bool whole = false;
  d.rect = hwClearRectangle(gc, width, height, &whole);
  d.flags = kCilClearColour | (whole ? kCilClearWhole : 0u);
  cilClearViews(&hw->device, &d);
}

void hwClearDrawable(GlContext* gc, HwContext* hw, uint32_t mask, const HwClearValues& values, int32_t drawBuffer) {
  if ((mask & kHwClearColourBit) && values.colour) {
    hwClearColorTargets(gc, hw, values.colour, drawBuffer);
    hwMarkDrawableWritten(gc);
    if (hwDrawsToFrontBuffer(gc)) *hwFrontWrittenByte(gc) = 1;
  }
  if ((mask & kHwClearDepthBit) && hw->depthStencilView) hwClearDepth(gc, hw, values.depth);
  if ((mask & kHwClearStencilBit) && stencilTargetOf(hw))
    hwClearStencil(gc, hw, values.stencil);
  if (mask & kHwClearAccumBit) hwClearAccumulation(gc, hw, hwPrepareAccumulationSurface(gc));
}

void hwClearFramebufferObject(GlContext* gc, HwContext* hw, uint32_t mask, const HwClearValues& values,
                              int32_t drawBuffer) {
  if ((mask & kHwClearColourBit) && values.colour) hwClearColorTargets(gc, hw, values.colour, drawBuffer);
  if ((mask & kHwClearDepthBit) && hw->depthStencilView) hwClearDepth(gc, hw, values.depth);
  if ((mask & kHwClearStencilBit) && stencilTargetOf(hw))
    hwClearStencil(gc, hw, values.stencil);
  hwMarkRenderedTextures(gc, hw);
}

// A fast clear fills its surface's companion memory with the 2D engine,
// whose set-up turns colour targets 0 and 1 off (their format words, with
// the channel bits): the next draw binds the bound ones of them again and
// opens their channels.
namespace {
void rebindTargetsAfterFill(HwContext* hw) {
  if (!hw->device.fillTurnedTargetsOff) return;
  hw->device.fillTurnedTargetsOff = 0;
  const uint32_t off = hw->targetsBound & 0x3u;
  hw->dirty.renderTargetDirty |= off | off << 8 | (off ? kHwTargetChannelsDirty : 0u);
}
}  // namespace

void hwClearSurfaces(GlContext* gc, uint32_t mask, const uint32_t* colour, int32_t drawBuffer, float depth,
                     int32_t stencil) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw) return;
  SharedObjectsGuard shared(gc);
  // Views of window surfaces another context has re-made are bound again
  // from the new ones before any is read.
  hwRefreshWindowTargets(gc);
  const HwClearValues values = {colour, depth, stencil};
  if (gc->drawFramebufferName != 0) {
    hwClearFramebufferObject(gc, hw, mask, values, drawBuffer);
    rebindTargetsAfterFill(hw);
    return;
  }
  hwClearDrawable(gc, hw, mask, values, drawBuffer);
  rebindTargetsAfterFill(hw);
  if (hwSettings.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW && hwDrawsToFrontBuffer(gc)) {
    hwSubmitAndFlush(hwHeadOf(hw));
    if (gc->services.swapDrawable) gc->services.swapDrawable(gc, 1);
    *hwFrontWrittenByte(gc) = 0;
  }
}

void hwClear(GlContext* gc, uint32_t mask) {
  uint32_t colour[4];
  std::memcpy(colour, gc->fragment.clearColor.i, sizeof colour);
  hwClearSurfaces(gc, mask, colour, kHwAllDrawBuffers, gc->depthClear, gc->fragment.clearStencil);
}

void hwClearBuffer(GlContext* gc, uint32_t buffer, int32_t drawBuffer, const void* value) {
  if (!value) return;
  switch (buffer) {
    case GL_COLOR: {
      uint32_t colour[4];
      std::memcpy(colour, value, sizeof colour);
      hwClearSurfaces(gc, kHwClearColourBit, colour, drawBuffer, 0.0f, 0);
      break;
    }
    case GL_DEPTH: {
      float depth;
      std::memcpy(&depth, value, sizeof depth);
      hwClearSurfaces(gc, kHwClearDepthBit, nullptr, drawBuffer, depth, 0);
      break;
    }
    case GL_STENCIL: {
      int32_t stencil;
      std::memcpy(&stencil, value, sizeof stencil);
      hwClearSurfaces(gc, kHwClearStencilBit, nullptr, drawBuffer, 0.0f, stencil);
      break;
    }
    default:
      break;
  }
}

void hwClearBufferfi(GlContext* gc, uint32_t buffer, int32_t drawBuffer, float depth, int32_t stencil) {
  if (buffer != GL_DEPTH_STENCIL) return;
  hwClearSurfaces(gc, kHwClearDepthBit | kHwClearStencilBit, nullptr, drawBuffer, depth, stencil);
}

}  // namespace zticd
