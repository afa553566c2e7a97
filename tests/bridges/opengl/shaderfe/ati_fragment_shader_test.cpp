// ATI_fragment_shader through the runtime: shader names and objects in the
// share group, the definition's entry checks and argument sets, the pass
// and instruction-slot rules that glEndFragmentShaderATI enforces, and the
// global and in-definition constants.
#include "gl_state_support.h"

#include <cstring>
#include <functional>
#include <vector>

#include "dispatch/gl_extension_table.h"
#include "shader_object_names.h"
#include "ffshader/afs_translate.h"

namespace {

// Fixture that drives the extension's entry points through the driver and then reads the driver's
// own records to see what they did. SetUp turns the extension on and resolves the entry points;
// the helpers look at the current object, the shared name table and the back end's record. A
// typical test calls beginNamed, records some operations, inspects the definition, then calls end_
// and checks the error, the status bits and the dirty words.
class AtiFragmentShaderTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    // The string is the mangled name of zticd::gcExtensionTable, so renaming that variable or its
    // namespace makes the lookup fail and stops SetUp at the assertion below.
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    ASSERT_NE(extensions_, nullptr);
    // The table belongs to the loaded driver rather than to the test, so the old value is kept
    // here for TearDown to put back. Otherwise the switch would stay on for tests that run later
    // in this process.
    saved_ = extensions_[zticd::kExt_GL_ATI_fragment_shader].enabled;
    extensions_[zticd::kExt_GL_ATI_fragment_shader].enabled = 1;
    gen_ = proc<PFNGLGENFRAGMENTSHADERSATIPROC>("glGenFragmentShadersATI");
    bind_ = proc<PFNGLBINDFRAGMENTSHADERATIPROC>("glBindFragmentShaderATI");
    delete_ = proc<PFNGLDELETEFRAGMENTSHADERATIPROC>("glDeleteFragmentShaderATI");
    begin_ = proc<PFNGLBEGINFRAGMENTSHADERATIPROC>("glBeginFragmentShaderATI");
    end_ = proc<PFNGLENDFRAGMENTSHADERATIPROC>("glEndFragmentShaderATI");
    pass_ = proc<PFNGLPASSTEXCOORDATIPROC>("glPassTexCoordATI");
    sample_ = proc<PFNGLSAMPLEMAPATIPROC>("glSampleMapATI");
    color1_ = proc<PFNGLCOLORFRAGMENTOP1ATIPROC>("glColorFragmentOp1ATI");
    color2_ = proc<PFNGLCOLORFRAGMENTOP2ATIPROC>("glColorFragmentOp2ATI");
    color3_ = proc<PFNGLCOLORFRAGMENTOP3ATIPROC>("glColorFragmentOp3ATI");
    alpha1_ = proc<PFNGLALPHAFRAGMENTOP1ATIPROC>("glAlphaFragmentOp1ATI");
    alpha2_ = proc<PFNGLALPHAFRAGMENTOP2ATIPROC>("glAlphaFragmentOp2ATI");
    alpha3_ = proc<PFNGLALPHAFRAGMENTOP3ATIPROC>("glAlphaFragmentOp3ATI");
    constant_ = proc<PFNGLSETFRAGMENTSHADERCONSTANTATIPROC>("glSetFragmentShaderConstantATI");
    // A leftover error here would be blamed on the first call a test makes, so the fixture starts
    // only with none pending.
    ASSERT_EQ(takeError(), 0u);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an assertion in SetUp failed, so the table pointer can
    // still be null. In that case nothing was changed and there is nothing to restore.
    if (extensions_) extensions_[zticd::kExt_GL_ATI_fragment_shader].enabled = saved_;
    GlStateTest::TearDown();
  }

  zticd::AfsShaderObject* current() const { return gc_->afs.current; }
  // Looks the name up in table 5 of the context, the one that contexts in a share group have in
  // common. Gives null for a name with no object, which the deletion tests rely on.
  zticd::AfsShaderObject* object(GLuint name) const {
    return static_cast<zticd::AfsShaderObject*>(driverNameLookup(gc_->names[5], name));
  }
  // How often the back end was asked to finish a definition of the object.
  uint32_t endsAsked(const zticd::AfsShaderObject* s) const {
    // Stays 0 when glEndFragmentShaderATI refuses the definition before it gets to the back end,
    // and becomes 1 after the first definition that does get there.
    return static_cast<const zticd::AfsHwShaderRecord*>(s->hwRecord)->recordedGeneration;
  }
  const zticd::AfsHwShaderRecord* record() const {
    return static_cast<const zticd::AfsHwShaderRecord*>(current()->hwRecord);
  }
  // The program the current shader's last definition ended with.
  std::vector<uint32_t> program() const {
    // The definition tokens and the instruction tokens lie in one unbroken run that starts at the
    // definition cursor, so a single range covers both. The first translation case, for instance,
    // yields 14 tokens: 7 for the version and constant 8, then 7 for two moves and the end token.
    const zticd::AfsHwShaderRecord* r = record();
    return std::vector<uint32_t>(r->definitionCursor,
                                 r->definitionCursor + r->definitionCount + r->instructionCount);
  }
  // Binds a new named shader and opens its definition.
  void beginNamed(GLuint name) {
    // The bind must come first, because glBeginFragmentShaderATI opens a definition of whichever
    // shader is current. It also needs the previous definition closed, since a bind inside one
    // gives GL_INVALID_OPERATION.
    bind_(name);
    begin_();
    // A fatal assertion in a helper returns from the helper only; the calling test goes on running
    // after the failure.
    ASSERT_EQ(takeError(), 0u);
  }
  // One plain colour operation: r0 = r1.
  void mov() { color1_(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_REG_1_ATI, GL_NONE, GL_NONE); }

  // Null until SetUp has found the driver's table; TearDown uses that to tell whether there is a
  // setting to restore.
  zticd::GlExtensionRecord* extensions_ = nullptr;
  uint8_t saved_ = 0;
  PFNGLGENFRAGMENTSHADERSATIPROC gen_ = nullptr;
  PFNGLBINDFRAGMENTSHADERATIPROC bind_ = nullptr;
  PFNGLDELETEFRAGMENTSHADERATIPROC delete_ = nullptr;
  PFNGLBEGINFRAGMENTSHADERATIPROC begin_ = nullptr;
  PFNGLENDFRAGMENTSHADERATIPROC end_ = nullptr;
  PFNGLPASSTEXCOORDATIPROC pass_ = nullptr;
  PFNGLSAMPLEMAPATIPROC sample_ = nullptr;
  PFNGLCOLORFRAGMENTOP1ATIPROC color1_ = nullptr;
  PFNGLCOLORFRAGMENTOP2ATIPROC color2_ = nullptr;
  PFNGLCOLORFRAGMENTOP3ATIPROC color3_ = nullptr;
  PFNGLALPHAFRAGMENTOP1ATIPROC alpha1_ = nullptr;
  PFNGLALPHAFRAGMENTOP2ATIPROC alpha2_ = nullptr;
  PFNGLALPHAFRAGMENTOP3ATIPROC alpha3_ = nullptr;
  PFNGLSETFRAGMENTSHADERCONSTANTATIPROC constant_ = nullptr;
};

TEST_F(AtiFragmentShaderTest, NamesAndBindingMakeObjectsWithHardwareRecords) {
  EXPECT_EQ(gen_(0), 0u);
  EXPECT_EQ(takeError(), 0x501u);  // GL_INVALID_VALUE
  // The refused call above took no names, so the first run of three begins at 1 and reserves 1 to
  // 3.
  EXPECT_EQ(gen_(3), 1u);
  delete_(0);
  EXPECT_EQ(takeError(), 0x501u);

  // Binding an ungenerated name makes its object and reserves the name.
  EXPECT_EQ(current()->name, 0u);
  // Cleared just before the bind so that the dirty check below sees this one call and nothing from
  // context set-up.
  clearDirty();
  bind_(7);
  ASSERT_EQ(takeError(), 0u);
  zticd::AfsShaderObject* s = object(7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(current(), s);
  EXPECT_EQ(s->name, 7u);
  // The count stands for bindings: one context has the shader bound, so it is 1. It falls back to
  // 0 when shader 0 is bound below.
  EXPECT_EQ(s->refCount, 1);
  EXPECT_NE(s->hwRecord, nullptr);
  EXPECT_TRUE(onlyGlDirty(8, 0x4000));
  EXPECT_EQ(gen_(4), 8u);  // 4-7 is not a free run any more
  // Binding the current name again asks the back end to build; nothing built
  // means nothing changed.
  clearDirty();
  bind_(7);
  EXPECT_TRUE(dirtyClean());
  bind_(0);
  EXPECT_EQ(current(), &gc_->afs.defaultShader);
  // Reading the object here is valid because losing the last binding frees only a shader that has
  // been marked for deletion, and this one was never deleted.
  EXPECT_EQ(s->refCount, 0);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(AtiFragmentShaderTest, DeletingTheBoundShaderBindsZeroAndFreesItAtOnce) {
  bind_(2);
  delete_(2);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(current(), &gc_->afs.defaultShader);
  // The object is looked up by name instead of through a saved pointer, which would dangle after
  // the delete.
  EXPECT_EQ(object(2), nullptr);
  EXPECT_FALSE(driverNameUsed(gc_->names[5], 2));
  // Differs from deleting name 0, which is GL_INVALID_VALUE: an unknown nonzero name is passed
  // over without an error.
  delete_(9);  // a name without an object
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(AtiFragmentShaderTest, ObjectsAreSharedAndLiveWhileAnotherContextHasThemBound) {
  HGLRC other = wglCreateContext(hdc_);
  ASSERT_NE(other, nullptr);
  // Sharing is set up before either context has made a shader, so everything below lives in one
  // common table, as the pointer comparison confirms.
  ASSERT_TRUE(wglShareLists(context_, other));
  zticd::GlContext* gc2 = glContextOf(other);
  ASSERT_NE(gc2, nullptr);
  EXPECT_EQ(gc2->names[5], gc_->names[5]);
  // Reserves names 1 and 2, which is why the second context is handed 3 further down.
  EXPECT_EQ(gen_(2), 1u);
  bind_(1);
  zticd::AfsShaderObject* s = current();

  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  EXPECT_EQ(gen_(1), 3u);  // the names of the first context are taken here too
  bind_(1);
  EXPECT_EQ(gc2->afs.current, s);
  // One binding in each of the two contexts makes the count 2.
  EXPECT_EQ(s->refCount, 2);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  // The delete first binds shader 0 in this context, taking the count from 2 to 1. The remaining
  // binding keeps the object and its name alive, with flag 1 recording that deletion is due.
  delete_(1);  // still bound in the other context: marked, not freed
  EXPECT_EQ(current(), &gc_->afs.defaultShader);
  EXPECT_EQ(object(1), s);
  EXPECT_EQ(s->flags, 1u);
  EXPECT_EQ(s->refCount, 1);

  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  // From here on s may point to freed memory, so the checks that follow go through the name and
  // never through the pointer.
  bind_(0);  // its last binding goes: the object goes with it
  EXPECT_EQ(object(1), nullptr);
  EXPECT_FALSE(driverNameUsed(gc_->names[5], 1));
  // Reads the second context's latch directly, covering the calls made while it was current before
  // the test switches back to the first.
  EXPECT_EQ(gc2->errorLatch, 0u);
  // Makes the fixture's own context current again before the other is deleted, so that the last
  // error check and TearDown work on the right one.
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  wglDeleteContext(other);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(AtiFragmentShaderTest, DefinitionStateDecidesWhichCallsAreRefused) {
  const GLfloat v[4] = {1, 2, 3, 4};
  // Recording calls outside a definition.
  const std::vector<std::pair<const char*, std::function<void()>>> recording = {
      {"end", [&] { end_(); }},
      {"pass", [&] { pass_(GL_REG_0_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI); }},
      {"sample", [&] { sample_(GL_REG_0_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI); }},
      {"color1", [&] { mov(); }},
      {"color2", [&] { color2_(GL_ADD_ATI, GL_REG_0_ATI, 0, 0, GL_REG_1_ATI, 0, 0, GL_REG_2_ATI, 0, 0); }},
      {"color3", [&] { color3_(GL_MAD_ATI, GL_REG_0_ATI, 0, 0, GL_ZERO, 0, 0, GL_ONE, 0, 0, GL_ONE, 0, 0); }},
      {"alpha1", [&] { alpha1_(GL_MOV_ATI, GL_REG_0_ATI, 0, GL_REG_1_ATI, 0, 0); }},
      {"alpha2", [&] { alpha2_(GL_MUL_ATI, GL_REG_0_ATI, 0, GL_REG_1_ATI, 0, 0, GL_REG_1_ATI, 0, 0); }},
      {"alpha3", [&] { alpha3_(GL_LERP_ATI, GL_REG_0_ATI, 0, GL_ZERO, 0, 0, GL_ONE, 0, 0, GL_ONE, 0, 0); }},
  };
  // The arguments in the table are ones that a definition would accept, so the error can come only
  // from no definition being open.
  for (const auto& c : recording) {
    c.second();
    EXPECT_EQ(takeError(), 0x502u) << c.first;  // GL_INVALID_OPERATION
  }
  // Object calls inside a definition; a second Begin leaves the first open.
  beginNamed(1);
  const std::vector<std::pair<const char*, std::function<void()>>> objects = {
      {"gen", [&] { EXPECT_EQ(gen_(1), 0u); }},
      {"bind", [&] { bind_(2); }},
      {"delete", [&] { delete_(1); }},
      {"begin", [&] { begin_(); }},
  };
  // Two of these calls would change the current shader if they took effect: the bind to 2 and the
  // delete of 1. The name check after the loop shows that neither did.
  for (const auto& c : objects) {
    c.second();
    EXPECT_EQ(takeError(), 0x502u) << c.first;
  }
  EXPECT_EQ(current()->name, 1u);
  // Recording still works after the refused second Begin, which shows that the first definition is
  // still open.
  pass_(GL_REG_0_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI);
  constant_(GL_CON_2_ATI, v);
  EXPECT_EQ(takeError(), 0u);
  // One bit per constant, at the constant's number: constant 2 gives 1 << 2 = 0x4.
  EXPECT_EQ(current()->localConstantMask, 0x4u);
  // Inside glBegin/glEnd every entry point is refused.
  glBegin(GL_POINTS);
  mov();
  constant_(GL_CON_0_ATI, v);
  end_();
  // The error is read once for the three calls above, so this shows that at least one was refused.
  // The flag check after glEnd covers the end call by itself: the definition is still open.
  EXPECT_EQ(takeError(), 0x502u);
  glEnd();
  EXPECT_EQ(gc_->afs.definitionFlags, 1u);
}

TEST_F(AtiFragmentShaderTest, OperationArgumentsOutsideTheirSetsInvalidateTheShader) {
  struct Case {
    const char* what;
    GLenum op;
    GLuint dst, mask, mod, arg, rep, argMod;
  };
  // Each row has one argument outside its set and the rest valid, so a failure points at a single
  // check. The raw values sit just past a run: 0x8929 is GL_REG_0_ATI + 8 and 0x8949 is
  // GL_CON_0_ATI + 8, a constant that can be set but not named as an argument. Scale 3 is 2X and
  // 4X together, and argument modifier 16 is the first bit above the four defined ones.
  const Case cases[] = {
      {"op of the two-argument forms", GL_ADD_ATI, GL_REG_0_ATI, 0, 0, GL_REG_1_ATI, 0, 0},
      {"result register 8", GL_MOV_ATI, 0x8929, 0, 0, GL_REG_1_ATI, 0, 0},
      {"result mask 8", GL_MOV_ATI, GL_REG_0_ATI, 8, 0, GL_REG_1_ATI, 0, 0},
      {"two scales", GL_MOV_ATI, GL_REG_0_ATI, 0, 3, GL_REG_1_ATI, 0, 0},
      {"modifier 0x80", GL_MOV_ATI, GL_REG_0_ATI, 0, 0x80, GL_REG_1_ATI, 0, 0},
      {"constant 8 as argument", GL_MOV_ATI, GL_REG_0_ATI, 0, 0, 0x8949, 0, 0},
      {"texture as argument", GL_MOV_ATI, GL_REG_0_ATI, 0, 0, 0x84C0, 0, 0},
      {"replicate GL_RGB", GL_MOV_ATI, GL_REG_0_ATI, 0, 0, GL_REG_1_ATI, 0x1907, 0},
      {"argument modifier 16", GL_MOV_ATI, GL_REG_0_ATI, 0, 0, GL_REG_1_ATI, 0, 16},
  };
  GLuint name = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh name per row keeps the invalid mark and the back end's count of one row out of the
    // next.
    beginNamed(name++);
    color1_(c.op, c.dst, c.mask, c.mod, c.arg, c.rep, c.argMod);
    EXPECT_EQ(takeError(), 0x500u);  // GL_INVALID_ENUM
    EXPECT_EQ(current()->status & 1u, 1u);
    mov();  // ignored now
    // Neither the rejected operation nor the valid one after it took a slot.
    EXPECT_EQ(gc_->afs.definition.pass1Instructions, 0u);
    // The end reports the error but still closes the definition. Were it left open, the bind for
    // the next row would fail.
    end_();
    EXPECT_EQ(takeError(), 0x502u);
    EXPECT_EQ(endsAsked(current()), 0u);
  }
  // Accepted edges: saturate with one scale, every argument kind, the alpha
  // forms with their own op sets. The translation refuses what the chip
  // has no register or modifier for (r7, complement with negation and bias)
  // and DOT2_ADD: the end then reports GL_INVALID_OPERATION.
  const std::pair<std::function<void()>, bool> accepted[] = {
      {[&] { color1_(GL_MOV_ATI, GL_REG_7_ATI, 7, 0x41, GL_SECONDARY_INTERPOLATOR_ATI, GL_ALPHA, 0); }, false},
      {[&] { color1_(GL_MOV_ATI, GL_REG_5_ATI, 7, 0x41, GL_SECONDARY_INTERPOLATOR_ATI, GL_ALPHA, 15); }, false},
      {[&] { color2_(GL_DOT4_ATI, GL_REG_0_ATI, 0, 0x20, GL_CON_7_ATI, GL_RED, 0, GL_PRIMARY_COLOR_ARB, 0, 0); }, true},
      {[&] {
         color2_(GL_DOT4_ATI, GL_REG_0_ATI, 0, 0, GL_CON_7_ATI, GL_RED, 0, GL_PRIMARY_COLOR_ARB, 0, 0);
         // A dot product in alpha is valid only when paired with the same kind in colour, hence
         // the DOT4 before it. Modifier 0x48 is saturate together with the half scale.
         alpha2_(GL_DOT4_ATI, GL_REG_0_ATI, 0x48, GL_ONE, 0, 0, GL_ZERO, 0, 0);
       },
       true},
      {[&] { color3_(GL_DOT2_ADD_ATI, GL_REG_1_ATI, 1, 0, GL_REG_2_ATI, 0, 0, GL_REG_3_ATI, 0, 0, GL_REG_4_ATI, 0, 0); },
       false},
  };
  for (const auto& a : accepted) {
    beginNamed(name++);
    a.first();
    // Checked before the end so that acceptance of the arguments is seen apart from the
    // translation's verdict, which appears only in the error after end_.
    EXPECT_EQ(takeError(), 0u);
    end_();
    EXPECT_EQ(takeError(), a.second ? 0u : 0x502u);
  }
  beginNamed(name++);
  // The mirror of the first row in the table above: a two-argument operation given to the
  // one-argument alpha form.
  alpha1_(GL_ADD_ATI, GL_REG_0_ATI, 0, GL_REG_1_ATI, 0, 0);
  EXPECT_EQ(takeError(), 0x500u);
}

TEST_F(AtiFragmentShaderTest, BadRoutingArgumentsFailOnlyAtTheEnd) {
  struct Case {
    const char* what;
    GLuint dst, source;
    GLenum swizzle;
  };
  // The raw swizzles lie directly below and above the accepted run, which goes from
  // GL_SWIZZLE_STR_ATI (0x8976) to GL_SWIZZLE_STRQ_DQ_ATI (0x897B). Texture unit 8 is likewise the
  // first after units 0 to 7.
  const Case cases[] = {
      {"swizzle after STRQ_DQ", GL_REG_0_ATI, GL_TEXTURE0_ARB, 0x897C},
      {"swizzle before STR", GL_REG_0_ATI, GL_TEXTURE0_ARB, 0x8975},
      {"texture unit 8", GL_REG_0_ATI, 0x84C8, GL_SWIZZLE_STR_ATI},
      {"constant as source", GL_REG_0_ATI, GL_CON_0_ATI, GL_SWIZZLE_STR_ATI},
      {"result register 6 (the chip has six)", GL_REG_6_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI},
  };
  GLuint name = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beginNamed(name++);
    sample_(c.dst, c.source, c.swizzle);
    // Unlike the operation calls, which raise GL_INVALID_ENUM at once, a bad routing call only
    // sets the invalid bit. The application first hears of it from the end.
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(current()->status & 1u, 1u);
    end_();
    EXPECT_EQ(takeError(), 0x502u);
    EXPECT_EQ(endsAsked(current()), 0u);
  }
}

TEST_F(AtiFragmentShaderTest, EndCountsInstructionSlotsPerPass) {
  // Each definition: its calls, the slot counts of the passes, whether the
  // definition reached the back end's end.
  struct Case {
    const char* what;
    std::function<void()> calls;
    uint32_t pass1, pass2;
    bool reachesEnd;
  };
  // Captured by reference in the table below, as is route. That works because the table is used
  // only inside this test, while both are still alive.
  auto movs = [&](int n) {
    for (int i = 0; i < n; ++i) mov();
  };
  // What this does depends on where it stands. Ahead of any arithmetic it belongs to the first
  // pass, after first-pass arithmetic it opens the second, and after second-pass arithmetic it
  // makes the definition invalid.
  auto route = [&] { pass_(GL_REG_0_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI); };
  const Case cases[] = {
      {"eight colour operations", [&] { movs(8); }, 8, 0, true},
      {"nine colour operations", [&] { movs(9); }, 9, 0, false},
      {"alpha pairs with the colour of its kind",
       [&] {
         // Three slots in all: the DOT3 pair shares the first, the two plain moves share the
         // second, and the last alpha move takes the third alone.
         color2_(GL_DOT3_ATI, GL_REG_0_ATI, 0, 0, GL_REG_1_ATI, 0, 0, GL_REG_2_ATI, 0, 0);
         alpha2_(GL_DOT3_ATI, GL_REG_0_ATI, 0, GL_REG_1_ATI, 0, 0, GL_REG_2_ATI, 0, 0);
         mov();
         alpha1_(GL_MOV_ATI, GL_REG_0_ATI, 0, GL_REG_1_ATI, 0, 0);
         alpha1_(GL_MOV_ATI, GL_REG_0_ATI, 0, GL_REG_1_ATI, 0, 0);  // nothing left to pair with
       },
       3, 0, true},
      {"dot alpha after a plain colour operation",
       [&] {
         mov();
         // The mismatched alpha adds no slot, so the count stays at 1, and no error is raised
         // until the end.
         alpha2_(GL_DOT3_ATI, GL_REG_0_ATI, 0, GL_REG_1_ATI, 0, 0, GL_REG_2_ATI, 0, 0);
       },
       1, 0, false},
      {"plain alpha after DOT4",
       [&] {
         color2_(GL_DOT4_ATI, GL_REG_0_ATI, 0, 0, GL_REG_1_ATI, 0, 0, GL_REG_2_ATI, 0, 0);
         alpha1_(GL_MOV_ATI, GL_REG_0_ATI, 0, GL_REG_1_ATI, 0, 0);
       },
       1, 0, false},
      {"two passes of eight",
       [&] {
         // This first routing precedes any arithmetic and so stays in pass one; the second call
         // opens pass two, where counting starts again from 0. The limit of eight therefore
         // applies to each pass, and sixteen operations fit.
         route();
         movs(8);
         route();
         movs(8);
       },
       8, 8, true},
      {"second pass of nine",
       [&] {
         movs(1);
         route();
         // The second pass's count is checked as strictly as the first's: one operation in pass
         // one does not make up for nine in pass two.
         movs(9);
       },
       1, 9, false},
      {"routing after the second pass's arithmetic",
       [&] {
         movs(1);
         route();
         movs(1);
         route();
       },
       1, 1, false},
      {"first pass reads the primary colour, then a second pass",
       [&] {
         // Interpolated colours can be read only in the last pass. This read is valid while the
         // definition has one pass and becomes an error once routing opens a second, so it cannot
         // be judged when the call is made.
         color1_(GL_MOV_ATI, GL_REG_0_ATI, 0, 0, GL_PRIMARY_COLOR_ARB, 0, 0);
         route();
         movs(1);
       },
       1, 1, false},
      {"the secondary colour read in the last pass only",
       [&] {
         movs(1);
         route();
         color1_(GL_MOV_ATI, GL_REG_0_ATI, 0, 0, GL_SECONDARY_INTERPOLATOR_ATI, 0, 0);
       },
       1, 1, true},
  };
  GLuint name = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beginNamed(name++);
    c.calls();
    EXPECT_EQ(takeError(), 0u);
    // Read before the end while the definition is still open. The counters run past the limit
    // instead of stopping at it, so nine operations show as 9 and it is the end that refuses them.
    EXPECT_EQ(gc_->afs.definition.pass1Instructions, c.pass1);
    EXPECT_EQ(gc_->afs.definition.pass2Instructions, c.pass2);
    // Clears the marks left by the bind and the recording calls, so the check below sees only what
    // the end marked.
    clearDirty();
    end_();
    // What reaches the back end's end is built and marks the shader changed.
    EXPECT_EQ(takeError(), c.reachesEnd ? 0u : 0x502u);
    EXPECT_EQ(endsAsked(current()), c.reachesEnd ? 1u : 0u);
    // Mask 5 picks bit 0, invalid, and bit 2, set on a definition that was built. Exactly one of
    // them is expected: 4 when accepted, 1 when refused.
    EXPECT_EQ(current()->status & 5u, c.reachesEnd ? 4u : 1u);
    if (c.reachesEnd) EXPECT_TRUE(onlyGlDirty(8, 0x4000));
    else EXPECT_TRUE(dirtyClean());
    EXPECT_EQ(gc_->afs.definitionFlags, 0u);
  }
  // A new definition of the same object starts valid.
  begin_();
  // The last row was accepted, so the status was holding the built bit; Begin clears that as well
  // as resetting the counters.
  EXPECT_EQ(current()->status, 0u);
  EXPECT_EQ(gc_->afs.definition.pass1Instructions, 0u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(AtiFragmentShaderTest, GlobalConstantsChangeOnlyWhenTheirValueDoes) {
  const GLfloat v[4] = {0.25f, -1.0f, 8.0f, 0.5f};
  constant_(GL_CON_8_ATI, v);
  ASSERT_EQ(takeError(), 0u);
  // One bit per global constant: constant 8 gives 1 << 8 = 0x100.
  EXPECT_EQ(gc_->afs.globalChangeMask, 0x100u);
  EXPECT_EQ(0, std::memcmp(gc_->afs.globalConstants[8], v, sizeof v));
  constant_(GL_CON_0_ATI + 9, v);
  EXPECT_EQ(takeError(), 0x501u);

  // The same value again neither flushes nor marks.
  gc_->afs.globalChangeMask = 0;
  clearDirty();
  // Leaves a batch pending so that a flush can be seen: it is still open after the repeated value
  // and closed after the changed one.
  openBatch();
  constant_(GL_CON_8_ATI, v);
  EXPECT_TRUE(batchOpen());
  EXPECT_EQ(gc_->afs.globalChangeMask, 0u);
  const GLfloat w[4] = {0.25f, -1.0f, 8.0f, 0.75f};
  constant_(GL_CON_3_ATI, w);
  // The batch has to go out before the constant changes, or geometry already queued would be drawn
  // with the new value.
  EXPECT_FALSE(batchOpen());
  EXPECT_EQ(gc_->afs.globalChangeMask, 0x8u);
  // A change marks the program group but no program word bit: the next draw
  // validates and sends the constant without selecting the shader again.
  EXPECT_EQ(gc_->dirty.gl.words[0], 0x100u);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0u);

  // Inside a definition constants belong to the shader; the globals stay.
  beginNamed(1);
  // Global constant 3 holds w at this point, so writing v here lets the comparison below tell a
  // local write from a global one.
  constant_(GL_CON_3_ATI, v);
  constant_(GL_CON_8_ATI, v);
  // Constants 3 and 8: 0x008 | 0x100 = 0x108.
  EXPECT_EQ(current()->localConstantMask, 0x108u);
  EXPECT_EQ(0, std::memcmp(gc_->afs.globalConstants[3], w, sizeof w));
  constant_(GL_CON_0_ATI + 9, v);
  EXPECT_EQ(takeError(), 0x501u);
  // The same bad index outside a definition only raises the error; inside one it also makes the
  // shader invalid.
  EXPECT_EQ(current()->status & 1u, 1u);
  constant_(GL_CON_1_ATI, v);  // ignored in an invalid shader
  EXPECT_EQ(current()->localConstantMask, 0x108u);
  EXPECT_EQ(takeError(), 0u);
}

// Definitions and the programs their end builds: definitions (version
// token, then constants from the last defined down), the first pass's
// register initialisations, the instructions, the end token.
TEST_F(AtiFragmentShaderTest, DefinitionsTranslateIntoPixelPrograms) {
  // These values have exact float forms, so they can be compared as raw tokens: 0.5 is 0x3F000000
  // and 0.25 is 0x3E800000.
  const GLfloat half[4] = {0.5f, 0.25f, 0.0f, 1.0f};
  struct Case {
    const char* what;
    std::function<void()> calls;
    std::vector<uint32_t> tokens;
    // One bit per constant the calls name as an argument: constants 0 and 2 give 0x5, constants 0
    // and 5 give 0x21. Reads of constant 8 that the translation adds by itself are not counted,
    // nor is a constant that is set but never read.
    uint32_t constantsRead;
    bool checkBuild;  // false: the compiler's side of the opcodes is not asserted
  };
  const Case cases[] = {
      {"a register read before it is written starts from constant 8",
       [&] { pass_(GL_REG_0_ATI, GL_REG_2_ATI, GL_SWIZZLE_STR_ATI); },
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x00000000, 0x00000000, 0x00000000, 0x3F800000,  //
        0x00000001, 0x80070002, 0xA0E40008,                                                  //
        0x00000001, 0x80070000, 0x80E40002, 0x0000FFFF},
       0, true},
      {"routing, modifiers and co-issue",
       [&] {
         sample_(GL_REG_0_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI);
         pass_(GL_REG_1_ATI, GL_TEXTURE1_ARB, GL_SWIZZLE_STQ_DQ_ATI);
         color2_(GL_MUL_ATI, GL_REG_0_ATI, GL_RED_BIT_ATI | GL_GREEN_BIT_ATI, GL_2X_BIT_ATI | GL_SATURATE_BIT_ATI,
                 GL_REG_0_ATI, GL_NONE, GL_NONE, GL_PRIMARY_COLOR_ARB, GL_NONE, GL_BIAS_BIT_ATI | GL_2X_BIT_ATI);
         // Shares a slot with the colour multiply above. GL_ONE, and GL_ZERO further down, are
         // supplied from constant 8, which holds (0, 0, 0, 1) by default.
         alpha2_(GL_ADD_ATI, GL_REG_0_ATI, GL_HALF_BIT_ATI, GL_CON_2_ATI, GL_ALPHA, GL_NEGATE_BIT_ATI, GL_ONE,
                 GL_NONE, GL_NONE);
         color3_(GL_LERP_ATI, GL_REG_1_ATI, GL_NONE, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_CON_0_ATI, GL_NONE,
                 GL_COMP_BIT_ATI, GL_ZERO, GL_NONE, GL_NONE);
         color2_(GL_DOT3_ATI, GL_REG_2_ATI, GL_NONE, GL_QUARTER_BIT_ATI, GL_REG_0_ATI, GL_RED, GL_NONE,
                 GL_SECONDARY_INTERPOLATOR_ATI, GL_GREEN, GL_BIAS_BIT_ATI | GL_NEGATE_BIT_ATI);
         alpha2_(GL_DOT3_ATI, GL_REG_2_ATI, GL_8X_BIT_ATI, GL_REG_1_ATI, GL_BLUE, GL_NEGATE_BIT_ATI | GL_2X_BIT_ATI,
                 GL_REG_1_ATI, GL_NONE, GL_BIAS_BIT_ATI | GL_NEGATE_BIT_ATI | GL_2X_BIT_ATI);
       },
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x00000000, 0x00000000, 0x00000000, 0x3F800000,  //
        0x00000042, 0x800F0000, 0xB0E40000,                                                  // texld r0, t0
        0x00000040, 0x80070001, 0xBAF40001,                                                  // texcrd r1.xyz, t1_dw
        0x00000005, 0x81130000, 0x80E40000, 0x94E40000,                                      // mul_x2_sat r0.xy
        0x40000002, 0x8F080000, 0xA1FF0002, 0xA0FF0008,                                      // +add_d2 r0.w
        0x00000012, 0x80070001, 0x80E40000, 0xA6E40000, 0xA0000008,                          // lrp r1.xyz
        0x00000008, 0x8E070002, 0x80000000, 0x93550001,                                      // dp3_d4 r2.xyz
        0x40000008, 0x83080002, 0x88AA0001, 0x85E40001,                                      // +dp3_x8 r2.w
        0x0000FFFF},
       0x5, true},
      {"CND and CND0 take the condition first",
       [&] {
         // The condition is the third argument here but goes first in the program, so (r0, con0,
         // zero) comes out as zero, r0, con0. The first operation writes r1, so only r0 and r3
         // need starting values.
         color3_(GL_CND_ATI, GL_REG_1_ATI, GL_NONE, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_CON_0_ATI, GL_NONE,
                 GL_COMP_BIT_ATI, GL_ZERO, GL_NONE, GL_NONE);
         color3_(GL_CND0_ATI, GL_REG_2_ATI, GL_BLUE_BIT_ATI, GL_NONE, GL_CON_5_ATI, GL_NONE, GL_NONE, GL_REG_1_ATI,
                 GL_GREEN, GL_NONE, GL_REG_3_ATI, GL_NONE, GL_NEGATE_BIT_ATI);
       },
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x00000000, 0x00000000, 0x00000000, 0x3F800000,  //
        0x00000001, 0x800F0000, 0xA0E40008,                                                  // r0 = c8
        0x00000001, 0x800F0003, 0xA0E40008,                                                  // r3 = c8
        0x00000050, 0x80070001, 0xA0000008, 0x80E40000, 0xA6E40000,                          // cnd r1.xyz
        0x00000058, 0x80040002, 0x81E40003, 0xA0E40005, 0x80550001,                          // cmp r2.z
        0x0000FFFF},
       0x21, false},
      {"a second pass: its routing reads copies made before it runs",
       [&] {
         constant_(GL_CON_3_ATI, half);
         sample_(GL_REG_0_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI);
         color1_(GL_MOV_ATI, GL_REG_1_ATI, GL_NONE, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_NONE);
         pass_(GL_REG_0_ATI, GL_REG_1_ATI, GL_SWIZZLE_STR_ATI);
         // Wants r0 as the first pass left it, but the routing call before it has already
         // overwritten r0 in the second pass. The translation therefore copies r0 to r2 at the end
         // of the first pass and samples from r2.
         sample_(GL_REG_1_ATI, GL_REG_0_ATI, GL_SWIZZLE_STR_ATI);
         color2_(GL_ADD_ATI, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_REG_1_ATI, GL_NONE,
                 GL_NONE);
       },
       {0xFFFF0104, 0x05000051, 0xA00F0003, 0x3F000000, 0x3E800000, 0x00000000, 0x3F800000,  //
        0x00000042, 0x800F0000, 0xB0E40000,                                                  // first pass
        0x00000001, 0x80070001, 0x80E40000,                                                  //
        0x00000001, 0x800F0002, 0x80E40000,                                                  // copy of r0
        0x00000001, 0x80070000, 0x80E40001,                                                  //
        0x00000042, 0x800F0001, 0x80E40002,                                                  // reads the copy
        0x00000002, 0x80070000, 0x80E40000, 0x80E40001,                                      //
        0x0000FFFF},
       0, true},
      {"the second pass's writes start empty",
       [&] {
         color1_(GL_MOV_ATI, GL_REG_1_ATI, GL_NONE, GL_NONE, GL_CON_1_ATI, GL_NONE, GL_NONE);
         pass_(GL_REG_1_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI);
         // Nothing writes r0 and only its red is read, so only that component gets a starting
         // value. It is set ahead of the second pass's routing.
         color1_(GL_MOV_ATI, GL_REG_2_ATI, GL_NONE, GL_NONE, GL_REG_0_ATI, GL_RED, GL_NONE);
       },
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x00000000, 0x00000000, 0x00000000, 0x3F800000,  //
        0x00000001, 0x80070001, 0xA0E40001,                                                  // first pass
        0x00000001, 0x80010000, 0xA0E40008,                                                  // r0.x = c8
        0x00000040, 0x80070001, 0xB0E40000,                                                  //
        0x00000001, 0x80070002, 0x80000000,                                                  //
        0x0000FFFF},
       0x2, true},
      {"what the second pass reads unwritten is set at the end of the first",
       [&] {
         // Writes the colour of r0 but not its alpha. The STQ routing that follows needs the
         // fourth component, so r0.w alone is filled from constant 8.
         color1_(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_CON_1_ATI, GL_NONE, GL_NONE);
         sample_(GL_REG_0_ATI, GL_REG_0_ATI, GL_SWIZZLE_STQ_ATI);
         alpha1_(GL_MOV_ATI, GL_REG_3_ATI, GL_NONE, GL_REG_4_ATI, GL_ALPHA, GL_NONE);
         // Comes after the operations, yet the value still lands at the front of the program with
         // the other definitions. Where a constant is set within a definition does not matter.
         constant_(GL_CON_8_ATI, half);  // replaces the (0, 0, 0, 1) of constant 8
       },
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x3F000000, 0x3E800000, 0x00000000, 0x3F800000,  //
        0x00000001, 0x80070000, 0xA0E40001,                                                  // first pass
        0x00000001, 0x80080000, 0xA0E40008,                                                  // r0.w = c8
        0x00000001, 0x80080004, 0xA0E40008,                                                  // r4.w = c8
        0x00000042, 0x800F0000, 0x80F40000,                                                  //
        0x00000001, 0x80080003, 0x80FF0004,                                                  //
        0x0000FFFF},
       0x2, true},
  };
  GLuint name = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beginNamed(name++);
    c.calls();
    EXPECT_EQ(takeError(), 0u);
    clearDirty();
    end_();
    // Taken for every case, including those whose build is not checked, so that a pending error
    // cannot fail the next beginNamed.
    const uint32_t error = takeError();
    EXPECT_EQ(program(), c.tokens);
    EXPECT_EQ(current()->constantsRead, c.constantsRead);
    EXPECT_EQ(record()->recordedGeneration, 1u);
    if (!c.checkBuild) continue;
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(current()->status & 5u, 4u);
    EXPECT_TRUE(onlyGlDirty(8, 0x4000));
    EXPECT_NE(record()->shader, nullptr);
    // Equal to the recorded generation, so the shader that was built belongs to this definition.
    EXPECT_EQ(record()->builtGeneration, 1u);
  }
}

}  // namespace
