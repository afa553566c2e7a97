// The hardware cursor on the screen: a window's picture presented on the
// built driver, then the desktop's pointer given to DxgkDdiSetPointerShape
// and DxgkDdiSetPointerPosition; the frame the display shows carries the
// pointer at its position in its shape (colour with alpha, mono AND and XOR
// masks, masked colour), cut at the screen's edge, and nothing of it once
// hidden.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/d3dkmthk.h>

#include <cstring>
#include <vector>

#include "allocation_private_data.h"
#include "d3dkmt_boot_fixture.h"

namespace {

constexpr uint32_t kWidth = 1024;
constexpr uint32_t kMono = 1, kColour = 2, kMasked = 4;
constexpr uint32_t kWindowColour = 0x00336699;

template <typename Fn>
Fn bind(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class CursorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d3dkmtBootDriver());
    gdi_ = LoadLibraryA("gdi32.dll");
    ASSERT_NE(gdi_, nullptr);
    auto openFromHdc = bind<NTSTATUS (*)(D3DKMT_OPENADAPTERFROMHDC*)>(gdi_, "D3DKMTOpenAdapterFromHdc");
    auto createDevice = bind<NTSTATUS (*)(D3DKMT_CREATEDEVICE*)>(gdi_, "D3DKMTCreateDevice");
    auto createContext = bind<NTSTATUS (*)(D3DKMT_CREATECONTEXT*)>(gdi_, "D3DKMTCreateContext");
    auto createAllocation = bind<NTSTATUS (*)(D3DKMT_CREATEALLOCATION*)>(gdi_, "D3DKMTCreateAllocation");
    auto lock = bind<NTSTATUS (*)(D3DKMT_LOCK*)>(gdi_, "D3DKMTLock");
    auto unlock = bind<NTSTATUS (*)(const D3DKMT_UNLOCK*)>(gdi_, "D3DKMTUnlock");
    auto present = bind<NTSTATUS (*)(const D3DKMT_PRESENT*)>(gdi_, "D3DKMTPresent");
    ASSERT_NE(present, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtCursorE2E";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "ZtCursorE2E", "", WS_POPUP, 100, 50, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    HDC dc = GetDC(window_);
    D3DKMT_OPENADAPTERFROMHDC open{};
    open.hDc = dc;
    ASSERT_EQ(openFromHdc(&open), 0);
    ReleaseDC(window_, dc);
    D3DKMT_CREATEDEVICE device{};
    device.hAdapter = open.hAdapter;
    ASSERT_EQ(createDevice(&device), 0);
    D3DKMT_CREATECONTEXT context{};
    context.hDevice = device.hDevice;
    context.EngineAffinity = 1;
    context.ClientHint = D3DKMT_CLIENTHINT_OPENGL;
    ASSERT_EQ(createContext(&context), 0);
    // The window's back buffer, cleared through a lock and presented.
    ResourcePrivateData resource = {kResourcePrivateMarker, 0};
    AllocationPrivateData data{};
    data.alignment = 0x1000;
    data.size = 64 * 4 * 48;
    data.preferredSegment = data.readSegmentSet = data.writeSegmentSet = 0x1;
    data.flags = 0x1;
    data.format = 81;
    data.width = 64;
    data.height = 48;
    data.pitch = 64 * 4;
    data.bitsPerElement = 32;
    data.kind = 1;
    D3DDDI_ALLOCATIONINFO info{};
    info.pPrivateDriverData = &data;
    info.PrivateDriverDataSize = sizeof(data);
    D3DKMT_CREATEALLOCATION create{};
    create.hDevice = device.hDevice;
    create.pPrivateDriverData = &resource;
    create.PrivateDriverDataSize = sizeof(resource);
    create.NumAllocations = 1;
    create.pAllocationInfo = &info;
    ASSERT_EQ(createAllocation(&create), 0);
    D3DKMT_LOCK l{};
    l.hDevice = device.hDevice;
    l.hAllocation = info.hAllocation;
    ASSERT_EQ(lock(&l), 0);
    ASSERT_NE(l.pData, nullptr);
    for (uint32_t i = 0; i < 64 * 48; ++i) static_cast<uint32_t*>(l.pData)[i] = kWindowColour;
    D3DKMT_UNLOCK u{device.hDevice, 1, &info.hAllocation};
    ASSERT_EQ(unlock(&u), 0);
    D3DKMT_PRESENT p{};
    p.hContext = context.hContext;
    p.hWindow = window_;
    p.hSource = info.hAllocation;
    p.Flags = D3DKMT_PRESENT_BLT;
    ASSERT_EQ(present(&p), 0);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    if (gdi_) FreeLibrary(gdi_);
    d3dkmtShutDownDriver();
  }
  std::vector<uint32_t> screen() {
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(d3dkmtWaitIdle());
    EXPECT_TRUE(d3dkmtReadDisplay(0, &w, &h, &pixels));
    EXPECT_EQ(w, kWidth);
    return pixels;
  }
  static uint32_t at(const std::vector<uint32_t>& s, uint32_t x, uint32_t y) { return s[size_t{y} * kWidth + x]; }

  HMODULE gdi_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(CursorE2E, AColourPointerIsBlendedOverTheWindowAndCutAtTheScreensEdge) {
  // 4 x 2 pixels: opaque, transparent, half, opaque; second row opaque.
  const uint32_t pixels[8] = {0xFF112233, 0x00445566, 0x80FF0000, 0xFF000001,
                              0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013};
  ASSERT_EQ(d3dkmtSetPointerShape(kColour, 4, 2, 16, pixels), 0);
  ASSERT_EQ(d3dkmtSetPointerPosition(110, 60, true), 0);
  std::vector<uint32_t> s = screen();
  EXPECT_EQ(at(s, 110, 60), 0x00112233u);
  EXPECT_EQ(at(s, 111, 60), kWindowColour);
  EXPECT_EQ(at(s, 112, 60), 0x0099334Cu);  // (255 x 128 + 0x33 x 127 + 127) / 255 = 0x99, ...
  EXPECT_EQ(at(s, 113, 61), 0x00000013u);
  EXPECT_EQ(at(s, 114, 60), kWindowColour);
  EXPECT_EQ(at(s, 110, 62), kWindowColour);
  EXPECT_EQ(at(s, 109, 60), kWindowColour);
  // Far from the origin: both bytes of the position count.
  ASSERT_EQ(d3dkmtSetPointerPosition(600, 400, true), 0);
  s = screen();
  EXPECT_EQ(at(s, 600, 400), 0x00112233u);
  EXPECT_EQ(at(s, 603, 401), 0x00000013u);
  EXPECT_EQ(at(s, 110, 60), kWindowColour);
  // Partly off the top-left corner: the image's first column and row are cut.
  ASSERT_EQ(d3dkmtSetPointerPosition(-1, -1, true), 0);
  s = screen();
  EXPECT_EQ(at(s, 0, 0), 0x00000011u);
  EXPECT_EQ(at(s, 2, 0), 0x00000013u);
  EXPECT_EQ(at(s, 3, 0), 0u);
  EXPECT_EQ(at(s, 0, 1), 0u);
  // Hidden: nothing of it on the screen.
  ASSERT_EQ(d3dkmtSetPointerPosition(110, 60, false), 0);
  s = screen();
  EXPECT_EQ(at(s, 0, 0), 0u);
  EXPECT_EQ(at(s, 110, 60), kWindowColour);
  EXPECT_EQ(at(s, 113, 61), kWindowColour);
}

TEST_F(CursorE2E, MonoAndMaskedColourPointersChangeTheScreenByTheirMasks) {
  // Mono, 16 x 2: AND rows, then XOR rows, two bytes each.
  const uint8_t mono[8] = {0x0F, 0xFF, 0xFF, 0xFF,   // AND
                           0x30, 0x00, 0x80, 0x00};  // XOR
  ASSERT_EQ(d3dkmtSetPointerShape(kMono, 16, 2, 2, mono), 0);
  ASSERT_EQ(d3dkmtSetPointerPosition(120, 70, true), 0);
  std::vector<uint32_t> s = screen();
  EXPECT_EQ(at(s, 120, 70), 0x00000000u);  // AND 0, XOR 0: black
  EXPECT_EQ(at(s, 122, 70), 0x00FFFFFFu);  // AND 0, XOR 1: white
  EXPECT_EQ(at(s, 124, 70), kWindowColour);  // AND 1, XOR 0: the screen
  EXPECT_EQ(at(s, 120, 71), 0x00CC9966u);  // AND 1, XOR 1: the screen inverted
  EXPECT_EQ(at(s, 121, 71), kWindowColour);
  // Masked colour: drawn, combined with the screen, inverting.
  const uint32_t masked[3] = {0x00445566, 0xFF112233, 0xFFFFFFFF};
  ASSERT_EQ(d3dkmtSetPointerShape(kMasked, 3, 1, 12, masked), 0);
  ASSERT_EQ(d3dkmtSetPointerPosition(130, 80, true), 0);
  s = screen();
  EXPECT_EQ(at(s, 130, 80), 0x00445566u);
  EXPECT_EQ(at(s, 131, 80), 0x002244AAu);  // 0x336699 ^ 0x112233
  EXPECT_EQ(at(s, 132, 80), 0x00CC9966u);
  EXPECT_EQ(at(s, 133, 80), kWindowColour);
  EXPECT_EQ(at(s, 120, 70), kWindowColour);  // the mono shape is gone
}

}  // namespace
