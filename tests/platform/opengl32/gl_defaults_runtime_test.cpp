// A Windows-style program: it creates a context through the runtime and
// reads back the defaults of every state group with glGet*, reaching the
// driver only through the runtime's exports and wglGetProcAddress.
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "runtime_test_support.h"
#include "win32/user32_control.h"

namespace {

using GetIntegeriFn = void(APIENTRY*)(GLenum, GLuint, GLint*);

// Fixture that gives each test its own window, device context and current GL context. SetUp
// acquires them in that order and stops at the first failure; TearDown gives them back in reverse.
// Because googletest builds a new fixture object for each test, a test sees a context that no
// earlier test has changed.
class DefaultsProgram : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    // The driver must load before a context is asked for. Checking it here makes a failed load
    // report its own error text instead of showing up later as a null context.
    ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << ztplat::runtimeLastLoadError();
    // A fatal assertion inside a helper only returns from that helper. The wrapper makes SetUp
    // stop as well, so wglCreateContext is not reached with a null device context.
    ASSERT_NO_FATAL_FAILURE(makeGlWindow("ZtGlDefaults", 300, 200, 24, &window_, &hdc_));
    context_ = wglCreateContext(hdc_);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  }
  void TearDown() override {
    // The context is unbound before it is deleted. googletest runs TearDown even after a fatal
    // failure in SetUp, so each handle is tested before its release and the ones never acquired
    // are still null.
    wglMakeCurrent(nullptr, nullptr);
    if (context_) wglDeleteContext(context_);
    // The device context goes back before the window is destroyed, because ReleaseDC needs the
    // window it was taken from.
    if (hdc_) ReleaseDC(window_, hdc_);
    // IsWindow guards against a window that is already gone, in which case a second destroy would
    // fail.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
  }
  HWND window_ = nullptr;
  HDC hdc_ = nullptr;
  HGLRC context_ = nullptr;
};

// One row of the table: a query and the values it must return. The length of values is also the
// number of components the query may write. The group name is used only in failure messages.
// Integers, enums and booleans are stored as floats, which hold them exactly here: the largest,
// 65535, is far below 2^24.
struct Default {
  const char* group;
  GLenum pname;
  std::vector<float> values;
};

// The identity matrix is its own transpose, so the comparison does not depend on row or column
// order.
constexpr float kI[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const std::vector<float> kIdentity(kI, kI + 16);

// Nothing here sets GL state before the table has been read, since a setter called earlier would
// turn a default into a chosen value. A query added to the table must likewise not depend on state
// set by the test.
TEST_F(DefaultsProgram, NewContextReportsTheDefaultsOfEveryGroup) {
  // The viewport and scissor box start as the window's client area.
  RECT client = {};
  // The expected size is measured rather than taken from the 300 and 200 passed at creation, so
  // window borders cannot make the viewport and scissor rows wrong.
  ASSERT_TRUE(GetClientRect(window_, &client));
  const float w = static_cast<float>(client.right - client.left), h = static_cast<float>(client.bottom - client.top);
  // Enum defaults are listed as plain numbers because glGetFloatv converts an enum to its numeric
  // value. The table is built at run time since two rows depend on the measured w and h.
  const Default defaults[] = {
      {"current", GL_CURRENT_COLOR, {1, 1, 1, 1}},
      {"current", GL_CURRENT_INDEX, {1}},
      {"current", GL_CURRENT_NORMAL, {0, 0, 1}},
      {"current", GL_CURRENT_TEXTURE_COORDS, {0, 0, 0, 1}},
      {"current", GL_CURRENT_SECONDARY_COLOR, {0, 0, 0, 0}},
      {"current", GL_CURRENT_RASTER_INDEX, {1}},
      {"current", GL_CURRENT_RASTER_POSITION, {0, 0, 0, 1}},
      {"current", GL_CURRENT_RASTER_POSITION_VALID, {1}},
      {"current", GL_CURRENT_RASTER_DISTANCE, {1}},
      {"current", GL_CURRENT_RASTER_COLOR, {1, 1, 1, 1}},
      {"current", GL_CURRENT_RASTER_SECONDARY_COLOR, {0, 0, 0, 1}},
      {"current", GL_CURRENT_RASTER_TEXTURE_COORDS, {0, 0, 0, 1}},
      {"transform", GL_MATRIX_MODE, {5888}},
      {"transform", GL_MODELVIEW_MATRIX, kIdentity},
      {"transform", GL_PROJECTION_MATRIX, kIdentity},
      {"transform", GL_TEXTURE_MATRIX, kIdentity},
      {"transform", GL_COLOR_MATRIX, kIdentity},
      {"transform", GL_MODELVIEW_STACK_DEPTH, {1}},
      {"transform", GL_PROJECTION_STACK_DEPTH, {1}},
      {"transform", GL_TEXTURE_STACK_DEPTH, {1}},
      {"transform", GL_COLOR_MATRIX_STACK_DEPTH, {1}},
      {"viewport", GL_VIEWPORT, {0, 0, w, h}},
      {"viewport", GL_DEPTH_RANGE, {0, 1}},
      {"scissor", GL_SCISSOR_BOX, {0, 0, w, h}},
      {"point", GL_POINT_SIZE, {1}},
      {"point", GL_POINT_SIZE_MIN, {0}},
      {"point", GL_POINT_FADE_THRESHOLD_SIZE, {1}},
      {"point", GL_POINT_DISTANCE_ATTENUATION, {1, 0, 0}},
      {"point", GL_POINT_SPRITE_COORD_ORIGIN, {36002}},
      {"line", GL_LINE_WIDTH, {1}},
      {"line", GL_LINE_STIPPLE_PATTERN, {65535}},
      {"line", GL_LINE_STIPPLE_REPEAT, {1}},
      {"polygon", GL_POLYGON_MODE, {6914, 6914}},
      {"polygon", GL_CULL_FACE_MODE, {1029}},
      {"polygon", GL_FRONT_FACE, {2305}},
      {"polygon", GL_POLYGON_OFFSET_FACTOR, {0}},
      {"polygon", GL_POLYGON_OFFSET_UNITS, {0}},
      {"lighting", GL_LIGHT_MODEL_LOCAL_VIEWER, {0}},
      {"lighting", GL_LIGHT_MODEL_TWO_SIDE, {0}},
      {"lighting", GL_LIGHT_MODEL_AMBIENT, {0.2f, 0.2f, 0.2f, 1}},
      {"lighting", GL_LIGHT_MODEL_COLOR_CONTROL, {33273}},
      {"lighting", GL_SHADE_MODEL, {7425}},
      {"lighting", GL_COLOR_MATERIAL_FACE, {1032}},
      {"lighting", GL_COLOR_MATERIAL_PARAMETER, {5634}},
      {"fog", GL_FOG_INDEX, {0}},
      {"fog", GL_FOG_DENSITY, {1}},
      {"fog", GL_FOG_START, {0}},
      {"fog", GL_FOG_END, {1}},
      {"fog", GL_FOG_MODE, {2048}},
      {"fog", GL_FOG_COORD_SRC, {33874}},
      {"fog", GL_FOG_COLOR, {0, 0, 0, 0}},
      {"depth", GL_DEPTH_WRITEMASK, {1}},
      {"depth", GL_DEPTH_CLEAR_VALUE, {1}},
      {"depth", GL_DEPTH_FUNC, {513}},
      {"accum", GL_ACCUM_CLEAR_VALUE, {0, 0, 0, 0}},
      {"stencil", GL_STENCIL_CLEAR_VALUE, {0}},
      {"stencil", GL_STENCIL_FUNC, {519}},
      {"stencil", GL_STENCIL_REF, {0}},
      {"stencil", GL_STENCIL_FAIL, {7680}},
      {"stencil", GL_STENCIL_PASS_DEPTH_FAIL, {7680}},
      {"stencil", GL_STENCIL_PASS_DEPTH_PASS, {7680}},
      {"stencil", GL_STENCIL_BACK_FUNC, {519}},
      {"colour", GL_ALPHA_TEST_FUNC, {519}},
      {"colour", GL_ALPHA_TEST_REF, {0}},
      {"colour", GL_BLEND_SRC, {1}},
      {"colour", GL_BLEND_DST, {0}},
      {"colour", GL_BLEND_SRC_ALPHA, {1}},
      {"colour", GL_BLEND_DST_ALPHA, {0}},
      {"colour", GL_BLEND_EQUATION, {32774}},
      {"colour", GL_BLEND_EQUATION_ALPHA, {32774}},
      {"colour", GL_BLEND_COLOR, {0, 0, 0, 0}},
      {"colour", GL_LOGIC_OP_MODE, {5379}},
      {"colour", GL_COLOR_CLEAR_VALUE, {0, 0, 0, 0}},
      {"colour", GL_COLOR_WRITEMASK, {1, 1, 1, 1}},
      {"colour", GL_INDEX_CLEAR_VALUE, {0}},
      {"colour", GL_CLAMP_VERTEX_COLOR, {1}},
      {"colour", GL_CLAMP_FRAGMENT_COLOR, {35101}},
      {"colour", GL_CLAMP_READ_COLOR, {35101}},
      {"buffers", GL_DRAW_BUFFER, {1029}},
      {"buffers", GL_READ_BUFFER, {1029}},
      {"multisample", GL_SAMPLE_COVERAGE_VALUE, {1}},
      {"multisample", GL_SAMPLE_COVERAGE_INVERT, {0}},
      {"hints", GL_PERSPECTIVE_CORRECTION_HINT, {4352}},
      {"hints", GL_POINT_SMOOTH_HINT, {4352}},
      {"hints", GL_LINE_SMOOTH_HINT, {4352}},
      {"hints", GL_POLYGON_SMOOTH_HINT, {4352}},
      {"hints", GL_FOG_HINT, {4352}},
      {"hints", GL_GENERATE_MIPMAP_HINT, {4352}},
      {"hints", GL_TEXTURE_COMPRESSION_HINT, {4352}},
      {"pixel store", GL_UNPACK_ALIGNMENT, {4}},
      {"pixel store", GL_PACK_ALIGNMENT, {4}},
      {"pixel store", GL_UNPACK_SWAP_BYTES, {0}},
      {"pixel store", GL_PACK_LSB_FIRST, {0}},
      {"pixel store", GL_UNPACK_ROW_LENGTH, {0}},
      {"pixel store", GL_PACK_SKIP_ROWS, {0}},
      {"pixel store", GL_UNPACK_IMAGE_HEIGHT, {0}},
      {"pixel store", GL_PIXEL_UNPACK_BUFFER_BINDING, {0}},
      {"pixel transfer", GL_MAP_COLOR, {0}},
      {"pixel transfer", GL_INDEX_SHIFT, {0}},
      {"pixel transfer", GL_RED_SCALE, {1}},
      {"pixel transfer", GL_DEPTH_SCALE, {1}},
      {"pixel transfer", GL_ALPHA_BIAS, {0}},
      {"pixel transfer", GL_ZOOM_X, {1}},
      {"pixel transfer", GL_ZOOM_Y, {1}},
      {"pixel transfer", GL_POST_CONVOLUTION_RED_SCALE, {1}},
      {"pixel transfer", GL_POST_COLOR_MATRIX_ALPHA_BIAS, {0}},
      {"pixel maps", GL_PIXEL_MAP_I_TO_I_SIZE, {1}},
      {"pixel maps", GL_PIXEL_MAP_A_TO_A_SIZE, {1}},
      {"render mode", GL_RENDER_MODE, {7168}},
      {"render mode", GL_NAME_STACK_DEPTH, {0}},
      {"render mode", GL_SELECTION_BUFFER_SIZE, {0}},
      {"render mode", GL_FEEDBACK_BUFFER_SIZE, {0}},
      {"attribute stacks", GL_ATTRIB_STACK_DEPTH, {0}},
      {"attribute stacks", GL_CLIENT_ATTRIB_STACK_DEPTH, {0}},
      {"evaluators", GL_MAP1_GRID_DOMAIN, {0, 1}},
      {"evaluators", GL_MAP1_GRID_SEGMENTS, {1}},
      {"evaluators", GL_MAP2_GRID_DOMAIN, {0, 1, 0, 1}},
      {"evaluators", GL_MAP2_GRID_SEGMENTS, {1, 1}},
      {"lists", GL_LIST_MODE, {0}},
      {"objects", GL_ACTIVE_TEXTURE, {33984}},
      {"objects", GL_ARRAY_BUFFER_BINDING, {0}},
      {"objects", GL_DRAW_FRAMEBUFFER_BINDING, {0}},
      {"visual", GL_RGBA_MODE, {1}},
      {"visual", GL_INDEX_MODE, {0}},
      {"visual", GL_DOUBLEBUFFER, {1}},
      {"visual", GL_STEREO, {0}},
      {"visual", GL_RED_BITS, {8}},
      {"visual", GL_GREEN_BITS, {8}},
      {"visual", GL_BLUE_BITS, {8}},
      {"visual", GL_DEPTH_BITS, {24}},
      {"limits", GL_MAX_LIGHTS, {8}},
      {"limits", GL_MAX_CLIP_PLANES, {6}},
      {"limits", GL_MAX_ATTRIB_STACK_DEPTH, {16}},
      {"limits", GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, {16}},
      {"limits", GL_MAX_EVAL_ORDER, {30}},
      {"limits", GL_MAX_PIXEL_MAP_TABLE, {32}},
      {"limits", GL_MAX_MODELVIEW_STACK_DEPTH, {32}},
      {"limits", GL_MAX_DRAW_BUFFERS, {8}},
      {"limits", GL_MAX_VIEWPORT_DIMS, {8192, 8192}},
      {"enables", GL_DITHER, {1}},
      {"enables", GL_MULTISAMPLE, {1}},
      {"enables", GL_LIGHTING, {0}},
      {"enables", GL_FOG, {0}},
      {"enables", GL_DEPTH_TEST, {0}},
      {"enables", GL_BLEND, {0}},
      {"enables", GL_TEXTURE_2D, {0}},
      {"enables", GL_LIGHT0, {0}},
      {"enables", GL_CLIP_PLANE5, {0}},
      {"enables", GL_MAP2_VERTEX_4, {0}},
      {"enables", GL_SAMPLE_COVERAGE, {0}},
  };
  // The checks in the loop are non-fatal, so one wrong default does not hide the rows after it.
  for (const Default& d : defaults) {
    // The trace adds the group and the pname in hex to a failure, which would otherwise show only
    // a component index.
    SCOPED_TRACE(::testing::Message() << d.group << " 0x" << std::hex << d.pname);
    // The longest rows are the 16-element matrices; the 17th slot keeps f[n] inside the array for
    // them too.
    GLfloat f[17];
    GLboolean b[17];
    // A rejected query writes nothing, so the arrays are first filled with values that cannot
    // pass: -77 is not a default in the table, and 0x5A is neither GL_TRUE nor GL_FALSE.
    std::fill(std::begin(f), std::end(f), -77.0f);
    std::fill(std::begin(b), std::end(b), 0x5A);
    glGetFloatv(d.pname, f);
    glGetBooleanv(d.pname, b);
    // One check covers both getters. Reading the error also clears it, so a failure here is not
    // blamed on the next row.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const size_t n = d.values.size();
    for (size_t k = 0; k < n; ++k) {
      EXPECT_FLOAT_EQ(f[k], d.values[k]) << k;
      // A boolean query turns zero into GL_FALSE and any other value into GL_TRUE. The ambient
      // colour 0.2 must therefore read back as GL_TRUE, not be truncated to 0.
      EXPECT_EQ(b[k], d.values[k] != 0.0f ? GL_TRUE : GL_FALSE) << k;
    }
    // The slot after the last expected component must still hold the filler. For the depth range n
    // is 2, so f[2] has to be -77.
    EXPECT_EQ(f[n], -77.0f) << "more values than the pname has";
  }
  // Masks of all ones read back as -1 through glGetIntegerv.
  for (GLenum mask : {GL_STENCIL_VALUE_MASK, GL_STENCIL_WRITEMASK, GL_STENCIL_BACK_WRITEMASK}) {
    // Starting from 0 makes a query that writes nothing differ from the expected -1.
    GLint i = 0;
    glGetIntegerv(mask, &i);
    EXPECT_EQ(i, -1) << mask;
  }
  // The indexed form through wglGetProcAddress.
  auto getIntegeri = ztplat::runtimeProcAs<GetIntegeriFn>(wglGetProcAddress("glGetIntegeri_v"));
  // The indexed getter is optional here: when the lookup gives null this part is skipped and the
  // test can still pass.
  if (getIntegeri) {
    // The start value 7 is no valid flag, so the check fails if the call leaves the variable
    // alone. Index 3 lies below the 8 draw buffers the table expects.
    GLint blend = 7;
    getIntegeri(GL_BLEND, 3, &blend);
    EXPECT_EQ(blend, 0);
  }
  // This catches errors from the mask queries and the indexed call, which have no error check of
  // their own.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
