// The reference run of the render-mode scene: the system's software GL
// draws it and the result record goes to standard output (exit 0: written;
// 1: failed).
#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

#include "render_mode_scene.h"

int main() {
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!context) return 1;
  std::vector<unsigned char> buffer(static_cast<size_t>(zttest::kRenderModeSize) * zttest::kRenderModeSize * 4);
  if (!OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, zttest::kRenderModeSize, zttest::kRenderModeSize)) {
    OSMesaDestroyContext(context);
    return 1;
  }
  static const zttest::RenderModeGl gl = ZT_RENDER_MODE_GL(gl);
  zttest::RenderModeResult result = {};
  zttest::renderModeRun(gl, &result);
  OSMesaDestroyContext(context);
  return std::fwrite(&result, sizeof(result), 1, stdout) == 1 && std::fflush(stdout) == 0 ? 0 : 1;
}
