// CIL format codes 0 to 153: bits per element, class sets and mappings; the
// addressing of elements inside 16 KB tiles; the float, half, normalized and
// integer conversions of clears and copies; and the software float adder of
// the depth-bounds registers. Pure functions of their arguments.
#pragma once

#include <cstdint>

namespace zticd {

constexpr uint32_t kCilFormatCount = 154;

// Layout flags read here.
constexpr uint32_t kCilLayoutTiled = 0x8;
constexpr uint32_t kCilLayoutBlockCompressed = 0x40;
constexpr uint32_t kCilLayoutPacked422 = 0x80;

// Bits per element; 0 for codes outside 0 to 153.
uint32_t cilBitsPerElement(uint32_t format);

bool cilFormatIsBlockCompressed(uint32_t format);
bool cilFormatIsVideo(uint32_t format);
bool cilFormatIsPacked422(uint32_t format);
bool cilFormatIs96Bit(uint32_t format);
bool cilFormatIsClass29(uint32_t format);  // sRGB
bool cilFormatIsClassA(uint32_t format);
bool cilFormatIsClassB(uint32_t format);  // false for class A codes
bool cilFormatIsClassC(uint32_t format);
bool cilFormatIsClassD(uint32_t format);

uint32_t cilDepthStencilClass(uint32_t format);
uint32_t cilStripSrgbFormat(uint32_t format);
uint32_t cilRemapCopyFormat(uint32_t format);
uint32_t cilFormatGroupOf(uint32_t format);

int32_t cilCeilLog2(uint32_t x);
uint32_t cilFloorLog2(uint32_t x);

uint32_t cilTiledOffset(uint32_t y, uint32_t x, uint32_t bitsPerElement, uint32_t pitchInTiles,
                        uint32_t layoutFlags);
// Inverse inside one tile; false for widths without an inverse (4 bits).
bool cilTiledOffsetToXY(uint32_t offset, uint32_t bitsPerElement, uint32_t layoutFlags, uint32_t* x, uint32_t* y);
// Width - 1 and height - 1 of the pixel block that a tiled run from the
// start of a tile covers whose last byte has index byteIndex (0 and 0 for
// pixel sizes without tiling).
void cilTiledBlockExtent(uint32_t byteIndex, uint32_t bitsPerElement, uint32_t layoutFlags, uint32_t* widthMinus1,
                         uint32_t* heightMinus1);
uint32_t cilPixelOffset(uint32_t x, uint32_t y, uint32_t layoutFlags, uint32_t rowPitch, uint32_t sliceRow,
                        uint32_t bitsPerElement, uint32_t pitchInTiles);

uint32_t cilFloatToUnorm24(float x);
uint32_t cilFloatToUnorm16(float x);
// mode 1 unsigned, 0 signed; the fraction flag marks 8 low fraction bits.
uint32_t cilFloatToNorm(float x, uint32_t bits, uint32_t mode, uint32_t fraction);
uint32_t cilFloatToInt32Sat(float x, uint32_t isUnsigned);
uint16_t cilFloatToHalf(float x);
float cilHalfToFloat(uint16_t h);
float cilUnormToFloat(uint32_t value, uint32_t bits, uint32_t fractionBits);
float cilSnormToFloat(uint32_t value, uint32_t bits, uint32_t fractionBits);
float cilBiased20ToFloat(uint32_t value);
// Integer channel types store their integers as raw 32-bit words in the
// output (the clear path hands them on as bit patterns).
void cilConvertClearChannels(const uint32_t* source, float out[4], uint32_t channelType, uint32_t flag);

float cilSoftFloatAdd(float a, float b);
float cilAdjustDepthBoundsMin(float minimum, float maximum);

}  // namespace zticd
