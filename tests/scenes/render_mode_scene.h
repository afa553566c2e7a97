// The render-mode scene: one transformed, lit triangle drawn in feedback
// mode (GL_3D_COLOR, after a pass-through token) and in selection mode
// (twice, under different names and depths). It calls GL only through the
// table of entry points each program fills, so the same code runs over the
// installed machine's GL and over the reference software GL.
#pragma once

namespace zttest {

using RenderModeEnum = unsigned int;

struct RenderModeGl {
  void (*Viewport)(int, int, int, int);
  void (*MatrixMode)(RenderModeEnum);
  void (*LoadIdentity)();
  void (*Frustum)(double, double, double, double, double, double);
  void (*Translatef)(float, float, float);
  void (*Rotatef)(float, float, float, float);
  void (*PushMatrix)();
  void (*PopMatrix)();
  void (*Enable)(RenderModeEnum);
  void (*Lightfv)(RenderModeEnum, RenderModeEnum, const float*);
  void (*Materialfv)(RenderModeEnum, RenderModeEnum, const float*);
  void (*Begin)(RenderModeEnum);
  void (*End)();
  void (*Normal3f)(float, float, float);
  void (*Vertex3f)(float, float, float);
  void (*FeedbackBuffer)(int, RenderModeEnum, float*);
  void (*SelectBuffer)(int, unsigned int*);
  int (*RenderMode)(RenderModeEnum);
  void (*PassThrough)(float);
  void (*InitNames)();
  void (*PushName)(unsigned int);
  void (*LoadName)(unsigned int);
  RenderModeEnum (*GetError)();
};

constexpr int kRenderModeSize = 64;
constexpr int kRenderModeFeedbackWords = 64;
constexpr int kRenderModeSelectWords = 32;

// What a run gives back: glRenderMode's counts, the buffers (words past the
// counts keep the fill the run wrote first) and the last GL error.
struct RenderModeResult {
  int feedbackCount;
  float feedback[kRenderModeFeedbackWords];
  int hitCount;
  unsigned int select[kRenderModeSelectWords];
  unsigned int error;
};

void renderModeRun(const RenderModeGl& gl, RenderModeResult* out);

#define ZT_RENDER_MODE_GL(prefix)                                                                                 \
  {prefix##Viewport,   prefix##MatrixMode, prefix##LoadIdentity,   prefix##Frustum,      prefix##Translatef,      \
   prefix##Rotatef,    prefix##PushMatrix, prefix##PopMatrix,      prefix##Enable,       prefix##Lightfv,         \
   prefix##Materialfv, prefix##Begin,      prefix##End,            prefix##Normal3f,     prefix##Vertex3f,        \
   prefix##FeedbackBuffer, prefix##SelectBuffer, prefix##RenderMode, prefix##PassThrough, prefix##InitNames,      \
   prefix##PushName,   prefix##LoadName,   prefix##GetError}

}  // namespace zttest
