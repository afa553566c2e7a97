#include "scene_compare_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <windows.h>

namespace zttest {

// The installed machine's entry points beyond GL 1.1, from the current
// context's driver.
void* sceneProcAddress(const char* name) { return reinterpret_cast<void*>(wglGetProcAddress(name)); }

std::vector<unsigned char> referenceFrame(const Scene& scene) {
  // The reference GL keeps blocks until exit that the leak check would
  // count against the reference program.
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + ZT_OSMESA_REFERENCE + "' " + scene.name;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::vector<unsigned char> frame(sceneFrameBytes(scene) + 1);
  const size_t got = std::fread(frame.data(), 1, frame.size(), pipe);
  const int status = pclose(pipe);
  if (status != 0 || got != frame.size() - 1) return {};
  frame.pop_back();
  return frame;
}

SceneDifference compareFrames(const Scene& scene, int tolerance, const std::vector<unsigned char>& ours,
                              const std::vector<unsigned char>& reference, bool (*excused)(int x, int y)) {
  const size_t channels = sceneComponents(scene);
  const size_t size = sceneComponentBytes(scene);
  SceneDifference d;
  for (int p = 0; p < kSceneSize * kSceneSize; ++p) {
    bool differs = false, beyond = false;
    for (size_t c = 0; c < channels; ++c) {
      const size_t at = (static_cast<size_t>(p) * channels + c) * size;
      const long a = size == 2 ? ours[at] | ours[at + 1] << 8 : ours[at];
      const long b = size == 2 ? reference[at] | reference[at + 1] << 8 : reference[at];
      if (a != b) differs = true;
      if (std::labs(a - b) > d.largest) d.largest = static_cast<int>(std::labs(a - b));
      if (std::labs(a - b) > tolerance) beyond = true;
    }
    d.pixels += differs;
    if (differs && excused && excused(p % kSceneSize, p / kSceneSize)) {
      d.excused++;
      continue;
    }
    if (beyond && d.beyond++ == 0) {
      std::ostringstream where;
      where << "(" << p % kSceneSize << "," << p / kSceneSize << ") ours";
      for (size_t c = 0; c < channels * size; ++c) where << " " << int(ours[p * channels * size + c]);
      where << ", reference";
      for (size_t c = 0; c < channels * size; ++c) where << " " << int(reference[p * channels * size + c]);
      d.firstBeyond = where.str();
    }
  }
  return d;
}

}  // namespace zttest
