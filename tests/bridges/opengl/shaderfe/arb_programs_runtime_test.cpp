// ARB vertex and fragment programs through the OpenGL runtime on the
// installed machine: names, binding and deletion of program objects, the
// parameters each target accepts and reads back with their change marks,
// program texts with the error position and string of bad ones, the
// program queries, and the back end's record of an assembled program.
#include "gl_state_support.h"

#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <string>

#include "dispatch/gl_extension_table.h"
#include "cil/profile_lookup.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/programs/hw_arb_select.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_context.h"
#include "compiler/driver/sc_shader_object.h"
#include "shader_object_names.h"

namespace {

// Inside the driver's structures these two targets become indices, 0 for vertex and 1 for
// fragment. That is how envChanged, localChanged, defaults and current in gc_->arb are subscripted
// below, and what the target field of a program object or a back end record holds.
constexpr GLenum kVp = GL_VERTEX_PROGRAM_ARB;
constexpr GLenum kFp = GL_FRAGMENT_PROGRAM_ARB;

// The byte count matters, because a test compares it with the length query: 11 for the header
// line, 26 for PARAM, 38 for MOV, 35 for MUL and 4 for END make 114. The back end test also counts
// on its one environment parameter and its two vertex inputs.
const char kGoodVertex[] =
    "!!ARBvp1.0\nPARAM c = program.env[3];\nMOV result.position, vertex.position;\n"
    "MUL result.color, vertex.color, c;\nEND\n";
const char kGoodFragment[] = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
// An unknown opcode on line 2.
const char kBadVertex[] = "!!ARBvp1.0\nFOO result.position, vertex.position;\nEND\n";

using UploadAllFn = void (*)(zticd::GlContext*, zticd::HwContext*, zticd::ArbHwProgram*);

// Fixture that fetches the program entry points by name and checks their effects from two sides:
// through GL queries, and through the driver's own structures reached from gc_ or by symbol name.
// The entry points keep short lower-case names so that a test reads as a sequence of GL calls.
class ArbProgramTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    // The table is found by its mangled symbol, so renaming it or moving it to another namespace
    // in the driver makes this lookup fail. The assertion then ends SetUp with extensions_ still
    // null, which tells TearDown that there is nothing to restore.
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    ASSERT_NE(extensions_, nullptr);
    for (int i = 0; i < 2; ++i) {
      // The old value has to be saved before the next line overwrites it. The table is a
      // namespace-level variable of the driver, not part of this test's context, so a record left
      // switched on could reach tests that run later.
      saved_[i] = extensions_[kExtensions[i]].enabled;
      extensions_[kExtensions[i]].enabled = 1;
    }
    programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
    bind = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
    gen = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
    del = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
    isProgram = proc<PFNGLISPROGRAMARBPROC>("glIsProgramARB");
    env4f = proc<PFNGLPROGRAMENVPARAMETER4FARBPROC>("glProgramEnvParameter4fARB");
    env4d = proc<PFNGLPROGRAMENVPARAMETER4DARBPROC>("glProgramEnvParameter4dARB");
    env4fv = proc<PFNGLPROGRAMENVPARAMETER4FVARBPROC>("glProgramEnvParameter4fvARB");
    env4dv = proc<PFNGLPROGRAMENVPARAMETER4DVARBPROC>("glProgramEnvParameter4dvARB");
    local4f = proc<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB");
    local4d = proc<PFNGLPROGRAMLOCALPARAMETER4DARBPROC>("glProgramLocalParameter4dARB");
    local4fv = proc<PFNGLPROGRAMLOCALPARAMETER4FVARBPROC>("glProgramLocalParameter4fvARB");
    local4dv = proc<PFNGLPROGRAMLOCALPARAMETER4DVARBPROC>("glProgramLocalParameter4dvARB");
    getEnvf = proc<PFNGLGETPROGRAMENVPARAMETERFVARBPROC>("glGetProgramEnvParameterfvARB");
    getEnvd = proc<PFNGLGETPROGRAMENVPARAMETERDVARBPROC>("glGetProgramEnvParameterdvARB");
    getLocalf = proc<PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC>("glGetProgramLocalParameterfvARB");
    getLocald = proc<PFNGLGETPROGRAMLOCALPARAMETERDVARBPROC>("glGetProgramLocalParameterdvARB");
    getiv = proc<PFNGLGETPROGRAMIVARBPROC>("glGetProgramivARB");
    getString = proc<PFNGLGETPROGRAMSTRINGARBPROC>("glGetProgramStringARB");
    envs = proc<PFNGLPROGRAMENVPARAMETERS4FVEXTPROC>("glProgramEnvParameters4fvEXT");
    locals = proc<PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC>("glProgramLocalParameters4fvEXT");
    // Fetching the entry points must not leave a GL error behind, since the tests compare the next
    // error exactly. The change marks are emptied last, so that a test sees the marks of its own
    // calls.
    ASSERT_EQ(takeError(), 0u);
    clearDirty();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so extensions_ may still be
    // null here. saved_[i] belongs to kExtensions[i]; both loops have to walk the same order.
    if (extensions_)
      for (int i = 0; i < 2; ++i) extensions_[kExtensions[i]].enabled = saved_[i];
    GlStateTest::TearDown();
  }

  // Reads one program query into a variable preset to -7. No query tested here answers -7, so
  // getting it back means that the call wrote nothing, which is how the tests recognise refused
  // enums and values that are accepted without an answer.
  GLint query(GLenum target, GLenum pname) {
    GLint v = -7;
    getiv(target, pname, &v);
    return v;
  }
  // Gives the text to the program bound to the target, or to the target's default program when
  // name 0 is bound. The length leaves out the terminating NUL, so the stored length equals strlen
  // of the text. Errors are left for the caller to take.
  void load(GLenum target, const char* text) {
    programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)), text);
  }
  // The back end's upload of every parameter a program reads.
  static UploadAllFn uploadAll() {
    // The mangled name spells out the parameter types but not the return type, so a change of
    // parameters in the driver makes the lookup fail, while a changed return type would go
    // unnoticed. UploadAllFn has to follow the driver's declaration by hand.
    return reinterpret_cast<UploadAllFn>(
        driverSymbol("_ZN5zticd25hwpArbUploadAllParametersEPNS_9GlContextEPNS_9HwContextEPNS_12ArbHwProgramE"));
  }
  // Returns the driver's object for a program name, or null when the name has none, as after
  // deletion. The lookup goes through the name table of gc_ even while another context is current;
  // after wglShareLists it also finds the programs which that other context made.
  zticd::ArbProgramObject* object(GLuint name) const {
    return static_cast<zticd::ArbProgramObject*>(driverNameLookup(gc_->names[zticd::kNamesPrograms], name));
  }
  // Copies the driver's string at once, so the result does not depend on what a later program text
  // does to the driver's buffer.
  std::string errorString() const {
    return reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
  }
  // The preset -7 differs from -1, the answer after a text that assembled, so a query that writes
  // nothing cannot pass for success.
  GLint errorPosition() const {
    GLint v = -7;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &v);
    return v;
  }

  static constexpr int kExtensions[2] = {zticd::kExt_GL_ARB_vertex_program, zticd::kExt_GL_EXT_gpu_program_parameters};
  zticd::GlExtensionRecord* extensions_ = nullptr;
  uint8_t saved_[2] = {};
  PFNGLPROGRAMSTRINGARBPROC programString = nullptr;
  PFNGLBINDPROGRAMARBPROC bind = nullptr;
  PFNGLGENPROGRAMSARBPROC gen = nullptr;
  PFNGLDELETEPROGRAMSARBPROC del = nullptr;
  PFNGLISPROGRAMARBPROC isProgram = nullptr;
  PFNGLPROGRAMENVPARAMETER4FARBPROC env4f = nullptr;
  PFNGLPROGRAMENVPARAMETER4DARBPROC env4d = nullptr;
  PFNGLPROGRAMENVPARAMETER4FVARBPROC env4fv = nullptr;
  PFNGLPROGRAMENVPARAMETER4DVARBPROC env4dv = nullptr;
  PFNGLPROGRAMLOCALPARAMETER4FARBPROC local4f = nullptr;
  PFNGLPROGRAMLOCALPARAMETER4DARBPROC local4d = nullptr;
  PFNGLPROGRAMLOCALPARAMETER4FVARBPROC local4fv = nullptr;
  PFNGLPROGRAMLOCALPARAMETER4DVARBPROC local4dv = nullptr;
  PFNGLGETPROGRAMENVPARAMETERFVARBPROC getEnvf = nullptr;
  PFNGLGETPROGRAMENVPARAMETERDVARBPROC getEnvd = nullptr;
  PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC getLocalf = nullptr;
  PFNGLGETPROGRAMLOCALPARAMETERDVARBPROC getLocald = nullptr;
  PFNGLGETPROGRAMIVARBPROC getiv = nullptr;
  PFNGLGETPROGRAMSTRINGARBPROC getString = nullptr;
  PFNGLPROGRAMENVPARAMETERS4FVEXTPROC envs = nullptr;
  PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC locals = nullptr;
};

// One store and one read-back of a parameter, with the expected outcome. A row with an error
// expects no marks at all, so its dirtyBits are 0.
struct IndexCase {
  GLenum target;
  bool env;
  GLuint index;
  uint32_t error;      // 0: stored
  uint32_t dirtyBits;  // GL dirty word 8 after a store
};

// Each bound is probed on both sides: environment parameters end at 255 for vertex and 23 for
// fragment programs, locals at 95 and 23. The four kinds have separate bits, 0x40 and 0x80 for the
// environments, 0x100 and 0x200 for the locals. A texture target is refused as an enum, before any
// index matters.
const IndexCase kIndexCases[] = {
    {kVp, true, 0, 0, 0x40},       {kVp, true, 255, 0, 0x40},    {kVp, true, 256, GL_INVALID_VALUE, 0},
    {kFp, true, 23, 0, 0x80},      {kFp, true, 24, GL_INVALID_VALUE, 0},
    {kVp, false, 95, 0, 0x100},    {kVp, false, 96, GL_INVALID_VALUE, 0},
    {kFp, false, 0, 0, 0x200},     {kFp, false, 23, 0, 0x200},   {kFp, false, 24, GL_INVALID_VALUE, 0},
    {GL_TEXTURE_2D, true, 0, GL_INVALID_ENUM, 0}, {GL_TEXTURE_2D, false, 0, GL_INVALID_ENUM, 0},
};

TEST_F(ArbProgramTest, ParameterIndicesAreBoundedPerTargetAndStoresMarkTheirTarget) {
  for (const IndexCase& c : kIndexCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "target 0x" << c.target << std::dec << " env " << c.env
                                      << " index " << c.index);
    clearDirty();
    // The vector must differ from what the parameter already holds, because storing equal values
    // marks nothing and the dirty check below would fail. The leading non-zero components ensure
    // that against the initial zeros, and the last one carries the index.
    const GLfloat v[4] = {1.5f, -2.0f, 3.25f, static_cast<float>(c.index)};
    (c.env ? env4fv : local4fv)(c.target, c.index, v);
    EXPECT_EQ(takeError(), c.error);
    // Nines are not among the stored values, so a refused read can be told from one that returned
    // something: back[0] must still be 9 in the error rows.
    GLfloat back[4] = {9, 9, 9, 9};
    (c.env ? getEnvf : getLocalf)(c.target, c.index, back);
    EXPECT_EQ(takeError(), c.error);
    if (c.error) {
      EXPECT_TRUE(dirtyClean());
      EXPECT_EQ(back[0], 9.0f);
      continue;
    }
    EXPECT_TRUE(onlyGlDirty(8, c.dirtyBits));
    EXPECT_EQ(std::memcmp(back, v, sizeof v), 0);
    // One bit per parameter in 32-bit words, kept per target. Vertex environment parameter 255 is
    // bit 31 of word 7, local 95 is bit 31 of word 2, and fragment parameter 23 is bit 23 of word
    // 0.
    const uint32_t t = c.target == kFp ? 1 : 0;
    const uint32_t* mask = c.env ? gc_->arb.envChanged[t] : gc_->arb.localChanged[t];
    EXPECT_EQ(mask[c.index / 32], 1u << (c.index % 32));
    // The check above compares a whole word with a single bit, so the marks of this row have to go
    // before the next one. Fragment locals 0 and 23, for example, share word 0.
    std::memset(gc_->arb.envChanged, 0, sizeof gc_->arb.envChanged);
    std::memset(gc_->arb.localChanged, 0, sizeof gc_->arb.localChanged);
  }
}

TEST_F(ArbProgramTest, TheSameVectorAgainFlushesAndMarksNothing) {
  // These stores set the values that the repeated calls below must match. Their marks are removed
  // before the batch is opened, so anything found afterwards comes from the repeats.
  env4f(kVp, 7, 1, 2, 3, 4);
  local4f(kFp, 2, 5, 6, 7, 8);
  clearDirty();
  std::memset(gc_->arb.envChanged, 0, sizeof gc_->arb.envChanged);
  openBatch();
  // The repeat goes through the double forms on purpose: the comparison has to be made on the
  // converted floats, where 1.0 to 4.0 equal the values stored by the float form. An equal vector
  // leaves the batch open, which keeps redundant parameter calls cheap.
  env4d(kVp, 7, 1.0, 2.0, 3.0, 4.0);
  const GLdouble same[4] = {5, 6, 7, 8};
  local4dv(kFp, 2, same);
  EXPECT_TRUE(batchOpen());
  EXPECT_TRUE(dirtyClean());
  EXPECT_EQ(gc_->arb.envChanged[0][0], 0u);
  // A change flushes the open batch first.
  env4f(kVp, 7, 1, 2, 3, 5);
  EXPECT_FALSE(batchOpen());
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArbProgramTest, DoubleFormsStoreFloatsAndReadBackWidened) {
  // 0.1 has no exact binary form, so reading it back gives the double of 0.1f rather than 0.1.
  // -1e40 lies beyond the float range and becomes minus infinity on the way in; 2.5 and 3.0
  // survive unchanged.
  const GLdouble v[4] = {0.1, -1e40, 2.5, 3.0};
  env4dv(kFp, 3, v);
  local4d(kVp, 4, 0.1, 1.0, 2.0, 4.0);
  GLdouble back[4] = {};
  getEnvd(kFp, 3, back);
  EXPECT_EQ(back[0], static_cast<double>(0.1f));
  EXPECT_EQ(back[1], -static_cast<double>(INFINITY));
  EXPECT_EQ(back[2], 2.5);
  getLocald(kVp, 4, back);
  EXPECT_EQ(back[0], static_cast<double>(0.1f));
  EXPECT_EQ(back[3], 4.0);
  // Each context program keeps its locals: the default program has them.
  EXPECT_EQ(gc_->arb.defaults[0].local[4][3], 4.0f);
  // One local store has happened on the vertex target, so the program's version and the context's
  // copy of it both stand at 1. The fragment store above was an environment parameter and does not
  // count here.
  EXPECT_EQ(gc_->arb.defaults[0].localVersion, 1u);
  EXPECT_EQ(gc_->arb.localVersion[0], 1u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArbProgramTest, ArraySettersStoreUpToTheFirstBadIndexAndGoOn) {
  const GLfloat v[16] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
  // The range would cover 22 to 25, but fragment locals end at 23. The first two vectors are
  // stored and marked, bits 22 and 23 giving 0xC00000, and the error is raised at 24.
  locals(kFp, 22, 4, v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  GLfloat back[4] = {};
  getLocalf(kFp, 22, back);
  EXPECT_EQ(back[0], 1.0f);
  getLocalf(kFp, 23, back);
  EXPECT_EQ(back[0], 2.0f);
  EXPECT_EQ(gc_->arb.localChanged[1][0], 0xC00000u);
  // This range ends exactly on the last vertex parameter, 255, which receives the second vector. A
  // count of 0 in the next call is refused as an invalid value instead of being treated as nothing
  // to do.
  envs(kVp, 254, 2, v);
  getEnvf(kVp, 255, back);
  EXPECT_EQ(back[0], 2.0f);
  envs(kVp, 0, 0, v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  // v + 12 points at the fourth vector, so the 4 read back shows that the pointer was used as
  // given and that the earlier refusal left the setter working.
  envs(kFp, 5, 1, v + 12);
  EXPECT_EQ(takeError(), 0u);
  getEnvf(kFp, 5, back);
  EXPECT_EQ(back[0], 4.0f);
}

TEST_F(ArbProgramTest, InsideBeginEndEveryEntryButIsProgramIsRefused) {
  // The non-zero values let the check after glEnd show that the refused store changed nothing:
  // env[0][0][0] must still be 0. In the same way the bound vertex program must still have length
  // 0, so the refused text was not kept.
  const GLfloat v[4] = {1, 2, 3, 4};
  glBegin(GL_POINTS);
  env4fv(kVp, 0, v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  load(kVp, kGoodVertex);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  bind(kVp, 3);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // Unlike the other entries this one raises no error between glBegin and glEnd. The answer is
  // false because the refused bind did not create program 3.
  EXPECT_EQ(isProgram(3), GL_FALSE);
  EXPECT_EQ(takeError(), 0u);
  glEnd();
  EXPECT_EQ(gc_->arb.env[0][0][0], 0.0f);
  EXPECT_EQ(gc_->arb.current[0]->length, 0u);
}

TEST_F(ArbProgramTest, NamesAreGeneratedBoundAndDeleted) {
  GLuint names[3] = {};
  // Both refused calls must reserve nothing. If the one with the null pointer had taken two names,
  // the later request for three would not start at 2.
  gen(0, names);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  gen(2, nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  // Binding a name nobody generated makes its object and reserves it.
  bind(kVp, 1);
  EXPECT_EQ(query(kVp, GL_PROGRAM_BINDING_ARB), 1);
  // Name 1 is taken by the bind above, so the three names are 2, 3 and 4.
  gen(3, names);
  EXPECT_EQ(names[0], 2u);
  EXPECT_EQ(names[2], 4u);
  EXPECT_EQ(isProgram(2), GL_FALSE);  // generated, never bound
  EXPECT_EQ(isProgram(1), GL_TRUE);
  EXPECT_EQ(isProgram(0), GL_FALSE);

  // The first bind of a name fixes its target: name 2 becomes a fragment program here, as name 1
  // became a vertex program above. The refused bind that follows must leave both bindings and the
  // reference count of program 1 alone, a count that stands for bindings and not for the name.
  bind(kFp, 2);
  // A vertex program's name on the fragment target: refused, nothing moves.
  bind(kFp, 1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(query(kFp, GL_PROGRAM_BINDING_ARB), 2);
  EXPECT_EQ(query(kVp, GL_PROGRAM_BINDING_ARB), 1);
  EXPECT_EQ(object(1)->refCount, 1);
  EXPECT_EQ(object(1)->target, 0u);
  EXPECT_EQ(object(2)->target, 1u);

  // Deleting the bound program binds the default and frees it at once.
  const GLuint doomed[3] = {0, 1, 77};
  del(3, doomed);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(query(kVp, GL_PROGRAM_BINDING_ARB), 0);
  EXPECT_EQ(gc_->arb.current[0], &gc_->arb.defaults[0]);
  EXPECT_EQ(object(1), nullptr);
  EXPECT_FALSE(driverNameUsed(gc_->names[zticd::kNamesPrograms], 1));
  EXPECT_TRUE(driverNameUsed(gc_->names[zticd::kNamesPrograms], 2));
  GLuint one = 0;
  gen(1, &one);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(one, 1u);  // the freed name comes back first
  EXPECT_EQ(isProgram(1), GL_FALSE);
  del(0, doomed);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
}

TEST_F(ArbProgramTest, EachProgramKeepsItsOwnLocals) {
  // Names 10 and 11 were not generated; binding creates them. The local is stored while 10 is
  // bound, so 11 must start with zeros.
  bind(kVp, 10);
  local4f(kVp, 5, 1, 2, 3, 4);
  bind(kVp, 11);
  GLfloat back[4] = {9, 9, 9, 9};
  getLocalf(kVp, 5, back);
  EXPECT_EQ(back[0], 0.0f);
  clearDirty();
  bind(kVp, 10);
  getLocalf(kVp, 5, back);
  EXPECT_EQ(back[3], 4.0f);
  // Rebinding marks the vertex program bit, 0x10, and no parameter bit, although the locals
  // visible to the context have changed with the program. The context's version must then equal
  // that of the program it took the locals from.
  EXPECT_TRUE(onlyGlDirty(8, 0x10));
  EXPECT_EQ(gc_->arb.localVersion[0], object(10)->localVersion);
  // The count follows the current binding: program 11 falls to 0 when 10 replaces it, yet it stays
  // alive because nobody deleted it.
  EXPECT_EQ(object(10)->refCount, 1);
  EXPECT_EQ(object(11)->refCount, 0);
  EXPECT_EQ(takeError(), 0u);
}

// Another context sharing the programs changes a local parameter of the
// program bound here: binding it again takes the new value over.
TEST_F(ArbProgramTest, RebindingTakesOverLocalsAnotherContextChanged) {
  bind(kVp, 10);
  local4f(kVp, 2, 1, 1, 1, 1);
  // The second context must share lists before it binds, so that name 10 means the same object in
  // both. Its own local store then changes the shared program while the first context goes on
  // holding the copy it made earlier.
  HGLRC other = wglCreateContext(hdc_);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(wglShareLists(context_, other));
  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  bind(kVp, 10);
  local4f(kVp, 2, 5, 6, 7, 8);
  // One reference per context that has the program bound. Deleting the other context further down
  // has to give its reference back, which is why the count is expected to return to 1.
  EXPECT_EQ(object(10)->refCount, 2);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  GLfloat back[4] = {};
  getLocalf(kVp, 2, back);
  EXPECT_EQ(back[0], 1.0f);  // this context's copy until the program is bound again
  // The marks are emptied just before the rebind, so that 0x10 can be traced to it. The same name
  // is bound already; what makes this bind do work is the changed local, as the repeat below
  // without a change shows.
  clearDirty();
  bind(kVp, 10);
  getLocalf(kVp, 2, back);
  EXPECT_EQ(back[3], 8.0f);
  EXPECT_TRUE(onlyGlDirty(8, 0x10));
  // Binding it again without a change copies nothing and marks nothing.
  clearDirty();
  bind(kVp, 10);
  EXPECT_TRUE(dirtyClean());
  EXPECT_TRUE(wglDeleteContext(other));
  EXPECT_EQ(object(10)->refCount, 1);
  EXPECT_EQ(takeError(), 0u);
}

// Deleted while another context has it bound: marked, and destroyed when
// that context lets go of it.
TEST_F(ArbProgramTest, AProgramBoundElsewhereLivesUntilItsLastBindingGoes) {
  HGLRC other = wglCreateContext(hdc_);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(wglShareLists(context_, other));
  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  bind(kFp, 20);
  // The deletion has to come from a context that does not have the program bound. If the context
  // holding it made the call, its binding would fall back to the default and the object would go
  // at once, as the test of names shows.
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  const GLuint name = 20;
  del(1, &name);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_NE(object(20), nullptr);
  // Flag 1 is the mark of a pending deletion. The object can still be found by its name, and its
  // one reference is the binding in the other context.
  EXPECT_EQ(object(20)->flags, 1u);
  EXPECT_EQ(object(20)->refCount, 1);
  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  // Binding 0 drops the last reference, which destroys the marked object and frees its name for
  // both contexts.
  bind(kFp, 0);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  EXPECT_EQ(object(20), nullptr);
  EXPECT_FALSE(driverNameUsed(gc_->names[zticd::kNamesPrograms], 20));
  EXPECT_TRUE(wglDeleteContext(other));
}

TEST_F(ArbProgramTest, AGoodTextAssemblesAndIsReadBackExactly) {
  // The bind comes before clearDirty because it sets the same bit, 0x10, that the text is expected
  // to set; otherwise the check of word 8 would pass without the load doing anything.
  bind(kVp, 4);
  clearDirty();
  load(kVp, kGoodVertex);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(errorPosition(), -1);
  EXPECT_EQ(errorString(), "");
  EXPECT_EQ(query(kVp, GL_PROGRAM_LENGTH_ARB), 114);
  EXPECT_EQ(query(kVp, GL_PROGRAM_FORMAT_ARB), 0x8875);
  EXPECT_EQ(query(kVp, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB), 1);
  EXPECT_EQ(glWords()[8], 0x10u);
  const zticd::ArbProgramObject* p = object(4);
  // A good text leaves 0x5, a failed one 0x1, so bit 0x4 tells an assembled program from one that
  // merely received a text. textVersion counts the texts given, failed ones included: a bad text
  // followed by a good one ends at 2.
  EXPECT_EQ(p->status, 0x5u);
  EXPECT_EQ(p->textVersion, 1u);

  // The buffer is longer than the 114 bytes of the text and filled with 0x7F, so a write past the
  // end, such as a terminating NUL, would show at text[114].
  char text[160];
  std::memset(text, 0x7F, sizeof text);
  getString(kVp, GL_PROGRAM_STRING_ARB, text);
  EXPECT_EQ(std::string(text, 114), kGoodVertex);
  EXPECT_EQ(text[114], 0x7F);  // no terminating NUL
  getString(kVp, GL_PROGRAM_LENGTH_ARB, text);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // A program without text gives one NUL.
  std::memset(text, 0x7F, sizeof text);
  getString(kFp, GL_PROGRAM_STRING_ARB, text);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(text[1], 0x7F);
}

// A draw with GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB on draws only
// when the bound program of that target assembled: a text that failed, or a
// program never given one (the default), draws nothing.
TEST_F(ArbProgramTest, OnlyAnAssembledProgramDraws) {
  const char kPassVertex[] =
      "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.color, vertex.color;\nEND\n";
  // One draw with a single program target enabled. The other stage stays with fixed function, so a
  // missing pixel can be put down to the program under test.
  struct Case {
    const char* what;
    GLenum target;
    GLuint name;       // 0: the default program
    const char* text;  // null: none loaded
    uint32_t pixel;    // RGBA bytes at (10, 10)
  } const cases[] = {
      {"assembled vertex program", kVp, 7, kPassVertex, 0xFF336699u},
      {"vertex text that failed", kVp, 8, kBadVertex, 0},
      {"default vertex program without text", kVp, 0, nullptr, 0},
      {"assembled fragment program", kFp, 9, kGoodFragment, 0xFF336699u},
      {"fragment text that failed", kFp, 10, "!!ARBfp1.0\nFOO result.color, fragment.color;\nEND\n", 0},
      {"default fragment program without text", kFp, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clear colour has alpha 0, so a skipped draw reads back as 0. A draw that happened gives
    // the bytes 99 66 33 FF in memory, which a little-endian 32-bit read turns into 0xFF336699.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    bind(c.target, c.name);
    if (c.text) load(c.target, c.text);
    // Drops the error that the failing texts raise; here the draw is what counts. The same call on
    // the next pass also removes an error that a refused draw may have raised.
    takeError();
    glEnable(c.target);
    glColor4ub(0x99, 0x66, 0x33, 0xFF);
    glRectf(-1, -1, 1, 1);
    glFinish();
    // The draw found the stage's program invalid (0x2000 vertex, 0x4000
    // fragment) and was skipped.
    const uint32_t invalidBit = c.target == kVp ? 0x2000u : 0x4000u;
    EXPECT_EQ((gc_->flags & invalidBit) != 0, c.pixel == 0);
    glDisable(c.target);
    uint32_t pixel = 0;
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, c.pixel);
  }
  // The default programs go back in place, and whatever error the last draw left is taken, so that
  // nothing of this test remains for the teardown.
  bind(kVp, 0);
  bind(kFp, 0);
  takeError();
}

// The error position is the byte offset in the text where the assembler
// found the error: the token it could not take, the word a rule refused, or
// the end of the text for what only the whole text shows; -1 after a text
// that assembles. The message stays the assembler's.
TEST_F(ArbProgramTest, TheErrorPositionIsTheByteOffsetOfTheError) {
  // The offsets count from 0 and include line ends and comments. In the second row 10 bytes of
  // header, 8 of comment and two newlines put BAR at 20; in the last row each CR LF counts as two,
  // so 12 + 9 puts ZAP at 21. A missing semicolon is reported at the token that follows, END at
  // 48, and not where the semicolon belongs.
  struct Case {
    const char* what;
    GLenum target;
    const char* text;
    GLint position;
  };
  const Case cases[] = {
      {"an unknown opcode", kVp, "!!ARBvp1.0\nFOO result.position, vertex.position;\nEND\n", 11},
      {"an unknown opcode after a comment", kVp, "!!ARBvp1.0 # first\n\nBAR result.position, vertex.position;\nEND\n",
       20},
      {"a missing semicolon", kVp, "!!ARBvp1.0\nMOV result.position, vertex.position\nEND\n", 48},
      {"an undeclared name", kVp, "!!ARBvp1.0\nMOV result.position, nowhere;\nEND\n", 32},
      {"a fragment program's missing semicolon", kFp, "!!ARBfp1.0\nMOV result.color, fragment.color\nEND\n", 44},
      {"a fragment program's unknown opcode", kFp, "!!ARBfp1.0\r\nTEMP t;\r\nZAP t, fragment.color;\r\nEND\r\n",
       21},
  };
  bind(kVp, 9);
  bind(kFp, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.target, c.text);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    EXPECT_EQ(errorPosition(), c.position);
    EXPECT_NE(errorString(), "");
    // A good text follows each bad one, so every row starts from position -1 and an empty message.
    // It also shows that the failure does not stick to the program, which stays bound throughout
    // the loop.
    load(c.target, c.target == kVp ? kGoodVertex : kGoodFragment);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(errorPosition(), -1);
    EXPECT_EQ(errorString(), "");
  }
}

TEST_F(ArbProgramTest, ABadTextFailsWithTheAssemblersMessageAndStaysBound) {
  bind(kVp, 6);
  load(kVp, kBadVertex);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(errorString(), "\nProgram syntax error,unrecognized identifier:  'FOO'");
  EXPECT_EQ(errorPosition(), 11);  // FOO starts the second line
  // 11 + 38 + 4 bytes: the failed text is kept and its length reported, although it did not
  // assemble.
  EXPECT_EQ(query(kVp, GL_PROGRAM_LENGTH_ARB), 53);
  EXPECT_EQ(query(kVp, GL_PROGRAM_BINDING_ARB), 6);
  EXPECT_EQ(object(6)->status, 0x1u);
  // The next good text clears both.
  load(kVp, kGoodVertex);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(errorPosition(), -1);
  EXPECT_EQ(errorString(), "");
  EXPECT_EQ(object(6)->status, 0x5u);
  EXPECT_EQ(object(6)->textVersion, 2u);

  // A length of 0 is an argument error. A length of 1 passes that check, so the single character
  // goes to the assembler, fails there and still replaces the stored text, which is why the length
  // query then gives 1.
  programString(kVp, GL_PROGRAM_FORMAT_ASCII_ARB, 0, kGoodVertex);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  programString(kVp, GL_PROGRAM_FORMAT_ASCII_ARB, 1, kGoodVertex);  // a text, though not a program
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(query(kVp, GL_PROGRAM_LENGTH_ARB), 1);
  // Here a query's enum stands where the format belongs, and in the next call a texture target
  // where the program target belongs; both are refused as invalid enums.
  programString(kVp, GL_PROGRAM_FORMAT_ARB, 10, kGoodVertex);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  programString(GL_TEXTURE_2D, GL_PROGRAM_FORMAT_ASCII_ARB, 10, kGoodVertex);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
}

TEST_F(ArbProgramTest, TooManyTemporariesIsNotUnderNativeLimits) {
  std::string text = "!!ARBvp1.0\n";
  // Declares t0 to t32 without using them, so the declarations alone cause the refusal. The text
  // goes to the default vertex program, since no bind came first.
  for (int i = 0; i < 33; ++i) text += "TEMP t" + std::to_string(i) + ";\n";
  text += "END\n";
  load(kVp, text.c_str());
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(errorString(), "\nToo much temporary register declaration!\n");
  EXPECT_EQ(query(kVp, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB), 0);
}

struct LimitCase {
  GLenum pname;
  GLint vertex;
  GLint fragment;
};

// The rows where the targets differ matter most. 0x88B4 and 0x88B5 answer 96 and 256 for vertex,
// 24 and 24 for fragment programs, the same bounds at which kIndexCases expects a store to be
// refused; the two tables have to change together.
const LimitCase kLimits[] = {
    {0x88A1, 4096, 4096}, {0x88A3, 4096, 4096}, {0x88A5, 32, 32},   {0x88A7, 32, 32},     {0x88A9, 256, 224},
    {0x88AB, 256, 224},   {0x88AD, 16, 16},     {0x88AF, 16, 16},   {0x88B1, 1, 1},       {0x88B3, 1, 1},
    {0x88B4, 96, 24},     {0x88B5, 256, 24},    {0x880B, 4096, 4096}, {0x880E, 4096, 4096}, {0x880C, 32, 32},
    {0x880F, 32, 32},     {0x880D, 40, 40},     {0x8810, 40, 40},   {0x8627, 0, 0},       {0x8677, 0, 0},
    {0x8876, 0, 0},       {0x88A2, 0, 0},
};

TEST_F(ArbProgramTest, ProgramQueriesGiveTheLimitsOfEachTarget) {
  for (const LimitCase& c : kLimits) {
    SCOPED_TRACE(::testing::Message() << std::hex << "pname 0x" << c.pname);
    EXPECT_EQ(query(kVp, c.pname), c.vertex);
    EXPECT_EQ(query(kFp, c.pname), c.fragment);
    EXPECT_EQ(takeError(), 0u);
  }
  // The program's own counts are accepted and write nothing.
  for (GLenum pname : {0x8805u, 0x880Au, 0x88A0u, 0x88A4u, 0x88B2u}) EXPECT_EQ(query(kVp, pname), -7);
  EXPECT_EQ(takeError(), 0u);
  // A null destination is accepted for this query and raises no error. The string enum in the next
  // query belongs to the string getter, and is refused here with the destination untouched.
  getiv(kVp, GL_PROGRAM_BINDING_ARB, nullptr);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(query(kVp, GL_PROGRAM_STRING_ARB), -7);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(query(GL_TEXTURE_2D, 0x88A1), -7);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
}

TEST_F(ArbProgramTest, TheBackEndKeepsTheAssemblyOfEachProgram) {
  bind(kVp, 8);
  // The record exists from the first bind, before any text. The pointer is kept across the loads
  // below, so this test also relies on a new text refilling the same record instead of replacing
  // it.
  const auto* r = static_cast<const zticd::ArbHwProgram*>(object(8)->hwRecord);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->target, 0u);
  EXPECT_EQ(r->assembled, 0u);
  load(kVp, kGoodVertex);
  EXPECT_EQ(r->assembled, 1u);
  EXPECT_EQ(r->programName, 8u);
  EXPECT_EQ(r->assemblerStatus, -1);
  EXPECT_GT(r->tokenBytes, 0u);
  ASSERT_NE(r->tokens, nullptr);
  EXPECT_EQ(r->tokens[0], 0xFFFE0200u);  // the vertex token program's version word
  // tokenBytes counts bytes while tokens are 32-bit words, so dividing by 4 and taking one off
  // gives the index of the last word, which must be the end token.
  EXPECT_EQ(r->tokens[r->tokenBytes / 4 - 1], 0x0000FFFFu);
  // One binding: program.env[3], in constant register 1.
  EXPECT_EQ(r->bindingCount, 1u);
  EXPECT_EQ(r->bindings[0].reg, 1u);
  EXPECT_EQ(r->inputCount, 2u);
  // The assembly compiles: its literal definitions (c0) are the compile's
  // own constants, so the program gets a hardware shader.
  EXPECT_NE(r->shader, nullptr);

  bind(kFp, 9);
  load(kFp, kGoodFragment);
  const auto* f = static_cast<const zticd::ArbHwProgram*>(object(9)->hwRecord);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->target, 1u);
  EXPECT_EQ(f->tokens[0], 0xFFFF0200u);
  // An undeclared colour input and the two literal definitions compile.
  EXPECT_NE(f->shader, nullptr);
  // A failed text leaves no assembly behind.
  load(kVp, kBadVertex);
  EXPECT_EQ(r->assembled, 0u);
  EXPECT_EQ(r->tokens, nullptr);
  EXPECT_EQ(r->assemblerStatus, 0);
  takeError();
}

// A literal the program reads is its shader's own constant: defined and
// read in register 1, kept in the shader's constant groups and given a
// block of its own (c0, defined but never read, is no literal).
TEST_F(ArbProgramTest, ALiteralParameterIsItsShadersOwnConstant) {
  bind(kVp, 23);
  load(kVp, "!!ARBvp1.0\nPARAM k = {1, 2, 3, 4};\nMUL result.position, vertex.position, k;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  const auto* r = static_cast<const zticd::ArbHwProgram*>(object(23)->hwRecord);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->shader, nullptr);
  const zticd::HwShader* shader = r->shader;
  // Bit 1 stands for register 1 and group bit 0 for the group holding it. A register takes four
  // words, so register 1 occupies words 4 to 7 of the group, which the loop compares with the
  // float patterns of 1, 2, 3 and 4.
  EXPECT_EQ(shader->usage.literalMap[0], 0x2u);
  EXPECT_EQ(shader->usage.literalGroups, 0x1u);
  ASSERT_NE(shader->literals.groupValues, nullptr);
  const uint32_t k[4] = {0x3F800000, 0x40000000, 0x40400000, 0x40800000};
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(shader->literals.groupValues[0][4 + c], k[c]) << c;
  EXPECT_NE(shader->literals.block.allocation, nullptr);
}

TEST_F(ArbProgramTest, TheAssemblyGivesTheProgramItsInputsSamplersAndCoordinateSizes) {
  bind(kVp, 12);
  load(kVp,
       "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.texcoord[1].xyz, vertex.texcoord[2];\n"
       "MOV result.texcoord[3].x, vertex.position;\nMOV result.color, vertex.color;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  const zticd::ArbProgramObject* v = object(12);
  // Bits 0, 3 and 10 make 0x409: coordinate set n is at bit 8 + n. texcoordFields has three bits
  // per set, lowest set first; 0x49229A splits into 2, 3, 2, 1, 2, 2, 2, 2, and sets that the
  // program does not write stand at 2.
  EXPECT_EQ(v->inputUsage, 0x409u);  // position, colour, coordinate set 2
  EXPECT_EQ(v->texcoordFields, 0x49229Au);  // set 1 three components, set 3 one, the rest two
  const auto* r = static_cast<const zticd::ArbHwProgram*>(v->hwRecord);
  // inputMap leads from an input slot to a shader input register. Three inputs must fill registers
  // 0 to 2 without sharing one, but the test leaves their order open. Slots that are not read hold
  // 0xFFFFFFFF.
  EXPECT_LT(r->inputMap[0], 3u);
  EXPECT_LT(r->inputMap[3], 3u);
  EXPECT_LT(r->inputMap[10], 3u);
  EXPECT_NE(r->inputMap[0], r->inputMap[10]);
  EXPECT_NE(r->inputMap[0], r->inputMap[3]);
  EXPECT_NE(r->inputMap[3], r->inputMap[10]);
  for (uint32_t slot : {1u, 2u, 4u, 5u, 8u, 9u, 11u, 16u, 31u}) EXPECT_EQ(r->inputMap[slot], 0xFFFFFFFFu) << slot;

  bind(kFp, 13);
  load(kFp,
       "!!ARBfp1.0\nTEMP a, b, c;\nTEX a, fragment.texcoord[0], texture[1], 2D;\n"
       "TEX b, fragment.texcoord[0], texture[3], CUBE;\nTEX c, fragment.texcoord[0], texture[2], 1D;\n"
       "ADD a, a, b;\nADD a, a, c;\nTEX b, fragment.texcoord[0], texture[4], RECT;\nADD a, a, b;\n"
       "ADD result.color, a, fragment.fogcoord;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  const zticd::ArbProgramObject* f = object(13);
  EXPECT_EQ(f->inputUsage & 0x20u, 0x20u);  // the fog coordinate
  // Indexed by texture unit, not by the order of the TEX instructions. Unit 1 samples 2D and gives
  // 2, unit 2 1D gives 1, unit 3 CUBE gives 4 and unit 4 RECT gives 5; 0 means that the unit is
  // not sampled.
  const uint32_t expected[16] = {0, 2, 1, 4, 5};
  for (int unit = 0; unit < 16; ++unit) EXPECT_EQ(f->samplerTargets[unit], expected[unit]) << unit;
}

using UploadChangedFn = void (*)(zticd::GlContext*, zticd::ArbHwProgram*, zticd::HwContext*);

// A vertex program reading env[3] and env[2] (a range), local[0..2] and a
// literal: the slot map and masks, then the upload into the constant file.
TEST_F(ArbProgramTest, ParametersAProgramReadsGoToTheirRegistersOnlyWhenNeeded) {
  bind(kVp, 14);
  load(kVp,
       "!!ARBvp1.0\nPARAM a = program.env[3];\nPARAM b = program.env[2];\nPARAM l = {1, 2, 3, 4};\n"
       "PARAM arr[3] = { program.local[0..2] };\nPARAM unread = program.env[7];\nADDRESS A0;\nTEMP r;\n"
       "ARL A0.x, vertex.position.x;\nADD r, a, b;\nADD r, r, l;\nADD r, r, arr[A0.x];\n"
       "MOV result.position, r;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  auto* r = static_cast<zticd::ArbHwProgram*>(object(14)->hwRecord);
  // Two bindings for five parameters: env[2] and env[3] are joined, and so are the three locals.
  // The unread env[7] gets none, and the literal is the shader's own constant. The two upper bytes
  // of value2 match the last and first index, 03 and 02 for the environment range, 02 and 00 for
  // the locals.
  ASSERT_EQ(r->bindingCount, 2u);
  EXPECT_EQ(r->bindings[0].code, 0x61u);
  EXPECT_EQ(r->bindings[0].value2, 0x02000002u);
  EXPECT_EQ(r->bindings[1].code, 0x51u);
  EXPECT_EQ(r->bindings[1].value2, 0x03020002u);
  const int32_t local0 = r->bindings[0].reg, env2 = r->bindings[1].reg;
  // slotMap is indexed by parameter, environment from 0 and locals from 256, and gives the
  // constant register or -1. env[3] was declared first yet follows env[2], because a range is laid
  // out by index.
  EXPECT_EQ(r->slotMap[2], env2);
  EXPECT_EQ(r->slotMap[3], env2 + 1);
  EXPECT_EQ(r->slotMap[7], -1);
  EXPECT_EQ(r->slotMap[256], local0);
  EXPECT_EQ(r->slotMap[258], local0 + 2);
  EXPECT_EQ(r->slotMap[259], -1);
  // These masks use the same bit layout as the change marks, so the two can be combined word by
  // word: 0xC is env 2 and 3, 0x7 is local 0 to 2.
  EXPECT_EQ(r->envMask[0], 0xCu);
  EXPECT_EQ(r->localMask[0], 0x7u);

  zticd::HwContext* hw = gc_->hw.device.hwContext;
  ASSERT_NE(hw, nullptr);
  env4f(kVp, 3, 1.5f, 2.5f, 3.5f, 4.5f);
  // The program declares env[7] without reading it. Its mark must be cleared by the upload like
  // the others, but no register may be written for it.
  env4f(kVp, 7, 9, 9, 9, 9);
  local4f(kVp, 1, -1, -2, -3, -4);
  std::memset(hw->vertexConstantBufferDirty, 0, sizeof hw->vertexConstantBufferDirty);
  const UploadAllFn all = uploadAll();
  auto env = reinterpret_cast<UploadChangedFn>(
      driverSymbol("_ZN5zticd25hwpArbUploadEnvParametersEPNS_9GlContextEPNS_12ArbHwProgramEPNS_9HwContextE"));
  auto local = reinterpret_cast<UploadChangedFn>(
      driverSymbol("_ZN5zticd27hwpArbUploadLocalParametersEPNS_9GlContextEPNS_12ArbHwProgramEPNS_9HwContextE"));
  // Mind the order of the arguments: the full upload takes the hardware context before the record,
  // the two upload functions for changes take it after.
  ASSERT_TRUE(all && env && local);
  all(gc_, hw, r);
  EXPECT_EQ(r->constantsWritten, 1u);
  const uint32_t env3[4] = {0x3FC00000, 0x40200000, 0x40600000, 0x40900000};
  EXPECT_EQ(std::memcmp(hw->vertexConstantFile[env2 + 1], env3, 16), 0);
  const uint32_t local1[4] = {0xBF800000, 0xC0000000, 0xC0400000, 0xC0800000};
  EXPECT_EQ(std::memcmp(hw->vertexConstantFile[local0 + 1], local1, 16), 0);
  // Five registers read (env 2-3, local 0-2), all in the first buffer.
  uint16_t expected = 0;
  for (int reg : {env2, env2 + 1, local0, local0 + 1, local0 + 2}) expected |= static_cast<uint16_t>(1u << reg);
  EXPECT_EQ(hw->vertexConstantBufferDirty[0], expected);
  EXPECT_EQ(gc_->arb.envChanged[0][0], 0u);
  EXPECT_EQ(gc_->arb.localChanged[0][0], 0u);

  // Afterwards only the changed parameters the program reads.
  std::memset(hw->vertexConstantBufferDirty, 0, sizeof hw->vertexConstantBufferDirty);
  // The record's registers are filled by now, so this store should cost one register. env[7]
  // changes as well and must leave no dirty bit, although its change mark is cleared too.
  env4f(kVp, 2, 8, 8, 8, 8);
  env4f(kVp, 7, 1, 1, 1, 1);  // not read
  env(gc_, r, hw);
  local(gc_, r, hw);
  EXPECT_EQ(hw->vertexConstantBufferDirty[0], static_cast<uint16_t>(1u << env2));
  EXPECT_EQ(hw->vertexConstantFile[env2][0], 0x41000000u);
  EXPECT_EQ(gc_->arb.envChanged[0][0], 0u);
}

// Parameters beyond the first word of each mask and registers beyond the
// first dirty word, up to each target's limits.
TEST_F(ArbProgramTest, HighParametersAndRegistersAreUploadedUpToTheTargetsLimits) {
  bind(kVp, 15);
  load(kVp,
       "!!ARBvp1.0\nPARAM e[40] = { program.env[0..39] };\nPARAM f = program.env[200];\n"
       "PARAM l = program.local[95];\nADDRESS A0;\nTEMP r;\nARL A0.x, vertex.position.x;\n"
       "ADD r, f, l;\nADD r, r, e[A0.x];\nMOV result.position, r;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  auto* r = static_cast<zticd::ArbHwProgram*>(object(15)->hwRecord);
  EXPECT_EQ(r->envMask[0], 0xFFFFFFFFu);
  // env 32 to 39 fill the low byte of word 1, env 200 is 6 x 32 + 8 and so bit 8 of word 6, and
  // local 95 is 2 x 32 + 31, the top bit of word 2.
  EXPECT_EQ(r->envMask[1], 0xFFu);
  EXPECT_EQ(r->envMask[6], 0x100u);
  EXPECT_EQ(r->localMask[2], 0x80000000u);
  const int32_t e35 = r->slotMap[35], f200 = r->slotMap[200], l95 = r->slotMap[256 + 95];
  // Registers from 16 on lie in the second dirty word or later, so this precondition makes sure
  // that the upload leaves the first one. The array has to stay contiguous, because the program
  // indexes it through an address register.
  ASSERT_GE(e35, 16);
  ASSERT_GE(f200, 0);
  ASSERT_GE(l95, 0);
  EXPECT_EQ(r->slotMap[35] - r->slotMap[0], 35);
  env4f(kVp, 35, 35, 35, 35, 35);
  env4f(kVp, 200, 200, 200, 200, 200);
  local4f(kVp, 95, 95, 95, 95, 95);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  std::memset(hw->vertexConstantBufferDirty, 0, sizeof hw->vertexConstantBufferDirty);
  const UploadAllFn all = uploadAll();
  ASSERT_NE(all, nullptr);
  all(gc_, hw, r);
  EXPECT_EQ(hw->vertexConstantFile[e35][0], 0x420C0000u);
  EXPECT_EQ(hw->vertexConstantFile[f200][3], 0x43480000u);
  EXPECT_EQ(hw->vertexConstantFile[l95][1], 0x42BE0000u);
  for (int reg : {e35, f200, l95}) EXPECT_EQ(hw->vertexConstantBufferDirty[reg / 16] >> (reg % 16) & 1, 1) << reg;
  EXPECT_EQ(gc_->arb.envChanged[0][6], 0u);
  EXPECT_EQ(gc_->arb.localChanged[0][2], 0u);

  // The fragment target: env 23 is its last parameter, into the pixel file.
  bind(kFp, 16);
  load(kFp, "!!ARBfp1.0\nPARAM p = program.env[23];\nMOV result.color, p;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  auto* f = static_cast<zticd::ArbHwProgram*>(object(16)->hwRecord);
  const int32_t p23 = f->slotMap[23];
  ASSERT_GE(p23, 0);
  env4f(kFp, 23, 23, 23, 23, 23);
  std::memset(hw->pixelConstantBufferDirty, 0, sizeof hw->pixelConstantBufferDirty);
  hw->dirty.pixelStageDirty = 0;
  // The same upload function serves both targets. For this fragment record it must write to the
  // pixel constant file and mark the pixel stage.
  all(gc_, hw, f);
  EXPECT_EQ(hw->dirty.pixelStageDirty & 0x10u, 0x10u);  // the pixel stage's constants changed
  EXPECT_EQ(hw->pixelConstantFile[p23][2], 0x41B80000u);
  EXPECT_EQ(hw->pixelConstantBufferDirty[p23 / 16], static_cast<uint16_t>(1u << (p23 % 16)));
  EXPECT_EQ(f->constantsWritten, 1u);
}


using RefreshFn = void (*)(zticd::ArbHwProgram*, zticd::GlContext*, zticd::HwContext*);

// This function takes the record first, then the GL context, then the hardware context, an order
// different from the full upload. Callers have to check the result for null before using it.
RefreshFn refreshFn() {
  return reinterpret_cast<RefreshFn>(
      driverSymbol("_ZN5zticd23hwpArbRefreshParametersEPNS_12ArbHwProgramEPNS_9GlContextEPNS_9HwContextE"));
}

// The constant files hold raw 32-bit words. Copying the bytes reinterprets them without breaking
// the aliasing rules; a cast of the value would convert the number instead, making 0x3F800000
// about a billion rather than 1.
float floatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Every GL state group a program can bind lands on its own parameter slot
// and sets the usage bits the per-draw evaluation walks.
TEST_F(ArbProgramTest, StateBindingsMapTheirSlotsAndSetTheirGroupsUsage) {
  // Each PARAM is read by an instruction, because a declaration that is not read gets no register
  // and would leave its slot at -1. The second list below holds mostly neighbours of the bound
  // slots, so a slot computed one too low or too high is caught.
  bind(kVp, 17);
  load(kVp,
       "!!ARBvp1.0\n"
       "PARAM a = state.light[1].attenuation;\nPARAM s = state.light[0].spot.direction;\n"
       "PARAM h = state.light[0].half;\nPARAM p = state.lightprod[1].back.diffuse;\n"
       "PARAM m = state.material.back.shininess;\nPARAM sc = state.lightmodel.front.scenecolor;\n"
       "PARAM amb = state.lightmodel.ambient;\nPARAM mvp[4] = { state.matrix.mvp };\n"
       "PARAM pi = state.matrix.projection.inverse.row[1];\nPARAM tg = state.texgen[2].object.t;\n"
       "PARAM cp = state.clip[3].plane;\nPARAM ps = state.point.size;\nPARAM pa = state.point.attenuation;\n"
       "PARAM fc = state.fog.color;\nPARAM tm = state.matrix.texture[1].transpose.row[2];\n"
       "PARAM pm = state.matrix.program[9].row[0];\nTEMP r;\n"
       "ADD r, a, s;\nADD r, r, h;\nADD r, r, p;\nADD r, r, m;\nADD r, r, sc;\nADD r, r, amb;\n"
       "DP4 r.x, mvp[0], vertex.position;\nDP4 r.y, mvp[1], vertex.position;\n"
       "DP4 r.z, mvp[2], vertex.position;\nDP4 r.w, mvp[3], vertex.position;\n"
       "ADD r, r, pi;\nADD r, r, tg;\nADD r, r, cp;\nADD r, r, ps;\nADD r, r, pa;\nADD r, r, fc;\n"
       "ADD r, r, tm;\nADD r, r, pm;\nMOV result.position, r;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  const auto* r = static_cast<const zticd::ArbHwProgram*>(object(17)->hwRecord);
  ASSERT_NE(r, nullptr);
  // light[1].attenuation 522 + 7 + 4, spot direction and half vector of light
  // 0, lightprod[1].back.diffuse 749 + 6 + 3 + 1, back shininess 512 + 5 + 4,
  // the scene colour and ambient of the light model, the mvp rows,
  // projection inverse row 1, texgen[2].object.t, clip plane 3, point size
  // and attenuation, fog colour, texture[1] transpose row 2, program[9] row 0.
  for (uint32_t slot : {533u, 527u, 528u, 759u, 521u, 747u, 746u, 1024u, 1025u, 1026u, 1027u, 1013u, 1461u, 1507u,
                        1510u, 1511u, 989u, 1066u, 1328u})
    EXPECT_GE(r->slotMap[slot], 0) << slot;
  for (uint32_t slot : {532u, 534u, 758u, 760u, 520u, 516u, 748u, 1012u, 1014u, 1028u, 1460u, 1506u, 990u, 1065u, 1329u})
    EXPECT_EQ(r->slotMap[slot], -1) << slot;
  // The four rows of the matrix have to sit in consecutive registers in row order, as the array
  // declaration asks.
  EXPECT_EQ(r->slotMap[1025], r->slotMap[1024] + 1);
  EXPECT_EQ(r->slotMap[1027], r->slotMap[1024] + 3);
  EXPECT_EQ(r->lightWords[1], 0x2E0u);
  EXPECT_EQ(r->lightWords[0], 0x500u);
  EXPECT_EQ(r->lightProductWords[0], 0x40u);
  EXPECT_EQ(r->lightProductWords[1], 0x10u);
  // Bit n stands for light n, and lights 0 and 1 are read.
  EXPECT_EQ(r->lightMask, 0x3u);
  EXPECT_EQ(r->lightCount, 2u);
  EXPECT_EQ(r->materialWord, 0x8004u);
  EXPECT_EQ(r->sceneWord, 0x1u);
  // The matrix words agree with four bits per matrix, in the order plain, inverse, transpose,
  // inverse transpose. Projection starts at bit 16 and the product at bit 20, so the projection
  // inverse and the plain product give 0x120000. Texture matrix 1 transposed is bit 4 + 2, or
  // 0x40, and program matrix 9 lands in the second word.
  EXPECT_EQ(r->matrixWord, 0x120000u);
  EXPECT_EQ(r->textureMatrixWord, 0x40u);
  EXPECT_EQ(r->programMatrixWords[0], 0u);
  EXPECT_EQ(r->programMatrixWords[1], 0x10u);
  EXPECT_EQ(r->unitWords[2], 0x400u);
  // Unit 2 alone is in the mask, yet the count is 3: it is one past the highest unit and serves as
  // a loop bound, not as the number of units in use.
  EXPECT_EQ(r->unitMask, 0x4u);
  EXPECT_EQ(r->unitCount, 3u);
  EXPECT_EQ(r->clipMask, 0x8u);
  EXPECT_EQ(r->specialWord, 0x1E800001u);
  EXPECT_EQ(r->hasStateBindings, 1u);
  EXPECT_EQ(r->hasSpecialState, 1u);

  // The fragment target's environment colour and depth range.
  bind(kFp, 18);
  load(kFp,
       "!!ARBfp1.0\nPARAM e = state.texenv[2].color;\nPARAM d = state.depth.range;\n"
       "PARAM f = state.fog.params;\nTEMP t;\nADD t, e, d;\nADD result.color, t, f;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  const auto* f = static_cast<const zticd::ArbHwProgram*>(object(18)->hwRecord);
  // Unit colours begin at slot 941, so unit 2 has 943. Fog parameters and depth range follow the
  // fog colour at 990 and 991.
  EXPECT_GE(f->slotMap[943], 0);
  EXPECT_GE(f->slotMap[991], 0);
  EXPECT_GE(f->slotMap[990], 0);
  EXPECT_EQ(f->unitWords[2], 0x4000u);
  EXPECT_EQ(f->depthWord, 0x2u);
  EXPECT_EQ(f->sceneWord, 0x4u);
  EXPECT_EQ(f->hasStateBindings, 1u);
  EXPECT_EQ(f->hasSpecialState, 1u);
}

// At selection every bound value is written from the GL state of the moment.
TEST_F(ArbProgramTest, SelectionWritesTheBoundStateValues) {
  bind(kVp, 19);
  load(kVp,
       "!!ARBvp1.0\nPARAM sd = state.light[0].spot.direction;\nPARAM sh = state.material.shininess;\n"
       "PARAM mv[4] = { state.matrix.modelview };\nPARAM inv = state.matrix.modelview.inverse.row[0];\n"
       "PARAM fp = state.fog.params;\nPARAM lp = state.lightprod[0].diffuse;\nTEMP r;\n"
       "ADD r, sd, sh;\nADD r, r, mv[0];\nADD r, r, mv[1];\nADD r, r, mv[2];\nADD r, r, mv[3];\n"
       "ADD r, r, inv;\nADD r, r, fp;\nADD r, r, lp;\nMOV result.position, r;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  auto* r = static_cast<zticd::ArbHwProgram*>(object(19)->hwRecord);
  // The length of 2 shows whether the direction is normalised on its way to the register. The
  // modelview matrix is still the identity here, so GL stores the direction as given.
  const float direction[4] = {0, 0, -2, 0};
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 60.0f);
  const float lightDiffuse[4] = {0.5f, 1.0f, 0.5f, 1.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
  const float materialDiffuse[4] = {0.5f, 0.25f, 1.0f, 0.75f};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, materialDiffuse);
  glMaterialf(GL_FRONT, GL_SHININESS, 32.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  glFogf(GL_FOG_DENSITY, 0.5f);
  glFogf(GL_FOG_START, 2.0f);
  glFogf(GL_FOG_END, 6.0f);
  ASSERT_EQ(takeError(), 0u);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  const int32_t shininess = r->slotMap[516];
  ASSERT_GE(shininess, 0);
  // The fill pattern shows which components are written. Shininess is a single value, so x must
  // become 32 and the y and w checked below must keep the pattern.
  for (uint32_t& w : hw->vertexConstantFile[shininess]) w = 0x7F7F7F7F;
  const UploadAllFn all = uploadAll();
  ASSERT_NE(all, nullptr);
  // All the state above was set after the text was assembled, so the values found below must have
  // been read from GL by this call and not at load time.
  all(gc_, hw, r);
  const float* sd = reinterpret_cast<const float*>(hw->vertexConstantFile[r->slotMap[527]]);
  EXPECT_FLOAT_EQ(sd[0], 0.0f);
  EXPECT_FLOAT_EQ(sd[2], -2.0f);  // not normalised
  EXPECT_NEAR(sd[3], 0.5f, 1e-6f);  // cos(60 x 0.017453292)
  const uint32_t* sh = hw->vertexConstantFile[shininess];
  EXPECT_EQ(sh[0], 0x42000000u);
  EXPECT_EQ(sh[1], 0x7F7F7F7Fu);
  EXPECT_EQ(sh[3], 0x7F7F7F7Fu);
  // Modelview rows, then the inverse's first row.
  const float rows[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
  for (uint32_t i = 0; i < 4; ++i)
    for (uint32_t c = 0; c < 4; ++c)
      EXPECT_FLOAT_EQ(floatOf(hw->vertexConstantFile[r->slotMap[992 + i]][c]), rows[i][c]) << i << c;
  const float inverse0[4] = {1, 0, 0, -1};
  for (uint32_t c = 0; c < 4; ++c)
    EXPECT_FLOAT_EQ(floatOf(hw->vertexConstantFile[r->slotMap[996]][c]), inverse0[c]) << c;
  // Density, start, end and 1 / (6 - 2). The product multiplies by component, light times
  // material: 0.5 x 0.5, 1 x 0.25, 0.5 x 1, with the material's alpha of 0.75.
  const float fog[4] = {0.5f, 2.0f, 6.0f, 0.25f};
  const float product[4] = {0.25f, 0.25f, 0.5f, 0.75f};
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(floatOf(hw->vertexConstantFile[r->slotMap[990]][c]), fog[c]) << c;
    EXPECT_FLOAT_EQ(floatOf(hw->vertexConstantFile[r->slotMap[750]][c]), product[c]) << c;
  }
  EXPECT_NE(hw->dirty.vertexStageDirty & 0x10u, 0u);
}

// Per draw only the groups whose GL values changed are written; the
// modelview-projection product and the light products follow through the
// pending word.
TEST_F(ArbProgramTest, PerDrawRefreshWritesOnlyWhatChanged) {
  bind(kVp, 20);
  load(kVp,
       "!!ARBvp1.0\nPARAM pr[4] = { state.matrix.projection };\nPARAM mvp[4] = { state.matrix.mvp };\n"
       "PARAM mv = state.matrix.modelview.row[0];\nPARAM lp = state.lightprod[0].ambient;\n"
       "PARAM ma = state.material.ambient;\nTEMP r;\n"
       "ADD r, pr[0], mvp[0];\nADD r, r, pr[3];\nADD r, r, mvp[3];\nADD r, r, mv;\nADD r, r, lp;\n"
       "ADD r, r, ma;\nMOV result.position, r;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  auto* r = static_cast<zticd::ArbHwProgram*>(object(20)->hwRecord);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  const UploadAllFn all = uploadAll();
  const RefreshFn refresh = refreshFn();
  ASSERT_TRUE(all && refresh);
  // The full upload comes first, so that each register holds its current value and the refreshes
  // below have nothing but later changes to write.
  all(gc_, hw, r);
  // Gives the dirty bit of the register that holds a parameter slot. The slot must be bound by the
  // program: an unbound one maps to -1, which is no register.
  auto dirtyOf = [&](uint32_t slot) {
    const int32_t reg = r->slotMap[slot];
    return (hw->vertexConstantBufferDirty[reg / 16] >> (reg % 16)) & 1;
  };
  // Empties the GL marks that tell the refresh what changed as well as the marks the refresh
  // leaves. Without the first, a change already handled would be written again in the next round.
  auto reset = [&] {
    clearDirty();
    std::memset(hw->vertexConstantBufferDirty, 0, sizeof hw->vertexConstantBufferDirty);
    hw->dirty.vertexStageDirty = 0;
  };
  reset();
  refresh(r, gc_, hw);
  // The full upload sets constantsWritten to 1; a refresh that finds no change has to bring it
  // back to 0.
  EXPECT_EQ(r->constantsWritten, 0u);
  EXPECT_EQ(hw->dirty.vertexStageDirty, 0u);

  glMatrixMode(GL_PROJECTION);
  glScalef(2, 2, 2);
  refresh(r, gc_, hw);
  // The last row, slot 1011, is written too although the scale leaves its values alone: a matrix
  // is refreshed as a whole. The product at 1024 follows its factor, while the modelview row at
  // 992 and the light product at 749 stay untouched.
  EXPECT_EQ(dirtyOf(1008), 1);
  EXPECT_EQ(dirtyOf(1011), 1);
  EXPECT_EQ(dirtyOf(1024), 1);
  EXPECT_EQ(dirtyOf(1027), 1);
  EXPECT_EQ(dirtyOf(992), 0);
  EXPECT_EQ(dirtyOf(749), 0);
  EXPECT_FLOAT_EQ(floatOf(hw->vertexConstantFile[r->slotMap[1008]][0]), 2.0f);
  EXPECT_FLOAT_EQ(floatOf(hw->vertexConstantFile[r->slotMap[1024]][0]), 2.0f);
  EXPECT_EQ(hw->dirty.vertexStageDirty & 0x10u, 0x10u);

  reset();
  const float ambient[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  refresh(r, gc_, hw);
  // A material change reaches two groups, the material colour itself and the light product
  // computed from it. The matrices at 1008 and 1024 must not be written.
  EXPECT_EQ(dirtyOf(512), 1);
  EXPECT_EQ(dirtyOf(749), 1);
  EXPECT_EQ(dirtyOf(1008), 0);
  EXPECT_EQ(dirtyOf(1024), 0);
  // Light 0's ambient (0, 0, 0, 1) times the material's: 0, alpha the material's.
  EXPECT_FLOAT_EQ(floatOf(hw->vertexConstantFile[r->slotMap[749]][3]), 0.5f);
}

// Each group's values as the GL state gives them, at selection and after a
// change: light colours, the scene colour, the product's inverse transpose,
// texture and program matrices.
TEST_F(ArbProgramTest, EachGroupWritesItsGlValues) {
  bind(kVp, 21);
  load(kVp,
       "!!ARBvp1.0\nPARAM la = state.light[0].ambient;\nPARAM lb = state.light[1].ambient;\n"
       "PARAM sc = state.lightmodel.front.scenecolor;\nPARAM mit = state.matrix.mvp.invtrans.row[3];\n"
       "PARAM tm = state.matrix.texture[1].row[0];\nPARAM pm = state.matrix.program[9].row[0];\nTEMP r;\n"
       "ADD r, la, lb;\nADD r, r, sc;\nADD r, r, mit;\nADD r, r, tm;\nADD r, r, pm;\n"
       "MOV result.position, r;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  auto* r = static_cast<zticd::ArbHwProgram*>(object(21)->hwRecord);
  const float ambient0[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
  const float emission[4] = {0.5f, 0, 0, 1};
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  const float diffuse[4] = {0.8f, 0.8f, 0.8f, 0.6f};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  ASSERT_EQ(takeError(), 0u);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  const UploadAllFn all = uploadAll();
  const RefreshFn refresh = refreshFn();
  ASSERT_TRUE(all && refresh);
  all(gc_, hw, r);
  // Looks the register up at each call, so the same lambda shows the values after the full upload
  // and again after the refresh. The slot must be one that the program reads.
  auto value = [&](uint32_t slot, uint32_t c) { return floatOf(hw->vertexConstantFile[r->slotMap[slot]][c]); };
  for (uint32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(value(522, c), ambient0[c]) << c;
  // Light-model ambient 0.2 x material ambient 0.2 + emission; alpha the
  // diffuse alpha.
  const float scene[4] = {0.54f, 0.04f, 0.04f, 0.6f};
  for (uint32_t c = 0; c < 4; ++c) EXPECT_NEAR(value(747, c), scene[c], 1e-6f) << c;
  // The product is the translation: its inverse transposed has the negated
  // offsets in the last row.
  const float last[4] = {-1, -2, -3, 1};
  // A matrix takes 16 slots: rows, inverse, transpose and inverse transpose, four each. Offset 15
  // is therefore row 3 of the inverse transpose.
  for (uint32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(value(1024 + 15, c), last[c]) << c;

  // Per draw: light 1, texture matrix 1 and program matrix 9 change.
  clearDirty();
  const float ambient1[4] = {0.7f, 0.6f, 0.5f, 0.25f};
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient1);
  auto activeTexture = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
  ASSERT_NE(activeTexture, nullptr);
  // The texture matrix calls act on the active unit, so unit 1 has to be selected before the scale
  // and unit 0 selected again afterwards.
  activeTexture(GL_TEXTURE1);
  glMatrixMode(GL_TEXTURE);
  glScalef(3, 3, 3);
  activeTexture(GL_TEXTURE0);
  glMatrixMode(GL_MATRIX0_ARB + 9);
  glScalef(5, 5, 5);
  glMatrixMode(GL_MODELVIEW);
  ASSERT_EQ(takeError(), 0u);
  refresh(r, gc_, hw);
  // Lights take seven slots each from 522, which puts light 1's ambient colour at 529. Texture
  // matrix 1 starts 16 slots after 1040, program matrix 9 starts 9 x 16 = 144 after 1184.
  for (uint32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(value(529, c), ambient1[c]) << c;
  EXPECT_FLOAT_EQ(value(1040 + 16, 0), 3.0f);
  EXPECT_FLOAT_EQ(value(1184 + 144, 0), 5.0f);
  EXPECT_FLOAT_EQ(value(1184 + 144, 1), 0.0f);
}

// The transposed variants hold the stored columns; texture generation planes
// land per unit and coordinate; a back material colour and a light's diffuse
// colour carry their own usage bits.
TEST_F(ArbProgramTest, TransposesPlanesAndColoursGoToTheirSlots) {
  bind(kVp, 22);
  load(kVp,
       "!!ARBvp1.0\nPARAM mt = state.matrix.modelview.transpose.row[3];\n"
       "PARAM pt = state.matrix.mvp.transpose.row[3];\nPARAM es = state.texgen[1].eye.s;\n"
       "PARAM ot = state.texgen[1].object.t;\nPARAM ld = state.light[0].diffuse;\n"
       "PARAM ba = state.material.back.ambient;\nTEMP r;\n"
       "ADD r, mt, pt;\nADD r, r, es;\nADD r, r, ot;\nADD r, r, ld;\nADD r, r, ba;\n"
       "MOV result.position, r;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  // The record has to be fetched before the local array named object is declared further down,
  // since that array hides the fixture's object() for the rest of the test.
  auto* r = static_cast<zticd::ArbHwProgram*>(object(22)->hwRecord);
  EXPECT_EQ(r->lightWords[0], 0x4u);
  EXPECT_EQ(r->materialWord, 0x10000u);
  EXPECT_EQ(r->unitWords[1], 0x600u);
  // Bit 2 is the transposed modelview matrix and bit 22 the transposed product, the same four bits
  // per matrix as in the slot test.
  EXPECT_EQ(r->matrixWord, 0x400004u);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The translation has to be in place before the eye plane is given, because GL transforms that
  // plane by the inverse modelview matrix of the moment. Its last component becomes 4 - (1 x 1 + 2
  // x 2 + 3 x 3) = -10. The object plane is stored unchanged.
  glTranslatef(1, 2, 3);
  auto activeTexture = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
  ASSERT_NE(activeTexture, nullptr);
  activeTexture(GL_TEXTURE1);
  const float eye[4] = {1, 2, 3, 4}, object[4] = {5, 6, 7, 8};
  glTexGenfv(GL_S, GL_EYE_PLANE, eye);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, object);
  activeTexture(GL_TEXTURE0);
  const float back[4] = {0.25f, 0.5f, 0.75f, 1};
  glMaterialfv(GL_BACK, GL_AMBIENT, back);
  ASSERT_EQ(takeError(), 0u);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  uploadAll()(gc_, hw, r);
  auto value = [&](uint32_t slot, uint32_t c) { return floatOf(hw->vertexConstantFile[r->slotMap[slot]][c]); };
  // Column 3 of the translation: the offsets.
  const float offsets[4] = {1, 2, 3, 1};
  const float light0Diffuse[4] = {1, 1, 1, 1};
  // The eye plane as specified under the translation: p times its inverse.
  const float eyeInEyeSpace[4] = {1, 2, 3, -10};
  for (uint32_t c = 0; c < 4; ++c) {
    // Offset 8 + 3 is row 3 of the transpose. Texture generation has eight slots per unit from
    // 1440, four eye planes and then four object planes, so unit 1's object plane for t is at 1440
    // + 8 + 4 + 1 = 1453.
    EXPECT_FLOAT_EQ(value(992 + 8 + 3, c), offsets[c]) << c;
    EXPECT_FLOAT_EQ(value(1024 + 8 + 3, c), offsets[c]) << c;
    EXPECT_FLOAT_EQ(value(1440 + 8 + 0, c), eyeInEyeSpace[c]) << c;
    EXPECT_FLOAT_EQ(value(1440 + 8 + 4 + 1, c), object[c]) << c;
    EXPECT_FLOAT_EQ(value(523, c), light0Diffuse[c]) << c;
    EXPECT_FLOAT_EQ(value(517, c), back[c]) << c;
  }
}

// The road of a program: enabled and bound, a draw selects it and uploads
// what it reads; a later draw uploads only what changed.
TEST_F(ArbProgramTest, ADrawWithAProgramUploadsWhatItReads) {
  bind(kVp, 23);
  load(kVp,
       "!!ARBvp1.0\nPARAM e = program.env[5];\nPARAM f = state.fog.params;\nTEMP r;\n"
       "ADD r, e, f;\nMOV result.position, vertex.position;\nMOV result.color, r;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  auto* r = static_cast<zticd::ArbHwProgram*>(object(23)->hwRecord);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  glEnable(GL_VERTEX_PROGRAM_ARB);
  env4f(kVp, 5, 1, 2, 3, 4);
  glFogf(GL_FOG_START, 1.0f);
  glFogf(GL_FOG_END, 3.0f);
  // Nothing here calls an upload function directly: the draw itself has to select the program and
  // write its constants, which glFinish lets complete before the registers are read.
  auto draw = [] {
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0);
    glVertex2f(1, 0);
    glVertex2f(0, 1);
    glEnd();
    glFinish();
  };
  draw();
  ASSERT_EQ(takeError(), 0u);
  // The selection made by the draw leaves the record in the hardware context, and from there the
  // second draw can tell that the same program is still in use.
  EXPECT_EQ(hw->boundVertexProgram, r);
  auto value = [&](uint32_t slot, uint32_t c) { return floatOf(hw->vertexConstantFile[r->slotMap[slot]][c]); };
  const float env5[4] = {1, 2, 3, 4};
  const float fog[4] = {1, 1, 3, 0.5f};  // density 1, start, end, 1 / (end - start)
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(value(5, c), env5[c]) << c;
    EXPECT_FLOAT_EQ(value(990, c), fog[c]) << c;
  }
  env4f(kVp, 5, 5, 6, 7, 8);
  glFogf(GL_FOG_END, 5.0f);
  draw();
  // The new end changes two components: 5 itself and the scale 1 / (5 - 1) = 0.25.
  EXPECT_FLOAT_EQ(value(5, 0), 5.0f);
  EXPECT_FLOAT_EQ(value(990, 2), 5.0f);
  EXPECT_FLOAT_EQ(value(990, 3), 0.25f);
  glDisable(GL_VERTEX_PROGRAM_ARB);
}

// What the per-draw selection reads of the bound program of each target.
TEST_F(ArbProgramTest, TheSelectionSeesTheBoundProgramsShaderMapsAndCoordinates) {
  using DescribeFn = bool (*)(zticd::GlContext*, uint32_t, zticd::FfeArbProgramView*);
  auto describe = reinterpret_cast<DescribeFn>(
      driverSymbol("_ZN5zticd21hwpArbDescribeProgramEPNS_9GlContextEjPNS_17FfeArbProgramViewE"));
  ASSERT_NE(describe, nullptr);
  bind(kVp, 24);
  load(kVp, "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.texcoord[1].xyz, vertex.position;\nEND\n");
  bind(kFp, 25);
  load(kFp, "!!ARBfp1.0\nTEMP t;\nADD t, fragment.texcoord[2], fragment.fogcoord.x;\nMOV result.color, t;\nEND\n");
  ASSERT_EQ(takeError(), 0u);
  const auto* v = static_cast<const zticd::ArbHwProgram*>(object(24)->hwRecord);
  const auto* f = static_cast<const zticd::ArbHwProgram*>(object(25)->hwRecord);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  zticd::FfeArbProgramView view = {};
  ASSERT_TRUE(describe(gc_, 0, &view));
  EXPECT_EQ(view.shader, v->shader);
  // The view points at the record's own map instead of a copy, so it is good for as long as the
  // record is. The cast to signed makes the 0xFFFFFFFF of an unread slot read as -1.
  EXPECT_EQ(view.inputMap, reinterpret_cast<const int32_t*>(v->inputMap));
  EXPECT_EQ(view.texCoordFields, 0x49249Au);  // set 1 writes three components, the others keep 2
  // Describing a program also records it as the bound one of its target, so the call is more than
  // a query.
  EXPECT_EQ(hw->boundVertexProgram, v);
  ASSERT_TRUE(describe(gc_, 1, &view));
  EXPECT_EQ(view.shader, f->shader);
  // Bit 2 is coordinate set 2, the one set that the fragment program reads.
  EXPECT_EQ(view.texCoordInputMask, 0x4u);
  EXPECT_EQ(view.inputUsage & 0x20u, 0x20u);  // the fog coordinate
  EXPECT_EQ(hw->boundFragmentProgram, f);
}

// Two application profiles replace one fragment program's text each with a
// built-in one before assembly.
TEST_F(ArbProgramTest, TwoProfilesGetBuiltInFragmentTexts) {
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  ASSERT_TRUE(hw && hw->appFeatures);
  zticd::ProfileRecord profile = {};
  zticd::ProfileRecord* savedProfile = hw->device.profile;
  const uint32_t savedFlags = hw->appFeatures->flags;
  // The hardware context now points at a local variable, so the old pointer must be back before
  // this function returns. The checks from here on are EXPECTs, which carry on after a failure; an
  // ASSERT would leave before the restoring lines at the end.
  hw->device.profile = &profile;
  hw->appFeatures->flags = savedFlags | 0x1000;
  struct Case {
    uint32_t profile;
    GLuint name;
    uint32_t length;  // 0: the application's text stays
  } const cases[] = {{136, 11, 1381}, {236, 20, 1791}, {136, 20, 0}, {236, 11, 0}, {135, 11, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile * 100 + c.name);
    profile.ruleId = c.profile;
    bind(kFp, c.name);
    load(kFp, kGoodFragment);
    EXPECT_EQ(takeError(), 0u);
    const zticd::ArbProgramObject* p = object(c.name);
    const auto* r = static_cast<const zticd::ArbHwProgram*>(p->hwRecord);
    if (c.length) {
      EXPECT_EQ(p->length, c.length);
      EXPECT_EQ(std::strncmp(p->text, "!!ARBfp1.0\n", 11), 0);
      // The built-in programs read program.env[0] and [1] and sample units 1-5.
      EXPECT_GE(r->slotMap[0], 0);
      EXPECT_GE(r->slotMap[1], 0);
      for (uint32_t unit = 1; unit <= 5; ++unit) EXPECT_EQ(p->samplerTargets[unit], 2u) << unit;
      EXPECT_GT(r->tokenBytes, 0u);
    } else {
      EXPECT_EQ(p->length, std::strlen(kGoodFragment));
    }
    // Names 11 and 20 come up again in later rows. Deleting the program lets each row start with a
    // new object instead of the text and record of an earlier one.
    del(1, &c.name);
  }
  // Without the feature bit no text is replaced.
  hw->appFeatures->flags = savedFlags & ~0x1000u;
  profile.ruleId = 136;
  bind(kFp, 11);
  load(kFp, kGoodFragment);
  EXPECT_EQ(object(11)->length, std::strlen(kGoodFragment));
  hw->appFeatures->flags = savedFlags;
  hw->device.profile = savedProfile;
}

}  // namespace
