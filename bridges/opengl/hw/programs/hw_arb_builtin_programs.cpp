// Fragment program texts that replace an application's own for two
// application profiles: per-pixel bump-mapped lighting of one light.
#include <cstring>

#include "context/gl_context.h"
#include "context/records/arb_programs.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"

namespace zticd {

// Text A: the specular power approximated from the half-angle in set 6.
const char kArbBuiltinTextA[] =
    "!!ARBfp1.0\n"
    "# Bump-mapped lighting of one light.\n"
    "# Sets 0-6: light vector, normal (unit 1), falloff (2), light\n"
    "# image (3), diffuse (4), specular (5), half-angle.\n"
    "ATTRIB lvec = fragment.texcoord[0];\n"
    "ATTRIB bump = fragment.texcoord[1];\n"
    "ATTRIB fall = fragment.texcoord[2];\n"
    "ATTRIB proj = fragment.texcoord[3];\n"
    "ATTRIB dcrd = fragment.texcoord[4];\n"
    "ATTRIB scrd = fragment.texcoord[5];\n"
    "ATTRIB hvec = fragment.texcoord[6];\n"
    "PARAM dscale = program.env[0];\n"
    "PARAM sscale = program.env[1];\n"
    "PARAM k = { 2.0, -1.0, 4.0, -3.0 };\n"
    "TEMP l, n, img, fo, dif, spc, t, c;\n"
    "# The light vector, normalised.\n"
    "DP3 l.w, lvec, lvec;\n"
    "RSQ l.w, l.w;\n"
    "MUL l.xyz, lvec, l.w;\n"
    "# The normal: x from alpha, expanded to -1..1.\n"
    "TEX n, bump, texture[1], 2D;\n"
    "MOV n.x, n.w;\n"
    "MAD n.xyz, n, k.x, k.y;\n"
    "# The projected light image times its falloff.\n"
    "TXP img, proj, texture[3], 2D;\n"
    "TXP fo, fall, texture[2], 2D;\n"
    "MUL img, img, fo;\n"
    "DP3_SAT t.x, n, l;\n"
    "TEX dif, dcrd, texture[4], 2D;\n"
    "MUL dif, dif, dscale;\n"
    "# Specular power: a saturated 4x - 3, squared.\n"
    "DP3_SAT t.y, n, hvec;\n"
    "MAD_SAT t.y, t.y, k.z, k.w;\n"
    "MUL t.y, t.y, t.y;\n"
    "TEX spc, scrd, texture[5], 2D;\n"
    "ADD spc, spc, spc;\n"
    "MUL spc, spc, sscale;\n"
    "MUL spc, spc, t.y;\n"
    "MAD c, dif, t.x, spc;\n"
    "MUL c, c, img;\n"
    "MUL result.color, c, fragment.color;\n"
    "###############################################################\n"
    "###############################################################\n"
    "##################\n"
    "END\n";

// Text B: the half-angle built from the view vector in set 6, the normal
// renormalised, and a specular exponent and scale from env[2].
const char kArbBuiltinTextB[] =
    "!!ARBfp1.0\n"
    "# Bump-mapped lighting of one light with a specular exponent.\n"
    "# Sets 0-6: light vector, normal (unit 1), falloff (2), light\n"
    "# image (3), diffuse (4), specular (5), view vector.\n"
    "ATTRIB lvec = fragment.texcoord[0];\n"
    "ATTRIB bump = fragment.texcoord[1];\n"
    "ATTRIB fall = fragment.texcoord[2];\n"
    "ATTRIB proj = fragment.texcoord[3];\n"
    "ATTRIB dcrd = fragment.texcoord[4];\n"
    "ATTRIB scrd = fragment.texcoord[5];\n"
    "ATTRIB vvec = fragment.texcoord[6];\n"
    "PARAM dscale = program.env[0];\n"
    "PARAM sscale = program.env[1];\n"
    "PARAM power = program.env[2];\n"
    "PARAM k = { 2.0, -1.0, 0.0, 0.0 };\n"
    "TEMP l, v, h, n, img, fo, dif, spc, t, c;\n"
    "# The light and view vectors, normalised.\n"
    "DP3 l.w, lvec, lvec;\n"
    "RSQ l.w, l.w;\n"
    "MUL l.xyz, lvec, l.w;\n"
    "DP3 v.w, vvec, vvec;\n"
    "RSQ v.w, v.w;\n"
    "MUL v.xyz, vvec, v.w;\n"
    "# The half-angle.\n"
    "ADD h, l, v;\n"
    "DP3 h.w, h, h;\n"
    "RSQ h.w, h.w;\n"
    "MUL h.xyz, h, h.w;\n"
    "# The normal: x from alpha, expanded to -1..1, normalised again.\n"
    "TEX n, bump, texture[1], 2D;\n"
    "MOV n.x, n.w;\n"
    "MAD n.xyz, n, k.x, k.y;\n"
    "DP3 n.w, n, n;\n"
    "RSQ n.w, n.w;\n"
    "MUL n.xyz, n, n.w;\n"
    "# The projected light image times its falloff.\n"
    "TXP img, proj, texture[3], 2D;\n"
    "TXP fo, fall, texture[2], 2D;\n"
    "MUL img, img, fo;\n"
    "DP3_SAT t.x, n, l;\n"
    "TEX dif, dcrd, texture[4], 2D;\n"
    "MUL dif, dif, dscale;\n"
    "# Specular: the half-angle cosine to the power env[2].x, times env[2].y.\n"
    "DP3_SAT t.y, n, h;\n"
    "POW t.y, t.y, power.x;\n"
    "MUL t.y, t.y, power.y;\n"
    "TEX spc, scrd, texture[5], 2D;\n"
    "ADD spc, spc, spc;\n"
    "MUL spc, spc, sscale;\n"
    "MUL spc, spc, t.y;\n"
    "MAD c, dif, t.x, spc;\n"
    "MUL c, c, img;\n"
    "MUL result.color, c, fragment.color;\n"
    "###############################################################\n"
    "###############################################################\n"
    "###############################################################\n"
    "###############################################################\n"
    "#####\n"
    "END\n";

namespace {

// One row of the substitution table. A text is used when the profile and the program name both
// agree, so a row concerns one program of one application and leaves that application's other
// programs alone.
struct BuiltinProgram {
  uint32_t profile;
  uint32_t programName;
  const char* text;
  // Counts the characters without the terminating zero, which is why the substitution adds one
  // wherever it allocates or copies.
  uint32_t length;
};

// The lengths come from sizeof on the arrays themselves, less the terminator: a text of just
// "END\n" has sizeof 5 and length 4. Declared as pointers, the texts would yield the pointer's
// size instead. The bound is explicit, so another row needs a larger one.
const BuiltinProgram kBuiltins[2] = {
    {136, 11, kArbBuiltinTextA, sizeof(kArbBuiltinTextA) - 1},
    {236, 20, kArbBuiltinTextB, sizeof(kArbBuiltinTextB) - 1},
};

}  // namespace

// Swaps the object's text and length in place, and hwProgramString then assembles whatever the
// object holds. Nothing is reported back: without a match, or without memory, the object is left
// as it was and its own text is assembled.
void hwpArbSubstituteProgram(GlContext* gc, ArbProgramObject* p) {
  // Both replacement texts are fragment programs ("!!ARBfp1.0"), so an object of another target
  // must not receive one.
  if (p->target != kArbTargetFragment) return;
  const HwContext* hw = gc->hw.device.hwContext;
  // Without a context or a profile the id is 0, which no row of the table carries, so the loop
  // then ends without a match.
  const uint32_t profile = hw && hw->device.profile ? hw->device.profile->ruleId : 0;
  for (const BuiltinProgram& b : kBuiltins) {
    // Both keys must match the same row: profile 136 with program 11 takes text A, while profile
    // 136 with program 20 matches neither row.
    if (b.profile != profile || b.programName != p->name) continue;
    // The object needs a heap copy because its text is released through the context's services, as
    // happens below on a later replacement; a pointer to the constant array could not be freed
    // that way.
    auto* copy = static_cast<char*>(gc->services.alloc(gc, b.length + 1));
    // The allocation comes before the old text is freed, so a failure here leaves a complete text
    // and a matching length behind.
    if (!copy) return;  // the application's text stays
    // The extra byte carries the terminating zero along with the text.
    std::memcpy(copy, b.text, b.length + 1);
    if (p->text) gc->services.free(gc, p->text);
    p->text = copy;
    // Text and length must change together: the assembler receives this value as the text length,
    // and hwProgramString can also report it as an error position.
    p->length = b.length;
    return;
  }
}

}  // namespace zticd
