// The WGL buffer-region functions: argument and context checks in front of
// the current GL context's region procedures.
#include "icd/buffer_region_wgl.h"
#include "icd/wgl_ext_entries.h"
#include "wgl_swap_test_support.h"

namespace zticd_test {
namespace {

// Drives the WGL buffer-region functions against a context whose region procedures are replaced by
// recorders, so a test can tell whether a call was forwarded or stopped at a check. Forwarded
// calls append a line to gRegionCalls, while refused ones leave it empty and are recognised by the
// return value and GetLastError. The recorders' results come from two globals that a test may
// change midway to play a failing back end. Those globals outlive a fixture, so SetUp resets them
// before each test.
std::vector<std::string> gRegionCalls;
// This id comes back to the caller as the HANDLE value itself; 0 means that the region could not
// be created.
uint32_t gCreateResult = 42;
// restoreRegion returns this flag too, so setting it to FALSE fails both operations.
BOOL gSaveResult = TRUE;

uint32_t createRegion(zticd::GlContext*, uint32_t type) {
  gRegionCalls.push_back("create " + std::to_string(type));
  return gCreateResult;
}
void deleteRegion(zticd::GlContext*, uint32_t id) { gRegionCalls.push_back("delete " + std::to_string(id)); }
BOOL saveRegion(zticd::GlContext*, uint32_t id, int32_t, int32_t, int32_t, int32_t) {
  gRegionCalls.push_back("save " + std::to_string(id));
  return gSaveResult;
}
BOOL restoreRegion(zticd::GlContext*, uint32_t id, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  gRegionCalls.push_back("restore " + std::to_string(id));
  return gSaveResult;
}

class BufferRegionTest : public SwapTest {
 protected:
  void SetUp() override {
    SwapTest::SetUp();
    gRegionCalls.clear();
    gCreateResult = 42;
    gSaveResult = TRUE;
    drawable = addDrawable(0, true);
    context = addContext(drawable);
    zticd::GcProcTable& p = context->gc->procs;
    // The table holds generic GcProc pointers. Each recorder must keep the exact signature its
    // slot is called with, because the cast hides any mismatch from the compiler.
    p.createBufferRegion = reinterpret_cast<zticd::GcProc>(&createRegion);
    p.deleteBufferRegion = reinterpret_cast<zticd::GcProc>(&deleteRegion);
    p.saveBufferRegion = reinterpret_cast<zticd::GcProc>(&saveRegion);
    p.restoreBufferRegion = reinterpret_cast<zticd::GcProc>(&restoreRegion);
  }
  zticd::IcdDrawable* drawable = nullptr;
  FakeContext* context = nullptr;
};

// GetLastError must give these whole words, not just the Win32 code in the low half (6, 13 and
// 0x10DD).
constexpr DWORD kInvalidHandle = 0xC0070006u;
constexpr DWORD kInvalidData = 0xC007000Du;
constexpr DWORD kInvalidOperation = 0xC00710DDu;

TEST_F(BufferRegionTest, CreateChecksDrawableArgumentsAndContextInThatOrder) {
  makeCurrent(context);
  struct Case {
    const char* name;
    int plane;
    UINT type;
    DWORD error;
  };
  // 16 is one above the accepted 15. The last case pairs plane 1 with the accepted type 1, so only
  // the plane can cause its refusal.
  const Case cases[] = {
      {"type 16", 0, 16, kInvalidData},
      {"type 0", 0, 0, kInvalidData},
      {"layer plane 1", 1, 1, kInvalidData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three cases expect the same error, so a code left by the previous case would otherwise
    // satisfy the next.
    SetLastError(0);
    EXPECT_EQ(zticd::wglCreateBufferRegionARB(hdc_, c.plane, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(gRegionCalls.empty());

  EXPECT_EQ(zticd::wglCreateBufferRegionARB(hdc_, 0, 15), reinterpret_cast<HANDLE>(42));
  ASSERT_EQ(gRegionCalls.size(), 1u);
  EXPECT_EQ(gRegionCalls[0], "create 15");

  // Type 1 passes the argument checks. The zero id from the back end must become a null handle
  // with the operation error, not the argument error.
  gCreateResult = 0;
  EXPECT_EQ(zticd::wglCreateBufferRegionARB(hdc_, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), kInvalidOperation);
}

TEST_F(BufferRegionTest, CreateFromAContextDrawingElsewhereOrWithoutContextFailsWithError6) {
  // A context of this thread that draws to another window.
  HWND other = CreateWindowExA(0, "ZtSwapTestWindow", "other", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  zticd::IcdDrawable* otherDrawable = addDrawable(0, true, other);
  FakeContext* elsewhere = addContext(otherDrawable);
  // With a recorder installed here as well, a call that slipped past the drawable check would show
  // up in gRegionCalls at the end.
  elsewhere->gc->procs.createBufferRegion = reinterpret_cast<zticd::GcProc>(&createRegion);
  makeCurrent(elsewhere);
  EXPECT_EQ(zticd::wglCreateBufferRegionARB(hdc_, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  // The dummy context counts as having no context, although the pointer is not null.
  ztCurrentTeb.glContext = zticd::dummyGlContext;
  EXPECT_EQ(zticd::wglCreateBufferRegionARB(hdc_, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  // A DC whose window has no drawable.
  HDC otherDc = GetDC(other);
  otherDrawable->window = nullptr;
  EXPECT_EQ(zticd::wglCreateBufferRegionARB(otherDc, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  ReleaseDC(other, otherDc);
  DestroyWindow(other);
  EXPECT_TRUE(gRegionCalls.empty());
}

TEST_F(BufferRegionTest, SaveAndRestoreRefuseNegativeNumbersBeforeLookingAtTheContext) {
  // No current context: the argument error still comes first.
  SetLastError(0);
  EXPECT_FALSE(zticd::wglSaveBufferRegionARB(reinterpret_cast<HANDLE>(42), 0, 0, -1, 4));
  EXPECT_EQ(GetLastError(), kInvalidData);
  // Here only the last argument, the source y, is negative, so the source position is checked as
  // well as the size.
  EXPECT_FALSE(zticd::wglRestoreBufferRegionARB(reinterpret_cast<HANDLE>(42), 0, 0, 4, 4, 0, -1));
  EXPECT_EQ(GetLastError(), kInvalidData);
  // The same handle with no negative number passes the argument check and stops at the context
  // check, which shows the order of the two.
  EXPECT_FALSE(zticd::wglSaveBufferRegionARB(reinterpret_cast<HANDLE>(42), 0, 0, 4, 4));
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  zticd::wglDeleteBufferRegionARB(reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  EXPECT_TRUE(gRegionCalls.empty());

  makeCurrent(context);
  EXPECT_TRUE(zticd::wglSaveBufferRegionARB(reinterpret_cast<HANDLE>(42), 1, 2, 3, 4));
  EXPECT_TRUE(zticd::wglRestoreBufferRegionARB(reinterpret_cast<HANDLE>(42), 1, 2, 3, 4, 5, 6));
  zticd::wglDeleteBufferRegionARB(reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(gRegionCalls, (std::vector<std::string>{"save 42", "restore 42", "delete 42"}));
  gSaveResult = FALSE;
  EXPECT_FALSE(zticd::wglSaveBufferRegionARB(reinterpret_cast<HANDLE>(42), 0, 0, 1, 1));
  EXPECT_EQ(GetLastError(), kInvalidOperation);
  EXPECT_FALSE(zticd::wglRestoreBufferRegionARB(reinterpret_cast<HANDLE>(42), 0, 0, 1, 1, 0, 0));
  EXPECT_EQ(GetLastError(), kInvalidOperation);
}

}  // namespace
}  // namespace zticd_test
