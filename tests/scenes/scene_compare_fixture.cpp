/*
 * Runs the reference program for a scene through a pipe, takes its raw frame from standard output,
 * measures how far our frame lies from it and can save both as PNG pictures with a map of the
 * differences. Frames are tightly packed, bottom row first, with one or two bytes per component,
 * low byte first. An empty vector is the only sign that the reference run failed, and
 * compareFrames indexes both frames without looking at their sizes, so callers must rule that out
 * first.
 */
#include "scene_compare_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dxgkrnl_control.h"

namespace zttest {

std::vector<unsigned char> referenceFrame(const Scene& scene) {
  // The reference GL keeps blocks until exit that the leak check would
  // count against the reference program.
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + ZT_OSMESA_REFERENCE + "' " + scene.name;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  // One spare byte exposes output that is too long: for a 100-byte frame 101 are requested, and
  // only a read of exactly 100 passes.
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
      // Bytes 0x34, 0x12 give 0x1234, so for two-byte components the tolerance counts 16-bit
      // steps.
      const long a = size == 2 ? ours[at] | ours[at + 1] << 8 : ours[at];
      const long b = size == 2 ? reference[at] | reference[at + 1] << 8 : reference[at];
      if (a != b) differs = true;
      // Updated before the excuse is looked at, so the largest difference may come from an excused
      // pixel.
      if (std::labs(a - b) > d.largest) d.largest = static_cast<int>(std::labs(a - b));
      if (std::labs(a - b) > tolerance) beyond = true;
    }
    d.pixels += differs;
    // The rule is asked only about differing pixels, with y counted from the bottom row. An
    // excused pixel stays in the total of differing ones.
    if (differs && excused && excused(p % kSceneSize, p / kSceneSize)) {
      d.excused++;
      continue;
    }
    // The increment runs for each pixel beyond the tolerance, but only the first one builds the
    // text.
    if (beyond && d.beyond++ == 0) {
      std::ostringstream where;
      where << "(" << p % kSceneSize << "," << p / kSceneSize << ") ours";
      // Prints raw bytes, so a two-byte 0x1234 appears as "52 18".
      for (size_t c = 0; c < channels * size; ++c) where << " " << int(ours[p * channels * size + c]);
      where << ", reference";
      for (size_t c = 0; c < channels * size; ++c) where << " " << int(reference[p * channels * size + c]);
      d.firstBeyond = where.str();
    }
  }
  return d;
}

namespace {

// The most significant byte of a component.
unsigned topByte(const Scene& scene, const std::vector<unsigned char>& frame, size_t at) {
  return sceneComponentBytes(scene) == 2 ? frame[at + 1] : frame[at];
}

// 0x00RRGGBB pixels of a frame, from its top row down.
std::vector<uint32_t> pictureOf(const Scene& scene, const std::vector<unsigned char>& frame) {
  const size_t channels = sceneComponents(scene), size = sceneComponentBytes(scene);
  std::vector<uint32_t> picture(static_cast<size_t>(kSceneSize) * kSceneSize);
  for (int p = 0; p < kSceneSize * kSceneSize; ++p) {
    const size_t at = static_cast<size_t>(p) * channels * size;
    const unsigned r = topByte(scene, frame, at);
    // With fewer than three channels the first serves as grey; a fourth is ignored.
    const unsigned g = channels >= 3 ? topByte(scene, frame, at + size) : r;
    const unsigned b = channels >= 3 ? topByte(scene, frame, at + 2 * size) : r;
    // Flips the rows: p = 0, the bottom left pixel, lands at the start of the last row.
    picture[static_cast<size_t>(kSceneSize - 1 - p / kSceneSize) * kSceneSize + p % kSceneSize] = r << 16 | g << 8 | b;
  }
  return picture;
}

}  // namespace

void writeScenePictures(const Scene& scene, const char* road, int tolerance, const std::vector<unsigned char>& ours,
                        const std::vector<unsigned char>& reference) {
  const char* dir = std::getenv("ZT_SCENE_DIR");
  // The size checks also keep an empty reference frame from being indexed below.
  if (!dir || !*dir || ours.size() != reference.size() || ours.size() != sceneFrameBytes(scene)) return;
  const size_t channels = sceneComponents(scene), size = sceneComponentBytes(scene);
  std::vector<uint32_t> difference(static_cast<size_t>(kSceneSize) * kSceneSize);
  for (int p = 0; p < kSceneSize * kSceneSize; ++p) {
    long largest = 0;
    for (size_t c = 0; c < channels; ++c) {
      const size_t at = (static_cast<size_t>(p) * channels + c) * size;
      const long a = size == 2 ? ours[at] | ours[at + 1] << 8 : ours[at];
      const long b = size == 2 ? reference[at] | reference[at + 1] << 8 : reference[at];
      // Takes in all channels and knows no excuses, so red can mark an excused pixel, or one whose
      // alpha alone differs and looks alike in both pictures.
      largest = std::max(largest, std::labs(a - b));
    }
    difference[static_cast<size_t>(kSceneSize - 1 - p / kSceneSize) * kSceneSize + p % kSceneSize] =
        largest == 0 ? 0u : largest <= tolerance ? 0x808080u : 0xFF0000u;
  }
  const std::string stem = std::string(dir) + "/" + scene.name + "-" + road + "-";
  const struct {
    const char* name;
    std::vector<uint32_t> pixels;
  } pictures[] = {{"ours", pictureOf(scene, ours)}, {"reference", pictureOf(scene, reference)},
                  {"difference", difference}};
  for (const auto& picture : pictures) {
    std::string why;
    // A failed save is only reported; the remaining pictures are still tried.
    if (!ztplat::dxgkWritePng(stem + picture.name + ".png", kSceneSize, kSceneSize, picture.pixels, &why))
      std::fprintf(stderr, "ZT_SCENE_DIR: %s%s.png not saved: %s\n", stem.c_str(), picture.name, why.c_str());
  }
}

}  // namespace zttest
