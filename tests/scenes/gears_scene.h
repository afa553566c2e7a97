// The gears scene: three gears, each built once into a display list, lit by
// one directional light, turned a little each frame. It calls GL only
// through the table of entry points each program fills, so the same code
// draws over the installed machine's GL and over the reference software GL.
// The gears' faces are quads and triangles (no strips), and the scene draws
// without depth test: the frame depends on the order the faces are drawn in,
// which is the same for both renderers.
#pragma once

#include <cstddef>

namespace zttest {

using GearsEnum = unsigned int;

struct GearsGl {
  unsigned int (*GenLists)(int);
  void (*NewList)(unsigned int, GearsEnum);
  void (*EndList)();
  void (*CallList)(unsigned int);
  void (*DeleteLists)(unsigned int, int);
  void (*Begin)(GearsEnum);
  void (*End)();
  void (*Vertex3f)(float, float, float);
  void (*Normal3f)(float, float, float);
  void (*Enable)(GearsEnum);
  void (*Lightfv)(GearsEnum, GearsEnum, const float*);
  void (*Materialfv)(GearsEnum, GearsEnum, const float*);
  void (*Viewport)(int, int, int, int);
  void (*MatrixMode)(GearsEnum);
  void (*LoadIdentity)();
  void (*Frustum)(double, double, double, double, double, double);
  void (*Translatef)(float, float, float);
  void (*Rotatef)(float, float, float, float);
  void (*PushMatrix)();
  void (*PopMatrix)();
  void (*ClearColor)(float, float, float, float);
  void (*Clear)(unsigned int);
  void (*ReadPixels)(int, int, int, int, GearsEnum, GearsEnum, void*);
  void (*Finish)();
};

constexpr int kGearsSize = 64;
// Frames a run draws; the angle grows by kGearsStep degrees a frame.
constexpr int kGearsFrames = 3;
constexpr float kGearsStep = 2.0f;

// The three gears' lists (from GenLists(3)); the lights, material switches,
// projection and viewport of a kGearsSize x kGearsSize frame.
unsigned int gearsInit(const GearsGl& gl);
// One frame at `angle` degrees: cleared, the three lists called.
void gearsFrame(const GearsGl& gl, unsigned int lists, float angle);
// Vertices the three lists hold (for the benchmark's rate).
size_t gearsVertices();
// kGearsFrames frames, then the last one read back as RGBA bytes
// (kGearsSize x kGearsSize x 4, row 0 at the bottom); the lists deleted.
void renderGears(const GearsGl& gl, unsigned char* frame);

#define ZT_GEARS_GL(prefix) \
  {prefix##GenLists, prefix##NewList, prefix##EndList, prefix##CallList, prefix##DeleteLists, prefix##Begin, \
   prefix##End, prefix##Vertex3f, prefix##Normal3f, prefix##Enable, prefix##Lightfv, prefix##Materialfv, \
   prefix##Viewport, prefix##MatrixMode, prefix##LoadIdentity, prefix##Frustum, prefix##Translatef, \
   prefix##Rotatef, prefix##PushMatrix, prefix##PopMatrix, prefix##ClearColor, prefix##Clear, \
   prefix##ReadPixels, prefix##Finish}

}  // namespace zttest
