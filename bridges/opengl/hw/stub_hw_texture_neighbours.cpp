// Recording stand-in of stub_hw_texture_neighbours.h.
#include "hw/stub_hw_texture_neighbours.h"

namespace zticd {

// Logs pixel-buffer texture fills in a shared list for a test to read; box is dereferenced, so it
// must not be null.
std::vector<HwTextureNeighbourCall> hwTextureNeighbourCalls;
bool hwTextureNeighbourFails = false;

bool hwDrawBufferRectangle(GlContext*, uint32_t buffer, uint32_t offset, uint32_t format, uint32_t type,
                           CilResource* target, uint32_t subresource, const CilBltBox* box) {
  hwTextureNeighbourCalls.push_back({buffer, offset, format, type, target, subresource, *box});
  // The call is recorded before this answer is chosen, so a refused pass still shows up in the
  // list.
  return !hwTextureNeighbourFails;
}

}  // namespace zticd
