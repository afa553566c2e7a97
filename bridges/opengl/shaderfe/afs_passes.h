// The pass and phase rules of an ATI_fragment_shader definition and its
// instruction counts, kept in the context's definition state for the back
// end's recording operations: a definition is one or two passes, each its
// routing calls followed by its arithmetic calls.
#pragma once

#include <cstdint>

#include "context/records/afs_records.h"

namespace zticd {

struct GlContext;

// Clears the definition state: first pass, routing phase, no instruction.
void afsHwResetDefinition(GlContext* gc);
// A routing call (glPassTexCoordATI, glSampleMapATI): advances the phase; a
// call the rules refuse, or a result register outside the six the chip has,
// sets bit 0 of the object's hardware error byte.
void afsHwRouteInDefinition(GlContext* gc, AfsShaderObject* shader, uint32_t dst);
// An arithmetic call: advances the phase and counts the instruction slot
// (an alpha operation pairs with the colour operation of its kind before
// it); a refused call invalidates the object. args holds count arguments.
void afsHwCountInDefinition(GlContext* gc, AfsShaderObject* shader, uint32_t op, bool alpha, const uint32_t* args,
                            int count);

}  // namespace zticd
