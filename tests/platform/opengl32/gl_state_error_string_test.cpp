// glGetError with the adapter's error-report switch, glGetString and
// glGetStringi, glGetPointerv, glGetClipPlane, glGetPolygonStipple and
// glIsEnabled through the runtime.
#include "gl_state_support.h"

#include <string>
#include <vector>

#include "dispatch/gl_extension_table.h"

namespace {

using GetStringiFn = const GLubyte*(APIENTRY*)(GLenum, GLuint);
using EnableiFn = void(APIENTRY*)(GLenum, GLuint);

class ErrorStringQueryTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    errorReport_ = static_cast<uint8_t*>(driverSymbol("_ZN5zticd19hwErrorReportSwitchE"));
    shortExtensions_ = static_cast<uint8_t*>(driverSymbol("_ZN5zticd22hwShortExtensionSwitchE"));
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    ASSERT_NE(errorReport_, nullptr);
    ASSERT_NE(shortExtensions_, nullptr);
    ASSERT_NE(extensions_, nullptr);
    openedErrorReport_ = *errorReport_;
    openedShortExtensions_ = *shortExtensions_;
  }
  // The switches go back to what adapter opening set.
  void TearDown() override {
    if (errorReport_) *errorReport_ = openedErrorReport_;
    if (shortExtensions_) *shortExtensions_ = openedShortExtensions_;
    GlStateTest::TearDown();
  }
  // A second context on the same window whose extension string holds the
  // first `count` extensions of the table (and nothing else), made current.
  // The process-wide table keeps that selection until backToFirstContext.
  HGLRC contextWithExtensions(int count) {
    saved_.clear();
    for (int i = 0; i < zticd::kGlExtensionCount; ++i) {
      saved_.push_back(extensions_[i].enabled);
      extensions_[i].enabled = i < count ? 1 : 0;
    }
    HGLRC context = wglCreateContext(hdc_);
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(wglMakeCurrent(hdc_, context));
    return context;
  }
  void backToFirstContext(HGLRC other) {
    for (size_t i = 0; i < saved_.size(); ++i) extensions_[i].enabled = saved_[i];
    EXPECT_TRUE(wglMakeCurrent(hdc_, context_));
    EXPECT_TRUE(wglDeleteContext(other));
  }

  std::vector<uint8_t> saved_;

  uint8_t* errorReport_ = nullptr;
  uint8_t* shortExtensions_ = nullptr;
  uint8_t openedErrorReport_ = 0;
  uint8_t openedShortExtensions_ = 0;
  zticd::GlExtensionRecord* extensions_ = nullptr;
};

TEST_F(ErrorStringQueryTest, GetErrorReportsTheFirstErrorOnceOnlyWithTheSwitchOn) {
  // Adapter opening turned reporting on (the device's error-report word
  // holds 2) and the short extension string off (its word holds 3).
  EXPECT_EQ(openedErrorReport_, 1);
  EXPECT_EQ(openedShortExtensions_, 0);
  // Switch off (a device word other than 2, which no machine of the tests
  // ships): errors are discarded.
  *errorReport_ = 0;
  glEnable(0);
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Switch on: the first of two errors, once.
  *errorReport_ = 1;
  glEnable(0);                                   // GL_INVALID_ENUM
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 91.0f);    // GL_INVALID_VALUE
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Inside glBegin/glEnd: GL_NO_ERROR now, GL_INVALID_OPERATION after glEnd.
  openBatch();
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  gc_->batch.DeferredMode = zticd::kDeferredImmediateOpen;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_TRUE(batchOpen()) << "glGetError does not flush";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ErrorStringQueryTest, StringsAndTheirErrors) {
  *errorReport_ = 1;
  EXPECT_EQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), std::string(gc_->limits.vendor));
  EXPECT_EQ(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), std::string(gc_->limits.renderer));
  EXPECT_EQ(reinterpret_cast<const char*>(glGetString(GL_VERSION)), std::string(gc_->limits.version));
  EXPECT_EQ(reinterpret_cast<const char*>(glGetString(0x8B8C)), std::string(gc_->limits.shadingLanguageVersion));
  EXPECT_NE(glGetString(0x8874), nullptr);  // GL_PROGRAM_ERROR_STRING_ARB
  EXPECT_EQ(glGetString(GL_EXTENSIONS), reinterpret_cast<const GLubyte*>(gc_->limits.extensionString));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_EQ(glGetString(0x1F04), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  gc_->forwardCompatible = 1;
  EXPECT_EQ(glGetString(GL_EXTENSIONS), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  gc_->forwardCompatible = 0;
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(ErrorStringQueryTest, StringiListsTheNamesOfTheExtensionString) {
  // The first 100 table entries include names stored with a trailing blank
  // (entries 93 and 96).
  HGLRC other = contextWithExtensions(100);
  zticd::GlContext* gc = glContextOf(other);
  ASSERT_NE(gc, nullptr);
  auto getStringi = proc<GetStringiFn>("glGetStringi");
  ASSERT_NE(getStringi, nullptr);
  std::string joined;
  for (GLuint i = 0; i < gc->limits.extensionCount; ++i) {
    const GLubyte* name = getStringi(GL_EXTENSIONS, i);
    ASSERT_NE(name, nullptr) << i;
    const std::string text = reinterpret_cast<const char*>(name);
    EXPECT_FALSE(text.empty() || text.back() == ' ') << i << " '" << text << "'";
    joined += text + " ";
  }
  // Each name followed by one blank; the string keeps a table name's own
  // trailing blank, the list of names does not.
  std::string full = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  std::string collapsed;
  for (char c : full)
    if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += c;
  EXPECT_EQ(joined, collapsed);
  EXPECT_EQ(gc->limits.extensionCount, 100u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, 93))), "GL_SGIX_texture_scale_bias");
  EXPECT_EQ(gc->errorLatch, 0u);
  EXPECT_EQ(getStringi(GL_EXTENSIONS, 100), nullptr);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_VALUE));
  gc->errorLatch = 0;
  EXPECT_EQ(getStringi(GL_VENDOR, 0), nullptr);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_ENUM));
  gc->errorLatch = 0;
  gc->forwardCompatible = 1;  // no forward-compatible refusal here
  EXPECT_NE(getStringi(GL_EXTENSIONS, 0), nullptr);
  EXPECT_EQ(gc->errorLatch, 0u);
  backToFirstContext(other);
}

TEST_F(ErrorStringQueryTest, ShortExtensionStringIsCutOnceForTheLifeOfTheContext) {
  HGLRC other = contextWithExtensions(40);
  zticd::GlContext* gc = glContextOf(other);
  ASSERT_NE(gc, nullptr);
  const std::string full = gc->limits.extensionString;
  ASSERT_GT(full.size(), 163u);
  // Switch off and no adapter bit: the whole string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))), full);
  *shortExtensions_ = 1;
  const std::string cut = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  EXPECT_EQ(cut.size(), 163u);
  EXPECT_EQ(cut, full.substr(0, 160) + "...");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))), cut);
  *shortExtensions_ = 0;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))), cut) << "the cut stays";
  backToFirstContext(other);

  // A string of 163 characters or less is never cut.
  *shortExtensions_ = 1;
  HGLRC few = contextWithExtensions(3);
  zticd::GlContext* small = glContextOf(few);
  ASSERT_NE(small, nullptr);
  const std::string whole = small->limits.extensionString;
  ASSERT_LE(whole.size(), 163u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))), whole);
  backToFirstContext(few);
}

TEST_F(ErrorStringQueryTest, PointerQueries) {
  GLfloat feedback[16];
  GLuint select[16];
  glFeedbackBuffer(16, GL_3D, feedback);
  glSelectBuffer(16, select);
  ASSERT_EQ(takeError(), 0u);
  void* p = nullptr;
  glGetPointerv(GL_FEEDBACK_BUFFER_POINTER, &p);
  EXPECT_EQ(p, feedback);
  glGetPointerv(GL_SELECTION_BUFFER_POINTER, &p);
  EXPECT_EQ(p, select);
  // No vertex array object holds client pointers yet: each array reads null.
  for (GLenum pname : {0x808Eu, 0x808Fu, 0x8090u, 0x8091u, 0x8092u, 0x8093u, 0x8456u, 0x845Du, 0x876Au}) {
    p = &p;
    glGetPointerv(pname, &p);
    EXPECT_EQ(p, nullptr) << std::hex << pname;
  }
  EXPECT_EQ(takeError(), 0u);
  p = &p;
  glGetPointerv(0x8094, &p);  // GL_TEXTURE_COORD_ARRAY_POINTER + 1
  EXPECT_EQ(p, &p);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  glGetPointerv(GL_FEEDBACK_BUFFER_POINTER, &p);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(p, &p);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
}

TEST_F(ErrorStringQueryTest, ClipPlaneAndStippleQueries) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLdouble plane[4] = {1.0, -2.0, 0.5, 3.0};
  glClipPlane(GL_CLIP_PLANE5, plane);
  GLdouble out[4] = {};
  glGetClipPlane(GL_CLIP_PLANE5, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], plane[k]) << k;
  GLdouble untouched[4] = {7, 7, 7, 7};
  glGetClipPlane(GL_CLIP_PLANE0 + 6, untouched);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  glGetClipPlane(GL_CLIP_PLANE0 - 1, untouched);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(untouched[0], 7.0);

  GLubyte pattern[128];
  for (int i = 0; i < 128; ++i) pattern[i] = static_cast<GLubyte>(i * 7 + 1);
  glPolygonStipple(pattern);
  GLubyte back[128] = {};
  glGetPolygonStipple(back);
  EXPECT_EQ(std::memcmp(back, pattern, sizeof pattern), 0);
  EXPECT_EQ(takeError(), 0u);
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  std::memset(back, 0, sizeof back);
  glGetPolygonStipple(back);
  glGetClipPlane(GL_CLIP_PLANE5, untouched);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(untouched[0], 7.0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
}

TEST_F(ErrorStringQueryTest, IsEnabledAnswersEveryFlagGlEnableKeeps) {
  // The two capabilities glEnable keeps beyond the query's own list.
  const GLenum kept[] = {0x8910 /* GL_STENCIL_TEST_TWO_SIDE_EXT */, 0x8C89 /* GL_RASTERIZER_DISCARD */};
  for (GLenum cap : kept) {
    SCOPED_TRACE(::testing::Message() << std::hex << cap);
    EXPECT_EQ(glIsEnabled(cap), GL_FALSE);
    glEnable(cap);
    EXPECT_EQ(glIsEnabled(cap), GL_TRUE);
    glDisable(cap);
    EXPECT_EQ(glIsEnabled(cap), GL_FALSE);
    EXPECT_EQ(takeError(), 0u);
  }
  // A pending depth-test enable answers at once, and the answer commits it.
  openBatch();
  glEnable(GL_DEPTH_TEST);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  EXPECT_FALSE(batchOpen()) << "glIsEnabled flushes";
  EXPECT_EQ(gc_->enables.depthTest, 1);
  // Inside glBegin/glEnd the query is refused and answers GL_FALSE.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  // Blend answers draw buffer 0.
  auto enablei = proc<EnableiFn>("glEnablei");
  enablei(GL_BLEND, 3);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  enablei(GL_BLEND, 0);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
  EXPECT_EQ(glIsEnabled(0x0B59), GL_FALSE);  // between GL_FOG_COLOR and GL_DEPTH_RANGE: no capability
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
}

}  // namespace
