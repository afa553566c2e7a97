// Stand-ins for what the draw-time shader stages call in modules not built
// yet: the fixed-function emulation's and shader compiler's shader
// selection, compilation and finalisation, and the chip layer's list of
// bound colour targets. Each records its call by name in order; the
// later module replaces its stand-ins by deleting them here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zticd {

struct CilDevice;
struct CilViewDesc;
struct GlContext;
struct HwContext;
struct HwShaderState;

struct HwDrawStageNeighbourCall {
  std::string name;
  const void* subject;  // the buffer, shader or record the call was given
  uint32_t value;       // the call's flags or kind, else 0
};
extern std::vector<HwDrawStageNeighbourCall> hwDrawStageNeighbourCalls;

// A register declaration of a shader: declared, its number among the used
// registers, its four component records.
struct HwRegisterDecl {
  uint8_t declared;
  uint8_t number;
  uint8_t pad[2];
  uint32_t components[4];
};

// What the back end reads and writes of a hardware shader of the
// fixed-function emulation, the program translation or the shader compiler.
constexpr uint32_t kHwShaderOutputTableBytes = 112;
constexpr uint32_t kHwShaderSignatureBytes = 68;
constexpr int kHwShaderRegisters = 32;
struct HwShader {
  uint32_t id;
  void* program;
  HwShaderState* state;     // the prepared register image and the rest the stage emitters read
  uint32_t stateBlockId;
  uint32_t flags;           // bits 0-2 output flags; 0x2000 the shader changes alpha
  uint32_t codeSize;
  uint8_t refreshStateBlock;  // the finalisation asks for a new state-block id
  uint8_t linkageChanged;     // the stage must be finalised again
  uint8_t pad[2];
  // Outputs: per register its declaration; the mask of registers written.
  uint32_t outputMask;
  HwRegisterDecl outputs[kHwShaderRegisters];
  HwRegisterDecl inputs[kHwShaderRegisters];
  uint32_t inputCount;
  uint32_t roundedInputCount;
  uint8_t outputTable[kHwShaderOutputTableBytes];
  uint8_t signature[kHwShaderSignatureBytes];
  uint32_t stateRegisterInputCount;  // the rounded count in the state-register block
};

struct HwDrawStageStubControl {
  HwShader* fixedFunctionPixelShader;   // what the fragment selection chooses
  int32_t compileResult;                // scCompileShader's answer (negative: failure)
};
extern HwDrawStageStubControl hwDrawStageStubs;
// Clears the call list and the control.
void hwResetDrawStageStubs();

// Fixed-function emulation: the shader for the current fragment key
// (recorded as the stage's chosen shader).
void ffeSelectFragmentShaderForKey(HwContext* hw, GlContext* gc);

// Shader compiler: compilation of a token stream into `compiled`, the
// state-register block, the finalised program of a stage for the state
// variant, the map of vertex inputs to streams.
struct ScCompileInput;
int32_t scCompileShader(ScCompileInput* input, void* compileState);
void scBuildShaderStateBlock(HwShader* shader, CilDevice* device);
void* scGetFinalProgram(HwShader* shader, CilDevice* device, uint32_t variant);
void scFinalizeProgram(HwShader* shader, CilDevice* device, uint32_t variant);
void scMapVertexInputs(HwContext* hw, void* program);

// Chip layer: the counted list of bound colour targets.
void cilBindRenderTargetList(CilDevice* device, uint32_t count, CilViewDesc* const* views);

}  // namespace zticd
