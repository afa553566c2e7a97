// Views of a resource: render-target views with their ready-made block of
// register-write packets, and the view-format tables (bits per pixel, format
// class, sRGB formats, sample patterns) that the rendering layer consults.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

enum : uint32_t { kCilViewRenderTarget = 1, kCilViewDepthStencil = 2, kCilViewTexture = 3 };

// Request modes of the builders: the back end's views, the 3D-engine blit's
// temporary views and resource creation.
constexpr uint32_t kCilViewModeBackEnd = 0x40000;
constexpr uint32_t kCilViewModeBlit = 0x90001;
constexpr uint32_t kCilViewModeCreate = 0xa0000;

// Dwords of the flags word and the body per kind.
constexpr uint32_t kCilRenderTargetViewDwords = 74;
constexpr uint32_t kCilDepthStencilViewDwords = 77;
constexpr uint32_t kCilTextureViewDwords = 13;

struct CilViewDesc {
  uint32_t kind;
  CilResource* resource;
  uint32_t dimension;    // 1 1D, 2 2D, 3 2D array or multisample, 4 volume, 5 cube
  uint32_t subresource;  // mip level + array slice x mip count
  uint32_t firstSlice;   // first depth slice (volume views)
  uint32_t mipCount;
  uint32_t sliceCount;
  uint32_t width1D;
  uint32_t format;
  // The flags word and the body: words[0] is the flags word.
  uint32_t words[kCilDepthStencilViewDwords];
};

struct CilViewRequest {
  uint32_t mode;
  uint32_t subMode;
  CilViewDesc* view;
};

// Positions of the render-target view's ready-made values (dwords from the
// flags word).
enum : uint32_t {
  kCilRtvAddress = 8,       // 0x587c
  kCilRtvPitch = 10,        // 0x589c
  kCilRtvFormat = 12,       // 0x59a4 value (mask at 13)
  kCilRtvPlacement = 15,    // 0x59c4
  kCilRtvSize = 17,         // 0x59e4
  kCilRtvAuxAddress = 19,   // 0x58bc
  kCilRtvAuxPlacement = 21, // 0x58dc
  kCilRtvAuxSize = 23,      // 0x58fc
  kCilRtvSteps8 = 24,       // the 46 dwords the back end copies
  kCilRtvBorder = 70,       // 0x591c, 0x5920
  kCilRtvFiveEightZeroFour = 46,  // 0x5804 value (mask at 47)
};

// Positions of the depth-stencil view's ready-made values.
enum : uint32_t {
  kCilDsvAux = 10,          // 0x181c, two values
  kCilDsvEncoding = 16,     // 0x1c18
  kCilDsvLayout = 18,       // 0x1c28 value (mask at 19)
  kCilDsvDepth = 21,        // 0x1c2c, three values
  kCilDsvDepthState = 25,   // 0x1c40 value (mask at 26)
  kCilDsvStencil = 28,      // 0x1c1c
  kCilDsvStencilLayout = 30,  // 0x1c20 value (mask at 31)
  kCilDsvStencilPlace = 33, // 0x1c24
  kCilDsvSteps2 = 4,        // the 73 dwords the back end copies
};
// The texture view's descriptor words.
enum : uint32_t { kCilTexA = 9, kCilTexW = 10, kCilTexD = 11, kCilTexE = 12 };

// Clear the flags word and the body and fill them; return 0.
HRESULT cilBuildRenderTargetView(CilDevice* device, const CilViewRequest* request);
HRESULT cilBuildDepthStencilView(CilDevice* device, const CilViewRequest* request);
// A temporary depth-stencil view of subresource n of r over `slices`
// slices (one mip level, r's format; 3D dimension code for arrays, 2
// otherwise), built in *view.
void cilBuildTemporaryDepthView(CilDevice* device, CilResource* r, uint32_t n, uint32_t slices, CilViewDesc* view);
HRESULT cilBuildShaderResourceView(CilDevice* device, const CilViewRequest* request);
// Depth and stencil surfaces of a resource as the views and the depth
// target builders read them: the depth surface, the stencil surface, the
// first-level companion; paired surfaces are replaced by their shadows.
struct CilDepthSurfaces {
  const CilResource* depth;
  const CilResource* stencil;
  const CilResource* companion;
  bool paired;
};
CilDepthSurfaces cilDepthSurfacesOf(const CilResource* resource);
// The companion mode of a surface (7: none) and the sample-pattern index.
uint32_t cilColourModeOf(const CilResource* resource);
uint32_t cilDepthModeOf(const CilResource* resource);
uint32_t cilSampleIndexOf(const CilResource* resource);

// View-format tables.
extern const uint8_t kCilViewBitsPerPixel[kCilFormatCount];
// 0, 1 or 2.
uint32_t cilFormatClass(uint32_t format);
// The sample-pattern index by multisample mode 0-8 (paired surfaces).
extern const uint8_t kCilSampleModeIndex[9];
// Pattern word P and pattern pair Q by index 0-7; set B differs from set A
// at index 1 only. Set A is for chip class 14 and requests of mode 0xa0000
// with sub-mode 11.
extern const uint32_t kCilSamplePatternA[8];
extern const uint32_t kCilSamplePairA[8][2];
constexpr uint32_t kCilSamplePatternB1 = 0xe6ae622a;
constexpr uint32_t kCilSamplePairB1[2] = {0x0001b288, 0x00003104};

// Masked register writes carry (value, mask) pairs.
constexpr uint32_t cilRegHeader(uint32_t address, uint32_t count = 1) {
  return 0x24000000u | (count - 1) << 16 | address;
}
constexpr uint32_t cilMaskedHeader(uint32_t address) { return 0x25000001u | address; }

}  // namespace zticd
