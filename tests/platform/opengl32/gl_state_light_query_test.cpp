// glGetLightfv/iv and glGetMaterialfv/iv through the runtime: argument
// errors write nothing, positions and directions come back in eye
// coordinates, and the integer forms map colours onto the whole integer range
// and round the other values.
#include "gl_state_support.h"

#include <functional>

namespace {

// Drives the runtime's light and material getters and compares what they write with values set
// just before or with the context's starting values. Output buffers are filled with -7 beforehand,
// a number no tested query returns, so an untouched element can be told from a written one. The
// refusal test works from a table of calls, while the value tests set state, query it in float and
// integer form, and check the element after the last expected one. takeError is read at the end of
// a group to show that the accepted calls raised nothing.
class LightQueryTest : public GlStateTest {};

TEST_F(LightQueryTest, RefusedQueriesRecordTheirErrorAndWriteNothing) {
  const struct {
    const char* what;
    // Both buffers go to every call so one table can hold the float and the integer getters; a
    // lambda leaves the parameter it does not use unnamed.
    std::function<void(GLfloat*, GLint*)> call;
  } cases[] = {
      {"light 8 fv", [](GLfloat* f, GLint*) { glGetLightfv(GL_LIGHT0 + 8, GL_AMBIENT, f); }},
      {"light below iv", [](GLfloat*, GLint* i) { glGetLightiv(GL_LIGHT0 - 1, GL_AMBIENT, i); }},
      {"light pname 0x11FF", [](GLfloat* f, GLint*) { glGetLightfv(GL_LIGHT0, 0x11FF, f); }},
      {"light pname 0x120A", [](GLfloat*, GLint* i) { glGetLightiv(GL_LIGHT3, 0x120A, i); }},
      {"material front and back", [](GLfloat* f, GLint*) { glGetMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, f); }},
      {"material face left", [](GLfloat*, GLint* i) { glGetMaterialiv(GL_LEFT, GL_AMBIENT, i); }},
      {"material ambient and diffuse", [](GLfloat* f, GLint*) { glGetMaterialfv(GL_FRONT, 0x1602, f); }},
      {"material pname 0x1604", [](GLfloat*, GLint* i) { glGetMaterialiv(GL_BACK, 0x1604, i); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GLfloat f[4] = {-7, -7, -7, -7};
    GLint i[4] = {-7, -7, -7, -7};
    c.call(f, i);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
    // Both arrays are checked in full, because a getter that wrote a default before refusing would
    // show up in any element.
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(f[k], -7.0f);
      EXPECT_EQ(i[k], -7);
    }
  }
  // Inside glBegin/glEnd every query is refused.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  // Light, face and parameter are all legal here, so the error can only come from the begin mode.
  GLfloat f[4] = {-7, -7, -7, -7};
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, f);
  EXPECT_EQ(f[0], -7.0f);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, f);
  EXPECT_EQ(f[0], -7.0f);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->batch.DeferredMode = zticd::kDeferredNone;
}

TEST_F(LightQueryTest, LightValuesComeBackAsStoredWithoutFlushing) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -5.0f);
  const GLfloat origin[4] = {0, 0, 0, 1};
  // The modelview matrix is applied when the position is set: (0, 0, 0, 1) under a translation of
  // -5 is stored as (0, 0, -5, 1).
  glLightfv(GL_LIGHT1, GL_POSITION, origin);
  glLoadIdentity();
  glRotatef(90.0f, 0.0f, 0.0f, 1.0f);  // x goes to y
  // Length 2 is deliberate input for the check below: rotated it is (0, 2, 0), while a normalised
  // copy would give 1 in y.
  const GLfloat direction[3] = {2, 0, 0};
  glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
  glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 2.5f);
  glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 45.0f);
  glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.25f);
  // With identity loaded before the queries, the -5 and the turned direction can only come from
  // what was stored, not from the matrix current at query time.
  glLoadIdentity();
  ASSERT_EQ(takeError(), 0u);

  // Opened after the setters, since accepted light calls close the batch and would hide whether a
  // query does so.
  openBatch();
  GLfloat v[5] = {-7, -7, -7, -7, -7};
  glGetLightfv(GL_LIGHT1, GL_POSITION, v);
  EXPECT_TRUE(batchOpen()) << "queries do not flush";
  EXPECT_FLOAT_EQ(v[2], -5.0f);
  EXPECT_EQ(v[3], 1.0f);
  EXPECT_EQ(v[4], -7.0f);
  GLfloat d[4] = {-7, -7, -7, -7};
  glGetLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, d);  // the rotated, unnormalised direction: 3 values
  EXPECT_NEAR(d[0], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(d[1], 2.0f);
  EXPECT_EQ(d[3], -7.0f);
  // The rows with 1.0 and 0.0 were not set above and read the starting values. In integer form 2.5
  // rounds to 3 and 0.25 to 0.
  const struct {
    GLenum pname;
    float f;
    GLint i;
  } scalars[] = {
      {0x1205, 2.5f, 3},  {0x1206, 45.0f, 45}, {0x1207, 1.0f, 1},
      {0x1208, 0.25f, 0}, {0x1209, 0.0f, 0},
  };
  for (const auto& s : scalars) {
    SCOPED_TRACE(::testing::Message() << "0x" << std::hex << s.pname);
    GLfloat f[2] = {-7, -7};
    GLint i[2] = {-7, -7};
    glGetLightfv(GL_LIGHT1, s.pname, f);
    glGetLightiv(GL_LIGHT1, s.pname, i);
    EXPECT_EQ(f[0], s.f);
    EXPECT_EQ(i[0], s.i);
    EXPECT_EQ(f[1], -7.0f);
    EXPECT_EQ(i[1], -7);
  }
  GLint p[4];
  // A position is rounded, not scaled like a colour: w = 1.0 comes back as 1, not 2147483647.
  glGetLightiv(GL_LIGHT1, GL_POSITION, p);
  EXPECT_EQ(p[2], -5);
  EXPECT_EQ(p[3], 1);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(LightQueryTest, IntegerFormsMapColoursOntoTheIntegerRange) {
  const GLfloat colour[4] = {1.0f, 0.0f, -1.0f, 0.5f};
  // The numbers fit (c * 4294967295 - 1) / 2 with the fraction dropped: 0.5 gives 1073741823.25,
  // stored as 1073741823, and 0 gives -0.5, stored as 0. The minimum is written as a subtraction
  // because 2147483648 alone does not fit an int.
  const GLint expected[4] = {2147483647, 0, -2147483647 - 1, 1073741823};
  glLightfv(GL_LIGHT2, GL_SPECULAR, colour);
  glMaterialfv(GL_BACK, GL_EMISSION, colour);
  GLint light[4];
  GLint material[4];
  glGetLightiv(GL_LIGHT2, GL_SPECULAR, light);
  glGetMaterialiv(GL_BACK, GL_EMISSION, material);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(light[k], expected[k]) << k;
    EXPECT_EQ(material[k], expected[k]) << k;
  }
  // Light 0 starts white, the others black with alpha 1.
  GLint white[4];
  glGetLightiv(GL_LIGHT0, GL_DIFFUSE, white);
  EXPECT_EQ(white[0], 2147483647);
  GLfloat black[4];
  glGetLightfv(GL_LIGHT7, GL_DIFFUSE, black);
  EXPECT_EQ(black[0], 0.0f);
  EXPECT_EQ(black[3], 1.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(LightQueryTest, MaterialValuesOfEachFace) {
  glMaterialf(GL_FRONT, GL_SHININESS, 200.0f);  // refused: above 128
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
  // Halves on both sides of zero show the rounding direction: 2.5 becomes 3 and -2.5 becomes -3,
  // so ties go away from zero and not to the even number.
  const GLfloat indexes[3] = {1.5f, 2.5f, -2.5f};
  glMaterialfv(GL_BACK, GL_COLOR_INDEXES, indexes);
  const struct {
    GLenum face, pname;
    int count;
    float f[4];
    GLint i[4];
  } cases[] = {
      {GL_FRONT, 0x1200, 4, {0.2f, 0.2f, 0.2f, 1.0f}, {429496735, 429496735, 429496735, 2147483647}},
      {GL_BACK, 0x1201, 4, {0.8f, 0.8f, 0.8f, 1.0f}, {1717986943, 1717986943, 1717986943, 2147483647}},
      {GL_FRONT, 0x1202, 4, {0, 0, 0, 1.0f}, {0, 0, 0, 2147483647}},
      {GL_FRONT, 0x1601, 1, {128.0f}, {128}},
      {GL_BACK, 0x1601, 1, {0.0f}, {0}},
      {GL_FRONT, 0x1603, 3, {0.0f, 1.0f, 1.0f}, {0, 1, 1}},
      {GL_BACK, 0x1603, 3, {1.5f, 2.5f, -2.5f}, {2, 3, -3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "0x" << std::hex << c.face << " 0x" << c.pname);
    // Five elements leave room for a guard at index count even when a parameter has four values.
    GLfloat f[5] = {-7, -7, -7, -7, -7};
    GLint i[5] = {-7, -7, -7, -7, -7};
    glGetMaterialfv(c.face, c.pname, f);
    glGetMaterialiv(c.face, c.pname, i);
    for (int k = 0; k < c.count; ++k) {
      EXPECT_FLOAT_EQ(f[k], c.f[k]) << k;
      EXPECT_EQ(i[k], c.i[k]) << k;
    }
    EXPECT_EQ(f[c.count], -7.0f);
    EXPECT_EQ(i[c.count], -7);
  }
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
