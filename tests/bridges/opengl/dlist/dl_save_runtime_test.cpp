// Recorded commands through the OpenGL runtime: a list compiled from a
// command and then called leaves the GL state (queried) that the immediate
// call leaves, in both compile modes; the nodes the save functions write
// (opcode and payload words); argument errors raised when the list runs.
#include "gl_state_support.h"

#include <GL/glext.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

template <typename Fn>
Fn ext(const char* name) {
  return ztplat::runtimeProcAs<Fn>(wglGetProcAddress(name));
}

// The imaging and multi-texture commands, which the runtime's headers do not type.
using TargetPnameFv = void (*)(GLenum, GLenum, const GLfloat*);
using TargetPnameIv = void (*)(GLenum, GLenum, const GLint*);
using TargetPnameI = void (*)(GLenum, GLenum, GLint);
using MultiTexCoord1fFn = void (*)(GLenum, GLfloat);
using MultiTexCoord2iFn = void (*)(GLenum, GLint, GLint);
using MultiTexCoord2ivFn = void (*)(GLenum, const GLint*);
using MultiTexCoord3dFn = void (*)(GLenum, GLdouble, GLdouble, GLdouble);
using MultiTexCoord3svFn = void (*)(GLenum, const GLshort*);
using MultiTexCoord4svFn = void (*)(GLenum, const GLshort*);
using MultiTexCoord4dvFn = void (*)(GLenum, const GLdouble*);

// The queried state a case compares: up to 16 doubles.
struct State {
  double v[16] = {};
  bool operator==(const State& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};

template <GLenum Pname, GLenum Pname2 = 0, GLenum Pname3 = 0>
State get() {
  State s;
  glGetDoublev(Pname, s.v);
  if (Pname2) glGetDoublev(Pname2, s.v + 8);
  if (Pname3) glGetDoublev(Pname3, s.v + 12);
  return s;
}
State clipPlane0() {
  State s;
  glGetClipPlane(GL_CLIP_PLANE0, s.v);
  return s;
}

State light1Diffuse() {
  State s;
  GLfloat v[4] = {};
  glGetLightfv(GL_LIGHT1, GL_DIFFUSE, v);
  glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, v + 3);
  for (int i = 0; i < 4; ++i) s.v[i] = v[i];
  return s;
}
State materials() {
  State s;
  GLfloat v[5] = {};
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  glGetMaterialfv(GL_BACK, GL_SHININESS, v + 4);
  for (int i = 0; i < 5; ++i) s.v[i] = v[i];
  return s;
}
State texture2d() {
  State s;
  GLfloat v[6] = {};
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, v);
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, v + 4);
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, v + 5);
  for (int i = 0; i < 6; ++i) s.v[i] = v[i];
  return s;
}
State texEnv() {
  State s;
  GLfloat v[5] = {};
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v + 4);
  for (int i = 0; i < 5; ++i) s.v[i] = v[i];
  return s;
}
State texGen() {
  State s;
  GLdouble plane[4] = {};
  GLdouble mode[2] = {};
  glGetTexGendv(GL_T, GL_OBJECT_PLANE, plane);
  glGetTexGendv(GL_S, GL_TEXTURE_GEN_MODE, mode);
  glGetTexGendv(GL_R, GL_TEXTURE_GEN_MODE, mode + 1);
  for (int i = 0; i < 4; ++i) s.v[i] = plane[i];
  s.v[4] = mode[0];
  s.v[5] = mode[1];
  return s;
}
State pixelMapIToR() {
  State s;
  GLfloat v[4] = {};
  glGetDoublev(GL_PIXEL_MAP_I_TO_R_SIZE, s.v);
  glGetPixelMapfv(GL_PIXEL_MAP_I_TO_R, v);
  for (int i = 0; i < 4; ++i) s.v[1 + i] = v[i];
  GLfloat g[2] = {};
  glGetDoublev(GL_PIXEL_MAP_I_TO_G_SIZE, s.v + 5);
  glGetPixelMapfv(GL_PIXEL_MAP_I_TO_G, g);
  s.v[6] = g[0];
  s.v[7] = g[1];
  return s;
}

State unit3Coords() {
  State s;
  ext<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE3);
  glGetDoublev(GL_CURRENT_TEXTURE_COORDS, s.v);
  ext<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE0);
  return s;
}
// The driver record of the current context, for the state no query returns
// yet (the current generic attributes).
zticd::GlContext* gCurrentRecord = nullptr;
template <GLuint Index>
State attrib() {
  State s;
  for (int i = 0; i < 4; ++i) s.v[i] = gCurrentRecord->currentGenericAttribs[Index][i];
  return s;
}

struct SaveCase {
  const char* name;
  void (*calls)();
  State (*query)();
};

const SaveCase kCases[] = {
    // primitives, raster position, rectangles, fixed-size state
    {"RasterPos2s", [] { glRasterPos2s(0, 0); }, get<GL_CURRENT_RASTER_POSITION>},
    {"RasterPos3d", [] { glRasterPos3d(0.1, 0.2, 0.3); }, get<GL_CURRENT_RASTER_POSITION>},
    {"RasterPos4iv", [] { const GLint v[4] = {1, -1, 0, 2}; glRasterPos4iv(v); }, get<GL_CURRENT_RASTER_POSITION>},
    {"RasterPos2fv", [] { const GLfloat v[2] = {0.25f, -0.5f}; glRasterPos2fv(v); }, get<GL_CURRENT_RASTER_POSITION>},
    {"ListBase", [] { glListBase(5); }, get<GL_LIST_BASE>},
    {"EdgeFlag", [] { glEdgeFlag(GL_FALSE); }, get<GL_EDGE_FLAG>},
    {"EdgeFlagv", [] { const GLboolean f = GL_FALSE; glEdgeFlagv(&f); }, get<GL_EDGE_FLAG>},
    {"ClipPlane", [] { const GLdouble eq[4] = {1, 2, 3, 4}; glClipPlane(GL_CLIP_PLANE0, eq); }, clipPlane0},
    {"ColorMaterial", [] { glColorMaterial(GL_BACK, GL_SPECULAR); }, get<GL_COLOR_MATERIAL_PARAMETER, GL_COLOR_MATERIAL_FACE>},
    {"CullFace", [] { glCullFace(GL_FRONT); }, get<GL_CULL_FACE_MODE>},
    {"FrontFace", [] { glFrontFace(GL_CW); }, get<GL_FRONT_FACE>},
    {"Hint", [] { glHint(GL_FOG_HINT, GL_NICEST); }, get<GL_FOG_HINT>},
    {"LineStipple", [] { glLineStipple(3, 0xAAAA); }, get<GL_LINE_STIPPLE_PATTERN, GL_LINE_STIPPLE_REPEAT>},
    {"LineWidth", [] { glLineWidth(2.0f); }, get<GL_LINE_WIDTH>},
    {"PointSize", [] { glPointSize(4.0f); }, get<GL_POINT_SIZE>},
    {"PolygonMode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, get<GL_POLYGON_MODE>},
    {"Scissor", [] { glScissor(1, 2, 30, 40); }, get<GL_SCISSOR_BOX>},
    {"ShadeModel", [] { glShadeModel(GL_FLAT); }, get<GL_SHADE_MODEL>},
    {"DrawBuffer", [] { glDrawBuffer(GL_FRONT); }, get<GL_DRAW_BUFFER>},
    {"ReadBuffer", [] { glReadBuffer(GL_FRONT); }, get<GL_READ_BUFFER>},
    {"ClearAccum", [] { glClearAccum(0.5f, 0.25f, 0.125f, 1.0f); }, get<GL_ACCUM_CLEAR_VALUE>},
    {"ClearIndex", [] { glClearIndex(7.0f); }, get<GL_INDEX_CLEAR_VALUE>},
    {"ClearColor", [] { glClearColor(0.5f, 0.25f, 0.125f, 1.0f); }, get<GL_COLOR_CLEAR_VALUE>},
    {"ClearStencil", [] { glClearStencil(3); }, get<GL_STENCIL_CLEAR_VALUE>},
    {"ClearDepth", [] { glClearDepth(0.25); }, get<GL_DEPTH_CLEAR_VALUE>},
    {"StencilMask", [] { glStencilMask(0x0F); }, get<GL_STENCIL_WRITEMASK>},
    {"ColorMask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }, get<GL_COLOR_WRITEMASK>},
    {"DepthMask", [] { glDepthMask(GL_FALSE); }, get<GL_DEPTH_WRITEMASK>},
    {"IndexMask", [] { glIndexMask(0x3C); }, get<GL_INDEX_WRITEMASK>},
    {"PushAttrib", [] { glPushAttrib(GL_ALL_ATTRIB_BITS); }, get<GL_ATTRIB_STACK_DEPTH>},
    {"PushPopAttrib", [] { glPushAttrib(GL_LINE_BIT); glLineWidth(3.0f); glPushAttrib(GL_ALL_ATTRIB_BITS); glLineWidth(1.0f); glPopAttrib(); }, get<GL_LINE_WIDTH, GL_ATTRIB_STACK_DEPTH>},
    {"MapGrid1d", [] { glMapGrid1d(4, 0.5, 1.5); }, get<GL_MAP1_GRID_DOMAIN, GL_MAP1_GRID_SEGMENTS>},
    {"MapGrid1f", [] { glMapGrid1f(6, 0.25f, 2.0f); }, get<GL_MAP1_GRID_DOMAIN, GL_MAP1_GRID_SEGMENTS>},
    {"MapGrid2d", [] { glMapGrid2d(3, 0.5, 1.5, 5, -1.0, 1.0); }, get<GL_MAP2_GRID_DOMAIN, GL_MAP2_GRID_SEGMENTS>},
    {"MapGrid2f", [] { glMapGrid2f(2, 0.0f, 4.0f, 7, 1.0f, 3.0f); }, get<GL_MAP2_GRID_DOMAIN, GL_MAP2_GRID_SEGMENTS>},
    {"AlphaFunc", [] { glAlphaFunc(GL_GREATER, 0.5f); }, get<GL_ALPHA_TEST_FUNC, GL_ALPHA_TEST_REF>},
    {"BlendFunc", [] { glBlendFunc(GL_ONE, GL_ONE); }, get<GL_BLEND_SRC, GL_BLEND_DST>},
    {"LogicOp", [] { glLogicOp(GL_XOR); }, get<GL_LOGIC_OP_MODE>},
    {"StencilFunc", [] { glStencilFunc(GL_LESS, 3, 7); }, get<GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK>},
    {"StencilOp", [] { glStencilOp(GL_INCR, GL_DECR, GL_INVERT); },
     get<GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS>},
    {"DepthFunc", [] { glDepthFunc(GL_GREATER); }, get<GL_DEPTH_FUNC>},
    {"PixelZoom", [] { glPixelZoom(2.0f, 3.0f); }, get<GL_ZOOM_X, GL_ZOOM_Y>},
    {"PixelTransferf", [] { glPixelTransferf(GL_RED_SCALE, 2.0f); }, get<GL_RED_SCALE>},
    {"PixelTransferi", [] { glPixelTransferi(GL_INDEX_SHIFT, 3); }, get<GL_INDEX_SHIFT>},
    {"DepthRange", [] { glDepthRange(0.25, 0.75); }, get<GL_DEPTH_RANGE>},
    {"MatrixMode", [] { glMatrixMode(GL_PROJECTION); }, get<GL_MATRIX_MODE>},
    {"Frustum", [] { glFrustum(-1, 1, -2, 2, 1, 10); }, get<GL_MODELVIEW_MATRIX>},
    {"Ortho", [] { glOrtho(-1, 3, -2, 2, -1, 10); }, get<GL_MODELVIEW_MATRIX>},
    {"LoadMatrixf", [] { const GLfloat m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}; glLoadMatrixf(m); },
     get<GL_MODELVIEW_MATRIX>},
    {"LoadMatrixd", [] { const GLdouble m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}; glLoadMatrixd(m); },
     get<GL_MODELVIEW_MATRIX>},
    {"MultMatrixf", [] { const GLfloat m[16] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1}; glMultMatrixf(m); },
     get<GL_MODELVIEW_MATRIX>},
    {"MultMatrixd", [] { const GLdouble m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1}; glMultMatrixd(m); },
     get<GL_MODELVIEW_MATRIX>},
    {"Rotated", [] { glRotated(30.0, 0, 0, 1); }, get<GL_MODELVIEW_MATRIX>},
    {"Rotatef", [] { glRotatef(45.0f, 1, 0, 0); }, get<GL_MODELVIEW_MATRIX>},
    {"Scaled", [] { glScaled(2, 3, 4); }, get<GL_MODELVIEW_MATRIX>},
    {"Scalef", [] { glScalef(0.5f, 2, 1); }, get<GL_MODELVIEW_MATRIX>},
    {"Translated", [] { glTranslated(1, 2, 3); }, get<GL_MODELVIEW_MATRIX>},
    {"Translatef", [] { glTranslatef(-1, 0.5f, 0); }, get<GL_MODELVIEW_MATRIX>},
    {"PushLoadIdentityPop", [] { glPushMatrix(); glTranslatef(1, 0, 0); glPushMatrix(); glLoadIdentity(); glPopMatrix(); },
     get<GL_MODELVIEW_MATRIX, GL_MODELVIEW_STACK_DEPTH>},
    {"Viewport", [] { glViewport(5, 6, 70, 80); }, get<GL_VIEWPORT>},
    {"BindTexture", [] { glBindTexture(GL_TEXTURE_2D, 5); }, get<GL_TEXTURE_BINDING_2D>},
    {"PolygonOffset", [] { glPolygonOffset(1.5f, 2.0f); }, get<GL_POLYGON_OFFSET_FACTOR, GL_POLYGON_OFFSET_UNITS>},
    {"BlendColor", [] { ext<PFNGLBLENDCOLORPROC>("glBlendColor")(0.5f, 0.25f, 1.0f, 0.0f); }, get<GL_BLEND_COLOR>},
    {"BlendEquation", [] { ext<PFNGLBLENDEQUATIONPROC>("glBlendEquation")(GL_FUNC_SUBTRACT); }, get<GL_BLEND_EQUATION>},
    {"ActiveTexture", [] { ext<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE1); }, get<GL_ACTIVE_TEXTURE>},
    {"BlendFuncSeparate",
     [] { ext<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate")(GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_DST_ALPHA); },
     get<GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA>},
    {"BlendEquationSeparate",
     [] { ext<PFNGLBLENDEQUATIONSEPARATEPROC>("glBlendEquationSeparate")(GL_FUNC_SUBTRACT, GL_MAX); },
     get<GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA>},
    {"StencilOpSeparate",
     [] { ext<PFNGLSTENCILOPSEPARATEPROC>("glStencilOpSeparate")(GL_BACK, GL_INCR, GL_DECR, GL_INVERT); },
     get<GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS>},
    {"StencilFuncSeparate",
     [] { ext<PFNGLSTENCILFUNCSEPARATEPROC>("glStencilFuncSeparate")(GL_BACK, GL_EQUAL, 5, 0x0F); },
     get<GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK>},
    {"StencilMaskSeparate", [] { ext<PFNGLSTENCILMASKSEPARATEPROC>("glStencilMaskSeparate")(GL_BACK, 0x33); },
     get<GL_STENCIL_BACK_WRITEMASK>},
    {"DepthBoundsEXT", [] { ext<PFNGLDEPTHBOUNDSEXTPROC>("glDepthBoundsEXT")(0.25, 0.75); }, get<GL_DEPTH_BOUNDS_EXT>},
    // parameter lists
    {"Fogfv", [] { const GLfloat c[4] = {0.5f, 0.25f, 1, 0}; glFogfv(GL_FOG_COLOR, c); }, get<GL_FOG_COLOR>},
    {"Fogf", [] { glFogf(GL_FOG_DENSITY, 0.5f); }, get<GL_FOG_DENSITY>},
    {"Fogi", [] { glFogi(GL_FOG_MODE, GL_EXP2); }, get<GL_FOG_MODE>},
    {"Fogiv", [] { const GLint e = 7; glFogiv(GL_FOG_END, &e); }, get<GL_FOG_END>},
    {"LightfvLighti",
     [] { const GLfloat d[4] = {0.1f, 0.2f, 0.3f, 0.4f}; glLightfv(GL_LIGHT1, GL_DIFFUSE, d); glLighti(GL_LIGHT0, GL_SPOT_EXPONENT, 3); },
     light1Diffuse},
    {"LightModelfv", [] { const GLfloat a[4] = {0.5f, 0.5f, 0.5f, 1}; glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a); },
     get<GL_LIGHT_MODEL_AMBIENT>},
    {"LightModeli", [] { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1); }, get<GL_LIGHT_MODEL_TWO_SIDE>},
    {"LightModeliv", [] { const GLint v = GL_SEPARATE_SPECULAR_COLOR; glLightModeliv(GL_LIGHT_MODEL_COLOR_CONTROL, &v); },
     get<GL_LIGHT_MODEL_COLOR_CONTROL>},
    {"MaterialfvMateriali",
     [] { const GLfloat d[4] = {0.9f, 0.1f, 0.2f, 0.5f}; glMaterialfv(GL_FRONT, GL_DIFFUSE, d); glMateriali(GL_BACK, GL_SHININESS, 64); },
     materials},
    {"TexParameters",
     [] {
       const GLfloat b[4] = {1, 0.5f, 0, 1};
       glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, b);
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
       const GLint wrap = GL_CLAMP;
       glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
     },
     texture2d},
    {"TexEnvs",
     [] { const GLfloat c[4] = {0.2f, 0.4f, 0.6f, 0.8f}; glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c); glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); },
     texEnv},
    {"TexGens",
     [] {
       const GLfloat pl[4] = {1, 2, 3, 4};
       glTexGenfv(GL_T, GL_OBJECT_PLANE, pl);
       glTexGend(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
       glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
     },
     texGen},
    {"PixelMaps",
     [] { const GLushort v[4] = {0, 0x8000, 0xFFFF, 1}; glPixelMapusv(GL_PIXEL_MAP_I_TO_R, 4, v); const GLfloat g[2] = {0.25f, 0.75f}; glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 2, g); },
     pixelMapIToR},
    // selected attributes
    {"MultiTexCoord1f", [] { ext<MultiTexCoord1fFn>("glMultiTexCoord1f")(GL_TEXTURE3, 0.25f); }, unit3Coords},
    {"MultiTexCoord2iv", [] { const GLint v[2] = {-1, 2}; ext<MultiTexCoord2ivFn>("glMultiTexCoord2iv")(GL_TEXTURE3, v); },
     unit3Coords},
    {"MultiTexCoord3d", [] { ext<MultiTexCoord3dFn>("glMultiTexCoord3d")(GL_TEXTURE3, 0.1, 0.2, 0.3); }, unit3Coords},
    {"MultiTexCoord4sv", [] { const GLshort v[4] = {1, 2, 3, 4}; ext<MultiTexCoord4svFn>("glMultiTexCoord4sv")(GL_TEXTURE3, v); },
     unit3Coords},
    {"VertexAttrib1d", [] { ext<PFNGLVERTEXATTRIB1DPROC>("glVertexAttrib1d")(5, 0.1); }, attrib<5>},
    {"VertexAttrib2f", [] { ext<PFNGLVERTEXATTRIB2FPROC>("glVertexAttrib2f")(5, 1.0f, 2.0f); }, attrib<5>},
    {"VertexAttrib3sv", [] { const GLshort v[3] = {-3, 4, 5}; ext<PFNGLVERTEXATTRIB3SVPROC>("glVertexAttrib3sv")(5, v); }, attrib<5>},
    {"VertexAttrib4bv", [] { const GLbyte v[4] = {-1, 2, -3, 4}; ext<PFNGLVERTEXATTRIB4BVPROC>("glVertexAttrib4bv")(5, v); }, attrib<5>},
    {"VertexAttrib4ubv", [] { const GLubyte v[4] = {255, 2, 3, 4}; ext<PFNGLVERTEXATTRIB4UBVPROC>("glVertexAttrib4ubv")(5, v); }, attrib<5>},
    {"VertexAttrib4uiv", [] { const GLuint v[4] = {UINT_MAX, 2, 3, 4}; ext<PFNGLVERTEXATTRIB4UIVPROC>("glVertexAttrib4uiv")(5, v); }, attrib<5>},
    {"VertexAttrib4Nub", [] { ext<PFNGLVERTEXATTRIB4NUBPROC>("glVertexAttrib4Nub")(5, 0, 255, 51, 128); }, attrib<5>},
    {"VertexAttrib4Nbv", [] { const GLbyte v[4] = {-128, -1, 0, 127}; ext<PFNGLVERTEXATTRIB4NBVPROC>("glVertexAttrib4Nbv")(5, v); }, attrib<5>},
    {"VertexAttrib4Nsv", [] { const GLshort v[4] = {-32768, -1, 0, 32767}; ext<PFNGLVERTEXATTRIB4NSVPROC>("glVertexAttrib4Nsv")(5, v); }, attrib<5>},
    {"VertexAttrib4Nusv", [] { const GLushort v[4] = {0, 1, 30000, 65535}; ext<PFNGLVERTEXATTRIB4NUSVPROC>("glVertexAttrib4Nusv")(5, v); }, attrib<5>},
    {"VertexAttrib4Niv", [] { const GLint v[4] = {INT_MIN, -1, 0, INT_MAX}; ext<PFNGLVERTEXATTRIB4NIVPROC>("glVertexAttrib4Niv")(5, v); }, attrib<5>},
    {"VertexAttrib4Nuiv", [] { const GLuint v[4] = {0, 1, 1u << 31, UINT_MAX}; ext<PFNGLVERTEXATTRIB4NUIVPROC>("glVertexAttrib4Nuiv")(5, v); }, attrib<5>},
    {"VertexAttrib4dv", [] { const GLdouble v[4] = {0.1, 0.2, 0.3, 0.4}; ext<PFNGLVERTEXATTRIB4DVPROC>("glVertexAttrib4dv")(15, v); }, attrib<15>},
    // vertex attributes, every conversion family
    {"Color3ub", [] { glColor3ub(10, 20, 30); }, get<GL_CURRENT_COLOR>},
    {"Color4ubv", [] { const GLubyte c[4] = {1, 2, 3, 4}; glColor4ubv(c); }, get<GL_CURRENT_COLOR>},
    {"Color3b", [] { glColor3b(1, 0, 127); }, get<GL_CURRENT_COLOR>},
    {"Color4bv", [] { const GLbyte c[4] = {100, 5, 64, 0}; glColor4bv(c); }, get<GL_CURRENT_COLOR>},
    {"Color3s", [] { glColor3s(32767, 0, -32768); }, get<GL_CURRENT_COLOR>},
    {"Color4sv", [] { const GLshort c[4] = {1000, -1000, 0, 32767}; glColor4sv(c); }, get<GL_CURRENT_COLOR>},
    {"Color3us", [] { glColor3us(65535, 1, 30000); }, get<GL_CURRENT_COLOR>},
    {"Color4usv", [] { const GLushort c[4] = {0, 65535, 40000, 2}; glColor4usv(c); }, get<GL_CURRENT_COLOR>},
    {"Color3i", [] { glColor3i(INT_MAX, INT_MIN, 0); }, get<GL_CURRENT_COLOR>},
    {"Color4iv", [] { const GLint c[4] = {1 << 30, -(1 << 29), 7, INT_MAX}; glColor4iv(c); }, get<GL_CURRENT_COLOR>},
    {"Color3ui", [] { glColor3ui(UINT_MAX, 0, 1u << 31); }, get<GL_CURRENT_COLOR>},
    {"Color4uiv", [] { const GLuint c[4] = {1, UINT_MAX, 3000000000u, 0}; glColor4uiv(c); }, get<GL_CURRENT_COLOR>},
    {"Color3f", [] { glColor3f(0.1f, 0.2f, 0.3f); }, get<GL_CURRENT_COLOR>},
    {"Color4d", [] { glColor4d(0.1, 0.7, 0.3, 0.2); }, get<GL_CURRENT_COLOR>},
    {"Color3dv", [] { const GLdouble c[3] = {0.9, 0.8, 0.7}; glColor3dv(c); }, get<GL_CURRENT_COLOR>},
    {"Normal3b", [] { glNormal3b(127, -128, 0); }, get<GL_CURRENT_NORMAL>},
    {"Normal3sv", [] { const GLshort n[3] = {-5, 32767, 100}; glNormal3sv(n); }, get<GL_CURRENT_NORMAL>},
    {"Normal3i", [] { glNormal3i(INT_MAX, 0, -12345678); }, get<GL_CURRENT_NORMAL>},
    {"Normal3dv", [] { const GLdouble n[3] = {0.6, 0.0, -0.8}; glNormal3dv(n); }, get<GL_CURRENT_NORMAL>},
    {"TexCoord1f", [] { glTexCoord1f(0.5f); }, get<GL_CURRENT_TEXTURE_COORDS>},
    {"TexCoord1iv", [] { const GLint t = -3; glTexCoord1iv(&t); }, get<GL_CURRENT_TEXTURE_COORDS>},
    {"TexCoord2s", [] { glTexCoord2s(-2, 7); }, get<GL_CURRENT_TEXTURE_COORDS>},
    {"TexCoord3i", [] { glTexCoord3i(1, 2, 3); }, get<GL_CURRENT_TEXTURE_COORDS>},
    {"TexCoord4d", [] { glTexCoord4d(0.1, 0.2, 0.3, 0.4); }, get<GL_CURRENT_TEXTURE_COORDS>},
    {"TexCoord4fv", [] { const GLfloat t[4] = {5, 6, 7, 8}; glTexCoord4fv(t); }, get<GL_CURRENT_TEXTURE_COORDS>},
    {"FogCoordf", [] { ext<PFNGLFOGCOORDFPROC>("glFogCoordf")(2.5f); }, get<GL_CURRENT_FOG_COORD>},
    {"FogCoorddv", [] { const GLdouble c = -1.25; ext<PFNGLFOGCOORDDVPROC>("glFogCoorddv")(&c); }, get<GL_CURRENT_FOG_COORD>},
};

class DlSaveRuntimeTest : public GlStateTest, public ::testing::WithParamInterface<SaveCase> {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    gCurrentRecord = gc_;
  }
  // A new context made current.
  bool useNewContext() {
    HGLRC c = wglCreateContext(hdc_);
    EXPECT_NE(c, nullptr);
    others_.push_back(c);
    gCurrentRecord = glContextOf(c);
    return wglMakeCurrent(hdc_, c) && gCurrentRecord;
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    for (HGLRC c : others_) wglDeleteContext(c);
    GlStateTest::TearDown();
  }
  std::vector<HGLRC> others_;
};

// A command recorded after the case's commands: it runs only when the
// replay stepped over their payloads exactly.
void trailer() { glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST); }
GLint trailerValue() {
  GLint v = 0;
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &v);
  return v;
}

TEST_P(DlSaveRuntimeTest, ACalledListLeavesTheStateOfTheImmediateCallsInBothModes) {
  const SaveCase& c = GetParam();
  const State initial = c.query();
  c.calls();
  const State immediate = c.query();
  ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  ASSERT_FALSE(immediate == initial) << "the case changes no state it queries";

  // GL_COMPILE: nothing happens until the list is called.
  ASSERT_TRUE(useNewContext());
  glNewList(1, GL_COMPILE);
  c.calls();
  trailer();
  glEndList();
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  EXPECT_TRUE(c.query() == initial) << "compiling changed the state";
  glCallList(1);
  EXPECT_TRUE(c.query() == immediate) << "the called list differs from the immediate calls";
  EXPECT_EQ(trailerValue(), GL_NICEST) << "the next node did not run";
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});

  // GL_COMPILE_AND_EXECUTE: executed once at once, and again by the call.
  ASSERT_TRUE(useNewContext());
  glNewList(2, GL_COMPILE_AND_EXECUTE);
  c.calls();
  glEndList();
  EXPECT_TRUE(c.query() == immediate) << "compile-and-execute differs from the immediate calls";
  c.calls();
  const State twice = c.query();
  ASSERT_TRUE(useNewContext());
  glNewList(2, GL_COMPILE_AND_EXECUTE);
  c.calls();
  glEndList();
  glCallList(2);
  EXPECT_TRUE(c.query() == twice) << "the call after compile-and-execute is not a second execution";
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

INSTANTIATE_TEST_SUITE_P(Commands, DlSaveRuntimeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// The node a single command records: opcode, payload size and the leading
// payload words (reserved words are not compared).
constexpr uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }
constexpr uint32_t Dlo(double v) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(v)); }
constexpr uint32_t Dhi(double v) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(v) >> 32); }

struct NodeCase {
  const char* name;
  void (*calls)();
  uint16_t opcode;
  uint32_t payloadBytes;
  std::vector<uint32_t> words;
};

const NodeCase kNodes[] = {
    {"Begin", [] { glBegin(GL_TRIANGLES); }, 9, 4, {4}},
    {"End", [] { glEnd(); }, 15, 0, {}},
    {"ListBase", [] { glListBase(9); }, 8, 4, {9}},
    {"EdgeFlagv", [] { const GLboolean f = GL_TRUE; glEdgeFlagv(&f); }, 14, 4, {}},
    {"RasterPos2s", [] { glRasterPos2s(-1, 2); }, 18, 8, {F(-1.0f), F(2.0f)}},
    {"RasterPos3d", [] { glRasterPos3d(0.1, 0.2, 0.3); }, 19, 12, {F(0.1f), F(0.2f), F(0.3f)}},
    {"RasterPos4iv", [] { const GLint v[4] = {-7, 8, 9, 10}; glRasterPos4iv(v); }, 20, 16,
     {F(-7.0f), F(8.0f), F(9.0f), F(10.0f)}},
    {"Rectsv", [] { const GLshort a[2] = {1, -2}, b[2] = {3, 4}; glRectsv(a, b); }, 21, 16,
     {F(1.0f), F(-2.0f), F(3.0f), F(4.0f)}},
    {"Rectd", [] { glRectd(0.5, 1.5, 2.5, 3.5); }, 21, 16, {F(0.5f), F(1.5f), F(2.5f), F(3.5f)}},
    {"Indexub", [] { glIndexub(255); }, 16, 4, {F(255.0f)}},
    {"Indexs", [] { glIndexs(-3); }, 16, 4, {F(-3.0f)}},
    {"CullFace0", [] { glCullFace(0); }, 30, 4, {0}},
    {"LineStipple", [] { glLineStipple(3, 0xAAAA); }, 39, 8, {3, 0xAAAA}},
    {"ClipPlane", [] { const GLdouble eq[4] = {1, 2, 3, 4}; glClipPlane(GL_CLIP_PLANE1, eq); }, 28, 40,
     {Dlo(1), Dhi(1), Dlo(2), Dhi(2), Dlo(3), Dhi(3), Dlo(4), Dhi(4), 0x3001}},
    {"MapGrid1d", [] { glMapGrid1d(4, 0.5, 1.5); }, 82, 24, {Dlo(0.5), Dhi(0.5), Dlo(1.5), Dhi(1.5), 4}},
    {"MapGrid2d", [] { glMapGrid2d(3, 0.5, 1.5, 5, -1.0, 1.0); }, 84, 40,
     {Dlo(0.5), Dhi(0.5), Dlo(1.5), Dhi(1.5), Dlo(-1.0), Dhi(-1.0), Dlo(1.0), Dhi(1.0), 3, 5}},
    {"MapGrid2f", [] { glMapGrid2f(2, 0.0f, 4.0f, 7, 1.0f, 3.0f); }, 85, 24, {2, F(0.0f), F(4.0f), 7, F(1.0f), F(3.0f)}},
    {"EvalCoord2dv", [] { const GLdouble u[2] = {0.25, 0.75}; glEvalCoord2dv(u); }, 88, 16,
     {Dlo(0.25), Dhi(0.25), Dlo(0.75), Dhi(0.75)}},
    {"EvalCoord1fv", [] { const GLfloat u = 0.125f; glEvalCoord1fv(&u); }, 87, 4, {F(0.125f)}},
    {"StencilFunc", [] { glStencilFunc(GL_LESS, -2, 7); }, 97, 12, {0x0201, 0xFFFFFFFE, 7}},
    {"PixelTransferi", [] { glPixelTransferi(GL_RED_SCALE, 2); }, 102, 8, {0x0D14, 2}},
    {"ColorMask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }, 70, 4, {0x00010001}},
    {"ClearDepth", [] { glClearDepth(0.25); }, 68, 8, {Dlo(0.25), Dhi(0.25)}},
    {"Frustum", [] { glFrustum(-1, 1, -2, 2, 1, 10); }, 110, 48,
     {Dlo(-1), Dhi(-1), Dlo(1), Dhi(1), Dlo(-2), Dhi(-2), Dlo(2), Dhi(2), Dlo(1), Dhi(1), Dlo(10), Dhi(10)}},
    {"Accum", [] { glAccum(GL_MULT, 0.5f); }, 73, 8, {0x0103, F(0.5f)}},
    {"PushMatrix", [] { glPushMatrix(); }, 119, 0, {}},
    {"DepthBoundsEXT", [] { ext<PFNGLDEPTHBOUNDSEXTPROC>("glDepthBoundsEXT")(0.25, 0.75); }, 250, 16,
     {Dlo(0.25), Dhi(0.25), Dlo(0.75), Dhi(0.75)}},
    {"StencilFuncSeparate",
     [] { ext<PFNGLSTENCILFUNCSEPARATEPROC>("glStencilFuncSeparate")(GL_BACK, GL_EQUAL, 5, 0x0F); }, 185, 16,
     {0x0405, 0x0202, 5, 0x0F}},
    {"FogfvColor", [] { const GLfloat c[4] = {1, 2, 3, 4}; glFogfv(GL_FOG_COLOR, c); }, 31, 20,
     {0x0B66, F(1.0f), F(2.0f), F(3.0f), F(4.0f)}},
    {"FogfDensity", [] { glFogf(GL_FOG_DENSITY, 0.5f); }, 31, 8, {0x0B62, F(0.5f)}},
    {"FogfColorIsNotOneValue", [] { glFogf(GL_FOG_COLOR, 1.0f); }, 2, 0, {}},
    {"FogivUnknownName", [] { const GLint v[4] = {}; glFogiv(0x1234, v); }, 2, 0, {}},
    {"FogiMode", [] { glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE); }, 32, 8, {0x8450, 0x8451}},
    {"LightfSpotDirectionIsNotOneValue", [] { glLightf(GL_LIGHT0, GL_SPOT_DIRECTION, 1.0f); }, 2, 0, {}},
    {"LightfvAnyLightNumber", [] { const GLfloat v[4] = {1, 2, 3, 4}; glLightfv(GL_LIGHT0 + 100, GL_AMBIENT, v); }, 35, 24,
     {0x4064, 0x1200, F(1.0f), F(2.0f), F(3.0f), F(4.0f)}},
    {"LightivSpotDirection", [] { const GLint v[3] = {-1, 0, 5}; glLightiv(GL_LIGHT2, GL_SPOT_DIRECTION, v); }, 36, 20,
     {0x4002, 0x1204, 0xFFFFFFFF, 0, 5}},
    {"LightModeliAmbientIsNotOneValue", [] { glLightModeli(GL_LIGHT_MODEL_AMBIENT, 1); }, 2, 0, {}},
    {"LightModelfLocalViewer", [] { glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f); }, 37, 8, {0x0B51, F(1.0f)}},
    {"MaterialfShininess200", [] { glMaterialf(GL_FRONT, GL_SHININESS, 200.0f); }, 1, 0, {}},
    {"MaterialfShininess64", [] { glMaterialf(GL_FRONT, GL_SHININESS, 64.0f); }, 41, 12, {0x0404, 0x1601, F(64.0f)}},
    {"MaterialfShininess128", [] { glMaterialf(GL_BACK, GL_SHININESS, 128.0f); }, 41, 12, {0x0405, 0x1601, F(128.0f)}},
    {"MaterialfAmbientIsNotOneValue", [] { glMaterialf(GL_FRONT, GL_AMBIENT, 1.0f); }, 2, 0, {}},
    {"MaterialivShininessNegative", [] { const GLint v = -1; glMaterialiv(GL_FRONT, GL_SHININESS, &v); }, 1, 0, {}},
    {"MaterialfvBadFace", [] { const GLfloat v[4] = {}; glMaterialfv(GL_LEFT, GL_AMBIENT, v); }, 2, 0, {}},
    {"MaterialfvBadName", [] { const GLfloat v[4] = {}; glMaterialfv(GL_FRONT, GL_POSITION, v); }, 2, 0, {}},
    {"MaterialivColorIndexes", [] { const GLint v[3] = {1, 2, 3}; glMaterialiv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, v); },
     42, 20, {0x0408, 0x1603, 1, 2, 3}},
    {"TexParameteriCompareFail", [] { glTexParameteri(GL_TEXTURE_2D, 0x80BF, 1); }, 49, 12, {0x0DE1, 0x80BF, 1}},
    {"TexParameterfBorderIsNotOneValue", [] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 1); }, 2, 0, {}},
    {"TexEnviCoordReplace", [] { glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE); }, 53, 12, {0x8861, 0x8862, 1}},
    {"TexEnvfvOperand2Alpha", [] { const GLfloat v = 770; glTexEnvfv(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, &v); }, 52, 12,
     {0x2300, 0x859A, F(770.0f)}},
    {"TexGendMode", [] { glTexGend(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); }, 54, 16,
     {0x2000, 0x2500, Dlo(9218.0), Dhi(9218.0)}},
    {"TexGendvEyePlane", [] { const GLdouble v[4] = {1, 2, 3, 4}; glTexGendv(GL_Q, GL_EYE_PLANE, v); }, 54, 40,
     {0x2003, 0x2502, Dlo(1), Dhi(1), Dlo(2), Dhi(2), Dlo(3), Dhi(3), Dlo(4), Dhi(4)}},
    {"TexGenfvObjectPlane", [] { const GLfloat v[4] = {1, 2, 3, 4}; glTexGenfv(GL_S, GL_OBJECT_PLANE, v); }, 55, 24,
     {0x2000, 0x2501, F(1.0f), F(2.0f), F(3.0f), F(4.0f)}},
    {"TexGeniPlaneIsNotOneValue", [] { glTexGeni(GL_S, GL_EYE_PLANE, 1); }, 2, 0, {}},
    {"PixelMapusvOdd", [] { const GLushort v[3] = {1, 2, 3}; glPixelMapusv(GL_PIXEL_MAP_I_TO_R, 3, v); }, 105, 16,
     {0x0C72, 3, 0x00020001}},
    {"PixelMapusvEven", [] { const GLushort v[4] = {1, 2, 3, 4}; glPixelMapusv(GL_PIXEL_MAP_I_TO_R, 4, v); }, 105, 16,
     {0x0C72, 4, 0x00020001, 0x00040003}},
    {"PixelMapusvNegative", [] { glPixelMapusv(GL_PIXEL_MAP_I_TO_R, -1, nullptr); }, 1, 0, {}},
    {"PixelMapfvOverTheLimit", [] { static const GLfloat v[300] = {}; glPixelMapfv(GL_PIXEL_MAP_I_TO_I, 300, v); }, 103,
     1208, {0x0C70, 300, 0}},
    {"PixelMapuiv", [] { const GLuint v[2] = {7, 0xFFFFFFFF}; glPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 2, v); }, 104, 16,
     {0x0C71, 2, 7, 0xFFFFFFFF}},
    {"PrioritizeTextures", [] { const GLuint t[2] = {5, 6}; const GLfloat pr[2] = {0.5f, 1.0f}; glPrioritizeTextures(2, t, pr); },
     133, 20, {2, 5, 6, F(0.5f), F(1.0f)}},
    {"PrioritizeTexturesNone", [] { glPrioritizeTextures(0, nullptr, nullptr); }, 133, 4, {0}},
    {"PrioritizeTexturesNegative", [] { glPrioritizeTextures(-1, nullptr, nullptr); }, 1, 0, {}},
    {"ColorTableParameterfvBias",
     [] { const GLfloat b[4] = {1, 2, 3, 4}; ext<TargetPnameFv>("glColorTableParameterfv")(GL_COLOR_TABLE, GL_COLOR_TABLE_BIAS, b); },
     139, 24, {0x80D0, 0x80D7, F(1.0f), F(2.0f), F(3.0f), F(4.0f)}},
    {"ColorTableParameterivOtherName",
     [] { const GLint b[4] = {}; ext<TargetPnameIv>("glColorTableParameteriv")(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, b); },
     2, 0, {}},
    {"ConvolutionParameteriScaleIsNotOneValue",
     [] { ext<TargetPnameI>("glConvolutionParameteri")(GL_CONVOLUTION_2D, GL_CONVOLUTION_FILTER_SCALE, 1); },
     2, 0, {}},
    {"ConvolutionParameteriBorderMode",
     [] { ext<TargetPnameI>("glConvolutionParameteri")(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, GL_REDUCE); },
     147, 12, {0x8011, 0x8013, 0x8016}},
    {"ConvolutionParameterfvBorderColor",
     [] { const GLfloat c[4] = {1, 2, 3, 4}; ext<TargetPnameFv>("glConvolutionParameterfv")(GL_CONVOLUTION_1D, GL_CONVOLUTION_BORDER_COLOR, c); },
     146, 24, {0x8010, 0x8154, F(1.0f), F(2.0f), F(3.0f), F(4.0f)}},
    {"MultiTexCoord1f", [] { ext<MultiTexCoord1fFn>("glMultiTexCoord1f")(GL_TEXTURE3, 0.25f); }, 159, 12,
     {0x84C3, F(0.25f), F(0.0f)}},
    {"MultiTexCoord2iOutOfRange", [] { ext<MultiTexCoord2iFn>("glMultiTexCoord2i")(GL_TEXTURE0 + 9, 1, 2); }, 159, 12,
     {0x84C9, F(1.0f), F(2.0f)}},
    {"MultiTexCoord3sv", [] { const GLshort v[3] = {-1, 2, 3}; ext<MultiTexCoord3svFn>("glMultiTexCoord3sv")(GL_TEXTURE1, v); },
     160, 16, {0x84C1, F(-1.0f), F(2.0f), F(3.0f)}},
    {"MultiTexCoord4dv", [] { const GLdouble v[4] = {0.1, 0.2, 0.3, 1e40}; ext<MultiTexCoord4dvFn>("glMultiTexCoord4dv")(GL_TEXTURE7, v); },
     161, 20, {0x84C7, F(0.1f), F(0.2f), F(0.3f), F(INFINITY)}},
    {"VertexAttrib2f", [] { ext<PFNGLVERTEXATTRIB2FPROC>("glVertexAttrib2f")(5, 1.0f, 2.0f); }, 207, 20,
     {5, F(1.0f), F(2.0f), F(0.0f), F(1.0f)}},
    {"VertexAttrib1fOutOfRange", [] { ext<PFNGLVERTEXATTRIB1FPROC>("glVertexAttrib1f")(16, 1.0f); }, 207, 20,
     {16, F(1.0f), F(0.0f), F(0.0f), F(1.0f)}},
    {"VertexAttrib3s", [] { ext<PFNGLVERTEXATTRIB3SPROC>("glVertexAttrib3s")(0, -2, 3, 4); }, 207, 20,
     {0, F(-2.0f), F(3.0f), F(4.0f), F(1.0f)}},
    {"VertexAttrib4Nbv", [] { const GLbyte v[4] = {-128, -1, 0, 127}; ext<PFNGLVERTEXATTRIB4NBVPROC>("glVertexAttrib4Nbv")(3, v); },
     207, 20, {3, F(-1.0f), F(-1.0f / 255.0f), F(1.0f / 255.0f), F(1.0f)}},
    {"VertexAttrib4Nubv", [] { const GLubyte v[4] = {0, 255, 51, 255}; ext<PFNGLVERTEXATTRIB4NUBVPROC>("glVertexAttrib4Nubv")(3, v); },
     207, 20, {3, F(0.0f), F(1.0f), F(0.20000001788139343f), F(1.0f)}},
    {"VertexAttrib4Nsv", [] { const GLshort v[4] = {-32768, 32767, 0, 0}; ext<PFNGLVERTEXATTRIB4NSVPROC>("glVertexAttrib4Nsv")(2, v); },
     207, 20, {2, F(-1.0f), F(1.0f), F(1.0f / 65535.0f), F(1.0f / 65535.0f)}},
    {"VertexAttrib4Nusv", [] { const GLushort v[4] = {65535, 0, 1, 0}; ext<PFNGLVERTEXATTRIB4NUSVPROC>("glVertexAttrib4Nusv")(2, v); },
     207, 20, {2, F(1.0f), F(0.0f), F(static_cast<float>(1.0 * (1.0f / 65535.0f))), F(0.0f)}},
    {"VertexAttrib4Niv", [] { const GLint v[4] = {INT_MIN, INT_MAX, 0, 0}; ext<PFNGLVERTEXATTRIB4NIVPROC>("glVertexAttrib4Niv")(2, v); },
     207, 20, {2, F(-1.0f), F(1.0f), F(static_cast<float>(1.0 / 4294967295.0)), F(static_cast<float>(1.0 / 4294967295.0))}},
    {"VertexAttrib4Nuiv", [] { const GLuint v[4] = {UINT_MAX, 0, 0, 0}; ext<PFNGLVERTEXATTRIB4NUIVPROC>("glVertexAttrib4Nuiv")(2, v); },
     207, 20, {2, F(1.0f), F(0.0f), F(0.0f), F(0.0f)}},
    {"VertexAttrib4uiv", [] { const GLuint v[4] = {UINT_MAX, 1, 2, 3}; ext<PFNGLVERTEXATTRIB4UIVPROC>("glVertexAttrib4uiv")(1, v); },
     207, 20, {1, F(4294967296.0f), F(1.0f), F(2.0f), F(3.0f)}},
    {"VertexAttrib4bv", [] { const GLbyte v[4] = {-1, 2, -128, 127}; ext<PFNGLVERTEXATTRIB4BVPROC>("glVertexAttrib4bv")(1, v); },
     207, 20, {1, F(-1.0f), F(2.0f), F(-128.0f), F(127.0f)}},
    {"VertexAttrib4usv", [] { const GLushort v[4] = {65535, 1, 2, 3}; ext<PFNGLVERTEXATTRIB4USVPROC>("glVertexAttrib4usv")(1, v); },
     207, 20, {1, F(65535.0f), F(1.0f), F(2.0f), F(3.0f)}},
    {"Color3ub", [] { glColor3ub(10, 20, 30); }, 13, 4, {0xFF1E140A}},
    {"Color3b", [] { glColor3b(-1, 0, 127); }, 13, 4, {0xFFFF01FF}},
    {"Color4bv", [] { const GLbyte c[4] = {-128, 1, 2, 3}; glColor4bv(c); }, 13, 4, {0x07050301}},
    {"Color3s", [] { glColor3s(32767, 0, -32768); }, 11, 12, {F(1.0f), F(1.0f / 65535.0f), F(-1.0f)}},
    {"Color4sv", [] { const GLshort c[4] = {32767, 0, -32768, 32767}; glColor4sv(c); }, 12, 16,
     {F(1.0f), F(1.0f / 65535.0f), F(-1.0f), F(1.0f)}},
    {"Color3usv", [] { const GLushort c[3] = {65535, 0, 0}; glColor3usv(c); }, 11, 12, {F(1.0f), 0, 0}},
    {"Color3ui", [] { glColor3ui(UINT_MAX, 0, 0); }, 11, 12, {F(1.0f), 0, 0}},
    {"Color3i", [] { glColor3i(INT_MAX, INT_MIN, 0); }, 11, 12,
     {F(1.0f), F(-1.0f), F(static_cast<float>(1.0 / 4294967295.0))}},
    {"Color4f", [] { glColor4f(0.1f, 0.2f, 0.3f, 0.4f); }, 12, 16, {F(0.1f), F(0.2f), F(0.3f), F(0.4f)}},
    {"Color3fvArrayChangedAfter", [] { GLfloat c[3] = {0.25f, 0.5f, 0.75f}; glColor3fv(c); c[0] = 9.0f; }, 11, 12,
     {F(0.25f), F(0.5f), F(0.75f)}},
    {"Color3d", [] { glColor3d(0.1, 0.2, 0.3); }, 11, 12, {F(0.1f), F(0.2f), F(0.3f)}},
    {"Normal3b", [] { glNormal3b(127, -128, 0); }, 17, 12, {F(1.0f), F(-1.0f), F(1.0f / 255.0f)}},
    {"Normal3s", [] { glNormal3s(32767, -32768, 0); }, 17, 12, {F(1.0f), F(-1.0f), F(1.0f / 65535.0f)}},
    {"TexCoord1f", [] { glTexCoord1f(0.5f); }, 22, 8, {F(0.5f), F(0.0f)}},
    {"TexCoord3sv", [] { const GLshort t[3] = {-1, 2, 3}; glTexCoord3sv(t); }, 23, 12, {F(-1.0f), F(2.0f), F(3.0f)}},
    {"TexCoord4i", [] { glTexCoord4i(16777217, 0, 1, 2); }, 24, 16, {F(16777216.0f), F(0.0f), F(1.0f), F(2.0f)}},
    {"Vertex3d", [] { glVertex3d(1e40, 0, 0); }, 26, 12, {F(INFINITY), F(0.0f), F(0.0f)}},
    {"Vertex2iv", [] { const GLint v[2] = {-5, 6}; glVertex2iv(v); }, 25, 8, {F(-5.0f), F(6.0f)}},
    {"Vertex4s", [] { glVertex4s(1, 2, 3, 4); }, 27, 16, {F(1.0f), F(2.0f), F(3.0f), F(4.0f)}},
    {"FogCoordd", [] { ext<PFNGLFOGCOORDDPROC>("glFogCoordd")(2.5); }, 174, 4, {F(2.5f)}},
    {"Indexd", [] { glIndexd(2.5); }, 16, 4, {F(2.5f)}},
    {"Indexdv", [] { const GLdouble c = -4.25; glIndexdv(&c); }, 16, 4, {F(-4.25f)}},
    {"Indexf", [] { glIndexf(3.5f); }, 16, 4, {F(3.5f)}},
    {"Indexfv", [] { const GLfloat c = 6.0f; glIndexfv(&c); }, 16, 4, {F(6.0f)}},
    {"Indexi", [] { glIndexi(-9); }, 16, 4, {F(-9.0f)}},
    {"Indexiv", [] { const GLint c = 12; glIndexiv(&c); }, 16, 4, {F(12.0f)}},
    {"Indexsv", [] { const GLshort c = -2; glIndexsv(&c); }, 16, 4, {F(-2.0f)}},
    {"Indexubv", [] { const GLubyte c = 200; glIndexubv(&c); }, 16, 4, {F(200.0f)}},
    {"RasterPos2d", [] { glRasterPos2d(0.5, -1.5); }, 18, 8, {F(0.5f), F(-1.5f)}},
    {"RasterPos2dv", [] { const GLdouble v[2] = {0.5, -1.5}; glRasterPos2dv(v); }, 18, 8, {F(0.5f), F(-1.5f)}},
    {"RasterPos2f", [] { glRasterPos2f(0.5f, -1.5f); }, 18, 8, {F(0.5f), F(-1.5f)}},
    {"RasterPos2i", [] { glRasterPos2i(-7, 8); }, 18, 8, {F(-7.0f), F(8.0f)}},
    {"RasterPos2iv", [] { const GLint v[2] = {-7, 8}; glRasterPos2iv(v); }, 18, 8, {F(-7.0f), F(8.0f)}},
    {"RasterPos2sv", [] { const GLshort v[2] = {-7, 8}; glRasterPos2sv(v); }, 18, 8, {F(-7.0f), F(8.0f)}},
    {"RasterPos3dv", [] { const GLdouble v[3] = {0.5, -1.5, 2.25}; glRasterPos3dv(v); }, 19, 12, {F(0.5f), F(-1.5f), F(2.25f)}},
    {"RasterPos3f", [] { glRasterPos3f(0.5f, -1.5f, 2.25f); }, 19, 12, {F(0.5f), F(-1.5f), F(2.25f)}},
    {"RasterPos3fv", [] { const GLfloat v[3] = {0.5f, -1.5f, 2.25f}; glRasterPos3fv(v); }, 19, 12, {F(0.5f), F(-1.5f), F(2.25f)}},
    {"RasterPos3i", [] { glRasterPos3i(-7, 8, 9); }, 19, 12, {F(-7.0f), F(8.0f), F(9.0f)}},
    {"RasterPos3iv", [] { const GLint v[3] = {-7, 8, 9}; glRasterPos3iv(v); }, 19, 12, {F(-7.0f), F(8.0f), F(9.0f)}},
    {"RasterPos3s", [] { glRasterPos3s(-7, 8, 9); }, 19, 12, {F(-7.0f), F(8.0f), F(9.0f)}},
    {"RasterPos3sv", [] { const GLshort v[3] = {-7, 8, 9}; glRasterPos3sv(v); }, 19, 12, {F(-7.0f), F(8.0f), F(9.0f)}},
    {"RasterPos4d", [] { glRasterPos4d(0.5, -1.5, 2.25, 4.0); }, 20, 16, {F(0.5f), F(-1.5f), F(2.25f), F(4.0f)}},
    {"RasterPos4dv", [] { const GLdouble v[4] = {0.5, -1.5, 2.25, 4.0}; glRasterPos4dv(v); }, 20, 16, {F(0.5f), F(-1.5f), F(2.25f), F(4.0f)}},
    {"RasterPos4f", [] { glRasterPos4f(0.5f, -1.5f, 2.25f, 4.0f); }, 20, 16, {F(0.5f), F(-1.5f), F(2.25f), F(4.0f)}},
    {"RasterPos4fv", [] { const GLfloat v[4] = {0.5f, -1.5f, 2.25f, 4.0f}; glRasterPos4fv(v); }, 20, 16, {F(0.5f), F(-1.5f), F(2.25f), F(4.0f)}},
    {"RasterPos4i", [] { glRasterPos4i(-7, 8, 9, 10); }, 20, 16, {F(-7.0f), F(8.0f), F(9.0f), F(10.0f)}},
    {"RasterPos4s", [] { glRasterPos4s(-7, 8, 9, 10); }, 20, 16, {F(-7.0f), F(8.0f), F(9.0f), F(10.0f)}},
    {"RasterPos4sv", [] { const GLshort v[4] = {-7, 8, 9, 10}; glRasterPos4sv(v); }, 20, 16, {F(-7.0f), F(8.0f), F(9.0f), F(10.0f)}},
    {"Rectdv", [] { const GLdouble a[2] = {0.5, 1.5}, b[2] = {-2.5, 3.0}; glRectdv(a, b); }, 21, 16, {F(0.5f), F(1.5f), F(-2.5f), F(3.0f)}},
    {"Rectf", [] { glRectf(0.5f, 1.5f, -2.5f, 3.0f); }, 21, 16, {F(0.5f), F(1.5f), F(-2.5f), F(3.0f)}},
    {"Rectfv", [] { const GLfloat a[2] = {0.5f, 1.5f}, b[2] = {-2.5f, 3.0f}; glRectfv(a, b); }, 21, 16, {F(0.5f), F(1.5f), F(-2.5f), F(3.0f)}},
    {"Recti", [] { glRecti(1, -2, 3, 4); }, 21, 16, {F(1.0f), F(-2.0f), F(3.0f), F(4.0f)}},
    {"Rectiv", [] { const GLint a[2] = {1, -2}, b[2] = {3, 4}; glRectiv(a, b); }, 21, 16, {F(1.0f), F(-2.0f), F(3.0f), F(4.0f)}},
    {"Rects", [] { glRects(1, -2, 3, 4); }, 21, 16, {F(1.0f), F(-2.0f), F(3.0f), F(4.0f)}},
    {"ColorMaterial", [] { glColorMaterial(GL_BACK, GL_SPECULAR); }, 29, 8, {0x0405, 0x1202}},
    {"CullFace", [] { glCullFace(GL_FRONT); }, 30, 4, {0x0404}},
    {"FrontFace", [] { glFrontFace(GL_CW); }, 33, 4, {0x0900}},
    {"Hint", [] { glHint(GL_FOG_HINT, GL_NICEST); }, 34, 8, {0x0C54, 0x1102}},
    {"LineWidth", [] { glLineWidth(2.5f); }, 40, 4, {F(2.5f)}},
    {"PointSize", [] { glPointSize(4.0f); }, 43, 4, {F(4.0f)}},
    {"PolygonMode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, 44, 8, {0x0408, 0x1B01}},
    {"Scissor", [] { glScissor(1, -2, 30, 40); }, 46, 16, {1, 0xFFFFFFFE, 30, 40}},
    {"ShadeModel", [] { glShadeModel(GL_FLAT); }, 47, 4, {0x1D00}},
    {"InitNames", [] { glInitNames(); }, 57, 0, {}},
    {"LoadName", [] { glLoadName(77); }, 58, 4, {77}},
    {"PassThrough", [] { glPassThrough(1.5f); }, 59, 4, {F(1.5f)}},
    {"PopName", [] { glPopName(); }, 60, 0, {}},
    {"PushName", [] { glPushName(12); }, 61, 4, {12}},
    {"DrawBuffer", [] { glDrawBuffer(GL_FRONT); }, 62, 4, {0x0404}},
    {"Clear", [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }, 63, 4, {0x4100}},
    {"ClearAccum", [] { glClearAccum(0.5f, 0.25f, 0.125f, 1.0f); }, 64, 16, {F(0.5f), F(0.25f), F(0.125f), F(1.0f)}},
    {"ClearIndex", [] { glClearIndex(7.0f); }, 65, 4, {F(7.0f)}},
    {"ClearColor", [] { glClearColor(0.5f, 0.25f, 0.125f, 1.0f); }, 66, 16, {F(0.5f), F(0.25f), F(0.125f), F(1.0f)}},
    {"ClearStencil", [] { glClearStencil(3); }, 67, 4, {3}},
    {"StencilMask", [] { glStencilMask(0x0F); }, 69, 4, {0x0F}},
    {"DepthMask", [] { glDepthMask(GL_FALSE); }, 71, 4, {}},
    {"IndexMask", [] { glIndexMask(0x3C); }, 72, 4, {0x3C}},
    {"PopAttrib", [] { glPopAttrib(); }, 76, 0, {}},
    {"PushAttrib", [] { glPushAttrib(GL_LINE_BIT); }, 77, 4, {0x4}},
    {"MapGrid1f", [] { glMapGrid1f(6, 0.25f, 2.0f); }, 83, 12, {6, F(0.25f), F(2.0f)}},
    {"EvalCoord1d", [] { glEvalCoord1d(0.75); }, 86, 8, {Dlo(0.75), Dhi(0.75)}},
    {"EvalCoord1dv", [] { const GLdouble u = -0.5; glEvalCoord1dv(&u); }, 86, 8, {Dlo(-0.5), Dhi(-0.5)}},
    {"EvalCoord1f", [] { glEvalCoord1f(0.375f); }, 87, 4, {F(0.375f)}},
    {"EvalCoord2d", [] { glEvalCoord2d(0.25, 0.5); }, 88, 16, {Dlo(0.25), Dhi(0.25), Dlo(0.5), Dhi(0.5)}},
    {"EvalCoord2f", [] { glEvalCoord2f(0.25f, 0.5f); }, 89, 8, {F(0.25f), F(0.5f)}},
    {"EvalCoord2fv", [] { const GLfloat u[2] = {0.125f, 0.625f}; glEvalCoord2fv(u); }, 89, 8, {F(0.125f), F(0.625f)}},
    {"EvalMesh1", [] { glEvalMesh1(GL_LINE, 1, 5); }, 90, 12, {0x1B01, 1, 5}},
    {"EvalPoint1", [] { glEvalPoint1(3); }, 91, 4, {3}},
    {"EvalMesh2", [] { glEvalMesh2(GL_FILL, 0, 4, 1, 3); }, 92, 20, {0x1B02, 0, 4, 1, 3}},
    {"EvalPoint2", [] { glEvalPoint2(2, 7); }, 93, 8, {2, 7}},
    {"BlendFunc", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, 95, 8, {0x0302, 0x0303}},
    {"LogicOp", [] { glLogicOp(GL_XOR); }, 96, 4, {0x1506}},
    {"StencilOp", [] { glStencilOp(GL_KEEP, GL_INCR, GL_REPLACE); }, 98, 12, {0x1E00, 0x1E02, 0x1E01}},
    {"DepthFunc", [] { glDepthFunc(GL_LEQUAL); }, 99, 4, {0x0203}},
    {"PixelZoom", [] { glPixelZoom(2.0f, -0.5f); }, 100, 8, {F(2.0f), F(-0.5f)}},
    {"PixelTransferf", [] { glPixelTransferf(GL_RED_BIAS, 0.25f); }, 101, 8, {0x0D15, F(0.25f)}},
    {"ReadBuffer", [] { glReadBuffer(GL_BACK); }, 106, 4, {0x0405}},
    {"CopyPixels", [] { glCopyPixels(1, 2, 30, 40, GL_DEPTH); }, 107, 20, {1, 2, 30, 40, 0x1801}},
    {"DepthRange", [] { glDepthRange(0.25, 0.75); }, 109, 16, {Dlo(0.25), Dhi(0.25), Dlo(0.75), Dhi(0.75)}},
    {"LoadIdentity", [] { glLoadIdentity(); }, 111, 0, {}},
    {"MatrixMode", [] { glMatrixMode(GL_TEXTURE); }, 114, 4, {0x1702}},
    {"Ortho", [] { glOrtho(-1, 1, -2, 2, 1, 10); }, 117, 48, {Dlo(-1.0), Dhi(-1.0), Dlo(1.0), Dhi(1.0), Dlo(-2.0), Dhi(-2.0), Dlo(2.0), Dhi(2.0), Dlo(1.0), Dhi(1.0), Dlo(10.0), Dhi(10.0)}},
    {"PopMatrix", [] { glPopMatrix(); }, 118, 0, {}},
    {"Rotated", [] { glRotated(30, 0, 0, 1); }, 120, 32, {Dlo(30.0), Dhi(30.0), Dlo(0.0), Dhi(0.0), Dlo(0.0), Dhi(0.0), Dlo(1.0), Dhi(1.0)}},
    {"Rotatef", [] { glRotatef(45.0f, 1.0f, 0.0f, 0.0f); }, 121, 16, {F(45.0f), F(1.0f), F(0.0f), F(0.0f)}},
    {"Scaled", [] { glScaled(2, 3, 4); }, 122, 24, {Dlo(2.0), Dhi(2.0), Dlo(3.0), Dhi(3.0), Dlo(4.0), Dhi(4.0)}},
    {"Scalef", [] { glScalef(0.5f, 1.5f, 2.5f); }, 123, 12, {F(0.5f), F(1.5f), F(2.5f)}},
    {"Translated", [] { glTranslated(-1, 2, -3); }, 124, 24, {Dlo(-1.0), Dhi(-1.0), Dlo(2.0), Dhi(2.0), Dlo(-3.0), Dhi(-3.0)}},
    {"Translatef", [] { glTranslatef(1.0f, -2.0f, 3.0f); }, 125, 12, {F(1.0f), F(-2.0f), F(3.0f)}},
    {"Viewport", [] { glViewport(4, 5, 60, 70); }, 126, 16, {4, 5, 60, 70}},
    {"BindTexture", [] { glBindTexture(GL_TEXTURE_2D, 9); }, 127, 8, {0x0DE1, 9}},
    {"PolygonOffset", [] { glPolygonOffset(1.5f, 2.0f); }, 128, 8, {F(1.5f), F(2.0f)}},
    {"BlendColor", [] { ext<PFNGLBLENDCOLORPROC>("glBlendColor")(0.5f, 0.25f, 0.125f, 1.0f); }, 136, 16, {F(0.5f), F(0.25f), F(0.125f), F(1.0f)}},
    {"BlendEquation", [] { ext<PFNGLBLENDEQUATIONPROC>("glBlendEquation")(GL_FUNC_SUBTRACT); }, 137, 4, {0x800A}},
    {"ActiveTexture", [] { ext<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE2); }, 158, 4, {0x84C2}},
    {"BlendFuncSeparate", [] { ext<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate")(GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_DST_ALPHA); }, 173, 16, {1, 0, 0x0302, 0x0304}},
    {"BlendEquationSeparate", [] { ext<PFNGLBLENDEQUATIONSEPARATEPROC>("glBlendEquationSeparate")(GL_MIN, GL_MAX); }, 182, 8, {0x8007, 0x8008}},
    {"StencilOpSeparate", [] { ext<PFNGLSTENCILOPSEPARATEPROC>("glStencilOpSeparate")(GL_FRONT, GL_ZERO, GL_INVERT, GL_DECR); }, 184, 16, {0x0404, 0, 0x150A, 0x1E03}},
    {"StencilMaskSeparate", [] { ext<PFNGLSTENCILMASKSEPARATEPROC>("glStencilMaskSeparate")(GL_BACK, 0xF0); }, 186, 8, {0x0405, 0xF0}},
    {"MultiTexCoord2s", [] { ext<void (*)(GLenum, GLshort, GLshort)>("glMultiTexCoord2s")(GL_TEXTURE1, 3, -4); }, 159, 12,
     {0x84C1, F(3.0f), F(-4.0f)}},
    {"MultiTexCoord2dv", [] { const GLdouble v[2] = {0.5, 0.25}; ext<void (*)(GLenum, const GLdouble*)>("glMultiTexCoord2dv")(GL_TEXTURE5, v); },
     159, 12, {0x84C5, F(0.5f), F(0.25f)}},
    {"EdgeFlag", [] { glEdgeFlag(GL_FALSE); }, 14, 4, {}},
    {"LoadMatrixf", [] { GLfloat m[16]; for (int i = 0; i < 16; ++i) m[i] = static_cast<GLfloat>(i) + 0.5f; glLoadMatrixf(m); },
     112, 64, {F(0.5f), F(1.5f), F(2.5f), F(3.5f), F(4.5f), F(5.5f), F(6.5f), F(7.5f), F(8.5f), F(9.5f), F(10.5f),
               F(11.5f), F(12.5f), F(13.5f), F(14.5f), F(15.5f)}},
    {"LoadMatrixd", [] { GLdouble m[16] = {}; m[0] = 2.0; m[15] = -3.0; glLoadMatrixd(m); }, 113, 128,
     {Dlo(2.0), Dhi(2.0), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      Dlo(-3.0), Dhi(-3.0)}},
    {"MultMatrixf", [] { GLfloat m[16] = {}; m[5] = 4.0f; glMultMatrixf(m); }, 115, 64,
     {0, 0, 0, 0, 0, F(4.0f), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"MultMatrixd", [] { GLdouble m[16] = {}; m[1] = 0.5; glMultMatrixd(m); }, 116, 128,
     {0, 0, Dlo(0.5), Dhi(0.5), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // Every other texture-coordinate and generic-attribute form: the 1 and 2
    // forms fill the two-coordinate node, 3 and 4 their own; an attribute
    // node holds all four components, missing ones 0, 0, 1.
    {"MultiTexCoord1d", [] { ext<void (*)(GLenum, GLdouble)>("glMultiTexCoord1d")(0x84C1, 0.5); }, 159, 12, {0x84C1, F(0.5f), F(0.0f)}},
    {"MultiTexCoord1dv", [] { const GLdouble v[1] = {0.5}; ext<void (*)(GLenum, const GLdouble*)>("glMultiTexCoord1dv")(0x84C2, v); }, 159, 12, {0x84C2, F(0.5f), F(0.0f)}},
    {"MultiTexCoord1fv", [] { const GLfloat v[1] = {0.5f}; ext<void (*)(GLenum, const GLfloat*)>("glMultiTexCoord1fv")(0x84C3, v); }, 159, 12, {0x84C3, F(0.5f), F(0.0f)}},
    {"MultiTexCoord1i", [] { ext<void (*)(GLenum, GLint)>("glMultiTexCoord1i")(0x84C4, -3); }, 159, 12, {0x84C4, F(-3.0f), F(0.0f)}},
    {"MultiTexCoord1iv", [] { const GLint v[1] = {-3}; ext<void (*)(GLenum, const GLint*)>("glMultiTexCoord1iv")(0x84C5, v); }, 159, 12, {0x84C5, F(-3.0f), F(0.0f)}},
    {"MultiTexCoord1s", [] { ext<void (*)(GLenum, GLshort)>("glMultiTexCoord1s")(0x84C6, -3); }, 159, 12, {0x84C6, F(-3.0f), F(0.0f)}},
    {"MultiTexCoord1sv", [] { const GLshort v[1] = {-3}; ext<void (*)(GLenum, const GLshort*)>("glMultiTexCoord1sv")(0x84C7, v); }, 159, 12, {0x84C7, F(-3.0f), F(0.0f)}},
    {"MultiTexCoord2d", [] { ext<void (*)(GLenum, GLdouble, GLdouble)>("glMultiTexCoord2d")(0x84C1, 0.5, -1.25); }, 159, 12, {0x84C1, F(0.5f), F(-1.25f)}},
    {"MultiTexCoord2f", [] { ext<void (*)(GLenum, GLfloat, GLfloat)>("glMultiTexCoord2f")(0x84C2, 0.5f, -1.25f); }, 159, 12, {0x84C2, F(0.5f), F(-1.25f)}},
    {"MultiTexCoord2fv", [] { const GLfloat v[2] = {0.5f, -1.25f}; ext<void (*)(GLenum, const GLfloat*)>("glMultiTexCoord2fv")(0x84C3, v); }, 159, 12, {0x84C3, F(0.5f), F(-1.25f)}},
    {"MultiTexCoord2sv", [] { const GLshort v[2] = {-3, 4}; ext<void (*)(GLenum, const GLshort*)>("glMultiTexCoord2sv")(0x84C4, v); }, 159, 12, {0x84C4, F(-3.0f), F(4.0f)}},
    {"MultiTexCoord3dv", [] { const GLdouble v[3] = {0.5, -1.25, 2.0}; ext<void (*)(GLenum, const GLdouble*)>("glMultiTexCoord3dv")(0x84C5, v); }, 160, 16, {0x84C5, F(0.5f), F(-1.25f), F(2.0f)}},
    {"MultiTexCoord3f", [] { ext<void (*)(GLenum, GLfloat, GLfloat, GLfloat)>("glMultiTexCoord3f")(0x84C6, 0.5f, -1.25f, 2.0f); }, 160, 16, {0x84C6, F(0.5f), F(-1.25f), F(2.0f)}},
    {"MultiTexCoord3fv", [] { const GLfloat v[3] = {0.5f, -1.25f, 2.0f}; ext<void (*)(GLenum, const GLfloat*)>("glMultiTexCoord3fv")(0x84C7, v); }, 160, 16, {0x84C7, F(0.5f), F(-1.25f), F(2.0f)}},
    {"MultiTexCoord3i", [] { ext<void (*)(GLenum, GLint, GLint, GLint)>("glMultiTexCoord3i")(0x84C1, -3, 4, 5); }, 160, 16, {0x84C1, F(-3.0f), F(4.0f), F(5.0f)}},
    {"MultiTexCoord3iv", [] { const GLint v[3] = {-3, 4, 5}; ext<void (*)(GLenum, const GLint*)>("glMultiTexCoord3iv")(0x84C2, v); }, 160, 16, {0x84C2, F(-3.0f), F(4.0f), F(5.0f)}},
    {"MultiTexCoord3s", [] { ext<void (*)(GLenum, GLshort, GLshort, GLshort)>("glMultiTexCoord3s")(0x84C3, -3, 4, 5); }, 160, 16, {0x84C3, F(-3.0f), F(4.0f), F(5.0f)}},
    {"MultiTexCoord4d", [] { ext<void (*)(GLenum, GLdouble, GLdouble, GLdouble, GLdouble)>("glMultiTexCoord4d")(0x84C4, 0.5, -1.25, 2.0, 8.0); }, 161, 20, {0x84C4, F(0.5f), F(-1.25f), F(2.0f), F(8.0f)}},
    {"MultiTexCoord4f", [] { ext<void (*)(GLenum, GLfloat, GLfloat, GLfloat, GLfloat)>("glMultiTexCoord4f")(0x84C5, 0.5f, -1.25f, 2.0f, 8.0f); }, 161, 20, {0x84C5, F(0.5f), F(-1.25f), F(2.0f), F(8.0f)}},
    {"MultiTexCoord4fv", [] { const GLfloat v[4] = {0.5f, -1.25f, 2.0f, 8.0f}; ext<void (*)(GLenum, const GLfloat*)>("glMultiTexCoord4fv")(0x84C6, v); }, 161, 20, {0x84C6, F(0.5f), F(-1.25f), F(2.0f), F(8.0f)}},
    {"MultiTexCoord4i", [] { ext<void (*)(GLenum, GLint, GLint, GLint, GLint)>("glMultiTexCoord4i")(0x84C7, -3, 4, 5, 6); }, 161, 20, {0x84C7, F(-3.0f), F(4.0f), F(5.0f), F(6.0f)}},
    {"MultiTexCoord4iv", [] { const GLint v[4] = {-3, 4, 5, 6}; ext<void (*)(GLenum, const GLint*)>("glMultiTexCoord4iv")(0x84C1, v); }, 161, 20, {0x84C1, F(-3.0f), F(4.0f), F(5.0f), F(6.0f)}},
    {"MultiTexCoord4s", [] { ext<void (*)(GLenum, GLshort, GLshort, GLshort, GLshort)>("glMultiTexCoord4s")(0x84C2, -3, 4, 5, 6); }, 161, 20, {0x84C2, F(-3.0f), F(4.0f), F(5.0f), F(6.0f)}},
    {"VertexAttrib1dv", [] { const GLdouble v[1] = {0.5}; ext<void (*)(GLuint, const GLdouble*)>("glVertexAttrib1dv")(1, v); }, 207, 20, {1, F(0.5f), F(0.0f), F(0.0f), F(1.0f)}},
    {"VertexAttrib1fv", [] { const GLfloat v[1] = {0.5f}; ext<void (*)(GLuint, const GLfloat*)>("glVertexAttrib1fv")(2, v); }, 207, 20, {2, F(0.5f), F(0.0f), F(0.0f), F(1.0f)}},
    {"VertexAttrib1s", [] { ext<void (*)(GLuint, GLshort)>("glVertexAttrib1s")(3, -3); }, 207, 20, {3, F(-3.0f), F(0.0f), F(0.0f), F(1.0f)}},
    {"VertexAttrib1sv", [] { const GLshort v[1] = {-3}; ext<void (*)(GLuint, const GLshort*)>("glVertexAttrib1sv")(4, v); }, 207, 20, {4, F(-3.0f), F(0.0f), F(0.0f), F(1.0f)}},
    {"VertexAttrib2d", [] { ext<void (*)(GLuint, GLdouble, GLdouble)>("glVertexAttrib2d")(5, 0.5, -1.25); }, 207, 20, {5, F(0.5f), F(-1.25f), F(0.0f), F(1.0f)}},
    {"VertexAttrib2dv", [] { const GLdouble v[2] = {0.5, -1.25}; ext<void (*)(GLuint, const GLdouble*)>("glVertexAttrib2dv")(6, v); }, 207, 20, {6, F(0.5f), F(-1.25f), F(0.0f), F(1.0f)}},
    {"VertexAttrib2fv", [] { const GLfloat v[2] = {0.5f, -1.25f}; ext<void (*)(GLuint, const GLfloat*)>("glVertexAttrib2fv")(7, v); }, 207, 20, {7, F(0.5f), F(-1.25f), F(0.0f), F(1.0f)}},
    {"VertexAttrib2s", [] { ext<void (*)(GLuint, GLshort, GLshort)>("glVertexAttrib2s")(8, -3, 4); }, 207, 20, {8, F(-3.0f), F(4.0f), F(0.0f), F(1.0f)}},
    {"VertexAttrib2sv", [] { const GLshort v[2] = {-3, 4}; ext<void (*)(GLuint, const GLshort*)>("glVertexAttrib2sv")(9, v); }, 207, 20, {9, F(-3.0f), F(4.0f), F(0.0f), F(1.0f)}},
    {"VertexAttrib3d", [] { ext<void (*)(GLuint, GLdouble, GLdouble, GLdouble)>("glVertexAttrib3d")(10, 0.5, -1.25, 2.0); }, 207, 20, {10, F(0.5f), F(-1.25f), F(2.0f), F(1.0f)}},
    {"VertexAttrib3dv", [] { const GLdouble v[3] = {0.5, -1.25, 2.0}; ext<void (*)(GLuint, const GLdouble*)>("glVertexAttrib3dv")(11, v); }, 207, 20, {11, F(0.5f), F(-1.25f), F(2.0f), F(1.0f)}},
    {"VertexAttrib3f", [] { ext<void (*)(GLuint, GLfloat, GLfloat, GLfloat)>("glVertexAttrib3f")(12, 0.5f, -1.25f, 2.0f); }, 207, 20, {12, F(0.5f), F(-1.25f), F(2.0f), F(1.0f)}},
    {"VertexAttrib3fv", [] { const GLfloat v[3] = {0.5f, -1.25f, 2.0f}; ext<void (*)(GLuint, const GLfloat*)>("glVertexAttrib3fv")(13, v); }, 207, 20, {13, F(0.5f), F(-1.25f), F(2.0f), F(1.0f)}},
    {"VertexAttrib4d", [] { ext<void (*)(GLuint, GLdouble, GLdouble, GLdouble, GLdouble)>("glVertexAttrib4d")(14, 0.5, -1.25, 2.0, 8.0); }, 207, 20, {14, F(0.5f), F(-1.25f), F(2.0f), F(8.0f)}},
    {"VertexAttrib4f", [] { ext<void (*)(GLuint, GLfloat, GLfloat, GLfloat, GLfloat)>("glVertexAttrib4f")(15, 0.5f, -1.25f, 2.0f, 8.0f); }, 207, 20, {15, F(0.5f), F(-1.25f), F(2.0f), F(8.0f)}},
    {"VertexAttrib4fv", [] { const GLfloat v[4] = {0.5f, -1.25f, 2.0f, 8.0f}; ext<void (*)(GLuint, const GLfloat*)>("glVertexAttrib4fv")(1, v); }, 207, 20, {1, F(0.5f), F(-1.25f), F(2.0f), F(8.0f)}},
    {"VertexAttrib4iv", [] { const GLint v[4] = {-3, 4, 5, 6}; ext<void (*)(GLuint, const GLint*)>("glVertexAttrib4iv")(2, v); }, 207, 20, {2, F(-3.0f), F(4.0f), F(5.0f), F(6.0f)}},
    {"VertexAttrib4s", [] { ext<void (*)(GLuint, GLshort, GLshort, GLshort, GLshort)>("glVertexAttrib4s")(3, -3, 4, 5, 6); }, 207, 20, {3, F(-3.0f), F(4.0f), F(5.0f), F(6.0f)}},
    {"VertexAttrib4sv", [] { const GLshort v[4] = {-3, 4, 5, 6}; ext<void (*)(GLuint, const GLshort*)>("glVertexAttrib4sv")(4, v); }, 207, 20, {4, F(-3.0f), F(4.0f), F(5.0f), F(6.0f)}},

};

class DlSaveNodeTest : public GlStateTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(DlSaveNodeTest, ACommandRecordsOneNodeOfItsOpcodeAndPayload) {
  const NodeCase& c = GetParam();
  glNewList(1, GL_COMPILE);
  c.calls();
  const zticd::DlNode* node = gc_->dl.head;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->next, nullptr) << "one node";
  EXPECT_EQ(node->opcode, c.opcode);
  EXPECT_EQ(node->payloadBytes, c.payloadBytes);
  EXPECT_EQ(node->release, nullptr);
  EXPECT_EQ(node->loseCurrent, nullptr);
  std::vector<uint32_t> words(c.words.size());
  if (!words.empty()) std::memcpy(words.data(), node + 1, 4 * words.size());
  EXPECT_EQ(words, c.words);
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << "no argument is checked while saving";
  glEndList();
  glGetError();
}

INSTANTIATE_TEST_SUITE_P(Commands, DlSaveNodeTest, ::testing::ValuesIn(kNodes),
                         [](const ::testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

TEST_F(GlStateTest, BooleanAndByteFieldsKeepTheirValuesInTheFirstByte) {
  glNewList(1, GL_COMPILE);
  glEdgeFlag(GL_FALSE);
  glDepthMask(GL_TRUE);
  const zticd::DlNode* edge = gc_->dl.head;
  ASSERT_NE(edge, nullptr);
  ASSERT_NE(edge->next, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(edge + 1)[0], 0);
  EXPECT_EQ(edge->next->opcode, 71);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(edge->next + 1)[0], 1);
  glEndList();
}

// An argument error is recorded as it came: nothing at compile time, the
// error at every call; in GL_COMPILE_AND_EXECUTE mode also at once.
TEST_F(GlStateTest, AnInvalidArgumentRaisesItsErrorEachTimeTheListRuns) {
  glNewList(1, GL_COMPILE);
  glCullFace(0);
  glLineWidth(-1.0f);
  glEndList();
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  glCallList(1);
  EXPECT_EQ(glGetError(), GLenum{GL_INVALID_ENUM}) << "the first error is kept";
  glCallList(1);
  EXPECT_EQ(glGetError(), GLenum{GL_INVALID_ENUM});

  glNewList(2, GL_COMPILE_AND_EXECUTE);
  glLineWidth(-1.0f);
  EXPECT_EQ(glGetError(), GLenum{GL_INVALID_VALUE});
  glEndList();
  glCallList(2);
  EXPECT_EQ(glGetError(), GLenum{GL_INVALID_VALUE});
}

// A parameter list the list cannot size is recorded as its error: nothing
// while compiling, the error at every call; compiled and executed, the
// immediate command runs at once (it clamps the shininess) and the call
// raises the recorded error.
TEST_F(GlStateTest, AnUnsizableParameterListRaisesItsErrorAtEveryCall) {
  glNewList(1, GL_COMPILE);
  glFogf(GL_FOG_COLOR, 1.0f);
  glEndList();
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  for (int call = 0; call < 2; ++call) {
    glCallList(1);
    EXPECT_EQ(glGetError(), GLenum{GL_INVALID_ENUM});
  }
  glNewList(2, GL_COMPILE_AND_EXECUTE);
  glMaterialf(GL_FRONT, GL_SHININESS, 200.0f);  // executed at once: refused, not clamped
  GLfloat shininess = -1;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 0.0f);
  glEndList();
  EXPECT_EQ(glGetError(), GLenum{GL_INVALID_VALUE});
  glCallList(2);
  EXPECT_EQ(glGetError(), GLenum{GL_INVALID_VALUE});
}

// A selector out of range is recorded as passed and judged where the
// command runs: every call raises the immediate command's error.
TEST_F(GlStateTest, ASelectorOutOfRangeRaisesItsErrorAtEveryCall) {
  glNewList(1, GL_COMPILE);
  ext<MultiTexCoord2iFn>("glMultiTexCoord2i")(GL_TEXTURE0 + 9, 1, 2);
  glEndList();
  glNewList(2, GL_COMPILE);
  ext<PFNGLVERTEXATTRIB1FPROC>("glVertexAttrib1f")(16, 1.0f);
  glEndList();
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  for (int call = 0; call < 2; ++call) {
    glCallList(1);
    EXPECT_EQ(glGetError(), GLenum{GL_INVALID_ENUM});
    glCallList(2);
    EXPECT_EQ(glGetError(), GLenum{GL_INVALID_VALUE});
  }
}

// A PixelTransferi compiled and executed sets the float scale at once.
TEST_F(GlStateTest, PixelTransferiExecutesAsTheFloatFormAtCompileTime) {
  glNewList(1, GL_COMPILE_AND_EXECUTE);
  glPixelTransferi(GL_RED_SCALE, 2);
  GLfloat scale = 0;
  glGetFloatv(GL_RED_SCALE, &scale);
  EXPECT_EQ(scale, 2.0f);
  glEndList();
}

// A signed colour byte replays in the unsigned byte form the list stores:
// -1 comes back as 1.0, -128 as 1/255.
TEST_F(GlStateTest, NegativeSignedColourBytesReplayThroughTheirByteEncoding) {
  glNewList(1, GL_COMPILE);
  glColor4b(-1, -128, 0, 127);
  glEndList();
  glCallList(1);
  GLfloat c[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 1.0f / 255.0f);
  EXPECT_EQ(c[2], 1.0f / 255.0f);
  EXPECT_EQ(c[3], 1.0f);
}

// Inside an application's glBegin a called list's colour feeds the open
// primitive; compiling a colour inside glBegin records the same node.
TEST_F(GlStateTest, AnAttributeRecordsTheSameNodeInsideAndOutsideBeginEnd) {
  glNewList(1, GL_COMPILE);
  glColor3ub(1, 2, 3);
  glBegin(GL_POINTS);
  glColor3ub(1, 2, 3);
  const zticd::DlNode* outside = gc_->dl.head;
  ASSERT_NE(outside, nullptr);
  ASSERT_NE(outside->next, nullptr);
  const zticd::DlNode* inside = outside->next->next;
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->opcode, outside->opcode);
  EXPECT_EQ(std::memcmp(inside + 1, outside + 1, 4), 0);
  glEnd();
  glEndList();
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

}  // namespace
