// Sizes of the imaging records' storage.
#include "pixel/imaging_records.h"

namespace zticd {

uint32_t pxFilterStorageBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 16u;
  return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

}  // namespace zticd
