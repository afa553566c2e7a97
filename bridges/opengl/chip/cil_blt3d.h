// The 3D-engine blit: the steps of cilBlt3d (cil_blt.h) and of each of its
// draws, for the blit's own files and its tests.
#pragma once

#include <cstdint>

#include <windows.h>

#include "chip/cil_blt.h"
#include "chip/cil_blt3d_state.h"

namespace zticd {

// Dwords one draw reserves when it writes in space of its own.
constexpr uint32_t kCilBlt3dDrawDwords = 979;
// Bytes of the device's blit buffer, and the offsets the draw references.
constexpr uint32_t kCilBlitBufferBytes = 20480;
enum : uint32_t {
  kCilBlitVertices = 0,
  kCilBlitConstants = 0x100,
  kCilBlitCopy = 0x200,
  kCilBlitColourFill = 0x300,
  kCilBlitColourFill14 = 0x308,
  kCilBlitFillConstantA = 0x368,
  kCilBlitFillConstantA14 = 0x370,
  kCilBlitFillConstantB = 0x398,
  kCilBlitFillConstantB14 = 0x3A0,
  kCilBlitCopyThreaded = 0x500,
  kCilBlitScratch = 0x700,
  kCilBlitTwoTextures = 0x1200,
  kCilBlitTwoTexturesConstants = 0x1300,
  kCilBlitSpecialLayout = 0x3100,
  kCilBlitDepthCopy = 0x3200,
  kCilBlitClearedTarget = 0x3300,
  kCilBlitSolidFill = 0x3400,
};

HRESULT cilBlt3dPrepare(const CilBltDesc* desc, CilDevice* device, CilBltDesc* workDesc, uint32_t bypassOk);
void cilBlt3dSliceRects(CilBltDesc* workDesc, const CilBltDesc* desc);
HRESULT cilBlt3dFinish(const CilBltDesc* desc, CilDevice* device, CilBltDesc* workDesc);
HRESULT cilBlt3dPadEdges(const CilBltDesc* desc, CilDevice* device, CilBltDesc* workDesc);
void cilBlt3dInlineProgramRefs(uint32_t* image, CilDevice* device);
void cilBlt3dClass14Refs(uint32_t* image, CilDevice* device, const CilBltDesc* workDesc);
// The blit-buffer offset of the pixel program a draw uses.
uint32_t cilBlt3dProgram(const CilDevice* device, const CilBltDesc* workDesc);

// The format blit table: whether the 3D engine renders a format, and the
// format a plain copy of it uses.
bool cilBlt3dRenderable(uint32_t format);
uint32_t cilBlt3dCopyFormat(uint32_t format);

}  // namespace zticd
