// Drawable-bound texture images through the context's bind and release
// procedures (the WGL layer's wglBindTexImageARB and wglReleaseTexImageARB
// call them): the level chains a pixel buffer's colour buffer gives a
// texture, the buffer's record, binding again, moving the buffer to another
// texture, releasing, mipmap generation and deleting a texture that holds a
// buffer.
#include "texture_image_access_support.h"

#include "globjects/texture_drawable_images.h"
#include "icd/pbuffer.h"

namespace zticd_test {
namespace {

using namespace zticd;

using BindProc = BOOL (*)(GlContext*, DrawableDevice*, HANDLE, int32_t);
using ReleaseProc = BOOL (*)(GlContext*, DrawableDevice*, int32_t);

// Opaque values, never dereferenced in this file. findBuffer compares them, and the tests expect
// the bound one back in the texture's pbufferDrawable.
HANDLE const kPbuffer = reinterpret_cast<HANDLE>(uintptr_t{0x5150});
HANDLE const kOtherPbuffer = reinterpret_cast<HANDLE>(uintptr_t{0x5160});
// findBuffer is installed as a plain function pointer and cannot reach the fixture, so the
// drawables it serves are held here. Both point at objects that live no longer than one test.
DrawableDevice* gPbufferDevice = nullptr;
DrawableDevice* gOtherDevice = nullptr;

// The service that finds a pbuffer's buffer record by handle.
DrawableBuffer* findBuffer(HANDLE handle, int32_t index) {
  // A known handle whose drawable has not been set gives null too, so kOtherPbuffer finds nothing
  // until a test fills gOtherDevice.
  DrawableDevice* d = handle == kPbuffer ? gPbufferDevice : handle == kOtherPbuffer ? gOtherDevice : nullptr;
  if (!d || index < 0 || index >= kDrawableBufferCount) return nullptr;
  return &d->buffers[index];
}

// The back end's hook after mipmap generation built a face's chain.
struct {
  int32_t calls;
  int32_t face;
} gMipmapHook = {};
// Counts the calls and keeps the last face. A test resets the record to {0, -1} first, so face -1
// afterwards means the hook never ran.
uint8_t recordMipmapHook(GlContext*, TextureObject*, int32_t face, int32_t) {
  ++gMipmapHook.calls;
  gMipmapHook.face = face;
  return 1;
}

// Gives each test one pbuffer drawable whose colour buffers are 8 x 2, described by a record the
// test may edit before it binds. The tests call the context's procedures directly, then compare
// three places that must agree: the texture's levels, the buffer's record and the calls that
// gImages counted.
class DrawableImageTest : public TextureImageTest {
 protected:
  void SetUp() override {
    TextureImageTest::SetUp();
    device_.kind = kDrawablePbuffer;
    // The drawable only points at description_, so a test changes target, format or mipmapping by
    // writing the member before bind().
    device_.backEndBlock = &description_;
    description_.enabled = 1;
    description_.target = GL_TEXTURE_2D;
    description_.internalFormat = GL_RGBA;
    description_.face = GL_TEXTURE_CUBE_MAP_POSITIVE_X;
    description_.formatId = 69;  // the back end's RGBA8 images
    // The drawable's own size is not the buffers': a chain never takes it.
    device_.lastWidth = device_.lastHeight = 16;
    // The sides differ, so swapping width and height would show, and the height reaches 1 two
    // levels before the width does.
    pbufferSize(8, 2);
    gPbufferDevice = &device_;
    gc_->services.getDrawableBuffer = findBuffer;
    glGenTextures(2, names_);
  }
  // The pointers go before the base class tears down, so a lookup made from there finds no
  // drawable. gOtherDevice may point at a local of the test body, which is already gone by now.
  void TearDown() override {
    gPbufferDevice = nullptr;
    gOtherDevice = nullptr;
    TextureImageTest::TearDown();
  }
  // Every colour buffer's record gets the size, as the back end writes it.
  void pbufferSize(int32_t w, int32_t h) {
    for (DrawableBuffer& b : device_.buffers) {
      b.width = static_cast<uint32_t>(w);
      b.height = static_cast<uint32_t>(h);
    }
  }
  // The table entry is cast to the signature declared above, which the compiler cannot check
  // against the real procedure. Binding passes the handle as well as the device; releasing needs
  // only the device and the index.
  BOOL bind(int32_t index) { return reinterpret_cast<BindProc>(gc_->procs.bindTexImage)(gc_, &device_, kPbuffer, index); }
  BOOL release(int32_t index) { return reinterpret_cast<ReleaseProc>(gc_->procs.releaseTexImage)(gc_, &device_, index); }
  // Returns the object so that a test can read its fields directly; name 0 gives the target's
  // default object.
  TextureObject* bindTexture(GLenum target, GLuint name) {
    glBindTexture(target, name);
    return gcBoundTexture(gc_, gcTextureKindOfTarget(target));
  }

  DrawableDevice device_ = {};
  RenderTextureRecord description_ = {};
  GLuint names_[2] = {};
};

// Each case binds buffer 2 to a fresh texture, so nothing in the levels can come from an earlier
// case.
TEST_F(DrawableImageTest, TheColourBufferGivesTheTextureItsLevels) {
  struct Size {
    int32_t w, h;
  };
  const struct {
    const char* what;
    GLenum target;
    uint8_t mipmap;
    int32_t width, height;
    int32_t faces;
    // Level 0 first. Each side halves, rounding down but not below 1, until both are 1: 3 x 5
    // gives 1 x 2 and then 1 x 1.
    std::vector<Size> levels;
  } cases[] = {
      {"mipmapped 8 x 2", GL_TEXTURE_2D, 1, 8, 2, 1, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
      {"plain 8 x 2", GL_TEXTURE_2D, 0, 8, 2, 1, {{8, 2}}},
      {"mipmapped 3 x 5", GL_TEXTURE_2D, 1, 3, 5, 1, {{3, 5}, {1, 2}, {1, 1}}},
      {"mipmapped 1 x 1", GL_TEXTURE_2D, 1, 1, 1, 1, {{1, 1}}},
      {"an empty buffer counts as 1 x 1", GL_TEXTURE_2D, 1, 0, 0, 1, {{1, 1}}},
      {"1D mipmapped 16", GL_TEXTURE_1D, 1, 16, 1, 1, {{16, 1}, {8, 1}, {4, 1}, {2, 1}, {1, 1}}},
      {"cube mipmapped 4 x 4", GL_TEXTURE_CUBE_MAP, 1, 4, 4, 6, {{4, 4}, {2, 2}, {1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    description_.target = c.target;
    description_.mipmap = c.mipmap;
    pbufferSize(c.width, c.height);
    GLuint name = 0;
    glGenTextures(1, &name);
    TextureObject* t = bindTexture(c.target, name);
    // The same texture also goes on unit 5, then unit 0 becomes active again. The bind acts
    // through unit 0, yet unit 5 must be told about the new image.
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(c.target, name);
    glActiveTexture(GL_TEXTURE0);
    // Cleared after the glBindTexture calls, so the unit bits read below come from the pbuffer
    // bind alone.
    clearDirty();
    gImages.bindImages = 0;
    const uint32_t stamp = t->changeStamp;
    // Set by hand so that the checks below prove the bind drops a cached completeness result. The
    // back-end storage mark on the next line is planted for the same reason.
    t->flags |= kTextureCompletenessKnown | kTextureComplete;
    t->levels[0][0].storageFromBackEnd = 1;

    ASSERT_TRUE(bind(2));
    EXPECT_EQ(t->pbufferLevels, static_cast<int32_t>(c.levels.size()));
    EXPECT_EQ(t->imageFaces, c.faces);
    for (int32_t f = 0; f < c.faces; ++f) {
      for (size_t i = 0; i < c.levels.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "face " << f << " level " << i);
        const TextureLevel& l = t->levels[f][i];
        EXPECT_EQ(l.width, c.levels[i].w);
        EXPECT_EQ(l.height, c.levels[i].h);
        EXPECT_EQ(l.depth, 1);
        EXPECT_EQ(l.internalFormat, static_cast<uint32_t>(GL_RGBA));
        EXPECT_EQ(l.baseFormat, static_cast<uint32_t>(GL_RGBA));
        ASSERT_NE(l.formatInfo, nullptr);
        EXPECT_EQ(l.formatInfo->id, 69u);
        EXPECT_NE(l.storage, nullptr);
        // Four bytes a texel: 8 x 2 takes 64 bytes and the 1 x 1 level takes 4.
        EXPECT_EQ(l.storageSize, 4 * c.levels[i].w * c.levels[i].h);
        EXPECT_EQ(l.storageFromBackEnd, 0);
        EXPECT_EQ(l.layerCount, 1);
        // The logarithm rounds down, so a width of 3 gives 1.
        EXPECT_EQ(l.log2Width, c.levels[i].w >= 16 ? 4 : c.levels[i].w >= 8 ? 3 : c.levels[i].w >= 4 ? 2 : c.levels[i].w >= 2 ? 1 : 0);
        // Start and end pairs for x, y and z with the end exclusive, so the whole level counts as
        // updated.
        const int32_t box[6] = {0, c.levels[i].w, 0, c.levels[i].h, 0, 1};
        for (int b = 0; b < 6; ++b) EXPECT_EQ(l.updateBox[b], box[b]) << "update box word " << b;
      }
      EXPECT_EQ(t->levels[f][c.levels.size()].width, 0) << "no level past the chain";
    }
    // The link is kept on both sides: the buffer's record holds the context and the texture's
    // name, and the texture holds the buffer index and the drawable's handle.
    EXPECT_EQ(device_.buffers[2].boundContext, reinterpret_cast<uintptr_t>(gc_));
    EXPECT_EQ(device_.buffers[2].boundTexture, name);
    EXPECT_EQ(t->pbufferBuffer, 2);
    EXPECT_EQ(t->pbufferDrawable, kPbuffer);
    EXPECT_EQ(gImages.bindImages, 1);
    EXPECT_EQ(gImages.lastDrawable, &device_);
    EXPECT_EQ(gImages.lastRecord, &device_.buffers[2]);
    EXPECT_EQ(gImages.lastTexture, t);
    // One step for the whole bind, however many faces and levels it set up: the cube case fills 18
    // images and still adds 1.
    EXPECT_EQ(t->changeStamp, stamp + 1);
    EXPECT_EQ(t->flags & (kTextureCompletenessKnown | kTextureComplete), 0u);
    EXPECT_NE(unitBits(0) & 0x2, 0u);
    EXPECT_NE(unitBits(5) & 0x2, 0u) << "every unit that binds the texture";
    EXPECT_EQ(unitBits(1) & 0x2, 0u);
    // Buffer 2 has to be free before the next case; otherwise that bind would first have to take
    // it away from this texture.
    ASSERT_TRUE(release(2));
    EXPECT_EQ(takeError(), 0u);
  }
}

// The chain starts at the bound colour buffer's own record and takes the
// description's format id; neither the drawable's size nor another buffer's
// record counts, and an id past the format table binds nothing.
TEST_F(DrawableImageTest, TheChainTakesTheBuffersSizeAndTheDescriptionsFormat) {
  const struct {
    const char* what;
    int32_t index;
    uint8_t mipmap;
    uint32_t formatId;
    bool bound;
    int32_t levels;
    int32_t width, height;  // level 0
    // Shows the format's texel size: 16 texels take 64 bytes in format 47 but 32 in format 14.
    int32_t bytes;          // level 0's storage
  } cases[] = {
      {"buffer 2 of 8 x 2, format 47", 2, 0, 47, true, 1, 8, 2, 64},
      {"mipmapped: 8 x 2 and three halvings", 2, 1, 47, true, 4, 8, 2, 64},
      {"buffer 0 of 4 x 4", 0, 0, 47, true, 1, 4, 4, 64},
      {"format 14 (16-bit luminance)", 2, 0, 14, true, 1, 8, 2, 32},
      {"format 112 is past the table", 2, 0, 112, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    description_.mipmap = c.mipmap;
    description_.formatId = c.formatId;
    device_.lastWidth = device_.lastHeight = 16;
    pbufferSize(8, 2);
    // Must follow pbufferSize, which writes every record. 4 x 4 and 8 x 2 both need 64 bytes, so
    // only the width and height tell which buffer was used.
    device_.buffers[0].width = device_.buffers[0].height = 4;
    GLuint name = 0;
    glGenTextures(1, &name);
    TextureObject* t = bindTexture(GL_TEXTURE_2D, name);
    gImages.bindImages = 0;
    ASSERT_EQ(bind(c.index), c.bound ? TRUE : FALSE);
    const TextureLevel& l = t->levels[0][0];
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.storageSize, c.bytes);
    EXPECT_EQ(gImages.bindImages, c.bound ? 1 : 0);
    // A refused bind must leave the record unbound. The zero is meaningful because each earlier
    // case released its buffer.
    EXPECT_EQ(device_.buffers[c.index].boundContext, c.bound ? reinterpret_cast<uintptr_t>(gc_) : 0u);
    if (c.bound) {
      EXPECT_EQ(t->pbufferLevels, c.levels);
      ASSERT_NE(l.formatInfo, nullptr);
      EXPECT_EQ(l.formatInfo->id, c.formatId);
      // The internal format comes from the description separately from the format id, so even the
      // luminance case reports GL_RGBA.
      EXPECT_EQ(l.internalFormat, static_cast<uint32_t>(GL_RGBA));
      EXPECT_EQ(t->levels[0][c.levels].width, 0) << "no level past the chain";
      EXPECT_TRUE(release(c.index));
    }
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(DrawableImageTest, OtherTargetsAndDrawablesAreRefused) {
  bindTexture(GL_TEXTURE_2D, names_[0]);
  description_.target = GL_TEXTURE_3D;
  EXPECT_FALSE(bind(0));
  description_.target = GL_TEXTURE_RECTANGLE;
  EXPECT_FALSE(bind(0));
  // The target is made valid again first, so that the window kind is the only reason left to
  // refuse.
  description_.target = GL_TEXTURE_2D;
  device_.kind = kDrawableWindow;
  EXPECT_FALSE(bind(0));
  EXPECT_EQ(device_.buffers[0].boundContext, 0u);
  EXPECT_EQ(gImages.bindImages, 0);
  EXPECT_EQ(object(names_[0])->levels[0][0].width, 0);
}

// Valid indices run from 0 to 12. The refused releases come while buffer 12 is bound and must
// leave it bound, since release(12) still succeeds after them.
TEST_F(DrawableImageTest, BufferIndicesOutsideTheDrawableAreRefused) {
  bindTexture(GL_TEXTURE_2D, names_[0]);
  EXPECT_FALSE(bind(-1));
  EXPECT_FALSE(bind(13));
  EXPECT_TRUE(bind(12));
  EXPECT_FALSE(release(-1));
  EXPECT_FALSE(release(13));
  EXPECT_TRUE(release(12));
  EXPECT_EQ(gImages.bindImages, 1);
}

TEST_F(DrawableImageTest, BindingTheSameBufferAgainChangesNothing) {
  TextureObject* t = bindTexture(GL_TEXTURE_2D, names_[0]);
  ASSERT_TRUE(bind(1));
  const uint32_t stamp = t->changeStamp;
  // An unchanged pointer shows that the second bind did not replace the level's storage.
  const uint8_t* storage = t->levels[0][0].storage;
  ASSERT_TRUE(bind(1));
  EXPECT_EQ(gImages.bindImages, 1);
  EXPECT_EQ(t->changeStamp, stamp);
  EXPECT_EQ(t->levels[0][0].storage, storage);
}

TEST_F(DrawableImageTest, ReleasingEmptiesTheLevelsAndKeepsTheirFormats) {
  description_.mipmap = 1;
  TextureObject* t = bindTexture(GL_TEXTURE_2D, names_[0]);
  ASSERT_TRUE(bind(0));
  // Read after the bind, so the difference of 1 checked below belongs to the release alone.
  const uint32_t generation = t->levels[0][1].generation;
  clearDirty();
  EXPECT_TRUE(release(0));
  // The mipmapped 8 x 2 buffer gave four levels: 8 x 2, 4 x 1, 2 x 1 and 1 x 1. All of them must
  // be emptied, not just level 0.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TextureLevel& l = t->levels[0][i];
    EXPECT_EQ(l.width, 0);
    EXPECT_EQ(l.height, 0);
    EXPECT_EQ(l.innerWidth, 0);
    EXPECT_EQ(l.log2Width, 0);
    EXPECT_EQ(l.updateBox[1], 0);
    EXPECT_EQ(l.storage, nullptr);
    EXPECT_EQ(l.storageSize, 0);
    EXPECT_EQ(l.internalFormat, static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(l.formatInfo, &textureFormatTable[69]);
  }
  EXPECT_EQ(t->levels[0][1].generation, generation + 1);
  EXPECT_EQ(t->pbufferBuffer, -1);
  EXPECT_EQ(t->pbufferDrawable, nullptr);
  EXPECT_EQ(device_.buffers[0].boundContext, 0u);
  EXPECT_EQ(device_.buffers[0].boundTexture, 0u);
  // The back end is told once for the texture, not once for each of the four levels.
  EXPECT_EQ(gImages.releaseImages, 1);
  EXPECT_EQ(gImages.lastTexture, t);
  EXPECT_NE(unitBits(0) & 0x2, 0u) << "the unit's image-changed bit";
  // Nothing bound any more.
  EXPECT_FALSE(release(0));
  // The refused second release did not reach the back end.
  EXPECT_EQ(gImages.releaseImages, 1);
}

// Binding sets up and releasing empties only the levels of the buffer's
// chain: a level the application specified past it keeps its image.
TEST_F(DrawableImageTest, ALevelPastTheBuffersChainKeepsItsImage) {
  TextureObject* t = bindTexture(GL_TEXTURE_2D, names_[0]);
  // Two RGBA texels. Byte 4, value 5, is the red of the second one, and the last check looks for
  // it in the kept storage.
  const uint8_t texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  zticd::glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  ASSERT_EQ(takeError(), 0u);
  ASSERT_TRUE(bind(0));  // not mipmapped: level 0 alone
  EXPECT_EQ(t->pbufferLevels, 1);
  EXPECT_EQ(t->levels[0][1].width, 2);
  EXPECT_TRUE(release(0));
  EXPECT_EQ(t->levels[0][0].width, 0);
  EXPECT_EQ(t->levels[0][1].width, 2);
  EXPECT_EQ(t->levels[0][1].height, 1);
  ASSERT_NE(t->levels[0][1].storage, nullptr);
  EXPECT_EQ(t->levels[0][1].storage[4], 5);
}

TEST_F(DrawableImageTest, ReleaseFindsTheDefaultTextureAndForgetsAMissingOne) {
  // The default object of the target (name 0).
  TextureObject* def = bindTexture(GL_TEXTURE_2D, 0);
  ASSERT_TRUE(bind(3));
  // Zero is also what an unbound record holds, so the context word, not the name, tells whether
  // the buffer is bound: the release below still succeeds.
  EXPECT_EQ(device_.buffers[3].boundTexture, 0u);
  EXPECT_TRUE(release(3));
  EXPECT_EQ(def->levels[0][0].width, 0);
  EXPECT_EQ(def->pbufferBuffer, -1);
  // A name that no longer has an object: only the context word goes.
  device_.buffers[4].boundContext = reinterpret_cast<uintptr_t>(gc_);
  // No object has this name in the test, so the lookup by name fails while the record still claims
  // a binding.
  device_.buffers[4].boundTexture = 999;
  EXPECT_TRUE(release(4));
  EXPECT_EQ(device_.buffers[4].boundContext, 0u);
  EXPECT_EQ(device_.buffers[4].boundTexture, 999u);
  // The one call belongs to release(3); with no texture object to empty, release(4) makes none.
  EXPECT_EQ(gImages.releaseImages, 1);
}

TEST_F(DrawableImageTest, ABufferMovesFromOneTextureToAnother) {
  TextureObject* first = bindTexture(GL_TEXTURE_2D, names_[0]);
  ASSERT_TRUE(bind(0));
  TextureObject* second = bindTexture(GL_TEXTURE_2D, names_[1]);
  ASSERT_TRUE(bind(0));
  EXPECT_EQ(first->levels[0][0].width, 0) << "the first texture gave the image back";
  EXPECT_EQ(first->pbufferDrawable, nullptr);
  EXPECT_EQ(second->levels[0][0].width, 8);
  EXPECT_EQ(second->pbufferBuffer, 0);
  EXPECT_EQ(device_.buffers[0].boundTexture, names_[1]);
  EXPECT_EQ(gImages.bindImages, 2);
  // The first texture gives the image back, and the second is emptied
  // before it takes the buffer.
  EXPECT_EQ(gImages.releaseImages, 2);
  EXPECT_EQ(gImages.released, (std::vector<const TextureObject*>{first, second}));

  // The same texture takes another buffer of the drawable: the first buffer
  // no longer names it.
  ASSERT_TRUE(bind(6));
  // Taking buffer 6 clears both words of buffer 0's record, which is why release(0) is refused at
  // the end while the texture keeps its new image.
  EXPECT_EQ(device_.buffers[0].boundContext, 0u);
  EXPECT_EQ(device_.buffers[0].boundTexture, 0u);
  EXPECT_EQ(device_.buffers[6].boundTexture, names_[1]);
  EXPECT_EQ(second->pbufferBuffer, 6);
  EXPECT_EQ(second->levels[0][0].width, 8);
  EXPECT_FALSE(release(0));
}

TEST_F(DrawableImageTest, ATextureTakingAnotherDrawablesBufferGivesTheFirstBack) {
  // Copied before anything is bound, so its records start unbound. The copied backEndBlock pointer
  // makes both drawables share description_.
  DrawableDevice other = device_;
  gOtherDevice = &other;
  TextureObject* t = bindTexture(GL_TEXTURE_2D, names_[0]);
  ASSERT_TRUE(bind(1));
  // A size unlike the first drawable's 8 x 2, so the level's width of 4 proves that the second
  // drawable's record was read.
  other.buffers[1].width = 4;
  other.buffers[1].height = 4;
  // Called directly because the bind() helper always passes device_ and kPbuffer.
  ASSERT_TRUE(reinterpret_cast<BindProc>(gc_->procs.bindTexImage)(gc_, &other, kOtherPbuffer, 1));
  EXPECT_EQ(device_.buffers[1].boundContext, 0u) << "the first drawable's buffer no longer names the texture";
  EXPECT_EQ(device_.buffers[1].boundTexture, 0u);
  EXPECT_EQ(other.buffers[1].boundTexture, names_[0]);
  EXPECT_EQ(t->pbufferDrawable, kOtherPbuffer);
  EXPECT_EQ(t->levels[0][0].width, 4);
  EXPECT_EQ(gImages.releaseImages, 1);
  // Binding the same buffer of the same drawable again gives nothing back.
  other.buffers[1].boundContext = 0;
  // The record no longer says that it is bound, but the texture still names this drawable and
  // index. The bind must see that it would be giving back its own buffer, and so the release count
  // stays at 1.
  ASSERT_TRUE(reinterpret_cast<BindProc>(gc_->procs.bindTexImage)(gc_, &other, kOtherPbuffer, 1));
  EXPECT_EQ(gImages.releaseImages, 1);
  EXPECT_EQ(t->levels[0][0].width, 4);
}

TEST_F(DrawableImageTest, ARequestedMipmapIsGeneratedOnceWhenTheTextureAsks) {
  const struct {
    const char* what;
    GLenum target;
    uint32_t face;
    bool generate;
    int32_t calls;
    // The face as an index from 0, counted from GL_TEXTURE_CUBE_MAP_POSITIVE_X: -X is 1 and -Z is
    // 5. With no call expected it stays at -1.
    int32_t face0;
  } cases[] = {
      {"2D with generation", GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP_POSITIVE_X, true, 1, 0},
      {"2D without", GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP_POSITIVE_X, false, 0, -1},
      {"cube face -X", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, true, 1, 1},
      {"cube face -Z", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, true, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gMipmapHook = {0, -1};
    gc_->hw.texImageHook = recordMipmapHook;
    description_.target = c.target;
    description_.face = c.face;
    // Set again for each case because a bind that generates clears it.
    description_.mipmapRequest = 1;
    pbufferSize(4, 4);
    GLuint name = 0;
    glGenTextures(1, &name);
    bindTexture(c.target, name);
    glTexParameteri(c.target, GL_GENERATE_MIPMAP, c.generate ? GL_TRUE : GL_FALSE);
    ASSERT_TRUE(bind(0));
    EXPECT_EQ(gMipmapHook.calls, c.calls);
    EXPECT_EQ(gMipmapHook.face, c.face0);
    // The request is used up only when the texture has generation switched on; otherwise it stays
    // pending in the description.
    EXPECT_EQ(description_.mipmapRequest, c.generate ? 0 : 1);
    ASSERT_TRUE(release(0));
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(DrawableImageTest, DeletingTheTextureGivesTheBufferBack) {
  TextureObject* t = bindTexture(GL_TEXTURE_2D, names_[0]);
  ASSERT_TRUE(bind(1));
  EXPECT_NE(t->levels[0][0].storage, nullptr);
  // From here on only the buffer's record and the counters are read, because t may point at a
  // destroyed object.
  glDeleteTextures(1, &names_[0]);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(device_.buffers[1].boundContext, 0u);
  EXPECT_EQ(device_.buffers[1].boundTexture, 0u);
  EXPECT_EQ(gImages.releaseImages, 1);
  EXPECT_FALSE(release(1));
}

}  // namespace
}  // namespace zticd_test
