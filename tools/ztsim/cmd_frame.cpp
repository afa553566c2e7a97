// ztsim frame: draws a small scene on the installed machine (lit, textured,
// depth-tested cubes drawn through OpenGL in a window and swapped, a GDI
// fill of a second window), then writes what display source 0 shows, read through its
// controller's scan-out address, as a PNG file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef ZT_HAVE_PNG
#include <png.h>
#endif

#include "adapter/adapter_context.h"
#include "adapter_control.h"
#include "machine_control.h"
#include "dxgkrnl_control.h"
#include "frame_client.h"
#include "ztsim.h"

namespace ztsim {
namespace {

#ifdef ZT_HAVE_PNG
// 8-bit RGB rows from 0x00RRGGBB pixels; false with a line on failure.
bool writePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "frame: cannot open %s for writing\n", path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(size_t{width} * 3);
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = pixels[size_t{y} * width + x];
        row[3 * x] = static_cast<png_byte>(p >> 16);
        row[3 * x + 1] = static_cast<png_byte>(p >> 8);
        row[3 * x + 2] = static_cast<png_byte>(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (fclose(f) != 0) ok = false;
  if (!ok) fprintf(stderr, "frame: writing %s failed\n", path.c_str());
  return ok;
}
#endif

}  // namespace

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
#ifndef ZT_HAVE_PNG
  fprintf(stderr, "frame: this ztsim was built without libpng\n");
  return 1;
#else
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
  if (!writePng(out, width, height, pixels)) return 1;
  printf("frame: %ux%u of display source 0 (RenderKm calls: %u) written to %s\n", width, height,
         ztplat::dxgkRenderKmCalls(adapter), out.c_str());
  return 0;
#endif
}

}  // namespace ztsim
