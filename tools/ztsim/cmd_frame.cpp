// ztsim frame: draws a small scene on the installed machine (lit, textured,
// depth-tested cubes drawn through OpenGL in a window and swapped, a GDI
// fill of a second window), then writes what display source 0 shows, read
// through its controller's scan-out address, as a PNG file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter_control.h"
#include "machine_control.h"
#include "dxgkrnl_control.h"
#include "frame_client.h"
#include "ztsim.h"

namespace ztsim {

int cmdFrame(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strncmp(argv[i], "--out=", 6) == 0 && argv[i][6]) {
      out = argv[i] + 6;
    } else {
      fprintf(stderr, "frame: unknown argument %s (use --out FILE.png)\n", argv[i]);
      return 2;
    }
  }
  if (out.empty()) {
    fprintf(stderr, "frame: --out FILE.png is required\n");
    return 2;
  }
  if (ztplat::machineEnsureStarted() != ztplat::MachineState::Running) {
    fprintf(stderr, "frame: the installed machine did not start its display driver (%s)\n",
            ztplat::machineFailure().c_str());
    return 1;
  }
  ztplat::DxgkAdapter* adapter = ztplat::dxgkAdapterByRegistryPath(frameDisplayAdapterKey());
  if (!adapter) {
    fprintf(stderr, "frame: no started adapter drives the primary display\n");
    return 1;
  }
  // The chip finds the GART where the driver laid it out.
  const auto* c = static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(adapter));
  const AdapterGartState& gart = c->gart;
  ztplat::adapterSetGart(ztplat::dxgkAdapterHardware(adapter),
                         gart.useFrameBufferLocation ? c->apertureAddress + gart.frameBufferOffset : gart.tablePhysical,
                         gart.entryCount, 0, c->videoMemorySize);
  FrameScene scene;
  if (!frameDrawScene(scene)) return 1;
  if (ztplat::dxgkWaitForIdle(adapter, 2000) != STATUS_SUCCESS) {
    std::string why;
    ztplat::adapterEngineStatus(ztplat::dxgkAdapterHardware(adapter), &why);
    fprintf(stderr, "frame: the engine did not finish the scene%s%s\n", why.empty() ? "" : ": ", why.c_str());
    return 1;
  }
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!ztplat::dxgkReadDisplaySource(adapter, 0, &width, &height, &pixels)) {
    fprintf(stderr, "frame: display source 0 could not be read through its scan-out\n");
    return 1;
  }
  std::string why;
  if (!ztplat::dxgkWritePng(out, width, height, pixels, &why)) {
    fprintf(stderr, "frame: writing %s failed: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  printf("frame: %ux%u of display source 0 (RenderKm calls: %u) written to %s\n", width, height,
         ztplat::dxgkRenderKmCalls(adapter), out.c_str());
  return 0;
}

}  // namespace ztsim
