// The texture-sample emitter: every texture operation, rewritten into the
// sample form, ends in scEmitSample, which records the textures and
// samplers used, prepares the coordinate register (rectangle scaling,
// projection, the copy that carries the extra operand, the cube-array
// layer, gradients, the multisample index), writes the sample with its
// texture descriptor, applies the result swizzle and offers the sample to
// the pixel sample input records.
//
// Sample form of an ScInstr: opcodeId the sample word, opcodeControls 1 for
// a projected sample; source 0 the coordinates; source 1 the texture
// (register number the texture or resource index, type 10 a Direct3D-9
// sampler or 3 a model-4 resource); source 2 the sampler (its selectors the
// swizzle applied to the sampled value); source 3 the extra operand (bias,
// level, reference, horizontal gradient); source 4 the vertical gradient
// (or, for the multisample fetch, the selectors of the sample index whose
// register is source 2's); result texelOffsets three 4-bit offsets u, v, w.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Auxiliary words of the texture unit.
constexpr uint32_t kScWordGradientH = 0x80021FA0;
constexpr uint32_t kScWordGradientV = 0x80021FB0;
constexpr uint32_t kScWordSampleLayer = 0x80021FC0;
constexpr uint32_t kScWordIntAnd = 0x828F0B40;
// The first host constant of the rectangle coordinate scales: c[248 + r].
constexpr uint32_t kScRectangleScaleConstant = 248;
// The sampler sets of the compile state (128 bits each): resources used, 3D
// resources, cube-array resources, resources sampled only at explicit levels.
constexpr uint32_t kScSetUsedResources = 0;
constexpr uint32_t kScSet3DResources = 1;
constexpr uint32_t kScSetCubeArrayResources = 2;
constexpr uint32_t kScSetLevelOnlyResources = 3;
// Program flags.
constexpr uint32_t kScProgramFetches3D = 0x20000;
constexpr uint32_t kScProgramUses3D = 0x40000;
constexpr uint32_t kScProgramUsesCubeArray = 0x80000;
// Machine-instruction second flag of a cube-array sample behind its layer
// instruction, and of a packed sample the hardware projects.
constexpr uint32_t kScMachineLayerPair = 0x800;
constexpr uint32_t kScMachineProjected = 0x200000;

// n = 0 derives the coordinate count from the texture. 0, or out of memory
// when the scratch instruction cannot be had (nothing emitted then).
uint32_t scEmitSample(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t n);
// The form of host program origin 14: the extra operands travel where the
// coordinate-layout tables say. 0.
uint32_t scEmitSamplePacked(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t n);
// The two gradient words before a sample: source 0 the horizontal, source 1
// the vertical gradient. 1.
uint32_t scEmitSampleGradients(ScInstr* instr, ScMachineInstr** cursor, uint32_t n);

// The texture descriptor word of a sample.
uint32_t scTextureDescriptor(uint32_t texelOffsets, uint32_t texture, uint32_t sampler, uint32_t resultModifier,
                             uint32_t components);

}  // namespace zticd
