// The gears scene of gears_scene.h.
#include "gears_scene.h"

#include <cmath>
#include <initializer_list>

namespace zttest {

namespace {

// The GL values the scene uses, so that the file needs no GL header of
// either renderer.
constexpr GearsEnum kCompile = 0x1300;
constexpr GearsEnum kQuads = 0x0007;
constexpr GearsEnum kLighting = 0x0B50, kLight0 = 0x4000, kCullFace = 0x0B44;
constexpr GearsEnum kPosition = 0x1203, kFront = 0x0404, kAmbientAndDiffuse = 0x1602;
constexpr GearsEnum kModelview = 0x1700, kProjection = 0x1701;
// Has the same number as kLight0 but is a bit of the mask Clear takes, not an enum, hence the
// plain unsigned type.
constexpr unsigned int kColorBufferBit = 0x4000;
constexpr GearsEnum kRgba = 0x1908, kUnsignedByte = 0x1401;
constexpr float kPi = 3.14159265f;

// Counts vertices as they are specified, not as they are drawn: replaying a list does not pass
// through vertex(), so gearsFrame leaves the count alone.
size_t gVertices = 0;

void vertex(const GearsGl& gl, float x, float y, float z) {
  gl.Vertex3f(x, y, z);
  ++gVertices;
}

// A gear in the z = +-width/2 planes: the front and back rings and teeth,
// the teeth's outward faces and the bore, every face a quad with its own
// unit normal.
void gear(const GearsGl& gl, float inner, float outer, float width, int teeth, float toothDepth) {
  // r1 is the radius of the teeth's roots and r2 of their tips: outer 4 with depth 0.7 gives 3.65
  // and 4.35.
  const float r0 = inner, r1 = outer - toothDepth / 2.0f, r2 = outer + toothDepth / 2.0f;
  // A quarter of one tooth's pitch: 20 teeth give 18 degrees a tooth and 4.5 a step. The tooth
  // takes three steps, the gap the fourth.
  const float da = 2.0f * kPi / static_cast<float>(teeth) / 4.0f;
  const float hw = 0.5f * width;
  gl.Begin(kQuads);
  for (int i = 0; i < teeth; ++i) {
    const float a = static_cast<float>(i) * 2.0f * kPi / static_cast<float>(teeth);
    const float a4 = a + 4 * da;
    for (int side = 0; side < 2; ++side) {
      const float z = side == 0 ? hw : -hw;
      gl.Normal3f(0.0f, 0.0f, side == 0 ? 1.0f : -1.0f);
      // The ring between the bore and the teeth's roots, one tooth wide.
      const float ring[4][2] = {{r0 * std::cos(a), r0 * std::sin(a)},
                                {r1 * std::cos(a), r1 * std::sin(a)},
                                {r1 * std::cos(a4), r1 * std::sin(a4)},
                                {r0 * std::cos(a4), r0 * std::sin(a4)}};
      // The tooth.
      const float tooth[4][2] = {{r1 * std::cos(a), r1 * std::sin(a)},
                                 {r2 * std::cos(a + da), r2 * std::sin(a + da)},
                                 {r2 * std::cos(a + 2 * da), r2 * std::sin(a + 2 * da)},
                                 {r1 * std::cos(a + 3 * da), r1 * std::sin(a + 3 * da)}};
      for (const auto* quad : {ring, tooth})
        for (int k = 0; k < 4; ++k) {
          // Both quads run counter-clockwise seen from +z. Reversing them for -z keeps them front
          // faces there, otherwise kCullFace would drop them.
          const int v = side == 0 ? k : 3 - k;  // the back faces wound the other way
          vertex(gl, quad[v][0], quad[v][1], z);
        }
    }
    // The outward faces of the tooth and of the gap after it.
    const float outline[5][2] = {{r1 * std::cos(a), r1 * std::sin(a)},
                                 {r2 * std::cos(a + da), r2 * std::sin(a + da)},
                                 {r2 * std::cos(a + 2 * da), r2 * std::sin(a + 2 * da)},
                                 {r1 * std::cos(a + 3 * da), r1 * std::sin(a + 3 * da)},
                                 {r1 * std::cos(a4), r1 * std::sin(a4)}};
    // Five points give four faces: rising flank, tip, falling flank, floor of the gap.
    for (int k = 0; k < 4; ++k) {
      const float* p = outline[k];
      const float* q = outline[k + 1];
      const float u = q[0] - p[0], v = q[1] - p[1];
      const float len = std::sqrt(u * u + v * v);
      // The edge direction (u, v) turned clockwise by 90 degrees, which points outward because the
      // outline runs counter-clockwise: an edge going up at angle 0, (0, 1), gives (1, 0).
      gl.Normal3f(v / len, -u / len, 0.0f);
      vertex(gl, p[0], p[1], hw);
      vertex(gl, p[0], p[1], -hw);
      vertex(gl, q[0], q[1], -hw);
      vertex(gl, q[0], q[1], hw);
    }
    // The bore, facing the axis.
    const float am = a + 2 * da;
    // One normal for the flat quad, taken at the middle of the pitch and negated to point at the
    // axis.
    gl.Normal3f(-std::cos(am), -std::sin(am), 0.0f);
    vertex(gl, r0 * std::cos(a), r0 * std::sin(a), -hw);
    vertex(gl, r0 * std::cos(a), r0 * std::sin(a), hw);
    vertex(gl, r0 * std::cos(a4), r0 * std::sin(a4), hw);
    vertex(gl, r0 * std::cos(a4), r0 * std::sin(a4), -hw);
  }
  gl.End();
}

}  // namespace

unsigned int gearsInit(const GearsGl& gl) {
  static const float light[4] = {5.0f, 5.0f, 10.0f, 0.0f};
  static const float red[4] = {0.8f, 0.1f, 0.0f, 1.0f};
  static const float green[4] = {0.0f, 0.8f, 0.2f, 1.0f};
  static const float blue[4] = {0.2f, 0.2f, 1.0f, 1.0f};
  gl.Viewport(0, 0, kGearsSize, kGearsSize);
  gl.MatrixMode(kProjection);
  gl.LoadIdentity();
  // At the distance of 40 set below, the view reaches 40 / 5 = 8 units to each side, which holds
  // all three gears.
  gl.Frustum(-1.0, 1.0, -1.0, 1.0, 5.0, 60.0);
  gl.MatrixMode(kModelview);
  gl.LoadIdentity();
  gl.Translatef(0.0f, 0.0f, -40.0f);
  // The fourth component 0 makes this a direction. GL transforms it by the modelview of this
  // moment, so setting it before gearsFrame's rotations keeps the light fixed to the viewer.
  gl.Lightfv(kLight0, kPosition, light);
  gl.Enable(kCullFace);
  gl.Enable(kLighting);
  gl.Enable(kLight0);
  // Starts the count afresh, so a second call does not add to the first: 36 vertices a tooth times
  // 40 teeth is 1440.
  gVertices = 0;
  const unsigned int lists = gl.GenLists(3);
  const struct {
    const float* colour;
    float inner, outer, width;
    int teeth;
    float toothDepth;
  } gears[3] = {{red, 1.0f, 4.0f, 1.0f, 20, 0.7f}, {green, 0.5f, 2.0f, 2.0f, 10, 0.7f},
                {blue, 1.3f, 2.0f, 0.5f, 10, 0.7f}};
  for (unsigned int g = 0; g < 3; ++g) {
    gl.NewList(lists + g, kCompile);
    // Recorded inside the list, so each gear brings its own colour whatever was drawn before it.
    gl.Materialfv(kFront, kAmbientAndDiffuse, gears[g].colour);
    gear(gl, gears[g].inner, gears[g].outer, gears[g].width, gears[g].teeth, gears[g].toothDepth);
    gl.EndList();
  }
  return lists;
}

// Needs the state gearsInit leaves: modelview as the current matrix mode, holding the translation
// by -40. The outer push and pop restore that, so the tilt does not build up from frame to frame.
void gearsFrame(const GearsGl& gl, unsigned int lists, float angle) {
  gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl.Clear(kColorBufferBit);
  gl.PushMatrix();
  gl.Rotatef(20.0f, 1.0f, 0.0f, 0.0f);
  gl.Rotatef(30.0f, 0.0f, 1.0f, 0.0f);
  const struct {
    // The 10-tooth gears turn twice as fast as the 20-tooth one and the other way, so the teeth
    // keep step. At angle 4 the turns are 4, -17 and -33 degrees.
    float x, y, turn, offset;
  } place[3] = {{-3.0f, -2.0f, 1.0f, 0.0f}, {3.1f, -2.0f, -2.0f, -9.0f}, {-3.1f, 4.2f, -2.0f, -25.0f}};
  for (unsigned int g = 0; g < 3; ++g) {
    gl.PushMatrix();
    gl.Translatef(place[g].x, place[g].y, 0.0f);
    // Comes after the translation so that the gear spins about its own centre.
    gl.Rotatef(place[g].turn * angle + place[g].offset, 0.0f, 0.0f, 1.0f);
    gl.CallList(lists + g);
    gl.PopMatrix();
  }
  gl.PopMatrix();
}

size_t gearsVertices() { return gVertices; }

void renderGears(const GearsGl& gl, unsigned char* frame) {
  const unsigned int lists = gearsInit(gl);
  for (int f = 0; f < kGearsFrames; ++f) gearsFrame(gl, lists, kGearsStep * static_cast<float>(f));
  gl.Finish();
  // The buffer must hold 64 x 64 x 4 = 16384 bytes. A row is 256 bytes, so GL's default pack
  // alignment of 4 adds no padding.
  gl.ReadPixels(0, 0, kGearsSize, kGearsSize, kRgba, kUnsignedByte, frame);
  gl.DeleteLists(lists, 3);
}

}  // namespace zttest
