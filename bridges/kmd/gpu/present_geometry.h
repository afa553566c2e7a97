// Geometry for the 3D presents and the cursor: which regions of an input
// surface a present effect reads (one, or two for the split layouts of
// packed-pixel monitors), which rectangle of the output it writes, the
// effect's shader constants, the orientation remapping for rotated screens,
// and the cursor's clip, 2D copy and 3D blend.
#pragma once

#include <cstdint>

#include "gpu/blit_builder.h"

// A rectangle with its two trailing words: 0 and the present flag.
struct PresentRect {
  int32_t left, top, right, bottom;
  uint32_t zero;
  uint32_t present;
};

struct PresentConstants {
  uint32_t words[16];  // floats and integers by effect
};

struct PresentGeometry {
  uint32_t inputBitsPerPixel;
  uint32_t inputWidth, inputHeight;
  uint32_t outputWidth, outputHeight;
  uint16_t resultKind;
  uint16_t orientationA, orientationB;
  uint16_t constantSize;
  uint32_t mirrorBits;
  PresentConstants* constants;
  PresentRect rectA;
  PresentRect rectB;
  PresentRect output;
  uint16_t passFlags;
};

// The present's effect request (the fields read here).
struct PresentEffectRequest {
  uint32_t operation;  // 1-8
  uint32_t flags;      // bit 0 filtered, bits 1-2 mirror, bit 3 (type 5) ten-bit scale
  uint32_t orientation;
  uint32_t type;
  uint32_t layoutCode;
  uint32_t flip;
  int32_t dirty[4];  // left, top, right, bottom
  const void* table;
  uint32_t further[3];
};

uint32_t ZtgmSetupPresentEffect(const PresentEffectRequest* request, PresentGeometry* g);
void ZtgmRemapPresentOrientation(PresentEffectRequest* request, uint32_t rotation);
uint32_t ZtgmSplitPackedPixelRects(PresentGeometry* g, uint32_t layoutCode);
uint32_t ZtgmSplitPackedPixelDirtyRect(const PresentEffectRequest* request, PresentGeometry* g, uint32_t layoutCode,
                                       uint32_t rotationKind);
uint32_t ZtgmRotatedPresentRects(const int32_t* dirty, PresentGeometry* g, uint32_t rotationKind);
uint32_t ZtgmInterleavedPresentRects(const PresentEffectRequest* request, PresentGeometry* g, uint32_t thirds);
uint32_t ZtgmInterleavedFullRects(PresentGeometry* g, uint32_t thirds);
uint32_t ZtgmIdentityPresentRects(PresentGeometry* g);

// ---------------------------------------------------------------- cursor
struct CursorSurfaceDesc {
  uint32_t width, height, pitch, tilePitch, pixelPitch, rows;
  uint32_t tiled;
  uint32_t kind;
  uint32_t format;
  BlitSurface* surface;
};

constexpr uint32_t kCursorSave = 0;
constexpr uint32_t kCursorDraw = 1;
constexpr uint32_t kCursorRestore = 2;
constexpr uint32_t kCursorAlpha3D = 1;
constexpr uint32_t kCursorCopy2D = 4;
constexpr uint32_t kCursorSize = 64;

struct CursorRecord {
  int32_t sourceX, sourceY;
  uint32_t width, height;
  int32_t targetLeft, targetTop, targetRight, targetBottom;
  CursorSurfaceDesc* source;
  CursorSurfaceDesc* target;
  uint32_t operation;
  uint32_t screenWidth, screenHeight;
  int32_t cursorX, cursorY;
  uint32_t cursorType;
  uint32_t chipId;
  uint8_t* output;
  uint32_t flags;
};

uint32_t ZtgmSetupCursorSurface(CursorSurfaceDesc* desc);
uint32_t ZtgmClipCursorRect(CursorRecord* cursor);
uint32_t ZtgmBuildCursorOperation(CursorRecord* cursor);
void ZtgmBuildCursorCopy(uint32_t* commands, const CursorRecord* cursor);
void ZtgmBuildCursorBlit(uint32_t* program, CursorRecord* cursor);
uint32_t ZtgmCursorCommandSize(uint32_t kind);
