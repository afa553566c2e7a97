// The shader-test runner over the system's software GL (OSMesa), the
// reference: a compatibility context drawing into an off-screen RGBA buffer
// of the window's size, with depth and stencil. It links that GL only,
// never the installed machine's opengl32 (both export the gl* names).
//   ztconformance_reference FILE.shader_test
#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

#include "shader_test_run.h"

namespace {

void* lookup(const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ztconformance_reference FILE.shader_test\n");
    return 2;
  }
  constexpr int kSize = 250;
  const int attributes[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_STENCIL_BITS, 8,
                            OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
  OSMesaContext context = OSMesaCreateContextAttribs(attributes, nullptr);
  if (!context) {
    std::printf("%s: no software GL context\nresult: fail\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(kSize) * kSize * 4);
  if (!OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kSize, kSize)) {
    std::printf("%s: the software GL context cannot be made current\nresult: fail\n", argv[1]);
    OSMesaDestroyContext(context);
    return 1;
  }
  ztconf::Gl gl;
  if (const char* missing = ztconf::loadGl(&gl, lookup)) {
    std::printf("%s: the software GL has no %s\nresult: fail\n", argv[1], missing);
    OSMesaDestroyContext(context);
    return 1;
  }
  const int status = ztconf::runShaderTestFile(gl, argv[1], kSize, kSize);
  OSMesaDestroyContext(context);
  return status;
}
