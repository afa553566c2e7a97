// The utility library's matrices, images, mipmaps and quadrics, checked by
// the GL calls it makes: this program defines those GL functions and records
// them, with the pixel-store state and limits the library reads.
#include <gtest/gtest.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The GL entry points defined here turn each drawing, matrix or texture call into a Call appended
// to gCalls, with its arguments as doubles in parameter order. Queries are answered from gUnpack,
// gPack and gMaxTextureSize, which a test sets before calling the library. A test then calls a glu
// function and compares the recorded calls, in order, with values worked out by hand. SetUp
// restores these globals, and tests clear gCalls themselves between steps.
struct Call {
  enum Kind { Begin, End, Vertex, Normal, TexCoord, MultMatrix, Ortho, Translate, Scale, TexImage1D, TexImage2D };
  Kind kind;
  double v[16];
  std::vector<unsigned char> pixels;
};

std::vector<Call> gCalls;
GLint gUnpack[5] = {0, 0, 0, 4, 0};  // row length, skip rows, skip pixels, alignment, swap
// Same order of entries as gUnpack.
GLint gPack[5] = {0, 0, 0, 4, 0};
GLint gMaxTextureSize = 2048;
// Pushes minus pops of the client attributes, so 0 means that every push was matched.
int gPushes = 0;

// Takes at most 16 values, the size of v; the entries not given stay 0.
void record(Call::Kind k, std::initializer_list<double> v) {
  Call c{k, {}, {}};
  int i = 0;
  for (double x : v) c.v[i++] = x;
  gCalls.push_back(c);
}

}  // namespace

extern "C" {

void APIENTRY glBegin(GLenum mode) { record(Call::Begin, {static_cast<double>(mode)}); }
void APIENTRY glEnd(void) { record(Call::End, {}); }
void APIENTRY glVertex3d(GLdouble x, GLdouble y, GLdouble z) { record(Call::Vertex, {x, y, z}); }
void APIENTRY glNormal3d(GLdouble x, GLdouble y, GLdouble z) { record(Call::Normal, {x, y, z}); }
void APIENTRY glTexCoord2d(GLdouble s, GLdouble t) { record(Call::TexCoord, {s, t}); }
void APIENTRY glMultMatrixd(const GLdouble* m) {
  Call c{Call::MultMatrix, {}, {}};
  // Copied at once, as the matrix belongs to the caller and need not outlive the call.
  std::memcpy(c.v, m, sizeof c.v);
  gCalls.push_back(c);
}
void APIENTRY glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  record(Call::Ortho, {l, r, b, t, n, f});
}
void APIENTRY glTranslated(GLdouble x, GLdouble y, GLdouble z) { record(Call::Translate, {x, y, z}); }
void APIENTRY glScaled(GLdouble x, GLdouble y, GLdouble z) { record(Call::Scale, {x, y, z}); }
void APIENTRY glPushClientAttrib(GLbitfield) { ++gPushes; }
void APIENTRY glPopClientAttrib(void) { --gPushes; }
// Ignored on purpose of the model: what the library stores here never changes gUnpack or gPack, so
// later queries still give the test's values.
void APIENTRY glPixelStorei(GLenum, GLint) {}
void APIENTRY glGetIntegerv(GLenum name, GLint* out) {
  switch (name) {
    case GL_UNPACK_ROW_LENGTH: *out = gUnpack[0]; break;
    case GL_UNPACK_SKIP_ROWS: *out = gUnpack[1]; break;
    case GL_UNPACK_SKIP_PIXELS: *out = gUnpack[2]; break;
    case GL_UNPACK_ALIGNMENT: *out = gUnpack[3]; break;
    case GL_UNPACK_SWAP_BYTES: *out = gUnpack[4]; break;
    case GL_PACK_ROW_LENGTH: *out = gPack[0]; break;
    case GL_PACK_SKIP_ROWS: *out = gPack[1]; break;
    case GL_PACK_SKIP_PIXELS: *out = gPack[2]; break;
    case GL_PACK_ALIGNMENT: *out = gPack[3]; break;
    case GL_PACK_SWAP_BYTES: *out = gPack[4]; break;
    case GL_MAX_TEXTURE_SIZE: *out = gMaxTextureSize; break;
    default: *out = 0; break;
  }
}
static void texImage(Call::Kind kind, GLint level, GLint components, GLsizei w, GLsizei h, GLenum format, GLenum type,
                     const void* pixels) {
  // Tests index v by this order: 0 level, 1 components, 2 width, 3 height, 4 format, 5 type.
  Call c{kind, {static_cast<double>(level), static_cast<double>(components), static_cast<double>(w),
                static_cast<double>(h), static_cast<double>(format), static_cast<double>(type)},
         {}};
  // The library uploads tight rows of 1-byte components in these tests.
  const size_t n = static_cast<size_t>(w) * h * (format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1);
  // The pixels are copied because the library's buffer need not outlive the call. A 4 x 1
  // luminance level gives 4 bytes, a 2 x 1 RGB level 6.
  const auto* p = static_cast<const unsigned char*>(pixels);
  c.pixels.assign(p, p + n);
  gCalls.push_back(c);
}
void APIENTRY glTexImage1D(GLenum, GLint level, GLint components, GLsizei w, GLint, GLenum format, GLenum type,
                           const void* pixels) {
  // Recorded with height 1, so both kinds of texture share one layout in v.
  texImage(Call::TexImage1D, level, components, w, 1, format, type, pixels);
}
void APIENTRY glTexImage2D(GLenum, GLint level, GLint components, GLsizei w, GLsizei h, GLint, GLenum format,
                           GLenum type, const void* pixels) {
  texImage(Call::TexImage2D, level, components, w, h, format, type, pixels);
}

}  // extern "C"

namespace {

constexpr double kEps = 1e-9;

class GluCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    const GLint unpack[5] = {0, 0, 0, 4, 0};
    std::memcpy(gUnpack, unpack, sizeof gUnpack);
    std::memcpy(gPack, unpack, sizeof gPack);
    gMaxTextureSize = 2048;
    gPushes = 0;
  }
  // Compares only as many values as are given; the rest of v goes unchecked.
  static void expectValues(const Call& c, std::initializer_list<double> expected) {
    int i = 0;
    for (double e : expected) {
      EXPECT_NEAR(c.v[i], e, 1e-6) << "value " << i;
      ++i;
    }
  }
  // The pointers lead into gCalls, so clearing it or recording another call invalidates them. That
  // is why tests collect them again after each step.
  static std::vector<const Call*> of(Call::Kind k) {
    std::vector<const Call*> r;
    for (const Call& c : gCalls) {
      if (c.kind == k) r.push_back(&c);
    }
    return r;
  }
};

TEST_F(GluCalls, MatrixHelpersMultiplyTheDocumentedMatrices) {
  gluPerspective(90.0, 2.0, 1.0, 3.0);
  gluPerspective(60.0, 0.0, 1.0, 3.0);  // no aspect: nothing
  gluPerspective(60.0, 1.0, 2.0, 2.0);  // no depth: nothing
  gluPerspective(0.0, 1.0, 1.0, 2.0);   // no angle: nothing
  ASSERT_EQ(gCalls.size(), 1u);
  // With a 90 degree angle the cotangent of the half angle is 1, and the aspect of 2 halves it for
  // x. The depth terms are (3 + 1) / (1 - 3) = -2 and 2 * 3 * 1 / (1 - 3) = -3. The matrix is
  // stored by columns, which puts -1 at index 11 and -3 at index 14.
  expectValues(gCalls[0], {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0});
  gCalls.clear();
  gluPerspective(60.0, 1.5, 0.5, 100.0);
  // The cotangent of 30 degrees, half the angle passed in.
  const double f = 1.0 / std::tan(M_PI / 6.0);
  expectValues(gCalls[0], {f / 1.5, 0, 0, 0, 0, f, 0, 0, 0, 0, -100.5 / 99.5, -1, 0, 0, -100.0 / 99.5, 0});

  gCalls.clear();
  gluOrtho2D(-1.0, 3.0, 2.0, 5.0);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].kind, Call::Ortho);
  // The 2D form adds a depth range of -1 to 1.
  expectValues(gCalls[0], {-1, 3, 2, 5, -1, 1});

  // Looking down +x with +z up: s = -y, u = +z, and the eye's translation.
  gCalls.clear();
  // The view direction has length 10 and the up vector length 3; the expected entries of 1 and -1
  // show that both are normalised.
  gluLookAt(4.0, 5.0, 6.0, 14.0, 5.0, 6.0, 0.0, 0.0, 3.0);
  ASSERT_EQ(gCalls.size(), 2u);
  expectValues(gCalls[0], {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
  EXPECT_EQ(gCalls[1].kind, Call::Translate);
  // Issued after the rotation, so it acts on a point first: the eye moves to the origin, then the
  // axes turn.
  expectValues(gCalls[1], {-4, -5, -6});

  // A pick region of 10 x 20 at (30, 40) of a 100 x 80 viewport at (5, 0).
  gCalls.clear();
  GLint viewport[4] = {5, 0, 100, 80};
  gluPickMatrix(30.0, 40.0, 10.0, 20.0, viewport);
  ASSERT_EQ(gCalls.size(), 2u);
  // x is (100 - 2 * (30 - 5)) / 10 = 5 and y is (80 - 2 * (40 - 0)) / 20 = 0. The scale below is
  // 100 / 10 = 10 and 80 / 20 = 4.
  expectValues(gCalls[0], {5.0, 0.0, 0.0});
  expectValues(gCalls[1], {10.0, 4.0, 1.0});
  gCalls.clear();
  // A region without width would divide by zero, so nothing is multiplied.
  gluPickMatrix(30.0, 40.0, 0.0, 20.0, viewport);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(GluCalls, ProjectAndUnProjectAreInverses) {
  const double model[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, -5, 1};
  const double proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
  const GLint viewport[4] = {10, 20, 200, 100};
  double x, y, z;
  // Object (1, 0, 0): eye (3, 2, -5), clip (3, 2, 7, 5), NDC (0.6, 0.4, 1.4).
  ASSERT_EQ(gluProject(1.0, 0.0, 0.0, model, proj, viewport, &x, &y, &z), GL_TRUE);
  EXPECT_NEAR(x, 10 + 200 * 1.6 / 2, kEps);
  EXPECT_NEAR(y, 20 + 100 * 1.4 / 2, kEps);
  // (1.4 + 1) / 2: a depth beyond 1 is returned as it is, not clamped, which the inverse below
  // depends on.
  EXPECT_NEAR(z, 1.2, kEps);
  double ox, oy, oz;
  ASSERT_EQ(gluUnProject(x, y, z, model, proj, viewport, &ox, &oy, &oz), GL_TRUE);
  EXPECT_NEAR(ox, 1.0, 1e-9);
  EXPECT_NEAR(oy, 0.0, 1e-9);
  EXPECT_NEAR(oz, 0.0, 1e-9);
  // A point on the eye's plane has w = 0; a singular matrix has no inverse.
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The model matrix moves z = 5 to eye z = 0, and the projection's w is minus that.
  EXPECT_EQ(gluProject(0.0, 0.0, 5.0, model, proj, viewport, &x, &y, &z), GL_FALSE);
  const double flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(gluUnProject(1.0, 1.0, 0.5, flat, identity, viewport, &ox, &oy, &oz), GL_FALSE);
  EXPECT_EQ(gluProject(0.0, 0.0, 0.0, nullptr, proj, viewport, &x, &y, &z), GL_FALSE);
}

TEST_F(GluCalls, ScaleImageFiltersUnderThePixelStore) {
  // One conversion. The unpack and pack arrays use gUnpack's order, and the pixels are raw bytes
  // in memory order, so a 16-bit 6 is written 6, 0.
  struct Case {
    const char* what;
    GLenum format, typeIn;
    GLint wIn, hIn;
    GLint unpack[5];
    std::vector<unsigned char> in;
    GLenum typeOut;
    GLint wOut, hOut;
    GLint pack[5];
    std::vector<unsigned char> expected;
  } cases[] = {
      {"2x2 RGB to 1x1", GL_RGB, GL_UNSIGNED_BYTE, 2, 2, {0, 0, 0, 1, 0}, {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40},
       GL_UNSIGNED_BYTE, 1, 1, {0, 0, 0, 1, 0}, {85, 85, 85}},
      {"1x1 to 2x1 replicates", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 1, {0, 0, 0, 1, 0}, {77}, GL_UNSIGNED_BYTE, 2, 1,
       {0, 0, 0, 1, 0}, {77, 77}},
      {"3 to 2 weighs the middle half", GL_LUMINANCE, GL_UNSIGNED_BYTE, 3, 1, {0, 0, 0, 1, 0}, {0, 90, 255},
       GL_UNSIGNED_BYTE, 2, 1, {0, 0, 0, 1, 0}, {30, 200}},
      // Rows of 3 one-byte pixels padded to 4, the second row's first pixel skipped.
      {"unpack alignment, skips", GL_LUMINANCE, GL_UNSIGNED_BYTE, 2, 1, {0, 1, 1, 4, 0},
       {9, 9, 9, 0, 9, 10, 30, 0}, GL_UNSIGNED_BYTE, 1, 1, {0, 0, 0, 1, 0}, {20}},
      {"unpack row length", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 2, {3, 0, 0, 1, 0}, {10, 99, 99, 50, 99, 99},
       GL_UNSIGNED_BYTE, 1, 1, {0, 0, 0, 1, 0}, {30}},
      {"pack alignment and skip pixels", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 1, {0, 0, 0, 1, 0}, {7},
       GL_UNSIGNED_BYTE, 1, 2, {0, 0, 1, 4, 0}, {0xEE, 7, 0xEE, 0xEE, 0xEE, 7, 0xEE, 0xEE}},
      // Unsigned shorts 0x0000 and 0xFFFF (little-endian) average to a half.
      {"shorts to bytes", GL_LUMINANCE, GL_UNSIGNED_SHORT, 2, 1, {0, 0, 0, 1, 0}, {0, 0, 0xFF, 0xFF},
       GL_UNSIGNED_BYTE, 1, 1, {0, 0, 0, 1, 0}, {128}},
      {"swapped shorts", GL_LUMINANCE, GL_UNSIGNED_SHORT, 1, 1, {0, 0, 0, 1, 1}, {0x00, 0xFF},
       GL_UNSIGNED_BYTE, 1, 1, {0, 0, 0, 1, 0}, {1}},
      // Signed bytes: 127 is 1.0, -128 is -1.0; to unsigned bytes clamps at 0.
      {"signed bytes", GL_LUMINANCE, GL_BYTE, 2, 1, {0, 0, 0, 1, 0}, {127, 0x80}, GL_UNSIGNED_BYTE, 2, 1,
       {0, 0, 0, 1, 0}, {255, 0}},
      {"bytes to signed bytes", GL_LUMINANCE, GL_UNSIGNED_BYTE, 2, 1, {0, 0, 0, 1, 0}, {255, 0}, GL_BYTE, 2, 1,
       {0, 0, 0, 1, 0}, {127, 0}},
      // Colour indices are not normalised.
      {"indices", GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 2, 1, {0, 0, 0, 1, 0}, {3, 8}, GL_UNSIGNED_SHORT, 1, 1,
       {0, 0, 0, 1, 0}, {6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memcpy(gUnpack, c.unpack, sizeof gUnpack);
    std::memcpy(gPack, c.pack, sizeof gPack);
    // The filler makes stray writes visible: bytes that pack alignment or skipped pixels leave out
    // must still be 0xEE afterwards.
    std::vector<unsigned char> out(c.expected.size(), 0xEE);
    // Each output pixel is the average of the source area it covers. Going from 3 pixels to 2,
    // each covers 1.5: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 255) / 1.5 = 200. The indices 3 and 8
    // average to 5.5, which rounds to 6. The swapped short reads as 0x00FF, and 255 / 65535 of 255
    // rounds to 1.
    ASSERT_EQ(gluScaleImage(c.format, c.wIn, c.hIn, c.typeIn, c.in.data(), c.wOut, c.hOut, c.typeOut, out.data()), 0);
    EXPECT_EQ(out, c.expected);
  }
  unsigned char one = 0, two[2];
  EXPECT_EQ(gluScaleImage(0x1234, 1, 1, GL_UNSIGNED_BYTE, &one, 1, 1, GL_UNSIGNED_BYTE, two), GLU_INVALID_ENUM);
  EXPECT_EQ(gluScaleImage(GL_RGB, 1, 1, GL_UNSIGNED_BYTE, &one, 1, 1, GL_BITMAP, two), GLU_INVALID_ENUM);
  EXPECT_EQ(gluScaleImage(GL_RGB, 1, -1, GL_UNSIGNED_BYTE, &one, 1, 1, GL_UNSIGNED_BYTE, two), GLU_INVALID_VALUE);
  // A size of 0 is no error: the call succeeds before it needs either image, so null pointers
  // pass.
  EXPECT_EQ(gluScaleImage(GL_RGB, 0, 1, GL_UNSIGNED_BYTE, nullptr, 1, 1, GL_UNSIGNED_BYTE, nullptr), 0);
}

TEST_F(GluCalls, MipmapsGoDownToOnePixelFromTheNearestPowerOfTwo) {
  // Rows without padding. At the default alignment of 4, the 5-pixel rows of the block below would
  // be read 8 bytes apart and run past its 25 bytes.
  gUnpack[3] = 1;
  // A 3 x 1 luminance image becomes 4 x 1 (3 is as near 2 as 4: the larger), 2 x 1, 1 x 1.
  const unsigned char row[3] = {0, 90, 255};
  ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 1, 3, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, row), 0);
  std::vector<const Call*> levels = of(Call::TexImage2D);
  ASSERT_EQ(levels.size(), 3u);
  // Level, width and height of each expected upload, compared with entries 0, 2 and 3 of v.
  const double sizes[3][3] = {{0, 4, 1}, {1, 2, 1}, {2, 1, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(levels[i]->v[0], sizes[i][0]);
    EXPECT_EQ(levels[i]->v[2], sizes[i][1]);
    EXPECT_EQ(levels[i]->v[3], sizes[i][2]);
    EXPECT_EQ(levels[i]->v[1], 1.0);  // components as given
  }
  // 4 pixels of 3/4 of a source pixel each: 0, 0*1/3+90*2/3, 90*2/3+255/3, 255.
  EXPECT_EQ(levels[0]->pixels, (std::vector<unsigned char>{0, 60, 145, 255}));
  // Each level halves the one before: (0 + 60) / 2 = 30 and (145 + 255) / 2 = 200, then (30 + 200)
  // / 2 = 115.
  EXPECT_EQ(levels[1]->pixels, (std::vector<unsigned char>{30, 200}));
  EXPECT_EQ(levels[2]->pixels, (std::vector<unsigned char>{115}));
  EXPECT_EQ(gPushes, 0);  // the pixel store is given back

  // The largest size the GL allows bounds the first level; 5 rounds to 4.
  gCalls.clear();
  gMaxTextureSize = 2;
  const unsigned char block[5 * 5] = {};
  ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 1, 5, 5, GL_LUMINANCE, GL_UNSIGNED_BYTE, block), 0);
  levels = of(Call::TexImage2D);
  // 5 x 5 would start at 4 x 4, but the limit of 2 makes the levels 2 x 2 and 1 x 1.
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0]->v[2], 2.0);
  EXPECT_EQ(levels[0]->v[3], 2.0);

  gCalls.clear();
  ASSERT_EQ(gluBuild1DMipmaps(GL_TEXTURE_1D, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, block), 0);
  // Width 2, then width 1.
  EXPECT_EQ(of(Call::TexImage1D).size(), 2u);
  // Unlike gluScaleImage, building mipmaps treats a size of 0 as an error.
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 1, 0, 5, GL_LUMINANCE, GL_UNSIGNED_BYTE, block), GLU_INVALID_VALUE);
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 1, 5, 5, GL_LUMINANCE, 0x1234, block), GLU_INVALID_ENUM);
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 1, 5, 5, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr), GLU_INVALID_VALUE);
}

int gErrors = 0;
GLenum gLastError = 0;
// Counts the reports and keeps the latest code, so the loop over bad calls can check that each one
// reports exactly once.
void CALLBACK onError(GLenum code) {
  ++gErrors;
  gLastError = code;
}

TEST_F(GluCalls, QuadricsEmitTheirSurfaces) {
  // One quadric serves the whole test, and its settings persist from step to step; each block
  // changes only what it needs, so the order of the blocks matters.
  GLUquadric* q = gluNewQuadric();
  ASSERT_NE(q, nullptr);
  // A sphere of 4 slices and 2 stacks: two strips of 5 pairs, from the
  // bottom pole up; the first pair's vertices are the bottom pole and the
  // equator at +y, the last pair's the equator and the top pole at +y.
  gluQuadricTexture(q, GL_TRUE);
  gluSphere(q, 2.0, 4, 2);
  std::vector<const Call*> begins = of(Call::Begin), vertices = of(Call::Vertex), normals = of(Call::Normal),
                           coords = of(Call::TexCoord);
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_EQ(begins[0]->v[0], GL_QUAD_STRIP);
  // Two strips of 5 pairs, 2 vertices a pair. Four slices need a fifth pair, which repeats the
  // first position to close the surface.
  ASSERT_EQ(vertices.size(), 20u);
  ASSERT_EQ(normals.size(), 20u);
  ASSERT_EQ(coords.size(), 20u);
  expectValues(*vertices[0], {0, 0, -2});
  expectValues(*vertices[1], {0, 2, 0});
  expectValues(*normals[1], {0, 1, 0});
  // The second coordinate grows from 0 at the bottom pole to 1 at the top, so the equator has 0.5;
  // the first is the share of the full turn.
  expectValues(*coords[1], {0, 0.5});
  expectValues(*vertices[3], {2, 0, 0});  // a quarter turn: +x
  expectValues(*coords[3], {0.25, 0.5});
  expectValues(*vertices[19], {0, 0, 2});
  expectValues(*coords[19], {1, 1});

  // Inside: each pair in the other order, the normals reversed.
  gCalls.clear();
  gluQuadricOrientation(q, GLU_INSIDE);
  gluQuadricTexture(q, GL_FALSE);
  gluSphere(q, 2.0, 4, 2);
  vertices = of(Call::Vertex);
  normals = of(Call::Normal);
  EXPECT_TRUE(of(Call::TexCoord).empty());
  expectValues(*vertices[0], {0, 2, 0});
  expectValues(*vertices[1], {0, 0, -2});
  expectValues(*normals[0], {0, -1, 0});
  gluQuadricOrientation(q, GLU_OUTSIDE);

  // A cone's side normals lean up by the radius change over the height.
  gCalls.clear();
  gluQuadricNormals(q, GLU_SMOOTH);
  gluCylinder(q, 2.0, 1.0, 1.0, 4, 1);
  normals = of(Call::Normal);
  vertices = of(Call::Vertex);
  ASSERT_EQ(vertices.size(), 10u);
  // The radius shrinks by 2 - 1 = 1 over a height of 1, so the normal is (0, 1, 1) scaled to unit
  // length.
  expectValues(*normals[0], {0, M_SQRT1_2, M_SQRT1_2});
  expectValues(*vertices[0], {0, 2, 0});
  expectValues(*vertices[1], {0, 1, 1});

  // Lines: the rings and the slices; points: the grid; no normals asked, none given.
  gCalls.clear();
  gluQuadricDrawStyle(q, GLU_LINE);
  gluQuadricNormals(q, GLU_NONE);
  gluCylinder(q, 1.0, 1.0, 2.0, 6, 3);
  begins = of(Call::Begin);
  // Three stacks are bounded by 4 rings, recorded first, and the 6 slice lines follow. That makes
  // entry 4 the first line strip.
  ASSERT_EQ(begins.size(), 4u + 6u);
  EXPECT_EQ(begins[0]->v[0], GL_LINE_LOOP);
  EXPECT_EQ(begins[4]->v[0], GL_LINE_STRIP);
  EXPECT_EQ(of(Call::Vertex).size(), 4u * 6u + 6u * 4u);  // 4 rings of 6, 6 slices of 4
  EXPECT_TRUE(of(Call::Normal).empty());
  gCalls.clear();
  gluQuadricDrawStyle(q, GLU_SILHOUETTE);
  gluCylinder(q, 1.0, 1.0, 2.0, 6, 3);
  // The silhouette leaves out the rings between stacks: the 2 end rings and the 6 slice lines
  // remain.
  EXPECT_EQ(of(Call::Begin).size(), 2u + 6u);
  gCalls.clear();
  gluQuadricDrawStyle(q, GLU_POINT);
  gluDisk(q, 0.0, 1.0, 8, 2);
  // Two loops give 3 radii of 8 points. The innermost radius is 0, and its 8 coinciding points are
  // still emitted.
  EXPECT_EQ(of(Call::Vertex).size(), 8u * 3u);

  // A disk's texture coordinates span its outer circle; a partial disk's
  // negative sweep runs from start + sweep to start.
  gCalls.clear();
  gluQuadricDrawStyle(q, GLU_FILL);
  gluQuadricTexture(q, GL_TRUE);
  gluQuadricNormals(q, GLU_SMOOTH);
  // The sweep becomes 0 to 90 degrees, measured from +y towards +x. Two slices give 3 pairs, outer
  // vertex first.
  gluPartialDisk(q, 1.0, 2.0, 2, 1, 90.0, -90.0);
  vertices = of(Call::Vertex);
  coords = of(Call::TexCoord);
  normals = of(Call::Normal);
  ASSERT_EQ(vertices.size(), 6u);
  expectValues(*vertices[0], {0, 2, 0});
  expectValues(*vertices[1], {0, 1, 0});
  // The inner point at y = 1 lies at 0.5 + 1 / (2 * 2) = 0.75; the outer point at x = 2 reaches
  // 0.5 + 2 / (2 * 2) = 1.
  expectValues(*coords[1], {0.5, 0.75});
  expectValues(*vertices[4], {2, 0, 0});
  expectValues(*coords[4], {1.0, 0.5});
  expectValues(*normals[0], {0, 0, 1});

  // Errors reach the callback; the bad call draws nothing.
  gluQuadricCallback(q, GLU_ERROR, reinterpret_cast<void(CALLBACK*)()>(onError));
  gCalls.clear();
  // The lambdas capture nothing, so they convert to plain function pointers and get the shared
  // quadric as an argument.
  struct Bad {
    void (*call)(GLUquadric*);
    GLenum code;
  } bad[] = {
      {[](GLUquadric* p) { gluSphere(p, -1.0, 4, 4); }, GLU_INVALID_VALUE},
      {[](GLUquadric* p) { gluSphere(p, 1.0, 1, 4); }, GLU_INVALID_VALUE},
      {[](GLUquadric* p) { gluSphere(p, 1.0, 4, 0); }, GLU_INVALID_VALUE},
      {[](GLUquadric* p) { gluCylinder(p, 1.0, -1.0, 1.0, 4, 1); }, GLU_INVALID_VALUE},
      {[](GLUquadric* p) { gluCylinder(p, 1.0, 1.0, -1.0, 4, 1); }, GLU_INVALID_VALUE},
      {[](GLUquadric* p) { gluCylinder(p, 1.0, 1.0, 1.0, 4, 0); }, GLU_INVALID_VALUE},
      {[](GLUquadric* p) { gluDisk(p, 2.0, 1.0, 4, 1); }, GLU_INVALID_VALUE},
      {[](GLUquadric* p) { gluDisk(p, 0.0, 1.0, 4, 0); }, GLU_INVALID_VALUE},
      {[](GLUquadric* p) { gluQuadricDrawStyle(p, GL_LINE); }, GLU_INVALID_ENUM},
      {[](GLUquadric* p) { gluQuadricNormals(p, GL_SMOOTH); }, GLU_INVALID_ENUM},
      {[](GLUquadric* p) { gluQuadricOrientation(p, 0); }, GLU_INVALID_ENUM},
  };
  int n = 0;
  for (const Bad& b : bad) {
    // Reset before each call, so a code left over from the previous entry cannot pass for this
    // one's.
    gLastError = 0;
    b.call(q);
    ++n;
    EXPECT_EQ(gErrors, n);
    EXPECT_EQ(gLastError, b.code);
  }
  EXPECT_TRUE(gCalls.empty());
  // Valid edge values are accepted.
  gluSphere(q, 0.0, 2, 1);
  gluCylinder(q, 0.0, 0.0, 0.0, 2, 1);
  gluDisk(q, 1.0, 1.0, 2, 1);
  // Zero radii and height, 2 slices and 1 stack or loop sit exactly on the allowed limits, so the
  // count has not moved.
  EXPECT_EQ(gErrors, n);
  gluDeleteQuadric(q);
}

TEST_F(GluCalls, StringsAreTheDocumentedOnes) {
  struct Case {
    GLenum code;
    const char* text;
  } cases[] = {{GL_NO_ERROR, "no error"},
               {GL_INVALID_ENUM, "invalid enumerant"},
               {GL_INVALID_VALUE, "invalid value"},
               {GL_INVALID_OPERATION, "invalid operation"},
               {GL_STACK_OVERFLOW, "stack overflow"},
               {GL_STACK_UNDERFLOW, "stack underflow"},
               {GL_OUT_OF_MEMORY, "out of memory"},
               {100900, "invalid enumerant"},
               {100901, "invalid value"},
               {100902, "out of memory"},
               {100903, "incompatible gl version"}};
  for (const Case& c : cases) {
    const GLubyte* s = gluErrorString(c.code);
    ASSERT_NE(s, nullptr) << c.code;
    EXPECT_STREQ(reinterpret_cast<const char*>(s), c.text);
  }
  // A code the library does not know gives null, not a placeholder text.
  EXPECT_EQ(gluErrorString(0x1234), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(gluGetString(GLU_VERSION)), "1.2");
  EXPECT_STREQ(reinterpret_cast<const char*>(gluGetString(GLU_EXTENSIONS)), "");
  // The GL's own name for its version is not one that gluGetString accepts, so the result is null.
  EXPECT_EQ(gluGetString(GL_VERSION), nullptr);
}

}  // namespace
