// Reading a list's threaded code in tests: its 32-bit payload words and its
// execute-function pointers, which lie at any 4-byte boundary.
#pragma once

#include <cstdint>
#include <cstring>

#include "dlist/dl_execute.h"

namespace zticd_test {

inline uint32_t dlCodeWord(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
inline zticd::DlExecuteProc dlCodePointer(const uint8_t* at) {
  zticd::DlExecuteProc v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace zticd_test
