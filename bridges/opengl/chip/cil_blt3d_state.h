// The textured-rectangle state of a 3D-engine blit draw: how the copied
// default state image is adapted to one blit (the triangle's vertices and
// texture coordinates, the scissor, the source texture descriptors, the
// target bound as colour or depth target, filter and mip settings, and the
// fill programs' constants). Every routine writes into the image copy by
// dword index and nothing else.
#pragma once

#include <cstdint>

#include "chip/cil_blt.h"

namespace zticd {

// Flag word bits of a blit descriptor (the low 32 bits of `flags`).
enum : uint32_t {
  kCilBltNoColourWrite = 1u << 0,
  kCilBltSkipEdgeFill = 1u << 1,
  kCilBltPendingSync = 1u << 2,
  kCilBltNoImage118Bit = 1u << 3,
  kCilBltFormatsDiffer = 1u << 4,
  kCilBltSrgbAsLinear = 1u << 5,
  kCilBltNoRotatedSwap = 1u << 6,
  kCilBltColourFill = 1u << 11,
  kCilBltPredicated = 1u << 14,
  kCilBltColourFillSimple = 1u << 15,
  kCilBltTwoColours = 1u << 16,
  kCilBltFillRgba8 = 1u << 17,
  kCilBltClip = 1u << 18,
  kCilBltTargetFormatBit9 = 1u << 19,
  kCilBltSwapRotated = 1u << 20,
  kCilBltLookupFill = 1u << 21,
  kCilBltOtherGpu = 1u << 23,
  kCilBltVolumeCentre = 1u << 28,
  kCilBltDepthCopy = 1u << 29,
  kCilBltTargetCleared = 1u << 30,
  kCilBltSolidFill = 1u << 31,
};
// Second flag word bits (the high 32 bits of `flags`).
enum : uint32_t {
  kCilBlt2SecondSize = 1u << 0,
  kCilBlt2AuxPass = 1u << 1,
  kCilBlt2TargetAsTexture = 1u << 2,
  kCilBlt2InlineProgram = 1u << 3,
};
inline uint32_t cilBltFlags(const CilBltDesc* d) { return static_cast<uint32_t>(d->flags); }
inline uint32_t cilBltFlags2(const CilBltDesc* d) { return static_cast<uint32_t>(d->flags >> 32); }
// Rotation 0-8: flag bits 8-10, plus 1 with flag bit 7.
inline uint32_t cilBltRotation(const CilBltDesc* d) {
  const uint32_t f = cilBltFlags(d);
  return ((f >> 8) & 7) + ((f >> 7) & 1);
}

// The most lookup data the image's program write holds: dwords 38-55, in
// whole 8-byte units.
constexpr uint32_t kCilBltLookupMaxBytes = 72;
// Lookup-fill modes 0-5.
constexpr uint32_t kCilBltLookupModes = 6;

int cilBlt3dTexturedRect(uint32_t* image, uint32_t chipClass, const CilBltDesc* workDesc);
void cilBlt3dBaseState(uint32_t* image, uint32_t chipClass, uint32_t inlineProgram);
void cilBlt3dVertices(uint32_t* image, uint32_t chipClass, const CilBltDesc* workDesc);
void cilBlt3dVerticesTwoSources(uint32_t* image, const CilBltDesc* workDesc);
void cilBlt3dVerticesWithTarget(uint32_t* image, const CilBltDesc* workDesc);
void cilBlt3dSurfaceState(const CilBltDesc* workDesc, uint32_t* image, uint32_t chipClass);
void cilBlt3dSecondTexture(uint32_t* image, uint32_t chipClass, const CilBltDesc* workDesc);
void cilBlt3dTargetAsTexture(uint32_t* image, uint32_t chipClass, const CilBltDesc* workDesc);
void cilBlt3dFillByFormat(uint32_t* image, const CilBltDesc* workDesc);
void cilBlt3dFillRgba8(uint32_t* image, const CilBltDesc* workDesc);
void cilBlt3dFillTwoColours(uint32_t* image, uint32_t chipClass, const CilBltDesc* workDesc);
void cilBlt3dFillLookup(uint32_t* image, const CilBltDesc* workDesc);

// The four texture-descriptor dwords of a resource's subresource sampled as
// `format`; second: the forced 2D form of a second texture.
void cilBlt3dTextureDescriptor(const CilResource* resource, uint32_t subresource, uint32_t format,
                               const CilBltDesc* workDesc, uint32_t chipClass, bool second, uint32_t td[4]);
// The blit's format class of a sampling format (0, 1 or 2) and the two-bit
// value dword 280 takes for it.
uint32_t cilBlt3dFormatClass(uint32_t format);
uint32_t cilBlt3dSamplerClass(uint32_t format);

}  // namespace zticd
