// Texture images compiled into display lists through the driver's GL entry
// stubs: which targets a list records, runs at once or refuses, the
// argument checks made at compile time, the packed image copies and
// compressed blocks the nodes hold, and what a called list defines.
#include <gtest/gtest.h>

#include <vector>

#include "bridges/opengl/dlist/dl_code_words.h"
#include "bridges/opengl/immediate/immediate_test_support.h"
#include "dispatch/gl_extension_table.h"
#include "dlist/dl_execute.h"
#include "dlist/dl_lists.h"
#include "dlist/dl_playback.h"
#include "glcore/name_table.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Each test compiles one or more GL commands into a display list, then reads the list's raw bytes
// or calls the list and queries GL state. A node starts with a pointer taken from dlExecuteTable,
// followed by the command's arguments as 4-byte words and, for image commands, a copy of the
// image; this constant is the size of that leading pointer, so the fields begin at p + kPtr. The
// fixture's compile() records into list 1 and returns its code, which the tests decode with
// dlCodePointer and dlCodeWord. Errors are read straight from the context's errorLatch, so a test
// must zero the latch after a step that may raise one, or the next check sees the old error.
constexpr size_t kPtr = sizeof(void*);

// Sets an extension's enabled byte for one scope.
class ExtensionSwitch {
 public:
  // The old byte is saved in the initialiser list, before the body overwrites it, so the
  // destructor can put it back even when an ASSERT leaves the test early. The table is global, and
  // a value left changed would reach later tests.
  ExtensionSwitch(int id, uint8_t on) : id_(id), was_(gcExtensionTable[id].enabled) { gcExtensionTable[id].enabled = on; }
  ~ExtensionSwitch() { gcExtensionTable[id_].enabled = was_; }

 private:
  int id_;
  uint8_t was_;
};

// Supplies the current context and the helpers that turn a recorded command into bytes and words.
// The tests share the habit of compiling into list 1 and clearing errorLatch by hand between
// steps.
class DlSaveTexturesTest : public ImmediateTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run before current() is asked for the context. Zeroing the latch lets
    // a test expect 0 without first clearing it.
    ImmediateTest::SetUp();
    gc_ = current();
    ASSERT_NE(gc_, nullptr);
    gc_->errorLatch = 0;
    // With pack alignment 1, glGetTexImage writes rows without padding at any width, so a readback
    // compares directly with a tightly packed vector.
    zticd::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }
  // The lookup result is dereferenced unchecked, so the name must belong to an existing list. The
  // code pointer itself is null for a list that recorded nothing, and the tests use that as the
  // sign that no node was added.
  const uint8_t* code(GLuint name) { return dlLookupList(gc_->names[kNamesLists], name)->code; }
  // Reads n consecutive words starting at a byte address, which callers give as p + kPtr plus 4
  // for each field skipped.
  static std::vector<uint32_t> words(const uint8_t* at, int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(dlCodeWord(at + 4 * i));
    return v;
  }
  static std::vector<uint8_t> bytes(const uint8_t* at, size_t n) { return std::vector<uint8_t>(at, at + n); }
  // Every call redefines list 1, so a pointer returned earlier refers to replaced contents and
  // must not be read after the next compile(). The command runs between glNewList and glEndList,
  // under whatever unpack state and extension bytes are set at that moment. With
  // GL_COMPILE_AND_EXECUTE it can also change texture state right away.
  template <typename F>
  const uint8_t* compile(F command, GLenum mode = GL_COMPILE) {
    zticd::glNewList(1, mode);
    command();
    zticd::glEndList();
    return code(1);
  }
  GLint levelParameter(GLenum target, GLenum pname) {
    // Starting from -1 makes a query that writes nothing differ from a real size, including the 0
    // of an undefined level.
    GLint v = -1;
    zticd::glGetTexLevelParameteriv(target, 0, pname, &v);
    return v;
  }
  GlContext* gc_ = nullptr;
};

TEST_F(DlSaveTexturesTest, NodesHoldTheCommandsWordsAndTheImageArea) {
  std::vector<uint8_t> image(256, 7);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // One command with the node it should produce: opcode is the index into dlExecuteTable, and
  // fields are the words right after the pointer. For uncompressed images the last field is the
  // byte length of the copied image, rounded up to a multiple of 4. A 10-pixel bitmap needs 2
  // bytes and takes 4; three RGB pixels need 9 and take 12.
  struct Case {
    const char* what;
    void (*record)(const uint8_t*);
    uint16_t opcode;
    std::vector<uint32_t> fields;
    uint32_t area;  // bytes after the words
  };
  const Case cases[] = {
      {"1D", [](const uint8_t* p) { zticd::glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); },
       50, {GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, 16}, 16},
      {"1D bitmap of width 10",
       [](const uint8_t* p) { zticd::glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 10, 0, GL_COLOR_INDEX, GL_BITMAP, p); },
       50, {GL_TEXTURE_1D, 0, GL_RGBA, 10, 0, GL_COLOR_INDEX, GL_BITMAP, 4}, 4},
      {"2D 4 x 4 RGB",
       [](const uint8_t* p) { zticd::glTexImage2D(GL_TEXTURE_2D, 1, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, p); },
       51, {GL_TEXTURE_2D, 1, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, 48}, 48},
      {"3D 4-4-4-4",
       [](const uint8_t* p) {
         // 2 x 2 x 2 texels of one 16-bit element each make 16 bytes.
         zticd::glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, p);
       },
       155, {GL_TEXTURE_3D, 0, GL_RGBA, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16}, 16},
      {"sub 1D", [](const uint8_t* p) { zticd::glTexSubImage1D(GL_TEXTURE_1D, 0, 1, 3, GL_RGB, GL_UNSIGNED_BYTE, p); },
       134, {GL_TEXTURE_1D, 0, 1, 3, GL_RGB, GL_UNSIGNED_BYTE, 12}, 12},
      {"sub 2D",
       [](const uint8_t* p) { zticd::glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 2, 3, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, p); },
       135, {GL_TEXTURE_2D, 0, 1, 2, 3, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 4}, 4},
      {"sub 3D",
       [](const uint8_t* p) {
         // One alpha float in each of two slices gives 8 bytes. The offsets 0, 1, 1 come before
         // the sizes 1, 1, 2 in the words.
         zticd::glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 1, 1, 1, 1, 2, GL_ALPHA, GL_FLOAT, p);
       },
       156, {GL_TEXTURE_3D, 0, 0, 1, 1, 1, 1, 2, GL_ALPHA, GL_FLOAT, 8}, 8},
      {"copy 1D", [](const uint8_t*) { zticd::glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 1, 2, 8, 0); }, 129,
       {GL_TEXTURE_1D, 0, GL_RGB, 1, 2, 8, 0}, 0},
      {"copy 2D", [](const uint8_t*) { zticd::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 8, 4, 0); }, 130,
       {GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 8, 4, 0}, 0},
      {"copy sub 1D", [](const uint8_t*) { zticd::glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 3, 1, 2, 8); }, 131,
       {GL_TEXTURE_1D, 0, 3, 1, 2, 8}, 0},
      {"copy sub 2D", [](const uint8_t*) { zticd::glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 3, 4, 1, 2, 8, 4); }, 132,
       {GL_TEXTURE_2D, 0, 3, 4, 1, 2, 8, 4}, 0},
      {"copy sub 3D", [](const uint8_t*) { zticd::glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 3, 4, 5, 1, 2, 8, 4); }, 157,
       {GL_TEXTURE_3D, 0, 3, 4, 5, 1, 2, 8, 4}, 0},
      {"compressed DXT1 5 x 5",
       [](const uint8_t* p) {
         // Blocks cover 4 x 4 texels, so 5 x 5 rounds up to 2 x 2 blocks of 8 bytes, 32 in all.
         // The last word here is the imageSize argument itself.
         zticd::glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 32, p);
       },
       168, {GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 32}, 32},
      {"compressed sub DXT5 4 x 8",
       [](const uint8_t* p) {
         // 4 x 8 texels are 1 x 2 blocks of 16 bytes, again 32.
         zticd::glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 8, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32, p);
       },
       171, {GL_TEXTURE_2D, 0, 4, 0, 4, 8, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t* p = compile([&] { c.record(image.data()); });
    gc_->errorLatch = 0;  // the compile-time check of an unset texture may object
    // A null code pointer means nothing was recorded, and the reads below would then go through
    // it, so this has to stop the test.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.opcode]);
    EXPECT_EQ(words(p + kPtr, static_cast<int>(c.fields.size())), c.fields);
    // The terminator must follow the payload directly. For the 2D case that is nine words and 48
    // bytes, so 36 + 48 = 84 bytes past the pointer.
    EXPECT_EQ(dlCodePointer(p + kPtr + 4 * c.fields.size() + c.area), dlTerminator());
    // The replay steps over exactly this payload: the command after it runs.
    zticd::glLineWidth(1);
    zticd::glNewList(2, GL_COMPILE);
    // List 2 is compiled in GL_COMPILE mode, so the width stays 1 until the call. A result of 7
    // therefore shows that the replay reached the node after the texture command; a wrong step
    // size would land inside the payload or beyond it.
    c.record(image.data());
    zticd::glLineWidth(7);
    zticd::glEndList();
    zticd::glCallList(2);
    GLfloat width = 0;
    zticd::glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 7.0f);
    // The replayed command may fail too, for example a sub-image of a level that was never
    // defined. This test is about node layout, so the error is dropped before the next case.
    gc_->errorLatch = 0;
  }
}

TEST_F(DlSaveTexturesTest, ImagesArePackedFromTheUnpackStateOfCompileTime) {
  // 4 x 4 RGB bytes in rows of 6 pixels (alignment 4: 20 bytes a row),
  // starting at row 1: the node holds 48 bytes, the 4 x 4 pixels.
  std::vector<uint8_t> client(128);
  // Each byte holds its own offset, so an expected value names the client address it was read
  // from.
  for (size_t i = 0; i < client.size(); ++i) client[i] = static_cast<uint8_t>(i);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Six RGB pixels are 18 bytes, which alignment 4 pads to 20. Skipping one row puts the first
  // pixel at byte 20.
  zticd::glPixelStorei(GL_UNPACK_ROW_LENGTH, 6);
  zticd::glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
  const uint8_t* p = compile([&] {
    zticd::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, client.data());
  });
  EXPECT_EQ(gc_->errorLatch, 0u);
  std::vector<uint8_t> want;
  // Row r contributes bytes 20r to 20r + 11, so the expected image runs from 20 to 91 with the 8
  // bytes between rows left out.
  for (int row = 1; row <= 4; ++row)
    for (int k = 0; k < 12; ++k) want.push_back(static_cast<uint8_t>(20 * row + k));
  // Nine words precede the image of a 2D node: 9 * 4 = 36.
  EXPECT_EQ(bytes(p + kPtr + 36, 48), want);

  // The list defines the level with those pixels whatever the unpack state
  // and the client memory are when it runs.
  std::fill(client.begin(), client.end(), 0);
  // If the replay applied the unpack state to the stored pixels, this alignment, the skipped rows
  // and the row length of 6 still in force would shift them.
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  zticd::glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
  zticd::glCallList(1);
  EXPECT_EQ(gc_->errorLatch, 0u);
  std::vector<uint8_t> back(48, 0);
  zticd::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, want);

  // A sub-image, and a 3D image of a packed type copied as 16-bit elements.
  const uint8_t sub[3] = {200, 201, 202};
  // The 3-byte source has no spare rows or padding, so the earlier row length and skip must be
  // gone before it is read.
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  zticd::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  zticd::glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  compile([&] { zticd::glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 3, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, sub); });
  zticd::glCallList(1);
  zticd::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  // Texel (2, 3) of a 4-wide RGB image starts at 3 * (3 * 4 + 2) = 42. Bytes 42 to 44 change, and
  // the remaining pixels must still be those of the first list.
  want[3 * (3 * 4 + 2)] = 200, want[3 * (3 * 4 + 2) + 1] = 201, want[3 * (3 * 4 + 2) + 2] = 202;
  EXPECT_EQ(back, want);
  // Swapping is applied while the image is copied into the node. 0x1234 lies in little-endian
  // client memory as 34 12 and must appear in the node as 12 34.
  zticd::glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
  const uint16_t texels[2] = {0x1234, 0xABCD};
  p = compile([&] {
    zticd::glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 2, 1, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, texels);
  });
  // Turned off only after the compile, since the copy has already been made by then.
  zticd::glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  // Seven words (target, level, internal format, three sizes, border) take 28 bytes, so format,
  // type and length start there and the image starts at 40. Two 16-bit texels give the length 4.
  EXPECT_EQ(words(p + kPtr + 28, 3), (std::vector<uint32_t>{GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4}));
  EXPECT_EQ(bytes(p + kPtr + 40, 4), (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD}));
  EXPECT_EQ(gc_->errorLatch, 0u);
}

TEST_F(DlSaveTexturesTest, TargetsAreRecordedRunAtOnceOrRefused) {
  const uint8_t image[64] = {};
  // A proxy runs at once in GL_COMPILE mode and adds no node.
  const uint8_t* p = compile(
      [&] { zticd::glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image); });
  EXPECT_EQ(p, nullptr);
  // No list has been called, so a width of 8 can only come from the command having run during
  // compilation.
  EXPECT_EQ(levelParameter(GL_PROXY_TEXTURE_2D, GL_TEXTURE_WIDTH), 8);
  // In GL_COMPILE_AND_EXECUTE mode it runs once and is recorded.
  p = compile([&] { zticd::glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image); },
              GL_COMPILE_AND_EXECUTE);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(dlCodeWord(p + kPtr), static_cast<uint32_t>(GL_PROXY_TEXTURE_2D));
  // The width is 2 before any glCallList, which shows the immediate run; the node checked above
  // shows the recording.
  EXPECT_EQ(levelParameter(GL_PROXY_TEXTURE_2D, GL_TEXTURE_WIDTH), 2);

  p = compile([&] { zticd::glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, image); });
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(levelParameter(GL_PROXY_TEXTURE_1D, GL_TEXTURE_WIDTH), 16);
  // A null image is recorded with an image area of zeros.
  p = compile([&] { zticd::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); });
  // Word 8 is the image length: 2 x 1 RGBA texels at 4 bytes each.
  EXPECT_EQ(dlCodeWord(p + kPtr + 32), 8u);
  EXPECT_EQ(bytes(p + kPtr + 36, 8), std::vector<uint8_t>(8, 0));

  // A rectangle texture cannot be recorded; a cube face only while a
  // cube-map extension is on.
  p = compile([&] {
    zticd::glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
  });
  // Entry 2 is the GL_INVALID_ENUM node, recorded in place of the command so that the error is
  // raised when the list is called.
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[2]);
  {
    // The switch must cover the compile, because the target is judged at that point.
    ExtensionSwitch arb(kExt_GL_ARB_texture_cube_map, 1);
    p = compile([&] {
      zticd::glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    });
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[51]);
  }
  {
    // Either extension is enough to allow cube faces, so both have to be off for the refusal.
    ExtensionSwitch arb(kExt_GL_ARB_texture_cube_map, 0), ext(kExt_GL_EXT_texture_cube_map, 0);
    p = compile([&] {
      zticd::glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    });
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[2]);
    // The copy commands test their targets too, so a face is refused there in the same way.
    p = compile([&] { zticd::glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 0, 0, 0, 0, 1, 1); });
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[2]);
  }
  // A 2D target is refused for a 1D command even though it is a valid target elsewhere.
  p = compile([&] { zticd::glTexSubImage1D(GL_TEXTURE_2D, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, image); });
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[2]);
  p = compile([&] { zticd::glCopyTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA, 0, 0, 1, 0); });
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[2]) << "a copy has no proxy target";
  // The refusals above were compiled with GL_COMPILE and stored as nodes, so none of them has
  // reached the latch.
  EXPECT_EQ(gc_->errorLatch, 0u);
}

TEST_F(DlSaveTexturesTest, CompileTimeChecksRaiseTheirErrorAndTheCommandIsStillRecorded) {
  const uint8_t image[64] = {};
  // Level 99 is out of range, yet the real 2D node is recorded. The error therefore shows twice:
  // now from the compile-time check, and again from the command itself on the call.
  const uint8_t* p = compile(
      [&] { zticd::glTexImage2D(GL_TEXTURE_2D, 99, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image); });
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_VALUE));
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[51]);
  gc_->errorLatch = 0;
  zticd::glCallList(1);
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_VALUE)) << "raised again when the list runs";
  gc_->errorLatch = 0;

  // A negative size is recorded without image data.
  p = compile([&] { zticd::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, -2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image); });
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_VALUE));
  // With a length of 0 there is no image area, so the terminator sits right after the nine words,
  // at offset 36.
  EXPECT_EQ(dlCodeWord(p + kPtr + 32), 0u);
  EXPECT_EQ(dlCodePointer(p + kPtr + 36), dlTerminator());
  gc_->errorLatch = 0;

  // A copied sub-image's level is checked first, in both modes, and then
  // nothing is recorded or run.
  for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
    // Unlike the image commands above, a bad level here leaves the list empty. The error is raised
    // once, at compile time.
    p = compile([] { zticd::glCopyTexSubImage2D(GL_TEXTURE_2D, -1, 0, 0, 0, 0, 1, 1); }, mode);
    EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_VALUE));
    EXPECT_EQ(p, nullptr);
    gc_->errorLatch = 0;
  }
}

TEST_F(DlSaveTexturesTest, DepthCopiesFollowTheDepthAndStencilFormatSwitches) {
  // Off for the whole test. The two kinds of refusal below differ in when they report: a depth
  // format leaves the latch at 0 and stores an error node, while a combined depth and stencil
  // format sets the latch and stores nothing.
  ExtensionSwitch depth(kExt_GL_ARB_depth_texture, 0);
  const uint8_t* p = compile([] { zticd::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 0, 0, 4, 4, 0); });
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[3]) << "a GL_INVALID_OPERATION node";
  p = compile([] { zticd::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 0, 0, 4, 4, 0); });
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(p, nullptr) << "raised at once, nothing recorded";
  gc_->errorLatch = 0;
  p = compile([] { zticd::glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_DEPTH_STENCIL, 0, 0, 4, 0); });
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(p, nullptr);
  gc_->errorLatch = 0;
}

TEST_F(DlSaveTexturesTest, ThreeDimensionalFormatsAreCheckedAsTheFiltersAre) {
  // Large enough for the widest pair below: 8 texels of four half floats are 64 bytes.
  const uint8_t image[64] = {};
  struct Case {
    GLenum format, type;
    int node;  // 2 GL_INVALID_ENUM, 3 GL_INVALID_OPERATION, 155 recorded
  };
  // A known format and type that do not go together give node 3, as GL_RGB does with the
  // four-component 4-4-4-4 type. Pairs with a format or type not accepted for 3D images give node
  // 2, and so does a bitmap with a format other than GL_COLOR_INDEX.
  const Case cases[] = {
      {GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, 3},   {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 155},
      {GL_DEPTH_COMPONENT, GL_FLOAT, 2},        {GL_RGBA, GL_HALF_FLOAT, 2},
      {GL_RGB, GL_BITMAP, 2},                   {GL_COLOR_INDEX, GL_BITMAP, 155},
      {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 2}, {GL_BGR, GL_UNSIGNED_BYTE_3_3_2, 155},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    SCOPED_TRACE(c.type);
    const uint8_t* p =
        compile([&] { zticd::glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 2, 2, 2, 0, c.format, c.type, image); });
    // A recorded command may also raise a compile-time error, for instance over its texture's
    // state. Only the choice of node matters here.
    gc_->errorLatch = 0;
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.node]);
    p = compile([&] { zticd::glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 1, 1, 1, c.format, c.type, image); });
    gc_->errorLatch = 0;
    // The sub-image must reach the same verdict. Its recorded form is entry 156 instead of 155,
    // while the error nodes are shared.
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.node == 155 ? 156 : c.node]);
  }
}

TEST_F(DlSaveTexturesTest, CompressedImagesAreCopiedAfterTheirBlockCheck) {
  // Both are held on so that the block formats are accepted and each refusal below comes from the
  // property its case names.
  ExtensionSwitch s3tc(kExt_GL_EXT_texture_compression_s3tc, 1), rgtc(kExt_GL_EXT_texture_compression_rgtc, 1);
  uint8_t blocks[64];
  // Values 100 to 163 are distinct and nonzero, so a shifted or zero-filled copy cannot match.
  for (int i = 0; i < 64; ++i) blocks[i] = static_cast<uint8_t>(i + 100);
  const uint8_t* p = compile(
      [&] { zticd::glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 32, blocks); });
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[168]);
  // Seven words come before the blocks: 7 * 4 = 28.
  EXPECT_EQ(bytes(p + kPtr + 28, 32), bytes(blocks, 32));
  struct Case {
    const char* what;
    void (*record)(const uint8_t*);
    int node;
  };
  // node is the dlExecuteTable entry expected in place of the command: 1 for GL_INVALID_VALUE, 2
  // for GL_INVALID_ENUM, 3 for GL_INVALID_OPERATION.
  const Case cases[] = {
      {"size 24 for 5 x 5",
       [](const uint8_t* b) {
         // 24 bytes are three 8-byte blocks, but 5 x 5 texels need four.
         zticd::glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 24, b);
       },
       1},
      {"a border",
       [](const uint8_t* b) {
         // 16 bytes is the right size for one DXT3 block, which leaves the border of 1 as the
         // reason for the refusal.
         zticd::glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 4, 1, 16, b);
       },
       1},
      {"not a block format",
       [](const uint8_t* b) { zticd::glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, 16, b); }, 2},
      {"sub-image of 16-byte blocks with an 8-byte size",
       [](const uint8_t* b) {
         // One 4 x 4 block of this format takes 16 bytes, so 8 is half a block.
         zticd::glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RG_RGTC2, 8, b);
       },
       1},
      {"sub-image not a block format",
       [](const uint8_t* b) { zticd::glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGB, 8, b); }, 2},
      {"1D", [](const uint8_t* b) { zticd::glCompressedTexImage1D(GL_TEXTURE_1D, 0, GL_COMPRESSED_RED_RGTC1, 4, 0, 8, b); },
       3},
      {"1D sub-image",
       [](const uint8_t* b) { zticd::glCompressedTexSubImage1D(GL_TEXTURE_1D, 0, 0, 4, GL_COMPRESSED_RED_RGTC1, 8, b); },
       3},
      {"3D",
       [](const uint8_t* b) {
         // The size is right for one 8-byte block, so it is the 3D form that is refused, as the 1D
         // form is.
         zticd::glCompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RED_RGTC1, 4, 4, 1, 0, 8, b);
       },
       3},
      {"3D sub-image",
       [](const uint8_t* b) {
         zticd::glCompressedTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 4, 4, 1, GL_COMPRESSED_RED_RGTC1, 8, b);
       },
       3},
  };
  // Indexed by node number; entry 0 only fills the place so that the numbers line up.
  const GLenum nodeError[4] = {0, GL_INVALID_VALUE, GL_INVALID_ENUM, GL_INVALID_OPERATION};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
      // The 1D and 3D refusals are checked in both modes; the others in GL_COMPILE alone.
      if (c.node != 3 && mode == GL_COMPILE_AND_EXECUTE) continue;
      p = compile([&] { c.record(blocks); }, mode);
      // Even in GL_COMPILE_AND_EXECUTE mode the refused 1D and 3D commands raise nothing while
      // compiling. The error waits in the node until the list is called.
      EXPECT_EQ(gc_->errorLatch, 0u);
      EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.node]);
      // An error node has no words or image, so the terminator follows its pointer directly.
      EXPECT_EQ(dlCodePointer(p + kPtr), dlTerminator());
      zticd::glCallList(1);
      EXPECT_EQ(gc_->errorLatch, nodeError[c.node]);
      gc_->errorLatch = 0;
    }
  }
  // In GL_COMPILE_AND_EXECUTE mode the image is defined at once and
  // recorded with its data, so that every replay defines it again.
  p = compile(
      [&] { zticd::glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 32, blocks); },
      GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 5);
  EXPECT_EQ(dlCodeWord(p + kPtr + 24), 32u);
  EXPECT_EQ(bytes(p + kPtr + 28, 32), bytes(blocks, 32));
  // Replacing the level with a 2 x 2 RGBA image makes the replay visible: width 5 and the DXT1
  // format can then come back only from the called list.
  zticd::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, blocks);
  zticd::glCallList(1);
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 5);
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
  EXPECT_EQ(gc_->errorLatch, 0u);
  // The refused 1D image defined nothing.
  EXPECT_EQ(levelParameter(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 0);
}


TEST_F(DlSaveTexturesTest, ACalledListGivesEachTextureCommandItsOwnFields) {
  std::vector<uint8_t> image(256);
  // Starting at 1 keeps the first texels apart from the zeroed levels used further down.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  ExtensionSwitch depth(kExt_GL_ARB_depth_texture, 1);
  // The images: each level's sizes and internal format after the list ran.
  struct Image {
    const char* what;
    void (*record)(const uint8_t*);
    GLenum target;
    std::vector<GLint> want;  // width, height, depth, internal format of level 1
  };
  const Image images[] = {
      {"1D", [](const uint8_t* p) { zticd::glTexImage1D(GL_TEXTURE_1D, 1, GL_RGB, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); },
       GL_TEXTURE_1D, {4, 1, 1, GL_RGB}},
      {"2D",
       [](const uint8_t* p) { zticd::glTexImage2D(GL_TEXTURE_2D, 1, GL_LUMINANCE, 4, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, p); },
       GL_TEXTURE_2D, {4, 2, 1, GL_LUMINANCE}},
      {"3D",
       [](const uint8_t* p) { zticd::glTexImage3D(GL_TEXTURE_3D, 1, GL_ALPHA, 4, 2, 8, 0, GL_ALPHA, GL_UNSIGNED_BYTE, p); },
       GL_TEXTURE_3D, {4, 2, 8, GL_ALPHA}},
      {"copy 1D", [](const uint8_t*) { zticd::glCopyTexImage1D(GL_TEXTURE_1D, 1, GL_LUMINANCE_ALPHA, 3, 5, 8, 0); },
       GL_TEXTURE_1D, {8, 1, 1, GL_LUMINANCE_ALPHA}},
      {"copy 2D", [](const uint8_t*) { zticd::glCopyTexImage2D(GL_TEXTURE_2D, 1, GL_RGB, 3, 5, 8, 4, 0); },
       GL_TEXTURE_2D, {8, 4, 1, GL_RGB}},
  };
  for (const Image& c : images) {
    SCOPED_TRACE(c.what);
    compile([&] { c.record(image.data()); });
    // Drops anything the compile-time check raised, so that the check after the call sees the
    // replay's errors alone.
    gc_->errorLatch = 0;
    zticd::glCallList(1);
    EXPECT_EQ(gc_->errorLatch, 0u);
    // Filled with -1 so that a query which writes nothing cannot pass for a size or a format.
    std::vector<GLint> got(4, -1);
    zticd::glGetTexLevelParameteriv(c.target, 1, GL_TEXTURE_WIDTH, &got[0]);
    zticd::glGetTexLevelParameteriv(c.target, 1, GL_TEXTURE_HEIGHT, &got[1]);
    zticd::glGetTexLevelParameteriv(c.target, 1, GL_TEXTURE_DEPTH, &got[2]);
    zticd::glGetTexLevelParameteriv(c.target, 1, GL_TEXTURE_INTERNAL_FORMAT, &got[3]);
    EXPECT_EQ(got, c.want);
    gc_->errorLatch = 0;
  }

  // The sub-images: the texels each one wrote into a zeroed 8 x 4 x 2
  // luminance level 0.
  const std::vector<uint8_t> zeros(64, 0);
  // Issued outside any list, so these levels exist at once. The sub-image and copy commands below
  // depend on them, hence the ASSERT that follows.
  zticd::glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE, 8, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, zeros.data());
  zticd::glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 8, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, zeros.data());
  zticd::glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE, 8, 4, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, zeros.data());
  ASSERT_EQ(gc_->errorLatch, 0u);
  const auto texels = [](GLenum target, int n) {
    // The 0xEE filler shows up if glGetTexImage writes too little; zeros would look like untouched
    // texels.
    std::vector<uint8_t> v(static_cast<size_t>(n), 0xEE);
    zticd::glGetTexImage(target, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, v.data());
    return v;
  };
  // Offset 5 and width 3 end exactly at the level's width of 8, so the first three image bytes
  // land in texels 5 to 7.
  compile([&] { zticd::glTexSubImage1D(GL_TEXTURE_1D, 0, 5, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, image.data()); });
  zticd::glCallList(1);
  EXPECT_EQ(texels(GL_TEXTURE_1D, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3}));
  compile([&] { zticd::glTexSubImage2D(GL_TEXTURE_2D, 0, 6, 1, 2, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, image.data()); });
  zticd::glCallList(1);
  std::vector<uint8_t> want2(32, 0);
  // The 2 x 3 block at (6, 1) fills columns 6 and 7 of rows 1 to 3. For y = 2 and x = 1 the index
  // is 3 * 8 + 7 = 31 and the value 2 * 2 + 1 + 1 = 6.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) want2[static_cast<size_t>((1 + y) * 8 + 6 + x)] = static_cast<uint8_t>(2 * y + x + 1);
  EXPECT_EQ(texels(GL_TEXTURE_2D, 32), want2);
  compile([&] {
    zticd::glTexSubImage3D(GL_TEXTURE_3D, 0, 7, 2, 1, 1, 2, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, image.data());
  });
  zticd::glCallList(1);
  std::vector<uint8_t> want3(64, 0);
  // One 8 x 4 slice is 32 texels, so slice 1 starts at 32. Column 7 of rows 2 and 3 gives the
  // indices 55 and 63.
  want3[32 + 2 * 8 + 7] = 1, want3[32 + 3 * 8 + 7] = 2;
  EXPECT_EQ(texels(GL_TEXTURE_3D, 64), want3);
  EXPECT_EQ(gc_->errorLatch, 0u);

  // The copied sub-images: offsets and sizes that fit the level only in
  // the order given (x and y lie outside it), so a field read from the
  // wrong word makes the command fail.
  struct Copy {
    const char* what;
    void (*record)();
  };
  // In the 2D case 5 + 3 reaches the width of 8 and 1 + 3 the height of 4, while the source origin
  // 9, 12 would overflow either one if taken as an offset.
  const Copy copies[] = {
      {"copy sub 1D", [] { zticd::glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 6, 9, 12, 2); }},
      {"copy sub 2D", [] { zticd::glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 5, 1, 9, 12, 3, 3); }},
      {"copy sub 3D", [] { zticd::glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 5, 1, 1, 9, 12, 3, 3); }},
  };
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.what);
    compile(c.record);
    // The target levels already exist, so the compile-time check has nothing to object to, and an
    // error after the call would come from the replay.
    EXPECT_EQ(gc_->errorLatch, 0u);
    zticd::glCallList(1);
    EXPECT_EQ(gc_->errorLatch, 0u);
    gc_->errorLatch = 0;
  }
}

}  // namespace
}  // namespace zticd_test
