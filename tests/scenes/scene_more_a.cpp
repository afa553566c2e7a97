// The scenes of clears, blend equations and fog (see scene_more_a.h).
#include "scene_more_a.h"

#include <GL/gl.h>

namespace zttest {
namespace {

constexpr SceneEnum kFuncAdd = 0x8006, kMin = 0x8007, kMax = 0x8008, kFuncSubtract = 0x800A,
                    kFuncReverseSubtract = 0x800B, kConstantColor = 0x8001, kOneMinusConstantColor = 0x8002;

using BlendEquationFn = void (*)(SceneEnum);
using BlendColorFn = void (*)(float, float, float, float);

// Three bands of smooth quadrilaterals from the bottom up, band i at depth
// zLeft[i] on its left and zRight[i] on its right. The eye distance is -z
// under the identity modelview. Each band has four different corner colours,
// and GL leaves the interpolation over a polygon of more than three vertices
// to the implementation: a GL_QUADS quad may be split along either diagonal,
// and the two splits give other colours at nearly every pixel (ours splits
// (0, 1, 3), (1, 2, 3), the reference (0, 1, 2), (0, 2, 3)). These scenes
// are about fog, so each band is drawn as the two triangles of the split our
// GL makes, lower left, lower right, upper left, then lower right, upper
// right, upper left, whose interpolation GL defines.
void fogBands(const SceneGl& gl, const float (&zLeft)[3], const float (&zRight)[3]) {
  gl.ShadeModel(GL_SMOOTH);
  for (int band = 0; band < 3; ++band) {
    const float y0 = 4 + 20 * band, y1 = y0 + 16;
    gl.Begin(GL_TRIANGLES);
    vertex(gl, 4, y0, zLeft[band], 250, 20, 20);
    vertex(gl, 60, y0, zRight[band], 20, 230, 40);
    vertex(gl, 4, y1, zLeft[band], 240, 240, 30);
    vertex(gl, 60, y0, zRight[band], 20, 230, 40);
    vertex(gl, 60, y1, zRight[band], 30, 40, 240);
    vertex(gl, 4, y1, zLeft[band], 240, 240, 30);
    gl.End();
  }
}

void fogState(const SceneGl& gl, SceneEnum mode) {
  static const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  gl.Enable(GL_FOG);
  gl.Fogi(GL_FOG_MODE, static_cast<int>(mode));
  gl.Fogfv(GL_FOG_COLOR, color);
  gl.Fogf(GL_FOG_DENSITY, 2.0f);
  gl.Fogf(GL_FOG_START, 0.0f);
  gl.Fogf(GL_FOG_END, 1.0f);
  gl.Hint(GL_FOG_HINT, GL_FASTEST);
}

void fogDefaults(const SceneGl& gl) {
  static const float black[4] = {0, 0, 0, 0};
  gl.Fogi(GL_FOG_MODE, GL_EXP);
  gl.Fogfv(GL_FOG_COLOR, black);
  gl.Fogf(GL_FOG_DENSITY, 1.0f);
  gl.Hint(GL_FOG_HINT, GL_DONT_CARE);
  gl.Disable(GL_FOG);
}

}  // namespace

void clearScissor(const SceneGl& gl) {
  gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(4, 6, 40, 30);
  gl.ClearColor(0.8f, 0.2f, 0.4f, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  // Green and alpha kept: the red and blue of the box cleared alone.
  gl.Scissor(22, 18, 38, 40);
  gl.ColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  gl.ClearColor(1.0f, 1.0f, 0.0f, 0.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // A quad over the whole area drawn only inside the box.
  gl.Scissor(8, 40, 24, 18);
  gl.ShadeModel(GL_FLAT);
  flatQuad(gl, 0, 0, 64, 64, 40, 220, 90);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Scissor(0, 0, kSceneSize, kSceneSize);
  gl.ClearColor(0, 0, 0, 0);
}

void blendEquations(const SceneGl& gl) {
  auto equation = reinterpret_cast<BlendEquationFn>(gl.ProcAddress("glBlendEquation"));
  auto blendColor = reinterpret_cast<BlendColorFn>(gl.ProcAddress("glBlendColor"));
  gl.ShadeModel(GL_FLAT);
  flatQuad(gl, 0, 0, 64, 64, 120, 160, 60);
  if (!equation) return;
  struct Case {
    SceneEnum equation, source, destination;
  } const cases[] = {
      {kFuncAdd, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {kFuncSubtract, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      {kFuncReverseSubtract, GL_SRC_ALPHA, GL_ONE},
      {kMin, GL_ZERO, GL_ZERO},  // the factors do not count
      {kMax, GL_ZERO, GL_ZERO},
      {kFuncAdd, kConstantColor, kOneMinusConstantColor},
  };
  gl.Enable(GL_BLEND);
  if (blendColor) blendColor(0.25f, 0.5f, 0.75f, 0.5f);
  for (int i = 0; i < 6; ++i) {
    if (!blendColor && i == 5) break;
    float x0 = 2 + 21 * (i % 3), y0 = 4 + 30 * (i / 3);
    equation(cases[i].equation);
    gl.BlendFunc(cases[i].source, cases[i].destination);
    flatQuad(gl, x0, y0, x0 + 18, y0 + 26, 200, 80, 180, 160);
  }
  equation(kFuncAdd);
  if (blendColor) blendColor(0, 0, 0, 0);
  gl.BlendFunc(GL_ONE, GL_ZERO);
  gl.Disable(GL_BLEND);
}

// Linear fog is linear in the eye distance: across a band whose depth runs
// from left to right (all distances between the start and the end, so the
// factor is never clamped) the per-vertex and the per-fragment factors
// agree but for rounding.
void fogLinear(const SceneGl& gl) {
  fogState(gl, GL_LINEAR);
  fogBands(gl, {-0.1f, -0.5f, -0.9f}, {-0.9f, -0.3f, -0.1f});
  fogDefaults(gl);
}

void fogExp(const SceneGl& gl) {
  fogState(gl, GL_EXP);
  fogBands(gl, {-0.1f, -0.45f, -0.9f}, {-0.1f, -0.45f, -0.9f});
  fogDefaults(gl);
}

void fogExp2(const SceneGl& gl) {
  fogState(gl, GL_EXP2);
  fogBands(gl, {-0.15f, -0.4f, -0.8f}, {-0.15f, -0.4f, -0.8f});
  fogDefaults(gl);
}

}  // namespace zttest
