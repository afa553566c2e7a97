// Render texture: binding and releasing a pbuffer's image buffers with their
// error codes and drawable references, the render-texture record the back
// end reads, the attributes that change it, and the drawable-buffer service.
#include "pbuffer_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// The WGL buffer tokens are consecutive from front left, so an offset of 2 is also the index, 2,
// that the fake context records for this buffer.
constexpr int kBackLeft = kWglFrontLeft + 2;

// Each test starts with an RGBA 2D pbuffer whose drawable has one reference. drawable_ is a
// borrowed pointer, valid only until that pbuffer is destroyed.
class RenderTextureTest : public PbufferTest {
 protected:
  void SetUp() override {
    PbufferTest::SetUp();
    pbuffer_ = createTexture(kWglTextureRgba, kWglTexture2D);
    ASSERT_NE(pbuffer_, nullptr);
    drawable_ = drawableOf(pbuffer_);
    ASSERT_NE(drawable_, nullptr);
  }
  void TearDown() override {
    // Null when the setup failed early or when a test destroyed the pbuffer itself and cleared the
    // member; otherwise it must go before the base class tears down.
    if (pbuffer_) {
      EXPECT_TRUE(wglDestroyPbufferARB(pbuffer_));
    }
    PbufferTest::TearDown();
  }
  int32_t refCount() const { return drawable_->device.refCount; }
  // Turns a WGL token into an index: front left gives 0, kBackLeft 2 and aux 4 gives 8. The range
  // is not checked, so pass only tokens in that span.
  DrawableBuffer& buffer(int wglBuffer) { return drawable_->device.buffers[wglBuffer - kWglFrontLeft]; }

  HANDLE pbuffer_ = nullptr;
  IcdDrawable* drawable_ = nullptr;
};

TEST_F(RenderTextureTest, RefusalsReportTheirCodes) {
  HANDLE plain = create(kGdiFormat);
  ASSERT_NE(plain, nullptr);
  FakeGlContext context;
  // Binding with no current context succeeds and does nothing, so one is made current here to show
  // that the refusals come from the arguments.
  context.makeCurrent();
  int bogus = 0;
  const int level[] = {kWglMipmapLevel, 1, 0};
  struct Case {
    const char* what;
    HANDLE pbuffer;
    int buffer;
    uint32_t code;
  };
  // The two bad buffers sit directly outside the valid indices 0 to 8, at -1 and 9, and would
  // reach past either end of the colour buffers if let through.
  const Case cases[] = {
      {"unknown handle", &bogus, kWglFrontLeft, ERROR_INVALID_HANDLE},
      {"null handle", nullptr, kWglFrontLeft, ERROR_INVALID_HANDLE},
      {"buffer below front left", pbuffer_, kWglFrontLeft - 1, ERROR_INVALID_DATA},
      {"buffer above aux 4", pbuffer_, kWglAux4 + 1, ERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(wglBindTexImageARB(c.pbuffer, c.buffer));
    EXPECT_EQ(GetLastError(), lastErrorFor(c.code));
    SetLastError(0);
    EXPECT_FALSE(wglReleaseTexImageARB(c.pbuffer, c.buffer));
    EXPECT_EQ(GetLastError(), lastErrorFor(c.code));
  }
  SetLastError(0);
  EXPECT_FALSE(wglSetPbufferAttribARB(&bogus, level));
  EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_INVALID_HANDLE));
  // A pbuffer without a texture format has no image to bind.
  SetLastError(0);
  EXPECT_FALSE(wglBindTexImageARB(plain, kWglFrontLeft));
  EXPECT_EQ(GetLastError(), lastErrorFor(kErrorInvalidOperation));
  // No refused call may reach the context's bind procedure or leave a reference on the drawable.
  EXPECT_TRUE(context.binds.empty());
  EXPECT_EQ(refCount(), 1);
  EXPECT_TRUE(wglDestroyPbufferARB(plain));
}

TEST_F(RenderTextureTest, WithoutACurrentContextBindingSucceedsAndBindsNothing) {
  FakeGlContext context;  // exists, but is not current
  // Success here only means that nothing went wrong: no context is recorded and no reference is
  // taken, so no release is owed.
  EXPECT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  EXPECT_TRUE(context.binds.empty());
  EXPECT_EQ(buffer(kWglFrontLeft).boundContext, 0u);
  EXPECT_EQ(refCount(), 1);
}

// The reference count goes 1, 2, 2, 3, 2, 2, 1 through this test. It follows the number of buffers
// bound, not the number of bind calls, so an unmatched bind or release cannot unbalance it.
TEST_F(RenderTextureTest, EachBoundBufferHoldsOneDrawableReference) {
  FakeGlContext context;
  context.makeCurrent();
  // A buffer that was never bound releases without touching the count.
  EXPECT_TRUE(wglReleaseTexImageARB(pbuffer_, kBackLeft));
  EXPECT_TRUE(context.releases.empty());
  EXPECT_EQ(refCount(), 1);

  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  ASSERT_EQ(context.binds.size(), 1u);
  EXPECT_EQ(context.binds[0].device, &drawable_->device);
  EXPECT_EQ(context.binds[0].index, 0);
  // The binding is stored as the context's address in integer form, with 0 for a buffer that is
  // not bound.
  EXPECT_EQ(buffer(kWglFrontLeft).boundContext, reinterpret_cast<uintptr_t>(context.gc.get()));
  EXPECT_EQ(refCount(), 2);
  // Binding the same buffer again takes no second reference.
  EXPECT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  // The repeated bind still reaches the context's procedure, hence two calls; only the reference
  // is skipped, because the buffer already holds one.
  EXPECT_EQ(context.binds.size(), 2u);
  EXPECT_EQ(refCount(), 2);
  // Another buffer takes its own.
  EXPECT_TRUE(wglBindTexImageARB(pbuffer_, kBackLeft));
  EXPECT_EQ(refCount(), 3);

  EXPECT_TRUE(wglReleaseTexImageARB(pbuffer_, kWglFrontLeft));
  ASSERT_EQ(context.releases.size(), 1u);
  EXPECT_EQ(context.releases[0].index, 0);
  EXPECT_EQ(buffer(kWglFrontLeft).boundContext, 0u);
  EXPECT_EQ(refCount(), 2);
  // The buffer is no longer bound, so this release succeeds without calling the procedure or
  // lowering the count, which now belongs to kBackLeft.
  EXPECT_TRUE(wglReleaseTexImageARB(pbuffer_, kWglFrontLeft));
  EXPECT_EQ(context.releases.size(), 1u);
  EXPECT_EQ(refCount(), 2);
  EXPECT_TRUE(wglReleaseTexImageARB(pbuffer_, kBackLeft));
  EXPECT_EQ(refCount(), 1);
}

TEST_F(RenderTextureTest, ProcedureFailuresReportInvalidOperationAndKeepTheCount) {
  FakeGlContext context;
  context.makeCurrent();
  // The reference must depend on the procedure's result: one taken for a failed bind would have no
  // release to match it and would keep the drawable alive.
  context.bindResult = FALSE;
  SetLastError(0);
  EXPECT_FALSE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  EXPECT_EQ(GetLastError(), lastErrorFor(kErrorInvalidOperation));
  EXPECT_EQ(refCount(), 1);

  context.bindResult = TRUE;
  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  // A failed release leaves the binding and its reference in place, so the count stays at 2 and
  // the same call can be repeated once the procedure works again.
  context.releaseResult = FALSE;
  SetLastError(0);
  EXPECT_FALSE(wglReleaseTexImageARB(pbuffer_, kWglFrontLeft));
  EXPECT_EQ(GetLastError(), lastErrorFor(kErrorInvalidOperation));
  EXPECT_EQ(refCount(), 2);
  context.releaseResult = TRUE;
  EXPECT_TRUE(wglReleaseTexImageARB(pbuffer_, kWglFrontLeft));
  EXPECT_EQ(refCount(), 1);
}

TEST_F(RenderTextureTest, ABindingWhoseContextIsGoneIsClearedWithItsReference) {
  {
    // The context lives only inside this block, so it is gone before the release below while the
    // buffer still names it.
    FakeGlContext context;
    context.makeCurrent();
    ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
    EXPECT_EQ(refCount(), 2);
  }
  // The binding context left the context list without releasing.
  EXPECT_NE(buffer(kWglFrontLeft).boundContext, 0u);
  // The stored address now belongs to no live context, so it must be looked up in the context list
  // before use. When it is not found there is no procedure to call, but the reference must still
  // be dropped or the drawable would never go away.
  EXPECT_TRUE(wglReleaseTexImageARB(pbuffer_, kWglFrontLeft));
  EXPECT_EQ(buffer(kWglFrontLeft).boundContext, 0u);
  EXPECT_EQ(refCount(), 1);
}

TEST_F(RenderTextureTest, DestructionReleasesEveryBindingBeforeTheWindowGoes) {
  FakeGlContext context;
  context.makeCurrent();
  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kBackLeft));
  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglAux4));
  // Taken before the destruction, since the record cannot be read afterwards.
  HWND window = record(pbuffer_)->window;

  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer_));
  // Cleared so that TearDown does not destroy the same handle a second time.
  pbuffer_ = nullptr;
  ASSERT_EQ(context.releases.size(), 3u);
  // windowAlive was noted during each release call, so it proves the order: the back end still has
  // a window when it gives up a binding.
  for (const FakeGlContext::Call& call : context.releases) EXPECT_TRUE(call.windowAlive) << call.index;
  EXPECT_EQ(context.releases[0].index, 0);
  EXPECT_EQ(context.releases[1].index, 2);
  EXPECT_EQ(context.releases[2].index, 8);
  // The drawable went with the pbuffer: no binding kept it alive.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(icdFindDrawable(0, nullptr, window), nullptr);
}

TEST_F(RenderTextureTest, TheRenderTextureRecordFollowsThePbufferSettings) {
  struct Case {
    const char* what;
    int format, target, mipmap;
    // The pbuffer settings are WGL tokens, while the record holds OpenGL values: a 2D target
    // becomes 0x0DE1 (GL_TEXTURE_2D), RGBA becomes 0x1908 (GL_RGBA), and the first cube face
    // 0x8515.
    RenderTextureRecord expected;
    // Levels are halved until both sides reach 1, so 64 x 32 with mipmaps has 7: widths 64, 32,
    // 16, 8, 4, 2 and 1. A cube map has 6 faces, and without a texture format the mipmap request
    // is dropped, leaving 1 and 1.
    uint32_t faces, levels;
  };
  const Case cases[] = {
      {"RGBA 2D mipmapped", kWglTextureRgba, kWglTexture2D, 1, {1, 0, 0x0DE1, 1, 0x1908, 0x8515, 0, 0, 69}, 1, 7},
      {"RGB cube map", kWglTextureRgb, kWglTextureCubeMap, 0, {1, 0, 0x8513, 0, 0x1907, 0x8515, 0, 0, 69}, 6, 1},
      {"RGB 1D", kWglTextureRgb, kWglTexture1D, 0, {1, 0, 0x0DE0, 0, 0x1907, 0x8515, 0, 0, 69}, 1, 1},
      {"no texture", kWglNoTexture, kWglTexture2D, 1, {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE pbuffer = createTexture(c.format, c.target, c.mipmap);
    ASSERT_NE(pbuffer, nullptr);
    IcdDrawable* drawable = drawableOf(pbuffer);
    ASSERT_NE(drawable, nullptr);
    // The drawable registry attached it at creation, before the adapter's
    // pbuffer set-up, whose front surface follows it: faces x levels.
    RenderTextureRecord* r = icdRenderTextureOf(&drawable->device);
    // Even the case without a texture has a record; it is told apart by enabled being 0, not by a
    // null pointer.
    ASSERT_NE(r, nullptr);
    const HwSurface* front = drawable->device.surfaceBuffers[kSurfPbufferFront].surface;
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->faceCount, c.faces);
    EXPECT_EQ(front->levelCount, c.levels);
    EXPECT_EQ(drawable->device.yInverted, 0);
    EXPECT_EQ(r->enabled, c.expected.enabled);
    EXPECT_EQ(r->bound, 0);
    EXPECT_EQ(r->target, c.expected.target);
    EXPECT_EQ(r->mipmap, c.expected.mipmap);
    EXPECT_EQ(r->internalFormat, c.expected.internalFormat);
    EXPECT_EQ(r->face, c.expected.face);
    EXPECT_EQ(r->level, c.expected.level);
    // The set-up gave the description the format of the colour surfaces
    // (RGB images are held as RGBA8, 69) and every colour buffer's record
    // the pbuffer's size, 64 x 32.
    EXPECT_EQ(r->formatId, c.expected.formatId);
    for (int b = 0; b < 8; ++b) {
      SCOPED_TRACE(testing::Message() << "buffer " << b);
      EXPECT_EQ(drawable->device.buffers[b].width, 64u);
      EXPECT_EQ(drawable->device.buffers[b].height, 32u);
    }
    // A second attach keeps the record the drawable has.
    icdAttachRenderTexture(drawable->hdc, &drawable->device);
    // Replacing the record on a second attach would lose its settings and leave pointers such as r
    // behind, so the address itself is compared.
    EXPECT_EQ(icdRenderTextureOf(&drawable->device), r);
    EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
  }

  // With render texture disabled a new pbuffer drawable gets no record and
  // keeps window orientation; its storage is still prepared once.
  WglExtensionRecord& renderTexture = icdWglExtensionTable[kWglExt_ARB_render_texture];
  // The extension table is shared by the whole process. The old value is put back straight after
  // the creation and before any assertion, because a failing ASSERT returns at once and would
  // leave the extension off for later tests.
  const uint8_t wasEnabled = renderTexture.enabled;
  renderTexture.enabled = 0;
  HANDLE plain = createTexture(kWglTextureRgba, kWglTexture2D);
  renderTexture.enabled = wasEnabled;
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(drawableOf(plain), nullptr);
  EXPECT_EQ(icdRenderTextureOf(&drawableOf(plain)->device), nullptr);
  EXPECT_EQ(drawableOf(plain)->device.yInverted, 1);
  ASSERT_NE(drawableOf(plain)->device.surfaceBuffers[kSurfPbufferFront].surface, nullptr);
  EXPECT_TRUE(wglDestroyPbufferARB(plain));

  // A DC that belongs to no pbuffer gets nothing.
  HWND window = CreateWindowExA(0, kPbufferClassName, nullptr, 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
  // The window has the pbuffer class, which pbuffer_ keeps registered, and the device has the
  // pbuffer kind, so only the lookup of the DC can tell that no pbuffer owns it.
  DrawableDevice device = {};
  device.kind = kDrawablePbuffer;
  icdAttachRenderTexture(GetDC(window), &device);
  EXPECT_EQ(device.backEndBlock, nullptr);
  EXPECT_TRUE(DestroyWindow(window));
}

TEST_F(RenderTextureTest, MipLevelAndCubeFaceUpdateTheRecordAndNotifyDrawingContexts) {
  RenderTextureRecord* r = icdRenderTextureOf(&drawable_->device);
  ASSERT_NE(r, nullptr);
  FakeGlContext drawing;
  // The context is linked to the drawable by hand to receive the notifications. It is a local
  // object, so the link must be removed again before it goes out of scope.
  drawable_->drawContexts = &drawing.context;

  const int changes[] = {kWglMipmapLevel, 3, kWglCubeMapFace, kWglCubeMapPositiveX + 3, 0};
  EXPECT_TRUE(wglSetPbufferAttribARB(pbuffer_, changes));
  int value = 0;
  EXPECT_TRUE(wglQueryPbufferARB(pbuffer_, kWglMipmapLevel, &value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(wglQueryPbufferARB(pbuffer_, kWglCubeMapFace, &value));
  EXPECT_EQ(value, kWglCubeMapPositiveX + 3);
  EXPECT_EQ(r->level, 3);
  // Faces keep their order in both numberings: the first face plus 3 on the WGL side is 0x8515 + 3
  // = 0x8518 in the record.
  EXPECT_EQ(r->face, 0x8518u);
  // One notification for each changed attribute, two here, and not one for the whole list.
  ASSERT_EQ(drawing.notifications.size(), 2u);
  for (const auto& n : drawing.notifications) {
    EXPECT_EQ(n.first, 1u);
    EXPECT_EQ(n.second, 0);
  }

  // A failing pair ends the walk; the pairs before it stay applied.
  struct Case {
    const char* what;
    std::vector<int> attributes;
    uint32_t code;
  };
  // Each list opens with a valid level of 4 and then fails on its second pair. The level therefore
  // reads 4 afterwards instead of 3, while the face keeps the value set earlier.
  const Case failures[] = {
      {"face below the range", {kWglMipmapLevel, 4, kWglCubeMapFace, kWglCubeMapPositiveX - 1, 0}, ERROR_INVALID_DATA},
      {"face above the range", {kWglMipmapLevel, 4, kWglCubeMapFace, kWglCubeMapNegativeZ + 1, 0}, ERROR_INVALID_DATA},
      {"unknown attribute", {kWglMipmapLevel, 4, kWglTextureFormat, kWglTextureRgb, 0}, ERROR_INVALID_DATA},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(wglSetPbufferAttribARB(pbuffer_, c.attributes.data()));
    EXPECT_EQ(GetLastError(), lastErrorFor(c.code));
    EXPECT_EQ(r->level, 4);
    EXPECT_EQ(r->face, 0x8518u);
  }
  drawable_->drawContexts = nullptr;

  // Without a texture format neither can change.
  HANDLE plain = create(kGdiFormat);
  ASSERT_NE(plain, nullptr);
  for (int attribute : {kWglMipmapLevel, kWglCubeMapFace}) {
    // The value is a valid cube face, so the refusal of the face attribute comes from the missing
    // texture format and not from the range check.
    const int list[] = {attribute, kWglCubeMapPositiveX, 0};
    SetLastError(0);
    EXPECT_FALSE(wglSetPbufferAttribARB(plain, list));
    EXPECT_EQ(GetLastError(), lastErrorFor(kErrorInvalidOperation));
  }
  // A null list counts as an empty one and succeeds, even for a pbuffer that can change neither
  // attribute.
  EXPECT_TRUE(wglSetPbufferAttribARB(plain, nullptr));
  EXPECT_TRUE(wglDestroyPbufferARB(plain));
}

TEST_F(RenderTextureTest, TheDrawableBufferServiceFindsOnlyBuffersWithStorage) {
  EXPECT_EQ(icdGetDrawableBuffer(pbuffer_, 0), &drawable_->device.buffers[0]);
  // Its format (50) is double-buffered with depth and stencil and has no
  // extra colour buffer.
  EXPECT_EQ(icdGetDrawableBuffer(pbuffer_, kBufferBack), &drawable_->device.buffers[kBufferBack]);
  EXPECT_EQ(icdGetDrawableBuffer(pbuffer_, kBufferDepth), &drawable_->device.buffers[kBufferDepth]);
  EXPECT_EQ(icdGetDrawableBuffer(pbuffer_, kBufferExtraColor), nullptr);
  // Covers one below the first index, the first index past the end and a far one; the service must
  // check both bounds before it indexes the array.
  for (int32_t outside : {-1, static_cast<int32_t>(kDrawableBufferCount), 1000})
    EXPECT_EQ(icdGetDrawableBuffer(pbuffer_, outside), nullptr) << outside;
  int bogus = 0;
  EXPECT_EQ(icdGetDrawableBuffer(&bogus, 0), nullptr);

  HANDLE plain = create(kGdiFormat);
  ASSERT_NE(plain, nullptr);
  // Even the front buffer is withheld from a pbuffer created without a texture format, although
  // such a pbuffer does have a front surface.
  EXPECT_EQ(icdGetDrawableBuffer(plain, 0), nullptr);
  EXPECT_TRUE(wglDestroyPbufferARB(plain));
}

}  // namespace
}  // namespace zticd_test
