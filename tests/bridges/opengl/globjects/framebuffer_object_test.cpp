// Framebuffer and renderbuffer objects through the runtime: bindings and
// their references, deletion of bound objects, renderbuffer storage by
// format and extension, a storage the back end cannot make, and every
// refused attach call.
#include "framebuffer_fixture.h"

#include <functional>
#include <thread>

#include "glcore/name_table.h"

namespace {

using zticd::FramebufferObject;

// Binds one object to the draw target, then to the read target, and lets it go from both at once.
// The reference count follows contexts, not targets: it goes 1, 1, 0.
TEST_F(FramebufferTest, DrawAndReadBindingsHoldOneReferencePerContext) {
  GLuint f = 0;
  genFramebuffers_(1, &f);
  // glGenFramebuffers only reserves the name; the object comes into being at the first bind, so
  // the same query gives true a few lines below.
  EXPECT_EQ(isFramebuffer_(f), GL_FALSE);
  // Clears the dirty words so that the bits checked below can only come from the binds.
  clearDirty();
  bindFramebuffer_(0x8CA9, f);  // GL_DRAW_FRAMEBUFFER
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(isFramebuffer_(f), GL_TRUE);
  FramebufferObject* object = draw();
  ASSERT_NE(object->name, 0u);
  // A new framebuffer object draws to and reads from GL_COLOR_ATTACHMENT0 (0x8CE0), with one draw
  // buffer in use and the next slot empty.
  EXPECT_EQ(object->drawBuffers[0], 0x8CE0u);
  EXPECT_EQ(object->drawBuffers[1], 0u);
  EXPECT_EQ(object->readBuffer, 0x8CE0u);
  EXPECT_EQ(object->drawBufferCount, 1);
  EXPECT_EQ(glWords()[1] & 0xC0000000u, 0xC0000000u);
  EXPECT_EQ(swWords()[7], 0x1u);
  EXPECT_NE(swWords()[0] & 0x80u, 0u);
  bindFramebuffer_(0x8CA8, f);  // GL_READ_FRAMEBUFFER
  // The draw bind set bit 0x1 and the read bind adds 0x2. Nothing clears the word in between,
  // hence 0x3.
  EXPECT_EQ(swWords()[7], 0x3u);
  EXPECT_EQ(object->refCount, 1) << "bound for both, one reference";
  GLint v = -1;
  // 0x8CA6 and 0x8CAA are the draw and read framebuffer binding queries; both must give the same
  // name.
  glGetIntegerv(0x8CA6, &v);
  EXPECT_EQ(v, static_cast<GLint>(f));
  glGetIntegerv(0x8CAA, &v);
  EXPECT_EQ(v, static_cast<GLint>(f));
  EXPECT_EQ(fbHw.log, (std::vector<std::string>{"draw 0>" + std::to_string(f), "read 0>" + std::to_string(f)}));
  EXPECT_EQ(gc_->batch.vertexCacheUse[0], 0) << "no vertex cache for framebuffer objects";
  fbHw.log.clear();
  bindFramebuffer_(0x8D40, f);
  EXPECT_TRUE(fbHw.log.empty()) << "both already hold it";
  // Binding 0 to GL_FRAMEBUFFER moves both targets back to the window. The reference they share
  // must be dropped once only, or the count would end below 0.
  bindFramebuffer_(0x8D40, 0);
  EXPECT_EQ(object->refCount, 0);
  EXPECT_EQ(fbHw.log, (std::vector<std::string>{"draw " + std::to_string(f) + ">0", "read " + std::to_string(f) + ">0"}));
  EXPECT_EQ(isFramebuffer_(f), GL_TRUE) << "not deleted, still an object";
  // Each bind call takes only its own kind of target: a renderbuffer target here and a framebuffer
  // target in the next call both give GL_INVALID_ENUM. A negative count gives GL_INVALID_VALUE.
  bindFramebuffer_(0x8D41, f);
  EXPECT_EQ(takeError(), 0x0500u);
  bindRenderbuffer_(0x8D40, 1);
  EXPECT_EQ(takeError(), 0x0500u);
  genFramebuffers_(-1, &f);
  EXPECT_EQ(takeError(), 0x0501u);
}

// Deleting a renderbuffer detaches it from the bound framebuffer only; any other framebuffer keeps
// it alive until that one goes too. fbHw.releases counts the real ends of life and runs 0, 1, 2, 3
// through this test.
TEST_F(FramebufferTest, DeletingBoundObjectsRebindsTheWindowAndDetachesOnlyWhereBound) {
  const GLuint depth = renderbuffer(0x81A6, 32, 32);  // GL_DEPTH_COMPONENT24
  const GLuint color = renderbuffer(0x8058, 32, 32);  // GL_RGBA8
  GLuint kept = 0;
  genFramebuffers_(1, &kept);
  bindFramebuffer_(0x8D40, kept);
  // 0x8D00 is GL_DEPTH_ATTACHMENT, which the driver keeps in attachments[8], after the eight
  // colour points 0 to 7.
  attachRenderbuffer_(0x8D40, 0x8D00, 0x8D41, depth);
  FramebufferObject* keptObject = draw();
  const GLuint f = framebuffer();
  attachRenderbuffer_(0x8D40, 0x8D00, 0x8D41, depth);
  attachRenderbuffer_(0x8D40, 0x8CE0, 0x8D41, color);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(keptObject->refCount, 0) << "no longer bound";

  // The renderbuffer leaves the bound framebuffer, stays in the other.
  deleteRenderbuffers_(1, &depth);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draw()->attachments[8].type, 0u);
  EXPECT_EQ(draw()->attachments[0].type, 0x8D41u) << "the other renderbuffer stays";
  EXPECT_EQ(keptObject->attachments[8].type, 0x8D41u);
  EXPECT_EQ(isRenderbuffer_(depth), GL_TRUE) << "delete pending while the other framebuffer holds it";
  EXPECT_EQ(fbHw.releases, 0);
  // The bound renderbuffer (color) goes back to the default one.
  deleteRenderbuffers_(1, &color);
  // color was made last, so it is still the bound renderbuffer. Only the binding and the bound
  // framebuffer held it, so this delete releases it at once, unlike depth.
  EXPECT_EQ(gc_->framebuffers.renderbuffer, &gc_->framebuffers.defaultRenderbuffer);
  EXPECT_EQ(fbHw.releases, 1);
  EXPECT_EQ(draw()->attachments[0].type, 0u);

  // Deleting the bound framebuffer rebinds the window for both targets.
  fbHw.log.clear();
  // Set by hand so that the check below proves the rebind clears it.
  gc_->flags |= zticd::kGcFlagFramebufferIncomplete;
  deleteFramebuffers_(1, &f);
  EXPECT_EQ(gc_->framebuffers.draw, &gc_->framebuffers.window);
  EXPECT_EQ(gc_->framebuffers.read, &gc_->framebuffers.window);
  EXPECT_EQ(gc_->flags & zticd::kGcFlagFramebufferIncomplete, 0u);
  // One hook call for draw and one for read, since f was bound to both.
  EXPECT_EQ(fbHw.log.size(), 2u);
  EXPECT_EQ(isFramebuffer_(f), GL_FALSE);
  // The last holder of the depth renderbuffer lets it go.
  deleteFramebuffers_(1, &kept);
  EXPECT_EQ(fbHw.releases, 2);
  EXPECT_EQ(isRenderbuffer_(depth), GL_FALSE);

  // A deleted renderbuffer held by two framebuffers that are not bound
  // lives until both let it go.
  const GLuint shared = renderbuffer(0x8058, 8, 8);
  GLuint holders[2] = {};
  genFramebuffers_(2, holders);
  // Each holder has to be bound for a moment, as attach calls work on the bound framebuffer.
  for (GLuint h : holders) {
    bindFramebuffer_(0x8D40, h);
    attachRenderbuffer_(0x8D40, 0x8CE0, 0x8D41, shared);
  }
  // Both bindings are dropped before the delete. A bound framebuffer would lose its attachment
  // during the delete, and a bound renderbuffer would be held by the binding as well, which would
  // hide what the two attachments do.
  bindFramebuffer_(0x8D40, 0);
  bindRenderbuffer_(0x8D41, 0);
  deleteRenderbuffers_(1, &shared);
  EXPECT_EQ(isRenderbuffer_(shared), GL_TRUE);
  deleteFramebuffers_(1, &holders[0]);
  EXPECT_EQ(isRenderbuffer_(shared), GL_TRUE) << "the second framebuffer still holds it";
  EXPECT_EQ(fbHw.releases, 2);
  deleteFramebuffers_(1, &holders[1]);
  EXPECT_EQ(isRenderbuffer_(shared), GL_FALSE);
  EXPECT_EQ(fbHw.releases, 3);
}

// Sharing lists into a context that named framebuffers and renderbuffers of
// its own is refused: it keeps its tables, its objects and its bindings.
TEST_F(FramebufferTest, SharingListsIntoAContextWithObjectsOfItsOwnIsRefused) {
  HGLRC other = wglCreateContext(hdc_);
  ASSERT_NE(other, nullptr);
  zticd::GlContext* otherGc = glContextOf(other);
  installBackEnd(otherGc);
  // A context is current per thread, so a second thread can work in the new context while the main
  // one keeps its own. It lets the context go at the end, so that the main thread can share into
  // it and delete it.
  std::thread t([&] {
    ASSERT_TRUE(wglMakeCurrent(hdc_, other));
    GLuint names[2] = {};
    genFramebuffers_(2, names);
    // Two different framebuffers for draw and read, so that a change to either binding shows up on
    // its own.
    bindFramebuffer_(0x8CA9, names[0]);
    bindFramebuffer_(0x8CA8, names[1]);
    renderbuffer(0x8058, 4, 4);
    wglMakeCurrent(nullptr, nullptr);
  });
  t.join();
  // An ASSERT inside the thread's lambda ends only the lambda. This check stops the test itself if
  // the setup did not take place, since the comparisons below would then prove nothing.
  ASSERT_NE(otherGc->framebuffers.read, &otherGc->framebuffers.window);
  const zticd::FramebufferObject* draw = otherGc->framebuffers.draw;
  const zticd::FramebufferObject* read = otherGc->framebuffers.read;
  const zticd::RenderbufferObject* renderbuffer = otherGc->framebuffers.renderbuffer;
  const zticd::NameTable* own = otherGc->names[zticd::kNamesFramebuffers];
  // The second context is the one that would take over the first one's names. It already has
  // objects, so the call must return false and leave every pointer saved above unchanged.
  EXPECT_FALSE(wglShareLists(context_, other));
  EXPECT_EQ(otherGc->framebuffers.draw, draw);
  EXPECT_EQ(otherGc->framebuffers.read, read);
  EXPECT_EQ(otherGc->framebuffers.renderbuffer, renderbuffer);
  EXPECT_EQ(otherGc->names[zticd::kNamesFramebuffers], own);
  EXPECT_NE(otherGc->names[zticd::kNamesFramebuffers], gc_->names[zticd::kNamesFramebuffers]);
  wglDeleteContext(other);
}

namespace {
// Counts the frees of one block through a context's heap, passing every
// free on to the heap.
struct FreeWatch {
  // Static members because services.free is a plain function pointer with no room for state. A
  // test sets block, resets frees and stores heapFree before it installs free, as free calls
  // heapFree without a check.
  static inline void* block = nullptr;
  static inline int frees = 0;
  static inline void (*heapFree)(zticd::GlContext*, void*) = nullptr;
  static void free(zticd::GlContext* gc, void* p) {
    // block is null until a test sets it; testing p first keeps frees of null from being counted.
    if (p && p == block) ++frees;
    heapFree(gc, p);
  }
};
}  // namespace

// A texture that only a framebuffer bound nowhere still holds goes with the
// context's last reference to the texture names, deleted or not.
TEST_F(FramebufferTest, TexturesHeldOnlyByIdleFramebuffersGoWithTheirContext) {
  // In both cases the framebuffer's attachment is the one remaining reference. They differ in bit
  // 0x1 of the texture's flags, which is set when the name was deleted while still held.
  const struct {
    const char* what;
    bool deletedFirst;
  } cases[] = {
      {"texture never deleted", false},
      {"texture deleted while attached", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HGLRC other = wglCreateContext(hdc_);
    ASSERT_NE(other, nullptr);
    zticd::GlContext* otherGc = glContextOf(other);
    installBackEnd(otherGc);
    std::thread t([&] {
      ASSERT_TRUE(wglMakeCurrent(hdc_, other));
      glBindTexture(GL_TEXTURE_2D, 11);
      glBindTexture(GL_TEXTURE_2D, 0);
      auto* texture = static_cast<zticd::TextureObject*>(otherGc->names[zticd::kNamesTextures]->directObjects[11]);
      ASSERT_NE(texture, nullptr);
      // The software sampler's record goes with the texture, not before.
      texture->swTexture = otherGc->services.alloc(otherGc, 20);
      // The block comes from the context's own heap and belongs to the texture, so its free marks
      // the moment the texture is destroyed. heapFree has to be saved before services.free is
      // replaced; afterwards it would pick up the watcher itself and recurse.
      FreeWatch::block = texture->swTexture, FreeWatch::frees = 0;
      FreeWatch::heapFree = otherGc->services.free;
      otherGc->services.free = FreeWatch::free;
      GLuint f = 0;
      genFramebuffers_(1, &f);
      bindFramebuffer_(0x8D40, f);
      texture2D_(0x8D40, 0x8CE0, 0x0DE1, 11, 0);
      // The framebuffer is unbound before the texture is deleted. While bound, the delete would
      // detach the texture and destroy it right away, and no idle holder would be left to test.
      bindFramebuffer_(0x8D40, 0);
      if (c.deletedFirst) {
        const GLuint name = 11;
        glDeleteTextures(1, &name);
      }
      EXPECT_EQ(texture->refCount, 1);
      EXPECT_EQ(texture->flags & 0x1u, c.deletedFirst ? 0x1u : 0u);
      EXPECT_EQ(FreeWatch::frees, 0);
      EXPECT_EQ(otherGc->errorLatch, 0u);
      wglMakeCurrent(nullptr, nullptr);
    });
    t.join();
    ASSERT_TRUE(wglDeleteContext(other));
    // The context shares its names with no other, so deleting it drops the last reference to them.
    // A count of 0 would mean the texture leaked, 2 that it was freed twice.
    EXPECT_EQ(FreeWatch::frees, 1);
  }
}

// Three contexts share the framebuffer; two bind it, the third deletes it.
TEST_F(FramebufferTest, ADeletedFramebufferLivesUntilTheLastContextLetsItGo) {
  HGLRC others[2] = {wglCreateContext(hdc_), wglCreateContext(hdc_)};
  for (HGLRC o : others) {
    ASSERT_NE(o, nullptr);
    // Sharing comes before any of the contexts names an object, because a context with objects of
    // its own is refused.
    ASSERT_TRUE(wglShareLists(context_, o));
    installBackEnd(glContextOf(o));
  }
  GLuint f = 0;
  genFramebuffers_(1, &f);
  // Runs the calls on a new thread with the given context current, then lets the context go and
  // joins. The calls of different contexts thus never overlap, and the main thread keeps its own
  // context current throughout.
  auto on = [&](HGLRC context, const std::function<void()>& calls) {
    std::thread t([&] {
      ASSERT_TRUE(wglMakeCurrent(hdc_, context));
      calls();
      wglMakeCurrent(nullptr, nullptr);
    });
    t.join();
  };
  FramebufferObject* object = nullptr;
  // The first context binds f for drawing and reading and counts once; the second binds it for
  // reading only and counts once too. Together that gives 2.
  on(others[0], [&] { bindFramebuffer_(0x8D40, f); object = glContextOf(others[0])->framebuffers.draw; });
  on(others[1], [&] { bindFramebuffer_(0x8CA8, f); });
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->refCount, 2);
  // The main context never bound f, so the delete has no binding to undo here. It only marks the
  // object, and the name stays valid until the count falls from 2 to 0.
  deleteFramebuffers_(1, &f);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_NE(object->flags & 0x1u, 0u) << "delete pending";
  on(others[0], [&] { bindFramebuffer_(0x8D40, 0); });
  EXPECT_EQ(isFramebuffer_(f), GL_TRUE) << "still bound for reading elsewhere";
  EXPECT_EQ(object->refCount, 1);
  on(others[1], [&] { bindFramebuffer_(0x8CA8, 0); });
  EXPECT_EQ(isFramebuffer_(f), GL_FALSE);
  // A context destroyed with a framebuffer bound lets it go.
  GLuint g = 0;
  genFramebuffers_(1, &g);
  bindFramebuffer_(0x8CA9, g);
  FramebufferObject* kept = draw();
  // The main context and others[0] now both hold the object. Destroying others[0] without
  // unbinding must drop exactly its share, from 2 to 1.
  on(others[0], [&] { bindFramebuffer_(0x8D40, g); });
  EXPECT_EQ(kept->refCount, 2);
  wglDeleteContext(others[0]);
  EXPECT_EQ(kept->refCount, 1);
  EXPECT_EQ(takeError(), 0u);
  wglDeleteContext(others[1]);
}

// Each row switches one extension on or off and asks for storage in one format. The call either
// works or gives GL_INVALID_ENUM (0x0500).
TEST_F(FramebufferTest, RenderbufferStorageAcceptsFormatsByTheirExtension) {
  const struct {
    GLenum format;
    int extension;  // -1: always accepted
    bool enabled;
    uint32_t error;
  } cases[] = {
      {0x1908, -1, false, 0},  // GL_RGBA
      {0x2A10, -1, false, 0},  // GL_R3_G3_B2
      {0x804F, -1, false, 0},  // GL_RGB4
      {0x805B, -1, false, 0},  // GL_RGBA16
      {0x8D46, -1, false, 0},  // GL_STENCIL_INDEX1
      {0x8883, -1, false, 0},
      {0x8884, -1, false, 0x0500},
      {0x1907 + 0x100, -1, false, 0x0500},
      {0x8229, zticd::kExt_GL_ARB_texture_rg, false, 0x0500},        // GL_R8
      {0x8230, zticd::kExt_GL_ARB_texture_rg, true, 0},              // GL_RG32F
      {0x8231, zticd::kExt_GL_ARB_texture_rg, true, 0x0500},         // GL_R8I needs integer too
      {0x8D7C, zticd::kExt_GL_EXT_texture_integer, true, 0},         // GL_RGBA8UI
      {0x8D7C, zticd::kExt_GL_EXT_texture_integer, false, 0x0500},
      {0x881A, zticd::kExt_GL_ARB_texture_float, true, 0},           // GL_RGBA16F
      {0x881B, zticd::kExt_GL_ARB_texture_float, true, 0x0500},      // GL_RGB16F never
      {0x8C3A, zticd::kExt_GL_EXT_packed_float, true, 0},            // GL_R11F_G11F_B10F
      {0x8C3D, zticd::kExt_GL_EXT_texture_shared_exponent, true, 0}, // GL_RGB9_E5
      {0x8C3D, zticd::kExt_GL_EXT_texture_shared_exponent, false, 0x0500},
      {0x8CAD, zticd::kExt_GL_ARB_depth_buffer_float, true, 0},      // GL_DEPTH32F_STENCIL8
      {0x88F0, zticd::kExt_GL_EXT_packed_depth_stencil, true, 0},    // GL_DEPTH24_STENCIL8
      {0x88F0, zticd::kExt_GL_EXT_packed_depth_stencil, false, 0x0500},
  };
  GLuint r = 0;
  genRenderbuffers_(1, &r);
  bindRenderbuffer_(0x8D41, r);
  // enable() is called for its side effect of saving the old value for TearDown; the next line
  // switches the extension off. GL_R8I must then fail although texture_rg is on.
  enable(zticd::kExt_GL_EXT_texture_integer);
  extensions_[zticd::kExt_GL_EXT_texture_integer].enabled = 0;
  int width = 1;
  for (const auto& c : cases) {
    if (c.extension >= 0) {
      enable(c.extension);
      extensions_[c.extension].enabled = c.enabled;
    }
    // Each row asks for a width of its own, 2 for the first and 3 for the second. A refused call
    // leaves an earlier width in place, so comparing the queried width with this one tells whether
    // the storage was really taken.
    ++width;
    storage_(0x8D41, c.format, width, 3);
    EXPECT_EQ(takeError(), c.error) << std::hex << c.format;
    GLint v = -1;
    renderbufferParam_(0x8D41, 0x8D42, &v);
    EXPECT_EQ(v == width, c.error == 0) << std::hex << c.format;
    // Switched off again so that no later row passes thanks to an extension left on by this one.
    if (c.extension >= 0) extensions_[c.extension].enabled = 0;
  }
  // The integer red and red-green formats need both extensions.
  extensions_[zticd::kExt_GL_EXT_texture_integer].enabled = 1;
  storage_(0x8D41, 0x8231, 2, 2);
  EXPECT_EQ(takeError(), 0x0500u) << "integer alone";
  // texture_rg was off until here, which is why the integer extension alone was not enough. With
  // both on, GL_RG32UI is accepted.
  enable(zticd::kExt_GL_ARB_texture_rg);
  storage_(0x8D41, 0x823C, 2, 2);  // GL_RG32UI
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(FramebufferTest, RenderbufferStorageLimitsAndParameters) {
  GLuint r = 0;
  genRenderbuffers_(1, &r);
  GLint v = -1;
  // Name 0 stands for the default renderbuffer, whose parameters cannot be queried:
  // GL_INVALID_OPERATION.
  bindRenderbuffer_(0x8D41, 0);
  renderbufferParam_(0x8D41, 0x8D42, &v);
  EXPECT_EQ(takeError(), 0x0502u) << "the default renderbuffer";
  bindRenderbuffer_(0x8D41, r);
  // The first bind of a generated name creates the object and tells the back end so.
  EXPECT_EQ(fbHw.log.back(), "create " + std::to_string(r));
  // The limits come from installBackEnd: 4 samples, width 4096, height 2048, and the rows exceed
  // each by one. Width 0 and a negative height are the odd ones out: they give no error, yet still
  // make no storage.
  const struct {
    const char* what;
    GLenum target;
    GLsizei samples, width, height;
    uint32_t error;
  } refused[] = {
      {"target", 0x8D40, 0, 4, 4, 0x0500},
      {"samples above GL_MAX_SAMPLES", 0x8D41, 5, 4, 4, 0x0501},
      {"width above the maximum", 0x8D41, 0, 4097, 4, 0x0501},
      {"height above the maximum height", 0x8D41, 0, 4, 2049, 0x0501},
      {"width 0", 0x8D41, 0, 0, 4, 0},
      {"negative height", 0x8D41, 0, 4, -1, 0},
  };
  for (const auto& c : refused) {
    fbHw.log.clear();
    storageMs_(c.target, c.samples, 0x8058, c.width, c.height);
    EXPECT_EQ(takeError(), c.error) << c.what;
    EXPECT_TRUE(fbHw.log.empty()) << c.what;
    // Always asks the bound renderbuffer, also for the row with a wrong target. Its width stays 0
    // because no storage has succeeded yet.
    renderbufferParam_(0x8D41, 0x8D42, &v);
    EXPECT_EQ(v, 0) << c.what;
  }
  // All three values sit exactly on their limits, which must still be accepted.
  storageMs_(0x8D41, 4, 0x8058, 4096, 2048);
  EXPECT_EQ(takeError(), 0u);
  // GL_RGBA8 has 8 bits in each of red, green, blue and alpha (0x8D50 to 0x8D53) and none for
  // depth and stencil (0x8D54, 0x8D55).
  const struct {
    GLenum pname;
    GLint value;
  } params[] = {
      {0x8CAB, 4},      {0x8D42, 4096}, {0x8D43, 2048}, {0x8D44, 0x8058}, {0x8D50, 8}, {0x8D51, 8},
      {0x8D52, 8},      {0x8D53, 8},    {0x8D54, 0},    {0x8D55, 0},
  };
  for (const auto& p : params) {
    v = -1;
    renderbufferParam_(0x8D41, p.pname, &v);
    EXPECT_EQ(v, p.value) << std::hex << p.pname;
  }
  renderbufferParam_(0x8D41, 0x8D56, &v);
  EXPECT_EQ(takeError(), 0x0500u);
  // The same storage again is not made again.
  fbHw.log.clear();
  storageMs_(0x8D41, 4, 0x8058, 4096, 2048);
  EXPECT_TRUE(fbHw.log.empty());
}

// A failed allocation must leave the old storage in use, and every framebuffer that uses the
// renderbuffer must check its completeness again, whether bound or not. Two framebuffers share one
// renderbuffer here to cover both.
TEST_F(FramebufferTest, AStorageTheBackEndCannotMakeKeepsTheOldOneAndRechecksItsFramebuffers) {
  const GLuint r = renderbuffer(0x8058, 16, 16);
  const GLuint f = framebuffer();
  attachRenderbuffer_(0x8D40, 0x8CE0, 0x8D41, r);
  // 0x8CD5 is GL_FRAMEBUFFER_COMPLETE. The query also leaves its answer in the framebuffer's
  // flags, which the failed storage has to clear.
  ASSERT_EQ(status_(0x8D40), 0x8CD5u);
  FramebufferObject* bound = draw();
  // A second framebuffer, not bound, that uses the renderbuffer too.
  GLuint other = 0;
  genFramebuffers_(1, &other);
  bindFramebuffer_(0x8D40, other);
  attachRenderbuffer_(0x8D40, 0x8CE0, 0x8D41, r);
  ASSERT_EQ(status_(0x8D40), 0x8CD5u);
  FramebufferObject* otherObject = draw();
  bindFramebuffer_(0x8D40, f);
  const uint32_t boundChanges = bound->changeCount;
  const uint32_t otherChanges = otherObject->changeCount;
  fbHw.storageFails = true;
  // r is still bound from renderbuffer(). Format and size both differ from the old storage, so any
  // new value that slipped through would show in the queries below. The error is GL_OUT_OF_MEMORY.
  storage_(0x8D41, 0x81A6, 64, 64);
  EXPECT_EQ(takeError(), 0x0505u);
  GLint v = -1;
  renderbufferParam_(0x8D41, 0x8D42, &v);
  EXPECT_EQ(v, 16) << "the old width";
  renderbufferParam_(0x8D41, 0x8D44, &v);
  EXPECT_EQ(v, 0x8058) << "the old format";
  renderbufferParam_(0x8D41, 0x8D50, &v);
  EXPECT_EQ(v, 8) << "the old storage format";
  EXPECT_EQ(bound->flags & 0x300u, 0u);
  // Exactly one step: the failure counts as one change for each framebuffer that uses the
  // renderbuffer.
  EXPECT_EQ(bound->changeCount, boundChanges + 1);
  EXPECT_EQ(otherObject->flags & 0x300u, 0u) << "unbound users check again too";
  EXPECT_EQ(otherObject->changeCount, otherChanges + 1);
  // A storage that works: the framebuffers see the new size.
  fbHw.storageFails = false;
  storage_(0x8D41, 0x8058, 32, 16);
  EXPECT_EQ(takeError(), 0u);
  // The status query runs the check again, after which the framebuffer's recorded width is that of
  // the new storage, 32.
  EXPECT_EQ(status_(0x8D40), 0x8CD5u);
  EXPECT_EQ(bound->width, 32);
}

TEST_F(FramebufferTest, RefusedAttachCallsRecordTheirError) {
  texture(11, 0x0DE1, 0x8058, 8, 8);         // 2D
  texture(12, 0x8513, 0x8058, 8, 8, 1, 6);   // cube map
  texture(13, 0x806F, 0x8058, 8, 8, 4);      // 3D
  texture(14, 0x8C2A, 0x8058, 8, 1);         // texture buffer
  const GLuint r = renderbuffer(0x8058, 8, 8);
  // These rows run before any framebuffer object is bound. The window takes no attachments, so
  // even a valid texture or renderbuffer gives GL_INVALID_OPERATION; a wrong target gives
  // GL_INVALID_ENUM.
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } onWindow[] = {
      {"2D on the window", [&] { texture2D_(0x8D40, 0x8CE0, 0x0DE1, 11, 0); }, 0x0502},
      {"renderbuffer on the window", [&] { attachRenderbuffer_(0x8CA9, 0x8CE0, 0x8D41, r); }, 0x0502},
      {"bad target", [&] { texture2D_(0x0DE1, 0x8CE0, 0x0DE1, 11, 0); }, 0x0500},
  };
  for (const auto& c : onWindow) {
    c.call();
    EXPECT_EQ(takeError(), c.error) << c.what;
    for (const auto& a : gc_->framebuffers.window.attachments) EXPECT_EQ(a.type, 0u) << c.what;
  }
  framebuffer();
  // Levels run from 0 to 13 under the limit of 14, and a 3D offset may not exceed 8192. Some rows
  // break two rules, which also fixes the order of the checks: the 1D call with level 14 names a
  // 2D texture, yet GL_INVALID_VALUE for the level must win over the mismatch.
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"colour attachment 8", [&] { texture2D_(0x8D40, 0x8CE8, 0x0DE1, 11, 0); }, 0x0500},
      {"level below 0", [&] { texture2D_(0x8D40, 0x8CE0, 0x0DE1, 11, -1); }, 0x0501},
      {"level 14", [&] { texture2D_(0x8D40, 0x8CE0, 0x0DE1, 11, 14); }, 0x0501},
      {"1D level 14", [&] { texture1D_(0x8D40, 0x8CE0, 0x0DE0, 11, 14); }, 0x0501},
      {"3D level 14", [&] { texture3D_(0x8D40, 0x8CE0, 0x806F, 13, 14, 0); }, 0x0501},
      {"layer level 14", [&] { textureLayer_(0x8D40, 0x8CE0, 13, 14, 0); }, 0x0501},
      {"layered level 14", [&] { textureArb_(0x8D40, 0x8CE0, 13, 14); }, 0x0501},
      {"face level 14", [&] { textureFace_(0x8D40, 0x8CE0, 12, 14, 0x8515); }, 0x0501},
      {"1D bad attachment", [&] { texture1D_(0x8D40, 0x8D10, 0x0DE0, 11, 0); }, 0x0500},
      {"3D bad attachment", [&] { texture3D_(0x8D40, 0x8D10, 0x806F, 13, 0, 0); }, 0x0500},
      {"layer bad attachment", [&] { textureLayer_(0x8D40, 0x8D10, 13, 0, 0); }, 0x0500},
      {"layered bad attachment", [&] { textureArb_(0x8D40, 0x8D10, 13, 0); }, 0x0500},
      {"face bad attachment", [&] { textureFace_(0x8D40, 0x8D10, 12, 0, 0x8515); }, 0x0500},
      {"no such texture", [&] { texture2D_(0x8D40, 0x8CE0, 0x0DE1, 99, 0); }, 0x0502},
      {"2D with a 3D textarget", [&] { texture2D_(0x8D40, 0x8CE0, 0x806F, 11, 0); }, 0x0500},
      {"2D face of a 2D texture", [&] { texture2D_(0x8D40, 0x8CE0, 0x8515, 11, 0); }, 0x0502},
      {"2D rectangle of a 2D texture", [&] { texture2D_(0x8D40, 0x8CE0, 0x84F5, 11, 0); }, 0x0502},
      {"1D with a 2D textarget", [&] { texture1D_(0x8D40, 0x8CE0, 0x0DE1, 11, 0); }, 0x0500},
      {"1D of a 2D texture", [&] { texture1D_(0x8D40, 0x8CE0, 0x0DE0, 11, 0); }, 0x0502},
      {"3D of a 2D texture", [&] { texture3D_(0x8D40, 0x8CE0, 0x806F, 11, 0, 0); }, 0x0502},
      {"3D zoffset above the texture size", [&] { texture3D_(0x8D40, 0x8CE0, 0x806F, 13, 0, 8193); }, 0x0501},
      {"layer below 0", [&] { textureLayer_(0x8D40, 0x8CE0, 13, 0, -1); }, 0x0501},
      {"layer of a 2D texture", [&] { textureLayer_(0x8D40, 0x8CE0, 11, 0, 0); }, 0x0502},
      {"layered texture buffer", [&] { textureArb_(0x8D40, 0x8CE0, 14, 0); }, 0x0502},
      {"face not a face", [&] { textureFace_(0x8D40, 0x8CE0, 12, 0, 0x8514); }, 0x0500},
      {"face of a 2D texture", [&] { textureFace_(0x8D40, 0x8CE0, 11, 0, 0x8515); }, 0x0502},
      {"no such renderbuffer", [&] { attachRenderbuffer_(0x8D40, 0x8CE0, 0x8D41, 77); }, 0x0502},
      {"renderbuffer target", [&] { attachRenderbuffer_(0x8D40, 0x8CE0, 0x0DE1, r); }, 0x0500},
      {"renderbuffer bad attachment", [&] { attachRenderbuffer_(0x8D40, 0x8D10, 0x8D41, r); }, 0x0500},
  };
  for (const auto& c : cases) {
    fbHw.log.clear();
    c.call();
    EXPECT_EQ(takeError(), c.error) << c.what;
    // A refused call must neither reach the back end nor leave a half-filled attachment behind, so
    // the log and every point are checked after each row.
    EXPECT_TRUE(fbHw.log.empty()) << c.what;
    for (const auto& a : draw()->attachments) EXPECT_EQ(a.type, 0u) << c.what;
  }
  // Detaching with texture 0 needs no texture checks.
  attachRenderbuffer_(0x8D40, 0x8CE0, 0x0DE1, 0);
  texture2D_(0x8D40, 0x8CE0, 0x1234, 0, 0);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(FramebufferTest, AttachmentsRecordTheirImageAndReattachingTheSameIsANoOp) {
  texture(11, 0x8513, 0x8058, 8, 8, 1, 6);   // cube map
  texture(12, 0x8C1A, 0x8058, 8, 8, 1, 5);   // 2D array
  texture(13, 0x806F, 0x8058, 8, 8, 4);      // 3D
  texture(15, 0x0DE0, 0x8058, 8, 1);         // 1D
  framebuffer();
  // Each row uses a colour point of its own. Cube faces count from 0x8515, so 0x8517 is face 2 and
  // 0x851A is face 5. An array layer is recorded in face, while a slice of a 3D texture is
  // recorded in layer.
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t point;
    int32_t level, face, layer;
    uint8_t layered;
    const char* log;
  } cases[] = {
      {"cube face", [&] { texture2D_(0x8D40, 0x8CE1, 0x8517, 11, 2); }, 1, 2, 2, 0, 0, "texture 1 at 1 2/2/0/0"},
      {"1D", [&] { texture1D_(0x8D40, 0x8CE7, 0x0DE0, 15, 1); }, 7, 1, 0, 0, 0, "texture 1 at 7 1/0/0/0"},
      {"array layer", [&] { textureLayer_(0x8D40, 0x8CE2, 12, 1, 3); }, 2, 1, 3, 0, 0, "texture 1 at 2 1/3/0/0"},
      {"3D slice", [&] { textureLayer_(0x8D40, 0x8CE3, 13, 0, 2); }, 3, 0, 0, 2, 0, "texture 1 at 3 0/0/2/0"},
      {"3D zoffset", [&] { texture3D_(0x8D40, 0x8CE4, 0x806F, 13, 0, 3); }, 4, 0, 0, 3, 0, "texture 1 at 4 0/0/3/0"},
      {"layered cube", [&] { textureArb_(0x8D40, 0x8CE5, 11, 0); }, 5, 0, 0, 0, 1, "texture 1 at 5 0/0/0/1"},
      {"face", [&] { textureFace_(0x8D40, 0x8CE6, 11, 0, 0x851A); }, 6, 0, 5, 0, 0, "texture 1 at 6 0/5/0/0"},
  };
  for (const auto& c : cases) {
    fbHw.log.clear();
    // Taken before the call, so that one attach must add exactly 1 and the identical attach after
    // it nothing.
    const uint32_t changes = draw()->changeCount;
    c.call();
    ASSERT_EQ(takeError(), 0u) << c.what;
    const auto& a = draw()->attachments[c.point];
    EXPECT_EQ(a.type, 0x1702u) << c.what;
    EXPECT_EQ(a.level, c.level) << c.what;
    EXPECT_EQ(a.face, c.face) << c.what;
    EXPECT_EQ(a.layer, c.layer) << c.what;
    EXPECT_EQ(a.layered, c.layered) << c.what;
    EXPECT_EQ(fbHw.log, std::vector<std::string>{c.log}) << c.what;
    EXPECT_EQ(draw()->changeCount, changes + 1) << c.what;
    // The identical image again changes nothing.
    fbHw.log.clear();
    c.call();
    EXPECT_TRUE(fbHw.log.empty()) << c.what;
    EXPECT_EQ(draw()->changeCount, changes + 1) << c.what;
  }
  // Texture 11 sits at points 1, 5 and 6; each point holds its own reference, even within one
  // framebuffer.
  EXPECT_EQ(textureObject(11)->refCount, 3) << "three points hold the cube map";
  // Depth and stencil together: both points, one reference each.
  const GLuint ds = renderbuffer(0x1902, 8, 8);  // GL_DEPTH_COMPONENT
  fbHw.log.clear();
  attachRenderbuffer_(0x8D40, 0x821A, 0x8D41, ds);
  // GL_DEPTH_STENCIL_ATTACHMENT (0x821A) fills points 8 and 9, but the back end hears of it in a
  // single call with the number 10.
  EXPECT_EQ(fbHw.log, (std::vector<std::string>{"renderbuffer 1 at 10 " + std::to_string(ds)}));
  EXPECT_EQ(draw()->attachments[8].name, ds);
  EXPECT_EQ(draw()->attachments[9].name, ds);
  EXPECT_EQ(gc_->framebuffers.renderbuffer->refCount, 3) << "bound and two points";
  // Detaching releases the references.
  texture2D_(0x8D40, 0x8CE1, 0, 0, 0);
  textureArb_(0x8D40, 0x8CE5, 0, 0);
  textureFace_(0x8D40, 0x8CE6, 0, 0, 0);
  EXPECT_EQ(textureObject(11)->refCount, 0);
  EXPECT_EQ(textureObject(11)->attachments, nullptr) << "the framebuffer left its list with its last point";
  // Removes the stencil point (0x8D20) only. The count falls from 3 to 2, for the binding and the
  // depth point.
  attachRenderbuffer_(0x8D40, 0x8D20, 0x8D41, 0);
  EXPECT_EQ(gc_->framebuffers.renderbuffer->refCount, 2);
  EXPECT_EQ(draw()->attachments[8].type, 0x8D41u);
  EXPECT_EQ(draw()->attachments[9].type, 0u);
  // The depth point still uses it: new storage makes the framebuffer check
  // again.
  status_(0x8D40);
  // Makes sure the flag is set first; otherwise the check after the new storage would pass without
  // showing anything.
  ASSERT_NE(draw()->flags & 0x100u, 0u);
  storage_(0x8D41, 0x1902, 16, 16);
  EXPECT_EQ(draw()->flags & 0x100u, 0u);
}

TEST_F(FramebufferTest, DrawAndReadBuffersOfAFramebufferObject) {
  framebuffer();
  // The count follows the length of the list, so a trailing GL_NONE still makes it 2.
  const GLenum two[2] = {0x8CE2, 0};
  const uint32_t changes = draw()->changeCount;
  drawBuffers_(2, two);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draw()->drawBuffers[0], 0x8CE2u);
  EXPECT_EQ(draw()->drawBufferCount, 2);
  EXPECT_EQ(draw()->changeCount, changes + 1);
  glReadBuffer(0x8CE7);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draw()->readBuffer, 0x8CE7u);
  glReadBuffer(0x8CE0);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draw()->readBuffer, 0x8CE0u);
  glReadBuffer(0x8CE7);
  glReadBuffer(0x8CE8);
  EXPECT_EQ(takeError(), 0x0502u) << "colour attachment 8";
  glReadBuffer(0);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draw()->readBuffer, 0u);
  // Sets a known value, so the last check shows that the refused calls below left it alone.
  glReadBuffer(0x8CE7);
  // Window buffers such as GL_BACK_LEFT and GL_BACK do not exist on a framebuffer object, hence
  // GL_INVALID_OPERATION for drawing and reading.
  const GLenum back[1] = {GL_BACK_LEFT};
  drawBuffers_(1, back);
  EXPECT_EQ(takeError(), 0x0502u) << "a window buffer on a framebuffer object";
  glReadBuffer(GL_BACK);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(draw()->readBuffer, 0x8CE7u);
}

TEST_F(FramebufferTest, TheStateQueriesAndTheAttributeStackSeeTheBoundObject) {
  framebuffer();
  // Colour 0 holds a texture that no longer resolves; colour 1 is GL_RGB.
  texture(11, 0x0DE1, 0x8058, 8, 8);
  texture2D_(0x8D40, 0x8CE0, 0x0DE1, 11, 0);
  // The attachment still names texture 11, but the name no longer finds an object. The bit queries
  // must skip colour 0 and answer from colour 1.
  hideTexture(11);
  // GL_RGB has no alpha, so alpha 0 below proves that colour 1 answered; the GL_RGBA8 texture at
  // colour 0 would give 8.
  attachRenderbuffer_(0x8D40, 0x8CE1, 0x8D41, renderbuffer(0x1907, 8, 8));
  attachRenderbuffer_(0x8D40, 0x821A, 0x8D41, renderbuffer(0x88F0, 8, 8));  // depth and stencil
  const GLenum one = 0x8CE1;
  drawBuffers_(1, &one);
  ASSERT_EQ(takeError(), 0u);
  // GL_RED_BITS to GL_STENCIL_BITS in order. Depth 24 and stencil 8 come from the
  // GL_DEPTH24_STENCIL8 renderbuffer.
  const struct {
    GLenum pname;
    GLint bits;
  } bits[] = {{0x0D52, 8}, {0x0D53, 8}, {0x0D54, 8}, {0x0D55, 0}, {0x0D56, 24}, {0x0D57, 8}};
  for (const auto& b : bits) {
    GLint v = -1;
    glGetIntegerv(b.pname, &v);
    EXPECT_EQ(v, b.bits) << std::hex << b.pname;
  }
  // A texture at colour 0 that resolves gives the colour bits.
  restoreTexture(11);
  GLint alpha = -1;
  glGetIntegerv(0x0D55, &alpha);
  EXPECT_EQ(alpha, 8) << "GL_RGBA8 texture at colour 0";
  // Hidden again, because the status query at the end needs colour 0 to be without its texture.
  hideTexture(11);
  // The colour-buffer group saves the object's first draw buffer and gives
  // it back to the object; the window's stays as it is.
  const uint32_t windowFirst = gc_->fragment.drawBuffers[0];
  // Saves 0x8CE1 as the first draw buffer. The change to 0x8CE4 is then undone by glPopAttrib, in
  // the framebuffer object and not in the window's state.
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  const GLenum other = 0x8CE4;
  drawBuffers_(1, &other);
  EXPECT_EQ(draw()->drawBuffers[0], 0x8CE4u);
  glPopAttrib();
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draw()->drawBuffers[0], 0x8CE1u);
  // Restoring the draw buffer counts as a change, so the stored completeness answer is gone and
  // the next status query checks anew.
  EXPECT_EQ(draw()->flags & 0x300u, 0u) << "checked again";
  EXPECT_EQ(gc_->fragment.drawBuffers[0], windowFirst);
  // 0x8CD6 is GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT.
  EXPECT_EQ(status_(0x8D40), 0x8CD6u) << "the texture of colour 0 is gone";
}

// An attach to a layer that does not exist must leave colour 0 empty, so that the bit queries move
// on to colour 1.
TEST_F(FramebufferTest, TheBitCountsSkipAnAttachedLayerTheTextureDoesNotHave) {
  framebuffer();
  const zticd::TextureObject* array = texture(16, 0x8C1A, 0x8058, 8, 8, 1, 2);
  ASSERT_NE(array, nullptr);
  // One past its layer records, which is also past the largest array: the
  // point stays empty with GL_INVALID_VALUE.
  textureLayer_(0x8D40, 0x8CE0, 16, 0, array->faceCount);
  ASSERT_EQ(takeError(), 0x501u);
  // GL_RGB8 has red bits but no alpha, so the pair 8 and 0 below can only come from colour 1.
  attachRenderbuffer_(0x8D40, 0x8CE1, 0x8D41, renderbuffer(0x8051, 8, 8));  // GL_RGB8
  ASSERT_EQ(takeError(), 0u);
  const struct {
    GLenum pname;
    GLint bits;
  } bits[] = {{0x0D52, 8}, {0x0D55, 0}};
  for (const auto& b : bits) {
    GLint v = -1;
    glGetIntegerv(b.pname, &v);
    EXPECT_EQ(v, b.bits) << std::hex << b.pname << ": colour 1 answers";
  }
  // Layer 1 is the second of the two made above. Colour 0 now has a GL_RGBA8 image and answers
  // before colour 1, which turns alpha from 0 to 8.
  textureLayer_(0x8D40, 0x8CE0, 16, 0, 1);  // a layer it has
  GLint alpha = -1;
  glGetIntegerv(0x0D55, &alpha);
  EXPECT_EQ(alpha, 8);
}

}  // namespace
