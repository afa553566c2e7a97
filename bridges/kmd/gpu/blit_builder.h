// The kernel's 3D-engine blit builder: a request turns into a self-contained
// 371-dword command program (a fixed template of register writes, the three
// vertices of one screen-covering triangle, texture and render-target state,
// optional colour, blend and pixel-program state). Callers patch surface
// addresses through the program's index table and copy the program into a
// DMA buffer or the ring.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

constexpr uint32_t kBlitProgramBytes = 1484;
constexpr uint32_t kBlitProgramDwords = kBlitProgramBytes / 4;
constexpr uint32_t kBlitIndexEntries = 86;
// The program and its index table, as callers keep them.
constexpr uint32_t kBlitWorkAreaBytes = kBlitProgramBytes + kBlitIndexEntries * 4;

// Request flags.
constexpr uint32_t kBlitSourceTiled = 0x1;
constexpr uint32_t kBlitTargetTiled = 0x2;
constexpr uint32_t kBlitColourConstant = 0x4;
constexpr uint32_t kBlitRotationShift = 3;
constexpr uint32_t kBlitRotationMask = 0x38;
constexpr uint32_t kBlitKeepTargetSize = 0x40;
constexpr uint32_t kBlitBlend = 0x80;
constexpr uint32_t kBlitBlendConstants = 0x100;
constexpr uint32_t kBlitAllChannels = 0x200;
constexpr uint32_t kBlitNoFilter = 0x400;
constexpr uint32_t kBlitScissorClip = 0x800;
constexpr uint32_t kBlitKeepTargetSizeToo = 0x1000;
constexpr uint32_t kBlitGammaTarget = 0x2000;
constexpr uint32_t kBlitPixelProgram = 0x4000;
constexpr uint32_t kBlitAlternateLayout = 0x8000;

struct BlitRect {
  int32_t left, top, right, bottom;
};

// Filled by the caller after zeroing the whole record.
struct BlitRequest {
  uint32_t sourceWidth;
  uint32_t sourceHeight;
  uint32_t sourcePitch;
  uint32_t sourceTilePitch;
  uint32_t sourcePixelPitch;
  uint32_t sourceRows;
  uint32_t targetWidth;
  uint32_t targetHeight;
  uint32_t targetPitch;
  uint32_t targetTilePitch;
  uint32_t targetPixelPitch;
  uint32_t targetRows;
  uint32_t sourceFormat;  // 29 is taken as 28
  uint32_t reserved0;
  uint32_t targetFormat;
  BlitRect sourceRect;
  uint32_t sourceExtra[2];
  BlitRect secondRect;  // with kBlitPixelProgram and program index 0
  uint32_t secondExtra[2];
  BlitRect targetRect;
  uint32_t targetExtra[2];
  BlitRect clipRect;  // with kBlitScissorClip
  uint32_t furtherWords[2];
  // 0xAARRGGBB; with kBlitPixelProgram: low half the program index (0-6),
  // high half the first texture coordinates' orientation (0-3).
  uint32_t colour;
  // 0xAARRGGBB; with kBlitPixelProgram: low half the second coordinates'
  // orientation, high half the byte count of the constant block.
  uint32_t blendColour;
  uint32_t reserved1;
  const void* constants;
  uint32_t flags;
};

// A two-dimensional texture of one level.
struct BlitLevel {
  uint32_t width;
  uint32_t height;
  uint32_t rowBytes;
  uint32_t pitch;
  uint32_t size;
  uint32_t sizeUnits;  // 16 KB units when tiled, 64-byte units when linear
  uint32_t tilePitch;
  uint32_t pixelPitch;
};
struct BlitSurface {
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t format;
  uint32_t bitsPerPixel;
  uint32_t gamma;
  uint32_t tiled;
  BlitLevel level;
};

// Descriptor flags.
constexpr uint32_t kBlitDescKeepSize = 0x40;
constexpr uint32_t kBlitDescRotationShift = 8;
constexpr uint32_t kBlitDescColour = 0x800;
constexpr uint32_t kBlitDescBlend = 0x8000;
constexpr uint32_t kBlitDescBlendConstants = 0x10000;
constexpr uint32_t kBlitDescAllChannels = 0x20000;
constexpr uint32_t kBlitDescClip = 0x40000;
constexpr uint32_t kBlitDescGamma = 0x80000;
constexpr uint32_t kBlitDescNoFilter = 0x100000;
constexpr uint32_t kBlitDescPixelProgram = 0x200000;
// Second flag word.
constexpr uint32_t kBlitDesc2Cursor = 0x4;
constexpr uint32_t kBlitDesc2Alternate = 0x8;

struct BlitDescriptor {
  const BlitSurface* source;
  const BlitSurface* second;  // or null
  const BlitSurface* target;
  uint32_t sourceLevel;
  uint32_t targetLevel;
  BlitRect sourceRect;
  uint32_t sourceExtra[2];
  BlitRect secondRect;
  uint32_t secondExtra[2];
  BlitRect targetRect;
  uint32_t targetExtra[2];
  BlitRect clipRect;
  uint32_t furtherWords[2];
  uint32_t flags;
  uint32_t flags2;
  uint32_t sourceFormat;
  uint32_t targetFormat;
  uint32_t colour;
  uint32_t blendColour;
  const void* constants;
};

// Program dwords that callers and tests name.
constexpr uint32_t kBlitVertexHeader = 10;
constexpr uint32_t kBlitVertexData = 12;
constexpr uint32_t kBlitConstantHeader = 36;
constexpr uint32_t kBlitConstantData = 38;
constexpr uint32_t kBlitDraw = 342;

void ZtgmInitBlitProgram(uint32_t chipId, uint32_t* program);
void ZtgmGetBlitProgramIndex(uint32_t* table);
uint32_t ZtgmBlitProgramSize();
void ZtgmBuild3DBlit(const BlitRequest* request, uint32_t chipId, uint8_t** program);
void ZtgmBuildBlitFromDescriptor(uint32_t chipId, const BlitDescriptor* descriptor, uint32_t* program);
// 1 or 2 for the two classes of format codes, else 0.
uint32_t ZtgmFormatClass(uint32_t format);
// The formats whose reads are gamma-corrected.
BOOLEAN ZtgmIsGammaFormat(uint32_t format);
// A surface record of one level (bits per pixel from the format table).
void ZtgmFillBlitSurface(BlitSurface* s, uint32_t width, uint32_t height, uint32_t pitch, uint32_t tilePitch,
                         uint32_t pixelPitch, uint32_t rows, uint32_t format, uint32_t tiled);
