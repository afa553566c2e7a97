// What the scene suite's programs share: the reference program's frame of
// a scene and the comparison of two frames channel by channel.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scene_table.h"

namespace zttest {

// The frame the reference program writes for a scene, drawn with the
// system's software GL in a process of its own; empty when it failed.
std::vector<unsigned char> referenceFrame(const Scene& scene);

struct SceneDifference {
  size_t pixels = 0;        // pixels with any channel differing
  size_t beyond = 0;        // pixels with a channel beyond the tolerance
  int largest = 0;          // the largest difference of a channel
  std::string firstBeyond;  // where the first of those is, with both values
  size_t excused = 0;       // differing pixels the scene's rule excuses
};

// `excused`, when given, names the pixels a rule of the scene lets differ:
// they are counted apart and never beyond the tolerance.
SceneDifference compareFrames(const Scene& scene, int tolerance, const std::vector<unsigned char>& ours,
                              const std::vector<unsigned char>& reference, bool (*excused)(int x, int y) = nullptr);

// With ZT_SCENE_DIR set, a scene beyond its tolerance leaves three pictures
// there: "<scene>-<road>-ours.png", "<scene>-<road>-reference.png" (the
// frames' colour, or their one component as grey) and
// "<scene>-<road>-difference.png" (black where equal, grey where within the
// tolerance, red where beyond). Rows from the top, as the window shows them.
void writeScenePictures(const Scene& scene, const char* road, int tolerance, const std::vector<unsigned char>& ours,
                        const std::vector<unsigned char>& reference);

}  // namespace zttest
