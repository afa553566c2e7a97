#include "hw_stream_output_probe.h"

#include "adapter_control.h"

namespace zticd_test {

std::vector<ProbeStreamOutWrite> probeStreamOutWrites() {
  std::vector<ProbeStreamOutWrite> out;
  for (const ztplat::AdapterStreamOutWrite& w : ztplat::adapterStreamOutWrites(ztplat::adapterDefault()))
    out.push_back({w.base, w.offset, w.vertices});
  return out;
}

}  // namespace zticd_test
