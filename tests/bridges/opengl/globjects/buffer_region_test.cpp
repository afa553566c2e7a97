// Buffer regions through the runtime: WGL regions of every buffer mask, ids
// that only grow, saves and restores clipped against the window (source and
// target together), a window resized between save and restore, the GL
// region entry points and the swap hint.
#include "gl_state_support.h"

#include <string>
#include <vector>

#include "context/drawable_device.h"
#include "dispatch/gl_extension_table.h"
#include "globjects/buffer_regions.h"
#include "globjects/stub_globject_neighbours.h"
#include "icd/wgl_extension_table.h"
#include "win32/win32_control.h"

namespace {

using zticd::BufferRegion;
using zticd::GlContext;
using zticd::RegionRect;

using CreateFn = HANDLE(WINAPI*)(HDC, int, UINT);
using DeleteFn = VOID(WINAPI*)(HANDLE);
using SaveFn = BOOL(WINAPI*)(HANDLE, int, int, int, int);
using RestoreFn = BOOL(WINAPI*)(HANDLE, int, int, int, int, int, int);
using NewFn = GLuint(APIENTRY*)(GLenum);
using DeleteGlFn = void(APIENTRY*)(GLuint);
using ReadFn = void(APIENTRY*)(GLuint, GLint, GLint, GLsizei, GLsizei);
using DrawFn = void(APIENTRY*)(GLuint, GLint, GLint, GLsizei, GLsizei, GLint, GLint);
using EnabledFn = GLuint(APIENTRY*)();
using HintFn = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei);

// Records what the runtime asks of the back end, one string per call in call order, so tests can
// check both the arguments and that nothing was called. SetUp replaces it with a fresh one for
// each test.
struct RegionBackEnd {
  std::vector<std::string> log;
  int failNew = 0;  // the next n allocations fail
};
RegionBackEnd regions;

// Gives left,top,right,bottom with top counted down from the window's upper edge, whereas the
// calls under test take y from the bottom. In a window 200 high, y 20 with height 40 prints top
// 140 and bottom 180.
std::string text(const RegionRect* r) {
  return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
         std::to_string(r->bottom);
}
// Logs before it decides to fail, so a refused allocation still leaves its "new" line. The size
// comes from buffers[0] alone, so a region without mask bit 0 logs 0x0 whatever its other buffers
// measure.
uint8_t hwNew(GlContext*, BufferRegion* r) {
  regions.log.push_back("new " + std::to_string(r->id) + " " + std::to_string(r->buffers[0].width) + "x" +
                        std::to_string(r->buffers[0].height));
  // The comma operator counts the failure down and then returns 0, so failNew = 1 refuses exactly
  // one allocation and the next one succeeds.
  if (regions.failNew > 0) return --regions.failNew, 0;
  return 1;
}
void hwDelete(GlContext*, BufferRegion* r) { regions.log.push_back("delete " + std::to_string(r->id)); }
// The source rectangle is logged before the target, here and in hwDraw; the expected strings
// depend on that order.
void hwRead(GlContext*, const RegionRect* s, const RegionRect* t, BufferRegion* r) {
  regions.log.push_back("read " + std::to_string(r->id) + " " + text(s) + " " + text(t));
}
void hwDraw(GlContext*, const RegionRect* s, const RegionRect* t, BufferRegion* r) {
  regions.log.push_back("draw " + std::to_string(r->id) + " " + text(s) + " " + text(t));
}

class BufferRegionTest : public GlStateTest {
 public:
  // Puts the recording hooks in the context's hw table, so region calls end in the log instead of
  // in real storage, then enables both extension records and looks up the entry points.
  void SetUp() override {
    GlStateTest::SetUp();
    regions = RegionBackEnd{};
    gc_->hw.newBufferRegion = hwNew;
    gc_->hw.deleteBufferRegion = hwDelete;
    gc_->hw.readBufferRegion = hwRead;
    gc_->hw.drawBufferRegion = hwDraw;
    device_ = gc_->drawDevice;
    ASSERT_NE(device_, nullptr);
    // The expected rectangles below are all worked out from this 300x200 size. Tests imitate a
    // window resize by changing these two fields.
    device_->lastWidth = 300;
    device_->lastHeight = 200;
    device_->visual.haveStencil = 1;
    auto* gl = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    auto* wgl = static_cast<zticd::WglExtensionRecord*>(driverSymbol("_ZN5zticd20icdWglExtensionTableE"));
    ASSERT_NE(gl, nullptr);
    ASSERT_NE(wgl, nullptr);
    gl[zticd::kExt_GL_KTX_buffer_region].enabled = 1;
    wgl[zticd::kWglExt_ARB_buffer_region].enabled = 1;
    create_ = proc<CreateFn>("wglCreateBufferRegionARB");
    delete_ = proc<DeleteFn>("wglDeleteBufferRegionARB");
    save_ = proc<SaveFn>("wglSaveBufferRegionARB");
    restore_ = proc<RestoreFn>("wglRestoreBufferRegionARB");
    new_ = proc<NewFn>("glNewBufferRegion");
    deleteGl_ = proc<DeleteGlFn>("glDeleteBufferRegion");
    read_ = proc<ReadFn>("glReadBufferRegion");
    draw_ = proc<DrawFn>("glDrawBufferRegion");
    enabled_ = proc<EnabledFn>("glBufferRegionEnabled");
    hint_ = proc<HintFn>("glAddSwapHintRectWIN");
  }
  // Looks an id up in the drawable's own list and gives null once the region is gone. It needs a
  // regionList, so it can't be used while a test has detached the list.
  BufferRegion* region(uint32_t id) {
    for (BufferRegion* r = device_->regionList->first; r; r = r->next)
      if (r->id == id) return r;
    return nullptr;
  }
  // A WGL region handle is the region's id in pointer form, not an address. That is why tests can
  // build handles such as 99 from plain numbers.
  static uint32_t idOf(HANDLE h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

  zticd::DrawableDevice* device_ = nullptr;
  CreateFn create_ = nullptr;
  DeleteFn delete_ = nullptr;
  SaveFn save_ = nullptr;
  RestoreFn restore_ = nullptr;
  NewFn new_ = nullptr;
  DeleteGlFn deleteGl_ = nullptr;
  ReadFn read_ = nullptr;
  DrawFn draw_ = nullptr;
  EnabledFn enabled_ = nullptr;
  HintFn hint_ = nullptr;
};

TEST_F(BufferRegionTest, WglRegionsKeepTheBuffersOfTheirMask) {
  const struct {
    UINT type;
    uint32_t haveStencil;
    bool made;
    // The mask the region should end up with: the requested bits among the low four, less bit 3
    // when the drawable has no stencil. So 0xA without stencil stores 0x2, while 0x30 has no low
    // bit and makes no region.
    uint32_t stored;
  } cases[] = {
      {0xF, 1, true, 0xF}, {0xF, 0, true, 0x7}, {0x1, 1, true, 0x1}, {0xA, 0, true, 0x2},
      // The stencil alone of a drawable without one: a region that keeps no buffer.
      {0x8, 0, true, 0}, {0x4, 1, true, 0x4}, {0x0, 1, false, 0}, {0x30, 1, false, 0},
  };
  uint32_t lastId = 0;
  for (const auto& c : cases) {
    device_->visual.haveStencil = c.haveStencil;
    // Remembered so that a rejected mask can be shown to fail before the back end is called.
    const size_t logged = regions.log.size();
    HANDLE h = create_(hdc_, 0, c.type);
    if (!c.made) {
      EXPECT_EQ(h, nullptr) << c.type;
      EXPECT_EQ(regions.log.size(), logged) << "no storage asked for";
      continue;
    }
    ASSERT_NE(h, nullptr) << c.type;
    EXPECT_EQ(regions.log.back(), "new " + std::to_string(idOf(h)) + (c.type & 1 ? " 300x200" : " 0x0")) << c.type;
    EXPECT_GT(idOf(h), lastId) << "ids only grow";
    lastId = idOf(h);
    const BufferRegion* r = region(lastId);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->typeMask, c.stored) << c.type;
    EXPECT_EQ(device_->regionList->first, r) << "newest first";
    for (int bit = 0; bit < 4; ++bit) {
      // Sizes are checked only for buffers the region keeps.
      if (!(c.stored & (1u << bit))) continue;
      EXPECT_EQ(r->buffers[bit].width, 300);
      EXPECT_EQ(r->buffers[bit].height, 200);
    }
  }
  // Id 1 belongs to the first case, mask 0xF with stencil, so it is the region that has all four
  // buffers to compare with the drawable's descriptors.
  const BufferRegion* all = region(1);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->buffers[0].format, &device_->buffers[0]) << "front left";
  EXPECT_EQ(all->buffers[1].format, &device_->buffers[2]) << "back left";
  EXPECT_EQ(all->buffers[2].format, &device_->buffers[11]) << "depth";
  EXPECT_EQ(all->buffers[3].format, &device_->buffers[12]) << "stencil";
  // Deleting gives no id back; an allocation the back end refuses leaves no
  // region behind.
  delete_(reinterpret_cast<HANDLE>(uintptr_t{lastId}));
  EXPECT_EQ(region(lastId), nullptr);
  regions.failNew = 1;
  EXPECT_EQ(create_(hdc_, 0, 0x2), nullptr);
  EXPECT_EQ(region(lastId + 1), nullptr);
  HANDLE next = create_(hdc_, 0, 0x2);
  // The refused allocation used up lastId + 1, so the next region gets lastId + 2.
  EXPECT_EQ(idOf(next), lastId + 2);
  EXPECT_EQ(create_(hdc_, 0, 0x10), nullptr) << "no such buffer";
}

TEST_F(BufferRegionTest, SaveAndRestoreClipSourceAndTargetTogether) {
  HANDLE h = create_(hdc_, 0, 0x2);
  ASSERT_NE(h, nullptr);
  const std::string id = std::to_string(idOf(h));
  const struct {
    const char* what;
    int x, y, w, h;
    BOOL result;
    // Part of the expected log line, or null where the back end must not be called. For the second
    // case, x 280..330 is cut to 280..300 and y 190..220 to 190..200, which reads 280,0,300,10
    // from the top.
    const char* log;
  } saves[] = {
      {"inside", 10, 20, 30, 40, TRUE, "140,40,180"},
      {"past the right and top", 280, 190, 50, 30, TRUE, "0,300,10"},
      {"outside", 400, 0, 10, 10, FALSE, nullptr},
      {"empty", 10, 10, 0, 10, FALSE, nullptr},
  };
  for (const auto& c : saves) {
    regions.log.clear();
    EXPECT_EQ(save_(h, c.x, c.y, c.w, c.h), c.result) << c.what;
    if (!c.log) {
      EXPECT_TRUE(regions.log.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(regions.log.size(), 1u) << c.what;
    EXPECT_NE(regions.log[0].find(c.log), std::string::npos) << c.what << ": " << regions.log[0];
  }
  const struct {
    const char* what;
    // x and y place the target in the window; xs and ys place the source in the region. The log
    // shows them the other way round, source first.
    int x, y, w, h, xs, ys;
    BOOL result;
    const char* log;
  } restores[] = {
      {"inside", 10, 20, 30, 40, 50, 60, TRUE, "draw # 50,100,80,140 10,140,40,180"},
      {"target past the right edge", 280, 0, 50, 20, 0, 0, TRUE, "draw # 0,180,20,200 280,180,300,200"},
      {"target past the top", 0, 190, 40, 20, 10, 0, TRUE, "draw # 10,190,50,200 0,0,40,10"},
      {"source past the right edge", 0, 0, 50, 20, 270, 0, TRUE, "draw # 270,180,300,200 0,180,30,200"},
      {"source outside", 0, 0, 10, 10, 300, 0, FALSE, nullptr},
  };
  // Whatever is cut from one rectangle is cut from the other, so the pixels keep their offset. A
  // target at x 280, 50 wide, loses 30 columns at the right edge, and the source shrinks from
  // 0..50 to 0..20. A source starting at 300 has no column left, so the call fails.
  for (const auto& c : restores) {
    regions.log.clear();
    EXPECT_EQ(restore_(h, c.x, c.y, c.w, c.h, c.xs, c.ys), c.result) << c.what;
    if (!c.log) {
      EXPECT_TRUE(regions.log.empty()) << c.what;
      continue;
    }
    std::string expected = c.log;
    // The table can't know the region's id, so '#' stands for it until here.
    expected.replace(expected.find('#'), 1, id);
    EXPECT_EQ(regions.log, std::vector<std::string>{expected}) << c.what;
  }
  EXPECT_FALSE(restore_(reinterpret_cast<HANDLE>(uintptr_t{99}), 0, 0, 1, 1, 0, 0));
  EXPECT_FALSE(save_(reinterpret_cast<HANDLE>(uintptr_t{99}), 0, 0, 1, 1));
}

TEST_F(BufferRegionTest, AResizedWindowNeedsASaveBeforeARestore) {
  // Mask 0x6 keeps buffers 1 and 2 but not 0, which is why the remade storage is logged as 0x0
  // further down.
  HANDLE h = create_(hdc_, 0, 0x6);
  ASSERT_NE(h, nullptr);
  const uint32_t id = idOf(h);
  ASSERT_TRUE(save_(h, 0, 0, 10, 10));
  device_->lastWidth = 320;
  device_->lastHeight = 240;
  regions.log.clear();
  EXPECT_FALSE(restore_(h, 0, 0, 10, 10, 0, 0));
  EXPECT_TRUE(regions.log.empty()) << "the window is left alone";
  // The refused restore must not update the region's recorded size, or the next restore would take
  // stale contents for current ones.
  EXPECT_EQ(region(id)->buffers[1].width, 300);
  // A save takes the new size and makes the storage again.
  EXPECT_TRUE(save_(h, 0, 0, 10, 10));
  const std::string n = std::to_string(id);
  // The old storage is released before the new is made, and the region keeps its id, so the
  // caller's handle stays valid. The rectangle already uses the new height: 240 - 10 = 230.
  EXPECT_EQ(regions.log, (std::vector<std::string>{"delete " + n, "new " + n + " 0x0", "read " + n +
                                                   " 0,230,10,240 0,230,10,240"}));
  EXPECT_EQ(region(id)->buffers[1].width, 320);
  EXPECT_EQ(region(id)->buffers[2].height, 240);
  EXPECT_TRUE(restore_(h, 0, 0, 10, 10, 0, 0));
  // Storage that cannot be made again after a resize: the region is gone.
  device_->lastWidth = 100;
  regions.failNew = 1;
  EXPECT_FALSE(save_(h, 0, 0, 10, 10));
  EXPECT_EQ(region(id), nullptr);
  // The handle now names no region, so the restore fails at the lookup.
  EXPECT_FALSE(restore_(h, 0, 0, 10, 10, 0, 0));
}

// The front colour buffer (mask bit 0) follows the drawable's size on a
// save as the other buffers do: its storage is made again at the new size
// and a restore at that size succeeds.
TEST_F(BufferRegionTest, TheFrontColourBufferFollowsAResizeOnSave) {
  HANDLE h = create_(hdc_, 0, 0x1);
  ASSERT_NE(h, nullptr);
  const std::string n = std::to_string(idOf(h));
  // Only the height changes; a check on the width alone would miss this resize.
  device_->lastHeight = 240;
  regions.log.clear();
  EXPECT_TRUE(save_(h, 0, 0, 10, 10));
  ASSERT_GE(regions.log.size(), 2u);
  EXPECT_EQ(regions.log[0], "delete " + n);
  EXPECT_EQ(regions.log[1], "new " + n + " 300x240");
  EXPECT_TRUE(restore_(h, 0, 0, 10, 10, 0, 0));
  delete_(h);
}

TEST_F(BufferRegionTest, AHeightOnlyResizeAlsoNeedsASave) {
  const struct {
    int width, height;
    BOOL restored;
  } cases[] = {{300, 200, TRUE}, {300, 240, FALSE}, {320, 200, FALSE}, {300, 199, FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // The previous case left another size behind, so each region has to be created and saved at
    // 300x200 again before the resize.
    device_->lastWidth = 300;
    device_->lastHeight = 200;
    HANDLE h = create_(hdc_, 0, 0x2);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(save_(h, 0, 0, 10, 10));
    device_->lastWidth = c.width;
    device_->lastHeight = c.height;
    regions.log.clear();
    EXPECT_EQ(restore_(h, 0, 0, 10, 10, 0, 0), c.restored);
    EXPECT_EQ(regions.log.size(), c.restored ? 1u : 0u);
    delete_(h);
  }
}

TEST_F(BufferRegionTest, WithoutARegionListNothingIsMade) {
  // The list is detached, not freed, and is put back before the test ends.
  zticd::BufferRegionList* list = device_->regionList;
  device_->regionList = nullptr;
  EXPECT_EQ(create_(hdc_, 0, 0x2), nullptr);
  // The GL entry point reports failure as 0xFFFFFFFF, where the WGL one returns a null handle.
  EXPECT_EQ(new_(1), 0xFFFFFFFFu);
  EXPECT_FALSE(save_(reinterpret_cast<HANDLE>(uintptr_t{1}), 0, 0, 10, 10));
  EXPECT_FALSE(restore_(reinterpret_cast<HANDLE>(uintptr_t{1}), 0, 0, 10, 10, 0, 0));
  device_->regionList = list;
  EXPECT_TRUE(regions.log.empty());
}

TEST_F(BufferRegionTest, EveryRegionCallDrawsABatchKeptOpenFirst) {
  HANDLE h = create_(hdc_, 0, 0x2);
  ASSERT_NE(h, nullptr);
  const GLuint gl = new_(1);
  ASSERT_NE(gl, 0xFFFFFFFFu);
  const struct {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so the fixture is passed in
    // as an argument. The two delete cases name id 77, which no region here has, so the regions in
    // h and gl last through the whole table.
    void (*call)(BufferRegionTest*, HDC, HANDLE, GLuint);
  } cases[] = {
      {"wgl create", [](BufferRegionTest* t, HDC dc, HANDLE, GLuint) { t->create_(dc, 0, 0x4); }},
      {"wgl save", [](BufferRegionTest* t, HDC, HANDLE r, GLuint) { t->save_(r, 0, 0, 10, 10); }},
      {"wgl restore", [](BufferRegionTest* t, HDC, HANDLE r, GLuint) { t->restore_(r, 0, 0, 10, 10, 0, 0); }},
      {"wgl delete", [](BufferRegionTest* t, HDC, HANDLE, GLuint) { t->delete_(reinterpret_cast<HANDLE>(uintptr_t{77})); }},
      {"gl new", [](BufferRegionTest* t, HDC, HANDLE, GLuint) { t->new_(2); }},
      {"gl read", [](BufferRegionTest* t, HDC, HANDLE, GLuint g) { t->read_(g, 0, 0, 10, 10); }},
      {"gl draw", [](BufferRegionTest* t, HDC, HANDLE, GLuint g) { t->draw_(g, 0, 0, 10, 10, 0, 0); }},
      {"gl delete", [](BufferRegionTest* t, HDC, HANDLE, GLuint) { t->deleteGl_(77); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    glBegin(GL_TRIANGLES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glEnd();
    // glEnd leaves the triangle pending in an open batch. Without this precondition the check
    // after the call would pass even if the call drew nothing.
    ASSERT_EQ(gc_->batch.DeferredMode, zticd::kDeferredImmediateOpen);
    c.call(this, hdc_, h, gl);
    EXPECT_EQ(gc_->batch.DeferredMode, zticd::kDeferredNone);
  }
}

TEST_F(BufferRegionTest, GlRegionsHoldOneBuffer) {
  // glNewBufferRegion takes a buffer number, not a mask: 0 gives mask 0x1 and 3 gives 0x8. Number
  // 4 is refused through the return value alone, with no GL error.
  EXPECT_EQ(new_(4), 0xFFFFFFFFu);
  EXPECT_EQ(takeError(), 0u);
  const GLuint front = new_(0);
  const GLuint stencil = new_(3);
  ASSERT_NE(front, 0xFFFFFFFFu);
  ASSERT_NE(stencil, 0xFFFFFFFFu);
  EXPECT_EQ(region(front)->typeMask, 0x1u);
  EXPECT_EQ(region(stencil)->typeMask, 0x8u);
  EXPECT_EQ(region(stencil)->buffers[3].layout, device_->buffers[11].bitsPerElement) << "the depth buffer's layout";
  EXPECT_EQ(region(stencil)->buffers[3].format, &device_->buffers[12]) << "the stencil buffer's format";
  // A single-buffered context's front buffer is descriptor 8.
  gc_->flags |= 0x80;
  const GLuint single = new_(0);
  gc_->flags &= ~0x80u;
  EXPECT_EQ(region(single)->buffers[0].format, &device_->buffers[8]);
  regions.failNew = 1;
  EXPECT_EQ(new_(1), 0xFFFFFFFFu);
  // Read and draw with coordinates partly outside the window.
  regions.log.clear();
  // x -10..20 becomes 0..20 and y -10..30 becomes 0..30, which is 170..200 from the top. A read
  // uses the same rectangle for source and target.
  read_(front, -10, -10, 30, 40);
  // Here the first pair of coordinates is the source and the last pair the target, the reverse of
  // the WGL restore. The target x -5..15 is cut to 0..15, so the source starts at 5.
  draw_(front, 0, 0, 20, 30, -5, 0);
  const std::string n = std::to_string(front);
  EXPECT_EQ(regions.log, (std::vector<std::string>{"read " + n + " 0,170,20,200 0,170,20,200",
                                                   "draw " + n + " 5,170,20,200 0,170,15,200"}));
  // A stencil region takes its size from its own (highest) buffer.
  regions.log.clear();
  read_(stencil, 0, 0, 10, 10);
  EXPECT_EQ(regions.log, (std::vector<std::string>{"read " + std::to_string(stencil) +
                                                   " 0,190,10,200 0,190,10,200"}));
  regions.log.clear();
  // An id that names no region is ignored: no back-end call, and the later takeError check finds
  // no error either.
  read_(999, 0, 0, 10, 10);
  draw_(999, 0, 0, 10, 10, 0, 0);
  EXPECT_TRUE(regions.log.empty());
  deleteGl_(front);
  EXPECT_EQ(region(front), nullptr);
  EXPECT_EQ(takeError(), 0u);
  // Inside glBegin/glEnd: refused, except glBufferRegionEnabled.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  // The mode is set by hand instead of through glBegin. The refusal shows in both the return value
  // and error 0x0502, GL_INVALID_OPERATION.
  EXPECT_EQ(new_(0), 0xFFFFFFFFu);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(enabled_(), 1u);
  EXPECT_EQ(takeError(), 0u);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(enabled_(), 1u);
}

TEST_F(BufferRegionTest, SwapHintsReachThePresentHintOfADoubleBufferedWindow) {
  auto* standIn = static_cast<zticd::StandInNeighbours*>(driverSymbol("_ZN5zticd19gcStandInNeighboursE"));
  ASSERT_NE(standIn, nullptr);
  gc_->visual.doubleBuffer = 1;
  // A hint list that cannot be allocated: nothing to present.
  ztplat::win32FailHeapAlloc(1);
  hint_(1, 2, 3, 4);
  ztplat::win32FailHeapAlloc(0);
  EXPECT_EQ(standIn->presentHints, 0);
  hint_(10, 20, 30, 40);
  hint_(0, 0, 5, 5);
  EXPECT_EQ(standIn->presentHints, 2);
  // Hints accumulate: the second present carries both rectangles, and its bound is their union.
  EXPECT_EQ(standIn->lastHintCount, 2u);
  const RECT& b = standIn->lastHintBound;
  const int drawableHeight = b.bottom;  // the second hint touches the bottom edge
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 40);
  // The first hint spans y 20..60 from the bottom and the second 0..5, so the union reaches 60
  // rows up. Its right edge, 10 + 30 = 40, also comes from the first hint.
  EXPECT_EQ(b.top, drawableHeight - 60);
  gc_->visual.doubleBuffer = 0;
  hint_(1, 1, 1, 1);
  EXPECT_EQ(standIn->presentHints, 2) << "single-buffered visuals ignore hints";
  gc_->visual.doubleBuffer = 1;
}

}  // namespace
