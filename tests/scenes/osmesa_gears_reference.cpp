// The reference renderer of the gears scene: draws it with the system's
// software GL into an off-screen RGBA buffer and writes the frame it reads
// back to standard output (exit 0: frame written; 1: failed).
#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

#include "gears_scene.h"

int main() {
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!context) return 1;
  std::vector<unsigned char> buffer(static_cast<size_t>(zttest::kGearsSize) * zttest::kGearsSize * 4);
  if (!OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, zttest::kGearsSize, zttest::kGearsSize)) {
    OSMesaDestroyContext(context);
    return 1;
  }
  static const zttest::GearsGl gl = ZT_GEARS_GL(gl);
  std::vector<unsigned char> frame(buffer.size());
  zttest::renderGears(gl, frame.data());
  const GLenum error = glGetError();
  OSMesaDestroyContext(context);
  if (error != GL_NO_ERROR) {
    std::fprintf(stderr, "osmesa_gears_reference: GL error 0x%X\n", error);
    return 1;
  }
  return std::fwrite(frame.data(), 1, frame.size(), stdout) == frame.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
