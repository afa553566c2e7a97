// The software state validation and the alpha-test and stencil tables it
// builds.
#include "swrast/sw_validate.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <initializer_list>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "swrast/stub_swrast.h"
#include "swrast/sw_texture_sample.h"
#include "swrast/sw_line.h"
#include "swrast/sw_point.h"
#include "swrast/sw_blend.h"
#include "swrast/sw_fragment.h"
#include "swrast/sw_polygon.h"
#include "swrast/sw_buffers.h"
#include "swrast/sw_clip.h"
#include "swrast/sw_context.h"
#include "swrast/sw_pixel_rect.h"

namespace zticd {

namespace {

// The choices a validation redoes.
enum : uint32_t {
  // Takes the long path in swValidateState, which returns before the single choices are looked at.
  kRedoAll = 0x1,
  // Set by a change of the colour mask as well as by one of the draw buffer.
  kRedoDrawBuffer = 0x2,
  kRedoReadBuffer = 0x4,
  kRedoAlphaTable = 0x8,
  kRedoBlend = 0x10,
  kRedoDepthTest = 0x20,
  // Depth-test and stencil-test switches set this too, besides the line state itself.
  kRedoLine = 0x40,
  kRedoStencilTables = 0x80,
  kRedoPolygon = 0x100,
  kRedoPoint = 0x200,
};

float clampIf(bool clamp, float v) {
  if (!clamp) return v;
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

void copyColor(bool clamp, float* to, const float* from) {
  for (int i = 0; i < 4; ++i) to[i] = clampIf(clamp, from[i]);
}

// Replaces the bit in both directions, so a state that was switched off does not linger in the
// flags.
void setFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

// i is the table index and b the reference. Both are 64 bits wide, so a reference far outside the
// table, negative ones included, compares correctly. GL_NEVER and unknown functions fail.
bool compareRef(uint32_t func, int64_t i, int64_t b) {
  switch (func) {
    case GL_LESS: return i < b;
    case GL_EQUAL: return i == b;
    case GL_LEQUAL: return i <= b;
    case GL_GREATER: return i > b;
    case GL_NOTEQUAL: return i != b;
    case GL_GEQUAL: return i >= b;
    case GL_ALWAYS: return true;
    default: return false;
  }
}

}  // namespace

bool swViewportInsideClip(GlContext* gc) {
  const GcRect& v = gc->viewport;
  const ScissorRect& c = gc->scissorRect;
  // The upper edges are exclusive, so a viewport that ends exactly at x1 or y1 still counts as
  // inside.
  return v.x >= c.x0 && v.y >= c.y0 && v.x + v.width <= c.x1 && v.y + v.height <= c.y1;
}

void swUpdateColorClamp(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t mode = gc->fragment.fragmentClamp;
  // GL_FIXED_ONLY_ARB clamps unless the colour buffer holds floats; any mode other than that and
  // GL_TRUE leaves colours unclamped.
  sw->clampColors = mode == GL_TRUE ? 1 : mode == GL_FIXED_ONLY_ARB ? (sw->floatColorBuffer ? 0 : 1) : 0;
  // The copies are made again from the context's own values, because a colour clamped earlier
  // could not regain its range once clamping is switched off.
  copyColor(sw->clampColors, sw->fogColor, gc->fogColor);
  for (int u = 0; u < kSwTextureUnits; ++u) copyColor(sw->clampColors, sw->texEnvColor[u], gc->textureUnits[u].envColor);
}

void swUpdateWriteMasks(GlContext* gc) {
  DrawableDevice* d = gc->drawDevice;
  if (!d) return;
  // A buffer the drawable lacks comes back as null and is passed over. The back buffer is asked
  // for just when the visual is double buffered.
  for (int n : {kSwBufferFront, kSwBufferOffscreen}) {
    if (SwColorBuffer* b = swColorObject(d, n)) b->updateWriteMask(gc, b);
  }
  if (d->visual.doubleBuffer) {
    if (SwColorBuffer* b = swColorObject(d, kSwBufferBack)) b->updateWriteMask(gc, b);
  }
  if (SwColorBuffer* b = swColorObject(d, kSwBufferSecondBack)) b->updateWriteMask(gc, b);
}

void swUpdateAllWriteMasks(GlContext* gc) {
  swUpdateWriteMasks(gc);
  DrawableDevice* d = gc->drawDevice;
  if (d && d->visual.haveStencil) {
    if (SwStencilBuffer* s = swStencilObject(d)) s->updateStencil(gc);
  }
}

void swBuildAlphaTestTable(GlContext* gc) {
  SwContext* sw = gc->swContext;
  DrawableDevice* d = gc->drawDevice;
  SwColorBuffer* front = swColorObject(d, kSwBufferFront);
  if (!front) return;
  const int32_t n = sw->alphaTableSize;
  // Allocated once per front buffer and refilled on later calls. If the allocation fails the
  // pointer stays null and the next call tries again.
  if (!front->alphaTestTable) {
    front->alphaTestTable = static_cast<uint8_t*>(d->services.alloc(static_cast<uint32_t>(n)));
    if (!front->alphaTestTable) return;
  }
  // The reference on the table's scale; an unclamped reference outside
  // [0, 1] compares as itself, so the table holds what the function demands.
  const long double scaled = static_cast<long double>(sw->alphaRef) * front->alphaMaxF * sw->alphaTableScale;
  int64_t b;
  // Converting a value outside the 64-bit range is undefined, so extreme references are cut first.
  // They stay far beyond any index. Otherwise the fraction is dropped: a reference of 0.5 with
  // alphaMaxF 255 and a table scale of 1 gives 127, and GL_GREATER then passes from 128 on.
  if (scaled >= 1e12L) b = static_cast<int64_t>(1e12);
  else if (scaled <= -1e12L) b = static_cast<int64_t>(-1e12);
  else b = static_cast<int64_t>(scaled);
  const uint32_t func = gc->fragment.alphaFunc;
  for (int32_t i = 0; i < n; ++i) front->alphaTestTable[i] = compareRef(func, i, b) ? 1 : 0;
}

void swBuildStencilOpTable(GlContext* gc, uint8_t* table, uint32_t n, uint32_t op) {
  // The tables describe the front face's state, element 0.
  const StencilFaceState& f = gc->fragment.effectiveStencil[0];
  const uint32_t ref = static_cast<uint32_t>(f.ref), mask = f.writeMask;
  for (uint32_t v = 0; v < n; ++v) {
    uint32_t r;
    switch (op) {
      case GL_ZERO: r = 0; break;
      case GL_REPLACE: r = ref; break;
      // Stops at the highest value of the stencil depth, n - 1, while the wrapping operations
      // below work on eight bits.
      case GL_INCR: r = v == n - 1 ? v : v + 1; break;
      case GL_DECR: r = v == 0 ? 0 : v - 1; break;
      case GL_INCR_WRAP: r = (v + 1) & 0xFF; break;
      case GL_DECR_WRAP: r = (v - 1) & 0xFF; break;
      case GL_INVERT: r = ~v; break;
      default: r = v; break;  // GL_KEEP
    }
    // Bits outside the write mask keep the stored value. With v = 0xF0, r = 0x0F and mask 0x3C the
    // result is 0x0C | 0xC0 = 0xCC. The cast drops the high bits that GL_INVERT sets.
    table[v] = static_cast<uint8_t>((r & mask) | (v & ~mask));
  }
}

void swBuildStencilTables(GlContext* gc) {
  DrawableDevice* d = gc->drawDevice;
  SwStencilBuffer* s = swStencilObject(d);
  if (!s || !d->visual.haveStencil) return;
  // The cap keeps n at 256 or less, the size of the tables.
  const uint32_t bits = d->visual.stencilBits > 8 ? 8 : d->visual.stencilBits;
  const uint32_t n = 1u << bits;
  // One pointer answers for all four tables, because they are made together and given up together.
  if (!s->stencilTestTable) {
    uint8_t** tables[] = {&s->stencilTestTable, &s->stencilFailTable, &s->depthFailTable, &s->depthPassTable};
    for (uint8_t** t : tables) {
      // Every entry a stencil byte can reach exists, whatever the bit count.
      *t = static_cast<uint8_t*>(d->services.calloc(256, 1));
      if (!*t) {
        // Clearing all four keeps that rule true after a failed allocation, so the next call
        // starts over.
        for (uint8_t** u : tables) {
          d->services.free(*u);
          *u = nullptr;
        }
        return;
      }
    }
  }
  const StencilFaceState& f = gc->fragment.effectiveStencil[0];
  const uint32_t mask = f.valueMask & 0xFF;
  // Reference and stored value go through the same mask, and the reference stands on the left of
  // the comparison. With mask 0x0F, reference 0x12 becomes 2 and stored 0x35 becomes 5, so GL_LESS
  // passes.
  const uint32_t r = static_cast<uint32_t>(f.ref) & mask;
  for (uint32_t v = 0; v < n; ++v) {
    const uint32_t w = v & mask;
    bool pass;
    switch (f.func) {
      case GL_LESS: pass = r < w; break;
      case GL_EQUAL: pass = r == w; break;
      case GL_LEQUAL: pass = r <= w; break;
      case GL_GREATER: pass = r > w; break;
      case GL_NOTEQUAL: pass = r != w; break;
      case GL_GEQUAL: pass = r >= w; break;
      case GL_ALWAYS: pass = true; break;
      default: pass = false; break;
    }
    s->stencilTestTable[v] = pass ? 1 : 0;
  }
  swBuildStencilOpTable(gc, s->stencilFailTable, n, f.failOp);
  swBuildStencilOpTable(gc, s->depthFailTable, n, f.depthFailOp);
  swBuildStencilOpTable(gc, s->depthPassTable, n, f.depthPassOp);
}

// Turns the dirty words into raster flags and a set of redo bits, clears the words, then runs the
// choices. The flags are built in a local copy and stored before the choices are made.
void swValidateState(GlContext* gc) {
  SwContext* sw = gc->swContext;
  SwWorkArea* wa = sw->workArea;
  GcDirtySide& dirty = gc->dirty.sw;
  DrawableDevice* d = gc->drawDevice;
  // Without a drawable the context's own visual answers the questions about alpha, depth and
  // stencil.
  const Visual* visual = d ? &d->visual : &gc->visual;
  uint32_t flags = sw->rasterFlags;
  uint32_t redo = 0;

  const uint32_t pixel = dirty.words[7];
  if (pixel & 0x1) redo |= kRedoDrawBuffer;
  if (pixel & 0x2) redo |= kRedoReadBuffer;

  const uint32_t frag = dirty.words[1];
  if (frag) {
    if (frag & 0x3) {
      if (wa) {
        swUpdateViewportTransform(wa, gc);
        // This mark makes the clip planes get updated further down, if any are enabled.
        wa->windowMapDirty = 1;
      }
    }
    if (frag & 0x6000001) {
      // Must come before the test on the next line, which reads the rectangle it updates.
      gcUpdateScissorRect(gc);
      setFlag(flags, RF_CLIP_TO_WINDOW, !swViewportInsideClip(gc));
    }
    if (frag & 0xB1FFFFFC) {
      // Comes first in this block because the alpha reference and the blend colour below are
      // clamped by the setting it makes.
      if (frag & 0x80000000) swUpdateColorClamp(gc);
      if (frag & 0xC) {
        setFlag(flags, RF_ALPHA_TEST, gc->enables.alphaTest != 0);
        // Switching the test on or off changes just the flag; a new function or reference also
        // needs a new table.
        if (frag & 0x4) {
          sw->alphaRef = clampIf(sw->clampColors, gc->fragment.alphaRef);
          redo |= kRedoAlphaTable;
        }
      }
      if (frag & 0xF0) {
        redo |= kRedoBlend;
        setFlag(flags, RF_BLEND, gc->enables.blend[0] != 0);
      }
      if (frag & 0x300) {
        redo |= kRedoAll;
        setFlag(flags, RF_LOGIC_OP, gc->enables.colorLogicOp != 0);
      }
      if (frag & 0x800) {
        const uint8_t* m = gc->fragment.colorMasks[0];
        // A masked alpha channel does not count when the visual has no alpha bits, so such a mask
        // still leaves the flag off.
        const bool full = m[0] && m[1] && m[2] && (m[3] || visual->alphaBits == 0);
        setFlag(flags, RF_COLOR_MASK, !full);
        redo |= kRedoDrawBuffer;
      }
      if (frag & 0x6000) redo |= kRedoDepthTest;
      if (frag & 0x8000) {
        redo |= kRedoLine;
        // An enabled test without a depth buffer is treated as off. The stencil test below follows
        // the same rule.
        const bool on = gc->enables.depthTest && visual->haveDepth;
        setFlag(flags, RF_DEPTH_TEST, on);
        setFlag(flags, RF_DEPTH_TEST_B, on);
      }
      if (frag & 0x800000) {
        redo |= kRedoLine;
        setFlag(flags, RF_STENCIL_TEST, gc->enables.stencilTest && visual->haveStencil);
      }
      if (frag & 0x1FE0000) redo |= kRedoStencilTables;
      if (frag & 0x1000) setFlag(flags, RF_DITHER, gc->enables.dither != 0);
      if (frag & 0x10) copyColor(sw->clampColors, sw->blendColor, gc->fragment.blendColor);
    }
  }

  const uint32_t prim = dirty.words[2];
  if (prim) {
    if (prim & 0xFF) {
      redo |= kRedoAll;
      if (prim & 0x80) setFlag(flags, RF_FOG, gc->enables.fog != 0);
      if (prim & 0x1) copyColor(sw->clampColors, sw->fogColor, gc->fogColor);
    }
    if (prim & 0x7FF00) {
      redo |= kRedoPolygon;
      if (prim & 0x600) setFlag(flags, RF_CULL_FACE, gc->enables.cullFace != 0);
      if (prim & 0x60000) {
        std::memcpy(sw->polygonStipple, gc->polygonStipple, sizeof sw->polygonStipple);
        setFlag(flags, RF_POLYGON_STIPPLE, gc->enables.polygonStipple != 0);
      }
    }
    if (prim & 0x780000) {
      redo |= kRedoLine;
      if (prim & 0x600000)
        setFlag(flags, RF_LINE_STIPPLE, gc->enables.lineStipple && gc->lineStipplePattern != 0xFFFF);
    }
    if (prim & 0x7F800000) redo |= kRedoPoint;
  }

  const uint32_t transform = dirty.words[3];
  if (transform & 0x1) redo |= kRedoAll;
  if ((transform & 0x4) && wa) wa->clipPlanesDirty = 1;

  const uint32_t lighting = dirty.words[4];
  if (lighting & 0x1) {
    // RF_SMOOTH_SEEN stays set when the shade model goes back to flat; just RF_SMOOTH follows the
    // current model.
    if (gc->shadeModel == GL_SMOOTH) flags |= RF_SMOOTH | RF_SMOOTH_SEEN;
    else flags &= ~RF_SMOOTH;
  }
  if (lighting & 0x10) setFlag(flags, RF_TWO_SIDE, gc->lighting.twoSide != 0);
  if (lighting & 0x20) setFlag(flags, RF_SEPARATE_SPECULAR, gc->lighting.colorControl == GL_SEPARATE_SPECULAR_COLOR);

  // Added to the bits already there, so changes not yet dealt with are kept.
  if (wa) wa->clipPlanesChanged = static_cast<uint16_t>(wa->clipPlanesChanged | (dirty.words[6] & 0x7FFF));

  for (int u = 0; u < kSwTextureUnits; ++u) {
    if ((dirty.unitMask >> u & 1) && (dirty.unitWords[u][0] & 0x4000))
      copyColor(sw->clampColors, sw->texEnvColor[u], gc->textureUnits[u].envColor);
  }

  // All dirty words have been read by now. From here on, redo and flags carry what has to be done.
  std::memset(&dirty, 0, sizeof dirty);

  // Taken from the mask of enabled units on every validation, not from a dirty bit.
  const bool textured = gc->enabledUnitsMask != 0;
  setFlag(flags, RF_TEXTURE, textured);
  setFlag(flags, RF_TEXTURE_B, textured);
  sw->rasterFlags = flags;

  // With no clip plane enabled the update is put off and the marks stay set here.
  if (wa && (wa->clipPlanesDirty || wa->windowMapDirty || wa->clipPlanesChanged) && gc->enables.clipPlanes)
    swUpdateClipPlanes(gc, wa);

  if (redo & kRedoAll) {
    swUpdateAllWriteMasks(gc);
    swChooseDrawBuffer(gc);
    swChooseReadBuffer(gc);
    swDescribePixelBuffers(gc);
    swChooseColorWriter(gc);
    sw->fogFragment = swFogFragment;
    swChooseTextureRoutines(gc);
    swBuildAlphaTestTable(gc);
    swChooseDepthTest(gc);
    swChooseBlend(gc);
    swChooseFragmentStages(gc);
    swChoosePointRoutine(gc);
    swChooseLineRoutine(gc);
    swChoosePolygonRoutine(gc);
    return;
  }
  if (redo & kRedoStencilTables) swBuildStencilTables(gc);
  if (redo & kRedoPoint) swChoosePointRoutine(gc);
  if (redo & kRedoLine) swChooseLineRoutine(gc);
  if (redo & kRedoPolygon) swChoosePolygonRoutine(gc);
  if (redo & kRedoDrawBuffer) {
    swChooseDrawBuffer(gc);
    swUpdateWriteMasks(gc);
  }
  if (redo & kRedoReadBuffer) swChooseReadBuffer(gc);
  // Runs after both buffer choices, so that it describes the new ones, and once even if both
  // changed.
  if (redo & (kRedoDrawBuffer | kRedoReadBuffer)) swDescribePixelBuffers(gc);
  if (redo & kRedoDepthTest) swChooseDepthTest(gc);
  if (redo & kRedoAlphaTable) swBuildAlphaTestTable(gc);
  if (redo & kRedoBlend) swChooseBlend(gc);
  // Texture bindings and parameters set no redo bit, so the texture routines are chosen again on
  // every validation that gets this far.
  swChooseTextureRoutines(gc);
  swChooseColorWriter(gc);
  swChooseFragmentStages(gc);
  // A line's stage list holds the texture, colour-sum, alpha-test and
  // writer stages the three choices above make; a change of those (a
  // texture enabled, a blend or mask change) marks no line choice, so the
  // list is rebuilt with them or lines would keep the stages of before.
  swChooseLineStages(gc);
}

}  // namespace zticd
