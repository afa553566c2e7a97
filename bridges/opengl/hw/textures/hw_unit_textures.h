// What the dirty-state mapping reads of a texture unit: the unit's own state
// and, for the texture in effect on it, the object's parameters and base
// level with its chip resource and default view. gcTextureUnitState fills
// the context's records from the GL state each time it is asked.
#pragma once

#include <cstdint>

namespace zticd {

struct CilResource;
struct CilViewDesc;
struct GlContext;
struct TextureObject;

struct HwBoundTexture {
  uint32_t targetKind;    // 1 1D, 2 2D, 3 3D, 4 cube map, 5 rectangle, 6 1D array, 7 2D array, 8 buffer
  uint32_t formatInfoId;  // TextureFormatInfo id of the base level
  uint32_t baseFormat;    // base internal format of the base level
  uint32_t width;
  uint32_t height;
  uint32_t wrap[3];       // S, T, R
  uint32_t minFilter;
  uint32_t magFilter;
  float borderColor[4];
  float minLod;
  float maxLod;
  int32_t baseLevel;
  int32_t maxLevel;
  float maxAnisotropy;
  uint32_t depthMode;
  uint32_t compareMode;
  uint32_t compareFunc;
  float compareFailValue;
  float lodBias;
  uint8_t hasMipmaps;
  const void* formatHandler;  // the fixed-function emulation's handler; null: none yet
  CilResource* resource;      // null until the texture is made resident
  CilViewDesc* defaultView;
  TextureObject* object;      // what a binding makes resident
};

struct HwTextureUnitState {
  HwBoundTexture* texture;  // null: nothing in effect on the unit
  float lodBias;
  uint8_t coordReplace;
  uint32_t envMode;
  float envColor[4];
};

// The state of texture unit u (below the GL state's unit count), or null.
HwTextureUnitState* gcTextureUnitState(GlContext* gc, uint32_t unit);

}  // namespace zticd
