// The reference renderer of the scene suite: draws one named scene with the
// system's software GL into an off-screen RGBA buffer and writes the frame
// it reads back to standard output. It links that GL only, never the
// installed machine's opengl32 (both export the same gl* names).
//   osmesa_reference <scene>      exit 0: frame written; 1: failed; 2: usage
#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

#include "scene_table.h"

void* zttest::sceneProcAddress(const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); }

int main(int argc, char** argv) {
  const zttest::Scene* scene = argc == 2 ? zttest::findScene(argv[1]) : nullptr;
  if (!scene) {
    std::fprintf(stderr, "usage: osmesa_reference <scene>; scenes:");
    for (size_t i = 0; i < zttest::kSceneCount; ++i) std::fprintf(stderr, " %s", zttest::kScenes[i].name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!context) {
    std::fprintf(stderr, "osmesa_reference: no context\n");
    return 1;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(zttest::kSceneSize) * zttest::kSceneSize * 4);
  if (!OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, zttest::kSceneSize, zttest::kSceneSize)) {
    std::fprintf(stderr, "osmesa_reference: cannot make the context current\n");
    OSMesaDestroyContext(context);
    return 1;
  }
  static const zttest::SceneGl gl = ZT_SCENE_GL(gl);
  std::vector<unsigned char> frame(zttest::sceneFrameBytes(*scene));
  zttest::renderScene(gl, *scene, frame.data());
  const GLenum error = glGetError();
  OSMesaDestroyContext(context);
  if (error != GL_NO_ERROR) {
    std::fprintf(stderr, "osmesa_reference: %s: GL error 0x%X\n", scene->name, error);
    return 1;
  }
  const bool written = std::fwrite(frame.data(), 1, frame.size(), stdout) == frame.size() && std::fflush(stdout) == 0;
  return written ? 0 : 1;
}
