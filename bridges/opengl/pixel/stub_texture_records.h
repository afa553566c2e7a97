// Stand-ins for the texture records of the GL objects, which are not built
// yet: the fields of a texture level and a texture object that the texel
// fetches read, under the names and in the order the GL objects give them,
// and the shared do-nothing routine of the dispatch tables that serves as
// the bordered fetch of the block layouts. They go when their owners land.
#pragma once

#include <cstdint>

namespace zticd {

struct TextureFormatInfo;
struct TextureLevel;
struct TextureObject;

// Reads one texel at (z, y, x) of a level and writes it as four bytes
// red, green, blue, alpha.
using TexelFetchFn = void (*)(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y,
                              int32_t x, uint8_t* texel);

struct TextureLevel {
  const uint8_t* storage;  // first stored byte, border included
  int32_t width;           // sizes with the border
  int32_t height;
  int32_t depth;
  int32_t sliceTexels;     // texels of one stored 2D slice, border included
  int32_t innerWidth;      // sizes without the border
  int32_t innerHeight;
  int32_t innerDepth;
  int32_t log2Width;       // floor(log2) of the inner sizes, 0 below 2
  int32_t log2Height;
  int32_t log2Depth;
  int32_t border;          // 0 or 1
  const TextureFormatInfo* formatInfo;
  TexelFetchFn fetch;
};

struct TextureParams {
  float borderColor[4];  // red, green, blue, alpha, each in [0, 1]
};

// Target kinds the fetches tell apart.
constexpr int32_t kTextureKind1D = 0;
constexpr int32_t kTextureKind2D = 1;
constexpr int32_t kTextureKind3D = 2;
constexpr int32_t kTextureKindCubeMap = 3;

struct TextureObject {
  int32_t targetKind;
  TextureParams params;
};

// Returns at once and touches nothing.
void nopArgBytes24(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y, int32_t x,
                   uint8_t* texel);

}  // namespace zticd
