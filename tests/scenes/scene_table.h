// The scenes both renderers draw: each is one function over a table of the
// GL 1.1 entry points it calls, so the same code runs over the installed
// machine's opengl32 and over the reference software GL. A scene draws into
// a kSceneSize x kSceneSize window area whose viewport and projection the
// prologue sets (one unit a pixel, origin at the lower left); the frame is
// then read back with the scene's format and type.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zttest {

using SceneEnum = unsigned int;

struct SceneGl {
  void (*Enable)(SceneEnum);
  void (*Disable)(SceneEnum);
  void (*ClearColor)(float, float, float, float);
  void (*ClearDepth)(double);
  void (*ClearStencil)(int);
  void (*Clear)(unsigned int);
  void (*Viewport)(int, int, int, int);
  void (*MatrixMode)(SceneEnum);
  void (*LoadIdentity)();
  void (*Ortho)(double, double, double, double, double, double);
  void (*Begin)(SceneEnum);
  void (*End)();
  void (*Vertex3f)(float, float, float);
  void (*Color4ub)(unsigned char, unsigned char, unsigned char, unsigned char);
  void (*ShadeModel)(SceneEnum);
  void (*DepthFunc)(SceneEnum);
  void (*DepthMask)(unsigned char);
  void (*AlphaFunc)(SceneEnum, float);
  void (*BlendFunc)(SceneEnum, SceneEnum);
  void (*StencilFunc)(SceneEnum, int, unsigned int);
  void (*StencilOp)(SceneEnum, SceneEnum, SceneEnum);
  void (*LineWidth)(float);
  void (*PointSize)(float);
  void (*RasterPos2i)(int, int);
  void (*PixelZoom)(float, float);
  void (*PixelStorei)(SceneEnum, int);
  void (*DrawPixels)(int, int, SceneEnum, SceneEnum, const void*);
  void (*CopyPixels)(int, int, int, int, SceneEnum);
  void (*Bitmap)(int, int, float, float, float, float, const unsigned char*);
  void (*ReadPixels)(int, int, int, int, SceneEnum, SceneEnum, void*);
  void (*Finish)();
  void (*NewList)(unsigned int, SceneEnum);
  void (*EndList)();
  void (*CallList)(unsigned int);
  void (*DeleteLists)(unsigned int, int);
  void (*ClipPlane)(SceneEnum, const double*);
  void (*PolygonOffset)(float, float);
  void (*GenTextures)(int, unsigned int*);
  void (*DeleteTextures)(int, const unsigned int*);
  void (*BindTexture)(SceneEnum, unsigned int);
  void (*TexParameteri)(SceneEnum, SceneEnum, int);
  void (*TexEnvi)(SceneEnum, SceneEnum, int);
  void (*TexImage2D)(SceneEnum, int, int, int, int, int, SceneEnum, SceneEnum, const void*);
  void (*TexCoord2f)(float, float);
  // An entry point beyond GL 1.1 by its name, as the program's GL gives it
  // (null when it has none).
  void* (*ProcAddress)(const char* name);
  void (*CopyTexImage2D)(SceneEnum, int, SceneEnum, int, int, int, int, int);
  void (*CopyTexSubImage2D)(SceneEnum, int, int, int, int, int, int, int);
  void (*LineStipple)(int, unsigned short);
  void (*PolygonStipple)(const unsigned char*);
  void (*Scissor)(int, int, int, int);
  void (*ColorMask)(unsigned char, unsigned char, unsigned char, unsigned char);
  void (*Fogf)(SceneEnum, float);
  void (*Fogi)(SceneEnum, int);
  void (*Fogfv)(SceneEnum, const float*);
  void (*Hint)(SceneEnum, SceneEnum);
  void (*Normal3f)(float, float, float);
  void (*Lightf)(SceneEnum, SceneEnum, float);
  void (*Lightfv)(SceneEnum, SceneEnum, const float*);
  void (*Materialfv)(SceneEnum, SceneEnum, const float*);
  void (*TexEnvfv)(SceneEnum, SceneEnum, const float*);
  void (*EnableClientState)(SceneEnum);
  void (*DisableClientState)(SceneEnum);
  void (*VertexPointer)(int, SceneEnum, int, const void*);
  void (*ColorPointer)(int, SceneEnum, int, const void*);
  void (*TexCoordPointer)(int, SceneEnum, int, const void*);
  void (*DrawArrays)(SceneEnum, int, int);
  void (*DrawElements)(SceneEnum, int, SceneEnum, const void*);
  void (*InterleavedArrays)(SceneEnum, int, const void*);
  void (*TexGeni)(SceneEnum, SceneEnum, int);
  void (*TexGenfv)(SceneEnum, SceneEnum, const float*);
  void (*TexCoord3f)(float, float, float);
  void (*PushMatrix)();
  void (*PopMatrix)();
  void (*Translatef)(float, float, float);
  const unsigned char* (*GetString)(SceneEnum);
  void (*PolygonMode)(SceneEnum, SceneEnum);
  void (*EdgeFlag)(unsigned char);
  void (*LightModeli)(SceneEnum, int);
};

// The ProcAddress of the table ZT_SCENE_GL fills: each program that draws
// scenes defines it over its own GL's lookup.
void* sceneProcAddress(const char* name);

constexpr int kSceneSize = 64;

struct Scene {
  const char* name;
  void (*draw)(const SceneGl& gl);
  SceneEnum readFormat;  // how the frame is read back
  SceneEnum readType;
  int tolerance;  // per channel, in units of the read type's last bit; 0: exact
  // Why the installed machine's frame differs, for a scene kept in the suite
  // whose difference is understood; nullptr: the frames must match.
  const char* knownDifference;
};

extern const Scene kScenes[];
extern const size_t kSceneCount;

const Scene* findScene(const char* name);
// The bytes of a kSceneSize x kSceneSize read of the scene's format and
// type (pack alignment 1).
size_t sceneFrameBytes(const Scene& scene);
// Components a pixel of the read, and bytes a component.
size_t sceneComponents(const Scene& scene);
size_t sceneComponentBytes(const Scene& scene);
// Sets the viewport and projection, clears, draws the scene and reads the
// frame into `frame` (sceneFrameBytes(scene) bytes).
void renderScene(const SceneGl& gl, const Scene& scene, void* frame);

// The table filled with the entry points of whichever GL the program links.
#define ZT_SCENE_GL(prefix) \
  {prefix##Enable, prefix##Disable, prefix##ClearColor, prefix##ClearDepth, prefix##ClearStencil, prefix##Clear, \
   prefix##Viewport, prefix##MatrixMode, prefix##LoadIdentity, prefix##Ortho, prefix##Begin, prefix##End, \
   prefix##Vertex3f, prefix##Color4ub, prefix##ShadeModel, prefix##DepthFunc, prefix##DepthMask, prefix##AlphaFunc, \
   prefix##BlendFunc, prefix##StencilFunc, prefix##StencilOp, prefix##LineWidth, prefix##PointSize, \
   prefix##RasterPos2i, prefix##PixelZoom, prefix##PixelStorei, prefix##DrawPixels, prefix##CopyPixels, \
   prefix##Bitmap, prefix##ReadPixels, prefix##Finish, prefix##NewList, prefix##EndList, prefix##CallList, \
   prefix##DeleteLists, prefix##ClipPlane, prefix##PolygonOffset, prefix##GenTextures, prefix##DeleteTextures, prefix##BindTexture, \
   prefix##TexParameteri, prefix##TexEnvi, prefix##TexImage2D, prefix##TexCoord2f, ::zttest::sceneProcAddress, \
   prefix##CopyTexImage2D, prefix##CopyTexSubImage2D, prefix##LineStipple, prefix##PolygonStipple, \
   prefix##Scissor, prefix##ColorMask, prefix##Fogf, prefix##Fogi, prefix##Fogfv, prefix##Hint, \
   prefix##Normal3f, prefix##Lightf, prefix##Lightfv, prefix##Materialfv, prefix##TexEnvfv, \
   prefix##EnableClientState, prefix##DisableClientState, prefix##VertexPointer, prefix##ColorPointer, \
   prefix##TexCoordPointer, prefix##DrawArrays, prefix##DrawElements, prefix##InterleavedArrays, prefix##TexGeni, \
   prefix##TexGenfv, prefix##TexCoord3f, prefix##PushMatrix, prefix##PopMatrix, prefix##Translatef, prefix##GetString, \
   prefix##PolygonMode, prefix##EdgeFlag, prefix##LightModeli}

}  // namespace zttest
