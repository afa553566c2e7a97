// Buffer textures through glTexBufferARB: the argument errors, the texel
// count of every internal format, attaching, re-attaching and detaching
// with the buffer's list of textures, and a buffer that changes or goes away
// under an attached texture.
#include "texture_image_access_support.h"

#include "globjects/texture_buffers.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Calls glTexBufferARB against a recording back end and then reads the results from three places:
// the GL error, the texture object's buffer pointer and level 0 record, and
// gImages.texBufferCalls, where an attach adds a 1 and a detach a 0. The fixture leaves one new
// texture bound to GL_TEXTURE_BUFFER, so a test can attach to object_ without binding first.
// Attaching the buffer that is already attached changes nothing, so a test that needs level 0 set
// up again detaches with buffer 0 or makes a new buffer. The buffer's own list of textures is read
// back through users().
constexpr uint32_t kNone = 0;
constexpr uint32_t kEnum = GL_INVALID_ENUM;
constexpr uint32_t kOperation = GL_INVALID_OPERATION;

class TextureBufferTest : public TextureImageTest {
 protected:
  // glGenTextures only reserves a name; the first bind creates the object and fixes its target, so
  // object() is looked up after the bind. A failed assertion here keeps the test body from
  // running, so the tests can use object_ without a null check.
  void SetUp() override {
    TextureImageTest::SetUp();
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_BUFFER, texture_);
    object_ = object(texture_);
    ASSERT_NE(object_, nullptr);
  }
  // The textures in a buffer's list, head first.
  std::vector<TextureObject*> users(GLuint buffer) {
    std::vector<TextureObject*> list;
    BufferObject* b = bufferObject(buffer);
    // A name without a buffer object and a buffer without a user list both give an empty result,
    // so a test that must tell them apart has to check bufferObject() itself.
    if (!b || !b->uniformUsers) return list;
    // The list also serves the buffer's uniform users, so the cast holds only for buffers that a
    // test attaches to textures and nothing else.
    for (BufferUniformUserNode* n = b->uniformUsers->users; n; n = n->next)
      list.push_back(reinterpret_cast<TextureObject*>(n->user));
    return list;
  }

  GLuint texture_ = 0;
  // Borrowed from the context: it stays valid because no test here deletes texture_.
  TextureObject* object_ = nullptr;
};

// The buffer stays the same for all rows, so the outcome depends only on the target, the format
// and the context flag. The last row pins the order of the checks: GL_TEXTURE_2D with
// GL_LUMINANCE8 in a forward-compatible context gives GL_INVALID_ENUM, not GL_INVALID_OPERATION,
// so the target is judged before the luminance rule.
TEST_F(TextureBufferTest, ArgumentErrors) {
  const struct {
    GLenum target;
    GLenum internalFormat;
    bool forwardCompatible;
    uint32_t error;
  } cases[] = {
      {GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, false, kNone},
      {GL_TEXTURE_2D, GL_RGBA8UI_EXT, false, kEnum},
      {GL_TEXTURE_1D, GL_RGBA8, false, kEnum},
      {GL_TEXTURE_BUFFER, GL_RGB32F_ARB, false, kEnum},
      {GL_TEXTURE_BUFFER, GL_RGB8, false, kEnum},
      {GL_TEXTURE_BUFFER, GL_RGB16UI_EXT, false, kEnum},
      {GL_TEXTURE_BUFFER, GL_RGBA, false, kEnum},
      {GL_TEXTURE_BUFFER, GL_ALPHA4, false, kEnum},
      {GL_TEXTURE_BUFFER, GL_LUMINANCE8, false, kNone},
      // Forward-compatible contexts refuse the luminance and intensity
      // formats and keep the alpha float and integer ones.
      {GL_TEXTURE_BUFFER, GL_LUMINANCE8, true, kOperation},
      {GL_TEXTURE_BUFFER, GL_INTENSITY16, true, kOperation},
      {GL_TEXTURE_BUFFER, GL_ALPHA8, true, kOperation},
      {GL_TEXTURE_BUFFER, GL_LUMINANCE_ALPHA32F_ARB, true, kOperation},
      {GL_TEXTURE_BUFFER, GL_ALPHA16F_ARB, true, kOperation},
      {GL_TEXTURE_BUFFER, GL_INTENSITY16UI_EXT, true, kOperation},
      {GL_TEXTURE_BUFFER, GL_LUMINANCE_ALPHA8I_EXT, true, kOperation},
      {GL_TEXTURE_BUFFER, GL_ALPHA32F_ARB, true, kNone},
      {GL_TEXTURE_BUFFER, GL_ALPHA8UI_EXT, true, kNone},
      {GL_TEXTURE_BUFFER, GL_RGBA16F_ARB, true, kNone},
      {GL_TEXTURE_BUFFER, GL_RGBA8I_EXT, true, kNone},
      {GL_TEXTURE_2D, GL_LUMINANCE8, true, kEnum},
  };
  const GLuint buffer = makeBuffer(GL_TEXTURE_BUFFER, 64);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "target " << c.target << " format " << c.internalFormat
                                    << " forward-compatible " << c.forwardCompatible);
    gc_->forwardCompatible = c.forwardCompatible ? 1 : 0;
    // Detaches what an earlier row attached. Without this a refused row would still find a buffer
    // on object_, and an accepted one would attach the same buffer again and record no call. The
    // record is cleared after it because the detach itself adds a 0.
    glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, 0);
    gImages.texBufferCalls.clear();
    glTexBufferARB(c.target, c.internalFormat, buffer);
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(object_->buffer != nullptr, c.error == kNone);
    // An accepted row reaches the back end exactly once, as an attach; a refused row must not
    // reach it at all.
    EXPECT_EQ(gImages.texBufferCalls, c.error == kNone ? std::vector<int32_t>{1} : std::vector<int32_t>{});
  }
  gc_->forwardCompatible = 0;
}

// Both refusals have to come before any state is touched, so the checks at the end look at every
// place an attach would write: the pointer, the level record, the back end and the buffer's list.
TEST_F(TextureBufferTest, RefusedCallsLeaveTheTextureAlone) {
  const GLuint buffer = makeBuffer(GL_TEXTURE_BUFFER, 64);
  // A name without a buffer object.
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, 777);
  EXPECT_EQ(takeError(), kOperation);
  // Inside glBegin/glEnd.
  enterBegin();
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, buffer);
  // Begin mode ends before the error is read, since GL does not allow error queries between
  // glBegin and glEnd.
  leaveBegin();
  EXPECT_EQ(takeError(), kOperation);
  EXPECT_EQ(object_->buffer, nullptr);
  EXPECT_EQ(object_->levels[0][0].width, 0);
  EXPECT_TRUE(gImages.texBufferCalls.empty());
  EXPECT_TRUE(users(buffer).empty());
}

// 100 is not a multiple of 8 or 16, so the wide formats show the rounding: GL_RGBA16 takes 8 bytes
// a texel and gives 12 with 4 bytes left over, GL_RGBA32F_ARB takes 16 and gives 6. The leftover
// bytes are not an error.
TEST_F(TextureBufferTest, EveryFormatCountsTheTexelsOfTheBuffer) {
  // Texels in a 100-byte buffer: floor(100 / (bytes x components)).
  const struct {
    GLenum internalFormat;
    int32_t texels;
  } cases[] = {
      {GL_ALPHA8, 100}, {GL_LUMINANCE8, 100}, {GL_INTENSITY8, 100},
      {GL_ALPHA16, 50}, {GL_LUMINANCE16, 50}, {GL_INTENSITY16, 50},
      {GL_LUMINANCE8_ALPHA8, 50}, {GL_LUMINANCE16_ALPHA16, 25},
      {GL_RGBA8, 25}, {GL_RGBA16, 12},
      {GL_ALPHA32F_ARB, 25}, {GL_INTENSITY32F_ARB, 25}, {GL_LUMINANCE32F_ARB, 25},
      {GL_LUMINANCE_ALPHA32F_ARB, 12}, {GL_RGBA32F_ARB, 6},
      {GL_ALPHA16F_ARB, 50}, {GL_INTENSITY16F_ARB, 50}, {GL_LUMINANCE16F_ARB, 50},
      {GL_LUMINANCE_ALPHA16F_ARB, 25}, {GL_RGBA16F_ARB, 12},
      {GL_ALPHA32UI_EXT, 25}, {GL_INTENSITY32UI_EXT, 25}, {GL_LUMINANCE32UI_EXT, 25},
      {GL_ALPHA32I_EXT, 25}, {GL_INTENSITY32I_EXT, 25}, {GL_LUMINANCE32I_EXT, 25},
      {GL_LUMINANCE_ALPHA32UI_EXT, 12}, {GL_LUMINANCE_ALPHA32I_EXT, 12},
      {GL_RGBA32UI_EXT, 6}, {GL_RGBA32I_EXT, 6},
      {GL_ALPHA16UI_EXT, 50}, {GL_INTENSITY16UI_EXT, 50}, {GL_LUMINANCE16UI_EXT, 50},
      {GL_ALPHA16I_EXT, 50}, {GL_INTENSITY16I_EXT, 50}, {GL_LUMINANCE16I_EXT, 50},
      {GL_LUMINANCE_ALPHA16UI_EXT, 25}, {GL_LUMINANCE_ALPHA16I_EXT, 25},
      {GL_RGBA16UI_EXT, 12}, {GL_RGBA16I_EXT, 12},
      {GL_ALPHA8UI_EXT, 100}, {GL_INTENSITY8UI_EXT, 100}, {GL_LUMINANCE8UI_EXT, 100},
      {GL_ALPHA8I_EXT, 100}, {GL_INTENSITY8I_EXT, 100}, {GL_LUMINANCE8I_EXT, 100},
      {GL_LUMINANCE_ALPHA8UI_EXT, 50}, {GL_LUMINANCE_ALPHA8I_EXT, 50},
      {GL_RGBA8UI_EXT, 25}, {GL_RGBA8I_EXT, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "format " << c.internalFormat);
    // A fresh buffer each time, so that every attach sets level 0 up.
    const GLuint buffer = makeBuffer(GL_TEXTURE_BUFFER, 100);
    glTexBufferARB(GL_TEXTURE_BUFFER, c.internalFormat, buffer);
    EXPECT_EQ(takeError(), kNone);
    const TextureLevel& l = object_->levels[0][0];
    EXPECT_EQ(l.width, c.texels);
    EXPECT_EQ(l.height, 1);
    EXPECT_EQ(l.depth, 1);
    EXPECT_EQ(l.internalFormat, c.internalFormat);
    EXPECT_EQ(l.storage, nullptr) << "a buffer texture keeps no storage of its own";
    // The texture still holds the deleted buffer at this point; the attach of the next row makes
    // it let go.
    glDeleteBuffers(1, &buffer);
  }
}

// The record of back-end calls grows through the whole test and is not cleared, so each comparison
// also proves that the steps before it added nothing unexpected.
TEST_F(TextureBufferTest, AttachingAgainAndDetachingReachTheBackEndOnce) {
  // Buffer 0 on a texture without a buffer does nothing.
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, 0);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_TRUE(gImages.texBufferCalls.empty());

  const GLuint first = makeBuffer(GL_TEXTURE_BUFFER, 100);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, first);
  // Going through a full attach here would record a second call and could put a second node for
  // the same texture on the list.
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, first);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(gImages.texBufferCalls, (std::vector<int32_t>{1})) << "the same buffer again changes nothing";
  EXPECT_EQ(object_->buffer, bufferObject(first));
  EXPECT_EQ(object_->levels[0][0].width, 6);
  EXPECT_EQ(users(first), (std::vector<TextureObject*>{object_}));

  // Another buffer: the texture moves from the first list to the second.
  const GLuint second = makeBuffer(GL_TEXTURE_BUFFER, 40);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, second);
  EXPECT_EQ(takeError(), kNone);
  // Moving to another buffer shows as a second attach with no 0 between: the back end is not told
  // of a detach, though the first buffer's list loses the texture.
  EXPECT_EQ(gImages.texBufferCalls, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(object_->buffer, bufferObject(second));
  // 40 bytes at 4 bytes a texel: the count follows the new buffer and the new format, not the 6
  // texels of the first attach.
  EXPECT_EQ(object_->levels[0][0].width, 10);
  EXPECT_TRUE(users(first).empty());
  EXPECT_EQ(users(second), (std::vector<TextureObject*>{object_}));

  // Buffer 0 detaches.
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, 0);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(gImages.texBufferCalls, (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(object_->buffer, nullptr);
  EXPECT_TRUE(users(second).empty());
  // With nothing attached any more, a second detach adds no call, so the count stays at 3.
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, 0);
  EXPECT_EQ(gImages.texBufferCalls.size(), 3u);
}

TEST_F(TextureBufferTest, TwoTexturesShareOneBufferList) {
  const GLuint buffer = makeBuffer(GL_TEXTURE_BUFFER, 64);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, buffer);
  GLuint other = 0;
  glGenTextures(1, &other);
  // glTexBufferARB works on the texture bound to the active unit. Using unit 3 for the second
  // texture leaves texture_ bound on the unit where SetUp put it.
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_BUFFER, other);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_ALPHA8, buffer);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(users(buffer), (std::vector<TextureObject*>{object(other), object_})) << "newest first";
  // The count belongs to the texture, not the buffer: the same 64 bytes are 64 texels as GL_ALPHA8
  // here and 16 as GL_RGBA8 in object_.
  EXPECT_EQ(object(other)->levels[0][0].width, 64);
  // Deleting one texture takes only its node off the list.
  glDeleteTextures(1, &other);
  EXPECT_EQ(users(buffer), (std::vector<TextureObject*>{object_}));
}

TEST_F(TextureBufferTest, ABufferThatChangesOrGoesLeavesTheTextureSound) {
  const GLuint buffer = makeBuffer(GL_TEXTURE_BUFFER, 64);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, buffer);
  // Taken after the attach, so that the reference count and flags it may have set are part of the
  // values compared below.
  const int32_t refs = object_->refCount;
  const uint32_t flags = object_->flags;
  // New data for the buffer marks its uniform users changed; the texture's
  // own words are not such a mark.
  glBindBuffer(GL_TEXTURE_BUFFER, buffer);
  const std::vector<uint8_t> data(64, 7);
  glBufferData(GL_TEXTURE_BUFFER, 64, data.data(), GL_STATIC_DRAW);
  EXPECT_EQ(object_->refCount, refs);
  EXPECT_EQ(object_->flags, flags);
  // Deleting the buffer leaves it with the texture, which holds it until
  // it lets go.
  BufferObject* held = bufferObject(buffer);
  glDeleteBuffers(1, &buffer);
  EXPECT_EQ(object_->buffer, held);
  EXPECT_EQ(glIsBuffer(buffer), GL_TRUE);
  // Dropping the attachment gives up the last hold on the deleted buffer, and only then does its
  // name stop being a buffer.
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, 0);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(object_->buffer, nullptr);
  EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
}

struct ChooserCall {
  uint32_t internalFormat, format, type;
};
std::vector<ChooserCall> gChooserCalls;
uint32_t gChooserAnswer = 0;
// Installed as a plain function pointer, which cannot carry state of its own, so the calls and the
// answer live in globals. These outlive a test, so a user must clear the calls and set the answer
// before relying on either.
uint32_t recordChooser(GlContext*, uint32_t internalFormat, uint32_t format, uint32_t type) {
  gChooserCalls.push_back({internalFormat, format, type});
  return gChooserAnswer;
}

TEST_F(TextureBufferTest, TheAdapterChoosesTheStorageFormat) {
  const GLuint buffer = makeBuffer(GL_TEXTURE_BUFFER, 64);
  // An adapter that does not choose: the pixel path's own ids, not the
  // substitutes (GL_ALPHA32F_ARB 10 against 80, GL_LUMINANCE16F_ARB 21
  // against 79).
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_ALPHA32F_ARB, buffer);
  EXPECT_EQ(object_->levels[0][0].formatInfo->id, 10u);
  // The detach makes the next attach of the same buffer count as a new one, so the format is
  // chosen again. The pairs of calls below work the same way.
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_LUMINANCE16F_ARB, 0);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_LUMINANCE16F_ARB, buffer);
  EXPECT_EQ(object_->levels[0][0].formatInfo->id, 21u);

  // The adapter's answer, asked with no format and no type.
  gChooserCalls.clear();
  adapter_.ops.chooseTextureFormat = recordChooser;
  gChooserAnswer = 80;
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, 0);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, buffer);
  EXPECT_EQ(object_->levels[0][0].formatInfo->id, 80u);
  // Fatal on purpose of the lines after it: back() on an empty vector is undefined.
  ASSERT_FALSE(gChooserCalls.empty());
  EXPECT_EQ(gChooserCalls.back().internalFormat, static_cast<uint32_t>(GL_RGBA32F_ARB));
  EXPECT_EQ(gChooserCalls.back().format, 0u);
  EXPECT_EQ(gChooserCalls.back().type, 0u);
  // An id past the table's 112 records takes record 0.
  gChooserAnswer = 112;
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, 0);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, buffer);
  EXPECT_EQ(object_->levels[0][0].formatInfo->id, 0u);
  // The last valid id, which with 112 above pins both sides of the limit: 111 is taken as it is,
  // 112 falls back to 0.
  gChooserAnswer = 111;
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, 0);
  glTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA32F_ARB, buffer);
  EXPECT_EQ(object_->levels[0][0].formatInfo->id, 111u);
  adapter_.ops.chooseTextureFormat = nullptr;
  // GL keeps the first error until it is read, so this one check covers all the attaches above.
  EXPECT_EQ(takeError(), kNone);
}

// The sizes are bytes per component, not per texel: GL_RGBA32UI_EXT is 4 bytes times 4 components,
// 16 bytes a texel. GL_RGBA8 is a valid buffer format, so its row fails because of the target
// alone.
TEST_F(TextureBufferTest, TheLayoutTableAnswersOnlyForBufferTargets) {
  const struct {
    GLenum target;
    GLenum internalFormat;
    bool known;
    int32_t bytes;
    int32_t components;
  } cases[] = {
      {GL_TEXTURE_BUFFER, GL_LUMINANCE16_ALPHA16, true, 2, 2},
      {GL_TEXTURE_BUFFER, GL_RGBA32UI_EXT, true, 4, 4},
      {GL_TEXTURE_BUFFER, GL_LUMINANCE_ALPHA8UI_EXT, true, 1, 2},
      {GL_TEXTURE_BUFFER, GL_INTENSITY16F_ARB, true, 2, 1},
      {GL_TEXTURE_BUFFER, GL_RGB32UI_EXT, false, -1, -1},
      {GL_TEXTURE_2D, GL_RGBA8, false, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.target << " " << c.internalFormat);
    // Starting at -1 lets the refused rows show that the function leaves both outputs unwritten
    // when it returns false.
    int32_t bytes = -1, components = -1;
    EXPECT_EQ(gcTexBufferFormatLayout(c.target, c.internalFormat, &bytes, &components), c.known);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(components, c.components);
  }
}

}  // namespace
}  // namespace zticd_test
