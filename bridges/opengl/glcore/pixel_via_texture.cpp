// glDrawPixels and glCopyPixels as a quad textured on unit 7: the rectangle
// goes into the context's private texture (uploaded from the application's
// memory or copied from the read buffer) and is drawn through the context's
// own GL entry points at the raster position, with the application's state
// pushed around it and its error state left as it was.
#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/dirty_state.h"
#include "glcore/enables.h"
#include "glcore/pixel_ops.h"
#include "glcore/raster_position.h"
#include "globjects/texture_objects.h"

namespace zticd {

namespace {

// Current, polygon, polygon stipple, lighting, viewport, transform, enable
// and texture groups.
constexpr GLbitfield kPixelPathAttribs = 0x43859;
constexpr uint32_t kPixelPathUnit = 7;
constexpr int32_t kTexture2DKind = 1;
constexpr GLenum kMatrices[3] = {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION};

// The entry of a slot in the copy in force.
#define ZT_GL(Name) gcActiveEntryAs<GlFn##Name*>(gc, kGlSlot##Name)

bool unitEnabled(const GlContext* gc, uint32_t unit) {
  const TextureUnitEnables& u = gc->enables.units[unit];
  return u.texture1D || u.texture2D || u.texture3D || u.textureCubeMap || u.textureRectangle;
}

// Unit 7 has a target of its own enabled, or a program replaces the fixed
// pipeline the quad relies on, or another unit textures.
bool pathUnavailable(const GlContext* gc) {
  // The quad's unit 7 replaces the colour the units before it made, while
  // the rectangle's colours must be textured by those units in turn: a
  // textured rectangle takes the ordinary path.
  for (uint32_t unit = 0; unit <= kPixelPathUnit; ++unit)
    if (unitEnabled(gc, unit)) return true;
  const EnableGroup& e = gc->enables;
  if (e.vertexProgram || e.vertexShaderExt || e.fragmentProgram || e.fragmentShaderAti) return true;
  const GlslInUse& g = gc->glslInUse;
  return g.hasVertexShader || g.hasGeometryShader || g.hasFragmentShader;
}

// Both faces filled, as glPolygonMode (GL_FRONT_AND_BACK, GL_FILL) leaves
// them, without the entry's checks.
void fillBothFaces(GlContext* gc) {
  gcFlushDeferred(gc);
  gc->polygonFrontMode = GL_FILL;
  gc->polygonBackMode = GL_FILL;
  gc->bothFacesFilled = 1;
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PolygonMode);
  gcInvalidateArrayPaths(gc);
}

void pushState(GlContext* gc) {
  ZT_GL(PushAttrib)(kPixelPathAttribs);
  ZT_GL(ActiveTexture)(GL_TEXTURE0 + kPixelPathUnit);
  for (GLenum m : kMatrices) {
    ZT_GL(MatrixMode)(m);
    ZT_GL(PushMatrix)();
  }
  for (GLenum c : {GLenum(GL_LIGHTING), GLenum(GL_CULL_FACE), GLenum(GL_POLYGON_STIPPLE)}) ZT_GL(Disable)(c);
  fillBothFaces(gc);
  for (GLenum i = 0; i < 6; ++i) ZT_GL(Disable)(GL_CLIP_PLANE0 + i);
}

// The private texture bound to unit 7's 2D target, sampled as the
// rectangle's pixels: nearest texels both ways, so that under any zoom each
// pixel takes the one image pixel GL's zoom rule assigns it.
void bindPrivateTexture(GlContext* gc) {
  if (gc->pixelPathTexture == 0) ZT_GL(GenTextures)(1, &gc->pixelPathTexture);
  gcLockTextureNames(gc);
  gcBindTextureObject(gc->pixelPathTexture, gc, kPixelPathUnit, kTexture2DKind);
  gcUnlockTextureNames(gc);
  ZT_GL(Enable)(GL_TEXTURE_2D);
  ZT_GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  ZT_GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  ZT_GL(TexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  ZT_GL(TexEnvf)(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  ZT_GL(TexEnvf)(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
  for (GLenum c : {GLenum(GL_TEXTURE_GEN_S), GLenum(GL_TEXTURE_GEN_T), GLenum(GL_TEXTURE_GEN_R),
                   GLenum(GL_TEXTURE_GEN_Q)})
    ZT_GL(Disable)(c);
}

GLenum internalFormatOf(const GlContext* gc, GLenum format) {
  if (format == GL_RED) return GL_R8;
  if (format == GL_RG) return GL_RG8;
  return gc->visual.floatMode ? GL_RGBA32F : GL_RGBA;
}

void upload(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
            const void* pixels, bool drawing, GLenum internalFormat) {
  const bool sameImage = width == gc->pixelPathWidth && height == gc->pixelPathHeight &&
                         internalFormat == gc->pixelPathInternalFormat;
  if (drawing && sameImage)
    ZT_GL(TexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, pixels);
  else if (drawing)
    ZT_GL(TexImage2D)(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, pixels);
  else if (sameImage)
    ZT_GL(CopyTexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
  else
    ZT_GL(CopyTexImage2D)(GL_TEXTURE_2D, 0, internalFormat, x, y, width, height, 0);
}

// The quad from the saved window position over the zoomed rectangle, its
// corners in clip coordinates at the raster position's depth.
void drawQuad(GlContext* gc, const float clip[4], float x0, float y0, GLsizei width, GLsizei height) {
  const float x1 = x0 + gc->pixel.transfer.zoomX * static_cast<float>(width);
  const float y1 = y0 + gc->pixel.transfer.zoomY * static_cast<float>(height);
  const float corners[4][4] = {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y1, 1, 1}, {x1, y0, 1, 0}};
  ZT_GL(Begin)(GL_QUADS);
  // glBegin put the copy of the open primitive in force.
  const auto texCoord = ZT_GL(MultiTexCoord2f);
  const auto vertex = ZT_GL(Vertex4fv);
  for (const auto& c : corners) {
    texCoord(GL_TEXTURE0 + kPixelPathUnit, c[2], c[3]);
    const float v[4] = {gcWindowToClipX(gc, clip[3], c[0]), gcWindowToClipY(gc, clip[3], c[1]), clip[2], clip[3]};
    vertex(v);
  }
  ZT_GL(End)();
}

}  // namespace

bool gcDrawPixelsViaTexture(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, const void* pixels, bool drawing) {
  if (pathUnavailable(gc)) return false;
  const RasterPosition& r = gc->rasterPos;
  const float clip[4] = {r.clipPosition[0], r.clipPosition[1], r.clipPosition[2], r.clipPosition[3]};
  const float x0 = r.windowPosition[0];
  const float y0 = gcRasterYFlipped(gc) ? gcRasterFlipHeight(gc) - r.windowPosition[1] : r.windowPosition[1];
  const uint32_t savedError = gc->errorLatch;
  gc->errorLatch = 0;
  if (gc->hw.transformFeedbackHookA) gc->hw.transformFeedbackHookA(gc, 1, 1);

  pushState(gc);
  bindPrivateTexture(gc);
  ZT_GL(Color4f)(1.0f, 1.0f, 1.0f, 1.0f);
  const GLenum internalFormat = internalFormatOf(gc, format);
  upload(gc, x, y, width, height, format, type, pixels, drawing, internalFormat);
  for (GLenum m : kMatrices) {
    ZT_GL(MatrixMode)(m);
    ZT_GL(LoadIdentity)();
  }
  const DrawableDevice* draw = gc->drawDevice;
  ZT_GL(Viewport)(0, 0, draw ? draw->lastWidth : 0, draw ? draw->lastHeight : 0);
  ZT_GL(DepthRange)(0.0, 1.0);
  // A failed upload leaves nothing worth drawing: the ordinary path draws
  // the rectangle instead.
  if (gc->errorLatch == 0) drawQuad(gc, clip, x0, y0, width, height);
  for (GLenum m : kMatrices) {
    ZT_GL(MatrixMode)(m);
    ZT_GL(PopMatrix)();
  }
  ZT_GL(PopAttrib)();

  // A step that failed leaves the last upload as it was, so the next call
  // makes the image afresh.
  const bool drew = gc->errorLatch == 0;
  if (drew) {
    gc->pixelPathWidth = width;
    gc->pixelPathHeight = height;
    gc->pixelPathInternalFormat = internalFormat;
  }
  gc->errorLatch = savedError;
  if (gc->hw.transformFeedbackHookB) gc->hw.transformFeedbackHookB(gc, 1, 1);
  return drew;
}

#undef ZT_GL

}  // namespace zticd
