// Pass, phase and instruction-slot rules of ATI_fragment_shader definitions.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "shaderfe/afs_passes.h"

namespace zticd {

namespace {

// Tracks the phase of a definition and charges each arithmetic call to the current pass, pairing
// an alpha operation with the colour operation before it. Routing calls move the definition
// between passes, and arithmetic calls count slots and note colour inputs. All of it rests on the
// state that afsHwResetDefinition prepares. The classes start at 1 because 0 means that no colour
// operation is waiting for a partner.
constexpr uint32_t kClassPlain = 1;
constexpr uint32_t kClassDot2Add = 2;
constexpr uint32_t kClassDot3 = 3;
constexpr uint32_t kClassDot4 = 4;

uint32_t operationClass(uint32_t op) {
  switch (op) {
    case GL_DOT3_ATI: return kClassDot3;
    case GL_DOT4_ATI: return kClassDot4;
    case GL_DOT2_ADD_ATI: return kClassDot2Add;
    default: return kClassPlain;
  }
}

}  // namespace

void afsHwResetDefinition(GlContext* gc) {
  AfsDefinitionState& d = gc->afs.definition;
  std::memset(&d, 0, sizeof d);
  d.phase = kAfsPhaseBegun;
  // Must follow the memset, which leaves this pointer null; the counting code dereferences it
  // unchecked.
  d.currentPassInstructions = &d.pass1Instructions;
}

void afsHwRouteInDefinition(GlContext* gc, AfsShaderObject* shader, uint32_t dst) {
  AfsDefinitionState& d = gc->afs.definition;
  switch (d.phase) {
    case kAfsPhaseBegun:
    case kAfsPhaseFirstRouting: d.phase = kAfsPhaseFirstRouting; break;
    case kAfsPhaseFirstArithmetic:
      // Routing after arithmetic opens the second pass, and later slots are charged to its
      // counter. Routing after second-pass arithmetic falls to the default case and fails.
      shader->status |= kAfsStatusTwoPass;
      d.currentPassInstructions = &d.pass2Instructions;
      d.phase = kAfsPhaseSecondRouting;
      break;
    case kAfsPhaseSecondRouting: break;
    default: d.phase = kAfsPhaseFailed; break;
  }
  // An alpha operation cannot pair across a routing call.
  d.lastColorClass = 0;
  if (d.phase == kAfsPhaseFailed || dst < GL_REG_0_ATI || dst > GL_REG_5_ATI) shader->hwError |= 1;
}

void afsHwCountInDefinition(GlContext* gc, AfsShaderObject* shader, uint32_t op, bool alpha, const uint32_t* args,
                            int count) {
  AfsDefinitionState& d = gc->afs.definition;
  switch (d.phase) {
    case kAfsPhaseBegun:
    case kAfsPhaseFirstArithmetic:
    case kAfsPhaseFirstRouting: d.phase = kAfsPhaseFirstArithmetic; break;
    case kAfsPhaseSecondArithmetic:
    case kAfsPhaseSecondRouting: d.phase = kAfsPhaseSecondArithmetic; break;
    default: d.phase = kAfsPhaseFailed; break;
  }
  if (d.phase == kAfsPhaseFailed) {
    shader->status |= kAfsStatusInvalid;
    return;
  }
  const uint32_t cls = operationClass(op);
  if (!alpha) {
    ++*d.currentPassInstructions;
    d.lastColorClass = cls;
  } else {
    const uint32_t last = d.lastColorClass;
    // A DOT4 colour operation accepts only a DOT4 alpha partner, and a DOT3 or DOT2_ADD alpha
    // operation needs a colour operation of its own class just before it.
    if ((last == kClassDot4 && cls != kClassDot4) || ((cls == kClassDot3 || cls == kClassDot2Add) && cls != last)) {
      shader->status |= kAfsStatusInvalid;
      return;
    }
    // A pair shares one slot: colour MOV then alpha ADD counts 1, and a second alpha ADD finds no
    // partner and makes it 2.
    if (last != 0) d.lastColorClass = 0;
    else ++*d.currentPassInstructions;
  }
  // Colour inputs are noted for the first pass only; glEndFragmentShaderATI refuses a two-pass
  // shader that has either flag.
  if (shader->status & kAfsStatusTwoPass) return;
  for (int i = 0; i < count; ++i) {
    if (args[i] == GL_PRIMARY_COLOR_ARB) shader->status |= kAfsStatusReadsPrimary;
    if (args[i] == GL_SECONDARY_INTERPOLATOR_ATI) shader->status |= kAfsStatusReadsSecondary;
  }
}

}  // namespace zticd
