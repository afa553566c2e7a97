// Context attributes, sharing and copying.
#include "cil/os/os_kernel.h"
#include "icd/wgl_ext_entries.h"
#include "wgl_context_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// The runtime's wglCreateLayerContext as the driver reaches it: it hands the
// creation to this driver's DrvCreateLayerContext, records what it was asked,
// and answers with the driver's handle (its own handles are the driver's
// unless a case maps them through callback 2). The runtime library that
// start-up loads with the kernel thunks drives a driver of its own, not the
// one these tests link.
struct RuntimeCall {
  HDC hdc;
  int layerPlane;
};
std::vector<RuntimeCall> runtimeCalls;
uintptr_t runtimeHandleOffset = 0;  // runtime handle = driver handle + offset
bool runtimeRefuses = false;

HGLRC runtimeCreateLayerContext(HDC hdc, int layerPlane) {
  runtimeCalls.push_back({hdc, layerPlane});
  if (runtimeRefuses) return nullptr;
  const uint32_t handle = icdCreateLayerContext(hdc, layerPlane);
  return handle ? reinterpret_cast<HGLRC>(handle + runtimeHandleOffset) : nullptr;
}

DWORD_PTR WINAPI runtimeDriverHandle(HGLRC context) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(context);
  return value > runtimeHandleOffset ? value - runtimeHandleOffset : 0;
}

class WglShareTest : public WglContextTest {
 protected:
  void SetUp() override {
    WglContextTest::SetUp();
    // Start-up found the runtime's entry with the thunks.
    ASSERT_NE(osWglCreateLayerContext, nullptr);
    osWglCreateLayerContext = runtimeCreateLayerContext;
    runtimeCalls.clear();
    runtimeHandleOffset = 0;
    runtimeRefuses = false;
  }
  void TearDown() override {
    icdRuntimeContextHandle = nullptr;
    WglContextTest::TearDown();
    // Detach let the thunks go, the runtime's entry with them.
    EXPECT_EQ(osWglCreateLayerContext, nullptr);
  }
};

// The context is made by the runtime entry that start-up found, and the
// driver finds its own through the runtime's callback 2; a runtime that
// makes no context fails the call with nothing left behind.
TEST_F(WglShareTest, CreationGoesThroughTheRuntimeEntryFoundAtStartUp) {
  HWND window = makeWindow();
  HDC dc = GetDC(window);
  const int attributes[] = {0x2091, 3, 0x2092, 0, 0};

  runtimeHandleOffset = 0x500;
  icdRuntimeContextHandle = runtimeDriverHandle;
  HGLRC made = wglCreateContextAttribsARB(dc, nullptr, attributes);
  ASSERT_EQ(runtimeCalls.size(), 1u);
  EXPECT_EQ(runtimeCalls[0].hdc, dc);
  EXPECT_EQ(runtimeCalls[0].layerPlane, 0);
  EXPECT_EQ(made, reinterpret_cast<HGLRC>(0x501));  // the runtime's handle, given back as it is
  IcdContext* context = icdFindContext(1);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->majorVersion, 3);
  EXPECT_EQ(context->minorVersion, 0);

  runtimeRefuses = true;
  EXPECT_EQ(wglCreateContextAttribsARB(dc, nullptr, attributes), nullptr);
  EXPECT_EQ(runtimeCalls.size(), 2u);
  EXPECT_EQ(icdContextCount, 1);
  ReleaseDC(window, dc);
}

TEST_F(WglShareTest, AttributeVersionTable) {
  struct Case {
    std::vector<int> attributes;  // without the closing 0; empty: no list
    bool ok;
    int32_t major, minor, flags;
  } cases[] = {
      {{}, true, 3, 1, 0},
      {{0x2091, 1, 0x2092, 5}, true, 3, 1, 0},
      {{0x2091, 2, 0x2092, 1}, true, 3, 1, 0},
      {{0x2091, 3, 0x2092, 0}, true, 3, 0, 0},
      {{0x2091, 3, 0x2092, 1, 0x2094, 3}, true, 3, 1, 3},
      {{0x2091, 3, 0x9126, 0x7777}, true, 3, 0, 0},  // profile mask: any value
      {{0x2091, 3, 0x2092, 2}, false, 0, 0, 0},
      {{0x2091, 1, 0x2092, 6}, false, 0, 0, 0},
      {{0x2091, 4}, false, 0, 0, 0},
      {{0x2091, 0}, false, 0, 0, 0},
      {{0x2091, 2, 0x2092, 1, 0x2094, 2}, false, 0, 0, 0},  // forward-compatible below 3
      {{0x2095, 1}, false, 0, 0, 0},                          // unknown attribute
  };
  HWND window = makeWindow();
  HDC dc = GetDC(window);
  for (const Case& c : cases) {
    std::vector<int> list = c.attributes;
    list.push_back(0);
    SCOPED_TRACE(testing::PrintToString(list));
    SetLastError(0);
    HGLRC made = wglCreateContextAttribsARB(dc, nullptr, c.attributes.empty() ? nullptr : list.data());
    if (!c.ok) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(lastError(), 0xC0072095u);
      continue;
    }
    ASSERT_NE(made, nullptr);
    IcdContext* context = icdFindContext(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(made)));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->majorVersion, c.major);
    EXPECT_EQ(context->minorVersion, c.minor);
    EXPECT_EQ(context->contextFlags, c.flags);
    EXPECT_EQ(context->sharedAtCreation, 0);
    EXPECT_EQ(context->glContext->attributes.majorVersion, c.major);
  }
  ReleaseDC(window, dc);
}

int32_t shareCalls = 0;
int32_t shareResult = 1;
int32_t countingShare(GlContext*, GlContext*) {
  ++shareCalls;
  return shareResult;
}

TEST_F(WglShareTest, ShareListsRules) {
  HWND window = makeWindow();
  const uint32_t a = makeContext(window);
  const uint32_t b = makeContext(window);
  GlContext* second = icdFindContext(b)->glContext;
  second->procs.shareLists = countingShare;
  shareCalls = 0;
  shareResult = 1;

  SetLastError(0);
  EXPECT_FALSE(icdShareLists(a, 99));
  EXPECT_EQ(lastError(), systemError(6));
  EXPECT_FALSE(icdShareLists(0, b));

  // Two adapters: refused, last error untouched, GL contexts not asked.
  second->services.adapterIndex = 1;
  SetLastError(0);
  EXPECT_FALSE(icdShareLists(a, b));
  EXPECT_EQ(lastError(), 0u);
  EXPECT_EQ(shareCalls, 0);
  second->services.adapterIndex = icdFindContext(a)->glContext->services.adapterIndex;

  EXPECT_TRUE(icdShareLists(a, b));
  EXPECT_EQ(shareCalls, 1);
  shareResult = 0;
  EXPECT_FALSE(icdShareLists(a, b));
  EXPECT_EQ(lastError(), systemError(87));
}

TEST_F(WglShareTest, ShareContextAtCreationSharesItsNames) {
  HWND window = makeWindow();
  HDC dc = GetDC(window);
  const uint32_t share = makeContext(window);
  GlContext* shareGc = icdFindContext(share)->glContext;
  HGLRC made = wglCreateContextAttribsARB(dc, reinterpret_cast<HGLRC>(uintptr_t{share}), nullptr);
  ASSERT_NE(made, nullptr);
  IcdContext* context = icdFindContext(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(made)));
  EXPECT_EQ(context->sharedAtCreation, 1);
  EXPECT_EQ(context->glContext->names[kNamesTextures], shareGc->names[kNamesTextures]);
  ReleaseDC(window, dc);
}

// A share context that is not a live context fails the creation
// (ERROR_INVALID_OPERATION) instead of giving an unshared context.
TEST_F(WglShareTest, ShareContextThatIsNotLiveFailsTheCreation) {
  HWND window = makeWindow();
  HDC dc = GetDC(window);
  const uint32_t deleted = makeContext(window);
  ASSERT_TRUE(icdDeleteContext(deleted));
  const int32_t before = icdContextCount;
  for (uintptr_t share : {uintptr_t{deleted}, uintptr_t{0x10000}, uintptr_t{0xFFFFFFFFu}}) {
    SetLastError(0);
    EXPECT_EQ(wglCreateContextAttribsARB(dc, reinterpret_cast<HGLRC>(share), nullptr), nullptr) << share;
    EXPECT_EQ(lastError(), 4317u) << share;
    EXPECT_EQ(icdContextCount, before) << share;
  }
  ReleaseDC(window, dc);
}

int32_t copyCalls = 0;
uint32_t copyMask = 0;
int32_t copyResult = 1;
int32_t countingCopy(GlContext*, GlContext*, uint32_t mask) {
  ++copyCalls;
  copyMask = mask;
  return copyResult;
}

TEST_F(WglShareTest, CopyContextRules) {
  HWND window = makeWindow();
  const uint32_t source = makeContext(window);
  const uint32_t target = makeContext(window);
  GlContext* gc = icdFindContext(target)->glContext;
  gc->procs.copyContextState = countingCopy;
  copyCalls = 0;
  struct Case {
    uint32_t from, to, mask, error;
  } failures[] = {{0, target, 1, 6}, {source, 55, 1, 6}, {source, target, 0x100000, 87}};
  for (const Case& c : failures) {
    SetLastError(0);
    EXPECT_FALSE(icdCopyContext(c.from, c.to, c.mask));
    EXPECT_EQ(lastError(), systemError(c.error));
  }
  // The target current on this thread.
  void* saved = ztCurrentTeb.glContext;
  ztCurrentTeb.glContext = gc;
  EXPECT_FALSE(icdCopyContext(source, target, 1));
  EXPECT_EQ(lastError(), systemError(5));
  ztCurrentTeb.glContext = saved;
  EXPECT_EQ(copyCalls, 0);

  EXPECT_TRUE(icdCopyContext(source, target, 0xFFFFF));
  EXPECT_EQ(copyCalls, 1);
  EXPECT_EQ(copyMask, 0xFFFFFu);
  // The copy procedure's result is the call's.
  copyResult = 0;
  EXPECT_FALSE(icdCopyContext(source, target, 0x1));
  EXPECT_EQ(copyCalls, 2);
  copyResult = 1;
}

}  // namespace
}  // namespace zticd_test
