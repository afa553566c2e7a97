// The hardware shader object of one compiled program: its compile state,
// its creation serial, the variant cache of finalised programs (one per
// distinct variant key of its stage, the compiled program at index 0), the
// selection of a variant per draw, its finalisation, and the release of
// everything the object holds. Also the fields the back end's draw stages
// read of a bound shader.
#pragma once

#include <cstdint>

#include <windows.h>

#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_literal_constants.h"
#include "compiler/driver/sc_resource_usage.h"

namespace zticd {

struct CilDevice;
struct HwShaderStage;
struct HwShaderState;
struct OsHashTable;

// Object flag: the release keeps the variant cache (the recompile of a pixel
// program).
constexpr uint32_t kHwShaderKeepVariants = 0x40;
// The longest base block of state words (geometry programs).
constexpr uint32_t kHwShaderBaseWords = 29;

// A register declaration of a shader as the draw stages keep it: declared,
// its number among the used registers, its four component records.
struct HwRegisterDecl {
  uint8_t declared;
  uint8_t number;
  uint8_t pad[2];
  uint32_t components[4];
};
constexpr uint32_t kHwShaderOutputTableBytes = 112;
constexpr uint32_t kHwShaderSignatureBytes = 68;
constexpr int kHwShaderRegisters = 32;

struct HwShader {
  ScCompileState* compileState;  // inside the same record, behind the kind's fields
  uint32_t serial;               // 0 until the compile succeeded
  uint32_t pad0;
  OsHashTable* variants;         // null once released
  int32_t selectedIndex;         // -1 until the first selection
  uint32_t selectionChanged;     // the back end clears it when it re-emitted the stage
  HwShaderUsage usage;
  HwPixelInputUsage pixelUsage;  // pixel programs only
  uint32_t stageGeneration;      // chip family 0xA0000
  uint32_t flags;                // kHwShaderKeepVariants
  // The base block of state words; pixel programs keep the written-target
  // mask before it.
  uint32_t writtenTargets;
  uint32_t baseWords[kHwShaderBaseWords];
  // The program's own constants in their GPU block.
  ScLiteralConstants literals;
  // Vertex and geometry programs that sample: the stage's block of 16
  // texture descriptors (256 bytes) the shader state names.
  CilAllocRecord descriptorMemory;
  // What the draw stages keep of a bound shader: its prepared register
  // image, the state-block id the finalisation hands out, the output flags
  // (bits 0-2; 0x2000 the shader changes alpha), the code size, whether the
  // stage must be finalised again, and the output and input declarations
  // the built-in geometry shaders are linked by.
  HwShaderState* state;
  uint32_t stateBlockId;
  uint32_t outputFlags;
  uint32_t codeSize;
  uint8_t refreshStateBlock;
  uint8_t linkageChanged;
  uint8_t pad1[2];
  uint32_t outputMask;
  HwRegisterDecl outputs[kHwShaderRegisters];
  HwRegisterDecl inputs[kHwShaderRegisters];
  uint32_t inputCount;
  uint32_t roundedInputCount;
  uint8_t outputTable[kHwShaderOutputTableBytes];
  uint8_t signature[kHwShaderSignatureBytes];
  uint32_t stateRegisterInputCount;
};

// The three records, each ending with its compile state.
struct HwVertexShader {
  HwShader shader;
  ScCompileState compileState;
};
struct HwGeometryShader {
  HwShader shader;
  uint32_t geometryWords[4];
  ScCompileState compileState;
};
struct HwPixelShader {
  HwShader shader;
  uint32_t pixelWords[16];
  ScCompileState compileState;
};

// Compiles a pixel program into the shader's compile state and output
// entry; with ZTGDW_ForceQXM7V and a state variant, a program that the plain
// compile serves better is compiled again without the variant.
HRESULT scCompileWithRetry(HwShader* shader, CilDevice* device, ScCompileInput* request);
// True for a small pixel program (one sampled resource, one or two input
// records, 1-5 inputs, the settings' code-size bounds, at most 32
// temporaries).
bool scWantsPlainRecompile(const ScCompileState* state, const CilDevice* device);
// Selects the variant of the stage's bound shader for the current key:
// *out the entry; 1 when it is new and must be finalised, else 0.
uint32_t scGetFinalProgram(HwShaderStage* stage, CilDevice* device, ScCompiledShader** out);
// Finalises a new entry: final assembly, then its state words.
HRESULT scFinalizeProgram(HwShaderStage* stage, CilDevice* device, ScCompiledShader* entry);
// Releases the cached variants from the last down to 1 (keepBase) or 0.
void scReleaseVariants(CilDevice* device, HwShader* shader, uint32_t keepBase);
// Looks the key up, dropping entries count-1 down to 1 when the table is
// full; the table's answer.
uint32_t scInsertVariantEvicting(HwShader* shader, CilDevice* device, const void* key, uint32_t* index);
// Releases everything the shader holds but the record: 0.
HRESULT scReleaseShader(HwShader* shader, CilDevice* device);
// Frees the buffers a compile left in the state and zeroes it.
void scClearCompileState(ScCompileState* state);
// True when any of the entry's four components is present.
bool scMapEntryHasComponent(const ScMapEntry* entry);
// The entry at an index of the shader's cache.
ScCompiledShader* scVariantEntry(const HwShader* shader, uint32_t index);

}  // namespace zticd
