// Texture names, bindings, deletion, units, priorities and residency through
// the client entry stubs, with the references that sharing contexts hold.
#include <functional>
#include <vector>

#include "globjects/buffer_objects.h"
#include "globjects/framebuffer_objects.h"
#include "texture_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Each later expectation leans on names handed out earlier in this test. The first call reserves 1
// to 3, so the last one must give 4: the refused call, the zero count and the bound name 77 leave
// the lowest free name where it was.
TEST_F(TextureTest, GenReservesNamesAndTheFirstBindCreatesTheObject) {
  GLuint names[3] = {};
  glGenTextures(3, names);
  EXPECT_EQ(names[0], 1u);
  EXPECT_EQ(names[2], 3u);
  EXPECT_EQ(glIsTexture(2), GL_FALSE);  // generated, no object yet
  glBindTexture(GL_TEXTURE_2D, 2);
  EXPECT_EQ(glIsTexture(2), GL_TRUE);
  TextureObject* t = object(2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->targetKind, 1);
  EXPECT_EQ(t->refCount, 1);
  EXPECT_EQ(t->changeStamp, 1u);
  EXPECT_EQ(t->pbufferBuffer, -1);
  EXPECT_EQ(t->faceCount, 1);
  // Thirteen levels are numbered 0 to 12, so the next check reads the last level record and shows
  // that the whole array was initialised, not just level 0.
  EXPECT_EQ(t->levelCount, 13);  // no back end raised the limit
  EXPECT_EQ(t->levels[0][12].internalFormat, 1u);
  EXPECT_EQ(t->levels[0][0].generation, 1u);
  // A texture keeps a list of the units that bind it, one node per unit. Here the single node
  // names unit 0, the active unit at the time of the bind.
  ASSERT_NE(t->units, nullptr);
  EXPECT_EQ(t->units->item, 0u);
  EXPECT_EQ(t->units->next, nullptr);
  // A name never generated is created by binding it.
  glBindTexture(GL_TEXTURE_3D, 77);
  EXPECT_EQ(glIsTexture(77), GL_TRUE);
  EXPECT_EQ(object(77)->targetKind, 2);
  EXPECT_TRUE(gcNameTableIsUsed(gc_->names[kNamesTextures], 77));
  EXPECT_EQ(glIsTexture(0), GL_FALSE);
  EXPECT_EQ(takeError(), 0u);

  // A null array returns before the count is looked at.
  glGenTextures(-1, nullptr);
  EXPECT_EQ(takeError(), 0u);
  // A recognisable pattern, so that a call which writes nothing can be told from one that stores a
  // name or a zero.
  GLuint one = 0xAAAA;
  glGenTextures(-1, &one);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  EXPECT_EQ(one, 0xAAAAu);
  glGenTextures(0, &one);  // nothing to reserve, no error
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(one, 0xAAAAu);
  glGenTextures(1, &one);
  EXPECT_EQ(one, 4u);
}

TEST_F(TextureTest, AForwardCompatibleContextGivesEveryDefaultTheRedDepthMode) {
  const GcContextAttributes attributes = {3, 0, 2, 0};
  // The attributes are applied to a context that already exists, so the call has to rewrite
  // everything built from the old defaults: the template, the default and proxy textures, and the
  // working copy in each unit.
  gc_->procs.setContextAttributes(gc_, &attributes);
  ASSERT_EQ(gc_->forwardCompatible, 1);
  EXPECT_EQ(gc_->textureTemplate.params.depthTextureMode, 0x1903u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(gc_->defaultTextures[k].params.depthTextureMode, 0x1903u) << k;
    EXPECT_EQ(gc_->proxyTextures[k].params.depthTextureMode, 0x1903u) << k;
    // The unit copies matter as much as the objects. One left with the old mode would be written
    // back over its default texture at the next bind, which the second half of this test provokes.
    for (uint32_t u = 0; u < 48; ++u) EXPECT_EQ(slot(u, k).depthTextureMode, 0x1903u) << k << " " << u;
  }
  // A rebind copies the unit's working copy back: the default keeps GL_RED.
  GLuint name = 0;
  glGenTextures(1, &name);  // the forward-compatible bind takes generated names only
  ASSERT_EQ(name, 1u);
  // Binding the name puts the default texture aside, which writes unit 0's copy into it; binding 0
  // loads it again. The query that follows therefore reads a value that has made the full round
  // trip.
  glBindTexture(GL_TEXTURE_1D, name);
  glBindTexture(GL_TEXTURE_1D, 0);
  EXPECT_EQ(takeError(), 0u);
  GLint mode = 0;
  glGetTexParameteriv(GL_TEXTURE_1D, GL_DEPTH_TEXTURE_MODE, &mode);
  EXPECT_EQ(mode, 0x1903);
  // New objects take the mode, and their level records GL_RGBA.
  ASSERT_NE(object(1), nullptr);
  EXPECT_EQ(object(1)->params.depthTextureMode, 0x1903u);
  EXPECT_EQ(object(1)->levels[0][0].internalFormat, 0x1908u);
}

TEST_F(TextureTest, EachTargetBindsItsKindAndTheBindingQueriesAnswer) {
  const struct {
    GLenum target;
    GLenum binding;
    int kind;
    int faces;
  } cases[] = {
      {GL_TEXTURE_1D, 0x8068, 0, 1},         {GL_TEXTURE_2D, 0x8069, 1, 1},
      {GL_TEXTURE_3D, 0x806A, 2, 1},         {GL_TEXTURE_CUBE_MAP, 0x8514, 3, 6},
      {GL_TEXTURE_RECTANGLE, 0x84F6, 4, 1},  {GL_TEXTURE_1D_ARRAY, 0x8C1C, 5, 256},
      {GL_TEXTURE_2D_ARRAY, 0x8C1D, 6, 256}, {GL_TEXTURE_BUFFER, 0x8C2C, 7, 1},
  };
  // Names run from 10 to 17, one for each row. A texture keeps the kind of its first bind, so
  // reusing one name across the rows would be refused from the second row on.
  GLuint name = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    glBindTexture(c.target, name);
    EXPECT_EQ(takeError(), 0u);
    TextureObject* t = bound(0, c.kind);
    ASSERT_EQ(t, object(name));
    EXPECT_EQ(t->targetKind, c.kind);
    // The first index of the level records serves both cube faces and array layers, which is why
    // the two array kinds report 256 here and a cube map 6.
    EXPECT_EQ(t->faceCount, c.faces);
    // A buffer texture, kind 7, has a single level; the other kinds get the full 13.
    EXPECT_EQ(t->levelCount, c.kind == 7 ? 1 : 13);
    GLint answer = -1;
    glGetIntegerv(c.binding, &answer);
    EXPECT_EQ(answer, static_cast<GLint>(name));
    // The binding queries answer for the active unit, so the same query on unit 1 must not see the
    // name just bound on unit 0. Unit 0 is made active again before the next row binds.
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(c.binding, &answer);
    EXPECT_EQ(answer, 0);  // unit 1 still holds the default object
    glActiveTexture(GL_TEXTURE0);
    ++name;
  }
  // Rectangle textures start with a linear min filter and edge clamping.
  const TextureParams& r = bound(0, 4)->params;
  EXPECT_EQ(r.minFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(r.wrapS, 0x812Fu);
  EXPECT_EQ(r.wrapR, 0x812Fu);
  EXPECT_EQ(bound(0, 1)->params.minFilter, 0x2702u);
  EXPECT_EQ(bound(0, 1)->params.wrapT, 0x2901u);

  // A single cube face is an image target, not a binding target. The refusal must come before any
  // object is created, hence the lookup of 99.
  glBindTexture(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 99);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(object(99), nullptr);
}

TEST_F(TextureTest, ANameOfAnotherTargetIsRefusedAndTheBindingStays) {
  glBindTexture(GL_TEXTURE_2D, 5);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 6);
  openBatch();
  // Name 5 was first bound as a 2D texture, so the cube map slot has to keep object 6, both as
  // pointer and as bound name. Object 5 keeps the one reference from its 2D binding.
  glBindTexture(GL_TEXTURE_CUBE_MAP, 5);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_FALSE(batchOpen());  // the pending batch was flushed before the lookup
  EXPECT_EQ(bound(0, 3), object(6));
  EXPECT_EQ(gc_->textureUnits[0].slots[3].boundName, 6u);
  EXPECT_EQ(object(5)->refCount, 1);
}

// Applications often rebind what is already bound. The comparison with the bound name has to come
// before the flush, or every redundant bind would break up the pending batch. The loop tries a
// named texture first, then the default object.
TEST_F(TextureTest, BindingTheBoundNameAgainIsFree) {
  glBindTexture(GL_TEXTURE_2D, 5);
  for (GLuint name : {5u, 0u}) {
    // This bind is a real change from 5 to 0 and sets dirty bits and the bind counter itself, so
    // it has to come before they are cleared.
    if (name == 0) glBindTexture(GL_TEXTURE_2D, 0);
    clearDirty();
    gBackEnd.binds = 0;
    openBatch();
    glBindTexture(GL_TEXTURE_2D, name);
    EXPECT_TRUE(batchOpen()) << name;
    EXPECT_EQ(gBackEnd.binds, 0) << name;
    EXPECT_EQ(gc_->dirty.gl.unitMask, 0u) << name;
    EXPECT_EQ(gc_->dirty.gl.words[0], 0u) << name;
    // The batch is still open after a redundant bind. It is closed by hand so that the real bind
    // at the start of the next pass does not find it pending.
    gc_->batch.DeferredMode = kDeferredNone;
  }
  // The count is zero but the object is still there: losing the last reference frees a texture
  // only once it has been marked deleted.
  EXPECT_EQ(object(5)->refCount, 0);
}

TEST_F(TextureTest, ABindingMarksTheUnitAndTellsTheBackEnd) {
  glActiveTexture(GL_TEXTURE3);
  clearDirty();
  openBatch();
  glBindTexture(GL_TEXTURE_2D, 5);
  EXPECT_FALSE(batchOpen());
  // Worked out: bits 1 and 2 give 0x6, and the eighteen bits 32 to 49 give 0x3FFFF shifted left by
  // 32. The unit mask below has bit 3 set, 0x8, for unit 3.
  EXPECT_EQ(unitBits(3), 0x3FFFF00000006ull);  // bits 1, 2 and 32 to 49
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0x8ull);
  EXPECT_EQ(gc_->dirty.gl.words[0], 0x200u);
  EXPECT_EQ(gBackEnd.binds, 1);
  EXPECT_EQ(gBackEnd.lastBound, object(5));
  EXPECT_EQ(gc_->textureUnits[3].slots[1].boundName, 5u);
  // Binding 0 binds the context's default object and tells the back end too.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(gBackEnd.lastBound, &gc_->defaultTextures[1]);
  EXPECT_EQ(bound(3, 1), &gc_->defaultTextures[1]);
}

// Parameter calls write the active unit's working copy, and a bind saves that copy to the outgoing
// object before it loads the incoming one. Each object gets a different filter changed, so a
// missed save or a load from the wrong object shows up as a mixed pair.
TEST_F(TextureTest, EachObjectKeepsItsParametersAcrossRebinds) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);  // the default object
  glBindTexture(GL_TEXTURE_2D, 5);
  EXPECT_EQ(slot(0, 1).minFilter, 0x2702u);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(slot(0, 1).minFilter, static_cast<uint32_t>(GL_NEAREST));
  EXPECT_EQ(slot(0, 1).magFilter, static_cast<uint32_t>(GL_LINEAR));
  glBindTexture(GL_TEXTURE_2D, 5);
  EXPECT_EQ(slot(0, 1).magFilter, static_cast<uint32_t>(GL_NEAREST));
  EXPECT_EQ(slot(0, 1).minFilter, 0x2702u);
}

TEST_F(TextureTest, DeletingATextureBoundOnTwoUnitsFreesItAtOnce) {
  GLuint name = 0;
  glGenTextures(1, &name);
  ASSERT_EQ(name, 1u);
  glBindTexture(GL_TEXTURE_2D, name);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, name);
  // One reference for each unit. Deletion has to walk all units, not just the active one, to bring
  // the count to zero and free the object within the call.
  EXPECT_EQ(object(name)->refCount, 2);
  // Set by hand, because no draw runs here to choose an effective texture. Deletion must clear
  // this pointer too; otherwise it would outlive the object it points at.
  gc_->textureBindings[3].effectiveTexture = object(name);
  openBatch();
  glDeleteTextures(1, &name);
  EXPECT_FALSE(batchOpen());
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(bound(0, 1), &gc_->defaultTextures[1]);
  EXPECT_EQ(bound(3, 1), &gc_->defaultTextures[1]);
  EXPECT_EQ(gc_->textureBindings[3].effectiveTexture, nullptr);
  EXPECT_EQ(gc_->textureUnits[3].slots[1].boundName, 0u);
  EXPECT_EQ(object(name), nullptr);
  EXPECT_EQ(glIsTexture(name), GL_FALSE);
  EXPECT_FALSE(gcNameTableIsUsed(gc_->names[kNamesTextures], name));
  EXPECT_EQ(gBackEnd.validates, 0);  // no back-end record
  EXPECT_EQ(gBackEnd.releases, 0);
  // A freed name goes back to the table and is the lowest free one again, so the next request
  // returns 1.
  GLuint again = 0;
  glGenTextures(1, &again);
  EXPECT_EQ(again, name);
}

TEST_F(TextureTest, ABackEndRecordIsWaitedForAndReleasedWhenTheObjectGoes) {
  glBindTexture(GL_TEXTURE_2D, 4);
  int record = 0;
  // Its address just has to be non-null: that makes deletion call the back end, first to validate
  // and then to release. The test above leaves the pointer null and expects neither call.
  object(4)->hwTexture = &record;
  // The software sampler's record, from the context's heap: the leak check
  // sees it freed with the object.
  object(4)->swTexture = gc_->services.alloc(gc_, 20);
  const GLuint name = 4;
  glDeleteTextures(1, &name);
  EXPECT_EQ(gBackEnd.validates, 1);
  EXPECT_EQ(gBackEnd.releases, 1);
  // A buffer texture leaves its buffer's uniform-user list; the buffer's
  // other users stay, and a buffer without that record is left alone.
  auto userNode = [this](uint8_t* user, BufferUniformUserNode* next) {
    auto* n = static_cast<BufferUniformUserNode*>(gc_->services.calloc(gc_, 1, sizeof(BufferUniformUserNode)));
    n->user = user;
    n->next = next;
    return n;
  };
  glBindTexture(GL_TEXTURE_BUFFER, 5);
  glBindTexture(GL_TEXTURE_BUFFER, 6);
  uint8_t uniformRecord[4] = {};
  BufferUniformUsers users = {};
  // The order is 6, 5, uniformRecord. Deleting 5 removes a node from the middle, and deleting 6
  // later removes the head, which also has to move the list's head pointer.
  users.users = userNode(reinterpret_cast<uint8_t*>(object(6)),
                         userNode(reinterpret_cast<uint8_t*>(object(5)), userNode(uniformRecord, nullptr)));
  BufferObject buffer = {};
  buffer.uniformUsers = &users;
  // The texture's own buffer pointer is what leads deletion to the user list. Object 6 is in the
  // list but has no buffer pointer yet, so its node must survive the deletion of 5.
  object(5)->buffer = &buffer;
  const GLuint five = 5;
  glDeleteTextures(1, &five);
  ASSERT_NE(users.users, nullptr);
  EXPECT_EQ(users.users->user, reinterpret_cast<uint8_t*>(object(6)));  // 6 is not a user of this buffer yet
  ASSERT_NE(users.users->next, nullptr);
  EXPECT_EQ(users.users->next->user, uniformRecord);
  EXPECT_EQ(users.users->next->next, nullptr);
  object(6)->buffer = &buffer;
  const GLuint six = 6;
  glDeleteTextures(1, &six);
  ASSERT_NE(users.users, nullptr);
  EXPECT_EQ(users.users->user, uniformRecord);
  EXPECT_EQ(users.users->next, nullptr);
  BufferObject bare = {};
  glBindTexture(GL_TEXTURE_BUFFER, 7);
  object(7)->buffer = &bare;
  const GLuint seven = 7;
  glDeleteTextures(1, &seven);  // no uniform-user record: nothing to leave
  EXPECT_EQ(glIsTexture(7), GL_FALSE);
  // The uniformRecord node is the one left over, and it belongs to the test. Without this the leak
  // check at tear-down would count it.
  gc_->services.free(gc_, users.users);
}

// Framebuffer records of the test's own; the context's bound draw and read
// framebuffers point at them while attached textures are deleted.
class TextureAttachmentTest : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    gcInitFramebufferObject(&drawFb_, 30);
    gcInitFramebufferObject(&readFb_, 31);
    gcInitFramebufferObject(&idleFb_, 32);
  }
  // The order matters. Detaching drops texture references through the context, so it needs the
  // context alive; the framebuffer pointers must then leave these members, which die with the
  // fixture, before the base class tears the context down.
  void TearDown() override {
    // Goes over every attachment point of all three records, used or not. Clearing an empty point
    // changes nothing, so a test may leave whatever it likes attached.
    for (FramebufferObject* f : {&drawFb_, &readFb_, &idleFb_})
      for (uint32_t i = 0; i < kFramebufferAttachments; ++i) gcSetTextureAttachment(gc_, f, i, nullptr, 0, 0, 0, 0);
    gc_->framebuffers.draw = gc_->framebuffers.read = &gc_->framebuffers.window;
    TextureTest::TearDown();
  }
  void bindFramebuffers(FramebufferObject* draw, FramebufferObject* read) {
    gc_->framebuffers.draw = draw;
    gc_->framebuffers.read = read;
  }
  // Counts the entries a texture's attachment list holds for one framebuffer, whose address is
  // stored as an integer. It returns a number and not a yes or no, so a duplicate entry would be
  // noticed.
  static int listed(const TextureObject* t, const FramebufferObject* f) {
    int n = 0;
    for (const TextureUserNode* node = t->attachments; node; node = node->next)
      if (node->item == reinterpret_cast<uintptr_t>(f)) ++n;
    return n;
  }
  FramebufferObject drawFb_ = {};
  FramebufferObject readFb_ = {};
  FramebufferObject idleFb_ = {};
};

TEST_F(TextureAttachmentTest, AttachmentPointsHoldOneReferenceEachAndOneListEntryPerFramebuffer) {
  glBindTexture(GL_TEXTURE_2D, 9);
  TextureObject* t = object(9);
  ASSERT_EQ(t->refCount, 1);  // the unit binding
  gcSetTextureAttachment(gc_, &drawFb_, 0, t, 0, 0, 0, 0);
  // The combined point fills both the depth and the stencil attachment, so this one call takes two
  // references.
  gcSetTextureAttachment(gc_, &drawFb_, kAttachmentDepthStencil, t, 0, 0, 0, 0);
  gcSetTextureAttachment(gc_, &idleFb_, 3, t, 2, 0, 0, 0);
  // One for the unit, one for colour point 0, two for depth and stencil, and one for idleFb_ make
  // 5. The list still has a single entry for drawFb_ although three of its points hold the
  // texture.
  EXPECT_EQ(t->refCount, 5);
  EXPECT_EQ(listed(t, &drawFb_), 1);
  EXPECT_EQ(listed(t, &idleFb_), 1);
  EXPECT_EQ(drawFb_.attachments[kAttachmentStencil].type, static_cast<uint32_t>(GL_TEXTURE));
  EXPECT_EQ(drawFb_.attachments[kAttachmentStencil].name, 9u);
  // The same image again changes nothing.
  gcSetTextureAttachment(gc_, &idleFb_, 3, t, 2, 0, 0, 0);
  EXPECT_EQ(t->refCount, 5);
  // The framebuffer's entry goes with its last point.
  gcSetTextureAttachment(gc_, &drawFb_, kAttachmentDepthStencil, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(t->refCount, 3);
  EXPECT_EQ(listed(t, &drawFb_), 1);
  gcSetTextureAttachment(gc_, &drawFb_, 0, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(t->refCount, 2);
  EXPECT_EQ(listed(t, &drawFb_), 0);
  EXPECT_EQ(listed(t, &idleFb_), 1);
  // Out of memory for the list entry: no reference, no attachment.
  glBindTexture(GL_TEXTURE_2D, 10);
  TextureObject* other = object(10);
  // Makes the next heap allocation fail, and the argument 0 switches this off again. The list
  // entry must be obtained before the reference is taken or the point filled, so that a failure
  // has nothing to undo.
  ztplat::win32FailHeapAlloc(1);
  gcSetTextureAttachment(gc_, &readFb_, 1, other, 0, 0, 0, 0);
  ztplat::win32FailHeapAlloc(0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  // The remaining reference is the binding on unit 0.
  EXPECT_EQ(other->refCount, 1);
  EXPECT_EQ(other->attachments, nullptr);
  EXPECT_EQ(readFb_.attachments[1].type, 0u);
}

// Deletion detaches a texture from the framebuffers bound for drawing and reading, and leaves
// other framebuffers holding it. The texture then lives on, marked deleted, until the last of
// those lets go.
TEST_F(TextureAttachmentTest, DeletingATextureDetachesItFromTheBoundFramebuffersOnly) {
  struct Case {
    const char* what;
    bool drawIsRead;
    int refAfterDelete;  // held by framebuffers not bound here
  };
  const Case cases[] = {
      {"draw and read framebuffers differ, an idle one holds it", false, 1},
      {"one framebuffer bound for both, the read one is idle", true, 2},
  };
  GLuint name = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++name;
    glBindTexture(GL_TEXTURE_2D, name);
    TextureObject* t = object(name);
    bindFramebuffers(&drawFb_, c.drawIsRead ? &drawFb_ : &readFb_);
    gcSetTextureAttachment(gc_, &drawFb_, 0, t, 0, 0, 0, 0);
    gcSetTextureAttachment(gc_, &drawFb_, kAttachmentDepth, t, 0, 0, 0, 0);
    gcSetTextureAttachment(gc_, &readFb_, 2, t, 1, 0, 0, 0);
    gcSetTextureAttachment(gc_, &idleFb_, 5, t, 0, 0, 0, 0);
    // The unit, two points of drawFb_, one of readFb_ and one of idleFb_. Deletion drops the first
    // three in both cases; in the first it drops readFb_'s as well, leaving 1, and in the second
    // readFb_ is not bound and 2 remain.
    ASSERT_EQ(t->refCount, 5);
    glDeleteTextures(1, &name);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(drawFb_.attachments[0].type, 0u);
    EXPECT_EQ(drawFb_.attachments[kAttachmentDepth].type, 0u);
    EXPECT_EQ(readFb_.attachments[2].type, c.drawIsRead ? static_cast<uint32_t>(GL_TEXTURE) : 0u);
    EXPECT_EQ(idleFb_.attachments[5].name, name);
    EXPECT_EQ(listed(t, &drawFb_), 0);
    EXPECT_EQ(listed(t, &idleFb_), 1);
    EXPECT_EQ(t->refCount, c.refAfterDelete);
    EXPECT_EQ(t->flags & kTextureDeletedWhileReferenced, kTextureDeletedWhileReferenced);
    EXPECT_EQ(object(name), t) << "the name still finds the deleted texture";
    // Framebuffers bound nowhere let go later, each with its own point.
    bindFramebuffers(&readFb_, &idleFb_);
    // In the first case this point was already emptied by the deletion and nothing changes. In the
    // second the count goes from 2 to 1. Either way idleFb_ still keeps the object alive.
    gcSetTextureAttachment(gc_, &readFb_, 2, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(object(name), t);
    // The last point that holds it frees it and its name.
    gcSetTextureAttachment(gc_, &idleFb_, 5, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(object(name), nullptr);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    EXPECT_EQ(gBackEnd.releases, 0);
  }
}

TEST_F(TextureTest, TheLayersOfAnArrayLevelShareOneBlockFreedOnce) {
  // Storage as the image paths lay it out: layer 0 owns the block of a
  // level, the other layers point into it; cube faces own their own.
  glBindTexture(GL_TEXTURE_2D_ARRAY, 1);
  TextureObject* array = object(1);
  for (int level : {0, 1}) {
    const int layers = level == 0 ? 3 : 2;
    // Level 0 gets 192 bytes for three layers and level 1 gets 128 for two. Layer 1 of either
    // level starts 64 bytes into the block, an address the heap never returned and which must not
    // be freed.
    auto* block = static_cast<uint8_t*>(gc_->services.alloc(gc_, 64 * layers));
    for (int layer = 0; layer < layers; ++layer) {
      TextureLevel& rec = array->levels[layer][level];
      rec.layerCount = layers;
      rec.storageSize = 64;
      rec.storage = block + 64 * layer;
    }
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 2);
  for (int face = 0; face < 6; ++face) {
    TextureLevel& rec = object(2)->levels[face][0];
    // With a layer count of 1 the record owns its storage. The six faces share the first index
    // with array layers, so the layer count, not that index, must tell the two layouts apart.
    rec.layerCount = 1;
    rec.storage = static_cast<uint8_t*>(gc_->services.alloc(gc_, 16));
  }
  glBindTexture(GL_TEXTURE_2D, 3);
  // Level 4 has storage while levels 0 to 3 have none, so the release has to visit every level and
  // may not stop at the first empty one.
  object(3)->levels[0][4].layerCount = 1;
  object(3)->levels[0][4].storage = static_cast<uint8_t*>(gc_->services.alloc(gc_, 16));
  const GLuint names[] = {1, 2, 3};
  glDeleteTextures(3, names);
  EXPECT_EQ(object(1), nullptr);
  // The fixture's count of live blocks at tear-down shows each block freed
  // once; a pointer into a block freed on its own would trip the sanitiser.
}

TEST_F(TextureTest, DeletionKeepsAnObjectThatASharingContextBindsUntilItsLastUnbind) {
  GlContext* other = makeContext();
  ASSERT_NE(other, nullptr);
  // Joins the two contexts' name tables. From here on, name 1 means the same object in both, while
  // each context keeps its own units and bindings.
  ASSERT_EQ(other->procs.shareLists(other, gc_), 1);
  makeCurrent(gc_);
  glBindTexture(GL_TEXTURE_2D, 1);
  makeCurrent(other);
  glBindTexture(GL_TEXTURE_2D, 1);
  TextureObject* t = object(1);
  ASSERT_EQ(bound(0, 1, other), t);
  EXPECT_EQ(t->refCount, 2);

  makeCurrent(gc_);
  const GLuint name = 1;
  // Deletion clears the bindings of the current context alone. The binding in the other context
  // keeps its reference, so the count goes from 2 to 1 and the object is marked instead of freed.
  glDeleteTextures(1, &name);
  EXPECT_EQ(bound(0, 1), &gc_->defaultTextures[1]);
  ASSERT_EQ(object(1), t);  // marked, still under its name
  EXPECT_EQ(t->flags & 0x1u, 0x1u);
  EXPECT_EQ(t->refCount, 1);
  EXPECT_EQ(glIsTexture(1), GL_TRUE);
  // Binding the marked name again binds the marked object.
  glBindTexture(GL_TEXTURE_2D, 1);
  EXPECT_EQ(bound(0, 1), t);
  EXPECT_EQ(t->refCount, 2);
  // The count drops from 2 back to 1. The mark by itself does not free the object while the other
  // context still binds it.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(object(1), t);

  makeCurrent(other);
  // Binding another name releases object 1. Its count reaches zero with the mark set, so the
  // object and its name go during this bind, with no further delete call.
  glBindTexture(GL_TEXTURE_2D, 2);  // the last reference goes
  EXPECT_EQ(object(1), nullptr);
  EXPECT_FALSE(gcNameTableIsUsed(other->names[kNamesTextures], 1));
  EXPECT_EQ(bound(0, 1, other), object(2));
  makeCurrent(gc_);
}

TEST_F(TextureTest, DestroyingOneSharingContextLeavesItsObjectsToTheOther) {
  GlContext* other = makeContext();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->procs.shareLists(other, gc_), 1);
  makeCurrent(gc_);
  glBindTexture(GL_TEXTURE_2D, 1);
  glBindTexture(GL_TEXTURE_3D, 2);
  makeCurrent(other);
  glBindTexture(GL_TEXTURE_2D, 1);
  const GLuint name = 1;
  glDeleteTextures(1, &name);  // other unbinds; gc_ still binds it: marked
  ASSERT_NE(object(1, other), nullptr);
  // Takes the surviving context out of the thread's current slot while gc_ is destroyed; it is
  // made current again at the end of the test.
  ztCurrentTeb.glContext = dummyGlContext;
  ASSERT_EQ(gc_->procs.destroy(gc_), 1);
  // The destroyed context must leave the fixture's list, and gc_ moves to the survivor because
  // object() and bound() look there unless they are given another context.
  std::erase(created_, gc_);
  gc_ = other;
  // The destroyed context's binding of the marked object was its last
  // reference, but tear-down frees nothing: the object stays in the table
  // until the table itself goes, as does the unbound 3D texture.
  TextureObject* marked = object(1);
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(marked->refCount, 0);
  EXPECT_EQ(object(2)->refCount, 0);
  // Two contexts shared the table; the destroyed one has given up its share, and the table lives
  // on with the survivor's.
  EXPECT_EQ(other->names[kNamesTextures]->refCount, 1);
  makeCurrent(other);
}

TEST_F(TextureTest, CountsOfZeroOrLessAndNamesWithoutObjectsAreIgnored) {
  glBindTexture(GL_TEXTURE_2D, 3);
  const GLuint names[] = {0, 99, 3};
  const GLfloat priorities[] = {0.5f, 0.5f, 0.5f};
  glDeleteTextures(-1, names);
  glDeleteTextures(0, names);
  EXPECT_EQ(takeError(), 0u);
  glPrioritizeTextures(-2, names, priorities);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  EXPECT_NE(object(3), nullptr);
  // Names 0 and 99 stand before 3, so the stored 0.5 proves that the loop skips names without an
  // object instead of stopping at them. The deletion below relies on the same order.
  glPrioritizeTextures(3, names, priorities);
  EXPECT_EQ(object(3)->params.priority, 0.5f);
  glDeleteTextures(3, names);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(object(3), nullptr);
}

// An object that is not resident makes the result false but does not end the loop; a missing
// object does both and sets an error. For 13, 99, 2 the first entry becomes 0, then 99 stops the
// call and the last two keep 0xAA.
TEST_F(TextureTest, ResidencyWritesEveryEntryExaminedAndStopsAtAMissingObject) {
  // Each bind displaces the one before, so 1 and 2 are bound nowhere afterwards; residency is
  // asked of objects by name, whatever the units hold.
  for (GLuint n : {1u, 2u, 13u}) glBindTexture(GL_TEXTURE_2D, n);
  const struct {
    std::vector<GLuint> names;
    GLboolean result;
    std::vector<GLboolean> written;  // 0xAA: left alone
    uint32_t error;
  } cases[] = {
      {{1, 2}, GL_TRUE, {1, 1}, 0},
      {{1, 13, 2}, GL_FALSE, {1, 0, 1}, 0},
      {{13}, GL_FALSE, {0}, 0},
      {{1, 0, 2}, GL_FALSE, {1, 0xAA, 0xAA}, GL_INVALID_VALUE},
      {{13, 99, 2}, GL_FALSE, {0, 0xAA, 0xAA}, GL_INVALID_VALUE},
      {{}, GL_TRUE, {}, 0},
  };
  for (const auto& c : cases) {
    std::vector<GLboolean> out(c.names.size(), 0xAA);
    const GLboolean r = glAreTexturesResident(static_cast<GLsizei>(c.names.size()), c.names.data(), out.data());
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(out, c.written);
    EXPECT_EQ(takeError(), c.error);
  }
  EXPECT_EQ(glAreTexturesResident(-1, nullptr, nullptr), GL_FALSE);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
}

// The rows depend on their order: a refused row expects the value stored by the last accepted row
// of the same kind. Active units run from 0 to 47 and client units from 0 to 7.
TEST_F(TextureTest, ActiveAndClientActiveUnitsAcceptTheirRanges) {
  const struct {
    bool client;
    GLenum unit;
    uint32_t error;
    uint32_t stored;
  } cases[] = {
      {false, GL_TEXTURE0 + 47, 0, 47},
      {false, GL_TEXTURE0 + 48, GL_INVALID_ENUM, 47},
      {false, GL_TEXTURE0 - 1, GL_INVALID_ENUM, 47},
      {false, GL_TEXTURE0, 0, 0},
      {true, GL_TEXTURE0 + 7, 0, 7},
      {true, GL_TEXTURE0 + 8, GL_INVALID_ENUM, 7},
      {true, GL_TEXTURE0 + 2, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit - GL_TEXTURE0);
    openBatch();
    gBackEnd.activeUnitCalls = 0;
    if (c.client) {
      glClientActiveTexture(c.unit);
    } else {
      glActiveTexture(c.unit);
    }
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(batchOpen(), c.error != 0);  // a refused unit flushes nothing
    EXPECT_EQ(c.client ? gc_->clientActiveTexture : gc_->activeTextureUnit, c.stored);
    // Only the server-side unit is passed on to the back end; a client unit change stays within
    // the context.
    EXPECT_EQ(gBackEnd.activeUnitCalls, !c.client && c.error == 0 ? 1 : 0);
    if (!c.client && c.error == 0) EXPECT_EQ(gBackEnd.lastActiveUnit, c.stored);
    // A refused call leaves the batch open, so it is closed here before the next row.
    gc_->batch.DeferredMode = kDeferredNone;
  }
  EXPECT_EQ(unitBits(0), 0u);  // no change bits
  GLint answer = 0;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &answer);
  // The query answers with the enum, not the stored index: GL_TEXTURE0 is 0x84C0, plus the 2
  // stored by the last row.
  EXPECT_EQ(answer, 0x84C2);
}

TEST_F(TextureTest, PrioritiesAreClampedAndReachEveryUnitThatBindsTheObject) {
  glBindTexture(GL_TEXTURE_2D, 1);
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, 1);
  glActiveTexture(GL_TEXTURE6);
  // Unit 6 binds another object as a control: its working copy and dirty bits must stay untouched
  // when the priority of object 1 changes.
  glBindTexture(GL_TEXTURE_2D, 2);
  // The binds above set bit 38 themselves, as part of bits 32 to 49, so without this the checks at
  // the end would prove nothing.
  clearDirty();
  const struct {
    GLfloat given;
    float stored;
  } cases[] = {{1.5f, 1.0f}, {-0.25f, 0.0f}, {0.25f, 0.25f}};
  uint32_t stamp = object(1)->changeStamp;
  for (const auto& c : cases) {
    const GLuint name = 1;
    glPrioritizeTextures(1, &name, &c.given);
    EXPECT_EQ(object(1)->params.priority, c.stored);
    EXPECT_EQ(slot(0, 1).priority, c.stored);
    EXPECT_EQ(slot(5, 1).priority, c.stored);
    // The stamp rises by one per call although two unit copies are updated, so it must be advanced
    // outside the walk over the units.
    EXPECT_EQ(object(1)->changeStamp, ++stamp);  // once per object
  }
  EXPECT_EQ(unitBits(0), 1ull << 38);
  EXPECT_EQ(unitBits(5), 1ull << 38);
  EXPECT_EQ(unitBits(6), 0u);
  EXPECT_EQ(slot(6, 1).priority, 1.0f);
  // Bits 0 and 5, the two units that bind object 1.
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0x21ull);
}

TEST_F(TextureTest, EveryEntryPointRefusesInsideBeginEnd) {
  glBindTexture(GL_TEXTURE_2D, 1);
  GLuint names[2] = {0xAA, 0xAA};
  GLboolean res[1] = {0xAA};
  const GLuint one = 1;
  const GLfloat half = 0.5f;
  // The void calls use the comma operator to yield GL_FALSE, so all eight rows share one signature
  // and one check of the result.
  const struct {
    const char* call;
    std::function<GLboolean()> run;
  } cases[] = {
      {"gen", [&] { return glGenTextures(2, names), GL_FALSE; }},
      {"delete", [&] { return glDeleteTextures(1, &one), GL_FALSE; }},
      {"is", [&] { return glIsTexture(1); }},
      {"bind", [&] { return glBindTexture(GL_TEXTURE_2D, 2), GL_FALSE; }},
      {"active", [&] { return glActiveTexture(GL_TEXTURE2), GL_FALSE; }},
      {"client active", [&] { return glClientActiveTexture(GL_TEXTURE2), GL_FALSE; }},
      {"prioritize", [&] { return glPrioritizeTextures(1, &one, &half), GL_FALSE; }},
      {"resident", [&] { return glAreTexturesResident(1, &one, res); }},
  };
  for (const auto& c : cases) {
    enterBegin();
    EXPECT_EQ(c.run(), GL_FALSE) << c.call;
    leaveBegin();
    // The error is taken after leaveBegin, as GL does not allow glGetError between glBegin and
    // glEnd.
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION)) << c.call;
  }
  // From here on the checks look for side effects: the output arrays keep their patterns, the
  // priority its initial 1.0, both active units stay 0, and the refused bind created no object 2.
  EXPECT_EQ(names[0], 0xAAu);
  EXPECT_EQ(res[0], 0xAA);
  EXPECT_EQ(object(1)->params.priority, 1.0f);
  EXPECT_EQ(bound(0, 1), object(1));
  EXPECT_EQ(gc_->activeTextureUnit, 0u);
  EXPECT_EQ(gc_->clientActiveTexture, 0u);
  EXPECT_EQ(object(2), nullptr);
}

TEST_F(TextureTest, AFailedAllocationLeavesTheBindingsAndRecordsOutOfMemory) {
  // A new object takes: the record, the face array, the level array, the
  // unit node and the used-name range; failing each in turn changes nothing.
  for (uint32_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    // The argument picks which allocation from now on fails. With 5, the four earlier ones have
    // succeeded and must all be given back; a leftover would show as an object, a used name or a
    // leaked block.
    ztplat::win32FailHeapAlloc(n);
    glBindTexture(GL_TEXTURE_2D, 40);
    ztplat::win32FailHeapAlloc(0);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(bound(0, 1), &gc_->defaultTextures[1]);
    EXPECT_EQ(gc_->textureUnits[0].slots[1].boundName, 0u);
    EXPECT_EQ(object(40), nullptr);
    EXPECT_EQ(glIsTexture(40), GL_FALSE);
    EXPECT_FALSE(gcNameTableIsUsed(gc_->names[kNamesTextures], 40));
  }
  // The same bind succeeds after five failures, so none of them left the name or the slot in a
  // state that blocks a retry.
  glBindTexture(GL_TEXTURE_2D, 40);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_NE(object(40), nullptr);
  // An existing object bound on a new unit needs a unit node.
  glActiveTexture(GL_TEXTURE1);
  // The object exists already, so its unit node is the first allocation of this bind. The count
  // has to stay at 1 for unit 0 on failure, and the retry brings it to 2.
  ztplat::win32FailHeapAlloc(1);
  glBindTexture(GL_TEXTURE_2D, 40);
  ztplat::win32FailHeapAlloc(0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(bound(1, 1), &gc_->defaultTextures[1]);
  EXPECT_EQ(object(40)->refCount, 1);
  glBindTexture(GL_TEXTURE_2D, 40);
  EXPECT_EQ(object(40)->refCount, 2);
}

}  // namespace
}  // namespace zticd_test
