// Stand-in for the state queries' value converter until the query module
// lands: float sources only, to float, double or integer (rounded half away
// from zero); counts its calls.
#include <cstring>

#include "glcore/stub_state_neighbours.h"

namespace zticd {

int32_t gcConvertQueryValuesCalls = 0;

void gcConvertQueryValues(const void* source, void* out, uint32_t sourceKind, int32_t count, uint32_t outputType) {
  ++gcConvertQueryValuesCalls;
  if (sourceKind != kGcQuerySourceFloat) return;
  const float* in = static_cast<const float*>(source);
  for (int32_t i = 0; i < count; ++i) {
    const float x = in[i];
    switch (outputType) {
      case kGcQueryOutputFloat:
        static_cast<float*>(out)[i] = x;
        break;
      case kGcQueryOutputDouble:
        static_cast<double*>(out)[i] = x;
        break;
      case kGcQueryOutputInteger:
        static_cast<int32_t*>(out)[i] = static_cast<int32_t>(x >= 0.0f ? x + 0.5f : x - 0.5f);
        break;
      default:
        static_cast<unsigned char*>(out)[i] = x != 0.0f || x != x ? 1 : 0;
        break;
    }
  }
}

}  // namespace zticd
