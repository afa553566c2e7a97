// The scenes of GL rules that programs written against GL check (see
// scene_gl_rules.h).
#include "scene_gl_rules.h"

#include <GL/gl.h>

namespace zttest {
namespace {

struct Corner {
  float x, y;
  bool edge;  // the edge flag: the side from this corner to the next is drawn
};

// One primitive of corners at pixel centres in one colour, each corner
// with its edge flag.
void flagged(const SceneGl& gl, SceneEnum mode, const Corner* corners, int count, unsigned char r, unsigned char g,
             unsigned char b) {
  gl.Begin(mode);
  for (int i = 0; i < count; ++i) {
    gl.EdgeFlag(corners[i].edge ? GL_TRUE : GL_FALSE);
    gl.Color4ub(r, g, b, 255);
    gl.Vertex3f(corners[i].x, corners[i].y, 0);
  }
  gl.End();
  gl.EdgeFlag(GL_TRUE);
}

}  // namespace

// Under glPolygonMode(GL_LINE) a polygon's sides are drawn as lines, but
// only those whose first corner's edge flag is true: two triangles, a quad
// and a pentagon with sides left out. Each drawn side runs an odd number of
// pixels along its major axis from a pixel centre, so that no pixel centre
// lies half-way between two pixels across it (where GL leaves the choice
// open), and none runs at 45 degrees.
void edgeFlagsPolygonLine(const SceneGl& gl) {
  gl.ShadeModel(GL_FLAT);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  const Corner triangleA[3] = {{4.5f, 5.5f, true}, {27.5f, 9.5f, false}, {9.5f, 28.5f, true}};
  flagged(gl, GL_TRIANGLES, triangleA, 3, 255, 255, 0);
  const Corner triangleB[3] = {{34.5f, 4.5f, false}, {60.5f, 11.5f, true}, {41.5f, 28.5f, false}};
  flagged(gl, GL_TRIANGLES, triangleB, 3, 0, 255, 255);
  const Corner quad[4] = {{4.5f, 34.5f, true}, {27.5f, 37.5f, false}, {26.5f, 58.5f, true}, {7.5f, 55.5f, false}};
  flagged(gl, GL_QUADS, quad, 4, 255, 0, 255);
  const Corner pentagon[5] = {
      {36.5f, 34.5f, true}, {59.5f, 37.5f, true}, {57.5f, 52.5f, false}, {47.5f, 61.5f, true}, {34.5f, 50.5f, false}};
  flagged(gl, GL_POLYGON, pentagon, 5, 255, 128, 0);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.ShadeModel(GL_SMOOTH);
}

// Depth values through the pixel paths, read as 16 bits: a scissored clear
// to 0.25 over part of the area (1.0 elsewhere), a ramp of depths drawn with
// glDrawPixels under GL_LESS across the box's edge (only the values below
// what is stored land), the same region copied with glCopyPixels under
// GL_LESS and under GL_ALWAYS, and a quad at depth 0.6 under GL_LESS over
// all of it.
void depthPixelPaths(const SceneGl& gl) {
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(8, 8, 24, 20);
  gl.ClearDepth(0.25);
  gl.Clear(GL_DEPTH_BUFFER_BIT);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ClearDepth(1.0);
  static float ramp[30 * 12];
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 30; ++x) ramp[30 * y + x] = (static_cast<float>(x) * 12.0f + static_cast<float>(y) + 0.5f) / 360.0f;
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LESS);
  gl.RasterPos2i(20, 20);
  gl.DrawPixels(30, 12, GL_DEPTH_COMPONENT, GL_FLOAT, ramp);
  gl.RasterPos2i(4, 40);
  gl.CopyPixels(20, 20, 30, 12, GL_DEPTH);
  gl.DepthFunc(GL_ALWAYS);
  gl.RasterPos2i(34, 50);
  gl.CopyPixels(6, 6, 28, 12, GL_DEPTH);
  gl.DepthFunc(GL_LESS);
  // z -0.2 is window depth 0.6 under the prologue's projection.
  gl.Begin(GL_QUADS);
  gl.Vertex3f(2, 30, -0.2f);
  gl.Vertex3f(62, 30, -0.2f);
  gl.Vertex3f(62, 38, -0.2f);
  gl.Vertex3f(2, 38, -0.2f);
  gl.End();
  gl.Disable(GL_DEPTH_TEST);
}

// Stencil values through clears, draws and the pixel paths, read back: a
// scissored clear to 53, quads that replace, increment, decrement and
// invert where the test passes (equal to 53, or always), the two faces'
// own references and operations of GL 2.0, and stencil indices drawn from
// signed bytes and copied.
void stencilPixelPaths(const SceneGl& gl) {
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(4, 4, 40, 30);
  gl.ClearStencil(53);
  gl.Clear(GL_STENCIL_BUFFER_BIT);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ClearStencil(0);
  gl.Enable(GL_STENCIL_TEST);
  const auto quad = [&](float x0, float y0, float x1, float y1, bool front) {
    gl.Begin(GL_QUADS);
    gl.Vertex3f(x0, y0, 0);
    if (front) {
      gl.Vertex3f(x1, y0, 0);
      gl.Vertex3f(x1, y1, 0);
    } else {
      gl.Vertex3f(x0, y1, 0);
      gl.Vertex3f(x1, y1, 0);
    }
    gl.Vertex3f(front ? x0 : x1, front ? y1 : y0, 0);
    gl.End();
  };
  gl.StencilFunc(GL_EQUAL, 53, 0xFF);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  quad(0, 0, 12, 40, true);  // 53 stays 53 where it passes, 0 elsewhere stays
  gl.StencilFunc(GL_ALWAYS, 7, 0xFF);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  quad(14, 0, 22, 40, true);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  quad(24, 0, 30, 40, true);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
  quad(32, 0, 38, 40, true);
  using FuncSeparate = void (*)(SceneEnum, SceneEnum, int, unsigned int);
  using OpSeparate = void (*)(SceneEnum, SceneEnum, SceneEnum, SceneEnum);
  const auto funcSeparate = reinterpret_cast<FuncSeparate>(gl.ProcAddress("glStencilFuncSeparate"));
  const auto opSeparate = reinterpret_cast<OpSeparate>(gl.ProcAddress("glStencilOpSeparate"));
  if (funcSeparate && opSeparate) {
    funcSeparate(GL_FRONT, GL_ALWAYS, 5, 0xFF);
    funcSeparate(GL_BACK, GL_ALWAYS, 9, 0xFF);
    opSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE);
    opSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_INCR);
    quad(42, 4, 52, 20, true);
    quad(42, 22, 52, 38, false);
    quad(54, 4, 62, 38, false);
  }
  gl.Disable(GL_STENCIL_TEST);
  static signed char bytes[10 * 8];
  for (int i = 0; i < 10 * 8; ++i) bytes[i] = static_cast<signed char>((3 * i) % 120 + 1);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.RasterPos2i(4, 44);
  gl.DrawPixels(10, 8, GL_STENCIL_INDEX, GL_BYTE, bytes);
  gl.RasterPos2i(20, 48);
  gl.CopyPixels(4, 44, 10, 8, GL_STENCIL);
  gl.RasterPos2i(40, 44);
  gl.CopyPixels(0, 0, 16, 16, GL_STENCIL);
}

// Colours chosen by face, front and back faces side by side (the back
// ones wound clockwise). Bottom row: two-sided lighting with separate
// specular, each face's ambient material under the light model's default
// ambient plus the specular of a light the back faces (the normal points
// away from the viewer), then one-sided lighting, where the back face takes
// the front material. Top row: an ARB vertex program writing a colour
// ramp (affine across each quad) to the front colours and its complement to the back ones, with
// GL_VERTEX_PROGRAM_TWO_SIDE on and then off.
void twoSidedColours(const SceneGl& gl) {
  constexpr SceneEnum kLightModelTwoSide = 0x0B52, kLightModelColorControl = 0x81F8, kSeparateSpecular = 0x81FA,
                      kSingleColor = 0x81F9, kVertexProgram = 0x8620, kVertexProgramTwoSide = 0x8643,
                      kProgramFormatAscii = 0x8875;
  auto face = [&](float x0, float y0, float x1, float y1, bool front, bool ramp) {
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    // Red falls across the quad, green rises up it: the same on either
    // diagonal.
    const unsigned char colours[4][3] = {{255, 0, 64}, {0, 0, 64}, {0, 255, 64}, {255, 255, 64}};
    gl.Begin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      const int i = front ? k : 3 - k;
      if (ramp) gl.Color4ub(colours[i][0], colours[i][1], colours[i][2], 255);
      gl.Vertex3f(xs[i], ys[i], 0);
    }
    gl.End();
  };
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1},
              orange[4] = {1, 0.6f, 0, 1}, teal[4] = {0, 0.6f, 1, 1}, green[4] = {0, 0.25f, 0, 1},
              toViewer[4] = {0, 0, 1, 0};
  gl.Enable(GL_LIGHTING);
  gl.Enable(GL_LIGHT0);
  gl.Lightfv(GL_LIGHT0, GL_POSITION, toViewer);
  gl.Lightfv(GL_LIGHT0, GL_AMBIENT, black);
  gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, black);
  gl.Lightfv(GL_LIGHT0, GL_SPECULAR, white);
  gl.Materialfv(GL_FRONT, GL_AMBIENT, orange);
  gl.Materialfv(GL_BACK, GL_AMBIENT, teal);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
  gl.Materialfv(GL_FRONT, GL_SPECULAR, white);
  gl.Materialfv(GL_BACK, GL_SPECULAR, green);
  gl.Normal3f(0, 0, -1);
  gl.LightModeli(kLightModelColorControl, static_cast<int>(kSeparateSpecular));
  gl.LightModeli(kLightModelTwoSide, 1);
  face(2, 2, 14, 30, true, false);
  face(18, 2, 30, 30, false, false);
  gl.LightModeli(kLightModelTwoSide, 0);
  face(34, 2, 46, 30, true, false);
  face(50, 2, 62, 30, false, false);
  gl.LightModeli(kLightModelColorControl, static_cast<int>(kSingleColor));
  gl.Disable(GL_LIGHT0);
  gl.Disable(GL_LIGHTING);
  using GenPrograms = void (*)(int, unsigned*);
  using BindProgram = void (*)(SceneEnum, unsigned);
  using ProgramString = void (*)(SceneEnum, SceneEnum, int, const void*);
  using DeletePrograms = void (*)(int, const unsigned*);
  const auto genPrograms = reinterpret_cast<GenPrograms>(gl.ProcAddress("glGenProgramsARB"));
  const auto bindProgram = reinterpret_cast<BindProgram>(gl.ProcAddress("glBindProgramARB"));
  const auto programString = reinterpret_cast<ProgramString>(gl.ProcAddress("glProgramStringARB"));
  const auto deletePrograms = reinterpret_cast<DeletePrograms>(gl.ProcAddress("glDeleteProgramsARB"));
  if (!genPrograms || !bindProgram || !programString || !deletePrograms) return;
  static const char text[] =
      "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\nDP4 result.position.x, mvp[0], vertex.position;\n"
      "DP4 result.position.y, mvp[1], vertex.position;\nDP4 result.position.z, mvp[2], vertex.position;\n"
      "DP4 result.position.w, mvp[3], vertex.position;\nMOV result.color.front, vertex.color;\n"
      "SUB result.color.back.xyz, 1, vertex.color;\nMOV result.color.back.w, 1;\nEND\n";
  unsigned program = 0;
  genPrograms(1, &program);
  bindProgram(kVertexProgram, program);
  programString(kVertexProgram, kProgramFormatAscii, static_cast<int>(sizeof text - 1), text);
  gl.Enable(kVertexProgram);
  gl.Enable(kVertexProgramTwoSide);
  face(2, 34, 14, 62, true, true);
  face(18, 34, 30, 62, false, true);
  gl.Disable(kVertexProgramTwoSide);
  face(34, 34, 46, 62, true, true);
  face(50, 34, 62, 62, false, true);
  gl.Disable(kVertexProgram);
  deletePrograms(1, &program);
}

}  // namespace zttest
