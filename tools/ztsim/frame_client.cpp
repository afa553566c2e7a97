// The program side of `ztsim frame`: a window on the primary display whose
// back buffer is cleared through a lock and presented through gdi32.dll's
// thunks, and a second window filled through GDI (which the graphics kernel
// runs through RenderKm). Kept apart from the kernel-side code of the
// command, whose headers do not mix with the Windows ones.
#include "frame_client.h"

#include <windows.h>
#include <win/d3dkmthk.h>

#include <cstdio>
#include <cstring>

#include "allocation_private_data.h"
#include "win32/user32_control.h"

namespace ztsim {

namespace {

template <typename Fn>
Fn bind(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool check(NTSTATUS st, const char* step) {
  if (st >= 0) return true;
  fprintf(stderr, "frame: %s failed, status 0x%08X\n", step, static_cast<uint32_t>(st));
  return false;
}

}  // namespace

std::string frameDisplayAdapterKey() {
  for (const ztplat::DisplayDevice& d : ztplat::user32Displays())
    if (d.primary) return d.deviceKey;
  return std::string();
}

bool frameDrawScene(const FrameScene& scene) {
  HMODULE gdi = LoadLibraryA("gdi32.dll");
  if (!gdi) {
    fprintf(stderr, "frame: gdi32.dll did not load\n");
    return false;
  }
  auto openFromHdc = bind<NTSTATUS (*)(D3DKMT_OPENADAPTERFROMHDC*)>(gdi, "D3DKMTOpenAdapterFromHdc");
  auto createDevice = bind<NTSTATUS (*)(D3DKMT_CREATEDEVICE*)>(gdi, "D3DKMTCreateDevice");
  auto createContext = bind<NTSTATUS (*)(D3DKMT_CREATECONTEXT*)>(gdi, "D3DKMTCreateContext");
  auto createAllocation = bind<NTSTATUS (*)(D3DKMT_CREATEALLOCATION*)>(gdi, "D3DKMTCreateAllocation");
  auto lock = bind<NTSTATUS (*)(D3DKMT_LOCK*)>(gdi, "D3DKMTLock");
  auto unlock = bind<NTSTATUS (*)(const D3DKMT_UNLOCK*)>(gdi, "D3DKMTUnlock");
  auto present = bind<NTSTATUS (*)(const D3DKMT_PRESENT*)>(gdi, "D3DKMTPresent");

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZtSimFrame";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "ZtSimFrame", "frame", WS_POPUP, scene.x, scene.y, scene.width, scene.height,
                                nullptr, nullptr, nullptr, nullptr);
  HWND panel = CreateWindowExA(0, "ZtSimFrame", "panel", WS_POPUP, scene.x + scene.width + 16, scene.y, 64, 64,
                               nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(window);
  D3DKMT_OPENADAPTERFROMHDC open{};
  open.hDc = dc;
  bool ok = check(openFromHdc(&open), "opening the window's adapter");
  D3DKMT_CREATEDEVICE device{};
  D3DKMT_CREATECONTEXT context{};
  if (ok) {
    device.hAdapter = open.hAdapter;
    ok = check(createDevice(&device), "creating a device");
  }
  if (ok) {
    context.hDevice = device.hDevice;
    context.EngineAffinity = 1;
    context.ClientHint = D3DKMT_CLIENTHINT_OPENGL;
    ok = check(createContext(&context), "creating a context");
  }
  // The back buffer: a linear 32-bit surface in local memory.
  ResourcePrivateData resource = {kResourcePrivateMarker, 0};
  AllocationPrivateData data{};
  data.alignment = 0x1000;
  data.size = static_cast<uint32_t>(scene.width * scene.height * 4);
  data.preferredSegment = 0x1;
  data.readSegmentSet = data.writeSegmentSet = 0x1;
  data.flags = 0x1;
  data.format = 81;
  data.width = static_cast<uint32_t>(scene.width);
  data.height = static_cast<uint32_t>(scene.height);
  data.pitch = static_cast<uint32_t>(scene.width * 4);
  data.bitsPerElement = 32;
  data.kind = 1;
  D3DDDI_ALLOCATIONINFO info{};
  info.pPrivateDriverData = &data;
  info.PrivateDriverDataSize = sizeof(data);
  if (ok) {
    D3DKMT_CREATEALLOCATION create{};
    create.hDevice = device.hDevice;
    create.pPrivateDriverData = &resource;
    create.PrivateDriverDataSize = sizeof(resource);
    create.NumAllocations = 1;
    create.pAllocationInfo = &info;
    ok = check(createAllocation(&create), "creating the back buffer");
  }
  if (ok) {
    D3DKMT_LOCK l{};
    l.hDevice = device.hDevice;
    l.hAllocation = info.hAllocation;
    ok = check(lock(&l), "locking the back buffer");
    if (ok) {
      // The clear, with a band of the second colour across the middle.
      auto* p = static_cast<uint32_t*>(l.pData);
      for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
          p[y * scene.width + x] = (y >= scene.height / 3 && y < 2 * scene.height / 3) ? scene.band : scene.clear;
      D3DKMT_UNLOCK u{device.hDevice, 1, &info.hAllocation};
      ok = check(unlock(&u), "unlocking the back buffer");
    }
  }
  if (ok) {
    D3DKMT_PRESENT p{};
    p.hContext = context.hContext;
    p.hWindow = window;
    p.hSource = info.hAllocation;
    p.Flags = D3DKMT_PRESENT_BLT;
    ok = check(present(&p), "presenting the back buffer");
    printf("present: %dx%d back buffer at (%d, %d) cleared to 0x%06X with a band of 0x%06X\n", scene.width,
           scene.height, scene.x, scene.y, scene.clear, scene.band);
  }
  if (ok) {
    HDC panelDc = GetDC(panel);
    ok = BitBlt(panelDc, 0, 0, 64, 64, nullptr, 0, 0, WHITENESS) != FALSE;
    ReleaseDC(panel, panelDc);
    printf("gdi: white 64x64 fill of a second window at (%d, %d)\n", scene.x + scene.width + 16, scene.y);
  }
  // The device, its surfaces and the windows stay until the machine stops
  // at exit: the frame is read once the engine drew it.
  ReleaseDC(window, dc);
  return ok;
}

}  // namespace ztsim
