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
};

}  // namespace zticd
