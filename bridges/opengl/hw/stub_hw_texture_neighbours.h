// Stand-in for what texture uploads call in a module not built yet: the
// 3D-engine pass of the pixel-buffer transfers that fills a texture
// subresource from a pixel unpack buffer. It records its calls; the later
// module replaces it by deleting it here.
#pragma once

#include <cstdint>
#include <vector>

#include "cil/cil_blt.h"

namespace zticd {

struct CilResource;
struct GlContext;

struct HwTextureNeighbourCall {
  uint32_t buffer;  // the unpack buffer's name
  uint32_t offset;
  uint32_t format;  // the level's source format and type words
  uint32_t type;
  CilResource* target;
  uint32_t subresource;
  CilBltBox box;
};
extern std::vector<HwTextureNeighbourCall> hwTextureNeighbourCalls;
extern bool hwTextureNeighbourFails;  // the pass answers false

bool hwDrawBufferRectangle(GlContext* gc, uint32_t buffer, uint32_t offset, uint32_t format, uint32_t type,
                           CilResource* target, uint32_t subresource, const CilBltBox* box);

}  // namespace zticd
