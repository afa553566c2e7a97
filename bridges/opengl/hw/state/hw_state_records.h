// Records of the back end's hardware-side state: the hardware dirty words
// (one per register group, each cleared by the emitter that consumes it),
// the output-state key, the pixel-shader variant key, the stage control
// words, the per-unit sampler records, the user clip planes and the
// fixed-function key bits that state validation sets itself.
#pragma once

#include <cstdint>

namespace zticd {

constexpr int kHwTextureUnits = 48;  // texture units the GL state has
constexpr int kHwColorTargets = 8;
constexpr int kHwClipPlanes = 6;
constexpr int kHwFixedFunctionUnits = 8;

// The hardware dirty words, in their order. hwInvalidateHardwareState sets
// them all at once (every texture unit the GL has in the unit masks).
struct GlDirtyState {
  uint32_t vertexInputDirty;      // input elements
  uint16_t vertexStreamDirty[4];  // stream buffers, offsets, strides; index buffer
  uint32_t vertexStageDirty;      // 16 + 16 bits
  uint32_t geometryStageDirty;    // 16 + 16 bits; bit 4 rasterizer discard
  uint32_t rasterDirty;
  uint32_t pixelStageDirty;       // 16 + 16 bits; bit 4 rectangle-texture scale constants
  uint16_t stageSetDirty;         // presence of the shader stages of a draw
  uint16_t pad0;
  uint64_t textureViewDirty;      // bit u: texture unit u
  uint64_t samplerDirty;
  uint64_t borderColorDirty;
  uint64_t coordReplaceDirty;
  uint32_t outputDirty;           // byte 0 multisample, byte 1 blend, bits 16-31 tests and masks
  uint32_t renderTargetDirty;     // byte 0 bindings, byte 1 write bits, byte 2 bit 0 size,
                                  // bit 1 the format words' channel masks
  uint32_t drawStateDirty;
  uint8_t constantReemit;         // bit 0 point size, bits 1-6 clip planes 0-5
  uint8_t pad1[3];
};
static_assert(sizeof(GlDirtyState) == 80, "the dirty block is 80 bytes");

// rasterDirty bits set by the mapping beyond the shifted GL raster word.
constexpr uint32_t kHwRasterPolygonStipple = 1u << 10;
constexpr uint32_t kHwRasterMultisample = 1u << 11;
constexpr uint32_t kHwRasterLineSmooth = 1u << 12;
constexpr uint32_t kHwRasterLineStipple = 1u << 14;
constexpr uint32_t kHwRasterShadeModel = 1u << 15;
constexpr uint32_t kHwRasterPointSmooth = 1u << 16;
constexpr uint32_t kHwRasterViewport = 1u << 19;
constexpr uint32_t kHwRasterDepthRange = 1u << 20;
constexpr uint32_t kHwRasterPointSprite = 1u << 21;
constexpr uint32_t kHwRasterScissor = 1u << 23;
// drawStateDirty bits.
constexpr uint32_t kHwDrawStatePixelVariant = 1u << 1;
constexpr uint32_t kHwDrawStateOutputImage = 1u << 7;
constexpr uint32_t kHwDrawStateOutputModeA = 1u << 8;
constexpr uint32_t kHwDrawStateOutputModeB = 1u << 9;
// encoderDirty (HwContext::drawEncoderDirty) bits the mapping sets.
constexpr uint32_t kHwEncoderPrimitive = 0x2;
constexpr uint32_t kHwEncoderTransform = 0x4;
constexpr uint32_t kHwEncoderFaces = 0x8;
// Stage control change bits.
constexpr uint32_t kHwVertexChangeClipPlanes = 0x1;
constexpr uint32_t kHwVertexChangePoints = 0x2;
constexpr uint32_t kHwVertexChangeDepthReversed = 0x1000;
constexpr uint32_t kHwVertexChangeProgramPointSize = 0x2000;  // GL_VERTEX_PROGRAM_POINT_SIZE (control bit 12)
constexpr uint32_t kHwPixelChangePoints = 0x1;
constexpr uint32_t kHwPixelChangeLineSmooth = 0x2;
constexpr uint32_t kHwPixelChangeLineStipple = 0x10;
constexpr uint32_t kHwPixelChangeShading = 0x20;
constexpr uint32_t kHwPixelChangePolygonStipple = 0x1000;
constexpr uint32_t kHwPixelChangePointSmooth = 0x4000;
constexpr uint32_t kHwPixelChangeFogDepth = 0x200000;

// The key of the prepared output-merger register image: two flag bytes, the
// depth/stencil word and two spare bytes the mapping keeps zero.
struct __attribute__((packed)) OutputStateKey {
  uint8_t flags0;  // 0 fragment pipeline, 2 alpha test, 3 alpha-to-coverage, 5 emulation toggled
  uint8_t flags1;  // 0 colour writes, 1 front culled, 2 back culled, 3 and 7 shader binding
  uint32_t depthStencil;
  uint8_t spare[2];
};
static_assert(sizeof(OutputStateKey) == 8, "the output-state key is 8 bytes");

constexpr uint8_t kHwKey0AlphaTest = 0x4;
constexpr uint8_t kHwKey0AlphaToCoverage = 0x8;
constexpr uint8_t kHwKey0EmulationToggled = 0x20;
constexpr uint8_t kHwKey1ColorWrites = 0x1;
constexpr uint8_t kHwKey1FrontCulled = 0x2;
constexpr uint8_t kHwKey1BackCulled = 0x4;

// A prepared output-merger image: the chip layer's 34 register words for a
// key, the key and the entry flags (hw_output_state.h).
constexpr uint32_t kHwOutputImageWords = 34;
struct OutputStateEntry {
  uint32_t words[kHwOutputImageWords];
  OutputStateKey key;
  uint32_t flags;
};

// featureFlags: the emulated features.
constexpr uint32_t kHwFeatureSmoothPoints = 0x1;
constexpr uint32_t kHwFeatureLineStipple = 0x2;
constexpr uint32_t kHwFeaturePolygonStipple = 0x4;
constexpr uint32_t kHwFeatureLineSmooth = 0x8;

// The key of the pixel-shader variant; the mapping keeps its first four
// fields, the variant cache the rest.
struct PixelVariantKey {
  uint16_t shading;             // 2 two-sided, 5 sprite or smooth points, 6 points, 8 flat, 9 smooth
  uint16_t cubeMapUnits;        // bit u: GL_TEXTURE_CUBE_MAP on unit u < 16
  uint16_t shadowCompareSlots;  // bit s: sampler slot s compares
  uint16_t coordReplaceOffSlots;  // bit s: slot s keeps its coordinate under point sprites
  uint8_t rest[40];
};
static_assert(sizeof(PixelVariantKey) == 48, "the pixel variant key is 48 bytes");

constexpr uint16_t kHwVariantTwoSided = 1u << 2;
constexpr uint16_t kHwVariantSpritePoints = 1u << 5;
constexpr uint16_t kHwVariantPoints = 1u << 6;
constexpr uint16_t kHwVariantFlat = 1u << 8;
constexpr uint16_t kHwVariantSmooth = 1u << 9;

// A stage control word and the mask of its bits that changed since the
// draw-time stage finalisation last read it.
struct HwStageControl {
  uint32_t word;
  uint32_t changeMask;
};

// The sampler state of one texture unit.
struct SamplerRecord {
  uint8_t clampToBorder;
  uint8_t shadowCompare;
  uint8_t pad[2];
  float borderColor[4];
  uint32_t word0;
  uint32_t word1;
  uint32_t word2;
  uint32_t word3;  // the fourth sampler word, kept by the texture binding
};

// A user clip plane: word 0 (always zero here) and the equation.
struct ClipPlaneRecord {
  uint32_t word0;
  float equation[4];
};

// The fixed-function key bits and constant marks that validation sets
// itself; the fixed-function emulation owns the rest of its key record.
struct HwFixedFunctionKeys {
  uint8_t changed;             // the key record changed since the shader was chosen
  uint8_t fragmentColorClamp;
  uint8_t fogEnable;
  uint8_t fogCoordinateSource;  // fog mode bit: GL_FOG_COORDINATE source
  uint8_t normalize;
  uint8_t rescaleNormal;       // set when GL_RESCALE_NORMAL is on, never cleared here
  uint8_t separateSpecular;
  uint8_t userClip;
  uint8_t pointPrimitive;
  uint8_t lighting;
  uint8_t fragmentConstantsDirty;
  uint8_t matrixGroupMarked;   // the matrix constant group waits for the dirty upload
  uint32_t unitKeys[kHwFixedFunctionUnits];  // bit 26: the texture has no mipmaps
  uint32_t fragmentConstantMask;             // bit u: unit u's environment colour changed
  float envColors[kHwFixedFunctionUnits][4];
};
constexpr uint32_t kHwUnitKeyNoMipmaps = 1u << 26;

// A GPU buffer as the vertex streams and the index buffer bind it.
struct HwBufferBinding {
  uint64_t gpuAddress;
  uint32_t size;             // bytes
  uint32_t resourceFlags;    // 0x21: GPU writes are pending
  struct CilAllocRecord* allocation;
  uint32_t allocationOffset;  // bytes of gpuAddress into the allocation
  uint32_t pad;
};
constexpr uint32_t kHwBufferPendingWrites = 0x21;

// A vertex stream's binding and format, filled by the vertex-stream code.
constexpr int kHwVertexStreams = 32;
struct StreamBinding {
  HwBufferBinding* buffer;  // null: no buffer bound
  uint32_t control;         // 12 bits
  uint32_t offset;
  uint8_t pending;          // cleared when the binding is emitted
  uint8_t pad[7];
};
struct StreamFormat {
  uint32_t format;  // bits 0-3 and 16-22 are used
  uint32_t stride;
};

// The pixel shader state's output packet, prepared by the shader compiler:
// its 18 words, which word starts the export table (one byte per export)
// and which word holds the export count (bits 20-25).
constexpr int kHwOutputPacketWords = 18;
struct HwPixelOutputPacket {
  uint32_t words[kHwOutputPacketWords];
  uint32_t exportTableWord;
  uint32_t exportCountWord;
};

// The shader state of one stage, set by the shader binding code: the bound
// hardware shader, its prepared register image and program words, the
// constant buffers and registers it reads, its texture and sampler use.
constexpr int kHwConstantBuffers = 16;
constexpr int kHwStageSlots = 16;
struct HwShaderState {
  void* hwShader;                    // the hardware shader (its constant block for the upload)
  uint32_t image[29];                // 24 words vertex, 29 geometry, 19 pixel
  uint32_t programWords[19];         // 11 vertex and geometry, 19 pixel
  struct CilAllocRecord* codeAllocation;
  struct CilAllocRecord* constantAllocation;  // 16 buffers of 256 bytes
  uint32_t shaderModel;
  uint16_t constantBufferMask;       // buffers whose registers the shader reads
  uint16_t bindMask;                 // buffers a full emission binds
  uint16_t usedRegisters[kHwConstantBuffers];
  uint64_t textureViewUsage;
  uint64_t samplerUsage;
  int32_t samplerUnitMap[kHwStageSlots];  // the program's slot-to-unit map; -1: none
  uint8_t hasSamplerUnitMap;
  uint8_t depthOnly;                 // the pixel shader writes depth only
  uint8_t pad[2];
  const uint32_t* variantWords[2];   // the prepared variant word lists
  uint32_t variantLengths[2];
  uint32_t variantSelected;          // 0 or 1
  struct HwGlslStageProgram* glsl;   // the GLSL program's record of this stage; null: none
  uint32_t inputCount;               // pixel: the shader's inputs
  int32_t inputSampler[16];          // pixel: the sampler slot each input reads; -1: none
  // The stage's block of 16 texture descriptors (256 bytes).
  struct CilAllocRecord* descriptorBlock;
  // Pixel: the texture-slot entries, each entry's hardware slot, and per
  // hardware slot the inputs that read it.
  uint16_t textureSlotMask;
  uint8_t textureSlotHw[16];
  uint16_t slotInputMask[16];
  // Pixel: the compiled shader's flags (bit 0: extra exports) and the first
  // word of each output register's four component declarations (bit 0:
  // used); the output packet and the colour targets the shader serves.
  uint32_t compiledFlags;
  uint32_t outputDecl[32][4];
  HwPixelOutputPacket outputPacket;
  uint8_t colorTargetMask;
  uint8_t pad1[3];
};

// The pixel inputs whose texture type can be written again.
constexpr int kHwPixelInputs = 16;

// The stream output the geometry emission writes, prepared when transform
// feedback starts: the control list (its first word takes the enable bits),
// the three words that switch stream output off, the four buffer ranges.
constexpr int kHwStreamOutBuffers = 4;
struct HwStreamOutBuffer {
  struct CilAllocRecord* allocation;  // null: unbound
  uint32_t offset;                    // bytes
  uint32_t size;                      // bytes
};
struct HwStreamOutRecord {
  const uint32_t* controlWords;
  uint32_t controlCount;
  uint32_t offWords[3];
  uint8_t interleaved;
  uint8_t pad[3];
  HwStreamOutBuffer buffers[kHwStreamOutBuffers];
  uint32_t register80Value;
  uint32_t register80Mask;
};

// A GL buffer binding of a stage's constant block (blocks 0-14), copied
// from the GL side's bindings by the fixed-function emulation.
struct HwStageBufferBinding {
  struct CilAllocRecord* buffer;  // the buffer's allocation; null: unbound
  uint32_t resourceSize;
  uint32_t offset;                // bytes
  uint32_t size;                  // bytes
};
constexpr int kHwStageBufferBindings = 15;

// What the back end reads of a GLSL program's record of one stage: its 17
// constant blocks (0-14 buffers, 15 the default uniform block, 16 the
// texture-size table), the default block's windows, and the texture-size
// table with the samplers it serves.
constexpr int kHwGlslBlocks = 17;
// As many windows as the compiler places ranges of one buffer (16, each in
// a constant-register group of its own).
constexpr int kHwGlslBlockWindows = 16;
constexpr uint32_t kHwGlslBlockUsed = 0x1;
constexpr uint32_t kHwGlslBlockWholeWindows = 0x2;
constexpr int kHwGlslSamplers = 256;
constexpr uint32_t kHwGlslNoSizeRow = 0xFFFF;
struct HwGlslBlockWindow {
  uint8_t slotByte;  // the slot in the high nibble
  uint8_t pad[3];
  uint32_t startRegister;
};
struct HwGlslConstantBlock {
  uint32_t flags;
  uint32_t size;           // registers
  uint32_t startRegister;
  uint32_t windowCount;    // 0 to 16
  HwGlslBlockWindow windows[kHwGlslBlockWindows];
  struct CilAllocRecord* allocation;  // block 15's own allocation in the plain form
};
struct HwGlslSamplerSize {
  uint16_t dimensionClass;  // 1-10
  uint16_t row;             // row of the texture-size table; 0xFFFF: none
};
struct HwGlslStageProgram {
  HwGlslConstantBlock blocks[kHwGlslBlocks];
  uint32_t defaultRegisters;               // registers of the default uniform block
  uint64_t defaultWindowUse[16];           // per 16-register window of the default block
  struct CilAllocRecord* constantAllocation;
  uint32_t sizeQueryMask[kHwGlslSamplers / 32];
  uint32_t highestSampler;
  HwGlslSamplerSize samplers[kHwGlslSamplers];
  uint32_t sizeRows;                       // rows of the texture-size table (16 bytes each)
  uint32_t (*sizeTable)[4];                // the CPU copy, allocated on first use
  // Pixel stage outputs: the written mask and per output its kind (10
  // colour, 12 the compiled shader's extra exports) and register; the
  // output remapping (bit count, 16 entries per pass); the output count;
  // the draw-buffer table (output per draw buffer) when the program has one.
  uint64_t outputMask;
  struct {
    uint32_t kind;
    uint32_t reg;
  } outputs[64];
  uint32_t remapBits;
  const uint8_t* remapTable;
  uint32_t outputCount;
  uint8_t hasDrawBufferTable;
  uint8_t pad0[3];
  uint32_t drawBufferOutput[8];
};


// Pipeline modes of the vertex and fragment sides.
enum : uint32_t {
  kHwPipelineFixed = 0,
  kHwPipelineExtObject = 1,  // EXT_vertex_shader / ATI_fragment_shader
  kHwPipelineArbProgram = 2,
  kHwPipelineGlsl = 3,
};

struct HwPipelineModes {
  uint32_t vertexPipelineMode;
  void* geometryShaderBinding;
  uint32_t fragmentPipelineMode;
};

// The values the program-parameter upload computes that have no home in the
// GL state, and the two words that carry work from draw to draw.
constexpr uint32_t kHwDerivedLights = 8;
struct HwArbDerivedValues {
  float sceneColors[2][4];                   // front, back
  float halfVectors[kHwDerivedLights][4];
  float lightProducts[kHwDerivedLights][6][4];  // front ambient, diffuse, specular; back likewise
  float transposed[16];                      // scratch of the matrix evaluators
  float mvpInverse[16];                      // the modelview-projection inverse
  uint32_t pendingWord;                      // 0x1 modelview-projection, 0x2 light products
  uint32_t pendingLightMask;                 // bit n: light n's products are pending
};

}  // namespace zticd
