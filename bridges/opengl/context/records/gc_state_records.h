// State records of the GL context's fixed-function groups: the transform
// group with its matrix stacks, the enable flags, and the small records of
// the window-mapping state. The context record (context/gl_context.h) embeds them.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// Classification of a matrix by the operations that built it. From most
// general to most special: 0, 1, 2, 3, 5, 4; every kind but 0 is affine.
enum MatrixKind : uint32_t {
  MK_GENERAL = 0,       // nothing known (loaded matrices, glFrustum)
  MK_AFFINE = 1,        // bottom row 0 0 0 1
  MK_PLANAR = 2,        // affine, z neither mixed into x, y nor fed by them
  MK_AXIS_ALIGNED = 3,  // scale and translation only
  MK_IDENTITY = 4,
  MK_WINDOW_ORTHO = 5,  // orthographic, x and y one to one onto the viewport
};

// A matrix with its kind: 16 floats in GL column-major order (row r,
// column c at 4c + r) followed by the kind word.
struct GcMatrix {
  float m[16];
  uint32_t kind;
};

// One entry of a matrix stack. Each matrix starts on a 16-byte boundary (the
// stacks' blocks are 16-byte aligned), so that its columns are read and
// written as whole aligned 16-byte units and none straddles a cache line.
struct MatrixRecord {
  alignas(16) GcMatrix matrix;
  alignas(16) GcMatrix inverseTranspose;  // valid while inverseStale is 0; kind copies matrix.kind
  alignas(16) GcMatrix composite;         // projection x modelview (modelview entries only)
  alignas(16) GcMatrix scratchInverse;    // written by the fixed-function emulation only
  alignas(16) GcMatrix scratchMatrix;     // likewise
  uint32_t projectionSerial;
  uint8_t inverseStale;
};

struct MatrixStack {
  MatrixRecord* base;  // entry 0
  MatrixRecord* top;   // the current entry
  int32_t depth;       // entries allocated
};

constexpr int kGcTextureMatrixStacks = 8;
constexpr int kGcProgramMatrixStacks = 16;

using GcMatrixCopyProc = void (*)(GcMatrix* out, const GcMatrix* src);
using GcMatrixInvertProc = void (*)(GcMatrix* out, const GcMatrix* src);
using GcMatrixIdentityProc = void (*)(GcMatrix* m);
using GcMatrixMultiplyProc = void (*)(float* out, const float* a, const float* b);
using GcMatrixOp = void (*)(GlContext* gc);

struct TransformState {
  uint32_t matrixMode;
  MatrixStack modelview;
  MatrixStack projection;
  MatrixStack texture[kGcTextureMatrixStacks];
  MatrixStack color;
  MatrixStack program[kGcProgramMatrixStacks];
  uint32_t projectionSerialCounter;
  GcMatrixCopyProc matrixCopy;
  GcMatrixInvertProc matrixInvert;
  GcMatrixIdentityProc matrixIdentity;
  GcMatrixMultiplyProc matrixMultiply;
  GcMatrixOp pushOp;
  GcMatrixOp popOp;
  GcMatrixOp loadIdentityOp;
  uint32_t programMatrixIndex;  // i of GL_MATRIX0_ARB + i while that mode is selected
  // The program-matrix change mask is the dirty state's programMatrixMask.
  // The operand of the last glRotate and the bits of the angle and axis it
  // was built from (valid when rotationCached is 1): programs repeat the same
  // rotation for many objects, and its operand is then built once.
  uint32_t rotationArgs[4];
  uint32_t rotationCached;
  GcMatrix rotationOperand;
};

// Enable flags of one texture unit.
struct TextureUnitEnables {
  uint8_t texGen[4];  // S, T, R, Q
  uint8_t texture1D;
  uint8_t texture2D;
  uint8_t texture3D;
  uint8_t textureCubeMap;
  uint8_t textureRectangle;
  uint8_t spare[3];
  uint32_t enabledTargetKind;  // 0 none, 1 1D, 2 2D, 3 3D, 4 cube map, 5 rectangle
  uint32_t derived[3];         // written by the state validation
};
static_assert(sizeof(TextureUnitEnables) == 28);

constexpr int kGcEnableTextureUnits = 48;
constexpr int kGcGenericAttribs = 16;  // current generic vertex attributes 0-15
constexpr int kGcEnableLights = 32;
constexpr int kGcMapEnables = 9;
constexpr int kGcBlendEnables = 8;

// The enable flags (one byte each, 0 or 1, unless said otherwise).
struct EnableGroup {
  uint8_t normalize;
  uint8_t rescaleNormal;
  uint8_t spare0[2];
  uint32_t clipPlanes;  // bit i: GL_CLIP_PLANE0 + i
  uint8_t lighting;
  uint8_t colorMaterial;
  uint8_t lights[kGcEnableLights];
  uint8_t map1[kGcMapEnables];  // enum - GL_MAP1_COLOR_4
  uint8_t map2[kGcMapEnables];  // enum - GL_MAP2_COLOR_4
  uint8_t autoNormal;
  uint8_t spare1[3];
  TextureUnitEnables units[kGcEnableTextureUnits];
  uint8_t alphaTest;
  uint8_t blend[kGcBlendEnables];  // one per draw buffer
  uint8_t dither;
  uint8_t logicOpActive;
  uint8_t colorLogicOp;
  uint8_t indexLogicOp;
  uint8_t polygonSmooth;
  uint8_t polygonStipple;
  uint8_t cullFace;
  uint8_t polygonOffsetPoint;
  uint8_t polygonOffsetLine;
  uint8_t polygonOffsetFill;
  uint8_t depthTest;
  uint8_t lineSmooth;
  uint8_t lineStippleActive;
  uint8_t lineStipple;
  uint8_t convolution1D;
  uint8_t convolution2D;
  uint8_t separable2D;
  uint8_t multisample;
  uint8_t sampleAlphaToCoverage;
  uint8_t sampleAlphaToOne;
  uint8_t sampleCoverage;
  uint8_t spare2[2];
  uint8_t vertexProgramPointSize;
  uint8_t vertexProgramTwoSide;
  uint8_t spare3[2];
  uint8_t vertexProgram;
  uint8_t vertexShaderExt;
  uint8_t spare4[2];
  uint8_t fragmentProgram;
  uint8_t fragmentShaderAti;
  uint8_t spare5[2];
  uint8_t pointSmooth;
  uint8_t fog;
  uint8_t scissorTest;
  uint8_t stencilTest;
  uint8_t stencilTestTwoSide;
  uint8_t colorSum;
  uint8_t colorTable;
  uint8_t postConvolutionColorTable;
  uint8_t postColorMatrixColorTable;
  uint8_t histogram;
  uint8_t minmax;
  uint8_t depthBoundsTest;
  uint8_t pointSprite;
  uint8_t rasterizerDiscard;
  uint8_t framebufferSrgb;
};

// Bits of pendingFragmentEnables / appliedFragmentEnables.
constexpr uint32_t kGcFragPolygonOffsetFill = 0x1;
constexpr uint32_t kGcFragDepthTest = 0x2;
constexpr uint32_t kGcFragDepthWriteMask = 0x4;
constexpr uint32_t kGcFragLineStipple = 0x8;

// Bits of VertexBatch::pendingStateFlags.
constexpr uint16_t kGcPendingFragmentEnables = 0x1;
constexpr uint16_t kGcPendingCurrentNormal = 0x4;
constexpr uint16_t kGcPendingCurrentColor = 0x8;

// The window clip rectangle derived from the scissor box and the draw
// surface; x1 and y1 are exclusive. Its surface serial is the context's
// surfaceSerial word.
struct ScissorRect {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
};

constexpr int kGcClipPlanes = 6;
constexpr int kGcPolygonStippleBytes = 128;

}  // namespace zticd
