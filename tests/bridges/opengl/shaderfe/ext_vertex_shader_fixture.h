// Fixture of the EXT_vertex_shader tests: the GL state tests' context with
// the extension enabled and its entry points fetched.
#pragma once

#include "gl_state_support.h"

#include "dispatch/gl_extension_table.h"
#include "shader_object_names.h"

// Gives each test a GL context in which EXT_vertex_shader is switched on in the driver's own
// extension table. SetUp finds that table by its mangled symbol, saves the enable flag and sets
// it, then fetches the entry points and checks that no GL error is pending. Tests call the entry
// points through the stored pointers and read the results straight from the context state behind
// gc_. TearDown puts the saved flag back before the base class tears down.
class ExtVertexShaderTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    // A fatal failure here leaves SetUp early, with extensions_ still null; GoogleTest then skips
    // the test body but still runs TearDown.
    ASSERT_NE(extensions_, nullptr);
    saved_ = extensions_[zticd::kExt_GL_EXT_vertex_shader].enabled;
    extensions_[zticd::kExt_GL_EXT_vertex_shader].enabled = 1;
    genSymbols_ = proc<PFNGLGENSYMBOLSEXTPROC>("glGenSymbolsEXT");
    begin_ = proc<PFNGLBEGINVERTEXSHADEREXTPROC>("glBeginVertexShaderEXT");
    end_ = proc<PFNGLENDVERTEXSHADEREXTPROC>("glEndVertexShaderEXT");
    bind_ = proc<PFNGLBINDVERTEXSHADEREXTPROC>("glBindVertexShaderEXT");
    gen_ = proc<PFNGLGENVERTEXSHADERSEXTPROC>("glGenVertexShadersEXT");
    delete_ = proc<PFNGLDELETEVERTEXSHADEREXTPROC>("glDeleteVertexShaderEXT");
    op1_ = proc<PFNGLSHADEROP1EXTPROC>("glShaderOp1EXT");
    op2_ = proc<PFNGLSHADEROP2EXTPROC>("glShaderOp2EXT");
    op3_ = proc<PFNGLSHADEROP3EXTPROC>("glShaderOp3EXT");
    swizzle_ = proc<PFNGLSWIZZLEEXTPROC>("glSwizzleEXT");
    writeMask_ = proc<PFNGLWRITEMASKEXTPROC>("glWriteMaskEXT");
    insert_ = proc<PFNGLINSERTCOMPONENTEXTPROC>("glInsertComponentEXT");
    extract_ = proc<PFNGLEXTRACTCOMPONENTEXTPROC>("glExtractComponentEXT");
    ASSERT_EQ(takeError(), 0u);
  }
  void TearDown() override {
    // The null check covers a SetUp that stopped before saved_ was read, so the default 0 is not
    // written back as if it had been saved.
    if (extensions_) extensions_[zticd::kExt_GL_EXT_vertex_shader].enabled = saved_;
    GlStateTest::TearDown();
  }

  // With no named shader bound this is the context's defaultShader, so tests can make locals and
  // record without calling bind_.
  zticd::EvsShaderObject* current() const { return gc_->evs.current; }
  zticd::EvsShaderObject* object(GLuint name) const {
    return static_cast<zticd::EvsShaderObject*>(driverNameLookup(gc_->names[6], name));
  }
  // Records appended since the definition began.
  long recorded() const { return gc_->evs.cursor - gc_->evs.instructions; }
  // There is no bounds check, so i must be below recorded().
  const zticd::EvsInstruction& record(int i) const { return gc_->evs.instructions[i]; }
  // Makes one symbol in the current shader, so a later bind_ changes which shader its id refers
  // to. The result is 0 when no local is left.
  GLuint local(GLenum type = GL_VECTOR_EXT) { return genSymbols_(type, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 1); }
  GLuint variant(GLenum type = GL_VECTOR_EXT) { return genSymbols_(type, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 1); }

  zticd::GlExtensionRecord* extensions_ = nullptr;
  uint8_t saved_ = 0;
  PFNGLGENSYMBOLSEXTPROC genSymbols_ = nullptr;
  PFNGLBEGINVERTEXSHADEREXTPROC begin_ = nullptr;
  PFNGLENDVERTEXSHADEREXTPROC end_ = nullptr;
  PFNGLBINDVERTEXSHADEREXTPROC bind_ = nullptr;
  PFNGLGENVERTEXSHADERSEXTPROC gen_ = nullptr;
  PFNGLDELETEVERTEXSHADEREXTPROC delete_ = nullptr;
  PFNGLSHADEROP1EXTPROC op1_ = nullptr;
  PFNGLSHADEROP2EXTPROC op2_ = nullptr;
  PFNGLSHADEROP3EXTPROC op3_ = nullptr;
  PFNGLSWIZZLEEXTPROC swizzle_ = nullptr;
  PFNGLWRITEMASKEXTPROC writeMask_ = nullptr;
  PFNGLINSERTCOMPONENTEXTPROC insert_ = nullptr;
  PFNGLEXTRACTCOMPONENTEXTPROC extract_ = nullptr;
};
