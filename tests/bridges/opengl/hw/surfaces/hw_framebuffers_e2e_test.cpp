// Framebuffer and renderbuffer objects on the adapter the process opened
// over the built kernel driver: renderbuffer storage by format class and
// sample count, an application framebuffer's attachments bound as the draw
// and read targets (and reaching the chip's draw log), attachment changes
// while bound, rendered-texture marks and framebuffer blits (recorded by
// wrapping cilBlt at link time).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "chip/cil_blt.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "context/drawable_device.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/texture_objects.h"
#include "cil/cil_resource_destroy.h"
#include "cil/os/os_lock.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/surfaces/hw_framebuffers.h"
#include "hw/textures/hw_textures.h"
#include "ffshader/ffe_pixel_cache.h"
#include "compiler/driver/sc_shader_object.h"
#include "icd/icd_context.h"
#include "icd/wgl_ext_misc.h"
#include "globjects/buffer_objects.h"
#include "hw/buffers/hw_buffers.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

// What the driver frees while a queued draw may still use it waits for the
// chip's fence: the queued work is submitted, the chip runs beside the
// program's millisecond of waiting, and the device lets go of what its
// fences have passed.
void settleParkedFrees(GlContext* gc) {
  // The order matters: queued work has to be submitted before the wait, or its fence could not
  // have passed when the device is asked to let go of parked resources.
  gc->hw.finish(gc);
  osWaitMicroseconds(2000);
  // A context that never got a hardware device has nothing parked, so the retire step is skipped
  // for it.
  if (HwContext* hw = gc->hw.device.hwContext) cilRetireResources(&hw->device, 0);
}


// Descriptors are kept by value in call order, so they can be read after the caller's own
// descriptor is gone. Tests clear the list just before the blit they measure, which keeps blits
// from set-up or earlier steps out of the counts.
std::vector<CilBltDesc> blits;

}  // namespace
}  // namespace zticd

// The linker's wrap option sends calls for the mangled symbol to the wrap function and offers the
// wrapped one under the real prefix. The mangled name encodes namespace, function name and
// parameter types, so a change to the signature of cilBlt must be repeated in both declarations
// here.
extern "C" int __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                         const zticd::CilBltDesc* desc);
extern "C" int __wrap__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                         const zticd::CilBltDesc* desc) {
  // Recording comes before the call, so a blit is listed even if the driver function then fails.
  // The real function still runs and its result is passed on, so the wrapper only observes.
  zticd::blits.push_back(*desc);
  return __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(device, desc);
}

// Every generated pixel program compiles to a shader whose texture slot 0
// reads unit 0 (a record of the context's allocator, as the cache frees it).
namespace zticd {
namespace {
// One static state serves every shader made by the wrapper below. The shaders hold only a pointer
// to it, so it must outlive them all and must not be changed for one shader alone.
HwShaderState samplingPixelState = [] {
  HwShaderState state = {};
  state.textureSlotMask = 0x1;
  return state;
}();
// Each shader takes the next value, so two generated programs can be told apart even though they
// share one state.
uint32_t samplingShaderSerial = 0x77;
}  // namespace
}  // namespace zticd
// The program's words and their count are left unnamed and ignored: whatever the driver generated,
// the answer is a shader that samples unit 0. This replaces the real compile for the whole test
// binary, not for single tests.
extern "C" bool __wrap__ZN5zticd20hwpCreatePixelShaderEPNS_9HwContextEPKjjPPNS_8HwShaderE(zticd::HwContext* hw,
                                                                                         const uint32_t*, uint32_t,
                                                                                         zticd::HwShader** out) {
  auto* shader = static_cast<zticd::HwShader*>(hw->services.calloc(hw->drawStages.gc, 1, sizeof(zticd::HwShader)));
  if (shader) {
    shader->serial = zticd::samplingShaderSerial++;
    shader->state = &zticd::samplingPixelState;
  }
  *out = shader;
  // When the allocation fails, the caller gets a null shader together with false, so the two
  // results never disagree.
  return shader != nullptr;
}

using namespace zticd;

// These two functions are pure mappings from numbers to numbers, so the test uses no fixture and
// opens no window or context.
TEST(HwRenderbufferFormats, FormatClassesAndSampleCounts) {
  struct FormatCase {
    uint32_t format, formatClass;
  };
  // Class 2 holds colour formats, 3 depth, 4 depth with stencil and 8 stencil alone, as the
  // storage test below repeats with named formats. Rows that expect 0 fall into none of these
  // classes.
  const FormatCase formats[] = {
      {0x1907, 2},  {0x1908, 2},  {0x2A10, 2},  {0x804F, 2},  {0x8058, 2},  {0x805B, 2},  {0x8229, 2},
      {0x823C, 2},  {0x8814, 2},  {0x8815, 2},  {0x881A, 2},  {0x8C3A, 2},  {0x8D62, 2},  {0x8D70, 2},
      {0x8D8F, 2},  {0x881B, 0},  {0x8D72, 0},  {0x8C43, 0},  {0x1902, 3},  {0x81A5, 3},  {0x81A6, 3},
      {0x81A7, 3},  {0x8CAC, 3},  {0x84F9, 4},  {0x88F0, 4},  {0x8CAD, 4},  {0x1901, 8},  {0x8D46, 8},
      {0x8D47, 8},  {0x8D48, 8},  {0x8D49, 8},  {0x1903, 0},  {0x8D80, 0},
  };
  for (const FormatCase& c : formats)
    EXPECT_EQ(hwRenderbufferFormatClass(c.format), c.formatClass) << std::hex << c.format;

  struct SampleCase {
    uint32_t chipClass;
    int32_t requested, effective;
  };
  // Class 12 rounds up to a power of two as far as 8, so 3 gives 4 and 5 gives 8, while 9 and 16
  // pass through unchanged. Class 16 knows just two answers: 0 for requests of 0 or 1, and 4 for
  // anything from 2 up.
  const SampleCase samples[] = {
      {12, 0, 0}, {12, 1, 1}, {12, 2, 2}, {12, 3, 4}, {12, 4, 4}, {12, 5, 8}, {12, 8, 8}, {12, 9, 9},
      {12, 16, 16}, {16, 0, 0}, {16, 1, 0}, {16, 2, 4}, {16, 3, 4}, {16, 8, 4}, {16, 16, 4}, {13, 5, 4},
  };
  for (const SampleCase& c : samples)
    EXPECT_EQ(hwEffectiveRenderbufferSamples(c.chipClass, c.requested), c.effective)
        << "class " << c.chipClass << " requested " << c.requested;
}

// Each test gets a fresh window and a context current on it, with the command buffer drained and
// the logs empty. The helpers create GL objects through the driver's own entry functions and leave
// them bound, while the static ones look behind a GL object at the chip's resource and view.
class HwFramebuffers : public zticd_test::MakeCurrentTest {
 protected:
  void SetUp() override {
    // Set before the base class's set-up runs, so that code already finds it true.
    chipAtGart_ = true;
    zticd_test::MakeCurrentTest::SetUp();
    // A popup window has no frame, so 64 x 32 is also the drawable size. The window blit test
    // relies on the 32 rows when it works out mirrored coordinates.
    w_ = zticd_test::makeWindow(zticd_test::kFormatA, 40, 30, 64, 32, WS_POPUP | WS_VISIBLE);
    handle_ = icdCreateLayerContext(w_.hdc, 0);
    // A fatal failure here ends the set-up and skips the test body, but the tear-down still runs,
    // which is why that checks the handle before deleting the context.
    ASSERT_NE(handle_, 0u);
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
    // The GL context, its hardware context and the drawable's device are borrowed from the driver.
    // They are valid only between make-current and the release in the tear-down, and the fixture
    // does not free them.
    gc_ = contextOf(handle_)->glContext;
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    d_ = &drawableOf(w_.window)->device;
    // What make-current left in the command buffer (the emulation textures'
    // uploads among it) runs first.
    gc_->hw.flush(gc_);
    probeRunChip();
    // Clearing has to follow the chip's run, because running it adds the set-up work to the logs.
    // After this a test may expect exact counts, such as a single draw.
    probeClearChipLogs();
    blits.clear();
  }
  void TearDown() override {
    // The context is released first, then deleted, and the window closes last, so the context is
    // never current on a window that has gone.
    icdDrvReleaseContext(0);
    if (handle_) icdDeleteContext(handle_);
    closeWindow(w_);
    zticd_test::MakeCurrentTest::TearDown();
  }
  // Reads the latch directly and resets it, as glGetError would. Each check therefore covers just
  // the calls since the previous one, and an expected error does not leak into later checks.
  uint32_t error() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  // The new object stays bound, so a test can call the storage functions again on it without
  // binding. A sample count of 0 asks for ordinary single-sampled storage.
  RenderbufferObject* renderbuffer(GLenum format, GLsizei width, GLsizei height, GLsizei samples = 0) {
    GLuint name = 0;
    imGenRenderbuffers(1, &name);
    imBindRenderbuffer(GL_RENDERBUFFER, name);
    imRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    names_.push_back(name);
    // The object is taken from the binding point rather than looked up by name, which works
    // because the name was bound just above.
    return gc_->framebuffers.renderbuffer;
  }
  TextureObject* texture(GLsizei width, GLsizei height, GLint internalFormat = GL_RGBA8) {
    GLuint name = 0;
    imGenTextures(1, &name);
    imBindTexture(GL_TEXTURE_2D, name);
    // GL's default minification filter expects a full mipmap chain. With one level uploaded the
    // texture would be incomplete, so a filter without mipmaps is set to make it usable for
    // sampling.
    imTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Four bytes per pixel match the GL_RGBA and GL_UNSIGNED_BYTE upload below: a 64 x 32 texture
    // takes 8192 bytes.
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * 4, 0x11);
    imTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    return gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_2D));
  }
  // One textured triangle, finished.
  static void texturedTriangle() {
    imBegin(GL_TRIANGLES);
    imTexCoord2f(0, 0);
    imVertex2f(-1, -1);
    imTexCoord2f(1, 0);
    imVertex2f(1, -1);
    imTexCoord2f(0, 1);
    imVertex2f(0, 1);
    imEnd();
    // Finishing here pushes the draw out before the helper returns, which lets the flush test
    // expect one new kernel submission per triangle.
    imFinish();
  }
  // With the default target the new framebuffer becomes both the draw and the read framebuffer.
  // The blit tests pass one of the two targets to keep the sides apart.
  GLuint framebuffer(GLenum target = GL_FRAMEBUFFER) {
    GLuint name = 0;
    imGenFramebuffers(1, &name);
    imBindFramebuffer(target, name);
    return name;
  }
  // Follows the GL object to its hardware record, to the record's resource holder and then to the
  // chip resource. A missing record or holder gives null, so a test can check for absent storage
  // without a crash.
  static CilResource* resourceOf(const RenderbufferObject* r) {
    const auto* rec = static_cast<const RenderbufferHwRecord*>(r->backEnd);
    return rec && rec->resource ? rec->resource->resource : nullptr;
  }
  static CilViewDesc* viewOf(const RenderbufferObject* r) {
    const auto* rec = static_cast<const RenderbufferHwRecord*>(r->backEnd);
    return rec ? rec->view : nullptr;
  }
  CilResource* backBuffer() {
    // The window's colour target can be missing at two stages, the surface or its resource, and
    // both answer null.
    const HwSurface* s = d_->surfaceBuffers[kSurfBackLeft].surface;
    return s && s->resource ? s->resource->resource : nullptr;
  }

  zticd_test::TestWindow w_;
  uint32_t handle_ = 0;
  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
  DrawableDevice* d_ = nullptr;
  std::vector<GLuint> names_;
};

TEST_F(HwFramebuffers, RenderbufferStorageMakesAResourceAndViewOfTheFormatClass) {
  struct Case {
    GLenum format;
    uint32_t formatClass;
    uint32_t bind;      // the resource's bind flags (the chip layer keeps stencil apart)
    uint32_t viewKind;  // 0 render target, 1 depth-stencil
  };
  const Case cases[] = {
      {GL_RGBA8, 2, 0x1, kCilViewRenderTarget},
      {GL_DEPTH_COMPONENT24, 3, 0x2, kCilViewDepthStencil},
      {GL_DEPTH24_STENCIL8, 4, 0x2, kCilViewDepthStencil},
      {GL_STENCIL_INDEX8, 8, 0x4, kCilViewDepthStencil},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    RenderbufferObject* r = renderbuffer(c.format, 48, 20);
    EXPECT_EQ(error(), 0u);
    EXPECT_EQ(r->formatClass, c.formatClass);
    CilResource* res = resourceOf(r);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->width, 48u);
    EXPECT_EQ(res->height, 20u);
    EXPECT_EQ(res->mipLevels, 1u);
    EXPECT_EQ(res->arraySize, 1u);
    // Just the low three bits are compared, as other usage bits may be set as well. A combined
    // depth-stencil format shows the depth bit 0x2 alone, since its stencil part is a separate
    // resource checked further down.
    EXPECT_EQ(res->usage & 0x7u, c.bind);
    ASSERT_NE(viewOf(r), nullptr);
    EXPECT_EQ(viewOf(r)->kind, c.viewKind);
    EXPECT_EQ(viewOf(r)->resource, res);
    // For the combined class the stencil planes hang off the depth resource's group, and the
    // stencil blits below look them up by the same path.
    if (c.formatClass == 4) {
      ASSERT_NE(res->depthGroup, nullptr);
      EXPECT_NE(res->depthGroup->stencil, nullptr);
    }
  }

  // New storage replaces the resource; a format the chip cannot store
  // leaves none and reports GL_OUT_OF_MEMORY, the object keeping its size.
  RenderbufferObject* r = renderbuffer(GL_RGBA8, 16, 16);
  // Frees still parked from earlier work would lower the count at some later moment. Settling them
  // first makes the number taken next a firm base for exact comparisons.
  settleParkedFrees(gc_);
  // The base includes the 16 x 16 storage just made. Replacing it frees one and makes one, so the
  // count stays; the refused format leaves one fewer; a new object brings it back to the base;
  // deleting that one takes it down again.
  const uint32_t live = probeLiveAllocations();
  imRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 32, 8);
  EXPECT_EQ(error(), 0u);
  ASSERT_NE(resourceOf(r), nullptr);
  EXPECT_EQ(resourceOf(r)->width, 32u);
  EXPECT_EQ(probeLiveAllocations(), live);
  imRenderbufferStorage(GL_RENDERBUFFER, 0x8880, 32, 8);
  EXPECT_EQ(error(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(resourceOf(r), nullptr);
  EXPECT_EQ(viewOf(r), nullptr);
  EXPECT_EQ(r->internalFormat, static_cast<uint32_t>(GL_RGBA8));
  EXPECT_EQ(probeLiveAllocations(), live - 1);

  // Deleting an object with storage frees it.
  RenderbufferObject* kept = renderbuffer(GL_RGBA8, 16, 16);
  ASSERT_NE(resourceOf(kept), nullptr);
  EXPECT_EQ(probeLiveAllocations(), live);
  // The name is copied out first, because the object it is stored in may no longer exist once the
  // delete call returns.
  GLuint name = kept->name;
  imBindRenderbuffer(GL_RENDERBUFFER, 0);
  imDeleteRenderbuffers(1, &name);
  EXPECT_EQ(probeLiveAllocations(), live - 1);
}

TEST_F(HwFramebuffers, MultisampleStorageTakesTheChipsSampleCount) {
  const uint32_t chip = hw_->adapter->info->chipClass;
  // Three samples become 4 for chip class 12 by rounding up and for class 16 by its fixed count,
  // so one expectation serves both.
  RenderbufferObject* r = renderbuffer(GL_RGBA8, 16, 16, 3);
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(r->effectiveSamples, 4);
  ASSERT_NE(resourceOf(r), nullptr);
  EXPECT_EQ(resourceOf(r)->sampleCount, 4u);
  EXPECT_EQ(resourceOf(r)->layout & 0x2u, 0x2u);
  RenderbufferObject* single = renderbuffer(GL_RGBA8, 16, 16, 1);
  // A request for one sample is kept as 1 on class 12 and becomes 0 elsewhere. Either way the
  // storage is single-sampled, so the multisample bit 0x2 must stay clear in the layout.
  EXPECT_EQ(single->effectiveSamples, chip == 12 ? 1 : 0);
  EXPECT_EQ(resourceOf(single)->layout & 0x2u, 0u);
}

TEST_F(HwFramebuffers, AttachmentsBecomeTheDrawAndReadTargetsAndReachTheChip) {
  TextureObject* colour = texture(64, 32);
  ASSERT_NE(colour, nullptr);
  RenderbufferObject* depth = renderbuffer(GL_DEPTH24_STENCIL8, 64, 32);
  RenderbufferObject* second = renderbuffer(GL_RGBA8, 64, 32);
  framebuffer();
  imFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->name, 0);
  imFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, second->name);
  imFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->name);
  imFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->name);
  // The draw buffers are crossed on purpose: slot 0 draws into attachment 1 and slot 1 into
  // attachment 0. Code that confused a slot's number with an attachment's number would put the
  // views in the wrong places below.
  const GLenum buffers[2] = {GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT0};
  imDrawBuffers(2, buffers);
  imReadBuffer(GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(imCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_EQ(error(), 0u);

  // The first draw validates the framebuffer: the texture becomes a colour
  // target (use flags 3) with a view of its level 0.
  imBegin(GL_TRIANGLES);
  imVertex2f(-1, -1);
  imVertex2f(1, -1);
  imVertex2f(0, 1);
  imEnd();
  imFinish();
  EXPECT_EQ(error(), 0u);
  HwTexture* h = hwTextureOf(colour);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->useFlags, 0x3u);
  ASSERT_NE(h->resource, nullptr);
  ASSERT_NE(h->levels[0][0].slices, nullptr);
  CilViewDesc* colourView = h->levels[0][0].slices[0].view;
  ASSERT_NE(colourView, nullptr);
  EXPECT_EQ(colourView->kind, kCilViewRenderTarget);
  EXPECT_EQ(colourView->sliceCount, 1u);
  // Slot 0 must show the renderbuffer and slot 1 the texture, following the crossed draw buffer
  // list rather than the attachment order.
  EXPECT_EQ(hw_->colorTargetViews[0], viewOf(second));
  EXPECT_EQ(hw_->colorTargetViews[1], colourView);
  EXPECT_EQ(hw_->attachmentSlots[0], 1u);
  EXPECT_EQ(hw_->attachmentSlots[1], 0u);
  // Attachment 2 has nothing attached and no slot draws to it, and 0xFF marks that.
  EXPECT_EQ(hw_->attachmentSlots[2], 0xFFu);
  EXPECT_EQ(hw_->depthStencilView, viewOf(depth));
  EXPECT_EQ(hw_->stencilView, viewOf(depth));
  // Depth and stencil were attached from the same renderbuffer, so the flag for one shared object
  // is set. The read side keeps its own copy of this fact, checked just below.
  EXPECT_EQ(hw_->drawDepthStencilOneObject, 1u);
  EXPECT_EQ(hw_->readColorView, colourView);
  EXPECT_EQ(hw_->readDepthView, viewOf(depth));
  EXPECT_EQ(hw_->readModes[kHwReadModeOneObject], 1u);

  // The draw reached the chip with two colour targets bound.
  for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
  std::string status;
  // A nonzero status would mean the chip stopped on the submitted commands; the text is printed
  // with the failure.
  EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].word, 0x8900000Cu);
  std::vector<uint32_t> roles;
  // Only the presence of roles 0 and 1, the two colour slots, is checked. A draw carries other
  // references too, so neither their number nor their order is fixed here.
  for (const ProbeReference& r : draws[0].references) roles.push_back(r.role);
  EXPECT_NE(std::find(roles.begin(), roles.end(), 0u), roles.end());
  EXPECT_NE(std::find(roles.begin(), roles.end(), 1u), roles.end());

  // The draw wrote level 0: the chip holds it, the client copy is stale.
  EXPECT_EQ(h->validLevels & 1u, 1u);
  // Both masks hold one bit per mipmap level, so bit 0 speaks for level 0. With the client copy
  // marked stale, a later read has to fetch the pixels from the chip.
  EXPECT_EQ(colour->storedLevels & 1u, 0u);

  // Detaching while bound unbinds the slot that drew into the attachment,
  // and depth and stencil go with theirs.
  imFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  // Attachment 0 was drawn by slot 1, so slot 1 is the one that empties while slot 0 keeps the
  // renderbuffer. No draw happens in between: the detach itself updates the bound views.
  EXPECT_EQ(hw_->colorTargetViews[1], nullptr);
  EXPECT_EQ(hw_->colorTargetViews[0], viewOf(second));
  imFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  EXPECT_EQ(hw_->stencilView, nullptr);
  EXPECT_EQ(hw_->stencilBound, 0u);
  EXPECT_EQ(hw_->dirty.outputDirty & 0x80000000u, 0x80000000u);
  // Depth and stencil are separate attachment points even when one renderbuffer fills both, so
  // removing stencil leaves the depth view in place.
  EXPECT_EQ(hw_->depthStencilView, viewOf(depth));
  imFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  EXPECT_EQ(hw_->depthStencilView, nullptr);

  // Back to the window: its surfaces are the targets again.
  imBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Binding name 0 puts the window's surface back at once, without waiting for a draw. Slot 1 must
  // be empty too, or the next window draw would still carry a second target.
  ASSERT_NE(hw_->colorTargetViews[0], nullptr);
  EXPECT_EQ(hw_->colorTargetViews[0]->resource, backBuffer());
  EXPECT_EQ(hw_->colorTargetViews[1], nullptr);
}

TEST_F(HwFramebuffers, BlitsCopyEachBufferKindToEveryBoundTarget) {
  RenderbufferObject* source = renderbuffer(GL_RGBA8, 64, 64);
  RenderbufferObject* depthSource = renderbuffer(GL_DEPTH24_STENCIL8, 64, 64);
  RenderbufferObject* a = renderbuffer(GL_RGBA8, 32, 48);
  RenderbufferObject* b = renderbuffer(GL_RGBA8, 32, 48);
  RenderbufferObject* depthTarget = renderbuffer(GL_DEPTH24_STENCIL8, 32, 48);
  // Reading and drawing use different framebuffers with different sizes, 64 x 64 and 32 x 48, so
  // clipping shows up and a swap of source and target would be noticed.
  framebuffer(GL_READ_FRAMEBUFFER);
  imFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source->name);
  imFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthSource->name);
  imFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthSource->name);
  framebuffer(GL_DRAW_FRAMEBUFFER);
  imFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, a->name);
  imFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, b->name);
  imFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthTarget->name);
  imFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthTarget->name);
  const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  imDrawBuffers(2, buffers);
  EXPECT_EQ(error(), 0u);

  // Colour, linear: one blit per bound colour target, filter word 2; the
  // source and target rectangles as the GL side clipped them together
  // (the target is 32 x 48, so the source's 64 x 64 comes down to 32 x 48).
  blits.clear();
  imBlitFramebuffer(0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  EXPECT_EQ(error(), 0u);
  ASSERT_EQ(blits.size(), 2u);
  // The blits are expected in draw buffer order, which here is the same as attachment order.
  const CilResource* targets[2] = {resourceOf(a), resourceOf(b)};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CilBltDesc& d = blits[i];
    EXPECT_EQ(d.source, resourceOf(source));
    EXPECT_EQ(d.target, targets[i]);
    EXPECT_EQ(d.filterMode, 2u);
    // The first four numbers are the rectangle's left, top, right and bottom; the last two are a
    // slice range, so 0 to 1 means the first slice alone.
    const CilBltBox src = {0, 0, 32, 48, 0, 1};
    const CilBltBox dst = {0, 0, 32, 48, 0, 1};
    // Six consecutive 32-bit fields starting at left are compared as a list, so a failure prints
    // the whole box. The box structure has to keep those six fields together in this order.
    EXPECT_EQ(std::vector<int32_t>(&d.sourceBox.left, &d.sourceBox.left + 6),
              std::vector<int32_t>(&src.left, &src.left + 6));
    EXPECT_EQ(std::vector<int32_t>(&d.targetBox.left, &d.targetBox.left + 6),
              std::vector<int32_t>(&dst.left, &dst.left + 6));
  }

  // Depth, nearest: one blit between the depth resources, filter 0.
  blits.clear();
  // Both rectangles are 16 x 8 and lie inside their surfaces, so nothing is scaled or clipped.
  // Their different offsets show that each box reaches its own side unchanged.
  imBlitFramebuffer(4, 2, 20, 10, 8, 6, 24, 14, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  EXPECT_EQ(error(), 0u);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].source, resourceOf(depthSource));
  EXPECT_EQ(blits[0].target, resourceOf(depthTarget));
  EXPECT_EQ(blits[0].filterMode, 0u);
  const CilBltBox depthSrc = {4, 2, 20, 10, 0, 1};
  const CilBltBox depthDst = {8, 6, 24, 14, 0, 1};
  EXPECT_EQ(std::vector<int32_t>(&blits[0].sourceBox.left, &blits[0].sourceBox.left + 6),
            std::vector<int32_t>(&depthSrc.left, &depthSrc.left + 6));
  EXPECT_EQ(std::vector<int32_t>(&blits[0].targetBox.left, &blits[0].targetBox.left + 6),
            std::vector<int32_t>(&depthDst.left, &depthDst.left + 6));

  // Stencil of combined depth-stencil objects: the stencil planes.
  blits.clear();
  imBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_STENCIL_BUFFER_BIT, GL_NEAREST);
  EXPECT_EQ(error(), 0u);
  ASSERT_EQ(blits.size(), 1u);
  CilResource* ds = resourceOf(depthSource);
  CilResource* dt = resourceOf(depthTarget);
  // When a resource has no separate stencil planes, the resource itself is expected, so the check
  // holds for either way of storing stencil.
  EXPECT_EQ(blits[0].source, ds->depthGroup && ds->depthGroup->stencil ? ds->depthGroup->stencil : ds);
  EXPECT_EQ(blits[0].target, dt->depthGroup && dt->depthGroup->stencil ? dt->depthGroup->stencil : dt);

  // Depth with a linear filter is refused before the chip sees it.
  blits.clear();
  // GL allows only nearest filtering for depth and stencil blits. The empty list proves the
  // refusal comes before any chip work is issued.
  imBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_DEPTH_BUFFER_BIT, GL_LINEAR);
  EXPECT_EQ(error(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_TRUE(blits.empty());
}

TEST_F(HwFramebuffers, BlitFromTheWindowCountsRowsFromTheBottom) {
  RenderbufferObject* target = renderbuffer(GL_RGBA8, 64, 32);
  // Just the draw side gets an application framebuffer; the read side is still the window, which
  // is what makes the source rectangle count from the bottom.
  framebuffer(GL_DRAW_FRAMEBUFFER);
  imFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->name);
  imReadBuffer(GL_BACK);
  blits.clear();
  imBlitFramebuffer(0, 4, 16, 12, 0, 4, 16, 12, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  EXPECT_EQ(error(), 0u);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].source, backBuffer());
  EXPECT_EQ(blits[0].target, resourceOf(target));
  // The 32-row window stores GL row r at surface row 32 - r: the source
  // comes out mirrored, the renderbuffer's rectangle as given.
  const CilBltBox src = {0, 28, 16, 20, 0, 1};
  // Row 4 becomes 32 - 4 = 28 and row 12 becomes 32 - 12 = 20, so the source box has its top below
  // its bottom. The target is not a window and keeps rows 4 to 12, and this opposite direction is
  // what turns the image over.
  const CilBltBox dst = {0, 4, 16, 12, 0, 1};
  EXPECT_EQ(std::vector<int32_t>(&blits[0].sourceBox.left, &blits[0].sourceBox.left + 6),
            std::vector<int32_t>(&src.left, &src.left + 6));
  EXPECT_EQ(std::vector<int32_t>(&blits[0].targetBox.left, &blits[0].targetBox.left + 6),
            std::vector<int32_t>(&dst.left, &dst.left + 6));
}

TEST_F(HwFramebuffers, ALayeredAttachmentDrawsThroughAViewOfEveryLayer) {
  GLuint name = 0;
  imGenTextures(1, &name);
  imBindTexture(GL_TEXTURE_2D_ARRAY, name);
  imTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  std::vector<uint8_t> image(16 * 16 * 3 * 4, 0x22);
  imTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 16, 16, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  TextureObject* t = gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_2D_ARRAY));
  ASSERT_NE(t, nullptr);
  framebuffer();
  // No layer is named, so the whole level is attached. The target view must then come from the
  // level's own view and span all 3 layers, unlike the single-slice view used for an ordinary 2D
  // attachment.
  imFramebufferTextureARB(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, 0);
  EXPECT_EQ(imCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  imBegin(GL_TRIANGLES);
  imVertex2f(-1, -1);
  imVertex2f(1, -1);
  imVertex2f(0, 1);
  imEnd();
  imFinish();
  EXPECT_EQ(error(), 0u);
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  CilViewDesc* view = h->levels[0][0].levelView;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->kind, kCilViewRenderTarget);
  EXPECT_EQ(view->sliceCount, 3u);
  EXPECT_EQ(view->subresource, 0u);
  EXPECT_EQ(hw_->colorTargetViews[0], view);
}

TEST_F(HwFramebuffers, MipmapGenerationRebindsARenderedTextureThroughItsNewResource) {
  TextureObject* colour = texture(16, 16);
  ASSERT_NE(colour, nullptr);
  framebuffer();
  imFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->name, 0);
  imBegin(GL_TRIANGLES);
  imVertex2f(-1, -1);
  imVertex2f(1, -1);
  imVertex2f(0, 1);
  imEnd();
  imFinish();
  HwTexture* h = hwTextureOf(colour);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->resource, nullptr);
  // This pointer is kept to compare with the target's resource before the mipmaps are made. The
  // resource may be freed after that, so it must not be followed later.
  const CilResource* before = h->resource->resource;
  EXPECT_EQ(h->resourceLevels, 1u);
  ASSERT_NE(hw_->colorTargetViews[0], nullptr);
  EXPECT_EQ(hw_->colorTargetViews[0]->resource, before);
  // A new application framebuffer reads from colour attachment 0 by default, so the read view
  // matches slot 0 without a call to set the read buffer.
  EXPECT_EQ(hw_->readColorView, hw_->colorTargetViews[0]);

  // The chain needs five levels: the resource is made again, and the slot
  // and the read view take the new view of the attached level.
  imGenerateMipmap(GL_TEXTURE_2D);
  EXPECT_EQ(error(), 0u);
  // A 16 x 16 texture halves through 8, 4 and 2 down to 1, which makes five levels, and the mask
  // 0x1F at the end has one bit for each.
  EXPECT_EQ(h->resourceLevels, 5u);
  ASSERT_NE(h->resource, nullptr);
  CilViewDesc* view = h->levels[0][0].slices[0].view;
  ASSERT_NE(view, nullptr);
  // The view is fetched again from the level because the earlier one belonged to the replaced
  // resource. If the framebuffer kept the earlier view, later draws would miss the texture's new
  // storage.
  EXPECT_EQ(view->resource, h->resource->resource);
  EXPECT_EQ(hw_->colorTargetViews[0], view);
  EXPECT_EQ(hw_->readColorView, view);
  EXPECT_EQ(h->validLevels & 0x1Fu, 0x1Fu);
}

TEST_F(HwFramebuffers, SharedObjectLookupsAnswerWithTheObjectsAndTheirStorage) {
  // Buffers.
  GLuint buffer = 0;
  imGenBuffers(1, &buffer);
  imBindBuffer(GL_ARRAY_BUFFER, buffer);
  std::vector<uint8_t> data(64, 0x11);
  imBufferData(GL_ARRAY_BUFFER, 64, data.data(), GL_STATIC_DRAW);
  BufferObject* b = gc_->bufferObjects.bindings[gcBufferBindingIndex(GL_ARRAY_BUFFER)].object;
  ASSERT_NE(b, nullptr);
  ClSharedObjectRequest request = {};
  // The request is an array of words used in both directions: the name goes in as word 0 and the
  // answers come back in the words after it. It is zeroed before reuse so an old answer cannot
  // pass for a new one.
  request.words[0] = buffer;
  EXPECT_EQ(gc_->hw.lookupSharedBuffer(gc_, &request), 0);
  EXPECT_EQ(request.words[1], reinterpret_cast<uintptr_t>(b->backEnd));
  EXPECT_EQ(request.words[2], reinterpret_cast<uintptr_t>(static_cast<HwBuffer*>(b->backEnd)->resource));
  request = {};
  request.words[0] = 999;
  // Result 4 stands for a name that has no object, and the texture cases below expect it for a
  // target that does not fit as well.
  EXPECT_EQ(gc_->hw.lookupSharedBuffer(gc_, &request), 4);

  // Texture levels: name, target and level in, the level's format and size
  // and the storage out.
  TextureObject* t = texture(16, 8);
  ASSERT_NE(t, nullptr);
  struct Case {
    uintptr_t name, target;
    intptr_t level;
    int32_t result;
  };
  // The table separates two refusals: a wrong name or target gives 4, while a level outside the
  // texture's range gives 5. Target and level are checked against the same 16 x 8 texture, so each
  // row changes one input only.
  const Case cases[] = {
      {t->name, GL_TEXTURE_2D, 0, 0},
      {t->name, GL_TEXTURE_3D, 0, 4},
      {t->name, GL_TEXTURE_RECTANGLE, 0, 4},
      {t->name, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 4},
      {4242, GL_TEXTURE_2D, 0, 4},
      {t->name, GL_TEXTURE_2D, -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << std::hex << c.target << " level " << c.level);
    request = {};
    request.words[0] = c.name;
    request.words[1] = c.target;
    request.words[2] = static_cast<uintptr_t>(c.level);
    EXPECT_EQ(gc_->hw.lookupSharedTexture(gc_, &request), c.result);
    // A refused lookup promises nothing about the output words, so just the successful case has
    // them checked.
    if (c.result != 0) continue;
    EXPECT_EQ(request.words[3], static_cast<uintptr_t>(GL_RGBA8));
    EXPECT_EQ(request.words[4], 16u);
    EXPECT_EQ(request.words[5], 8u);
    EXPECT_EQ(request.words[6], 1u);
    const HwTexture* h = hwTextureOf(t);
    EXPECT_EQ(request.words[7], reinterpret_cast<uintptr_t>(h ? h->resource : nullptr));
  }
  imTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  request = {};
  request.words[0] = t->name;
  request.words[1] = GL_TEXTURE_2D;
  request.words[2] = 1;
  EXPECT_EQ(gc_->hw.lookupSharedTexture(gc_, &request), 5);
  // Only the level word is changed, so this call depends on the refused one having left the name
  // and target words as they were. Level 0 equals the maximum and is accepted, so the limit is
  // inclusive.
  request.words[2] = 0;  // the maximum level itself
  EXPECT_EQ(gc_->hw.lookupSharedTexture(gc_, &request), 0);

  // Renderbuffers.
  RenderbufferObject* r = renderbuffer(GL_RGBA8, 48, 20);
  request = {};
  request.words[0] = r->name;
  EXPECT_EQ(gc_->hw.lookupSharedRenderbuffer(gc_, &request), 0);
  EXPECT_EQ(request.words[1], 48u);
  EXPECT_EQ(request.words[2], 20u);
  EXPECT_EQ(request.words[3], static_cast<uintptr_t>(GL_RGBA8));
  EXPECT_EQ(request.words[4], reinterpret_cast<uintptr_t>(static_cast<RenderbufferHwRecord*>(r->backEnd)->resource));
  request = {};
  request.words[0] = 777;
  EXPECT_EQ(gc_->hw.lookupSharedRenderbuffer(gc_, &request), 4);
}

TEST_F(HwFramebuffers, SamplingARenderedTextureFlushesBeforeTheFirstSamplingDrawOnly) {
  // The flush counts below are not meant for chip class 14, so the test stops here on such a chip.
  ASSERT_NE(cilChipClassOf(&hw_->device), 14u);
  // The generated pixel programs (their compile answered by the link)
  // sample unit 0.

  struct Target {
    const char* what;
    GLenum attachment;
    GLint internalFormat;
    GLenum format, type;
  };
  const Target targets[] = {
      {"colour", GL_COLOR_ATTACHMENT0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
      {"depth", GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
  };
  for (const Target& target : targets) {
    SCOPED_TRACE(target.what);
    GLuint name = 0;
    imGenTextures(1, &name);
    imBindTexture(GL_TEXTURE_2D, name);
    imTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Sixteen 32-bit zeros fill a 4 x 4 image for both rows of the table, since four colour bytes
    // and one unsigned depth value take the same space.
    const uint32_t texels[16] = {};
    imTexImage2D(GL_TEXTURE_2D, 0, target.internalFormat, 4, 4, 0, target.format, target.type, texels);
    framebuffer();
    imFramebufferTexture2D(GL_FRAMEBUFFER, target.attachment, GL_TEXTURE_2D, name, 0);
    // The depth target has no colour attachment, while a new framebuffer draws to and reads from
    // colour attachment 0. Without these two calls the completeness check below would fail.
    if (target.attachment == GL_DEPTH_ATTACHMENT) {
      imDrawBuffer(GL_NONE);
      imReadBuffer(GL_NONE);
    }
    ASSERT_EQ(imCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(error(), 0u);
    // The render into the texture.
    imDisable(GL_TEXTURE_2D);
    // Texturing is off for this draw, so the texture is written without being sampled at the same
    // time.
    texturedTriangle();
    EXPECT_EQ(error(), 0u);
    // The chip is run until it has completed the last submitted fence, with a limit of 16 runs so
    // that a stuck chip makes the test fail instead of hang.
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();

    // Back to the window, sampling the texture: the first sampling draw is
    // preceded by one cache flush, a second one without a new write by none.
    imBindFramebuffer(GL_FRAMEBUFFER, 0);
    imBindTexture(GL_TEXTURE_2D, name);
    imEnable(GL_TEXTURE_2D);
    struct Case {
      const char* what;
      size_t flushes;
    };
    // The order of the rows matters: the second draw expects no flush only because the first has
    // already dealt with the earlier write.
    const Case cases[] = {{"first sampling draw", 1}, {"second sampling draw", 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const size_t submitted = probeSubmissions().size();
      texturedTriangle();
      EXPECT_EQ(error(), 0u);
      const std::vector<KernelSubmission> all = probeSubmissions();
      // Exactly one new submission means the last entry holds this draw together with everything
      // sent ahead of it, so no flush can hide in another one.
      ASSERT_EQ(all.size(), submitted + 1);
      const std::vector<uint8_t>& dma = all.back().dma;
      std::vector<uint32_t> words(dma.size() / 4);
      // The bytes are copied into whole words for the search. The guard avoids a copy from or to a
      // null pointer when the submission is empty.
      if (!words.empty()) std::memcpy(words.data(), dma.data(), words.size() * 4);
      const auto packet = std::find(words.begin(), words.end(), 0x8900000Cu);
      ASSERT_NE(packet, words.end());
      // The flushes that open a stage's constant-range invalidation (the
      // vertex constants' header 0x56002808 follows them) belong to the
      // bound shaders' constant buffers, not to the rendered texture.
      size_t flushes = 0;
      // Only words ahead of the draw packet count. A flush word followed by 0x56002808 is skipped,
      // while one followed by another word, or directly by the draw packet, adds one.
      for (auto w = words.begin(); w != packet; ++w)
        if (*w == 0x18040000u && !(w + 1 != packet && *(w + 1) == 0x56002808u)) ++flushes;
      EXPECT_EQ(flushes, c.flushes);
      for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
      std::string status;
      EXPECT_EQ(probeChipStatus(&status), 0u) << status;
    }
    // One more draw with texturing off moves the unit away from the texture before it is deleted,
    // so the next target in the table does not start with this one still in use.
    imDisable(GL_TEXTURE_2D);
    texturedTriangle();
    imDeleteTextures(1, &name);
  }
}

TEST_F(HwFramebuffers, ATexturedDrawSamplesTheTexturesOwnView) {
  TextureObject* t = texture(16, 8);
  ASSERT_NE(t, nullptr);
  // Each border and environment colour is a sum of a few powers of two and so exact in a float,
  // which allows the plain equality checks below. The eight values all differ except where a
  // mix-up between the two sets would still show in other components.
  const GLfloat border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  imTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  const GLfloat envColour[4] = {0.125f, 0.375f, 0.625f, 0.875f};
  imTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
  imEnable(GL_TEXTURE_2D);
  texturedTriangle();
  EXPECT_EQ(error(), 0u);
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->resource, nullptr);
  ASSERT_NE(h->textureView, nullptr);
  EXPECT_EQ(hw_->unitTextureView[0], h->textureView);
  // The unit stores its view as an untyped pointer, hence the cast before its resource can be
  // compared with the texture's.
  EXPECT_EQ(static_cast<CilViewDesc*>(hw_->unitTextureView[0])->resource, h->resource->resource);
  EXPECT_EQ(h->validLevels & 1u, 1u) << "the level went up before the draw";
  // What the mapping read of the unit and its texture.
  const HwBoundTexture& bound = hw_->unitTextures[0];
  // The unit's state must point at the hardware context's own record for that unit, not at a copy,
  // so the fields checked next are the ones the state refers to.
  EXPECT_EQ(hw_->unitStates[0].texture, &bound);
  EXPECT_EQ(bound.object, t);
  EXPECT_EQ(bound.targetKind, 2u);
  EXPECT_EQ(bound.width, 16u);
  EXPECT_EQ(bound.height, 8u);
  EXPECT_EQ(bound.minFilter, static_cast<uint32_t>(GL_LINEAR));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bound.borderColor[i], border[i]) << i;
    EXPECT_EQ(hw_->unitStates[0].envColor[i], envColour[i]) << i;
  }

  // A deleted texture leaves no view behind on the unit.
  GLuint name = t->name;
  imDeleteTextures(1, &name);
  // The view is gone as soon as the delete returns, before any draw. Bit 0 of the dirty mask
  // belongs to unit 0 and makes sure the change is passed on with the next draw.
  EXPECT_EQ(hw_->unitTextureView[0], nullptr);
  EXPECT_NE(hw_->dirty.textureViewDirty & 1u, 0u);
  imBegin(GL_TRIANGLES);
  imVertex2f(-1, -1);
  imVertex2f(1, -1);
  imVertex2f(0, 1);
  imEnd();
  imFinish();
  // Texturing is still enabled here, but the delete left the unit with GL's default texture, which
  // has no image. The draw must therefore not bring back a view.
  EXPECT_EQ(hw_->unitTextureView[0], nullptr);

  // With texturing off the unit samples nothing.
  imDisable(GL_TEXTURE_2D);
  imBegin(GL_TRIANGLES);
  imVertex2f(-1, -1);
  imVertex2f(1, -1);
  imVertex2f(0, 1);
  imEnd();
  imFinish();
  EXPECT_EQ(hw_->unitTextureView[0], nullptr);
}

