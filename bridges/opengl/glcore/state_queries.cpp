// glGetBooleanv, glGetIntegerv, glGetFloatv, glGetDoublev and the indexed
// forms. One table says for every pname where its values live, their kind
// and count; the entry points differ only in their entry checks and output
// type, and one converter writes the gathered values in the caller's type.
#include "glcore/state_queries.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "glcore/attrib_stack.h"
#include "glcore/client_attrib_stack.h"
#include "glcore/enables.h"
#include "glcore/evaluators.h"
#include "glcore/matrix_stacks.h"
#include "glcore/state_neighbours.h"
#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// These four kinds drive two things: how gather() reads a field from the context, and which
// conversion gcConvertQueryValues applies. Float, integer and colour values each take four bytes
// in the gathered values, booleans one byte each.
constexpr uint32_t kFloat = kGcQuerySourceFloat;
constexpr uint32_t kInt = kGcQuerySourceInteger;
constexpr uint32_t kBool = kGcQuerySourceBoolean;
constexpr uint32_t kColor = kGcQuerySourceColor;
// Bounds the unit-indexed arrays that the rows read after calling textureUnitUsable(): the current
// and raster texture coordinates and the texture matrix stacks. The texture binding rows index
// textureUnits by the active unit without this limit.
constexpr int kQueryTextureUnits = 8;   // texture matrix stacks and coordinate sets
constexpr int32_t kMaxProgramMatrices = 16;
constexpr GLenum kFogCoordPname = 0x8451;
// First and last of 16 consecutive pnames, one for each draw buffer. The table generates a row for
// each, and gather() recovers the buffer number by subtracting kDrawBuffer0.
constexpr GLenum kDrawBuffer0 = 0x8825;
constexpr GLenum kDrawBuffer15 = 0x8834;

// Rounds half away from zero; values beyond the GLint range saturate and a
// NaN gives 0.
int32_t floatToInt(double x) {
  // Only a NaN differs from itself. It has to leave here because both range checks below would be
  // false for it, and converting a NaN to an integer is undefined.
  if (x != x) return 0;
  // The half is added away from zero and the final cast truncates: 2.5 becomes 3.0 and gives 3,
  // -2.5 becomes -3.0 and gives -3, and 0.4 becomes 0.9 and gives 0.
  const double r = x >= 0.0 ? x + 0.5 : x - 0.5;
  // The range is tested before the cast, since converting an out-of-range double to int32_t is
  // undefined. Both bounds are exact in a double, which is why the arithmetic is not done in
  // float.
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// ((2^32 - 1) c - 1) / 2, truncated; colours outside [-1, 1] saturate.
int32_t colorToInt(double c) {
  if (c != c) return 0;
  // With c = 1.0 this is 2147483647 and with c = -1.0 it is -2147483648, so the ends of the colour
  // range meet the ends of GLint exactly. With c = 0.0 it is -0.5, which truncates to 0, and 0.5
  // gives 1073741823.
  const double v = (4294967295.0 * c - 1.0) / 2.0;
  // Colours such as 2.0 are possible where no clamping applies, and they would overflow the cast
  // without these two checks.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Byte offset of a context field, computed at compile time so that the row table can be constexpr.
// gather() and runQuery() add it to the context pointer and read raw bytes, so the field's width
// must fit the row's kind: nothing in the table checks it.
#define AT(field) static_cast<uint32_t>(offsetof(GlContext, field))

// ---- gather functions of the rows that are not a plain field ----

// Colour, depth and stencil bits: the visual's for the window-system
// framebuffer, the attachments' for a framebuffer object.
int32_t channelBits(GlContext* gc, GLenum pname) {
  // Framebuffer name 0 means the window-system framebuffer. For any other name the visual is
  // irrelevant and the answer comes from the bound object.
  if (gc->drawFramebufferName != 0) return gcFramebufferChannelBits(gc, pname);
  const Visual& v = gc->visual;
  switch (pname) {
    case GL_RED_BITS: return static_cast<int32_t>(v.redBits);
    case GL_GREEN_BITS: return static_cast<int32_t>(v.greenBits);
    case GL_BLUE_BITS: return static_cast<int32_t>(v.blueBits);
    case GL_ALPHA_BITS: return static_cast<int32_t>(v.alphaBits);
    case GL_DEPTH_BITS: return static_cast<int32_t>(v.depthBits);
    // The default serves GL_STENCIL_BITS, the one remaining pname that the rows pass in. A new
    // caller with another pname would silently receive the stencil depth.
    default: return static_cast<int32_t>(v.stencilBits);
  }
}

// Guards the arrays that hold only kQueryTextureUnits entries. On refusal it records the error
// itself and returns false, which a row hands on through gather() to runQuery(), so the caller's
// output stays untouched. Call it before indexing by the active unit.
bool textureUnitUsable(GlContext* gc) {
  if (gc->activeTextureUnit < kQueryTextureUnits) return true;
  gcSetContextError(gc, GL_INVALID_OPERATION);
  return false;
}

void putMatrix(GcQueryValues* v, const float* m, bool transpose) {
  // In the transposed case element k comes from the mirrored position: k = 1 reads m[4] and k = 4
  // reads m[1], while the diagonal (0, 5, 10, 15) stays in place.
  for (int k = 0; k < 16; ++k) v->f[k] = transpose ? m[4 * (k % 4) + k / 4] : m[k];
}

// top points at the matrix in use, not past it, hence the + 1: a stack with nothing pushed has top
// equal to base and depth 1. A stack without storage reports 0.
int32_t stackDepth(const MatrixStack& s) { return s.base ? static_cast<int32_t>(s.top - s.base) + 1 : 0; }

// True means refuse the query, the opposite sense of textureUnitUsable(). The short circuit
// matters: in any other matrix mode the active unit is not examined, so no error is recorded even
// when the unit is 8 or higher.
bool currentMatrixSelectsTexture(GlContext* gc) {
  return gc->transform.matrixMode == GL_TEXTURE && !textureUnitUsable(gc);
}

// Each row gives pname, kind, count, flags, context offset and gather function; the offset counts
// only when the function is null. Order here is free because buildTable() sorts, but a pname may
// occur just once across this list, kEnableCaps and the draw buffers. Rows with a count above 1
// rely on adjacent fields: GL_MAX_VIEWPORT_DIMS reads two words starting at
// limits.maxViewportWidth. In the lambdas, "return x = y, true" stores the value and then returns
// true.
constexpr GcQueryRow kRows[] = {
    // Current values.
    {GL_CURRENT_COLOR, kColor, 4, 0, AT(currentColor), nullptr},
    {GL_CURRENT_INDEX, kFloat, 1, 0, AT(currentIndex), nullptr},
    {GL_CURRENT_NORMAL, kColor, 3, 0, AT(currentNormal), nullptr},
    {GL_CURRENT_TEXTURE_COORDS, kFloat, 4, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // The check comes first because the active unit may lie beyond the coordinate sets; false
       // leaves the gathered values unused.
       if (!textureUnitUsable(gc)) return false;
       std::memcpy(v->f, gc->currentTexCoords[gc->activeTextureUnit], 4 * sizeof(float));
       return true;
     }},
    {GL_CURRENT_SECONDARY_COLOR, kColor, 4, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // Three components are copied and the fourth is set separately, since the row promises four
       // values and the gathered values are not initialised beforehand.
       std::memcpy(v->f, gc->currentSecondaryColor, 3 * sizeof(float));
       v->f[3] = 0.0f;
       return true;
     }},
    {GL_CURRENT_FOG_COORD, kFloat, 1, 0, AT(currentFogCoord), nullptr},
    {GL_CURRENT_RASTER_INDEX, kFloat, 1, 0, AT(rasterPos.colorIndex), nullptr},
    {GL_CURRENT_RASTER_COLOR, kColor, 4, 0, AT(rasterPos.color), nullptr},
    {GL_CURRENT_RASTER_SECONDARY_COLOR, kColor, 4, 0, AT(rasterPos.secondaryColor), nullptr},
    {GL_CURRENT_RASTER_POSITION_VALID, kBool, 1, 0, AT(rasterPos.valid), nullptr},
    {GL_EDGE_FLAG, kBool, 1, 0, AT(currentEdgeFlag), nullptr},
    {GL_CURRENT_RASTER_DISTANCE, kFloat, 1, 0, AT(rasterPos.distance), nullptr},
    {GL_CURRENT_RASTER_TEXTURE_COORDS, kFloat, 4, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       if (!textureUnitUsable(gc)) return false;
       std::memcpy(v->f, gc->rasterPos.texCoords[gc->activeTextureUnit], 4 * sizeof(float));
       return true;
     }},
    {GL_CURRENT_RASTER_POSITION, kFloat, 4, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // Window y counts from the bottom; a drawable whose rows run top-down
       // stores it from the top.
       const RasterPosition& r = gc->rasterPos;
       // All four values are filled as stored first; only y is then replaced when the drawable is
       // flipped.
       v->f[0] = r.windowPosition[0];
       v->f[1] = r.windowPosition[1];
       v->f[2] = r.windowPosition[2];
       v->f[3] = r.clipW;
       // With a flip height of 480 and a stored y of 100 the query reports 380.
       if (gcRasterYFlipped(gc)) v->f[1] = gcRasterFlipHeight(gc) - r.windowPosition[1];
       return true;
     }},

    // Transform.
    {GL_MATRIX_MODE, kInt, 1, 0, AT(transform.matrixMode), nullptr},
    {GL_MODELVIEW_MATRIX, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return putMatrix(v, gc->transform.modelview.top->matrix.m, false), true; }},
    {GL_PROJECTION_MATRIX, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return putMatrix(v, gc->transform.projection.top->matrix.m, false), true; }},
    {GL_COLOR_MATRIX, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return putMatrix(v, gc->transform.color.top->matrix.m, false), true; }},
    {GL_TEXTURE_MATRIX, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // Refuses before the stack array is indexed. Without it a unit of 8 or more would pick a
       // stack beyond those the queries cover.
       if (!textureUnitUsable(gc)) return false;
       return putMatrix(v, gc->transform.texture[gc->activeTextureUnit].top->matrix.m, false), true;
     }},
    {GL_TRANSPOSE_MODELVIEW_MATRIX, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return putMatrix(v, gc->transform.modelview.top->matrix.m, true), true; }},
    {GL_TRANSPOSE_PROJECTION_MATRIX, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return putMatrix(v, gc->transform.projection.top->matrix.m, true), true; }},
    {GL_TRANSPOSE_COLOR_MATRIX, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return putMatrix(v, gc->transform.color.top->matrix.m, true), true; }},
    {GL_TRANSPOSE_TEXTURE_MATRIX, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       if (!textureUnitUsable(gc)) return false;
       return putMatrix(v, gc->transform.texture[gc->activeTextureUnit].top->matrix.m, true), true;
     }},
    {GL_MODELVIEW_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return v->i[0] = stackDepth(gc->transform.modelview), true; }},
    {GL_PROJECTION_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return v->i[0] = stackDepth(gc->transform.projection), true; }},
    {GL_COLOR_MATRIX_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return v->i[0] = stackDepth(gc->transform.color), true; }},
    {GL_TEXTURE_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // The depth is per unit, so this row needs the same guard as the texture matrix itself.
       if (!textureUnitUsable(gc)) return false;
       return v->i[0] = stackDepth(gc->transform.texture[gc->activeTextureUnit]), true;
     }},
    {GL_CURRENT_MATRIX_ARB, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // Only texture mode depends on the active unit here. The refusal precedes the helper, so
       // the gathered matrix is not written when the query fails.
       if (currentMatrixSelectsTexture(gc)) return false;
       return gcGetCurrentMatrix(v->f, gc), true;
     }},
    {GL_PROGRAM_ERROR_POSITION_ARB, kInt, 1, 0, AT(arb.errorPosition), nullptr},
    {GL_TRANSPOSE_CURRENT_MATRIX_ARB, kFloat, 16, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       if (currentMatrixSelectsTexture(gc)) return false;
       return gcGetCurrentMatrixTransposed(v->f, gc), true;
     }},
    {GL_CURRENT_MATRIX_STACK_DEPTH_ARB, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // Same refusal as for the current matrix, so matrix and depth queries fail under the same
       // conditions.
       if (currentMatrixSelectsTexture(gc)) return false;
       return v->i[0] = gcGetCurrentMatrixDepth(gc), true;
     }},

    // Viewport, depth range, scissor.
    {GL_VIEWPORT, kInt, 4, 0, AT(viewport), nullptr},
    {GL_DEPTH_RANGE, kColor, 2, 0, AT(depthRange), nullptr},
    {GL_SCISSOR_BOX, kInt, 4, 0, AT(scissor), nullptr},

    // Point, line, polygon.
    {GL_POINT_SIZE, kFloat, 1, 0, AT(pointSize), nullptr},
    {GL_POINT_SIZE_MIN, kFloat, 1, 0, AT(pointSizeMin), nullptr},
    {GL_POINT_SIZE_MAX, kFloat, 1, 0, AT(pointSizeMax), nullptr},
    {GL_POINT_FADE_THRESHOLD_SIZE, kFloat, 1, 0, AT(pointFadeThreshold), nullptr},
    {GL_POINT_DISTANCE_ATTENUATION, kFloat, 3, 0, AT(pointDistanceAttenuation), nullptr},
    {GL_POINT_SPRITE_COORD_ORIGIN, kInt, 1, 0, AT(pointSpriteOrigin), nullptr},
    {GL_LINE_WIDTH, kFloat, 1, 0, AT(lineWidth), nullptr},
    {GL_LINE_STIPPLE_PATTERN, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return v->i[0] = gc->lineStipplePattern, true; }},
    {GL_LINE_STIPPLE_REPEAT, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // The low 16 bits are taken and then sign-extended: a repeat of 256 stays 256, while a
       // stored 0xFFFF would read as -1.
       return v->i[0] = static_cast<int16_t>(static_cast<uint16_t>(gc->lineStippleRepeat)), true;
     }},
    {GL_POLYGON_MODE, kInt, 2, 0, AT(polygonFrontMode), nullptr},
    {GL_CULL_FACE_MODE, kInt, 1, 0, AT(cullFaceMode), nullptr},
    {GL_FRONT_FACE, kInt, 1, 0, AT(frontFace), nullptr},
    {GL_POLYGON_OFFSET_FACTOR, kFloat, 1, 0, AT(polygonOffsetFactor), nullptr},
    {GL_POLYGON_OFFSET_UNITS, kFloat, 1, 0, AT(polygonOffsetUnits), nullptr},

    // Lighting and material.
    {GL_LIGHT_MODEL_LOCAL_VIEWER, kBool, 1, kGcQueryRowWordBooleans, AT(lighting.localViewer), nullptr},
    {GL_LIGHT_MODEL_TWO_SIDE, kBool, 1, kGcQueryRowWordBooleans, AT(lighting.twoSide), nullptr},
    {GL_LIGHT_MODEL_AMBIENT, kColor, 4, 0, AT(lighting.modelAmbient), nullptr},
    {GL_LIGHT_MODEL_COLOR_CONTROL, kInt, 1, 0, AT(lighting.colorControl), nullptr},
    {GL_SHADE_MODEL, kInt, 1, 0, AT(shadeModel), nullptr},
    {GL_COLOR_MATERIAL_FACE, kInt, 1, 0, AT(lighting.colorMaterialFace), nullptr},
    {GL_COLOR_MATERIAL_PARAMETER, kInt, 1, 0, AT(lighting.colorMaterialMode), nullptr},

    // Fog.
    {GL_FOG_INDEX, kFloat, 1, 0, AT(fogIndex), nullptr},
    {GL_FOG_DENSITY, kFloat, 1, 0, AT(fogDensity), nullptr},
    {GL_FOG_START, kFloat, 1, 0, AT(fogStart), nullptr},
    {GL_FOG_END, kFloat, 1, 0, AT(fogEnd), nullptr},
    {GL_FOG_MODE, kInt, 1, 0, AT(fogMode), nullptr},
    {GL_FOG_COORD_SRC, kInt, 1, 0, AT(fogCoordSource), nullptr},
    {GL_FOG_COLOR, kColor, 4, kGcQueryRowClamped, AT(fogColor), nullptr},

    // Per-fragment state, buffers, masks, clamping and hints.
    {GL_DEPTH_WRITEMASK, kBool, 1, 0, AT(depthWriteMask), nullptr},
    {GL_DEPTH_CLEAR_VALUE, kColor, 1, 0, AT(depthClear), nullptr},
    {GL_DEPTH_FUNC, kInt, 1, 0, AT(depthFunc), nullptr},
    {GL_DEPTH_BOUNDS_EXT, kFloat, 2, 0, AT(depthBounds), nullptr},
    {GL_ACCUM_CLEAR_VALUE, kColor, 4, 0, AT(accumClear), nullptr},
    {GL_STENCIL_CLEAR_VALUE, kInt, 1, 0, AT(fragment.clearStencil), nullptr},
    {GL_STENCIL_FUNC, kInt, 1, 0, AT(fragment.stencilFront.func), nullptr},
    {GL_STENCIL_VALUE_MASK, kInt, 1, 0, AT(fragment.stencilFront.valueMask), nullptr},
    {GL_STENCIL_FAIL, kInt, 1, 0, AT(fragment.stencilFront.failOp), nullptr},
    {GL_STENCIL_PASS_DEPTH_FAIL, kInt, 1, 0, AT(fragment.stencilFront.depthFailOp), nullptr},
    {GL_STENCIL_PASS_DEPTH_PASS, kInt, 1, 0, AT(fragment.stencilFront.depthPassOp), nullptr},
    {GL_STENCIL_REF, kInt, 1, 0, AT(fragment.stencilFront.ref), nullptr},
    {GL_STENCIL_WRITEMASK, kInt, 1, 0, AT(fragment.stencilFront.writeMask), nullptr},
    {GL_STENCIL_BACK_FUNC, kInt, 1, 0, AT(fragment.stencilBack.func), nullptr},
    {GL_STENCIL_BACK_FAIL, kInt, 1, 0, AT(fragment.stencilBack.failOp), nullptr},
    {GL_STENCIL_BACK_PASS_DEPTH_FAIL, kInt, 1, 0, AT(fragment.stencilBack.depthFailOp), nullptr},
    {GL_STENCIL_BACK_PASS_DEPTH_PASS, kInt, 1, 0, AT(fragment.stencilBack.depthPassOp), nullptr},
    {GL_STENCIL_BACK_REF, kInt, 1, 0, AT(fragment.stencilBack.ref), nullptr},
    {GL_STENCIL_BACK_VALUE_MASK, kInt, 1, 0, AT(fragment.stencilBack.valueMask), nullptr},
    {GL_STENCIL_BACK_WRITEMASK, kInt, 1, 0, AT(fragment.stencilBack.writeMask), nullptr},
    {GL_ALPHA_TEST_FUNC, kInt, 1, 0, AT(fragment.alphaFunc), nullptr},
    {GL_ALPHA_TEST_REF, kColor, 1, kGcQueryRowClamped, AT(fragment.alphaRef), nullptr},
    {GL_BLEND_SRC, kInt, 1, 0, AT(fragment.blendSrcRgb), nullptr},
    {GL_BLEND_SRC_RGB, kInt, 1, 0, AT(fragment.blendSrcRgb), nullptr},
    {GL_BLEND_DST, kInt, 1, 0, AT(fragment.blendDstRgb), nullptr},
    {GL_BLEND_DST_RGB, kInt, 1, 0, AT(fragment.blendDstRgb), nullptr},
    {GL_BLEND_SRC_ALPHA, kInt, 1, 0, AT(fragment.blendSrcAlpha), nullptr},
    {GL_BLEND_DST_ALPHA, kInt, 1, 0, AT(fragment.blendDstAlpha), nullptr},
    {GL_BLEND_EQUATION, kInt, 1, 0, AT(fragment.blendEquationRgb), nullptr},
    {GL_BLEND_EQUATION_ALPHA, kInt, 1, 0, AT(fragment.blendEquationAlpha), nullptr},
    {GL_LOGIC_OP_MODE, kInt, 1, 0, AT(fragment.logicOp), nullptr},
    {GL_BLEND_COLOR, kColor, 4, kGcQueryRowClamped, AT(fragment.blendColor), nullptr},
    {GL_DRAW_BUFFER, kInt, 1, 0, AT(drawBuffer), nullptr},
    {GL_READ_BUFFER, kInt, 1, 0, AT(readBuffer), nullptr},
    {GL_INDEX_CLEAR_VALUE, kFloat, 1, 0, AT(fragment.clearIndex), nullptr},
    {GL_INDEX_WRITEMASK, kInt, 1, 0, AT(colorIndexWriteMask), nullptr},
    {GL_COLOR_CLEAR_VALUE, kColor, 4, kGcQueryRowClamped, AT(fragment.clearColor), nullptr},
    {GL_COLOR_WRITEMASK, kBool, 4, 0, AT(fragment.colorMasks), nullptr},
    {GL_SAMPLE_COVERAGE_VALUE, kFloat, 1, 0, AT(fragment.sampleCoverageValue), nullptr},
    {GL_SAMPLE_COVERAGE_INVERT, kBool, 1, 0, AT(fragment.sampleCoverageInvert), nullptr},
    {GL_CLAMP_VERTEX_COLOR, kInt, 1, 0, AT(fragment.vertexClamp), nullptr},
    {GL_CLAMP_FRAGMENT_COLOR, kInt, 1, 0, AT(fragment.fragmentClamp), nullptr},
    {GL_CLAMP_READ_COLOR, kInt, 1, 0, AT(fragment.readClamp), nullptr},
    {GL_PRIMITIVE_RESTART_INDEX, kInt, 1, 0, AT(primitiveRestartIndex), nullptr},
    {GL_PERSPECTIVE_CORRECTION_HINT, kInt, 1, 0, AT(hints[0]), nullptr},
    {GL_POINT_SMOOTH_HINT, kInt, 1, 0, AT(hints[1]), nullptr},
    {GL_LINE_SMOOTH_HINT, kInt, 1, 0, AT(hints[2]), nullptr},
    {GL_POLYGON_SMOOTH_HINT, kInt, 1, 0, AT(hints[3]), nullptr},
    {GL_FOG_HINT, kInt, 1, 0, AT(hints[4]), nullptr},
    {GL_GENERATE_MIPMAP_HINT, kInt, 1, 0, AT(hints[5]), nullptr},
    {GL_TEXTURE_COMPRESSION_HINT, kInt, 1, 0, AT(hints[6]), nullptr},
    {GL_FRAGMENT_SHADER_DERIVATIVE_HINT, kInt, 1, 0, AT(derivativeHint), nullptr},

    // Pixel store, transfer and maps.
    {GL_UNPACK_SWAP_BYTES, kBool, 1, kGcQueryRowWordBooleans, AT(pixel.store.unpack.swapBytes), nullptr},
    {GL_UNPACK_LSB_FIRST, kBool, 1, kGcQueryRowWordBooleans, AT(pixel.store.unpack.lsbFirst), nullptr},
    {GL_PACK_SWAP_BYTES, kBool, 1, kGcQueryRowWordBooleans, AT(pixel.store.pack.swapBytes), nullptr},
    {GL_PACK_LSB_FIRST, kBool, 1, kGcQueryRowWordBooleans, AT(pixel.store.pack.lsbFirst), nullptr},
    {GL_MAP_COLOR, kBool, 1, 0, AT(pixel.transfer.mapColor), nullptr},
    {GL_MAP_STENCIL, kBool, 1, 0, AT(pixel.transfer.mapStencil), nullptr},
    {GL_UNPACK_ROW_LENGTH, kInt, 1, 0, AT(pixel.store.unpack.rowLength), nullptr},
    {GL_UNPACK_SKIP_ROWS, kInt, 1, 0, AT(pixel.store.unpack.skipRows), nullptr},
    {GL_UNPACK_SKIP_PIXELS, kInt, 1, 0, AT(pixel.store.unpack.skipPixels), nullptr},
    {GL_UNPACK_ALIGNMENT, kInt, 1, 0, AT(pixel.store.unpack.alignment), nullptr},
    {GL_UNPACK_SKIP_IMAGES, kInt, 1, 0, AT(pixel.store.unpack.skipImages), nullptr},
    {GL_UNPACK_IMAGE_HEIGHT, kInt, 1, 0, AT(pixel.store.unpack.imageHeight), nullptr},
    {GL_PACK_ROW_LENGTH, kInt, 1, 0, AT(pixel.store.pack.rowLength), nullptr},
    {GL_PACK_SKIP_ROWS, kInt, 1, 0, AT(pixel.store.pack.skipRows), nullptr},
    {GL_PACK_SKIP_PIXELS, kInt, 1, 0, AT(pixel.store.pack.skipPixels), nullptr},
    {GL_PACK_ALIGNMENT, kInt, 1, 0, AT(pixel.store.pack.alignment), nullptr},
    {GL_PACK_SKIP_IMAGES, kInt, 1, 0, AT(pixel.store.pack.skipImages), nullptr},
    {GL_PACK_IMAGE_HEIGHT, kInt, 1, 0, AT(pixel.store.pack.imageHeight), nullptr},
    {GL_INDEX_SHIFT, kInt, 1, 0, AT(pixel.transfer.indexShift), nullptr},
    {GL_INDEX_OFFSET, kInt, 1, 0, AT(pixel.transfer.indexOffset), nullptr},
    {GL_RED_SCALE, kFloat, 1, 0, AT(pixel.transfer.scale[0]), nullptr},
    {GL_GREEN_SCALE, kFloat, 1, 0, AT(pixel.transfer.scale[1]), nullptr},
    {GL_BLUE_SCALE, kFloat, 1, 0, AT(pixel.transfer.scale[2]), nullptr},
    {GL_ALPHA_SCALE, kFloat, 1, 0, AT(pixel.transfer.scale[3]), nullptr},
    {GL_DEPTH_SCALE, kFloat, 1, 0, AT(pixel.transfer.scale[4]), nullptr},
    {GL_RED_BIAS, kFloat, 1, 0, AT(pixel.transfer.bias[0]), nullptr},
    {GL_GREEN_BIAS, kFloat, 1, 0, AT(pixel.transfer.bias[1]), nullptr},
    {GL_BLUE_BIAS, kFloat, 1, 0, AT(pixel.transfer.bias[2]), nullptr},
    {GL_ALPHA_BIAS, kFloat, 1, 0, AT(pixel.transfer.bias[3]), nullptr},
    {GL_DEPTH_BIAS, kFloat, 1, 0, AT(pixel.transfer.bias[4]), nullptr},
    {GL_ZOOM_X, kFloat, 1, 0, AT(pixel.transfer.zoomX), nullptr},
    {GL_ZOOM_Y, kFloat, 1, 0, AT(pixel.transfer.zoomY), nullptr},
    {GL_POST_CONVOLUTION_RED_SCALE, kFloat, 1, 0, AT(pixel.transfer.postConvolutionScale[0]), nullptr},
    {GL_POST_CONVOLUTION_GREEN_SCALE, kFloat, 1, 0, AT(pixel.transfer.postConvolutionScale[1]), nullptr},
    {GL_POST_CONVOLUTION_BLUE_SCALE, kFloat, 1, 0, AT(pixel.transfer.postConvolutionScale[2]), nullptr},
    {GL_POST_CONVOLUTION_ALPHA_SCALE, kFloat, 1, 0, AT(pixel.transfer.postConvolutionScale[3]), nullptr},
    {GL_POST_CONVOLUTION_RED_BIAS, kFloat, 1, 0, AT(pixel.transfer.postConvolutionBias[0]), nullptr},
    {GL_POST_CONVOLUTION_GREEN_BIAS, kFloat, 1, 0, AT(pixel.transfer.postConvolutionBias[1]), nullptr},
    {GL_POST_CONVOLUTION_BLUE_BIAS, kFloat, 1, 0, AT(pixel.transfer.postConvolutionBias[2]), nullptr},
    {GL_POST_CONVOLUTION_ALPHA_BIAS, kFloat, 1, 0, AT(pixel.transfer.postConvolutionBias[3]), nullptr},
    {GL_POST_COLOR_MATRIX_RED_SCALE, kFloat, 1, 0, AT(pixel.transfer.postColorMatrixScale[0]), nullptr},
    {GL_POST_COLOR_MATRIX_GREEN_SCALE, kFloat, 1, 0, AT(pixel.transfer.postColorMatrixScale[1]), nullptr},
    {GL_POST_COLOR_MATRIX_BLUE_SCALE, kFloat, 1, 0, AT(pixel.transfer.postColorMatrixScale[2]), nullptr},
    {GL_POST_COLOR_MATRIX_ALPHA_SCALE, kFloat, 1, 0, AT(pixel.transfer.postColorMatrixScale[3]), nullptr},
    {GL_POST_COLOR_MATRIX_RED_BIAS, kFloat, 1, 0, AT(pixel.transfer.postColorMatrixBias[0]), nullptr},
    {GL_POST_COLOR_MATRIX_GREEN_BIAS, kFloat, 1, 0, AT(pixel.transfer.postColorMatrixBias[1]), nullptr},
    {GL_POST_COLOR_MATRIX_BLUE_BIAS, kFloat, 1, 0, AT(pixel.transfer.postColorMatrixBias[2]), nullptr},
    {GL_POST_COLOR_MATRIX_ALPHA_BIAS, kFloat, 1, 0, AT(pixel.transfer.postColorMatrixBias[3]), nullptr},
    {GL_PIXEL_MAP_I_TO_I_SIZE, kInt, 1, 0, AT(pixel.maps[0].count), nullptr},
    {GL_PIXEL_MAP_S_TO_S_SIZE, kInt, 1, 0, AT(pixel.maps[1].count), nullptr},
    {GL_PIXEL_MAP_I_TO_R_SIZE, kInt, 1, 0, AT(pixel.maps[2].count), nullptr},
    {GL_PIXEL_MAP_I_TO_G_SIZE, kInt, 1, 0, AT(pixel.maps[3].count), nullptr},
    {GL_PIXEL_MAP_I_TO_B_SIZE, kInt, 1, 0, AT(pixel.maps[4].count), nullptr},
    {GL_PIXEL_MAP_I_TO_A_SIZE, kInt, 1, 0, AT(pixel.maps[5].count), nullptr},
    {GL_PIXEL_MAP_R_TO_R_SIZE, kInt, 1, 0, AT(pixel.maps[6].count), nullptr},
    {GL_PIXEL_MAP_G_TO_G_SIZE, kInt, 1, 0, AT(pixel.maps[7].count), nullptr},
    {GL_PIXEL_MAP_B_TO_B_SIZE, kInt, 1, 0, AT(pixel.maps[8].count), nullptr},
    {GL_PIXEL_MAP_A_TO_A_SIZE, kInt, 1, 0, AT(pixel.maps[9].count), nullptr},

    // Selection, feedback and render mode.
    {GL_RENDER_MODE, kInt, 1, 0, AT(renderMode), nullptr},
    {GL_FEEDBACK_BUFFER_SIZE, kInt, 1, 0, AT(feedback.size), nullptr},
    {GL_FEEDBACK_BUFFER_TYPE, kInt, 1, 0, AT(feedback.type), nullptr},
    {GL_SELECTION_BUFFER_SIZE, kInt, 1, 0, AT(selection.size), nullptr},
    {GL_NAME_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // Unlike stackDepth() there is no + 1: top equal to base means an empty name stack and
       // reports 0.
       return v->i[0] = static_cast<int32_t>(gc->selection.nameStackTop - gc->selection.nameStackBase), true;
     }},

    // Attribute stacks.
    {GL_ATTRIB_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // Counts the pushed groups, so the depth is 0 before the first push. The client stack below
       // follows the same rule.
       return v->i[0] = static_cast<int32_t>(gc->attribStack.top - gc->attribStack.base), true;
     }},
    {GL_CLIENT_ATTRIB_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       return v->i[0] = static_cast<int32_t>(gc->clientAttribStack.top - gc->clientAttribStack.base), true;
     }},

    // Evaluator grids.
    {GL_MAP1_GRID_DOMAIN, kFloat, 2, 0, AT(evaluators.grid1.a), nullptr},
    {GL_MAP1_GRID_SEGMENTS, kInt, 1, 0, AT(evaluators.grid1.n), nullptr},
    {GL_MAP2_GRID_DOMAIN, kFloat, 4, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       const EvaluatorState& e = gc->evaluators;
       // The four values come from two separate grid records, so a single offset cannot describe
       // them. The order is both values of u, then both of v.
       v->f[0] = e.grid2u.a, v->f[1] = e.grid2u.b, v->f[2] = e.grid2v.a, v->f[3] = e.grid2v.b;
       return true;
     }},
    {GL_MAP2_GRID_SEGMENTS, kInt, 2, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // One segment count from each of the two grid records, u before v, which is why this row
       // also needs a function.
       return v->i[0] = gc->evaluators.grid2u.n, v->i[1] = gc->evaluators.grid2v.n, true;
     }},

    // Display lists.
    {GL_LIST_MODE, kInt, 1, 0, AT(listMode), nullptr},
    {GL_LIST_BASE, kInt, 1, 0, AT(dl.listBase), nullptr},
    {GL_LIST_INDEX, kInt, 1, 0, AT(dl.listName), nullptr},

    // Objects.
    {GL_ACTIVE_TEXTURE, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // The context keeps a zero-based unit while GL reports the enum: unit 3 is answered as
       // GL_TEXTURE3. A plain offset row would return the bare 3.
       return v->i[0] = static_cast<int32_t>(GL_TEXTURE0 + gc->activeTextureUnit), true;
     }},
    {GL_CLIENT_ACTIVE_TEXTURE, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // The client unit is a separate selector and may differ from the active unit, but it gets
       // the same conversion to an enum.
       return v->i[0] = static_cast<int32_t>(GL_TEXTURE0 + gc->clientActiveTexture), true;
     }},
#define ZT_TEXTURE_BINDING_ROW(pname, kind)                                               \
  {pname, kInt, 1, 0, 0, [](GlContext* gc, GcQueryValues* v) {                            \
     return v->i[0] = static_cast<int32_t>(gc->textureUnits[gc->activeTextureUnit].slots[kind].boundName), true; \
   }}
    ZT_TEXTURE_BINDING_ROW(GL_TEXTURE_BINDING_1D, kTexture1D),
    ZT_TEXTURE_BINDING_ROW(GL_TEXTURE_BINDING_2D, kTexture2D),
    ZT_TEXTURE_BINDING_ROW(GL_TEXTURE_BINDING_3D, kTexture3D),
    ZT_TEXTURE_BINDING_ROW(GL_TEXTURE_BINDING_CUBE_MAP, kTextureCubeMap),
    ZT_TEXTURE_BINDING_ROW(GL_TEXTURE_BINDING_RECTANGLE, kTextureRectangle),
    ZT_TEXTURE_BINDING_ROW(GL_TEXTURE_BINDING_1D_ARRAY, kTexture1DArray),
    ZT_TEXTURE_BINDING_ROW(GL_TEXTURE_BINDING_2D_ARRAY, kTexture2DArray),
    ZT_TEXTURE_BINDING_ROW(GL_TEXTURE_BINDING_BUFFER, kTextureBuffer),
#undef ZT_TEXTURE_BINDING_ROW
    {GL_ARRAY_BUFFER_BINDING, kInt, 1, 0, AT(arrayBufferBinding), nullptr},
    // The GLSL program in use (0: none).
    {GL_CURRENT_PROGRAM, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // The pointer is tested because no program need be in use; GL reports that case as name 0.
       return v->i[0] = gc->glslInUse.program ? static_cast<GLint>(gc->glslInUse.program->name) : 0, true;
     }},
    // Client arrays of the vertex array object in force.
#define ZT_CLIENT_ARRAY_ROW(pname) \
  {pname, kInt, 1, 0, 0, [](GlContext* gc, GcQueryValues* v) { return v->i[0] = gcClientArrayQuery(gc, pname), true; }}
    ZT_CLIENT_ARRAY_ROW(GL_VERTEX_ARRAY_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_ELEMENT_ARRAY_BUFFER_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_VERTEX_ARRAY_SIZE),
    ZT_CLIENT_ARRAY_ROW(GL_VERTEX_ARRAY_TYPE),
    ZT_CLIENT_ARRAY_ROW(GL_VERTEX_ARRAY_STRIDE),
    ZT_CLIENT_ARRAY_ROW(GL_VERTEX_ARRAY_BUFFER_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_NORMAL_ARRAY_TYPE),
    ZT_CLIENT_ARRAY_ROW(GL_NORMAL_ARRAY_STRIDE),
    ZT_CLIENT_ARRAY_ROW(GL_NORMAL_ARRAY_BUFFER_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_COLOR_ARRAY_SIZE),
    ZT_CLIENT_ARRAY_ROW(GL_COLOR_ARRAY_TYPE),
    ZT_CLIENT_ARRAY_ROW(GL_COLOR_ARRAY_STRIDE),
    ZT_CLIENT_ARRAY_ROW(GL_COLOR_ARRAY_BUFFER_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_SECONDARY_COLOR_ARRAY_SIZE),
    ZT_CLIENT_ARRAY_ROW(GL_SECONDARY_COLOR_ARRAY_TYPE),
    ZT_CLIENT_ARRAY_ROW(GL_SECONDARY_COLOR_ARRAY_STRIDE),
    ZT_CLIENT_ARRAY_ROW(GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_FOG_COORD_ARRAY_TYPE),
    ZT_CLIENT_ARRAY_ROW(GL_FOG_COORD_ARRAY_STRIDE),
    ZT_CLIENT_ARRAY_ROW(GL_FOG_COORD_ARRAY_BUFFER_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_EDGE_FLAG_ARRAY_STRIDE),
    ZT_CLIENT_ARRAY_ROW(GL_EDGE_FLAG_ARRAY_BUFFER_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_INDEX_ARRAY_TYPE),
    ZT_CLIENT_ARRAY_ROW(GL_INDEX_ARRAY_STRIDE),
    ZT_CLIENT_ARRAY_ROW(GL_INDEX_ARRAY_BUFFER_BINDING),
    ZT_CLIENT_ARRAY_ROW(GL_TEXTURE_COORD_ARRAY_SIZE),
    ZT_CLIENT_ARRAY_ROW(GL_TEXTURE_COORD_ARRAY_TYPE),
    ZT_CLIENT_ARRAY_ROW(GL_TEXTURE_COORD_ARRAY_STRIDE),
    ZT_CLIENT_ARRAY_ROW(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING),
#undef ZT_CLIENT_ARRAY_ROW
    {GL_PIXEL_PACK_BUFFER_BINDING, kInt, 1, 0, AT(pixel.store.packBufferBinding), nullptr},
    {GL_PIXEL_UNPACK_BUFFER_BINDING, kInt, 1, 0, AT(pixel.store.unpackBufferBinding), nullptr},
    {GL_DRAW_FRAMEBUFFER_BINDING, kInt, 1, 0, AT(drawFramebufferName), nullptr},
    {GL_READ_FRAMEBUFFER_BINDING, kInt, 1, 0, AT(readFramebufferName), nullptr},

    // Context, visual and framebuffer.
    {GL_MAJOR_VERSION, kInt, 1, 0, AT(attributes.majorVersion), nullptr},
    {GL_MINOR_VERSION, kInt, 1, 0, AT(attributes.minorVersion), nullptr},
    {GL_CONTEXT_FLAGS, kInt, 1, 0, AT(attributes.contextFlags), nullptr},
    {GL_NUM_EXTENSIONS, kInt, 1, 0, AT(limits.extensionCount), nullptr},
    {GL_RGBA_MODE, kBool, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->b[0] = 1, true; }},
    {GL_INDEX_MODE, kBool, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->b[0] = 0, true; }},
    {GL_STEREO, kBool, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->b[0] = 0, true; }},
    {GL_DOUBLEBUFFER, kBool, 1, kGcQueryRowWordBooleans, AT(visual.doubleBuffer), nullptr},
    {GL_AUX_BUFFERS, kInt, 1, 0, AT(visual.auxBuffers), nullptr},
    {GL_INDEX_BITS, kInt, 1, 0, AT(visual.colorBits), nullptr},
    {GL_ACCUM_RED_BITS, kInt, 1, 0, AT(visual.accumRedBits), nullptr},
    {GL_ACCUM_GREEN_BITS, kInt, 1, 0, AT(visual.accumGreenBits), nullptr},
    {GL_ACCUM_BLUE_BITS, kInt, 1, 0, AT(visual.accumBlueBits), nullptr},
    {GL_ACCUM_ALPHA_BITS, kInt, 1, 0, AT(visual.accumAlphaBits), nullptr},
    {GL_SAMPLE_BUFFERS, kInt, 1, 0, AT(visual.sampleBuffers), nullptr},
    {GL_SAMPLES, kInt, 1, 0, AT(visual.samples), nullptr},
    {GL_RGBA_FLOAT_MODE_ARB, kInt, 1, 0, AT(visual.floatMode), nullptr},
    {GL_RGBA_SIGNED_COMPONENTS_EXT, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 0, true; }},
    {GL_RED_BITS, kInt, 1, 0, 0, [](GlContext* gc, GcQueryValues* v) { return v->i[0] = channelBits(gc, GL_RED_BITS), true; }},
    {GL_GREEN_BITS, kInt, 1, 0, 0, [](GlContext* gc, GcQueryValues* v) { return v->i[0] = channelBits(gc, GL_GREEN_BITS), true; }},
    {GL_BLUE_BITS, kInt, 1, 0, 0, [](GlContext* gc, GcQueryValues* v) { return v->i[0] = channelBits(gc, GL_BLUE_BITS), true; }},
    {GL_ALPHA_BITS, kInt, 1, 0, 0, [](GlContext* gc, GcQueryValues* v) { return v->i[0] = channelBits(gc, GL_ALPHA_BITS), true; }},
    {GL_DEPTH_BITS, kInt, 1, 0, 0, [](GlContext* gc, GcQueryValues* v) { return v->i[0] = channelBits(gc, GL_DEPTH_BITS), true; }},
    {GL_STENCIL_BITS, kInt, 1, 0, 0, [](GlContext* gc, GcQueryValues* v) { return v->i[0] = channelBits(gc, GL_STENCIL_BITS), true; }},
    {GL_FRAMEBUFFER_SRGB_CAPABLE_EXT, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // As with the channel bits, a bound framebuffer object answers for itself and the visual
       // answers only for framebuffer name 0.
       return v->i[0] = gc->drawFramebufferName ? gcFramebufferSrgbCapable(gc) : static_cast<int32_t>(gc->visual.srgbCapable), true;
     }},

    // Constants.
    {GL_MAX_PROGRAM_MATRIX_STACK_DEPTH_ARB, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 16, true; }},
    {GL_MAX_PROGRAM_MATRICES_ARB, kInt, 1, 0, 0,
     [](GlContext*, GcQueryValues* v) { return v->i[0] = kMaxProgramMatrices, true; }},
    {GL_MAX_COLOR_ATTACHMENTS, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 8, true; }},
    {GL_NUM_FRAGMENT_REGISTERS_ATI, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 6, true; }},
    {GL_NUM_FRAGMENT_CONSTANTS_ATI, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 8, true; }},
    {GL_NUM_PASSES_ATI, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 2, true; }},
    {GL_NUM_INSTRUCTIONS_PER_PASS_ATI, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 8, true; }},
    {GL_NUM_INSTRUCTIONS_TOTAL_ATI, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 16, true; }},
    {GL_NUM_INPUT_INTERPOLATOR_COMPONENTS_ATI, kInt, 1, 0, 0,
     [](GlContext*, GcQueryValues* v) { return v->i[0] = 3, true; }},
    {GL_NUM_LOOPBACK_COMPONENTS_ATI, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 3, true; }},
    {GL_COLOR_ALPHA_PAIRING_ATI, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = 1, true; }},

    // Compressed texture formats, as the back end lists them.
    {GL_NUM_COMPRESSED_TEXTURE_FORMATS, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // Only the count is wanted, so no array is passed to the hook. A back end that does not set
       // the hook reports 0 formats.
       return v->i[0] = gc->hw.getImplementationValue ? gc->hw.getImplementationValue(gc, nullptr) : 0, true;
     }},
    {GL_COMPRESSED_TEXTURE_FORMATS, kInt, 0, 0, 0,
     [](GlContext* gc, GcQueryValues* v) {
       // The hook writes the formats directly into the gathered values and returns how many there
       // are. Without a hook nothing is written and the count is 0.
       const int32_t n = gc->hw.getImplementationValue
                             ? gc->hw.getImplementationValue(gc, reinterpret_cast<uint32_t*>(v->i))
                             : 0;
       // The row's own count is 0, so this assignment decides how many values runQuery() converts.
       // A negative result reports none, and a larger one than kGcQueryMaxValues is cut to it.
       v->count = n < 0 ? 0 : (n > kGcQueryMaxValues ? kGcQueryMaxValues : n);
       return true;
     }},

    // Limits.
    {GL_MAX_CLIP_PLANES, kInt, 1, 0, AT(limits.maxClipPlanes), nullptr},
    {GL_MAX_LIGHTS, kInt, 1, 0, AT(limits.maxLights), nullptr},
    {GL_MAX_VIEWPORT_DIMS, kInt, 2, 0, AT(limits.maxViewportWidth), nullptr},
    {GL_MAX_DRAW_BUFFERS, kInt, 1, 0, AT(limits.maxDrawBuffers), nullptr},
    {GL_MAX_TEXTURE_UNITS, kInt, 1, 0, AT(limits.maxTextureUnits), nullptr},
    {GL_MAX_VERTEX_ATTRIBS, kInt, 1, 0, AT(limits.maxVertexAttribs), nullptr},
    {GL_MAX_EVAL_ORDER, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = kGcMaxEvalOrder, true; }},
    {GL_MAX_ATTRIB_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext*, GcQueryValues* v) { return v->i[0] = kGcAttribStackDepth, true; }},
    {GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, kInt, 1, 0, 0,
     [](GlContext*, GcQueryValues* v) { return v->i[0] = kGcClientAttribStackDepth, true; }},
    {GL_MAX_NAME_STACK_DEPTH, kInt, 1, 0, AT(selection.maxDepthNames), nullptr},
    {GL_MAX_MODELVIEW_STACK_DEPTH, kInt, 1, 0, AT(limits.maxModelviewStackDepth), nullptr},
    {GL_MAX_PROJECTION_STACK_DEPTH, kInt, 1, 0, AT(limits.maxProjectionStackDepth), nullptr},
    {GL_MAX_TEXTURE_STACK_DEPTH, kInt, 1, 0, AT(limits.maxTextureStackDepth), nullptr},
    {GL_MAX_COLOR_MATRIX_STACK_DEPTH, kInt, 1, 0, AT(limits.maxColorMatrixStackDepth), nullptr},
    {GL_MAX_PIXEL_MAP_TABLE, kInt, 1, 0, 0, [](GlContext*, GcQueryValues* v) { return v->i[0] = kGcMaxPixelMapTable, true; }},
    {GL_POINT_SIZE_RANGE, kFloat, 2, 0, AT(limits.pointSizeRange), nullptr},
    {GL_ALIASED_POINT_SIZE_RANGE, kFloat, 2, 0, AT(limits.pointSizeRange), nullptr},
    {GL_LINE_WIDTH_RANGE, kFloat, 2, 0, AT(limits.lineWidthRange), nullptr},
    {GL_ALIASED_LINE_WIDTH_RANGE, kFloat, 2, 0, AT(limits.lineWidthRange), nullptr},
    {GL_LINE_WIDTH_GRANULARITY, kFloat, 1, 0, AT(limits.lineWidthGranularity), nullptr},
    // The back end's limits (implementation limits record).
    {GL_MAX_TEXTURE_LOD_BIAS, kInt, 1, 0, AT(limits.maxTextureLodBias), nullptr},
    {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, kFloat, 1, 0, AT(limits.maxTextureMaxAnisotropy), nullptr},
    {GL_MAX_TEXTURE_COORDS, kInt, 1, 0, AT(limits.maxTextureCoords), nullptr},
    {GL_MAX_TEXTURE_SIZE, kInt, 1, 0, AT(limits.maxTextureSize), nullptr},
    {GL_MAX_3D_TEXTURE_SIZE, kInt, 1, 0, AT(limits.max3dTextureSize), nullptr},
    {GL_MAX_RECTANGLE_TEXTURE_SIZE, kInt, 1, 0, AT(limits.maxRectangleTextureSize), nullptr},
    {GL_MAX_CUBE_MAP_TEXTURE_SIZE, kInt, 1, 0, AT(limits.maxCubeMapTextureSize), nullptr},
    {GL_MAX_ARRAY_TEXTURE_LAYERS, kInt, 1, 0, AT(limits.maxArrayTextureLayers), nullptr},
    {GL_MAX_TEXTURE_BUFFER_SIZE, kInt, 1, 0, AT(limits.maxTextureBufferSize), nullptr},
    {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, kInt, 1, 0, AT(limits.maxVertexTextureImageUnits), nullptr},
    {GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, kInt, 1, 0, AT(limits.maxGeometryTextureImageUnits), nullptr},
    {GL_MAX_TEXTURE_IMAGE_UNITS, kInt, 1, 0, AT(limits.maxTextureImageUnits), nullptr},
    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, kInt, 1, 0, AT(limits.maxCombinedTextureImageUnits), nullptr},
    {GL_MIN_PROGRAM_TEXEL_OFFSET, kInt, 1, 0, AT(limits.minProgramTexelOffset), nullptr},
    {GL_MAX_PROGRAM_TEXEL_OFFSET, kInt, 1, 0, AT(limits.maxProgramTexelOffset), nullptr},
    {GL_MAX_GEOMETRY_VARYING_COMPONENTS_ARB, kInt, 1, 0, AT(limits.maxGeometryVaryingComponents), nullptr},
    {GL_MAX_VERTEX_VARYING_COMPONENTS_ARB, kInt, 1, 0, AT(limits.maxVertexVaryingComponents), nullptr},
    {GL_MAX_VARYING_COMPONENTS, kInt, 1, 0, AT(limits.maxVaryingComponents), nullptr},
    {GL_MAX_GEOMETRY_UNIFORM_COMPONENTS, kInt, 1, 0, AT(limits.maxGeometryUniformComponents), nullptr},
    {GL_MAX_GEOMETRY_OUTPUT_VERTICES, kInt, 1, 0, AT(limits.maxGeometryOutputVertices), nullptr},
    {GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS, kInt, 1, 0, AT(limits.maxGeometryTotalOutputComponents), nullptr},
    {GL_MAX_VERTEX_UNIFORM_COMPONENTS, kInt, 1, 0, AT(limits.maxVertexUniformComponents), nullptr},
    {GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, kInt, 1, 0, AT(limits.maxFragmentUniformComponents), nullptr},
    {GL_MAX_VERTEX_BINDABLE_UNIFORMS_EXT, kInt, 1, 0, AT(limits.maxVertexBindableUniforms), nullptr},
    {GL_MAX_FRAGMENT_BINDABLE_UNIFORMS_EXT, kInt, 1, 0, AT(limits.maxFragmentBindableUniforms), nullptr},
    {GL_MAX_GEOMETRY_BINDABLE_UNIFORMS_EXT, kInt, 1, 0, AT(limits.maxGeometryBindableUniforms), nullptr},
    {GL_MAX_BINDABLE_UNIFORM_SIZE_EXT, kInt, 1, 0, AT(limits.maxBindableUniformSize), nullptr},
    {GL_MAX_VERTEX_UNIFORM_BLOCKS, kInt, 1, 0, AT(limits.maxVertexUniformBlocks), nullptr},
    {GL_MAX_GEOMETRY_UNIFORM_BLOCKS, kInt, 1, 0, AT(limits.maxGeometryUniformBlocks), nullptr},
    {GL_MAX_FRAGMENT_UNIFORM_BLOCKS, kInt, 1, 0, AT(limits.maxFragmentUniformBlocks), nullptr},
    {GL_MAX_COMBINED_UNIFORM_BLOCKS, kInt, 1, 0, AT(limits.maxCombinedUniformBlocks), nullptr},
    {GL_MAX_UNIFORM_BUFFER_BINDINGS, kInt, 1, 0, AT(limits.maxUniformBufferBindings), nullptr},
    {GL_MAX_UNIFORM_BLOCK_SIZE, kInt, 1, 0, AT(limits.maxUniformBlockSize), nullptr},
    {GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, kInt, 1, 0, AT(limits.maxCombinedVertexUniformComponents), nullptr},
    {GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS, kInt, 1, 0, AT(limits.maxCombinedGeometryUniformComponents), nullptr},
    {GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, kInt, 1, 0, AT(limits.maxCombinedFragmentUniformComponents), nullptr},
    {GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, kInt, 1, 0, AT(limits.uniformBufferOffsetAlignment), nullptr},
    {GL_SUBPIXEL_BITS, kInt, 1, 0, AT(limits.subpixelBits), nullptr},
    {GL_MAX_LIST_NESTING, kInt, 1, 0, AT(limits.maxListNesting), nullptr},
    {GL_MAX_RENDERBUFFER_SIZE, kInt, 1, 0, AT(limits.maxRenderbufferSize), nullptr},
    {GL_MAX_SAMPLES, kInt, 1, 0, AT(limits.maxSamples), nullptr},
    {GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS, kInt, 1, 0, AT(limits.maxTransformFeedbackInterleavedComponents), nullptr},
    {GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS, kInt, 1, 0, AT(limits.maxTransformFeedbackSeparateComponents), nullptr},
    {GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, kInt, 1, 0, AT(limits.maxTransformFeedbackSeparateAttribs), nullptr},
    {GL_MAX_ELEMENTS_VERTICES, kInt, 1, 0, AT(limits.maxElementsVertices), nullptr},
    {GL_MAX_ELEMENTS_INDICES, kInt, 1, 0, AT(limits.maxElementsIndices), nullptr},

    // Enables with a flag of their own.
    {GL_MULTISAMPLE, kBool, 1, 0, AT(enables.multisample), nullptr},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, kBool, 1, 0, AT(enables.sampleAlphaToCoverage), nullptr},
    {GL_SAMPLE_ALPHA_TO_ONE, kBool, 1, 0, AT(enables.sampleAlphaToOne), nullptr},
    {GL_SAMPLE_COVERAGE, kBool, 1, 0, AT(enables.sampleCoverage), nullptr},
    {GL_FRAMEBUFFER_SRGB, kInt, 1, 0, 0,
     [](GlContext* gc, GcQueryValues* v) { return v->i[0] = gc->enables.framebufferSrgb, true; }},
};

// Capabilities answered as glIsEnabled answers them.
constexpr GLenum kEnableCaps[] = {
    GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_LINE_STIPPLE, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_CULL_FACE,
    GL_LIGHTING, GL_COLOR_MATERIAL, GL_FOG, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_NORMALIZE, GL_ALPHA_TEST, GL_DITHER,
    GL_BLEND, GL_INDEX_LOGIC_OP, GL_COLOR_LOGIC_OP, GL_SCISSOR_TEST, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
    GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q, GL_AUTO_NORMAL, GL_MAP1_COLOR_4, GL_MAP1_INDEX, GL_MAP1_NORMAL,
    GL_MAP1_TEXTURE_COORD_1, GL_MAP1_TEXTURE_COORD_2, GL_MAP1_TEXTURE_COORD_3, GL_MAP1_TEXTURE_COORD_4,
    GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_4, GL_MAP2_COLOR_4, GL_MAP2_INDEX, GL_MAP2_NORMAL, GL_MAP2_TEXTURE_COORD_1,
    GL_MAP2_TEXTURE_COORD_2, GL_MAP2_TEXTURE_COORD_3, GL_MAP2_TEXTURE_COORD_4, GL_MAP2_VERTEX_3, GL_MAP2_VERTEX_4,
    GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE_ARB,
    GL_POLYGON_OFFSET_POINT, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_FILL, GL_CLIP_PLANE0, GL_CLIP_PLANE1,
    GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5, GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3,
    GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7, GL_CONVOLUTION_1D, GL_CONVOLUTION_2D, GL_SEPARABLE_2D,
    GL_HISTOGRAM, GL_MINMAX, GL_RESCALE_NORMAL, GL_COLOR_TABLE, GL_POST_CONVOLUTION_COLOR_TABLE,
    GL_POST_COLOR_MATRIX_COLOR_TABLE, GL_COLOR_SUM, GL_VERTEX_PROGRAM_ARB, GL_VERTEX_PROGRAM_POINT_SIZE,
    GL_VERTEX_PROGRAM_TWO_SIDE, GL_VERTEX_SHADER_EXT, GL_FRAGMENT_PROGRAM_ARB, GL_FRAGMENT_SHADER_ATI,
    GL_POINT_SPRITE, GL_DEPTH_BOUNDS_TEST_EXT,
    GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY,
    GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY,
};

// Markers of the generated rows; gather() answers them.
bool gatherEnable(GlContext*, GcQueryValues*) { return true; }
// gather() recognises generated rows by comparing row.gather with this function and gatherEnable,
// so it does not call them and their addresses must stay distinct. Being non-null also matters: it
// keeps these integer rows with offset 0 out of the direct copy in runQuery(), which would
// otherwise return the first bytes of the context.
bool gatherDrawBuffer(GlContext*, GcQueryValues*) { return true; }

// The three counts are derived from their sources, so adding a row or a capability resizes the
// whole table without further edits.
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);
constexpr int kEnableCount = sizeof(kEnableCaps) / sizeof(kEnableCaps[0]);
// 0x8834 - 0x8825 + 1 gives 16 rows, however many draw buffers the context really keeps; gather()
// deals with the surplus.
constexpr int kDrawBufferRows = kDrawBuffer15 - kDrawBuffer0 + 1;
constexpr int kTableSize = kRowCount + kEnableCount + kDrawBufferRows;

// Every pname is below 0x10000. The index finds a row in two steps: the
// pname's high byte selects a page of 256 slots (page 0 is empty), and the
// low byte a slot that holds the row's position + 1 (0: no row).
constexpr uint32_t kPnameLimit = 0x10000;

// Counts the index pages buildTable() will need, before the table type that depends on the number
// exists. It must visit the same three pname sources as buildTable(), or the slot array would have
// the wrong size.
constexpr int countPages() {
  // Indexed by the pname's high byte. A pname of 0x10000 or more would index past the end, which
  // constant evaluation turns into a compile error.
  bool used[256] = {};
  // Starts at 1 for the shared empty page 0, to which all unused high bytes lead.
  int pages = 1;
  auto take = [&](uint32_t pname) {
    // Pnames with the same high byte share a page: 0x0B00 and 0x0B01 add one page together, not
    // two.
    if (!used[pname >> 8]) ++pages;
    used[pname >> 8] = true;
  };
  for (const GcQueryRow& r : kRows) take(r.pname);
  for (GLenum cap : kEnableCaps) take(cap);
  for (uint32_t p = kDrawBuffer0; p <= kDrawBuffer15; ++p) take(p);
  return pages;
}
constexpr int kIndexPages = countPages();

// The rows plus their two-step index in one constant object. The narrow types hold because
// tableIsSound() limits the page count to 255 and the row count to less than 0xFFFF.
struct QueryTable {
  GcQueryRow rows[kTableSize];  // sorted by pname
  uint8_t page[kPnameLimit >> 8];
  uint16_t slot[kIndexPages][256];
};

// Runs entirely at compile time: collect the rows, sort them, then number them. The index must
// come last, since its slots store positions that sorting would change.
constexpr QueryTable buildTable() {
  // The zero initialisation carries meaning: a zero page byte leads to the empty page and a zero
  // slot means no row.
  QueryTable t = {};
  int n = 0;
  for (const GcQueryRow& r : kRows) t.rows[n++] = r;
  // Capabilities become one-value boolean rows. The offset is unused, since gather() asks
  // imIsEnabled() by pname.
  for (GLenum cap : kEnableCaps) t.rows[n++] = {cap, kBool, 1, 0, 0, gatherEnable};
  for (int i = 0; i < kDrawBufferRows; ++i)
    t.rows[n++] = {kDrawBuffer0 + static_cast<uint32_t>(i), kInt, 1, 0, 0, gatherDrawBuffer};
  // Sorting puts equal pnames next to each other, which lets tableIsSound() find duplicates by
  // comparing neighbours only.
  std::sort(t.rows, t.rows + n, [](const GcQueryRow& a, const GcQueryRow& b) { return a.pname < b.pname; });
  // Page numbers are handed out from 1, because 0 in the page array means that no row has this
  // high byte.
  int pages = 1;
  for (int k = 0; k < n; ++k) {
    const uint32_t pname = t.rows[k].pname;
    // The first row met with a given high byte opens its page; later rows with that byte reuse it.
    // The number of pages opened plus the empty one equals kIndexPages.
    if (t.page[pname >> 8] == 0) t.page[pname >> 8] = static_cast<uint8_t>(pages++);
    // The position is stored plus one so that 0 can stand for no row: the row at position 0 is
    // stored as 1.
    t.slot[t.page[pname >> 8]][pname & 0xFF] = static_cast<uint16_t>(k + 1);
  }
  return t;
}

// A compile-time constant, so lookups need no initialisation at run time and no locking.
constexpr QueryTable kTable = buildTable();

// Compile-time check of what gcFindQueryRow() relies on. A duplicate or oversized pname in any of
// the three sources stops the build at the assertion below.
constexpr bool tableIsSound() {
  // Keeps page numbers within uint8_t and position + 1 within uint16_t.
  if (kIndexPages > 255 || kTableSize >= 0xFFFF) return false;
  for (int k = 0; k < kTableSize; ++k) {
    const uint32_t pname = kTable.rows[k].pname;
    // Strictly ascending order proves uniqueness. With a duplicate, the later row would overwrite
    // the earlier one's slot and the earlier one could not be found.
    if (pname >= kPnameLimit || (k > 0 && kTable.rows[k - 1].pname >= pname)) return false;  // each pname once
  }
  return true;
}
static_assert(tableIsSound(), "query pnames are 16-bit and unique");

// Gathers the values of a row; false when the query was refused.
bool gather(GlContext* gc, const GcQueryRow& row, bool clamped, GcQueryValues* v) {
  // Set before any gather function runs, so that a row whose length is known only at run time can
  // replace it, as the compressed format list does.
  v->count = row.count;
  if (row.gather == gatherEnable) {
    // Goes through the glIsEnabled path rather than a field, so that both ways of asking give the
    // same answer.
    v->b[0] = imIsEnabled(row.pname);
    return true;
  }
  if (row.gather == gatherDrawBuffer) {
    // The generated pnames are consecutive, so the difference is the buffer number: 0x8827 gives
    // 2.
    const uint32_t i = row.pname - kDrawBuffer0;
    // There are 16 pnames, and a buffer number the context does not keep is answered with 0, which
    // is GL_NONE, instead of reading past the array.
    v->i[0] = i < kGcDrawBuffers ? static_cast<int32_t>(gc->fragment.drawBuffers[i]) : 0;
    return true;
  }
  if (row.gather) {
    // The row's function has already recorded its error; false only tells runQuery() to stop
    // without writing output.
    if (!row.gather(gc, v)) return false;
  } else {
    // Plain rows are read as raw bytes at the offset from the start of the context.
    const unsigned char* at = reinterpret_cast<const unsigned char*>(gc) + row.offset;
    // Some flags are kept as 32-bit words and others as bytes. The row flag has to match the
    // field: read as bytes, a word holding 256 would look false on a little-endian machine.
    if (row.kind == kBool && (row.flags & kGcQueryRowWordBooleans)) {
      for (int k = 0; k < row.count; ++k) {
        uint32_t word;
        // memcpy reads the word without assuming anything about alignment or the field's declared
        // type.
        std::memcpy(&word, at + 4 * k, 4);
        v->b[k] = word != 0;
      }
    } else if (row.kind == kBool) {
      // Any non-zero byte becomes 1, so the gathered booleans hold only 0 or 1.
      for (int k = 0; k < row.count; ++k) v->b[k] = at[k] != 0;
    } else {
      // Copies floats as well as integers bit for bit. The i, f and b views of the gathered values
      // share storage, and the kind decides later how the bytes are read.
      std::memcpy(v->i, at, static_cast<size_t>(row.count) * 4);
    }
  }
  // Clamping works on the float view, so the flag belongs only on rows with float or colour
  // values. 1.5 becomes 1.0 and -0.2 becomes 0.0; a NaN fails both comparisons and passes
  // unchanged.
  if ((row.flags & kGcQueryRowClamped) && clamped)
    for (int k = 0; k < v->count; ++k) v->f[k] = v->f[k] > 1.0f ? 1.0f : (v->f[k] < 0.0f ? 0.0f : v->f[k]);
  return true;
}

// Steps after the entry checks: flush, pending values, clamping, lookup,
// gathering and conversion.
void runQuery(GlContext* gc, GLenum pname, void* out, uint32_t outputType) {
  // Comes before the lookup, so even a query with an unknown pname flushes the deferred work.
  gcFlushDeferred(gc);
  // The rows read context fields directly, so values still pending in the batch must be stored
  // there first; otherwise a query such as GL_CURRENT_COLOR could return an older value.
  if (gc->batch.pendingStateFlags != 0) vcApplyPendingCurrentValues(gc);
  const GcQueryRow* row = gcFindQueryRow(pname);
  // An unknown pname records GL_INVALID_ENUM and leaves the caller's buffer as it was.
  if (!row) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Integers of the context read as integers are copied as they are.
  if (!row->gather && row->kind == kGcQuerySourceInteger && outputType == kGcQueryOutputInteger &&
      !(row->flags & kGcQueryRowClamped)) {
    // Source and output are both 32-bit integers here, so gathering and converting would change
    // nothing. Rows with a gather function must not reach this copy, because their offset is only
    // a placeholder.
    std::memcpy(out, reinterpret_cast<const unsigned char*>(gc) + row->offset, static_cast<size_t>(row->count) * 4);
    return;
  }
  // Only a clamped row asks whether colours are clamped.
  const bool clamped = (row->flags & kGcQueryRowClamped) && gcIsFragmentColorClamped(gc);
  // Not initialised on purpose of cost or otherwise relevant to readers: only the first
  // values.count entries may be read after gather() succeeds.
  GcQueryValues values;  // gather writes the count values it reports
  // A refused query ends here with its error recorded and the output untouched.
  if (!gather(gc, *row, clamped, &values)) return;
  // values.count is used rather than row->count, since a gather function may have changed it. The
  // i view serves as the start of the data for every kind.
  gcConvertQueryValues(values.i, out, row->kind, values.count, outputType);
}

bool inSet(GLenum pname, const GLenum* set, int n) {
  // With n = 0 the set is not read, so a null set is allowed; imGetDoublev relies on this.
  for (int k = 0; k < n; ++k)
    if (set[k] == pname) return true;
  return false;
}

// Forward-compatible rejection sets.
const GLenum kRejectInteger[] = {GL_CURRENT_RASTER_INDEX, GL_RED_BITS,   GL_GREEN_BITS,   GL_BLUE_BITS,
                                 GL_ALPHA_BITS,           GL_DEPTH_BITS, GL_STENCIL_BITS, GL_MAX_TEXTURE_UNITS};
// Each set belongs to one entry point, which passes its length as a literal number. Adding an
// entry here means changing the 2 in imGetBooleanv as well.
const GLenum kRejectBoolean[] = {GL_CURRENT_RASTER_POSITION_VALID, GL_EDGE_FLAG};
// Used by imGetFloatv, which passes the length 10; keep the two in step.
const GLenum kRejectFloat[] = {GL_CURRENT_COLOR,
                               GL_CURRENT_NORMAL,
                               GL_CURRENT_TEXTURE_COORDS,
                               GL_CURRENT_RASTER_COLOR,
                               GL_CURRENT_RASTER_TEXTURE_COORDS,
                               GL_CURRENT_RASTER_POSITION,
                               GL_CURRENT_RASTER_DISTANCE,
                               kFogCoordPname,
                               GL_CURRENT_SECONDARY_COLOR,
                               GL_CURRENT_RASTER_SECONDARY_COLOR};

// Entry of the four plain queries; the context when the query goes on.
GlContext* enterPlain(GLenum pname, const GLenum* reject, int rejectCount) {
  // Checks that need no context state beyond the current mode come first, so a refused call
  // neither flushes nor applies pending values.
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  // Applies only to forward-compatible contexts. The refusal records GL_INVALID_VALUE, whereas a
  // pname missing from the table gives GL_INVALID_ENUM later in runQuery().
  if (gc->forwardCompatible && inSet(pname, reject, rejectCount)) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  return gc;
}

// The indexed pnames of glGetBooleani_v / glGetIntegeri_v: true when the
// pname was one of them (answered or refused).
bool indexedQuery(GlContext* gc, GLenum target, GLuint index, uint8_t* flags) {
  // Any other target returns false, and the callers then answer it as a plain query that ignores
  // the index.
  if (target != GL_BLEND && target != GL_COLOR_WRITEMASK) return false;
  // Returns true because the query has been dealt with, but flags stays unwritten. The callers
  // therefore test the index again before they convert anything.
  if (index >= kGcDrawBuffers) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return true;
  }
  if (target == GL_BLEND) {
    // One flag per draw buffer, so only flags[0] is set and the callers convert a single value.
    flags[0] = gc->enables.blend[index] != 0;
    return true;
  }
  // The colour masks are read straight from the context, so pending values are applied first, as
  // runQuery() does for the plain queries.
  if (gc->batch.pendingStateFlags != 0) vcApplyPendingCurrentValues(gc);
  // Red, green, blue and alpha masks of one draw buffer, reduced to 0 or 1.
  for (int k = 0; k < 4; ++k) flags[k] = gc->fragment.colorMasks[index][k] != 0;
  return true;
}

}  // namespace

// Constant-time lookup with two array reads. Returns null for a pname without a row; a returned
// row lies in the constant table, so it stays valid and must not be freed.
const GcQueryRow* gcFindQueryRow(uint32_t pname) {
  // Must precede the lookup: pname >> 8 would otherwise run past the 256 page entries.
  if (pname >= kPnameLimit) return nullptr;
  // For 0x8825 the high byte 0x88 selects the page and the low byte 0x25 the slot. A high byte
  // without rows selects page 0, whose slots are all 0, so no separate test is needed.
  const uint16_t k = kTable.slot[kTable.page[pname >> 8]][pname & 0xFF];
  // Undoes the + 1 of buildTable(): slot value 1 is the row at position 0.
  return k ? &kTable.rows[k - 1] : nullptr;
}

const GcQueryRow* gcQueryRows(int* count) {
  *count = kTableSize;
  // The rows are in ascending pname order and include the generated ones for capabilities and draw
  // buffers, whose gather functions are only markers.
  return kTable.rows;
}

// Converts each value into a double, a GLint and a boolean, then writes the one the output type
// asks for. The source must hold count elements of its kind (one byte each for booleans, four
// otherwise) and out must have room for count elements of the output type. A count of 0 writes
// nothing.
void gcConvertQueryValues(const void* source, void* out, uint32_t sourceKind, int32_t count, uint32_t outputType) {
  for (int32_t k = 0; k < count; ++k) {
    double d = 0.0;       // the value as a double (exact for every kind)
    int32_t asInt = 0;    // the value as GLint
    bool asBool = false;  // the value as GLboolean
    switch (sourceKind) {
      case kGcQuerySourceFloat: {
        const float x = static_cast<const float*>(source)[k];
        d = x;
        // Plain floats round to the nearest integer, so a line width of 2.5 reads as 3.
        asInt = floatToInt(x);
        // Any value other than zero is true, a NaN included; -0.0 equals 0.0 and is false.
        asBool = x != 0.0f || x != x;
        break;
      }
      case kGcQuerySourceInteger: {
        // Context fields are read as signed here: a stored 0xFFFFFFFF is -1 and reads as -1.0
        // through glGetFloatv.
        const int32_t x = static_cast<const int32_t*>(source)[k];
        // A double holds every int32_t exactly, so glGetDoublev loses nothing. A float output may:
        // 16777217 is written as 16777216.
        d = x;
        asInt = x;
        asBool = x != 0;
        break;
      }
      case kGcQuerySourceBoolean: {
        // Booleans are read one byte at a time, unlike the other kinds, and become exactly 0 or 1
        // in every output type.
        const bool x = static_cast<const uint8_t*>(source)[k] != 0;
        d = x ? 1.0 : 0.0;
        asInt = x ? 1 : 0;
        asBool = x;
        break;
      }
      // The colour kind. It differs from the float case only in the integer result, which spreads
      // [-1, 1] over the whole GLint range: 1.0 gives 2147483647, where a plain float gives 1.
      default: {
        const float x = static_cast<const float*>(source)[k];
        d = x;
        asInt = colorToInt(x);
        asBool = x != 0.0f || x != x;
        break;
      }
    }
    switch (outputType) {
      case kGcQueryOutputFloat: static_cast<GLfloat*>(out)[k] = static_cast<GLfloat>(d); break;
      case kGcQueryOutputDouble: static_cast<GLdouble*>(out)[k] = d; break;
      case kGcQueryOutputInteger: static_cast<GLint*>(out)[k] = asInt; break;
      // The default is the boolean output, written as GL_TRUE or GL_FALSE whatever the size of the
      // source value: 0.25 becomes GL_TRUE.
      default: static_cast<GLboolean*>(out)[k] = asBool ? GL_TRUE : GL_FALSE; break;
    }
  }
}

// Decides whether the rows marked as clamped, such as the blend and fog colours, are limited to
// [0, 1] when queried. The result depends on the draw framebuffer as well as on the clamp setting.
bool gcIsFragmentColorClamped(const GlContext* gc) {
  bool integer = false;
  // The visual describes the window-system framebuffer; for a framebuffer object the next line
  // lets the attachments supply both kinds.
  bool floating = gc->visual.floatMode != 0;
  if (gc->drawFramebufferName != 0) gcFramebufferColorKinds(gc, &integer, &floating);
  // Integer colour buffers are exempt from clamping, so this test comes before the clamp setting
  // and overrides even GL_TRUE.
  if (integer) return false;
  // GL_FIXED_ONLY clamps only while the colour buffer is not floating-point. It has to be tested
  // before the last line, where it would count as plain true.
  if (gc->fragment.fragmentClamp == GL_FIXED_ONLY) return !floating;
  return gc->fragment.fragmentClamp != GL_FALSE;
}

void imGetBooleanv(GLenum pname, GLboolean* params) {
  // The count must equal the length of kRejectBoolean. A null context from enterPlain() means the
  // call was refused, and params is left alone.
  GlContext* gc = enterPlain(pname, kRejectBoolean, 2);
  if (gc) runQuery(gc, pname, params, kGcQueryOutputBoolean);
}

void imGetIntegerv(GLenum pname, GLint* params) {
  // Integer output is the one type that can take the direct copy in runQuery(). The 8 is the
  // length of kRejectInteger.
  GlContext* gc = enterPlain(pname, kRejectInteger, 8);
  if (gc) runQuery(gc, pname, params, kGcQueryOutputInteger);
}

void imGetFloatv(GLenum pname, GLfloat* params) {
  // The 10 is the length of kRejectFloat. Integer values go through a double and are then rounded
  // to float.
  GlContext* gc = enterPlain(pname, kRejectFloat, 10);
  if (gc) runQuery(gc, pname, params, kGcQueryOutputFloat);
}

void imGetDoublev(GLenum pname, GLdouble* params) {
  // There is no rejection set for doubles, so a forward-compatible context refuses nothing here
  // that the table can answer.
  GlContext* gc = enterPlain(pname, nullptr, 0);
  if (gc) runQuery(gc, pname, params, kGcQueryOutputDouble);
}

void imGetBooleani_v(GLenum target, GLuint index, GLboolean* data) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Filled by indexedQuery() only for a valid index: one entry for GL_BLEND, four for
  // GL_COLOR_WRITEMASK.
  uint8_t flags[4];
  if (indexedQuery(gc, target, index, flags)) {
    // Separates answered from refused queries, since indexedQuery() returns true for both. Without
    // the test an out-of-range index would convert uninitialised flags.
    if (index < kGcDrawBuffers)
      gcConvertQueryValues(flags, data, kGcQuerySourceBoolean, target == GL_BLEND ? 1 : 4, kGcQueryOutputBoolean);
    return;
  }
  // Other targets are answered like glGetBooleanv and the index has no effect. The
  // forward-compatible rejection of enterPlain() is not applied on this path.
  runQuery(gc, target, data, kGcQueryOutputBoolean);
}

// Same path as imGetBooleani_v with integer output: data receives one GLint for GL_BLEND and four
// for GL_COLOR_WRITEMASK, each 0 or 1.
void imGetIntegeri_v(GLenum target, GLuint index, GLint* data) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  uint8_t flags[4];
  if (indexedQuery(gc, target, index, flags)) {
    // A refused index has its error recorded already, so data stays as the caller left it.
    if (index < kGcDrawBuffers)
      gcConvertQueryValues(flags, data, kGcQuerySourceBoolean, target == GL_BLEND ? 1 : 4, kGcQueryOutputInteger);
    return;
  }
  // The target is looked up as an ordinary pname, so one without a row ends with GL_INVALID_ENUM.
  runQuery(gc, target, data, kGcQueryOutputInteger);
}

}  // namespace zticd
