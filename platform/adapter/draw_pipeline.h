// The 3D engine's fixed pipeline around the shader core: vertex fetch from
// the stream registers, the vertex program, primitive assembly, clipping and
// the viewport (draw_pipeline.cpp); rasterisation, the pixel program and the
// per-fragment tests, blending and target writes (draw_raster.cpp). Not part
// of the control interface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "adapter_engine.h"
#include "shader_core.h"
#include "shader_group.h"
#include "shader_texture.h"
#include "surface_tiles.h"

namespace ztplat {

// Registers interpolated from the vertex stage to the pixel stage: with the
// linkage the attribute words' inputs, under the fixed rule vertex output
// registers 1-8.
constexpr uint32_t kDrawVaryings = 16;
constexpr uint32_t kDrawFixedVaryings = 8;
// No divisor register (DrawState::divisorRegister).
constexpr uint32_t kDrawNoDivisor = ~0u;
constexpr uint32_t kDrawTargets = 8;
constexpr uint16_t kDrawRouteZero = 0xFFFE;
constexpr uint16_t kDrawRouteOne = 0xFFFF;
constexpr uint16_t kDrawRouteDivisor = 0xFFFD;  // the fragment's interpolated 1 / w

// A vertex as the vertex stage leaves it (clip space) and as the viewport
// places it (window x, y, z and 1 / w).
struct DrawVertex {
  float clip[4];
  float win[4];
  float dist[8];  // the clip and cull distances (components of output registers 1-2)
  float var[kDrawVaryings][4];
  // The pixel inputs a back face reads in place of var (DrawState::backInputs).
  float back[kDrawVaryings][4];
  float pointSize;  // the size a point of this vertex is drawn at (before the limits)
};

// How a surface's pixels are stored.
enum PixelKind : uint8_t {
  kPixUnorm8,
  kPixUnorm16,
  kPixFloat32,
  kPixHalf,
  kPixUnorm1010102,
  kPixUnorm565,
  kPixUint,  // vertex elements only: unsigned integers of bits / channels bits
  kPixSint,  // vertex elements only: signed integers of bits / channels bits
};
struct PixelFormat {
  uint16_t code;
  uint8_t bits;
  uint8_t kind;
  uint8_t channels;    // stored channels
  uint8_t swizzle[4];  // the colour component stored channel i holds (0 red .. 3 alpha)
  uint8_t srgb;
  uint8_t opaque;      // alpha reads as 1 (an X channel)
};
// The view-format codes the 3D engine reads and writes; null for others.
const PixelFormat* drawPixelFormat(uint32_t code);
// Element formats of the vertex streams; null for others.
const PixelFormat* drawElementFormat(uint32_t code);
// Unpacks one stored element into four floats (missing components 0, 0, 0, 1).
void drawUnpack(const PixelFormat& f, const uint8_t* raw, float out[4]);
// The four register words a vertex element fetches: an integer format's
// components widened to 32 bits (zero- or sign-extended; missing ones 0,
// 0, 0 and the integer 1), any other format's as float bits.
void drawElementWords(const PixelFormat& f, const uint8_t* raw, uint32_t out[4]);

// A surface the engine writes: colour target, depth or stencil.
struct DrawSurface {
  bool present = false;
  uint64_t base = 0;
  uint8_t* host = nullptr;    // the surface's bytes when all of it lies in local memory
  uint32_t bytesPerPixel = 0;
  uint32_t pitchBytes = 0;    // linear
  uint32_t pitchTiles = 0;    // tiled
  // Tiled colour targets: the place of a level packed into a shared tile
  // (22:113 bits 15-21 x, bits 22-28 y, in elements), added to every pixel.
  uint32_t originX = 0, originY = 0;
  const TileShape* tile = nullptr;
  TileScatter scatter;
  const PixelFormat* format = nullptr;
  uint32_t writeMask = 0xF;   // colour targets: bit c writes component c
  bool blend = false;
  bool logicOp = false;
  uint32_t blendWord = 0;
};

// One draw as the packet gives it.
struct DrawCall {
  uint32_t primitive = 0;  // hardware primitive code
  uint32_t form = 3;       // index form: 1, 2 inline, 3 sequential, 5, 6 bound index buffer
  uint32_t first = 0, count = 0, instances = 1;
  const uint32_t* inlineIndices = nullptr;
  // Header bit 21: a polygon (code 14: its inner edges are not edges) and,
  // on an inline list, entries whose top bit (this mask) hides the edge
  // that starts at that position.
  bool polygon = false;
  uint32_t edgeFlagBit = 0;
};

// The draw's state, decoded once from the register file.
struct DrawState {
  // Vertex fetch.
  uint32_t inputCount = 1;
  uint32_t inputElement[32] = {};
  uint32_t outputCount = 1;  // vertex output registers (position first)
  bool vertexProgram = false;
  bool pixelProgram = false;
  uint8_t targetRegister[kDrawTargets] = {};  // the pixel register each target's colour comes from
  uint32_t pixelInputs = 0;  // interpolated registers the pixel stage reads
  // With the linkage registers: where component c of pixel input r comes
  // from, 4 x vertex output register + component, or kDrawRouteZero /
  // kDrawRouteOne for the constants.
  bool linked = false;
  uint16_t route[kDrawVaryings][4] = {};
  // With the linkage: where packed position p of the group pixel input r's
  // attribute word reads comes from, whatever its selectors pick.
  uint16_t groupRoute[kDrawVaryings][4] = {};
  // With the linkage: bit r set when pixel input r's attribute word asks
  // for it premultiplied by the interpolated 1 / w (bit 1); the register
  // after the inputs the attribute words fill holds that 1 / w, the
  // divisor the program's set-up multiplies them back by.
  uint32_t premultiplied = 0;
  // Bit r set when pixel input r takes the provoking vertex's value under
  // flat shading (3:161 bits 4-5 = 3): with the linkage the inputs whose
  // attribute word has bit 14 (the colours), the others being interpolated;
  // under the fixed rule every input.
  uint32_t flatInputs = ~0u;
  // With the linkage: bit r set when pixel input r reads a group that 3:166
  // marks constant-interpolated: it takes the provoking vertex's value
  // whatever the shade model.
  uint32_t constantInputs = 0;
  // With the linkage: bit r set when pixel input r is interpolated linearly
  // in window space (its attribute word has neither bit 1 nor a selector 6
  // and it is no window position or constant input); the others are
  // perspective-correct.
  uint32_t linearInputs = 0;
  // The register of the fragment's interpolated 1 / w, after the inputs;
  // kDrawNoDivisor when no input is perspective (no attribute word with
  // bit 1 or a selector 6): the pixel program then numbers no divisor. In
  // model-4 linkages also when a selector 6 or a window position's w
  // carries the divisor.
  uint32_t divisorRegister = 0;
  // With the linkage: the pixel register attribute word r fills.
  uint8_t inputRegister[kDrawVaryings] = {};
  // Per pixel input the components of selector 6: the fragment's
  // interpolated 1 / w itself (bit c for component c).
  uint8_t divisorComponents[kDrawVaryings] = {};
  // The vertex output register of the clip-space position: slot 0's with
  // the linkage, else register 0.
  uint32_t positionRegister = 0;
  // With the linkage and points drawn (3:160 bit 21): the vertex output
  // component (4 x register + component) of the point size that slot 1
  // carries, or kDrawRouteOne for size 1.
  uint16_t pointSizeFrom = kDrawRouteOne;
  // With the linkage: bit r set when pixel input r is the fragment's window
  // position (the attribute word 0x10001: bit 0, every selector 0).
  uint32_t windowInputs = 0;
  // With the linkage and back-colour groups (4:10): bit r set when pixel
  // input r reads a front colour that has a back colour; backRoute is where
  // a back face's input r comes from instead.
  uint32_t backInputs = 0;
  uint16_t backRoute[kDrawVaryings][4] = {};
  // With the linkage and the face word 11:78 (bit 15): bit r set when pixel
  // input r is the face, the word of the group that slot (bits 8-14 / 4)
  // fills; its component faceComponent (bits 8-9) is all ones on a front
  // face and 0 on a back one, the others 0.
  uint32_t faceInputs = 0;
  uint8_t faceComponent = 0;
  // Per-input fetches (17:18 bits 12-16 of them, sixteen at most): fetch k
  // samples texture and sampler fetchSlot[k] (17:2 + k bits 24-27) with the
  // sample form of bits 12-13 into pixel register fetchRegister[k] (bits
  // 17-23) before the program runs. Those of slot 15 whose coordinate word
  // (9:1 + j) names no slot and no position are modelled: on a line with the
  // stipple on (3:160 bit 28) at the distance from the line's start in
  // pixels times 3:164; on a point with point coordinates (3:161 bit 1) at
  // the point coordinate, t counted from the top when 4:9 is not 0. Those
  // whose coordinate word names a slot (fetchInterpolated) sample at the
  // interpolated components fetchComponent[k] (4 x register + component)
  // of the pixel registers as loaded, before any fetch writes its texel.
  uint32_t fetches = 0;
  uint8_t fetchRegister[16] = {}, fetchSlot[16] = {};
  uint16_t fetchOp[16] = {};
  bool fetchModelled[16] = {};
  bool fetchInterpolated[16] = {};
  uint8_t fetchComponent[16][4] = {};
  ShaderInstr fetchWord[16] = {};  // the sample word each fetch runs
  bool lineStipple = false, pointCoordinates = false, pointOriginUpper = false;
  float stippleScale = 0;
  // Distances: output registers 1 to distanceRegs hold them, or with the
  // linkage the output registers distanceFrom[] of the slots after the
  // position and the point size; clip planes beyond the view volume's six
  // are the distance components clipPlane[].
  uint32_t distanceRegs = 0;
  uint32_t distanceFrom[2] = {1, 2};
  uint32_t clipPlanes = 6;
  uint8_t clipPlane[8] = {};
  // Without a vertex program the positions are window coordinates (the
  // blits' pixel vertices): no view volume and no viewport transform.
  bool windowPositions = false;
  uint32_t cullMask = 0;  // bit 4j + k: component k of distance register j culls
  // Viewport and rasteriser.
  float scale[3] = {}, offset[3] = {};
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // inclusive pixel bounds
  bool cull = false, cullBack = true, frontCcw = true, flat = false;
  uint32_t frontMode = 0, backMode = 0;  // 0 fill, 1 line, 2 point
  float lineWidth = 1, pointMin = 0, pointMax = 1e30f;
  // Depth offset of filled triangles (4:0 bits 20 front, 19 back): the
  // window depth moves by 4:6 x the larger depth slope per pixel plus 4:5.
  bool offsetFront = false, offsetBack = false;
  float offsetUnits = 0, offsetFactor = 0;
  // Per-fragment operations.
  bool alphaTest = false;
  uint32_t alphaFunc = 7;
  float alphaRef = 0;
  bool depthTest = false, depthWrite = false;
  uint32_t depthFunc = 7;
  uint32_t depthEncoding = 0;  // 1 16-bit, 2 24-bit with stencil above, 0 float
  bool stencilTest = false;
  uint32_t stencilWord[2] = {}, stencilRef[2] = {};
  bool stencilPacked = false;  // stencil in the depth word's top byte
  float blendColour[4] = {};
  DrawSurface target[kDrawTargets];
  uint32_t targetCount = 0;
  DrawSurface depth;
  DrawSurface stencil;
  // One host target written whole without blending, no pixel program, no
  // alpha or stencil test, a host depth target of 16 or 24 bits or none:
  // fragments take the short road of drawTriangle.
  bool fast = false;
  // As fast, but with a pixel program that only ends after one fetch into
  // the register the target takes (the 3D blits' copy): the fetch runs and
  // its texel, the colour, takes the short road (no program run).
  bool copy = false;
  // Results.
  uint64_t fragments = 0;  // fragments that reached the targets
  uint64_t samples = 0;    // fragments that passed the depth and stencil tests
};

// What one shading thread of a draw holds for itself: the pixel program's
// invocation (its registers carry from fragment to fragment of the thread,
// as they do on one shader unit), the views it has read, the quad
// records, what it counted and the first failure it met.
struct DrawLane {
  ShaderInvocation inv;
  ShaderViewCache views;
  ShaderQuadRecord quad[3];
  ShaderFault fault;
  uint64_t fragments = 0, samples = 0;
  bool failed = false;
  int64_t failX = 0, failY = 0;  // the fragment that failed
  char why[200] = {};
  uint64_t serial = 0;  // the draw the lane was set up for
  // The pixels waiting for a group run (DrawScratch::grouped): each one's
  // slots as its inputs were loaded, and where it lies.
  uint32_t groupValue[kShaderGroupSlots][kShaderGroupLanes] = {};
  uint32_t groupX[kShaderGroupLanes] = {}, groupY[kShaderGroupLanes] = {};
  float groupZ[kShaderGroupLanes] = {};
  uint32_t groupCount = 0;
};

// The threads that shade the rows of a large triangle with the calling
// thread (draw_raster.cpp); made at the first such triangle.
struct DrawThreads;

// How many registers the front end's decode reads (the ranges of
// draw_pipeline.cpp that a kept decode is compared on).
constexpr uint32_t kDrawFrontRegisters = 636;

struct DrawScratch {
  DrawScratch();
  ~DrawScratch();
  DrawScratch(const DrawScratch&) = delete;
  DrawScratch& operator=(const DrawScratch&) = delete;

  ShaderProgram vertexProgram;
  ShaderProgram pixelProgram;
  // The words the programs above were decoded from (valid: a decode
  // succeeded from base): a draw whose words are the same keeps the
  // decoded program instead of decoding it again.
  struct ProgramWords {
    bool valid = false;
    uint64_t base = 0;
    uint32_t count = 0;
    uint32_t words[2 * kShaderMaxInstructions] = {};
  };
  ProgramWords vertexWords;
  ProgramWords pixelWords;
  // The front end's last decode: the draw state it left (with the
  // textures, samplers and buffers below) and the values of the registers
  // it read. A draw whose registers there and whose program words are
  // unchanged takes that state instead of decoding it again; the constant
  // blocks, which lie in memory, are read for every draw.
  struct FrontDecode {
    bool valid = false;
    uint32_t registers[kDrawFrontRegisters] = {};
    DrawState state;
  };
  FrontDecode front;
  uint32_t programWords[2 * kShaderMaxInstructions] = {};  // the words read back
  ShaderInvocation vertexInv;
  ShaderInvocation pixelInv;
  uint32_t vertexConstants[kShaderRegisterWords] = {};
  uint32_t pixelConstants[kShaderRegisterWords] = {};
  ShaderTexture textures[16] = {};
  ShaderSampler samplers[16] = {};
  ShaderTexture vertexTextures[16] = {};
  ShaderSampler vertexSamplers[16] = {};
  uint32_t pixelBuffers[16] = {};
  // The texture unit's readings of the views, per stage.
  ShaderViewCache pixelViews;
  ShaderViewCache vertexViews;
  // Set when the pixel program samples a mipmapped texture at an implicit
  // level: triangles then run each pixel's horizontal and vertical quad
  // neighbours first (helpers, writing nothing) for the derivatives.
  bool quadDerivatives = false;
  // Set when the pixel program reads across its quad's lanes (0x1035):
  // the diagonal neighbour runs as well.
  bool quadLanes = false;
  ShaderQuadRecord quad[2];
  // The pixel program prepared for group runs, and whether the draw's
  // triangles shade that way: the program is of that form, every register
  // word it reads before writing is one the inputs load for each pixel,
  // and no fetch, quad neighbour or short road is in play. The words the
  // inputs load are slots too, so that each pixel's colour and the
  // registers the last pixel leaves are its own.
  ShaderGroupProgram pixelGroup;
  bool grouped = false;
  // And its pixels take the short road's tests and writes (as DrawState::fast
  // but for the program).
  bool groupShort = false;
  // What a grouped pixel's inputs put in its slots, in the order the
  // inputs are loaded (a later word of one slot replaces an earlier one),
  // and the slots no input loads (they take the register's word).
  enum GroupLoadKind : uint8_t {
    kLoadInput,     // the interpolated input times `unit` (1)
    kLoadInputByW,  // the interpolated input times 1 / w
    kLoadOneOverW,  // the interpolated 1 / w
    kLoadFace,      // all ones in the face component of a front face, else 0
    kLoadWindow,    // the window position's component
  };
  struct GroupLoad {
    uint16_t slot;
    uint8_t kind;       // GroupLoadKind
    uint8_t input;      // the input, for an interpolated word
    uint8_t component;  // its component
    float unit;         // 1: the plain input is multiplied as the registers' load does
  };
  GroupLoad groupLoad[4 * kDrawVaryings + 4] = {};
  uint32_t groupLoads = 0;
  uint16_t groupKept[kShaderGroupSlots] = {};
  uint32_t groupKeptSlots = 0;
  std::vector<DrawVertex> vertices;
  // The coordinate of the per-input fetches for the fragment being shaded
  // (fetchCoordinate false: the primitive gives none); the stipple count a
  // line strip carries from segment to segment.
  bool fetchCoordinate = false;
  float fetchCoord[4] = {};
  float lineCount = 0;
  DrawState s;
  // The shading lanes (lane 0 is the calling thread's), the draw they
  // were last set up for, and the threads of the others.
  std::vector<std::unique_ptr<DrawLane>> lanes;
  uint64_t serial = 0;
  std::unique_ptr<DrawThreads> threads;
  AdapterEngine* engine = nullptr;
  bool failed = false;
  char why[200] = {};
};

// Runs one draw through the pipeline; writes what it did into *record (when
// not null): the fragments written, or the line that stopped it.
void adapter3dExecuteDraw(AdapterEngine* e, const DrawCall& call, AdapterDraw* record);

// Rasteriser (draw_raster.cpp). The vertices are in window space.
void drawTriangle(DrawScratch* d, const DrawVertex* v0, const DrawVertex* v1, const DrawVertex* v2, bool front,
                  const DrawVertex* provoking);
void drawLine(DrawScratch* d, const DrawVertex* v0, const DrawVertex* v1, const DrawVertex* provoking);
void drawPoint(DrawScratch* d, const DrawVertex* v);
// Fills the target surfaces and the per-fragment state; false with d->why.
// A clear reads no blend state.
bool drawDecodeOutput(DrawScratch* d, bool forClear = false);
// The clear a draw trigger runs in the clear modes (engine mode 52 or 53):
// the rectangle of 5:1 and 5:2 in the bound targets, to the values of the
// colour clear registers (22:73 + 4t, the pixel's bit pattern), the depth
// bits (7:5) and the stencil byte (7:4 bits 8-15), through the write masks.
void adapter3dExecuteClear(AdapterEngine* e, AdapterDraw* record);
// The scratch of the engine, reset for a new draw; and what the draw did
// into its record (when not null).
DrawScratch* drawBegin(AdapterEngine* e);
void drawEnd(DrawScratch* d, AdapterDraw* record);
// Stops the draw: the first line wins.
void drawFail(DrawScratch* d, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ztplat
