// The generic state queries through the runtime: state set through the GL
// read back through glGetIntegerv, glGetFloatv, glGetDoublev and
// glGetBooleanv with the conversion rules, every row of the query table
// answering in every type with exactly its count, the refusals as a table
// (nothing written), the colour clamping of the clamped colours, the
// indexed forms, and the client attribute stack.
#include "gl_state_support.h"

#include <cmath>
#include <functional>
#include <vector>

#include "glcore/state_queries.h"

namespace {

using ClampColorFn = void(APIENTRY*)(GLenum, GLenum);
using BlendColorFn = void(APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat);
using ColorMaskiFn = void(APIENTRY*)(GLuint, GLboolean, GLboolean, GLboolean, GLboolean);
using GetBooleaniFn = void(APIENTRY*)(GLenum, GLuint, GLboolean*);
using GetIntegeriFn = void(APIENTRY*)(GLenum, GLuint, GLint*);
using ConvertFn = void (*)(const void*, void*, uint32_t, int32_t, uint32_t);
using RowsFn = const zticd::GcQueryRow* (*)(int*);

// The literal 2147483648 does not fit in a 32-bit int, so the minimum is built from one that does.
// These two are the ends that out-of-range values saturate to, and where colours 1 and -1 land.
constexpr int32_t kMax = 2147483647;
constexpr int32_t kMin = -2147483647 - 1;

// Each test gets a fresh object, and SetUp looks up the entry points again. The tests mix real GL
// calls with direct writes to fields of gc_, for state or modes they want to force without going
// through an entry point. The two read-back helpers carry most of the checking.
class StateQueryTest : public GlStateTest {
 protected:
  void SetUp() override {
    // wglGetProcAddress answers only while a rendering context is current, so the base set-up has
    // to run before the look-ups below.
    GlStateTest::SetUp();
    clampColor_ = entry<ClampColorFn>("glClampColor", "_ZN5zticd12glClampColorEjj");
    blendColor_ = entry<BlendColorFn>("glBlendColor", "_ZN5zticd12glBlendColorEffff");
    colorMaski_ = entry<ColorMaskiFn>("glColorMaski", "_ZN5zticd12glColorMaskiEjhhhh");
    getBooleani_ = entry<GetBooleaniFn>("glGetBooleani_v", "_ZN5zticd15glGetBooleani_vEjjPh");
    getIntegeri_ = entry<GetIntegeriFn>("glGetIntegeri_v", "_ZN5zticd15glGetIntegeri_vEjjPi");
    // The converter and the row table are not GL functions, so wglGetProcAddress cannot supply
    // them and they are taken straight from the driver by symbol. The converter's arguments, as
    // the tests use them, are source, destination, source kind, value count and output type.
    convert_ = reinterpret_cast<ConvertFn>(driverSymbol("_ZN5zticd20gcConvertQueryValuesEPKvPvjij"));
    rows_ = reinterpret_cast<RowsFn>(driverSymbol("_ZN5zticd11gcQueryRowsEPi"));
    // A fatal failure in SetUp keeps the test body from running, so no test calls through a null
    // converter or row function.
    ASSERT_NE(convert_, nullptr);
    ASSERT_NE(rows_, nullptr);
  }
  // Finds a GL entry point by its public name first and falls back on the driver's mangled symbol
  // when the runtime returns null. The check is EXPECT because ASSERT needs a function returning
  // void; a pointer that is still null is therefore reported here but also handed back.
  template <typename Fn>
  static Fn entry(const char* name, const char* symbol) {
    Fn fn = ztplat::runtimeProcAs<Fn>(wglGetProcAddress(name));
    if (!fn) fn = reinterpret_cast<Fn>(driverSymbol(symbol));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  // Reads pname through the four queries and checks each against the
  // expected integers and floats (doubles are the floats widened, booleans
  // whether the float is not 0).
  ::testing::AssertionResult readsBack(GLenum pname, const std::vector<int32_t>& ints,
                                       const std::vector<float>& floats) {
    const size_t n = ints.size();
    // One slot past the expected values must exist for the overrun check, so a list may hold at
    // most 19 values. The longest in use are the 16 of a matrix.
    GLint i[20];
    GLfloat f[20];
    GLdouble d[20];
    GLboolean b[20];
    // Each array starts with a marker the expected values do not use. -77 is exact in both float
    // and double, so it can be compared with ==, and 0x5A is neither GL_TRUE nor GL_FALSE.
    std::fill(std::begin(i), std::end(i), 0x5A5A5A5A);
    std::fill(std::begin(f), std::end(f), -77.0f);
    std::fill(std::begin(d), std::end(d), -77.0);
    std::fill(std::begin(b), std::end(b), 0x5A);
    glGetIntegerv(pname, i);
    glGetFloatv(pname, f);
    glGetDoublev(pname, d);
    glGetBooleanv(pname, b);
    // One check covers all four queries, because GL holds a recorded error until it is read. It
    // comes before the comparisons so that a refused query is reported as an error and not as a
    // wrong value.
    if (uint32_t e = takeError()) return ::testing::AssertionFailure() << "error 0x" << std::hex << e;
    for (size_t k = 0; k < n; ++k) {
      if (i[k] != ints[k]) return ::testing::AssertionFailure() << "int " << k << " = " << i[k];
      // Compared exactly, without a tolerance, so expected floats have to be values that binary
      // floating point holds exactly, such as 0.25 or 2.5.
      if (f[k] != floats[k]) return ::testing::AssertionFailure() << "float " << k << " = " << f[k];
      if (d[k] != static_cast<double>(floats[k])) return ::testing::AssertionFailure() << "double " << k;
      // The boolean is judged from the float and not from the integer, which may have been rounded
      // to 0: a fog density of 0.25 reads as integer 0 but as GL_TRUE.
      if (b[k] != (floats[k] != 0.0f ? GL_TRUE : GL_FALSE))
        return ::testing::AssertionFailure() << "boolean " << k << " = " << int{b[k]};
    }
    // Slot n must still hold its marker in all four arrays; a query that answers with one value
    // too many fails here.
    if (i[n] != 0x5A5A5A5A || f[n] != -77.0f || d[n] != -77.0 || b[n] != 0x5A)
      return ::testing::AssertionFailure() << "more than " << n << " values written";
    return ::testing::AssertionSuccess();
  }
  // Integer-valued state: the floats are the integers.
  ::testing::AssertionResult readsInts(GLenum pname, const std::vector<int32_t>& ints) {
    // Fits enums, counts and flags, which float holds exactly up to 2^24. It does not fit
    // colour-like state, where the integer 2147483647 belongs to the float 1.0, so those cases
    // call readsBack with both lists.
    std::vector<float> floats;
    for (int32_t v : ints) floats.push_back(static_cast<float>(v));
    return readsBack(pname, ints, floats);
  }

  ClampColorFn clampColor_ = nullptr;
  BlendColorFn blendColor_ = nullptr;
  ColorMaskiFn colorMaski_ = nullptr;
  GetBooleaniFn getBooleani_ = nullptr;
  GetIntegeriFn getIntegeri_ = nullptr;
  ConvertFn convert_ = nullptr;
  RowsFn rows_ = nullptr;
};

TEST_F(StateQueryTest, ConverterFollowsTheRulesOfEachSourceKind) {
  // Source kinds 0 float, 1 integer, 2 boolean, 3 colour; outputs 0 float,
  // 1 double, 2 integer, 3 boolean.
  const float floats[] = {2.5f, -2.5f, 0.49f, 0.0f, NAN, 3e9f, -3e9f};
  GLint i[7];
  convert_(floats, i, 0, 7, 2);
  // Ties go away from zero, so 2.5 gives 3 and -2.5 gives -3. A NaN becomes 0, and 3e9 and -3e9
  // saturate at the ends of the range instead of wrapping.
  const GLint roundedHalfAway[] = {3, -3, 0, 0, 0, kMax, kMin};
  EXPECT_TRUE(std::equal(i, i + 7, roundedHalfAway));
  GLboolean b[7];
  convert_(floats, b, 0, 7, 3);
  // Only an exact zero is false: 0.49 is true here although it rounded to 0 as an integer above.
  const GLboolean nonZero[] = {1, 1, 1, 0, 1, 1, 1};
  EXPECT_TRUE(std::equal(b, b + 7, nonZero)) << "a NaN is true";
  const float colours[] = {1.0f, 0.5f, 0.0f, -1.0f, 0.25f, 2.0f, -2.0f};
  convert_(colours, i, 3, 7, 2);
  // The expected integers agree with ((2^32 - 1) * c - 1) / 2 cut toward zero. For c = 0.5 that is
  // 1073741823.25, giving 1073741823; for c = 0 it is -0.5, giving 0; for c = -1 it is exactly the
  // minimum. Colours of 2 and -2 saturate.
  const GLint colourInts[] = {kMax, 1073741823, 0, kMin, 536870911, kMax, kMin};
  EXPECT_TRUE(std::equal(i, i + 7, colourInts));
  // 0x0201 occupies two bytes, so reading back 513 shows that the whole integer is taken and not
  // just its low byte.
  const int32_t ints[] = {0x0201, -5, 0};
  GLfloat f[3];
  GLdouble d[3];
  convert_(ints, f, 1, 3, 0);
  convert_(ints, d, 1, 3, 1);
  convert_(ints, b, 1, 3, 3);
  EXPECT_EQ(f[0], 513.0f);
  EXPECT_EQ(f[1], -5.0f);
  EXPECT_EQ(d[1], -5.0);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[2], 0);
  // Boolean sources are packed one byte each. Stepping through them as 32-bit values would run
  // past this two-element array and miss the 0.
  const uint8_t flags[] = {1, 0};
  convert_(flags, f, 2, 2, 0);
  convert_(flags, i, 2, 2, 2);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(i[0], 1);
  // A count of 0 must leave the destination alone, even for the first value.
  GLint untouched = 99;
  convert_(ints, &untouched, 1, 0, 2);
  EXPECT_EQ(untouched, 99);
}

// The rows share one context and run in order, so state builds up. The feedback type row sets
// nothing and reads what the feedback size row left; select mode needs the selection buffer of the
// row before it; the name stack is filled while select mode is on, and the next row leaves that
// mode. Reordering or removing rows can break later ones.
TEST_F(StateQueryTest, StateSetThroughTheGlReadsBackInEveryType) {
  // The integer column shows which rule a state follows. Colours, normals, depth values and the
  // alpha reference are scaled, so 0.5 reads as 1073741823, while plain floats are rounded, so a
  // line width of 2.5 reads as 3. Flags are normalised: a two-side value of 5 and a swap-bytes
  // value of 9 both read as 1. The secondary colour reads alpha 0 although 1 was stored.
  const struct {
    const char* what;
    // std::function, because some setters capture the fixture to reach gc_ and so cannot be plain
    // function pointers.
    std::function<void()> set;
    GLenum pname;
    std::vector<int32_t> ints;
    std::vector<float> floats;
  } cases[] = {
      {"current colour", [this] { const float c[4] = {1, 0.5f, 0, -1}; std::memcpy(gc_->currentColor, c, 16); },
       GL_CURRENT_COLOR, {kMax, 1073741823, 0, kMin}, {1, 0.5f, 0, -1}},
      {"current index 2.5", [this] { gc_->currentIndex = 2.5f; }, GL_CURRENT_INDEX, {3}, {2.5f}},
      {"current index -2.5", [this] { gc_->currentIndex = -2.5f; }, GL_CURRENT_INDEX, {-3}, {-2.5f}},
      {"current normal", [this] { const float n[3] = {0, -1, 0.25f}; std::memcpy(gc_->currentNormal, n, 12); },
       GL_CURRENT_NORMAL, {0, kMin, 536870911}, {0, -1, 0.25f}},
      {"secondary colour", [this] { const float c[4] = {0.5f, 0.25f, 1, 1}; std::memcpy(gc_->currentSecondaryColor, c, 16); },
       GL_CURRENT_SECONDARY_COLOR, {1073741823, 536870911, kMax, 0}, {0.5f, 0.25f, 1, 0}},
      {"texture coords of unit 2", [this] {
         // The query answers for the active unit, so the coordinates go into slot 2 and unit 2 is
         // then made active. Left at another unit, the query would return that unit's coordinates.
         // The row after this one moves on to unit 3.
         const float t[4] = {1.5f, -2.5f, 0, 1};
         std::memcpy(gc_->currentTexCoords[2], t, 16);
         gc_->activeTextureUnit = 2;
       }, GL_CURRENT_TEXTURE_COORDS, {2, -3, 0, 1}, {1.5f, -2.5f, 0, 1}},
      {"active texture 3", [this] { gc_->activeTextureUnit = 3; }, GL_ACTIVE_TEXTURE, {0x84C3}, {33987.0f}},
      {"fog density", [] { glFogf(GL_FOG_DENSITY, 0.25f); }, GL_FOG_DENSITY, {0}, {0.25f}},
      {"fog start", [] { glFogf(GL_FOG_START, -3.5f); }, GL_FOG_START, {-4}, {-3.5f}},
      {"fog mode", [] { glFogi(GL_FOG_MODE, GL_LINEAR); }, GL_FOG_MODE, {0x2601}, {9729.0f}},
      {"fog colour clamped", [] { const float c[4] = {0.5f, 2, -1, 1}; glFogfv(GL_FOG_COLOR, c); },
       GL_FOG_COLOR, {1073741823, kMax, 0, kMax}, {0.5f, 1, 0, 1}},
      {"depth func", [] { glDepthFunc(GL_GEQUAL); }, GL_DEPTH_FUNC, {0x0206}, {518.0f}},
      {"depth mask", [] { glDepthMask(GL_FALSE); }, GL_DEPTH_WRITEMASK, {0}, {0}},
      {"depth clear", [] { glClearDepth(0.5); }, GL_DEPTH_CLEAR_VALUE, {1073741823}, {0.5f}},
      {"depth range", [] { glDepthRange(0.25, 1.0); }, GL_DEPTH_RANGE, {536870911, kMax}, {0.25f, 1}},
      {"line width", [] { glLineWidth(2.5f); }, GL_LINE_WIDTH, {3}, {2.5f}},
      {"point size", [] { glPointSize(3.25f); }, GL_POINT_SIZE, {3}, {3.25f}},
      {"viewport", [] { glViewport(1, 2, 30, 40); }, GL_VIEWPORT, {1, 2, 30, 40}, {1, 2, 30, 40}},
      {"scissor", [] { glScissor(5, 6, 7, 8); }, GL_SCISSOR_BOX, {5, 6, 7, 8}, {5, 6, 7, 8}},
      {"stipple pattern", [] { glLineStipple(3, 0xF0F0); }, GL_LINE_STIPPLE_PATTERN, {61680}, {61680}},
      {"stipple repeat", [] { glLineStipple(3, 0xF0F0); }, GL_LINE_STIPPLE_REPEAT, {3}, {3}},
      {"polygon mode", [] { glPolygonMode(GL_FRONT, GL_LINE); }, GL_POLYGON_MODE, {0x1B01, 0x1B02},
       {6913, 6914}},
      {"cull face", [] { glCullFace(GL_FRONT); }, GL_CULL_FACE_MODE, {0x0404}, {1028}},
      {"front face", [] { glFrontFace(GL_CW); }, GL_FRONT_FACE, {0x0900}, {2304}},
      {"polygon offset factor", [] { glPolygonOffset(1.5f, -2); }, GL_POLYGON_OFFSET_FACTOR, {2}, {1.5f}},
      {"polygon offset units", [] { glPolygonOffset(1.5f, -2); }, GL_POLYGON_OFFSET_UNITS, {-2}, {-2}},
      {"shade model", [] { glShadeModel(GL_FLAT); }, GL_SHADE_MODEL, {0x1D00}, {7424}},
      {"two side", [] { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 5); }, GL_LIGHT_MODEL_TWO_SIDE, {1}, {1}},
      {"model ambient", [] { const float a[4] = {0.25f, 0.5f, 0.75f, 1}; glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a); },
       GL_LIGHT_MODEL_AMBIENT, {536870911, 1073741823, 1610612735, kMax}, {0.25f, 0.5f, 0.75f, 1}},
      {"colour material face", [] { glColorMaterial(GL_BACK, GL_EMISSION); }, GL_COLOR_MATERIAL_FACE, {0x0405},
       {1029}},
      {"colour material mode", [] { glColorMaterial(GL_BACK, GL_EMISSION); }, GL_COLOR_MATERIAL_PARAMETER,
       {0x1600}, {5632}},
      {"stencil func", [] { glStencilFunc(GL_EQUAL, 5, 0xFF); }, GL_STENCIL_FUNC, {0x0202}, {514}},
      {"stencil ref", [] { glStencilFunc(GL_EQUAL, 5, 0xFF); }, GL_STENCIL_REF, {5}, {5}},
      {"stencil value mask", [] { glStencilFunc(GL_EQUAL, 5, 0xFF); }, GL_STENCIL_VALUE_MASK, {255}, {255}},
      {"stencil back func", [] { glStencilFunc(GL_EQUAL, 5, 0xFF); }, GL_STENCIL_BACK_FUNC, {0x0202}, {514}},
      {"stencil pass", [] { glStencilOp(GL_ZERO, GL_INCR, GL_INVERT); }, GL_STENCIL_PASS_DEPTH_PASS, {0x150A},
       {5386}},
      {"stencil mask", [] { glStencilMask(0x0F); }, GL_STENCIL_WRITEMASK, {15}, {15}},
      {"alpha func", [] { glAlphaFunc(GL_GREATER, 0.5f); }, GL_ALPHA_TEST_FUNC, {0x0204}, {516}},
      {"alpha ref", [] { glAlphaFunc(GL_GREATER, 0.5f); }, GL_ALPHA_TEST_REF, {1073741823}, {0.5f}},
      {"blend src 0x0BE1", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, 0x0BE1, {0x0302}, {770}},
      {"blend src rgb 0x80C9", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, 0x80C9, {0x0302}, {770}},
      {"blend dst 0x0BE0", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, 0x0BE0, {0x0303}, {771}},
      {"blend dst rgb 0x80C8", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, 0x80C8, {0x0303}, {771}},
      {"blend src alpha 0x80CB", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, 0x80CB, {0x0302}, {770}},
      {"blend dst alpha 0x80CA", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, 0x80CA, {0x0303}, {771}},
      {"logic op", [] { glLogicOp(GL_XOR); }, GL_LOGIC_OP_MODE, {0x1506}, {5382}},
      {"clear colour clamped", [] { glClearColor(2, -1, 0.5f, 1); }, GL_COLOR_CLEAR_VALUE,
       {kMax, 0, 1073741823, kMax}, {1, 0, 0.5f, 1}},
      {"accum clear never clamped", [] { glClearAccum(-0.5f, -1, 0.5f, 1); }, GL_ACCUM_CLEAR_VALUE,
       {-1073741824, kMin, 1073741823, kMax}, {-0.5f, -1, 0.5f, 1}},
      {"colour mask, pending", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }, GL_COLOR_WRITEMASK,
       {1, 0, 1, 0}, {1, 0, 1, 0}},
      {"fog hint", [] { glHint(GL_FOG_HINT, GL_NICEST); }, GL_FOG_HINT, {0x1102}, {4354}},
      {"matrix mode", [] { glMatrixMode(GL_PROJECTION); }, GL_MATRIX_MODE, {0x1701}, {5889}},
      {"modelview depth", [] { glMatrixMode(GL_MODELVIEW); glPushMatrix(); }, GL_MODELVIEW_STACK_DEPTH, {2}, {2}},
      {"modelview matrix", [] { glMatrixMode(GL_MODELVIEW); glLoadIdentity(); glTranslatef(1, 2, 3); }, GL_MODELVIEW_MATRIX,
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
      {"transposed modelview", [] { glMatrixMode(GL_MODELVIEW); glLoadIdentity(); glTranslatef(1, 2, 3); }, GL_TRANSPOSE_MODELVIEW_MATRIX,
       {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
      {"pack alignment", [] { glPixelStorei(GL_PACK_ALIGNMENT, 2); }, GL_PACK_ALIGNMENT, {2}, {2}},
      {"unpack swap", [] { glPixelStorei(GL_UNPACK_SWAP_BYTES, 9); }, GL_UNPACK_SWAP_BYTES, {1}, {1}},
      {"unpack row length", [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 17); }, GL_UNPACK_ROW_LENGTH, {17}, {17}},
      {"zoom x", [] { glPixelZoom(1.5f, -1); }, GL_ZOOM_X, {2}, {1.5f}},
      {"zoom y", [] { glPixelZoom(1.5f, -1); }, GL_ZOOM_Y, {-1}, {-1}},
      {"red bias", [] { glPixelTransferf(GL_RED_BIAS, -0.5f); }, GL_RED_BIAS, {-1}, {-0.5f}},
      {"index shift", [] { glPixelTransferi(GL_INDEX_SHIFT, 4); }, GL_INDEX_SHIFT, {4}, {4}},
      {"map stencil", [] { glPixelTransferi(GL_MAP_STENCIL, 1); }, GL_MAP_STENCIL, {1}, {1}},
      {"post colour matrix alpha bias", [] { glPixelTransferf(0x80BB, 0.25f); }, 0x80BB, {0}, {0.25f}},
      {"pixel map size", [] { const float m[3] = {}; glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 3, m); },
       GL_PIXEL_MAP_G_TO_G_SIZE, {3}, {3}},
      {"map1 grid domain", [] { glMapGrid1f(4, 0.5f, 1.5f); }, GL_MAP1_GRID_DOMAIN, {1, 2}, {0.5f, 1.5f}},
      {"map1 grid segments", [] { glMapGrid1f(4, 0.5f, 1.5f); }, GL_MAP1_GRID_SEGMENTS, {4}, {4}},
      {"map2 grid domain", [] { glMapGrid2f(3, 0, 1, 5, 2, 3); }, GL_MAP2_GRID_DOMAIN, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"map2 grid segments", [] { glMapGrid2f(3, 0, 1, 5, 2, 3); }, GL_MAP2_GRID_SEGMENTS, {3, 5}, {3, 5}},
      {"feedback size", [] { static GLfloat buffer[32]; glFeedbackBuffer(32, GL_3D, buffer); },
       GL_FEEDBACK_BUFFER_SIZE, {32}, {32}},
      {"feedback type", [] {}, GL_FEEDBACK_BUFFER_TYPE, {0x0601}, {1537}},
      {"selection size", [] { static GLuint buffer[64]; glSelectBuffer(64, buffer); }, GL_SELECTION_BUFFER_SIZE,
       {64}, {64}},
      {"render mode select", [] { glRenderMode(GL_SELECT); }, GL_RENDER_MODE, {0x1C02}, {7170}},
      {"name stack depth", [] { glInitNames(); glPushName(7); glPushName(8); }, GL_NAME_STACK_DEPTH, {2}, {2}},
      {"render mode back", [] { glRenderMode(GL_RENDER); }, GL_RENDER_MODE, {0x1C00}, {7168}},
      {"attribute stack depth", [] { glPushAttrib(GL_FOG_BIT); }, GL_ATTRIB_STACK_DEPTH, {1}, {1}},
      {"client stack depth", [] { glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT); }, GL_CLIENT_ATTRIB_STACK_DEPTH,
       {1}, {1}},
      {"fog enabled", [] { glEnable(GL_FOG); }, GL_FOG, {1}, {1}},
      {"light 3 enabled", [] { glEnable(GL_LIGHT3); }, GL_LIGHT3, {1}, {1}},
      {"multisample off", [] { glDisable(GL_MULTISAMPLE); }, GL_MULTISAMPLE, {0}, {0}},
      {"viewport", [] { glViewport(3, 5, 70, 90); }, GL_VIEWPORT, {3, 5, 70, 90}, {3, 5, 70, 90}},
      {"scissor box", [] { glScissor(-1, 2, 30, 40); }, GL_SCISSOR_BOX, {-1, 2, 30, 40}, {-1, 2, 30, 40}},
      {"polygon modes", [] { glPolygonMode(GL_FRONT, GL_LINE); }, GL_POLYGON_MODE, {0x1B01, 0x1B02},
       {6913, 6914}},
      {"stencil reference", [] { glStencilFunc(GL_LESS, 0x7F, 0xFF); }, GL_STENCIL_REF, {0x7F}, {127}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    // Fatal, because later rows may depend on this setter, and because an error left pending here
    // would otherwise be blamed on the queries.
    ASSERT_EQ(takeError(), 0u);
    EXPECT_TRUE(readsBack(c.pname, c.ints, c.floats));
  }
}

// Walks the driver's own table instead of a hand-written list, so a row added there is covered
// without touching this test. It checks the number of values and the agreement between types, not
// the values themselves.
TEST_F(StateQueryTest, EveryRowAnswersInEveryTypeWithExactlyItsCount) {
  int n = 0;
  const zticd::GcQueryRow* rows = rows_(&n);
  // Without a lower bound, an empty or badly cut table would let the loop pass while checking
  // little or nothing.
  ASSERT_GT(n, 250);
  for (int r = 0; r < n; ++r) {
    SCOPED_TRACE(::testing::Message() << "pname 0x" << std::hex << rows[r].pname);
    // Strictly ascending order also rules out duplicates, since two equal neighbours would fail.
    if (r > 0) EXPECT_LT(rows[r - 1].pname, rows[r].pname) << "rows sorted, each once";
    // Fatal because the count indexes the 18-element arrays below: 16 values plus the marker slot
    // behind them have to fit.
    ASSERT_LE(rows[r].count, 16);
    GLint i[18];
    GLfloat f[18];
    GLdouble d[18];
    GLboolean b[18];
    std::fill(std::begin(i), std::end(i), 0x5A5A5A5A);
    std::fill(std::begin(f), std::end(f), -77.0f);
    std::fill(std::begin(d), std::end(d), -77.0);
    std::fill(std::begin(b), std::end(b), 0x5A);
    glGetIntegerv(rows[r].pname, i);
    glGetFloatv(rows[r].pname, f);
    glGetDoublev(rows[r].pname, d);
    glGetBooleanv(rows[r].pname, b);
    EXPECT_EQ(takeError(), 0u);
    // The compressed formats are as many as the back end offers.
    GLint offered = 0;
    // The number of compressed formats is known only at run time, so it is asked for instead of
    // taken from the row. For other rows offered stays 0 and is not used.
    if (rows[r].pname == GL_COMPRESSED_TEXTURE_FORMATS) glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &offered);
    const int count = rows[r].pname == GL_COMPRESSED_TEXTURE_FORMATS ? offered : rows[r].count;
    // The slot just behind the last value must be untouched in each type.
    EXPECT_EQ(i[count], 0x5A5A5A5A);
    EXPECT_EQ(f[count], -77.0f);
    EXPECT_EQ(d[count], -77.0);
    EXPECT_EQ(b[count], 0x5A);
    for (int k = 0; k < count; ++k) {
      // An integer still equal to the marker means the query wrote fewer values than its row
      // promises.
      EXPECT_NE(i[k], 0x5A5A5A5A) << k;
      EXPECT_EQ(d[k], static_cast<double>(f[k])) << k;
      // Booleans must be 0 or 1. The marker 0x5A is 90, so a boolean that was not written fails
      // here too.
      EXPECT_LE(b[k], 1) << k;
    }
  }
}

TEST_F(StateQueryTest, EveryPnameOutsideTheTableIsRefused) {
  int n = 0;
  const zticd::GcQueryRow* rows = rows_(&n);
  // One flag per 16-bit pname gives a direct look-up for the 65536 values tried below.
  std::vector<bool> inTable(0x10000, false);
  for (int r = 0; r < n; ++r) {
    // Fatal because the pname is used as an index on the next line.
    ASSERT_LT(rows[r].pname, 0x10000u);
    inTable[rows[r].pname] = true;
  }
  // Every 16-bit pname, and the rows' pnames with high bits set.
  std::vector<GLenum> pnames;
  for (GLenum p = 0; p < 0x10000; ++p) pnames.push_back(p);
  // A look-up that dropped the upper bits would take these for the row's own pname and answer
  // them. The one with the top bit set also catches a comparison made on signed values.
  for (int r = 0; r < n; ++r)
    for (GLenum high : {0x10000u, 0x00FF0000u, 0x80000000u}) pnames.push_back(rows[r].pname | high);
  pnames.push_back(0xFFFFFFFFu);
  int answered = 0;
  for (GLenum p : pnames) {
    GLint out[17];
    std::fill(std::begin(out), std::end(out), 0x5A5A5A5A);
    glGetIntegerv(p, out);
    // Read after each query, since an error left pending would be charged to the next pname.
    const uint32_t error = takeError();
    // The range test comes first and keeps the index inside the vector for pnames with high bits.
    const bool known = p < 0x10000 && inTable[p];
    if (known) {
      ++answered;
      EXPECT_EQ(error, 0u) << "pname 0x" << std::hex << p;
    } else {
      EXPECT_EQ(error, static_cast<uint32_t>(GL_INVALID_ENUM)) << "pname 0x" << std::hex << p;
      EXPECT_EQ(out[0], 0x5A5A5A5A) << "pname 0x" << std::hex << p;
    }
  }
  // Each 16-bit pname is tried once, so this holds only if all n rows were reached and no two
  // share a pname.
  EXPECT_EQ(answered, n);
}

// Each row brings the context into a state that forbids the query, runs it into a marked buffer,
// and checks both the error and the untouched buffer. The loop then undoes the preparation.
TEST_F(StateQueryTest, RefusedQueriesRecordTheirErrorAndWriteNothing) {
  const struct {
    const char* what;
    std::function<void()> prepare;
    // Queries of other types cast the integer buffer to their own type, so a single marker check
    // serves them all.
    std::function<void(GLint*)> query;
    uint32_t error;
  } cases[] = {
      {"unknown pname", [] {}, [](GLint* o) { glGetIntegerv(0x1234, o); }, GL_INVALID_ENUM},
      {"clip plane 6", [] {}, [](GLint* o) { glGetIntegerv(GL_CLIP_PLANE0 + 6, o); }, GL_INVALID_ENUM},
      {"uniform binding, plain", [] {}, [](GLint* o) { glGetIntegerv(0x8A28, o); }, GL_INVALID_ENUM},
      {"inside begin", [this] { gc_->batch.DeferredMode = zticd::kDeferredInBegin; },
       [](GLint* o) { glGetIntegerv(GL_DEPTH_FUNC, o); }, GL_INVALID_OPERATION},
      {"inside begin, float", [this] { gc_->batch.DeferredMode = zticd::kDeferredInBegin; },
       [](GLint* o) { glGetFloatv(GL_DEPTH_FUNC, reinterpret_cast<GLfloat*>(o)); }, GL_INVALID_OPERATION},
      {"texture stack of unit 8", [this] { gc_->activeTextureUnit = 8; },
       [](GLint* o) { glGetIntegerv(GL_TEXTURE_STACK_DEPTH, o); }, GL_INVALID_OPERATION},
      {"texture matrix of unit 8", [this] { gc_->activeTextureUnit = 8; },
       [](GLint* o) { glGetFloatv(GL_TEXTURE_MATRIX, reinterpret_cast<GLfloat*>(o)); }, GL_INVALID_OPERATION},
      {"texture coords of unit 9", [this] { gc_->activeTextureUnit = 9; },
       [](GLint* o) { glGetIntegerv(GL_CURRENT_TEXTURE_COORDS, o); }, GL_INVALID_OPERATION},
      {"current matrix in texture mode, unit 8", [this] {
         // The current-matrix query follows the matrix mode, so the bad texture unit matters only
         // once texture mode is selected.
         glMatrixMode(GL_TEXTURE);
         gc_->activeTextureUnit = 8;
       }, [](GLint* o) { glGetIntegerv(GL_CURRENT_MATRIX_STACK_DEPTH_ARB, o); }, GL_INVALID_OPERATION},
      {"forward-compatible int red bits", [this] { gc_->forwardCompatible = 1; },
       [](GLint* o) { glGetIntegerv(GL_RED_BITS, o); }, GL_INVALID_VALUE},
      {"forward-compatible int max texture units", [this] { gc_->forwardCompatible = 1; },
       [](GLint* o) { glGetIntegerv(GL_MAX_TEXTURE_UNITS, o); }, GL_INVALID_VALUE},
      {"forward-compatible bool edge flag", [this] { gc_->forwardCompatible = 1; },
       [](GLint* o) { glGetBooleanv(GL_EDGE_FLAG, reinterpret_cast<GLboolean*>(o)); }, GL_INVALID_VALUE},
      {"forward-compatible float current colour", [this] { gc_->forwardCompatible = 1; },
       [](GLint* o) { glGetFloatv(GL_CURRENT_COLOR, reinterpret_cast<GLfloat*>(o)); }, GL_INVALID_VALUE},
      {"forward-compatible float fog coord", [this] { gc_->forwardCompatible = 1; },
       [](GLint* o) { glGetFloatv(0x8451, reinterpret_cast<GLfloat*>(o)); }, GL_INVALID_VALUE},
      {"indexed blend 8", [] {}, [this](GLint* o) { getIntegeri_(GL_BLEND, 8, o); }, GL_INVALID_ENUM},
      {"indexed mask 8", [] {}, [this](GLint* o) { getBooleani_(GL_COLOR_WRITEMASK, 8, reinterpret_cast<GLboolean*>(o)); },
       GL_INVALID_ENUM},
      {"indexed inside begin", [this] { gc_->batch.DeferredMode = zticd::kDeferredInBegin; },
       [this](GLint* o) { getIntegeri_(GL_BLEND, 0, o); }, GL_INVALID_OPERATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Sixteen integers take 64 bytes, enough for a whole float matrix, so a query that answers
    // when it should refuse still writes inside the buffer and is caught.
    GLint out[16];
    std::fill(std::begin(out), std::end(out), 0x5A5A5A5A);
    c.query(out);
    EXPECT_EQ(takeError(), c.error);
    for (GLint v : out) EXPECT_EQ(v, 0x5A5A5A5A);
    // Begin mode has to be cleared before glMatrixMode below, which GL refuses between glBegin and
    // glEnd; the error would then turn up in the next row.
    gc_->batch.DeferredMode = zticd::kDeferredNone;
    gc_->activeTextureUnit = 0;
    gc_->forwardCompatible = 0;
    glMatrixMode(GL_MODELVIEW);
  }
  // A forward-compatible context still answers the other types.
  gc_->forwardCompatible = 1;
  GLfloat f = 0;
  GLdouble d = 0;
  glGetFloatv(GL_RED_BITS, &f);
  glGetDoublev(GL_RED_BITS, &d);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(f, 8.0f);
  EXPECT_EQ(d, 8.0);
  gc_->forwardCompatible = 0;
}

TEST_F(StateQueryTest, ClampedColoursFollowTheFragmentClamp) {
  // The colour is set once and then read under several clamp modes. That 2 and -1 come back later
  // shows that the values are stored as given and clamped when read.
  glClearColor(2, -1, 0.5f, 1);
  blendColor_(-0.5f, 1.5f, 0.25f, 0);
  EXPECT_TRUE(readsBack(GL_COLOR_CLEAR_VALUE, {kMax, 0, 1073741823, kMax}, {1, 0, 0.5f, 1}));
  EXPECT_TRUE(readsBack(GL_BLEND_COLOR, {0, kMax, 536870911, 0}, {0, 1, 0.25f, 0}));
  clampColor_(0x891B, GL_FALSE);  // GL_CLAMP_FRAGMENT_COLOR
  // The integer for 2 is the maximum with or without clamping, because the conversion saturates.
  // The red float and the negative green are what tell the two modes apart.
  EXPECT_TRUE(readsBack(GL_COLOR_CLEAR_VALUE, {kMax, kMin, 1073741823, kMax}, {2, -1, 0.5f, 1}));
  EXPECT_TRUE(readsBack(GL_CLAMP_FRAGMENT_COLOR, {0}, {0}));
  // GL_FIXED_ONLY clamps for a fixed-point colour buffer only.
  clampColor_(0x891B, 0x891D);
  EXPECT_TRUE(readsBack(GL_COLOR_CLEAR_VALUE, {kMax, 0, 1073741823, kMax}, {1, 0, 0.5f, 1}));
  // Marks the colour buffer as floating-point directly in the context, with no new pixel format.
  // The clamp mode is still the fixed-only one, so only this field can change the answer.
  gc_->visual.floatMode = 1;
  EXPECT_TRUE(readsBack(GL_COLOR_CLEAR_VALUE, {kMax, kMin, 1073741823, kMax}, {2, -1, 0.5f, 1}));
  gc_->visual.floatMode = 0;
}

TEST_F(StateQueryTest, IndexedFormsAnswerPerDrawBufferAndFallBackToThePlainQuery) {
  colorMaski_(2, GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
  // 9 is neither GL_TRUE nor GL_FALSE, so an element left unwritten cannot pass for an answer.
  GLboolean b[4] = {9, 9, 9, 9};
  getBooleani_(GL_COLOR_WRITEMASK, 2, b);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[3], 1);
  GLint i[4] = {};
  // Buffer 0 must still have red enabled, which shows that the indexed mask changed buffer 2
  // alone. It also runs the integer form on boolean state.
  getIntegeri_(GL_COLOR_WRITEMASK, 0, i);
  EXPECT_EQ(i[0], 1);
  // The plain enable applies to every draw buffer, so index 7 reports it as well. That is the
  // highest index accepted here; the refusal table expects an error for 8.
  glEnable(GL_BLEND);
  getIntegeri_(GL_BLEND, 7, i);
  EXPECT_EQ(i[0], 1);
  glLineWidth(2.5f);
  // Line width is not kept per draw buffer, so the index plays no part and the plain answer
  // returns, with 2.5 rounded to 3.
  getIntegeri_(GL_LINE_WIDTH, 5, i);
  EXPECT_EQ(i[0], 3);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_TRUE(readsInts(0x8825, {0x0402}));  // GL_DRAW_BUFFER0
  EXPECT_TRUE(readsInts(0x882E, {0}));       // GL_DRAW_BUFFER9
}

TEST_F(StateQueryTest, ClientAttributeStackSavesThePixelStoreGroup) {
  // Static, because the hook lambdas capture nothing and could not reach an ordinary local
  // variable.
  static int bindCalls = 0;
  gc_->hw.bindBuffer = [](zticd::GlContext*, zticd::BufferObject*, uint32_t) { ++bindCalls; };
  static int storeSlotCalls = 0;
  gc_->hw.pixelStoreChanged = [](zticd::GlContext*) { ++storeSlotCalls; };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_PACK_ROW_LENGTH, 12);
  // Written straight into the state, so the saved binding is 5 without the bind hook being called
  // for it.
  gc_->pixel.store.unpackBufferBinding = 5;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Changes each saved value after the push, so that a pop that restored nothing would be noticed.
  // LSB-first was not set before the push and must come back as 0.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, 1);
  gc_->pixel.store.unpackBufferBinding = 9;  // another unpack buffer bound meanwhile
  // Both counters are taken just before the pop, so that calls made by the set-up above do not
  // count.
  const int before = bindCalls;
  storeSlotCalls = 0;
  glPopClientAttrib();
  // Three pixel-store values come back, but the back end is told once for the whole group.
  EXPECT_EQ(storeSlotCalls, 1);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_TRUE(readsInts(GL_UNPACK_ALIGNMENT, {8}));
  EXPECT_TRUE(readsInts(GL_PACK_ROW_LENGTH, {12}));
  EXPECT_TRUE(readsInts(GL_UNPACK_LSB_FIRST, {0}));
  EXPECT_TRUE(readsInts(GL_PIXEL_UNPACK_BUFFER_BINDING, {5}));
  EXPECT_EQ(bindCalls - before, 1) << "only the binding that differs is bound again";
  // A mask without the pixel-store bit restores nothing.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // The value changed after the push must survive the pop, because the mask did not cover pixel
  // storage.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPopClientAttrib();
  EXPECT_TRUE(readsInts(GL_UNPACK_ALIGNMENT, {2}));
  // 16 pushes succeed, the 17th overflows; popping an empty stack underflows.
  for (int k = 0; k < 16; ++k) glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_TRUE(readsInts(GL_CLIENT_ATTRIB_STACK_DEPTH, {16}));
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_OVERFLOW));
  // Exactly 16 pops succeed, so the refused 17th push left the depth as it was. The next pop then
  // finds the stack empty.
  for (int k = 0; k < 16; ++k) glPopClientAttrib();
  EXPECT_EQ(takeError(), 0u);
  glPopClientAttrib();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_UNDERFLOW));
  EXPECT_TRUE(readsInts(GL_CLIENT_ATTRIB_STACK_DEPTH, {0}));
  // Inside glBegin/glEnd both refuse.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // The stack is empty at this point, so getting GL_INVALID_OPERATION and not GL_STACK_UNDERFLOW
  // shows that the begin check comes first.
  glPopClientAttrib();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  // Compares the stack pointers themselves: neither refused call may have moved the top away from
  // the base.
  EXPECT_EQ(gc_->clientAttribStack.top, gc_->clientAttribStack.base);
}

}  // namespace
