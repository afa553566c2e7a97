// ATI_fragment_shader on the GL side: the shader objects and their names,
// the recording of a definition between glBeginFragmentShaderATI and
// glEndFragmentShaderATI, and the global constants. Every recorded call is
// checked here and handed to the back end, which keeps the passes, phases
// and instruction counts of the definition and builds the pixel shader.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/name_table.h"
#include "shaderfe/afs_shaders.h"
#include "shaderfe/fe_shader_objects.h"

namespace zticd {

namespace {

constexpr uint32_t kDirtyProgramWord = 8;
constexpr uint32_t kDirtyAtiFragmentShader = 0x4000;

NameTable* shaderNames(GlContext* gc) { return gc->names[kNamesAtiFragmentShaders]; }
bool defining(const GlContext* gc) { return gc->afs.definitionFlags & kAfsDefining; }

void markShaderChanged(GlContext* gc) { gcDirtyMark(gc->dirty.gl, kDirtyProgramWord, kDirtyAtiFragmentShader); }

// Clears an object to its state at creation, keeping nothing but the name.
void initShaderObject(AfsShaderObject* shader, uint32_t name) {
  std::memset(shader, 0, sizeof *shader);
  shader->name = name;
}

// The object kind for binding and freeing.
struct AfsObjectKind {
  using Object = AfsShaderObject;
  static constexpr int kNameSpace = kNamesAtiFragmentShaders;
  static constexpr uint32_t kDirtyBit = kDirtyAtiFragmentShader;
  static Object*& current(GlContext* gc) { return gc->afs.current; }
  static Object* defaultShader(GlContext* gc) { return &gc->afs.defaultShader; }
  static int32_t build(GlContext* gc, Object* s) { return gc->hw.buildFragmentShaderATI(gc, s, 0); }
  static void freeHardware(GlContext* gc, Object* s) {
    if (gc->hw.freeVertexShaderEXT) gc->hw.freeVertexShaderEXT(gc, s);
  }
  static void init(Object* s, uint32_t name) { initShaderObject(s, name); }
};

// The entry check of object calls (Gen, Bind, Delete, Begin): refused inside
// glBegin/glEnd and while a definition is open.
bool objectCallAllowed(GlContext* gc) {
  if (gc->batch.DeferredMode == kDeferredInBegin || defining(gc)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return false;
  }
  return true;
}

// The entry check of recording calls: refused inside glBegin/glEnd and
// outside a definition; nothing more is recorded into an invalid shader.
AfsShaderObject* recordingShader(GlContext* gc) {
  if (gc->batch.DeferredMode == kDeferredInBegin || !defining(gc)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  AfsShaderObject* shader = gc->afs.current;
  return (shader->status & kAfsStatusInvalid) ? nullptr : shader;
}

bool isResultRegister(uint32_t r) { return r >= GL_REG_0_ATI && r <= GL_REG_7_ATI; }

bool isArgument(uint32_t a) {
  return a == GL_ZERO || a == GL_ONE || a == GL_PRIMARY_COLOR_ARB || isResultRegister(a) ||
         (a >= GL_CON_0_ATI && a <= GL_CON_7_ATI) || a == GL_SECONDARY_INTERPOLATOR_ATI;
}

bool isReplicate(uint32_t r) { return r == GL_NONE || (r >= GL_RED && r <= GL_ALPHA); }

// The result modifier: one scale (or none) in the low six bits, with the
// saturate bit 0x40 allowed on top.
bool isResultModifier(uint32_t m) {
  if (m >= 0x80) return false;
  switch (m & 0x3F) {
    case 0:
    case GL_2X_BIT_ATI:
    case GL_4X_BIT_ATI:
    case GL_8X_BIT_ATI:
    case GL_HALF_BIT_ATI:
    case GL_QUARTER_BIT_ATI:
    case GL_EIGHTH_BIT_ATI: return true;
    default: return false;
  }
}

bool isArgumentTriple(uint32_t arg, uint32_t rep, uint32_t mod) {
  return isArgument(arg) && isReplicate(rep) && mod <= 15;
}

// The checks shared by the operation forms: result register, mask (7 for
// the alpha forms, which have none), modifier.
bool isOperationResult(uint32_t dst, uint32_t mask, uint32_t mod) {
  return isResultRegister(dst) && mask <= 7 && isResultModifier(mod);
}

bool afsValidateOp1Args(uint32_t op, uint32_t dst, uint32_t mask, uint32_t mod, uint32_t a1, uint32_t r1,
                        uint32_t m1) {
  return op == GL_MOV_ATI && isOperationResult(dst, mask, mod) && isArgumentTriple(a1, r1, m1);
}

bool afsValidateOp2Args(uint32_t op, uint32_t dst, uint32_t mask, uint32_t mod, uint32_t a1, uint32_t r1,
                        uint32_t m1, uint32_t a2, uint32_t r2, uint32_t m2) {
  return op >= GL_ADD_ATI && op <= GL_DOT4_ATI && isOperationResult(dst, mask, mod) &&
         isArgumentTriple(a1, r1, m1) && isArgumentTriple(a2, r2, m2);
}

bool afsValidateOp3Args(uint32_t op, uint32_t dst, uint32_t mask, uint32_t mod, uint32_t a1, uint32_t r1,
                        uint32_t m1, uint32_t a2, uint32_t r2, uint32_t m2, uint32_t a3, uint32_t r3, uint32_t m3) {
  return op >= GL_MAD_ATI && op <= GL_DOT2_ADD_ATI && isOperationResult(dst, mask, mod) &&
         isArgumentTriple(a1, r1, m1) && isArgumentTriple(a2, r2, m2) && isArgumentTriple(a3, r3, m3);
}

// An operation whose arguments fail their checks: GL_INVALID_ENUM and an
// invalid shader.
void refuseOperation(GlContext* gc, AfsShaderObject* shader) {
  gcSetContextError(gc, GL_INVALID_ENUM);
  shader->status |= kAfsStatusInvalid;
}

bool isRoutingSource(uint32_t s) {
  return (s >= GL_TEXTURE0_ARB && s <= GL_TEXTURE7_ARB) || isResultRegister(s);
}

using RoutingSlot = HwAfsRoutingProc;

void recordRouting(GlContext* gc, GLuint dst, GLuint source, GLenum swizzle, bool sample) {
  AfsShaderObject* shader = recordingShader(gc);
  if (!shader) return;
  if (!isResultRegister(dst) || !isRoutingSource(source) || swizzle < GL_SWIZZLE_STR_ATI ||
      swizzle > GL_SWIZZLE_STRQ_DQ_ATI) {
    shader->status |= kAfsStatusInvalid;  // reported by glEndFragmentShaderATI
    return;
  }
  if (sample) gcFlushDeferred(gc);
  const RoutingSlot slot = sample ? gc->hw.sampleMapATI : gc->hw.passTexCoordATI;
  slot(gc, shader, dst, source, swizzle);
  if (shader->hwError & 1) shader->status |= kAfsStatusInvalid;
}

}  // namespace

// ---- objects ----

int32_t afsInitShaderState(GlContext* gc) {
  AfsContextState& s = gc->afs;
  initShaderObject(&s.defaultShader, 0);
  s.current = &s.defaultShader;
  return 1;
}

void afsReleaseShaderState(GlContext* gc) { feReleaseShaders<AfsObjectKind>(gc); }

bool afsFreeShaderObject(GlContext* gc, void* object) { return feFreeShaderObject<AfsObjectKind>(gc, object); }

void afsBindShader(GlContext* gc, uint32_t id) { feBindShader<AfsObjectKind>(gc, id); }

// ---- entry points ----

GLuint imGenFragmentShadersATI(GLuint range) {
  GlContext* gc = gcCurrent();
  if (!objectCallAllowed(gc)) return 0;
  if (range == 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return 0;
  }
  return gcNameTableGenNames(shaderNames(gc), gc, range);
}

void imBindFragmentShaderATI(GLuint id) {
  GlContext* gc = gcCurrent();
  if (!objectCallAllowed(gc)) return;
  afsBindShader(gc, id);
}

void imDeleteFragmentShaderATI(GLuint id) {
  GlContext* gc = gcCurrent();
  if (!objectCallAllowed(gc)) return;
  if (id == 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  gcNameTableDeleteName(shaderNames(gc), gc, id);
}

void imBeginFragmentShaderATI() {
  GlContext* gc = gcCurrent();
  if (!objectCallAllowed(gc)) return;
  AfsShaderObject* shader = gc->afs.current;
  if (!shader) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (!shader->hwRecord) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  gcFlushDeferred(gc);
  // A new definition starts from a clean slate: what an earlier definition of
  // the object left (a failure, the built flag, the pass flags) does not
  // carry over.
  shader->status = 0;
  shader->hwError = 0;
  shader->localConstantMask = 0;
  gc->hw.resetFragmentShaderATI(gc, shader);
  gc->afs.definitionFlags |= kAfsDefining;
}

void imEndFragmentShaderATI() {
  GlContext* gc = gcCurrent();
  if (gc->batch.DeferredMode == kDeferredInBegin || !defining(gc)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gc->afs.definitionFlags &= ~kAfsDefining;
  gcFlushDeferred(gc);
  AfsShaderObject* shader = gc->afs.current;
  const AfsDefinitionState& d = gc->afs.definition;
  if ((shader->status & kAfsStatusTwoPass) &&
      (shader->status & (kAfsStatusReadsPrimary | kAfsStatusReadsSecondary)))
    shader->status |= kAfsStatusInvalid;
  if (d.pass1Instructions > kAfsMaxPassInstructions || d.pass2Instructions > kAfsMaxPassInstructions)
    shader->status |= kAfsStatusInvalid;
  if (shader->status & kAfsStatusInvalid) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (gc->hw.endFragmentShaderATI(gc, shader)) {
    shader->status |= kAfsStatusBuilt;
    markShaderChanged(gc);
  } else {
    shader->status |= kAfsStatusInvalid;
    gcSetContextError(gc, GL_INVALID_OPERATION);
  }
}

void imPassTexCoordATI(GLuint dst, GLuint coord, GLenum swizzle) {
  recordRouting(gcCurrent(), dst, coord, swizzle, false);
}

void imSampleMapATI(GLuint dst, GLuint interp, GLenum swizzle) {
  recordRouting(gcCurrent(), dst, interp, swizzle, true);
}

void imColorFragmentOp1ATI(GLenum op, GLuint dst, GLuint dstMask, GLuint dstMod, GLuint a1, GLuint r1, GLuint m1) {
  GlContext* gc = gcCurrent();
  AfsShaderObject* shader = recordingShader(gc);
  if (!shader) return;
  if (!afsValidateOp1Args(op, dst, dstMask, dstMod, a1, r1, m1)) return refuseOperation(gc, shader);
  gc->hw.colorFragmentOp1ATI(gc, shader, op, dst, dstMask, dstMod, a1, r1, m1);
}

void imColorFragmentOp2ATI(GLenum op, GLuint dst, GLuint dstMask, GLuint dstMod, GLuint a1, GLuint r1, GLuint m1,
                           GLuint a2, GLuint r2, GLuint m2) {
  GlContext* gc = gcCurrent();
  AfsShaderObject* shader = recordingShader(gc);
  if (!shader) return;
  if (!afsValidateOp2Args(op, dst, dstMask, dstMod, a1, r1, m1, a2, r2, m2)) return refuseOperation(gc, shader);
  gc->hw.colorFragmentOp2ATI(gc, shader, op, dst, dstMask, dstMod, a1, r1, m1, a2, r2, m2);
}

void imColorFragmentOp3ATI(GLenum op, GLuint dst, GLuint dstMask, GLuint dstMod, GLuint a1, GLuint r1, GLuint m1,
                           GLuint a2, GLuint r2, GLuint m2, GLuint a3, GLuint r3, GLuint m3) {
  GlContext* gc = gcCurrent();
  AfsShaderObject* shader = recordingShader(gc);
  if (!shader) return;
  if (!afsValidateOp3Args(op, dst, dstMask, dstMod, a1, r1, m1, a2, r2, m2, a3, r3, m3))
    return refuseOperation(gc, shader);
  gc->hw.colorFragmentOp3ATI(gc, shader, op, dst, dstMask, dstMod, a1, r1, m1, a2, r2, m2, a3, r3, m3);
}

void imAlphaFragmentOp1ATI(GLenum op, GLuint dst, GLuint dstMod, GLuint a1, GLuint r1, GLuint m1) {
  GlContext* gc = gcCurrent();
  AfsShaderObject* shader = recordingShader(gc);
  if (!shader) return;
  if (!afsValidateOp1Args(op, dst, 0, dstMod, a1, r1, m1)) return refuseOperation(gc, shader);
  gc->hw.alphaFragmentOp1ATI(gc, shader, op, dst, dstMod, a1, r1, m1);
}

void imAlphaFragmentOp2ATI(GLenum op, GLuint dst, GLuint dstMod, GLuint a1, GLuint r1, GLuint m1, GLuint a2,
                           GLuint r2, GLuint m2) {
  GlContext* gc = gcCurrent();
  AfsShaderObject* shader = recordingShader(gc);
  if (!shader) return;
  if (!afsValidateOp2Args(op, dst, 0, dstMod, a1, r1, m1, a2, r2, m2)) return refuseOperation(gc, shader);
  gc->hw.alphaFragmentOp2ATI(gc, shader, op, dst, dstMod, a1, r1, m1, a2, r2, m2);
}

void imAlphaFragmentOp3ATI(GLenum op, GLuint dst, GLuint dstMod, GLuint a1, GLuint r1, GLuint m1, GLuint a2,
                           GLuint r2, GLuint m2, GLuint a3, GLuint r3, GLuint m3) {
  GlContext* gc = gcCurrent();
  AfsShaderObject* shader = recordingShader(gc);
  if (!shader) return;
  if (!afsValidateOp3Args(op, dst, 0, dstMod, a1, r1, m1, a2, r2, m2, a3, r3, m3))
    return refuseOperation(gc, shader);
  gc->hw.alphaFragmentOp3ATI(gc, shader, op, dst, dstMod, a1, r1, m1, a2, r2, m2, a3, r3, m3);
}

void imSetFragmentShaderConstantATI(GLuint dst, const GLfloat* value) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const uint32_t i = dst - GL_CON_0_ATI;
  AfsContextState& s = gc->afs;
  if (defining(gc)) {
    AfsShaderObject* shader = s.current;
    if (shader->status & kAfsStatusInvalid) return;
    if (i >= kAfsGlobalConstants) {
      gcSetContextError(gc, GL_INVALID_VALUE);
      shader->status |= kAfsStatusInvalid;
      return;
    }
    gc->hw.setFragmentShaderConstantATI(gc, shader, i, value);
    shader->localConstantMask |= 1u << i;
    return;
  }
  if (i >= kAfsGlobalConstants) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (std::memcmp(s.globalConstants[i], value, sizeof s.globalConstants[i]) == 0) return;
  gcFlushDeferred(gc);
  std::memcpy(s.globalConstants[i], value, sizeof s.globalConstants[i]);
  s.globalChangeMask |= 1u << i;
  // No program word bit (the shader itself did not change), but the program
  // group's summary bit: the next draw validates, and the bound shader's
  // per-draw step sends the changed constant.
  gc->dirty.gl.words[0] |= 1u << kDirtyProgramWord;
}

}  // namespace zticd
