// What the adapter's stream output wrote per sequential draw (base, byte
// offset of the first vertex, vertices of 16 bytes).
#pragma once

#include <cstdint>
#include <vector>

namespace zticd_test {

struct ProbeStreamOutWrite {
  uint32_t base;
  uint32_t offset;
  uint32_t vertices;
};
std::vector<ProbeStreamOutWrite> probeStreamOutWrites();

}  // namespace zticd_test
