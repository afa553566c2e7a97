// GL state that ARB programs bind, evaluated into the stage's constant file:
// in full when a program is selected, and per draw only the groups whose GL
// values changed and that the program reads.
#pragma once

#include <cstdint>

namespace zticd {

struct ArbHwProgram;
struct GlContext;
struct HwContext;

// A stage's constant file as the evaluators write it: the registers, their
// dirty bits (register r in bit r mod 16 of word r / 16) and the written
// flag of the program record the upload works for.
struct HwArbConstantFile {
  uint32_t (*regs)[4];
  uint16_t* dirty;
  uint8_t* written;
};

// The file of the program's target (vertex or pixel) in the context.
HwArbConstantFile hwpArbFileOf(HwContext* hw, ArbHwProgram* r);

// Writes the four floats of a parameter slot into the register the slot map
// gives (nothing for a slot the program does not read); mask selects the
// components written.
void hwpArbWriteSlot(const int32_t* slotMap, HwArbConstantFile* file, uint32_t slot, const float* value,
                     uint32_t mask = 0xF);

// Group evaluators: each writes the slots of its group that the program reads
// and that the bits select.
void hwpEvalMaterials(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t bits);
void hwpEvalSceneColors(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t bits);
void hwpEvalLight(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t light, uint32_t bits);
void hwpEvalHalfVector(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t light);
void hwpEvalLightProducts(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t light,
                          uint32_t bits);
void hwpEvalClipPlanes(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t mask);
void hwpEvalTexUnit(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t unit, uint64_t bits);
void hwpEvalModelview(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t variants);
void hwpEvalProjection(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t variants);
void hwpEvalModelviewProjection(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t variants);
void hwpEvalTextureMatrix(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t unit,
                          uint32_t variants);
void hwpEvalProgramMatrix(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t matrix,
                          uint32_t variants);

// The general evaluation (full: every group the program reads; else only
// what the GL context marks changed), the fog, point and depth-range slots,
// and the pending derived values (modelview-projection, light products).
void hwpArbEvaluateState(HwContext* hw, GlContext* gc, ArbHwProgram* r, HwArbConstantFile* file, bool full);
void hwpEvaluateSpecialState(GlContext* gc, ArbHwProgram* r, HwArbConstantFile* file, bool full);
void hwpArbUploadDerived(GlContext* gc, HwContext* hw, ArbHwProgram* r, HwArbConstantFile* file);

// A call that wrote a register marks the stage's constants changed (bit 0x10
// of its stage dirty word).
void hwpArbMarkStageConstants(HwContext* hw, const ArbHwProgram* r);

// Per draw: the incremental evaluation, the special state and the pending
// derived values; sets the stage's constant dirty bit when it wrote.
void hwpArbRefreshParameters(ArbHwProgram* r, GlContext* gc, HwContext* hw);

}  // namespace zticd
