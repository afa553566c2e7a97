// The 4x4 block codec of the DXT, LATC and RGTC layouts: one decoder and one
// encoder per block family, the colour fitter with its endpoint quantiser
// and single-colour tables, and the interpolated one-channel fitter.
//
// Every fit keeps its working values in storage of its own call, so encodes
// may run on several threads at once; the single-colour tables are built
// once, on first use, safely from any thread.
#pragma once

#include <cstdint>

namespace zticd {

// Decoders: one block (8 or 16 bytes, any alignment) to a packed row-major
// 4x4 texel array (48 bytes RGB, 64 RGBA, 16 one-channel, 32 two-channel).
void dxtDecodeDxt1RgbBlock(const uint8_t* block, uint8_t* out);
void dxtDecodeDxt1RgbaBlock(const uint8_t* block, uint8_t* out);
void dxtDecodeDxt3Block(const uint8_t* block, uint8_t* out);
void dxtDecodeDxt5Block(const uint8_t* block, uint8_t* out);
void dxtDecodeOneChannelBlock(const uint8_t* block, uint8_t* out);
void dxtDecodeSignedOneChannelBlock(const uint8_t* block, uint8_t* out);
void dxtDecodeTwoChannelBlock(const uint8_t* block, uint8_t* out);
void dxtDecodeSignedTwoChannelBlock(const uint8_t* block, uint8_t* out);

// Encoders: a row-major 4x4 block of source texels (3 bytes RGB, 4 RGBA, 1
// or 2 level bytes) of which columns 0..validWidth-1 (1-4) are the image's,
// to one 8- or 16-byte block.
void dxtEncodeDxt1RgbBlock(const uint8_t* src, int32_t validWidth, uint8_t* out);
void dxtEncodeDxt1RgbaBlock(const uint8_t* src, int32_t validWidth, uint8_t* out);
void dxtEncodeDxt3Block(const uint8_t* src, int32_t validWidth, uint8_t* out);
void dxtEncodeDxt5Block(const uint8_t* src, int32_t validWidth, uint8_t* out);
// The colour half of a DXT3 or DXT5 block (RGBA source, alpha ignored),
// always in the four-colour arrangement that those layouts are read in.
void dxtEncodeColorBlock(const uint8_t* src, int32_t validWidth, uint8_t* out);
void dxtEncodeOneChannelBlock(const uint8_t* src, int32_t validWidth, uint8_t* out);
void dxtEncodeSignedOneChannelBlock(const uint8_t* src, int32_t validWidth, uint8_t* out);
void dxtEncodeTwoChannelBlock(const uint8_t* src, int32_t validWidth, uint8_t* out);
void dxtEncodeSignedTwoChannelBlock(const uint8_t* src, int32_t validWidth, uint8_t* out);

// Red, green and blue weights of the colour fit's error measure.
extern const float dxtChannelWeights[3];

// What the encoders hand to the colour fitter; zeroed, then filled.
struct DxtColorFit {
  int32_t count;          // points, 0-16
  float points[16][3];    // red, green, blue in [0, 1]
  float weights[3];
  int32_t paletteSize;    // 4: either arrangement; 3: the three-colour one
  int32_t mode;           // out: 3 three-colour, 4 four-colour
  int32_t endpoint0[3];   // out: 5:6:5 fields
  int32_t endpoint1[3];
  int32_t index[16];      // out: block-order palette index per point
  int32_t fourColorOnly;  // non-zero: the result must be four-colour (DXT3, DXT5)
};

// Working values of one colour fit (double precision, weighted units).
struct DxtColorWork {
  int32_t n;
  double W[3];
  double P[16][3];  // weighted points
  double M[3];      // their mean
  double Q[16][3];  // centred points
  double lo[3], hi[3];
  double t[16];     // projections on the axis
  int32_t level[16];
  int32_t counts[4];
  double E0[3], E1[3];
  // Sums of the last refit.
  double S1, S2, V[3], D, num, den;
  // The bounded refit's per-channel sums and residual.
  double sumAA, sumAB, sumBB, sumAX[3], sumBX[3], sumXX[3], residual;
};

void dxtFitColorBlock(DxtColorFit* fit);
void dxtPrincipalAxis(const DxtColorWork* w, double axis[3]);
void dxtFitColorLine(DxtColorWork* w, int32_t* K, double axis[3]);
void dxtFitColorLineBounded(DxtColorWork* w, int32_t* K, double axis[3]);

// Endpoint quantisation: levels 0..mode-1 along the line in, 5:6:5
// endpoints and block-order indices out.
void dxtQuantizeColorEndpoints(const DxtColorWork* w, int32_t* mode, int32_t paletteSize, bool fourColorOnly,
                               const double e0[3], const double e1[3], int32_t endpoint0[3], int32_t endpoint1[3],
                               int32_t* indices);
// Rounds one endpoint pair (weighted units) in arrangement 3 or 4; indices
// in block order in and out. Returns the weighted squared error.
double dxtRoundColorEndpoints(const DxtColorWork* w, const double e0[3], const double e1[3], int32_t arrangement,
                              int32_t endpoint0[3], int32_t endpoint1[3], int32_t* indices);
// Encodes points that are all one colour (the first point's).
double dxtFitSingleColor(const DxtColorWork* w, int32_t paletteSize, bool fourColorOnly, int32_t* mode,
                         int32_t endpoint0[3], int32_t endpoint1[3], int32_t* indices);

// One entry of the single-colour tables: the endpoints (as 8-bit grid
// values q << (8 - bits)) whose palette slot gives a target value.
struct DxtSingleColorEntry {
  uint8_t valid;
  uint8_t first;
  uint8_t second;
};
// [target value][channel][slot]; slot 0 the first endpoint, 1 the
// midpoint, 2 one third of the way from the second endpoint.
struct DxtSingleColorTable {
  DxtSingleColorEntry entry[256][3][3];
};
const DxtSingleColorTable& dxtSingleColorTable();

// What the encoders hand to the level fitter; zeroed, then filled.
struct DxtAlphaFit {
  int32_t count;       // values, 0-16
  float values[16];    // [0, 1], or [-1, 1] for signed channels
  int32_t mode;        // out: 8 or 6 levels
  int32_t endpoint0;   // out: 0-255, or -128..127
  int32_t endpoint1;
  int32_t index[16];   // out: block-order index per value
};

// Fits levelCount (8 or 6) evenly spaced levels to the values; returns the
// squared error in 8-bit units.
double dxtFitAlphaLevels(int32_t levelCount, int32_t count, const double* values, int32_t* endpoint0,
                         int32_t* endpoint1, int32_t* indices);
void dxtFitAlphaBlock(DxtAlphaFit* fit);
void dxtFitSignedAlphaBlock(DxtAlphaFit* fit);

}  // namespace zticd
