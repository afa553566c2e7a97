// glIndexd and glIndexi: a palette colour on a layer-plane context, nothing
// on a main-plane one, and the other index forms doing nothing.
#include <cmath>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// The palette callback leaves its last call in these globals because it is installed as a plain
// function pointer and can carry no state of its own. A test has to reset what it reads before
// making the call it checks.
int32_t gAskedPlane;
int32_t gAskedEntry;
bool gAsked;
// Entry 5 of the palette: red 255, green 128, blue 0 (0x00BBGGRR).
uint32_t palette(int32_t plane, IcdContext*, int32_t entry) {
  gAsked = true;
  gAskedPlane = plane;
  gAskedEntry = entry;
  // The low byte is red, so entry 5 gives 0xFF, 0x80, 0x00 and entry 7 gives pure blue. Any other
  // entry gives black, which is why gAsked is needed to tell an asked black from an unasked one.
  return entry == 5 ? 0x000080FFu : entry == 7 ? 0x00FF0000u : 0u;
}

class IndexTest : public ImmediateTest {
 protected:
  // The colour stored for the first vertex of a primitive after `call`.
  void colourOfAVertexAfter(void (*call)(), float out[3]) {
    // A colour given before the vertex takes words 0 to 2, ahead of the position. Had the call
    // written no colour, these words would hold the position 1, 2, 3, so an expected 0, 0, 0
    // proves that black was really written.
    zticd::glBegin(GL_POINTS);
    call();
    zticd::glVertex3f(1, 2, 3);
    for (uint32_t w = 0; w < 3; ++w) out[w] = stored(0, w);
    zticd::glEnd();
    zticd::glFlush();
  }
};

TEST_F(IndexTest, ALayerPlaneContextTakesThePalettesColour) {
  GlContext* gc = current();
  gc->visual.layerPlane = 1;
  gc->services.getWindowData = palette;
  // Doubles are cut toward zero before the range matters: 5.9 asks for entry 5, -0.5 for entry 0,
  // and -2147483648.5 still becomes the lowest int32. -2147483649 and 2147483648 do not fit, and
  // like NaN and the infinities they give black without asking.
  const struct {
    const char* what;
    void (*call)();
    int32_t entry;  // the entry asked for, -1 when the palette is not asked
    float colour[3];
  } rows[] = {
      {"glIndexi(5)", [] { zticd::glIndexi(5); }, 5, {1.0f, 128 / 255.0f, 0.0f}},
      {"glIndexd(5.9)", [] { zticd::glIndexd(5.9); }, 5, {1.0f, 128 / 255.0f, 0.0f}},
      {"glIndexd(-0.5)", [] { zticd::glIndexd(-0.5); }, 0, {0, 0, 0}},
      {"glIndexi(7)", [] { zticd::glIndexi(7); }, 7, {0, 0, 1.0f}},
      {"glIndexi(9), no colour", [] { zticd::glIndexi(9); }, 9, {0, 0, 0}},
      {"glIndexd(NaN)", [] { zticd::glIndexd(std::nan("")); }, -1, {0, 0, 0}},
      {"glIndexd(+infinity)", [] { zticd::glIndexd(INFINITY); }, -1, {0, 0, 0}},
      {"glIndexd(-infinity)", [] { zticd::glIndexd(-INFINITY); }, -1, {0, 0, 0}},
      {"glIndexd(-0.0)", [] { zticd::glIndexd(-0.0); }, 0, {0, 0, 0}},
      {"glIndexd(1e20)", [] { zticd::glIndexd(1e20); }, -1, {0, 0, 0}},
      {"glIndexd(-3e9)", [] { zticd::glIndexd(-3e9); }, -1, {0, 0, 0}},
      {"glIndexd(-2147483649)", [] { zticd::glIndexd(-2147483649.0); }, -1, {0, 0, 0}},
      {"glIndexd(2147483648)", [] { zticd::glIndexd(2147483648.0); }, -1, {0, 0, 0}},
      {"glIndexd(-2147483648.5)", [] { zticd::glIndexd(-2147483648.5); }, -2147483647 - 1, {0, 0, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    gAskedEntry = -1;
    gAskedPlane = -1;
    gAsked = false;
    float colour[3];
    colourOfAVertexAfter(r.call, colour);
    EXPECT_EQ(gAsked, r.entry != -1) << "an index with no integer value asks no palette";
    EXPECT_EQ(gAskedEntry, r.entry);
    if (r.entry != -1) EXPECT_EQ(gAskedPlane, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(colour[i], r.colour[i]) << i;
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(IndexTest, AMainPlaneContextAndTheOtherFormsChangeNothing) {
  GlContext* gc = current();
  gc->services.getWindowData = palette;
  gAskedEntry = -1;
  const float white[4] = {1, 1, 1, 1};
  // A known current colour is set first, so the comparison of its bytes at the end shows that none
  // of the calls touched it.
  std::memcpy(gc->currentColor, white, sizeof white);
  zticd::glIndexi(5);
  zticd::glIndexd(5.0);
  EXPECT_EQ(gAskedEntry, -1);
  // From here the context is on a layer plane, so the forms below do nothing because of their type
  // and not because of the plane.
  gc->visual.layerPlane = 1;
  const GLdouble d = 5;
  const GLfloat f = 5;
  const GLint i = 5;
  const GLshort s = 5;
  const GLubyte ub = 5;
  zticd::glBegin(GL_POINTS);
  zticd::glIndexdv(&d);
  zticd::glIndexf(f);
  zticd::glIndexfv(&f);
  zticd::glIndexiv(&i);
  zticd::glIndexs(s);
  zticd::glIndexsv(&s);
  zticd::glIndexub(ub);
  zticd::glIndexubv(&ub);
  EXPECT_EQ(gAskedEntry, -1);
  // Looked at before glEnd, while a value waiting for the next vertex would still show as a
  // pending bit.
  EXPECT_EQ(batch().pendingLayout, 0u);
  zticd::glEnd();
  EXPECT_EQ(std::memcmp(gc->currentColor, white, sizeof white), 0);
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
}  // namespace zticd_test
