// The fixed-function fragment state of a hardware context: the fragment key
// with its key-changed flag, and the pixel program cache with its token
// buffer and staged constants.
#pragma once

#include <cstdint>

#include "ffshader/ffe_fragment_key.h"

namespace zticd {

struct FfeFragmentState {
  FfeFragmentKey key;
  uint32_t keyChanged;  // set by every builder; the draw path looks the program up again and clears it
  // The pixel program generator's flags for the program being written.
  uint32_t inputFlags;    // 1 v0 used, 2 v1 used, 4 fog coordinate used
  uint32_t stageEmitted;  // a unit's combiner passes have been written
};

}  // namespace zticd
