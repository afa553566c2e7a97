// The ARB program assembler's front half: programs read into symbols,
// bindings and instructions, malformed programs rejected with their position
// and message, and mutated programs that never crash or read past the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cil/os/os_memory.h"
#include "shaderfe/pasm_context.h"
#include "shaderfe/pasm_symbols.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

// Only the heap belongs to the fixture. Contexts and token buffers belong to the tests, which must
// release them before TearDown destroys the heap.
class PasmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  }
  void TearDown() override {
    osDestroyHeap();
    ztplat::win32Reset();
  }
};

constexpr uint32_t kVp = 0xFFFE;
constexpr uint32_t kFp = 0xFFFF;

// One parameter element as text: a literal as its four values, a binding as the chain of its item
// kinds, so program.env[255] reads 1.5[255].
std::string items(const PasmParamElement* e) {
  std::string out;
  if (!e->isBinding) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%g,%g,%g,%g)", e->values[0], e->values[1], e->values[2], e->values[3]);
    return text;
  }
  for (const PasmBindingItem* item = e->items; item; item = item->next) {
    char text[32];
    // The index is the second byte of the argument. An indexed item has a nonzero argument even
    // for index 0, so lightprod[0] prints [0], while an item without an index prints its kind
    // alone.
    if (item->argument)
      std::snprintf(text, sizeof(text), "%s%u[%u]", out.empty() ? "" : ".", item->kind, (item->argument >> 8) & 0xFF);
    else
      std::snprintf(text, sizeof(text), "%s%u", out.empty() ? "" : ".", item->kind);
    out += text;
  }
  return out;
}

// "name:type:count=binding" per symbol in order of declaration.
std::string summary(const PasmContext* context) {
  std::string out;
  for (const PasmSymbol* s = context->symbols->first; s; s = s->next) {
    char head[160];
    // snprintf cuts a very long name at the buffer instead of overrunning it; the names in the
    // tables are far shorter.
    std::snprintf(head, sizeof(head), "%s%s:%u:%u", out.empty() ? "" : " ", s->name, s->type, s->elementCount);
    out += head;
    // The slot after the @ appears where the symbol has a binding record, which in the tables
    // means vertex programs.
    if (s->binding) {
      char slot[32];
      std::snprintf(slot, sizeof(slot), "@%u", s->binding->slot);
      out += slot;
    }
    // An array adds one "=" part per element, so the number of parts can be checked against the
    // element count printed before them.
    for (const PasmParamElement* e = s->elements; e; e = e->next) out += "=" + items(e);
    if (s->aliasOf) out += std::string(">") + s->aliasOf->name;
  }
  return out;
}

// "opcode/mask" per instruction.
std::string code(const PasmContext* context) {
  std::string out;
  for (const PasmInstruction* i = context->instructions->head; i; i = i->next) {
    char text[48];
    std::snprintf(text, sizeof(text), "%s%u", out.empty() ? "" : " ", i->opcode);
    out += text;
    // END and KIL have no written operand and show as the bare opcode.
    if (i->written) {
      std::snprintf(text, sizeof(text), "/%x", i->written->mask);
      out += text;
    }
  }
  return out;
}

// The caller owns the context and must destroy it, after a failed parse too.
struct Parsed {
  PasmContext* context;
  uint32_t result;
};

// The context takes its own copy of the text at creation, so callers may pass a temporary string
// and go on using the context afterwards.
Parsed parseText(uint32_t kind, const std::string& text) {
  PasmRequest request{};
  request.text = text.data();
  request.textLength = static_cast<uint32_t>(text.size());
  PasmContext* context = pasmCreateContext(kind, &request);
  // 99 can't be mistaken for the parser's 0 or 1.
  if (!context) return {nullptr, 99};
  // The scanner has to be restarted before the parse, the same order that check() keeps in the
  // other test.
  context->parse->restartScanner(context);
  return {context, context->parse->parse(context)};
}

uint32_t assembleText(uint32_t kind, const std::string& text, PasmRequest* request, char* message, uint32_t size) {
  *request = PasmRequest{};
  // The request is cleared first, so a caller may pass an uninitialised one and no field survives
  // from an earlier run. The text pointer is good for the duration of this call; callers read the
  // outputs afterwards, not the text.
  request->text = text.data();
  request->textLength = static_cast<uint32_t>(text.size());
  request->message = message;
  request->messageCapacity = size;
  // Unlike parseText, this runs the whole assembler, which builds and releases its context itself.
  // What remains is the message, the error index and, on success, the tokens.
  return kind == kVp ? pasmAssembleVertexProgram(request) : pasmAssembleFragmentProgram(request);
}

// symbols is compared with summary() and code with code(). The type after a name is 1 for an
// option, 2 attribute, 4 parameter, 8 temporary, 16 output, 32 alias, 64 address and 128 sampler.
struct ParseCase {
  uint32_t kind;
  const char* text;
  const char* symbols;
  const char* code;
};

// Symbols a program doesn't declare show up under made-up names. In vertex programs these are
// eight digits and a letter: 00000002v is the attribute of slot 2, and 00000040p holds -64, the
// offset's magnitude in hexadecimal. Fragment programs use INPUT, OUTPUT, CONST and SAMPLER, and
// CONST may occur more than once.
const ParseCase kParseCases[] = {
    {kVp, "!!ARBvp1.0\nTEMP a, b;\nADDRESS A0;\nEND\n", "a:8:1@0 b:8:1@1 A0:64:1@0", "65535"},
    {kVp, "!!ARBvp1.0\nATTRIB p = vertex.position;\nattrib c = vertex.color.secondary;\n"
          "ATTRIB t = vertex.texcoord[3];\nATTRIB g = vertex.attrib[7];\nATTRIB w = vertex.weight;\nEND",
     "p:2:1@0 c:2:1@4 t:2:1@11 g:2:1@23 w:2:1@1", "65535"},
    {kVp, "OUTPUT o = result.color.back.secondary;\nOUTPUT f = result.fogcoord;\nOUTPUT t = result.texcoord[7];\n"
          "OUTPUT s = result.pointsize;\nEND",
     "o:16:1@4 f:16:1@5 t:16:1@14 s:16:1@6", "65535"},
    {kVp, "!!ARBvp1.0\nPARAM p = {1, 2};\nPARAM q = 3.5;\nPARAM e = program.env[255];\nEND\n",
     "p:4:1@0=(1,2,0,0) q:4:1@0=(3.5,3.5,3.5,3.5) e:4:1@0=1.5[255]", "65535"},
    {kVp, "PARAM l[] = {state.light[1].ambient, state.light[2].diffuse, state.light[3].specular,\n"
          "state.light[4].position, state.light[5].attenuation, state.light[6].half};\nEND",
     "l:4:6@0=2.8[1].3=2.8[2].4=2.8[3].5=2.8[4].10=2.8[5].11=2.8[6].13", "65535"},
    {kVp, "PARAM m[] = {state.material.back.ambient, state.material.front.diffuse, state.material.specular,\n"
          "state.material.emission, state.lightprod[0].ambient, state.lightprod[7].front.diffuse,\n"
          "state.fog.color, state.fog.params, state.point.size, state.texgen.eye.s, state.texgen[7].eye.t,\n"
          "state.texgen[2].object.r, state.matrix.projection.transpose.row[3], state.matrix.texture[7].invtrans.row[0],\n"
          "state.matrix.palette[7].row[1], state.matrix.program[31].row[2], state.matrix.texture.row[1]};\nEND",
     "m:4:17@0=2.7.9.3=2.7.8.4=2.7.8.5=2.7.8.6=2.10[0].8.3=2.10[7].8.4=2.12.14=2.12.15=2.17.26=2.15[0].23.14"
     "=2.15[7].23.15=2.15[2].24.16=2.14.18.12.1[3]=2.14.20[7].13.1[0]=2.14.21[7].10.1[1]=2.14.22[31].10.1[2]"
     "=2.14.20[0].10.1[1]",
     "65535"},
    {kVp, "PARAM p = {1e39, 1e-50, 2.5e+1, .5};\nPARAM q = {1.5E-1, 7., 00012, -2e1};\nEND",
     "p:4:1@0=(inf,0,25,0.5) q:4:1@0=(0.15,7,12,-20)", "65535"},
    {kVp, "PARAM m[] = { state.matrix.mvp };\nPARAM r[2] = { state.matrix.modelview[1].inverse.row[1..2] };\nEND",
     "m:4:4@0=2.14.19.10.1[0]=2.14.19.10.1[1]=2.14.19.10.1[2]=2.14.19.10.1[3] "
     "r:4:2@0=2.14.17[1].11.1[1]=2.14.17[1].11.1[2]",
     "65535"},
    {kVp, "PARAM a = state.light[7].spot.direction;\nPARAM b = state.lightprod[2].back.specular;\n"
          "PARAM c = state.material.shininess;\nPARAM d = state.lightmodel.front.scenecolor;\n"
          "PARAM e = state.texgen[1].object.q;\nPARAM f = state.clip[31].plane;\nPARAM g = state.point.attenuation;\n"
          "PARAM h = state.lightmodel.ambient;\nEND",
     "a:4:1@0=2.8[7].12.8 b:4:1@0=2.10[2].9.5 c:4:1@0=2.7.8.7 d:4:1@0=2.9.8.9 e:4:1@0=2.15[1].24.17 "
     "f:4:1@0=2.16[31].25 g:4:1@0=2.17.11 h:4:1@0=2.9.3",
     "65535"},
    {kVp, "TEMP t;\nALIAS u = t;\nMOV u.xz, vertex.normal;\nMOV result.position, t;\nEND",
     "t:8:1@0 u:32:1>t 00000002v:2:1@2 00000000r:16:1@0", "1/5 1/f 65535"},
    {kVp, "OPTION ARB_position_invariant;\nEND",
     "00000000v:2:1@0 00000000r:16:1@0 CONST:4:1@0=2.14.19.10.1[0] CONST:4:1@0=2.14.19.10.1[1] "
     "CONST:4:1@0=2.14.19.10.1[2] CONST:4:1@0=2.14.19.10.1[3]",
     "9/1 9/2 9/4 9/8 65535"},
    {kVp, "ADDRESS A0;\nTEMP t;\nPARAM c[4] = {program.local[0..3]};\nARL A0.x, t.x;\nMOV t, c[A0.x - 3];\nEND",
     "A0:64:1@0 t:8:1@0 c:4:4@0=1.6[0]=1.6[1]=1.6[2]=1.6[3] 00000000a:8:1 00000001t:8:1@1 00000003p:4:1@0=(-3,-3,-3,-3)",
     "1/1 101/1 2/1 101/1 1/f 101/1 1/f 65535"},
    {kVp, "ATTRIB a = vertex.attrib[1];\nATTRIB p = vertex.position;\nATTRIB n = vertex.attrib[3];\nEND",
     "a:2:1@17 p:2:1@0 n:2:1@19", "65535"},
    {kVp, "ADDRESS A;\nPARAM c[] = {1, 2, 3};\nTEMP t;\nARL A.x, t.x;\nMAD t, c[A.x + 63], c[A.x - 64], c[A.x];\nEND",
     "A:64:1@0 c:4:3@0=(1,1,1,1)=(2,2,2,2)=(3,3,3,3) t:8:1@0 00000000a:8:1 00000001t:8:1@1 00000040p:4:1@0=(-64,-64,-64,-64)",
     "1/1 101/1 2/1 101/1 1/f 101/1 4/f 65535"},
    {kFp, "!!ARBfp1.0\nATTRIB c = fragment.color.secondary;\nATTRIB t = fragment.texcoord[2];\n"
          "PARAM e = state.texenv[3].color;\nPARAM d = state.depth.range;\nTEMP r;\n"
          "TEX r, t, texture[5], SHADOWRECT;\nMOV_SAT result.color, r;\nEND",
     "c:2:1=3.1.2 t:2:1=3.2[2] e:4:1=2.11[3].14 d:4:1=2.13.16 r:8:1 SAMPLER:128:1 OUTPUT:16:1=5.1[0]",
     "66/f 1/f 65535"},
    {kFp, "OPTION ARB_precision_hint_fastest;\nPARAM p = {1, 2};\nMOV result.color, p;\nEND",
     "ARB_precision_hint_fastest:1:1 p:4:1=(1,2,0,0) OUTPUT:16:1=5.1[0]", "1/f 65535"},
    {kFp, "TEMP t;\nMOV t, fragment.position;\nMOV result.color.xz, t;\nEND",
     "t:8:1 INPUT:2:1=3.4 OUTPUT:8:1 _OUTPUT_C:16:1=5.1[0]", "1/f 1/5 1/5 65535"},
    {kFp, "OPTION ARB_fog_linear;\nMOV result.color, fragment.color;\nEND",
     "ARB_fog_linear:1:1 OUTPUT:8:1 INPUT:2:1=3.1.1 _OUTPUT_C:16:1=5.1[0] fogParams:4:1=2.12.15 "
     "fogColor:4:1=2.12.14 fogCoord:2:1=3.3 fogFactor:8:1",
     "1/f 2/1 5/1 18/7 1/f 65535"},
    {kFp, "OPTION ARB_fog_exp2;\nMOV result.color, fragment.color;\nEND",
     "ARB_fog_exp2:1:1 OUTPUT:8:1 INPUT:2:1=3.1.1 _OUTPUT_C:16:1=5.1[0] fogParams:4:1=2.12.15 "
     "fogColor:4:1=2.12.14 fogCoord:2:1=3.3 fogFactor:8:1 log2e:4:1=(1.4427,1.4427,1.4427,1.4427)",
     "1/f 5/1 5/1 5/1 14/1 18/7 1/f 65535"},
    {kFp, "OPTION ARB_fog_exp;\nTEMP t;\nMOV t, 1;\nEND", "ARB_fog_exp:1:1 t:8:1 CONST:4:1=(1,1,1,1)", "1/f 65535"},
    {kFp, "OPTION ARB_draw_buffers;\nOUTPUT o = result.color[7];\nTEMP t;\nSIN t.x, t.y;\nMOV o, t;\nEND",
     "ARB_draw_buffers:1:1 o:32:1>OUTPUT OUTPUT:16:1=5.1[7] t:8:1 CONST:4:1=(-1.5501e-06,-2.17014e-05,0.00260417,0.000260417) "
     "CONST:4:1=(-0.0208333,-0.125,1,0.5)",
     "105/1 1/f 65535"},
    {kFp, "TEMP t;\nSWZ t, t, 0, -1, -x, a;\nKIL -t;\nTXB_SAT t, t, texture, CUBE;\nEND",
     "t:8:1 SAMPLER:128:1", "104/f 65 66/f 65535"},
};

// The parser alone runs here, so slots are shown as the parser leaves them, before the checks
// number the registers.
TEST_F(PasmTest, ProgramsParseIntoTheirSymbolsBindingsAndInstructions) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    Parsed parsed = parseText(c.kind, c.text);
    ASSERT_NE(parsed.context, nullptr);
    EXPECT_EQ(parsed.result, 0u);
    // -1 means that no error was recorded; 0 is already the syntax error.
    EXPECT_EQ(parsed.context->parse->errorIndex, -1);
    EXPECT_EQ(summary(parsed.context), c.symbols);
    EXPECT_EQ(code(parsed.context), c.code);
    pasmDestroyContext(parsed.context);
  }
}

// "op[s] dst.mask, [-]src.swizzle ..." per instruction.
std::string listing(const PasmContext* context) {
  // Unlike code(), this shows operands by name, so it tells which symbol an inserted instruction
  // reads and writes. The bit 0 of flags, saturation, prints as an s after the opcode.
  std::string out;
  for (const PasmInstruction* i = context->instructions->head; i; i = i->next) {
    out += (out.empty() ? "" : "; ") + std::to_string(i->opcode) + (i->flags & 1 ? "s" : "");
    if (i->written) {
      out += std::string(" ") + i->written->symbol->name + ".";
      for (uint32_t c = 0; c < 4; ++c)
        if (i->written->mask & (1u << c)) out += "xyzw"[c];
    }
    for (uint32_t n = 0; n < i->sourceCount; ++n) {
      const PasmSource* source = i->sources[n];
      // A sign other than 0 or 1 prints as "?", which fails the comparison instead of passing for
      // a plain minus.
      out += std::string(n || i->written ? ", " : " ") + (source->negate == 1 ? "-" : source->negate ? "?" : "") +
             source->symbol->name + (source->index ? "[" + std::to_string(source->index) + "]" : "") + ".";
      // The low four bits choose x, y, z, w, 0 or 1. The sign bit of an extended swizzle, 0x10, is
      // masked away and does not appear in the listing.
      for (uint8_t c : source->swizzle) out += "xyzw01"[c & 0xF];
    }
  }
  return out;
}

// listing is compared with the output of listing(), so opcodes, saturation, masks, signs and
// swizzles must all agree.
struct ListingCase {
  const char* text;
  const char* listing;
};

// Fragment programs whose colour output is redirected, with and without fog.
const ListingCase kColourCases[] = {
    {"OPTION ARB_fog_linear;\nMOV result.color, fragment.color;\nEND",
     "1 OUTPUT.xyzw, INPUT.xyzw; 2 fogFactor.x, fogParams.zzzz, -fogCoord.xxxx; "
     "5s fogFactor.x, fogFactor.xxxx, fogParams.wwww; 18 OUTPUT.xyz, fogFactor.xxxx, OUTPUT.xyzw, fogColor.xyzw; "
     "1 _OUTPUT_C.xyzw, OUTPUT.xyzw; 65535"},
    {"OPTION ARB_fog_exp;\nMOV result.color.xyz, fragment.color;\nEND",
     "1 OUTPUT.xyz, INPUT.xyzw; 5 fogFactor.x, fogParams.xxxx, fogCoord.xxxx; 5 fogFactor.x, fogFactor.xxxx, log2e.xxxx; "
     "14s fogFactor.x, -fogFactor.xxxx; 18 OUTPUT.xyz, fogFactor.xxxx, OUTPUT.xyzw, fogColor.xyzw; "
     "1 _OUTPUT_C.xyz, OUTPUT.xyzw; 65535"},
    {"OPTION ARB_fog_exp2;\nMOV result.color, fragment.color;\nEND",
     "1 OUTPUT.xyzw, INPUT.xyzw; 5 fogFactor.x, fogParams.xxxx, fogCoord.xxxx; 5 fogFactor.x, fogFactor.xxxx, fogFactor.xxxx; "
     "5 fogFactor.x, fogFactor.xxxx, log2e.xxxx; 14s fogFactor.x, -fogFactor.xxxx; "
     "18 OUTPUT.xyz, fogFactor.xxxx, OUTPUT.xyzw, fogColor.xyzw; 1 _OUTPUT_C.xyzw, OUTPUT.xyzw; 65535"},
    {"TEMP t;\nMOV result.color.xz, t;\nMOV result.color.w, t.y;\nEND",
     "1 OUTPUT.xz, t.xyzw; 1 OUTPUT.w, t.yyyy; 1 _OUTPUT_C.xzw, OUTPUT.xyzw; 65535"},
    {"TEMP t;\nMOV result.color, t;\nEND", "1 OUTPUT.xyzw, t.xyzw; 65535"},
    {"OPTION ARB_fog_linear;\nTEMP t;\nMOV t, t;\nEND", "1 t.xyzw, t.xyzw; 65535"},
    {"TEMP t;\nCOS t.x, -t.w;\nSCS t.xy, t.z;\nEND", "106 t.x, -t.wwww, CONST.xyzw, CONST.xyzw; 37 t.xy, t.zzzz, CONST.xyzw, CONST.xyzw; 65535"},
};

// A partial or fogged colour write goes to the temporary OUTPUT, and one move to _OUTPUT_C before
// END carries the union of the masks: .xz and .w make .xzw. The fog blend writes only .xyz, so
// alpha passes unchanged. One full write without fog stays direct, and a fog option without a
// colour write adds nothing.
TEST_F(PasmTest, ColourOutputsAreRedirectedAndFoggedBeforeTheEnd) {
  for (const ListingCase& c : kColourCases) {
    SCOPED_TRACE(c.text);
    Parsed parsed = parseText(kFp, c.text);
    ASSERT_EQ(parsed.result, 0u);
    // For linear fog the factor is fogParams.z minus the coordinate, then multiplied by
    // fogParams.w and saturated. Exponential fog ends in a saturated opcode 14 on the negated
    // product, and the squared form multiplies the product by itself before log2e.
    EXPECT_EQ(listing(parsed.context), c.listing);
    pasmDestroyContext(parsed.context);
  }
}

// Fragment operands count the uses of what they reach through aliases and
// mark temporaries touched after the first full colour write; vertex
// operands keep the symbol they name.
TEST_F(PasmTest, FragmentOperandsCountUsesThroughAliases) {
  Parsed parsed =
      parseText(kFp, "TEMP t, u, v;\nALIAS a = t;\nMOV a, t;\nADD t, a, v;\nMOV result.color, u;\nMOV t, t;\nEND");
  // The counts below are worthless after a failed parse, so the test ends here in that case.
  ASSERT_EQ(parsed.result, 0u);
  const PasmSymbol* t = pasmFindSymbol(parsed.context, "t");
  const PasmSymbol* u = pasmFindSymbol(parsed.context, "u");
  const PasmSymbol* v = pasmFindSymbol(parsed.context, "v");
  // Checked first because the next lines read through the pointer, and a vertex symbol has none.
  ASSERT_NE(t->uses, nullptr);
  // MOV a, t gives two uses, since a leads to t; ADD t, a, v gives two more and the last MOV two:
  // 6 in all. Reads and writes both count.
  EXPECT_EQ(t->uses[0].count, 6u);
  EXPECT_EQ(u->uses[0].count, 1u);
  EXPECT_EQ(v->uses[0].count, 1u);
  // The source of the full colour write is read after it.
  EXPECT_EQ(t->flags, 1u);
  EXPECT_EQ(u->flags, 1u);
  // v is read only by the ADD, before the colour write, so its mark stays clear.
  EXPECT_EQ(v->flags, 0u);
  // The instruction names t although the text says a: fragment operands are resolved while
  // parsing, not in a later pass.
  EXPECT_STREQ(parsed.context->instructions->head->written->symbol->name, "t");
  pasmDestroyContext(parsed.context);
  // The same alias in a vertex program leaves t without a use record.
  parsed = parseText(kVp, "TEMP t;\nALIAS a = t;\nMOV a, t;\nEND");
  ASSERT_EQ(parsed.result, 0u);
  EXPECT_EQ(pasmFindSymbol(parsed.context, "t")->uses, nullptr);
  pasmDestroyContext(parsed.context);
}

// The node kinds: flags (1 single block, 8 variable count, 0x10 copy on
// growth) and the first block's element count; plain-word kinds keep their
// element sizes.
TEST_F(PasmTest, TheKindTableHoldsEachPoolsGrowthAndFirstCount) {
  // An elementSize of 0 in a row means that the size is not compared, not that the kind has empty
  // elements.
  struct Row {
    uint32_t kind, growth, firstCount, elementSize;
  };
  const Row rows[] = {
      {0, 0x8, 1, 1},    {1, 0, 1024, 0},   {2, 0, 1024, 0},   {3, 0, 1024, 0},  {4, 0, 1024, 0},
      {5, 0, 128, 0},    {6, 0, 128, 0},    {7, 0x1, 1024, 24}, {8, 0x1, 1024, 0}, {9, 0, 1, 0},
      {10, 0, 1024, 0},  {11, 0, 1024, 0},  {12, 0x8, 1, 4},   {13, 0x1, 16, 4}, {14, 0x8, 1, 8},
      {15, 0x10, 1, 4},  {16, 0x10, 1, 0},  {17, 0x1, 16, 4},  {18, 0x1, 16, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    // 0x19 is 0x1 | 0x8 | 0x10, the three growth flags; other bits of the table's flags don't take
    // part.
    EXPECT_EQ(pasmKindTable[row.kind].flags & 0x19, row.growth);
    // The table stores the count as a power of two, so a shift of 10 stands for 1,024 elements and
    // a shift of 0 for one.
    EXPECT_EQ(1u << pasmKindTable[row.kind].shift, row.firstCount);
    if (row.elementSize) EXPECT_EQ(pasmKindTable[row.kind].elementSize, row.elementSize);
  }
}

// r, g, b and a are other names for components 0 to 3, so .abgr is recorded as 3, 2, 1, 0.
TEST_F(PasmTest, SwizzlesMasksAndSaturateAreRecordedOnTheInstruction) {
  Parsed parsed = parseText(kFp, "TEMP t;\nMAD_SAT t.yw, -t.abgr, t.g, t;\nSWZ t.x, -t, 1, -0, g, -r;\nEND");
  ASSERT_EQ(parsed.result, 0u);
  const PasmInstruction* mad = parsed.context->instructions->head;
  EXPECT_EQ(mad->opcode, 4u);
  EXPECT_EQ(mad->flags, 1u);
  // .yw is bit 1 and bit 3, 0x2 | 0x8 = 0xA.
  EXPECT_EQ(mad->written->mask, 0xAu);
  ASSERT_EQ(mad->sourceCount, 3u);
  EXPECT_EQ(mad->sources[0]->negate, 1u);
  // Compared by length, since component x is a zero byte and would end a string comparison.
  EXPECT_EQ(std::memcmp(mad->sources[0]->swizzle, "\x03\x02\x01\x00", 4), 0);
  // A single letter is spread over all four components, so .g becomes 1, 1, 1, 1.
  EXPECT_EQ(std::memcmp(mad->sources[1]->swizzle, "\x01\x01\x01\x01", 4), 0);
  const PasmInstruction* swz = mad->next;
  EXPECT_EQ(swz->opcode, 104u);
  // In an extended swizzle 4 stands for the constant 0 and 5 for 1, and 0x10 negates the
  // component: 1, -0, g, -r becomes 05, 14, 01, 10.
  EXPECT_EQ(std::memcmp(swz->sources[0]->swizzle, "\x05\x14\x01\x10", 4), 0);
  // The mark lives in the output record, so it describes the program as a whole and not one
  // instruction.
  EXPECT_EQ(parsed.context->output->usesExtendedSwizzle, 1u);
  pasmDestroyContext(parsed.context);
}

struct ErrorCase {
  uint32_t kind;
  const char* text;
  int32_t index;
  const char* message;
};

// Several rows sit just outside a limit whose inside the parse table covers: an offset of 63 or
// -64 on an address register parses, 64 and -65 fail with index 4. The fragment rows count columns
// over a lone line feed, which itself adds nothing: "TEMP a;" has 7 characters, so the second name
// ends at 7 + 6 = 13.
const ErrorCase kErrorCases[] = {
    {kVp, "!!ARBvp1.0\nMOVE r, r;\nEND\n", 0, "\nProgram syntax error,unrecognized identifier:  'MOVE'"},
    {kVp, "TEMP r;\nMOV_SAT r, r;\nEND\n", 0, "\nProgram syntax error,unrecognized identifier:  'MOV_SAT'"},
    {kVp, "TEMP r;\nMOV r, r\nEND\n", 0, "\nProgram syntax error,unrecognized identifier:  'END'"},
    {kVp, "TEMP r;\nMOV r, r;\n", 0, "\nProgram syntax error,unrecognized identifier:  ''"},
    {kVp, "TEMP a;\nTEMP a;\nEND", 1, "Error[1,6]:\nIdentifier duplicates!\n"},
    {kVp, "ALIAS b = a;\nEND", 3, "Error[0,11]:\nIdentifier not defined yet!\n"},
    {kVp, "TEMP t;\nMOV t, u;\nEND", 3, "Error[1,8]:\nIdentifier not defined yet!\n"},
    {kVp, "PARAM p = program.env[256];\nEND", 4, "Error[0,26]:\nIndex out of valid range!\n"},
    {kVp, "PARAM p[0] = {1};\nEND", 4, "Error[0,9]:\nIndex out of valid range!\n"},
    {kVp, "PARAM p[320] = {program.env[0..255], program.local[0..63]};\nPARAM q[2] = {1};\nEND", 7,
     "Error[1,16]:\nProgram parameter binding array size is too small!\n"},
    {kVp, "PARAM p[] = {program.local[3..1]};\nEND", 5,
     "Error[0,32]:\nFor ranged array index, lower index is bigger than upper index!\n"},
    {kVp, "PARAM p[3] = {1, 2};\nEND", 7, "Error[0,19]:\nProgram parameter binding array size is too small!\n"},
    {kVp, "ATTRIB a = vertex.attrib[0];\nATTRIB b = vertex.position;\nEND", 8,
     "Error[1,26]:\nConventional attribute binding can not co-exist with generic attribute binding!\n"},
    {kVp, "ADDRESS A;\nMOV A, A;\nEND", 9, "Error[1,5]:\nRegister used is not the type that required!\n"},
    {kVp, "TEMP t;\nMOV t, t.xy;\nEND", 10, "Error[1,11]:\nSwizzle flag for source register not valid!\n"},
    {kVp, "TEMP t;\nMOV t.yx, t;\nEND", 11, "Error[1,8]:\nWrite mask for destination register not valid!\n"},
    {kVp, "TEMP t;\nRCP t, t.xy;\nEND", 12, "Error[1,11]:\nScalar suffix not valid!\n"},
    {kVp, "ADDRESS A;\nADDRESS B;\nEND", 19, "\nToo much address register declaration!\n"},
    {kVp, "ATTRIB w = vertex.weight[2];\nEND", 18, "\nNumber should be dividable by 4!\n"},
    {kVp, "ATTRIB m = vertex.matrixindex[0];\nEND", 20, "\nThis feature is not supported yet!\n"},
    {kVp, "OPTION ARB_precision_hint_fastest;\nEND", 20, "\nThis feature is not supported yet!\n"},
    {kFp, "OPTION ARB_fog_exp;\nOPTION ARB_fog_exp;\nEND", 1, "Error[1,37]:\nIdentifier duplicates!\n"},
    {kFp, "OPTION ARB_fog_exp;\nTEMP ARB_fog_exp;\nEND", 1, "Error[1,35]:\nIdentifier duplicates!\n"},
    {kFp, "MOV result.color[1], fragment.color;\nEND", 20, "\nThis feature is not supported yet!\n"},
    {kFp, "OPTION ARB_draw_buffers;\nMOV result.color[8], fragment.color;\nEND", 4,
     "Error[1,43]:\nIndex out of valid range!\n"},
    {kFp, "PARAM p = {1};\nMOV p, p;\nEND", 17, "\nSymbol type declaration conflicts with its usage!\n"},
    {kFp, "TEMP t;\nTEX t, t, texture[16], 2D;\nEND", 4, "Error[1,28]:\nIndex out of valid range!\n"},
    {kFp, "TEMP t;\nKIL_SAT t;\nEND", 0, "\nProgram syntax error,unrecognized identifier:  'KIL_SAT'"},
    {kVp, "PARAM p = {1, 2, 3, 4, 5};\nEND", 0, "\nProgram syntax error,unrecognized identifier:  ','"},
    {kVp, "PARAM p = {1, 2;\nEND", 0, "\nProgram syntax error,unrecognized identifier:  ';'"},
    {kVp, "PARAM p = {1, 2", 0, "\nProgram syntax error,unrecognized identifier:  ''"},
    {kVp, "PARAM p = program.env[0..2];\nEND", 0, "\nProgram syntax error,unrecognized identifier:  '..'"},
    {kVp, "TEMP t;\nMOV t, t.;\nEND", 0, "\nProgram syntax error,unrecognized identifier:  '.'"},
    {kVp, "ADDRESS A;\nPARAM c[] = {1};\nTEMP t;\nMOV t, c[A.x + 64];\nEND", 4,
     "Error[3,17]:\nIndex out of valid range!\n"},
    {kVp, "ADDRESS A;\nPARAM c[] = {1};\nTEMP t;\nMOV t, c[A.x - 65];\nEND", 4,
     "Error[3,17]:\nIndex out of valid range!\n"},
    {kVp, "ADDRESS A;\nPARAM c[] = {1};\nTEMP t;\nMOV t, c[A.y];\nEND", 12, "Error[3,12]:\nScalar suffix not valid!\n"},
    {kVp, "ADDRESS A;\nPARAM c[] = {1, 2};\nTEMP t;\nMOV t, c[A.x];\nMOV t, c[2];\nEND", 6,
     "Error[4,11]:\nProgram parameter binding array not fully initialized!\n"},
    {kVp, "PARAM c[] = {1, 2};\nTEMP t;\nMOV t, c[2];\nEND", 4, "Error[2,11]:\nIndex out of valid range!\n"},
    {kVp, "TEMP t, u;\nMOV t, u[0];\nEND", 9, "Error[1,9]:\nRegister used is not the type that required!\n"},
    {kVp, "PARAM m = state.matrix.palette[8].row[0];\nEND", 4, "Error[0,33]:\nIndex out of valid range!\n"},
    {kVp, "PARAM m = state.matrix.program[31].row[4];\nEND", 4, "Error[0,41]:\nIndex out of valid range!\n"},
    {kVp, "PARAM l = state.lightprod[8].ambient;\nEND", 4, "Error[0,28]:\nIndex out of valid range!\n"},
    {kVp, "PARAM c = state.clip[32].plane;\nEND", 4, "Error[0,24]:\nIndex out of valid range!\n"},
    {kVp, "PARAM m = state.matrix.modelview[255].row[0];\nEND", 4, "Error[0,37]:\nIndex out of valid range!\n"},
    {kVp, "ATTRIB g = vertex.attrib[16];\nEND", 4, "Error[0,28]:\nIndex out of valid range!\n"},
    {kVp, "PARAM l = state.lightprod[0].position;\nEND", 0, "\nProgram syntax error,unrecognized identifier:  'position'"},
    {kVp, "PARAM p[321] = {1};\nEND", 4, "Error[0,11]:\nIndex out of valid range!\n"},
    {kVp, "ATTRIB w = vertex.weight[5];\nEND", 20, "\nThis feature is not supported yet!\n"},
    {kVp, "OUTPUT o = result.texcoord[8];\nEND", 4, "Error[0,29]:\nIndex out of valid range!\n"},
    {kFp, "PARAM m = state.matrix.program[32].row[0];\nPARAM n = state.matrix.program[33].row[0];\nEND", 4,
     "Error[1,76]:\nIndex out of valid range!\n"},
    {kFp, "PARAM e = state.texenv[16].color;\nEND", 4, "Error[0,26]:\nIndex out of valid range!\n"},
    {kFp, "TEMP t;\nMOV t, t.xyzwx;\nEND", 10, "Error[1,21]:\nSwizzle flag for source register not valid!\n"},
    {kFp, "TEMP t;\nSWZ t, t, 2, 0, 0, 0;\nEND", 10, "Error[1,18]:\nSwizzle flag for source register not valid!\n"},
    {kFp, "TEMP t;\nMOV t.rgaa, t;\nEND", 11, "Error[1,17]:\nWrite mask for destination register not valid!\n"},
    {kFp, "TEMP t;\nMOV fragment.color, t;\nEND", 0, "\nProgram syntax error,unrecognized identifier:  'fragment'"},
    // Line feeds alone: the fragment column keeps counting across lines.
    {kFp, "TEMP a;\nTEMP a;\nEND", 1, "Error[1,13]:\nIdentifier duplicates!\n"},
    {kFp, "TEMP a;\r\nTEMP a;\r\nEND", 1, "Error[1,6]:\nIdentifier duplicates!\n"},
};

TEST_F(PasmTest, MalformedProgramsFailWithTheirPositionAndMessage) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.text);
    // Filled with a nonzero byte, so the string comparison below also proves that the terminator
    // was written.
    char message[2048];
    std::memset(message, 0x55, sizeof(message));
    PasmRequest request;
    // The request above needs no initialiser because assembleText clears it.
    const uint32_t result = assembleText(c.kind, c.text, &request, message, sizeof(message));
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(request.errorIndex, c.index);
    EXPECT_STREQ(message, c.message);
  }
}

// With the later stages not built, a program that parses is still refused,
// never reported as assembled.
TEST_F(PasmTest, AnAssembledProgramLeavesTheMessageAloneAndHandsOverItsTokens) {
  // Starts with known words, so a success that wrote even an empty message would show.
  char message[64] = "untouched";
  PasmRequest request;
  EXPECT_EQ(assembleText(kVp, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND", &request, message,
                         sizeof(message)),
            0u);
  // -1 must come back from the assembler itself: the request was cleared, and a field it left
  // alone would read 0.
  EXPECT_EQ(request.errorIndex, -1);
  EXPECT_STREQ(message, "untouched");
  ASSERT_NE(request.tokens, nullptr);
  // Fourteen words of four bytes. The size is in bytes, so an index into tokens needs it divided
  // by 4.
  EXPECT_EQ(request.tokenBytes, 4u * 14);
  // The first word carries the program kind in its upper half, 0xFFFE for a vertex program; the
  // last one is the end mark 0x0000FFFF.
  EXPECT_EQ(request.tokens[0], 0xFFFE0200u);
  EXPECT_EQ(request.tokens[13], 0x0000FFFFu);
  // The token buffer belongs to the caller and must be freed while the heap still exists, that is
  // before TearDown.
  pasmFree(request.tokens);
}

// Text that is no program at all: bytes no rule knows are skipped, a token
// longer than 256 characters is quoted cut at 256, a huge text is read to
// its end.
TEST_F(PasmTest, BinaryBytesLongTokensAndHugeTextsFailWithAMessage) {
  char message[1024];
  PasmRequest request;
  // The length of 15 keeps the zero byte inside the string. The literal is split before the b
  // because b is a hexadecimal digit and would otherwise join the \x01.
  const std::string binary("TEMP a\0\xff\x01" "b;\nEND", 15);
  EXPECT_EQ(assembleText(kVp, binary, &request, message, sizeof(message)), 1u);
  EXPECT_EQ(request.errorIndex, 0);
  // With the three unknown bytes skipped, b follows the name a directly, where a comma or
  // semicolon is due.
  EXPECT_STREQ(message, "\nProgram syntax error,unrecognized identifier:  'b'");
  const std::string name(300, 'q');
  EXPECT_EQ(assembleText(kFp, "TEMP t;\n" + name + " t;\nEND", &request, message, sizeof(message)), 1u);
  EXPECT_EQ(request.errorIndex, 0);
  // 300 characters go in and 256 are quoted; the cut affects the message, and the closing quote
  // still follows.
  EXPECT_EQ(std::string(message), "\nProgram syntax error,unrecognized identifier:  '" + std::string(256, 'q') + "'");
  std::string huge = "TEMP t;\n";
  for (int i = 0; i < 40000; ++i) huge += "MOV t, t;\n";
  huge += "MOV t, u;\nEND";
  EXPECT_EQ(assembleText(kVp, huge, &request, message, sizeof(message)), 1u);
  EXPECT_EQ(request.errorIndex, 3);
  EXPECT_STREQ(message, "Error[40001,8]:\nIdentifier not defined yet!\n");
  std::string temps;
  // Declaring 33 temporaries is enough to exceed the vertex limit of 32; no instruction has to use
  // them.
  for (int i = 0; i < 33; ++i) temps += "TEMP t" + std::to_string(i) + ";\n";
  EXPECT_EQ(assembleText(kVp, temps + "END", &request, message, sizeof(message)), 1u);
  EXPECT_EQ(request.errorIndex, 15);
  EXPECT_STREQ(message, "\nToo much temporary register declaration!\n");
  // An empty text is a syntax error like any other, since the END is missing.
  EXPECT_EQ(assembleText(kVp, "", &request, message, sizeof(message)), 1u);
  EXPECT_EQ(request.errorIndex, 0);
}

// A source c[A.x - 3]: ADD, ARL, MOV and ARL come first, and the
// instruction reads the temporary the MOV loads.
TEST_F(PasmTest, ANegativeOffsetReadsThroughTheInsertedLoad) {
  Parsed parsed = parseText(kVp, "ADDRESS A;\nPARAM c[] = {1, 2, 3, 4};\nTEMP t;\nARL A.x, t.x;\nMOV t, c[A.x - 3];\nEND");
  // The expected order is MOV and ARL for the program's own ARL, then ADD, ARL, MOV and ARL for
  // the negative offset, then the instruction itself.
  ASSERT_EQ(parsed.result, 0u);
  const PasmInstruction* i = parsed.context->instructions->head;
  ASSERT_EQ(i->opcode, 1u);  // MOV 00000000a.x, t.x
  // The program's ARL is split: its value is first kept in 00000000a and then loaded into A,
  // because the address register can't be read back later.
  EXPECT_STREQ(i->written->symbol->name, "00000000a");
  EXPECT_STREQ(i->sources[0]->symbol->name, "t");
  // Skips the ARL that loads A from the kept value.
  i = i->next->next;
  ASSERT_EQ(i->opcode, 2u);  // ADD w.x, h.x, -3
  EXPECT_STREQ(i->written->symbol->name, "00000001t");
  EXPECT_STREQ(i->sources[0]->symbol->name, "00000000a");
  // The symbol holds -3 in all components, so the ADD computes the kept value minus 3.
  EXPECT_STREQ(i->sources[1]->symbol->name, "00000003p");
  i = i->next;
  ASSERT_EQ(i->opcode, 101u);
  // A now holds the shifted address for the one read that follows.
  EXPECT_STREQ(i->sources[0]->symbol->name, "00000001t");
  i = i->next;
  ASSERT_EQ(i->opcode, 1u);  // MOV u, c[A.x + 0]
  ASSERT_NE(i->sources[0]->relative, nullptr);
  // The offset is already in the address, so c is read with 0. Leaving -3 here as well would apply
  // it twice.
  EXPECT_EQ(i->sources[0]->relative->offset, 0);
  EXPECT_STREQ(i->sources[0]->symbol->name, "c");
  i = i->next;
  ASSERT_EQ(i->opcode, 101u);
  // Puts the original value back into A, so a later read relative to A.x sees what the program
  // loaded.
  EXPECT_STREQ(i->sources[0]->symbol->name, "00000000a");
  i = i->next;
  ASSERT_EQ(i->opcode, 1u);
  EXPECT_STREQ(i->sources[0]->symbol->name, "00000001t");
  // The instruction now reads a plain temporary; nothing relative is left in it.
  EXPECT_EQ(i->sources[0]->relative, nullptr);
  // The first entry holds the register of the loading temporary, 1, since t has 0. One negative
  // source needs one temporary, so the second entry stays -1.
  EXPECT_EQ(parsed.context->parse->vertexScratch->internalTemporaries[0], 1);
  EXPECT_EQ(parsed.context->parse->vertexScratch->internalTemporaries[1], -1);
  pasmDestroyContext(parsed.context);
}

// Twelve bytes are there but a capacity of 8 is announced, so the byte behind the capacity can
// show an overrun.
TEST_F(PasmTest, TheMessageIsCutAndTerminatedAtTheCallersCapacity) {
  char message[12];
  std::memset(message, 0x55, sizeof(message));
  PasmRequest request;
  EXPECT_EQ(assembleText(kVp, "TEMP a;\nTEMP a;\nEND", &request, message, 8), 1u);
  // Seven characters and the terminator fill the 8 bytes.
  EXPECT_STREQ(message, "Error[1");
  EXPECT_EQ(message[8], 0x55);
}

// The longest syntax message (a token of 256 characters) is cut at a
// capacity between 256 and its length, and stays terminated.
TEST_F(PasmTest, ALongSyntaxMessageIsCutAtTheCapacity) {
  char message[400];
  std::memset(message, 0x55, sizeof(message));
  PasmRequest request;
  // The announced capacity of 300 lies between the 256 characters of the token and the 306 of the
  // full message, so the cut falls inside the quoted name.
  EXPECT_EQ(assembleText(kFp, std::string(300, 'q') + ";\nEND", &request, message, 300), 1u);
  const std::string expected =
      "\nProgram syntax error,unrecognized identifier:  '" + std::string(256, 'q') + "'";
  EXPECT_EQ(expected.size(), 306u);
  // 299 characters remain, because the terminator takes the last byte of the capacity.
  EXPECT_EQ(std::string(message), expected.substr(0, 299));
  // Index 300 is the first byte past the capacity and must keep its fill.
  EXPECT_EQ(static_cast<uint8_t>(message[300]), 0x55);
}

TEST_F(PasmTest, AFailedContextLeavesTheRequestAlone) {
  const std::string text = "END";
  PasmRequest request{};
  request.text = text.data();
  request.textLength = 3;
  // A recognisable value, neither 0 nor -1, to show whether the entry points write to the request
  // when they fail this early.
  request.errorIndex = 7;
  // The failure is armed again before the second call, as it is used up by the first.
  ztplat::win32FailHeapAlloc(1);
  // The two entry points report a context that could not be created differently, this one with
  // 0x80070057 and the vertex one with 1. Callers can't rely on a common value.
  EXPECT_EQ(pasmAssembleFragmentProgram(&request), 0x80070057u);
  EXPECT_EQ(request.errorIndex, 7);
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(pasmAssembleVertexProgram(&request), 1u);
  EXPECT_EQ(request.errorIndex, 7);
}

// Nodes are handed out as raw pointers that callers keep, so growth must add blocks and not move
// the earlier ones.
TEST_F(PasmTest, PoolsGrowAndKeepEarlierNodes) {
  const std::string text = "END";
  PasmRequest request{};
  request.text = text.data();
  request.textLength = 3;
  PasmContext* context = pasmCreateContext(kVp, &request);
  ASSERT_NE(context, nullptr);
  // The text copy ends in carriage return, line feed and a zero byte.
  EXPECT_EQ(context->parse->textLength, 6u);
  EXPECT_EQ(std::memcmp(context->parse->text, "END\r\n", 6), 0);
  // The low half of the argument is the kind and the high half the string length. Kind 0 reserves
  // one byte more for the terminator.
  char* first = static_cast<char*>(pasmAllocNode(0 | (5u << 16), context));
  std::memcpy(first, "abcde", 5);
  // The length of 1,000 doesn't fit into the space left, so the pool has to grow here while first
  // is still in use.
  char* large = static_cast<char*>(pasmAllocNode(0 | (1000u << 16), context));
  ASSERT_NE(large, nullptr);
  // Writes the 1,000 characters and the terminator's byte, the full extent of the node, so that an
  // allocation cut short would damage its neighbours.
  std::memset(large, 'x', 1001);
  EXPECT_EQ(std::memcmp(first, "abcde", 5), 0);
  // 1,024 literal references fill the single block; the next one fails with message 16.
  for (int i = 0; i < 1024; ++i) ASSERT_NE(pasmAllocNode(8, context), nullptr) << i;
  EXPECT_EQ(pasmAllocNode(8, context), nullptr);
  // The failure is recorded in the parse state as well as returned, so the caller of a null node
  // needs no message of its own.
  EXPECT_EQ(context->parse->errorIndex, 16);
  // Copy-on-growth kinds stay one array in the newest block.
  uint32_t* words[9];
  // The kind starts with room for one element, so nine allocations must grow it and copy what was
  // there.
  for (uint32_t i = 0; i < 9; ++i) {
    words[i] = static_cast<uint32_t*>(pasmAllocNode(15, context));
    *words[i] = 0x100 + i;
  }
  // Counting back from the newest element reaches all nine: for i = 0 it steps back 8. The earlier
  // pointers may lead into older blocks, so the array has to be read through the last one.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(words[8][-static_cast<int32_t>(8 - i)], 0x100 + i);
  // A request for zero bytes gives null, so here null does not mean that the heap is exhausted.
  EXPECT_EQ(pasmAlloc(0), nullptr);
  pasmDestroyContext(context);
}

// A string that would end exactly at its block's limit starts a new block
// of twice the elements; earlier strings stay where they are.
TEST_F(PasmTest, AStringReachingTheLimitGrowsTheStringPool) {
  const std::string text = "END";
  PasmRequest request{};
  request.text = text.data();
  request.textLength = 3;
  PasmContext* context = pasmCreateContext(kFp, &request);
  ASSERT_NE(context, nullptr);
  // The error token (257 bytes) grew the pool to a block of 512; the text
  // copy took 7 more bytes.
  const PasmPoolBlock* head = context->pools->heads[0];
  // A shift of 9 is a block of 512 bytes.
  ASSERT_EQ(head->shift, 9u);
  // 257 for the error token and 7 for the text copy. The numbers below depend on this starting
  // point.
  EXPECT_EQ(head->used, 264u);
  // 246 characters and the terminator take 247 bytes: 264 + 247 = 511, one below the limit, so the
  // string still fits.
  char* fits = static_cast<char*>(pasmAllocNode(0 | (246u << 16), context));
  EXPECT_EQ(fits, reinterpret_cast<char*>(head->base) + 264);
  EXPECT_EQ(context->pools->heads[0], head);
  // An empty string needs one byte, which would bring the block to 512, its limit, and that
  // already counts as full.
  char* grows = static_cast<char*>(pasmAllocNode(0 | (0u << 16), context));
  ASSERT_NE(context->pools->heads[0], head);
  EXPECT_EQ(context->pools->heads[0]->shift, 10u);
  // The new string starts at the very beginning of the block, which shows that strings are not
  // copied on growth, unlike kinds 15 and 16.
  EXPECT_EQ(grows, reinterpret_cast<char*>(context->pools->heads[0]->base));
  // The old block stays linked behind the new head, which keeps its strings reachable and valid.
  EXPECT_EQ(context->pools->heads[0]->next, head);
  pasmDestroyContext(context);
}

TEST_F(PasmTest, TextureInstructionsRecordUnitTargetAndControl) {
  // TEX, TXP and TXB share opcode 66 and differ in control: 0, 1 and 2. The targets number from 1
  // for 1D to 8 for SHADOWRECT, and texture without an index means unit 0.
  struct Target {
    const char* text;
    uint32_t opcode, control, unit, target;
  };
  const Target targets[] = {
      {"TEX t, t, texture[1], 1D;", 66, 0, 1, 1},       {"TXP t, t, texture[15], 2D;", 66, 1, 15, 2},
      {"TXB t, t, texture[0], 3D;", 66, 2, 0, 3},       {"TEX t, t, texture[2], CUBE;", 66, 0, 2, 4},
      {"TEX t, t, texture[3], RECT;", 66, 0, 3, 5},     {"TEX t, t, texture[4], SHADOW1D;", 66, 0, 4, 6},
      {"TEX t, t, texture[5], SHADOW2D;", 66, 0, 5, 7}, {"TEX t, t, texture, SHADOWRECT;", 66, 0, 0, 8},
  };
  for (const Target& c : targets) {
    SCOPED_TRACE(c.text);
    Parsed parsed = parseText(kFp, std::string("TEMP t;\n") + c.text + "\nEND");
    ASSERT_EQ(parsed.result, 0u);
    const PasmInstruction* i = parsed.context->instructions->head;
    EXPECT_EQ(i->opcode, c.opcode);
    EXPECT_EQ(i->control, c.control);
    EXPECT_EQ(i->textureUnit, c.unit);
    EXPECT_EQ(i->textureTarget, c.target);
    ASSERT_EQ(i->sourceCount, 2u);
    // The unit is recorded twice, on the instruction and as the register of a sampler symbol that
    // the parser adds as second source.
    EXPECT_EQ(i->sources[1]->symbol->type, 128u);
    EXPECT_EQ(i->sources[1]->symbol->reg, c.unit);
    pasmDestroyContext(parsed.context);
  }
  // The targets are keywords of fragment programs only.
  Parsed parsed = parseText(kVp, "TEMP t;\nMOV t, 1D;\nEND");
  // Parsing stops with 1, yet the context stays usable, which is what allows reading the error
  // token below.
  EXPECT_EQ(parsed.result, 1u);
  EXPECT_EQ(parsed.context->parse->errorIndex, 0);
  // Without the keyword, "1D" is scanned as the number 1 followed by a name, and the name is the
  // token that doesn't fit.
  EXPECT_STREQ(parsed.context->parse->errorToken, "D");
  pasmDestroyContext(parsed.context);
}

TEST_F(PasmTest, NamesHashAndTheTableGrowsPastItsThreshold) {
  // An empty name hashes to 0 without entering the loop over its characters; the second argument
  // is the table's size as a power of two.
  EXPECT_EQ(pasmHashName("", 11), 0u);
  EXPECT_EQ(pasmHashName("a", 11), 873u);     // (97>>8) + 0 + 873
  EXPECT_EQ(pasmHashName("ab", 11), 1725u);   // h=873: ((98+873)>>8)+6984+882 = 7869 & 2047
  // 1,024 names fill the table to its threshold; the 1,025th doubles it.
  std::string text;
  // A fragment program is used because a vertex program would be refused at its 33rd temporary.
  for (int i = 0; i < 1024; ++i) text += "TEMP t" + std::to_string(i) + ";\n";
  Parsed full = parseText(kFp, text + "END");
  ASSERT_EQ(full.result, 0u);
  // 11 means 2,048 places, of which 1,024 are taken; reaching the threshold does not yet grow the
  // table.
  EXPECT_EQ(full.context->symbols->log2Size, 11u);
  EXPECT_EQ(full.context->symbols->entries, 1024u);
  pasmDestroyContext(full.context);
  Parsed grown = parseText(kFp, text + "TEMP t1024;\nEND");
  ASSERT_EQ(grown.result, 0u);
  EXPECT_EQ(grown.context->symbols->log2Size, 12u);
  // The mask is the size less one, so it has to change together with log2Size or lookups would
  // miss half the table.
  EXPECT_EQ(grown.context->symbols->mask, 4095u);
  pasmDestroyContext(grown.context);
  for (int i = 1024; i < 1500; ++i) text += "TEMP t" + std::to_string(i) + ";\n";
  text += "END";
  Parsed parsed = parseText(kFp, text);
  ASSERT_EQ(parsed.result, 0u);
  EXPECT_EQ(parsed.context->symbols->log2Size, 12u);
  // The threshold moves with the size and stays at half of it, 2,048 of 4,096.
  EXPECT_EQ(parsed.context->symbols->threshold, 2048u);
  // t0 was entered before the table grew, so finding it shows that growth moves the old names to
  // their new places.
  EXPECT_NE(pasmFindSymbol(parsed.context, "t0"), nullptr);
  EXPECT_NE(pasmFindSymbol(parsed.context, "t1499"), nullptr);
  // An unknown name must end the search with null, not with another name of the same hash.
  EXPECT_EQ(pasmFindSymbol(parsed.context, "t1500"), nullptr);
  pasmDestroyContext(parsed.context);
}

// Mutated programs: every one assembles or fails with a message index, and
// nothing reads outside the text (the request's text is an exact-size heap
// copy, so a read past it trips the address checker).
TEST_F(PasmTest, MutatedProgramsParseOrFailWithAPosition) {
  const char* seeds[] = {
      "!!ARBvp1.0\nOPTION ARB_position_invariant;\nATTRIB p = vertex.position;\nPARAM m[4] = { state.matrix.mvp };\n"
      "PARAM c[8] = { program.env[0..7] };\nADDRESS A0;\nTEMP t, u;\nARL A0.x, p.x;\nDP4 t.x, m[1], p;\n"
      "MAD u, c[A0.x + 2], t.xyzw, -c[A0.x - 4];\nRCP t.y, u.w;\nMOV result.color, state.light[0].diffuse;\nEND\n",
      "!!ARBfp1.0\nOPTION ARB_fog_exp2;\nOPTION ARB_draw_buffers;\nATTRIB tc = fragment.texcoord[1];\n"
      "PARAM k[] = { {1, 2, 3, 4}, state.fog.color, program.local[2..5] };\nTEMP r, s;\n"
      "TXP r, tc, texture[3], 2D;\nSWZ s, r, 0, 1, -x, b;\nLRP_SAT r.rgb, s, k[2], r;\nSCS s.xy, r.x;\n"
      "MOV result.color[2].xy, r;\nMOV result.depth.z, s;\nEND\n",
  };
  // The characters include a zero byte and 0xFF. Taking sizeof less one leaves out only the
  // closing terminator, so the zero inside can still be drawn.
  const char alphabet[] = "!.,;[]{}+-=#0123456789.eExyzwrgbaSATMOVENDTEMP \n\r\t\x00\xff$_";
  // The fixed start makes the run repeatable: a failing round comes back with the same text.
  uint32_t state = 12345;
  auto random = [&state]() {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, and the small remainders below
    // would depend on them, so the lowest eight are dropped.
    return (state >> 8) & 0xFFFFFF;
  };
  uint32_t parsedCount = 0;
  for (int round = 0; round < 1500; ++round) {
    // Even rounds take the vertex seed and odd rounds the fragment seed; the kind below must
    // follow the same bit.
    std::string text = seeds[round & 1];
    const uint32_t kind = (round & 1) ? kFp : kVp;
    const uint32_t edits = 1 + random() % 6;
    // Erasing or truncating can leave nothing, and the remainder by text.size() would then divide
    // by zero.
    for (uint32_t e = 0; e < edits && !text.empty(); ++e) {
      const uint32_t at = random() % text.size();
      // One edit replaces, erases, inserts, repeats a piece of the text or cuts it off. at is
      // below the size, and std::string shortens a count that runs past the end, so no edit
      // throws.
      switch (random() % 5) {
        case 0: text[at] = alphabet[random() % (sizeof(alphabet) - 1)]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        case 2: text.insert(at, 1, alphabet[random() % (sizeof(alphabet) - 1)]); break;
        case 3: text.insert(at, text.substr(random() % text.size(), 1 + random() % 40)); break;
        case 4: text.resize(at); break;
      }
    }
    // Fifteen of the 1,500 rounds get a long run of unclosed brackets. 99, 199 and so on are odd,
    // so these are fragment programs.
    if (round % 100 == 99) text.append(70000, '[');
    std::vector<char> exact(text.begin(), text.end());
    // At least one byte is requested because malloc(0) may return null. The empty program is still
    // passed with length 0.
    char* copy = static_cast<char*>(std::malloc(exact.size() ? exact.size() : 1));
    if (!exact.empty()) std::memcpy(copy, exact.data(), exact.size());
    // 300 is below the 306 characters of the longest syntax message, so the cut can occur here as
    // well.
    char message[300];
    PasmRequest request{};
    request.text = copy;
    request.textLength = static_cast<uint32_t>(exact.size());
    request.message = message;
    request.messageCapacity = sizeof(message);
    const uint32_t result = kind == kVp ? pasmAssembleVertexProgram(&request) : pasmAssembleFragmentProgram(&request);
    // Freed before the results are looked at, so nothing handed back may point into the text.
    std::free(copy);
    if (result == 0) {
      ASSERT_EQ(request.errorIndex, -1) << text;
      ASSERT_NE(request.tokens, nullptr);
      // tokenBytes counts bytes; the last word of a finished program is the end mark.
      ASSERT_EQ(request.tokens[request.tokenBytes / 4 - 1], 0x0000FFFFu);
      pasmFree(request.tokens);
      ++parsedCount;
      continue;
    }
    // A refused program hands over no tokens, so there is nothing to free on this path.
    ASSERT_EQ(request.tokens, nullptr);
    ASSERT_GE(request.errorIndex, 0) << text;
    // The message numbers run from 0 to 20.
    ASSERT_LT(request.errorIndex, 21) << text;
    ASSERT_NE(std::strlen(message), 0u);
  }
  // Without this, the test would pass even if the mutations spoiled every program and the success
  // branch never ran.
  EXPECT_GT(parsedCount, 0u);
}

}  // namespace
}  // namespace zticd
