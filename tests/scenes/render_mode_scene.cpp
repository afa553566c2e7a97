/*
 * Draws one lit triangle through the caller's GL table, once for feedback and twice for selection,
 * and fills the result with records, counts and the error flag. A context must already be current.
 */
#include "render_mode_scene.h"

#include <GL/gl.h>

namespace zttest {

namespace {

void triangle(const RenderModeGl& gl) {
  gl.Begin(GL_TRIANGLES);
  gl.Normal3f(0.0f, 0.0f, 1.0f);
  gl.Vertex3f(-0.5f, -0.5f, 0.0f);
  gl.Normal3f(0.6f, 0.0f, 0.8f);
  gl.Vertex3f(0.5f, -0.4f, 0.2f);
  gl.Normal3f(0.0f, 0.6f, 0.8f);
  gl.Vertex3f(0.0f, 0.6f, -0.1f);
  gl.End();
}

}  // namespace

void renderModeRun(const RenderModeGl& gl, RenderModeResult* out) {
  // Sentinels expose overruns: the comparison expects -7 right after the last feedback word.
  for (float& w : out->feedback) w = -7.0f;
  for (unsigned int& w : out->select) w = 0xAAAAAAAAu;
  gl.Viewport(0, 0, kRenderModeSize, kRenderModeSize);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Frustum(-1.0, 1.0, -1.0, 1.0, 1.0, 10.0);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  // A directional light given in eye space, a coloured diffuse and ambient
  // material; the normals turn with the triangle.
  static const float kDirection[4] = {0.3f, 0.5f, 1.0f, 0.0f};
  static const float kMaterial[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  // The modelview matrix in force here transforms the position, so this must precede the
  // translation and rotation.
  gl.Lightfv(GL_LIGHT0, GL_POSITION, kDirection);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kMaterial);
  gl.Enable(GL_LIGHTING);
  gl.Enable(GL_LIGHT0);
  gl.Translatef(0.1f, -0.2f, -3.0f);
  gl.Rotatef(30.0f, 0.3f, 1.0f, 0.2f);

  gl.FeedbackBuffer(kRenderModeFeedbackWords, GL_3D_COLOR, out->feedback);
  gl.RenderMode(GL_FEEDBACK);
  gl.PassThrough(4.0f);
  triangle(gl);
  // Leaving feedback mode returns the word count, 2 + 2 + 3 * 7 = 25, or a negative value on
  // overflow.
  out->feedbackCount = gl.RenderMode(GL_RENDER);

  gl.SelectBuffer(kRenderModeSelectWords, out->select);
  gl.RenderMode(GL_SELECT);
  gl.InitNames();
  gl.PushName(3);
  triangle(gl);
  // Changing the name stack closes the pending hit, so name 3 gets its own record.
  gl.LoadName(8);
  gl.PushName(2);
  gl.PushMatrix();
  gl.Translatef(0.0f, 0.0f, -2.0f);
  triangle(gl);
  gl.PopMatrix();
  out->hitCount = gl.RenderMode(GL_RENDER);
  out->error = gl.GetError();
}

}  // namespace zttest
