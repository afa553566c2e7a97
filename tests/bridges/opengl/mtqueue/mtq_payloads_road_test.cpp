// Client memory handed to a queued call through opengl32: the packet that
// carries a copy (literal opcode, size, fields), the bytes copied, and that
// the program may overwrite its memory as soon as the call returns: array
// draws, indices, pixel uploads, buffer data, shader sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_state_support.h"
#include "mtqueue/mtq_packets.h"
#include "mtqueue/mtq_queue.h"
#include "queued_gl_fixture.h"

namespace {

using mtqtest::QueuedGlTest;
using zticd::mtqGet;

// Checks that GL calls queued for a render thread take their own copy of the caller's memory
// before they return. Most tests note the packet cursor and the payload cursor, make one call,
// then read the packet's fields at fixed offsets and see how far both cursors moved. Many then
// overwrite the caller's memory and read the result back through a query or a pixel, which shows
// the copy was used. The order matters: cursors are read right before the call under test, and
// checks of the queue's idle flag come before queries such as glGetError, which wait for the
// render thread themselves.
template <typename F>
F proc(const char* name) {
  // The lookup needs a current context and gives null for a name the GL lacks, so callers test the
  // result: core entry points with ASSERT_TRUE, optional ones with GTEST_SKIP. The step through
  // void* keeps compilers from warning about a cast between unlike function types.
  return reinterpret_cast<F>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

// Adds the payload side to the base fixture, whose cursor() follows the packets. A copy shows up
// as a packet field that points into the payload buffer plus a moved payload cursor.
class PayloadTest : public QueuedGlTest {
 protected:
  // The queue holds a pointer to the cursor, so it is dereferenced anew on each call. Read before
  // a GL call it is the address where that call's copy will start; read afterwards it shows how
  // much was taken.
  uint8_t* payloadCursor() const { return *queue()->payloadCursor; }
  // Draws in window coordinates on a black window.
  void windowSpace() {
    // glOrtho multiplies the current matrix, so the projection is reset first; otherwise a second
    // call would stack two projections. Modelview is left selected and at identity, so a vertex
    // such as (150, 150) keeps these coordinates.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 300, 0, 200, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

// Pixel uploads copy what the GL reads: up to the last pixel of the last
// row, rows at the aligned row length.
struct UploadCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A rowLength of 0 means rows are as long as the image is wide, here 3 pixels.
  GLint alignment, rowLength;
  // For the 3 x 2 RGB image this is one stride plus the 9 bytes of the last row, without that
  // row's padding. Alignment 4 gives 12 + 9 = 21, alignment 1 gives 9 + 9 = 18, and row length 5
  // at alignment 4 gives 16 + 9 = 25.
  size_t copied;  // bytes; the payload cursor moves by them rounded up to 8
};

class UploadTest : public PayloadTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadTest, TexImage2DCopiesTheBytesTheGlReadsAndTheProgramMayReuseThem) {
  const UploadCase& c = GetParam();
  // The pixel store is set before the cursors are read, so these two calls cannot shift the packet
  // offsets checked below.
  glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, c.rowLength);
  // The image is exactly as long as the bytes the GL may read, so a copy that included the last
  // row's padding would run past the end of the vector.
  std::vector<unsigned char> image(c.copied);
  // Steps of 7 give each byte its own value, from 1 up to 169 for the longest image, so a copy
  // with a wrong stride or start cannot match by chance.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 1);
  const std::vector<unsigned char> original = image;
  uint8_t* at = cursor();
  uint8_t* payload = payloadCursor();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, image.data());
  // The whole upload is one packet of 48 bytes, and the pixels are not part of it: the pointer at
  // offset 40 leads to them in the payload buffer.
  ASSERT_EQ(cursor(), at + 48);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 192);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 48);
  EXPECT_EQ(mtqGet<GLsizei>(at, 16), 3);
  EXPECT_EQ(mtqGet<GLsizei>(at, 20), 2);
  EXPECT_EQ(mtqGet<GLenum>(at, 32), static_cast<GLenum>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(mtqGet<uint32_t>(at, 36), 0u) << "mustFree: from the payload buffer";
  EXPECT_EQ(mtqGet<const void*>(at, 40), payload);
  // Adding 7 and clearing the low three bits rounds up to a multiple of 8: 21 and 18 both become
  // 24, and 25 becomes 32.
  EXPECT_EQ(payloadCursor(), payload + ((c.copied + 7) & ~size_t{7}));
  EXPECT_EQ(std::memcmp(payload, original.data(), c.copied), 0);
  // Overwriting comes after the packet checks and before the read-back. From here on the expected
  // values come from the vector kept as original.
  std::fill(image.begin(), image.end(), 0);
  // The texture holds the program's pixels, not what it wrote afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With pack alignment 1 the texture comes back as two tight rows of 9 bytes. The filler 0xEE is
  // 238, above the largest source byte of 169, so a byte that was not written fails the
  // comparison.
  std::vector<unsigned char> back(18, 0xEE);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  // Works out where row y began in the source. Row length 5 gives 15 bytes, and (15 + 3) / 4 * 4 =
  // 16; with no row length, 9 bytes become 12 at alignment 4 and stay 9 at alignment 1. The
  // read-back is tight, so its rows start at y * 9 instead.
  const size_t row = c.rowLength ? 3 * static_cast<size_t>(c.rowLength) : 9;
  const size_t stride = (row + c.alignment - 1) / c.alignment * c.alignment;
  for (int y = 0; y < 2; ++y)
    for (int b = 0; b < 9; ++b) EXPECT_EQ(back[y * 9 + b], original[y * stride + b]) << y << " " << b;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The three cases cover padded rows, tight rows, and rows longer than the image, where the source
// holds pixels the texture must not receive.
INSTANTIATE_TEST_SUITE_P(Cases, UploadTest,
                         ::testing::Values(UploadCase{"align4", 4, 0, 21}, UploadCase{"align1", 1, 0, 18},
                                           UploadCase{"rowlength5_align4", 4, 5, 25}),
                         [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

// A pointer must not be followed when it is null or when a bound unpack buffer turns it into an
// offset. In both cases the packet carries the value as given and the payload cursor stays put.
TEST_F(PayloadTest, ANullImageOrAnUnpackBufferOffsetTravelsUnchanged) {
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData);
  // Read once and compared against up to the last upload, so the checks also show that none of the
  // calls in between copied anything.
  uint8_t* payload = payloadCursor();
  uint8_t* at = cursor();
  // A null image allocates the 4 x 4 texture without contents. The 2 x 2 updates below need that
  // storage to exist.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(mtqGet<const void*>(at, 40), nullptr);
  EXPECT_EQ(mtqGet<uint32_t>(at, 36), 0u);
  GLuint unpack = 0;
  genBuffers(1, &unpack);
  // From here the last argument of a pixel upload is a byte offset into this buffer, not an
  // address.
  bindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
  // 64 bytes are enough for the update below: 2 x 2 RGBA pixels take 16 bytes, so a read from
  // offset 16 ends at 32.
  bufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
  EXPECT_EQ(payloadCursor(), payload) << "a null BufferData copies nothing";
  at = cursor();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(16));
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 342);
  EXPECT_EQ(mtqGet<const void*>(at, 40), reinterpret_cast<const void*>(16));
  EXPECT_EQ(payloadCursor(), payload);
  // Deleting the buffer forgets the binding: pixels are copied again.
  auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  // The GL ignores the name 0 in a delete. Placing it first shows that the walk over the names
  // goes on to the bound buffer behind it.
  const GLuint names[2] = {0, unpack};
  deleteBuffers(2, names);
  // Slot 3 holds the unpack-buffer binding. If it kept the deleted name, the next upload would
  // send the address of texels as an offset, while the GL, whose binding fell back to 0, would
  // read it as client memory.
  EXPECT_EQ(queue()->bufferBindings[3], 0u);
  const unsigned char texels[16] = {};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  EXPECT_GT(payloadCursor(), payload);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// PopClientAttrib brings the unpack-buffer binding back with the pixel
// store: pixels are copied again afterwards.
TEST_F(PayloadTest, APoppedPixelStoreBringsBackTheUnpackBufferBinding) {
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  ASSERT_TRUE(genBuffers && bindBuffer);
  GLuint unpack = 0;
  genBuffers(1, &unpack);
  // 1 is neither the GL's default of 4 nor the 8 set after the push, so finding 1 after the pop
  // proves a real restore.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Bound after the push, while the saved group holds binding 0. The pop therefore has to undo
  // both the binding and the alignment.
  bindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  EXPECT_EQ(queue()->bufferBindings[3], unpack);
  glPopClientAttrib();
  EXPECT_EQ(queue()->bufferBindings[3], 0u);
  // The alignment is checked on its own because the payload size below does not depend on it: 12
  // bytes at alignment 1 and 8 + 6 = 14 at alignment 8 both round up to 16.
  EXPECT_EQ(queue()->unpack.alignment, 1);
  const unsigned char texels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint8_t* payload = payloadCursor();
  uint8_t* at = cursor();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  // A copied image has the payload address in its packet. Had the binding survived the pop, the
  // field would hold the address of texels itself.
  EXPECT_EQ(mtqGet<const void*>(at, 40), payload) << "copied, not taken for an offset";
  EXPECT_EQ(payloadCursor(), payload + 16);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PayloadTest, BufferDataIsCopiedAtTheCall) {
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  auto bufferSubData = proc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData");
  auto getBufferSubData = proc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData && bufferSubData && getBufferSubData);
  GLuint b = 0;
  genBuffers(1, &b);
  bindBuffer(GL_ARRAY_BUFFER, b);
  unsigned char data[64];
  for (int i = 0; i < 64; ++i) data[i] = static_cast<unsigned char>(i);
  // Taken after the bind, so the packet found here is the BufferData call and not the one before
  // it.
  uint8_t* at = cursor();
  bufferData(GL_ARRAY_BUFFER, 64, data, GL_STATIC_DRAW);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 486);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 32);
  // Sizes and offsets travel as 64-bit fields, here the size at 8; the update below has its offset
  // at 8 and its size at 16.
  EXPECT_EQ(mtqGet<int64_t>(at, 8), 64);
  EXPECT_EQ(mtqGet<GLenum>(at, 24), static_cast<GLenum>(GL_STATIC_DRAW));
  EXPECT_EQ(mtqGet<uint32_t>(at, 28), 0u);
  // 0xAA is 170, which is neither one of the original values 0 to 63 nor one of the patch values
  // 200 to 203, so a late read of data would be visible in every byte.
  std::memset(data, 0xAA, sizeof data);
  const unsigned char patch[4] = {200, 201, 202, 203};
  at = cursor();
  bufferSubData(GL_ARRAY_BUFFER, 8, 4, patch);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 487);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 40);
  EXPECT_EQ(mtqGet<int64_t>(at, 8), 8);
  EXPECT_EQ(mtqGet<int64_t>(at, 16), 4);
  unsigned char back[64] = {};
  // This query returns data, so both queued calls must have run before it can answer.
  getBufferSubData(GL_ARRAY_BUFFER, 0, 64, back);
  // Bytes 8 to 11 come from the patch and the rest from the first upload: byte 9 must be 201, and
  // byte 12 is 12 again.
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(back[i], i >= 8 && i < 12 ? 200 + (i - 8) : i) << i;
}

// Deleted names travel as a copy in the payload buffer.
TEST_F(PayloadTest, ANameArrayIsCopied) {
  GLuint t[3] = {};
  glGenTextures(3, t);
  uint8_t* at = cursor();
  glDeleteTextures(3, t);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 336);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 24);
  EXPECT_EQ(mtqGet<GLsizei>(at, 4), 3);
  EXPECT_EQ(mtqGet<uint32_t>(at, 16), 0u);
  // The copy's address is taken out of the packet and must differ from the caller's array, while
  // the three names behind it are the same.
  const auto* copy = mtqGet<const GLuint*>(at, 8);
  EXPECT_NE(copy, t);
  EXPECT_EQ(std::vector<GLuint>(copy, copy + 3), std::vector<GLuint>(t, t + 3));
  EXPECT_EQ(glIsTexture(t[0]), GL_FALSE);
}

// Array draws: from buffer objects the draw is one packet; from client
// memory the vertices are copied at the call (see
// mtq_array_copies_road_test.cpp), so the arrays may change at once.
TEST_F(PayloadTest, AClientArrayDrawHasTakenItsArraysWhenItReturns) {
  windowSpace();
  GLfloat triangle[6] = {50, 50, 250, 50, 150, 150};
  glColor3f(0.0f, 1.0f, 0.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, triangle);
  // Bit 0 stands for the vertex array. Its bit in bufferSourcedMask stays clear because no array
  // buffer was bound when glVertexPointer ran, and that is what marks the array as client memory
  // to be copied.
  EXPECT_EQ(queue()->currentVertexArray->enabledMask, 0x1u);
  EXPECT_EQ(queue()->currentVertexArray->bufferSourcedMask, 0u);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // With all corners at (0, 0) the triangle covers nothing, so a draw that read the array late
  // would leave the pixel black.
  std::memset(triangle, 0, sizeof triangle);
  // At height 80 the triangle spans x from 80 to 220, so this point lies well inside it.
  EXPECT_EQ(pixel(150, 80), (std::vector<unsigned char>{0x00, 0xFF, 0x00, 0xFF}));
  // Indices from client memory with client arrays.
  GLfloat quad[8] = {10, 10, 40, 10, 40, 40, 10, 40};
  // Two triangles share the diagonal from corner 0 to corner 2. Here both the indices and the
  // vertices they pick must be copied.
  GLubyte indices[6] = {0, 1, 2, 0, 2, 3};
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glColor3f(1.0f, 0.0f, 0.0f);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, indices);
  // Each array is cleared separately. Late indices would all name corner 0, late vertices would
  // all lie at the origin, and either way nothing would be drawn.
  std::memset(indices, 0, sizeof indices);
  std::memset(quad, 0, sizeof quad);
  EXPECT_EQ(pixel(25, 25), (std::vector<unsigned char>{0xFF, 0x00, 0x00, 0xFF}));
}

TEST_F(PayloadTest, ABufferObjectDrawIsOnePacketAndItsClientIndicesAreCopied) {
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData);
  windowSpace();
  const GLfloat quad[8] = {100, 100, 140, 100, 140, 140, 100, 140};
  GLuint b = 0;
  genBuffers(1, &b);
  bindBuffer(GL_ARRAY_BUFFER, b);
  bufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  // With a buffer bound, null means offset 0 in that buffer. The array keeps the buffer that is
  // bound at this call, whatever is bound later.
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(queue()->currentVertexArray->bufferSourcedMask, 0x1u);
  glColor3f(0.0f, 0.0f, 1.0f);
  uint8_t* at = cursor();
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  // The draw is a single packet of 24 bytes, with no copies and no further packets for the
  // vertices.
  ASSERT_EQ(cursor(), at + 24);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 319);
  EXPECT_EQ(mtqGet<uint16_t>(at, 4), 0) << "mustFree";
  EXPECT_EQ(mtqGet<uint16_t>(at, 6), GL_TRIANGLE_FAN);
  EXPECT_EQ(mtqGet<GLsizei>(at, 12), 4);
  EXPECT_EQ(mtqGet<const void*>(at, 16), nullptr) << "no payload";
  // The flag would read idle if the draw had waited, so this must be checked before any query that
  // waits by itself.
  EXPECT_EQ(queue()->idle, zticd::kMtqBusy) << "no wait";
  GLushort indices[6] = {0, 1, 2, 0, 2, 3};
  at = cursor();
  uint8_t* payload = payloadCursor();
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
  ASSERT_EQ(cursor(), at + 24);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 320);
  EXPECT_EQ(mtqGet<GLsizei>(at, 8), 6);
  EXPECT_EQ(mtqGet<GLenum>(at, 12), static_cast<GLenum>(GL_UNSIGNED_SHORT));
  // Positions already live in the buffer object, so the indices alone are copied: 6 * 2 = 12
  // bytes, which move the payload cursor by 16.
  EXPECT_EQ(mtqGet<const void*>(at, 16), payload) << "the indices were copied";
  EXPECT_EQ(payloadCursor(), payload + 16);
  std::memset(indices, 0, sizeof indices);
  EXPECT_EQ(pixel(130, 110), (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF}));
  // Mixed: a colour array in client memory beside the buffer's positions.
  const GLubyte colors[16] = {255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255};
  // Unbinding makes the next pointer call record a client address. The positions keep their
  // buffer, so the following draw has one array of each kind.
  bindBuffer(GL_ARRAY_BUFFER, 0);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  // With one array in client memory and one in a buffer, the draw is finished before it returns,
  // so colors needs no copy that outlives the call.
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle) << "mixed arrays wait";
  EXPECT_EQ(pixel(130, 110), (std::vector<unsigned char>{0xFF, 0xFF, 0x00, 0xFF}));
  // A negative count goes as a packet; the GL reports it.
  glDisableClientState(GL_COLOR_ARRAY);
  // The colour array is off again, so this takes the packet route for buffer arrays. The bad count
  // must reach the GL unchanged, or the error would be lost.
  glDrawArrays(GL_TRIANGLES, 0, -1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(PayloadTest, ShaderSourceTravelsAsOneStringAndDrawBuffersAndAttribNamesInThePacket) {
  auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
  auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
  auto getShaderSource = proc<PFNGLGETSHADERSOURCEPROC>("glGetShaderSource");
  auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  auto bindAttribLocation = proc<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation");
  auto drawBuffers = proc<PFNGLDRAWBUFFERSPROC>("glDrawBuffers");
  ASSERT_TRUE(createShader && shaderSource && getShaderSource && createProgram && bindAttribLocation && drawBuffers);
  const GLuint shader = createShader(GL_VERTEX_SHADER);
  char abc[] = "abc";
  char defg[] = "defg";
  const GLchar* strings[2] = {abc, defg};
  // A length of 2 takes "ab" from the first string, and a negative length means the second runs to
  // its zero. Joined they give "abdefg".
  const GLint lengths[2] = {2, -1};
  uint8_t* at = cursor();
  shaderSource(shader, 2, strings, lengths);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 527);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 24);
  // The packet says one string although the call passed two, because the pieces were joined at the
  // call.
  EXPECT_EQ(mtqGet<GLsizei>(at, 8), 1);
  EXPECT_STREQ(mtqGet<const char*>(at, 16), "abdefg");
  // Changes a character that is part of the joined source, so a packet that still pointed at the
  // caller's string would read back as "Xbdefg".
  abc[0] = 'X';
  char back[16] = {};
  getShaderSource(shader, sizeof back, nullptr, back);
  EXPECT_STREQ(back, "abdefg");

  const GLuint program = createProgram();
  // Read after createProgram, whose returned name is needed to make the next call, so that the
  // next packet begins exactly here.
  at = cursor();
  bindAttribLocation(program, 1, "pos");
  // The name is stored in the packet itself from offset 12: "pos" and its zero fill 4 bytes, which
  // makes 16.
  ASSERT_EQ(cursor(), at + 16);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 499);
  EXPECT_EQ(mtqGet<GLuint>(at, 8), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(at + 12)), "pos");
  const GLenum bufs[3] = {GL_BACK_LEFT, GL_NONE, GL_NONE};
  at = cursor();
  drawBuffers(3, bufs);
  // Three 4-byte values after an 8-byte head end at 20, and the packet is rounded up to 24.
  ASSERT_EQ(cursor(), at + 24);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 494);
  EXPECT_EQ(mtqGet<GLsizei>(at, 4), 3);
  EXPECT_EQ(mtqGet<GLenum>(at, 8), static_cast<GLenum>(GL_BACK_LEFT));
  EXPECT_EQ(mtqGet<GLenum>(at, 16), static_cast<GLenum>(GL_NONE));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PayloadTest, UniformArraysAreCopiedWithTheirFlags) {
  auto uniform4fv = proc<PFNGLUNIFORM4FVPROC>("glUniform4fv");
  auto uniformMatrix3fv = proc<PFNGLUNIFORMMATRIX3FVPROC>("glUniformMatrix3fv");
  ASSERT_TRUE(uniform4fv && uniformMatrix3fv);
  const GLfloat v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t* at = cursor();
  uint8_t* payload = payloadCursor();
  // Count 2 of a vec4 is 2 * 4 * 4 = 32 bytes, already a multiple of 8, so the payload cursor
  // moves by exactly that.
  uniform4fv(3, 2, v);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 540);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 24);
  EXPECT_EQ(mtqGet<GLint>(at, 4), 3);
  EXPECT_EQ(mtqGet<GLsizei>(at, 8), 2);
  EXPECT_EQ(mtqGet<uint32_t>(at, 12), 0u);
  EXPECT_EQ(mtqGet<const void*>(at, 16), payload);
  EXPECT_EQ(payloadCursor(), payload + 32);
  at = cursor();
  // With count 0 the caller's own pointer is sent and no payload is taken; the total checked at
  // the end of the test depends on that.
  uniform4fv(3, 0, v);
  EXPECT_EQ(mtqGet<const void*>(at, 16), v) << "nothing to copy";
  GLfloat m[18] = {};
  at = cursor();
  uniformMatrix3fv(5, 2, GL_TRUE, m);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 546);
  // The transpose argument is kept as a single byte at 12 of the packet.
  EXPECT_EQ(at[12], GL_TRUE);
  EXPECT_EQ(at[14], 0);
  // Counted from the start of the test: 32 bytes for the vectors, none for the empty call, and 2 *
  // 9 * 4 = 72 for the two matrices.
  EXPECT_EQ(payloadCursor(), payload + 32 + 72);
  // No program is in use: the GL reports the calls.
  EXPECT_NE(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

// Variant values travel in the packet, four of them whatever the type.
TEST_F(PayloadTest, VariantValuesTravelInThePacket) {
  // The function types are spelled out with APIENTRY so that the calls use the GL's calling
  // convention.
  auto variantfv = proc<void(APIENTRY*)(GLuint, const GLfloat*)>("glVariantfvEXT");
  auto variantdv = proc<void(APIENTRY*)(GLuint, const GLdouble*)>("glVariantdvEXT");
  auto variantsv = proc<void(APIENTRY*)(GLuint, const GLshort*)>("glVariantsvEXT");
  if (!variantfv || !variantdv || !variantsv) GTEST_SKIP() << "no vertex-shader variants";
  const GLfloat f[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  const GLdouble d[4] = {0.25, 0.5, 0.75, 1.0};
  const GLshort sh[4] = {-1, 2, -3, 4};
  uint8_t* at = cursor();
  variantfv(7, f);
  variantdv(7, d);
  variantsv(7, sh);
  // Each packet is an 8-byte head plus four values: 8 + 16 for floats, 8 + 32 for doubles and 8 +
  // 8 for shorts. The three lie back to back, so each later one is found by adding the size before
  // it.
  ASSERT_EQ(cursor(), at + 24 + 40 + 16);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 695);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 24);
  EXPECT_EQ(mtqGet<GLuint>(at, 4), 7u);
  EXPECT_EQ(mtqGet<GLfloat>(at, 8), 1.5f);
  // The last of the four values sits at 8 + 3 * 4 = 20; for doubles it is at 8 + 3 * 8 = 32 and
  // for shorts at 8 + 3 * 2 = 14.
  EXPECT_EQ(mtqGet<GLfloat>(at, 20), 4.5f);
  uint8_t* dv = at + 24;
  EXPECT_EQ(mtqGet<uint16_t>(dv, 0), 696);
  EXPECT_EQ(mtqGet<uint16_t>(dv, 2), 40);
  EXPECT_EQ(mtqGet<GLdouble>(dv, 8), 0.25);
  EXPECT_EQ(mtqGet<GLdouble>(dv, 32), 1.0);
  uint8_t* sv = dv + 40;
  EXPECT_EQ(mtqGet<uint16_t>(sv, 0), 693);
  EXPECT_EQ(mtqGet<GLshort>(sv, 8), -1);
  EXPECT_EQ(mtqGet<GLshort>(sv, 14), 4);
  // Variant 7 was not generated here, so the GL may report errors. They are drained, since this
  // test is about the packets alone.
  glGetError();
}

}  // namespace

namespace {

// Array calls the GL may have refused leave the shadow unsure of where an
// array lives: a draw after them waits for the render thread or copies the
// arrays the GL holds, rather than let it read client memory after the
// call returned.
struct DoubtCase {
  const char* name;
  // Receives a buffer object and a client array that hold the same triangle, and changes the array
  // state just before the draw. The lambdas capture nothing, which is what lets them convert to a
  // plain function pointer.
  void (*calls)(GLuint buffer, const GLfloat* client);
};

// Looked up at each use, because the table of cases is built before a context is current and
// wglGetProcAddress needs one.
PFNGLBINDBUFFERPROC bindBufferProc() { return proc<PFNGLBINDBUFFERPROC>("glBindBuffer"); }

const DoubtCase kDoubtCases[] = {
    {"refused_pointer_size",
     [](GLuint buffer, const GLfloat*) {
       bindBufferProc()(GL_ARRAY_BUFFER, buffer);
       // A size of 5 is invalid, so the GL keeps the client array set up by the test. A shadow
       // that took the call at its word would think the array lives in the buffer and queue the
       // draw without a copy.
       glVertexPointer(5, GL_FLOAT, 0, nullptr);
     }},
    {"pointer_inside_begin",
     [](GLuint buffer, const GLfloat*) {
       // Bound before glBegin, since a bind between begin and end would itself be refused. The
       // pointer call that follows is the doubtful one.
       bindBufferProc()(GL_ARRAY_BUFFER, buffer);
       glBegin(GL_POINTS);
       glVertexPointer(2, GL_FLOAT, 0, nullptr);
       glEnd();
     }},
    {"disable_of_a_cap_that_is_no_array", [](GLuint, const GLfloat*) { glDisableClientState(GL_BLEND); }},
    // The array-buffer binding belongs to the context, not to the object.
    {"array_buffer_binding_is_the_contexts",
     [](GLuint buffer, const GLfloat* client) {
       // Leaving object 3, unbinding the buffer and returning must not revive the buffer binding.
       // It is still 0 on return, so the pointer given then is a client address. Were the binding
       // kept per object, that address would be taken for a buffer offset and left uncopied.
       auto bindVertexArray = proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
       bindVertexArray(3);
       bindBufferProc()(GL_ARRAY_BUFFER, buffer);
       bindVertexArray(0);
       bindBufferProc()(GL_ARRAY_BUFFER, 0);
       bindVertexArray(3);
       glVertexPointer(2, GL_FLOAT, 0, client);
       glEnableClientState(GL_VERTEX_ARRAY);
     }},
    {"bound_vertex_array_deleted",
     [](GLuint, const GLfloat* client) {
       auto bindVertexArray = proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
       auto deleteVertexArrays = proc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays");
       bindVertexArray(3);
       glVertexPointer(2, GL_FLOAT, 0, client);
       glEnableClientState(GL_VERTEX_ARRAY);
       const GLuint three = 3;
       // Deleting the bound object makes the default one current again, so the draw uses the
       // client array that the test gave the default object.
       deleteVertexArrays(1, &three);
     }},
};

class DoubtTest : public PayloadTest, public ::testing::WithParamInterface<DoubtCase> {};

// Sets up a plain client array, lets the case disturb the state, then draws. Either of two
// outcomes passes, since both mean the GL does not read client memory after the call returns.
TEST_P(DoubtTest, TheNextDrawWaitsOrCopies) {
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  ASSERT_TRUE(genBuffers && bufferData);
  windowSpace();
  const GLfloat client[6] = {50, 50, 250, 50, 150, 150};
  GLuint buffer = 0;
  genBuffers(1, &buffer);
  bindBufferProc()(GL_ARRAY_BUFFER, buffer);
  bufferData(GL_ARRAY_BUFFER, sizeof client, client, GL_STATIC_DRAW);
  // Must come before glVertexPointer, or the address of client would be stored as an offset into
  // the buffer.
  bindBufferProc()(GL_ARRAY_BUFFER, 0);
  glVertexPointer(2, GL_FLOAT, 0, client);  // a client array, as the GL holds it
  glEnableClientState(GL_VERTEX_ARRAY);
  GetParam().calls(buffer, client);
  // Clears any error the case raised on purpose.
  glGetError();
  // Queues work again after glGetError has waited. Without it the idle flag could still be set
  // from that wait and the final check would pass whatever the draw did.
  glColor3f(0.0f, 1.0f, 0.0f);
  uint8_t* payload = payloadCursor();
  glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_TRUE(queue()->idle == zticd::kMtqIdle || payloadCursor() != payload) << "waited or copied";
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubtTest, ::testing::ValuesIn(kDoubtCases),
                         [](const ::testing::TestParamInfo<DoubtCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Instanced draws from buffer objects: one packet each, primcount at 24.
TEST_F(PayloadTest, InstancedDrawsFromBuffersAreOnePacketWithTheirCount) {
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  auto drawArraysInstanced = proc<PFNGLDRAWARRAYSINSTANCEDARBPROC>("glDrawArraysInstancedARB");
  auto drawElementsInstanced = proc<PFNGLDRAWELEMENTSINSTANCEDARBPROC>("glDrawElementsInstancedARB");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData);
  // These entry points are optional, so their absence skips the test, while the buffer calls above
  // are required.
  if (!drawArraysInstanced || !drawElementsInstanced) GTEST_SKIP() << "no instanced draws";
  windowSpace();
  const GLfloat quad[8] = {100, 100, 140, 100, 140, 140, 100, 140};
  GLuint b = 0;
  genBuffers(1, &b);
  bindBuffer(GL_ARRAY_BUFFER, b);
  bufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  uint8_t* at = cursor();
  drawArraysInstanced(GL_TRIANGLES, 1, 3, 2);
  // An instanced draw's packet is 32 bytes against 24 for the plain one, with room for the
  // instance count at 24. The fields before it keep the places they have in the plain draw.
  ASSERT_EQ(cursor(), at + 32);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 791);
  EXPECT_EQ(mtqGet<uint16_t>(at, 6), GL_TRIANGLES);
  EXPECT_EQ(mtqGet<GLint>(at, 8), 1);
  EXPECT_EQ(mtqGet<GLsizei>(at, 12), 3);
  EXPECT_EQ(mtqGet<GLsizei>(at, 24), 2);
  const GLubyte indices[6] = {0, 1, 2, 0, 2, 3};
  uint8_t* payload = payloadCursor();
  at = cursor();
  drawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, indices, 3);
  ASSERT_EQ(cursor(), at + 32);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 792);
  EXPECT_EQ(mtqGet<GLsizei>(at, 8), 6);
  EXPECT_EQ(mtqGet<GLenum>(at, 12), static_cast<GLenum>(GL_UNSIGNED_BYTE));
  // The 6 index bytes are copied even though the vertices come from a buffer.
  EXPECT_EQ(mtqGet<const void*>(at, 16), payload);
  EXPECT_EQ(mtqGet<GLsizei>(at, 24), 3);
  // Checked before glGetError, which would leave the queue idle and hide whether a draw had
  // waited.
  EXPECT_EQ(queue()->idle, zticd::kMtqBusy);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

// Uniform arrays and clears reach the GL with their count and values.
TEST_F(PayloadTest, UniformArraysReachTheProgramWithTheirCountAndValues) {
  auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
  auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
  auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
  auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
  auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
  auto getUniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  auto getUniformfv = proc<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
  auto uniform4fv = proc<PFNGLUNIFORM4FVPROC>("glUniform4fv");
  ASSERT_TRUE(createShader && shaderSource && compileShader && createProgram && attachShader && linkProgram &&
              useProgram && getProgramiv && getUniformLocation && getUniformfv && uniform4fv);
  // Both elements take part in the position, so the linker cannot drop either as inactive, and
  // both have a location of their own.
  const GLchar* source = "uniform vec4 u[2];\nvoid main() { gl_Position = gl_Vertex + u[0] + u[1]; }\n";
  const GLuint shader = createShader(GL_VERTEX_SHADER);
  shaderSource(shader, 1, &source, nullptr);
  compileShader(shader);
  const GLuint program = createProgram();
  attachShader(program, shader);
  linkProgram(program);
  GLint linked = 0;
  getProgramiv(program, GL_LINK_STATUS, &linked);
  // The GLSL support of the GL in use decides whether this links, so a failed link skips the test.
  if (!linked) GTEST_SKIP() << "the program did not link";
  useProgram(program);
  const GLint at0 = getUniformLocation(program, "u[0]");
  const GLint at1 = getUniformLocation(program, "u[1]");
  ASSERT_GE(at0, 0);
  ASSERT_GE(at1, 0);
  GLfloat v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // One call sets both elements, with values 1 to 4 for u[0] and 5 to 8 for u[1].
  uniform4fv(at0, 2, v);
  std::fill(v, v + 8, 0.0f);
  GLfloat back[4] = {};
  // Reading the second element catches a count or copy that covered just the first; zeros here
  // would mean v was read after it was cleared.
  getUniformfv(program, at1, back);
  EXPECT_EQ(std::vector<GLfloat>(back, back + 4), (std::vector<GLfloat>{5, 6, 7, 8}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PayloadTest, ClearBufferCopiesFourValuesForColourAndOneOtherwise) {
  auto clearBufferfv = proc<PFNGLCLEARBUFFERFVPROC>("glClearBufferfv");
  if (!clearBufferfv) GTEST_SKIP() << "no glClearBufferfv";
  const GLfloat rgba[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  // A single float, as the GL expects for depth. A copy of four values would read past it.
  const GLfloat depth = 1.0f;
  uint8_t* payload = payloadCursor();
  uint8_t* at = cursor();
  clearBufferfv(GL_COLOR, 0, rgba);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 647);
  EXPECT_EQ(mtqGet<const void*>(at, 16), payload);
  // Four floats for colour take 16 bytes. The one float for depth takes 4, rounded up to 8, which
  // brings the total to 24.
  EXPECT_EQ(payloadCursor(), payload + 16);
  clearBufferfv(GL_DEPTH, 0, &depth);
  EXPECT_EQ(payloadCursor(), payload + 24);
  EXPECT_EQ(pixel(7, 7), (std::vector<unsigned char>{0x00, 0xFF, 0x00, 0xFF}));
}

TEST_F(PayloadTest, ATexSubImage1DLandsAtItsOffset) {
  const GLubyte base[16] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
  GLubyte patch[8] = {9, 9, 9, 9, 8, 8, 8, 8};
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, base);
  // Replaces two texels starting at texel 1, so texels 0 and 3 must keep their values 1 and 4.
  // Wrong handling of the offset would show at either end.
  glTexSubImage1D(GL_TEXTURE_1D, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, patch);
  std::fill(patch, patch + 8, 0);
  GLubyte back[16] = {};
  glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(std::vector<GLubyte>(back, back + 16),
            (std::vector<GLubyte>{1, 1, 1, 1, 9, 9, 9, 9, 8, 8, 8, 8, 4, 4, 4, 4}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

// A thread that ends with copies queued loses none: the buffer holds the
// data its call copied, though the thread overwrote its memory and ended
// without a release or a call that waits.
TEST_F(PayloadTest, AThreadThatEndsWithQueuedCopiesLosesNone) {
  // A context can be current on one thread at a time, so it is released here before the worker
  // takes it.
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  // Carries the window and context in, and the outcome and buffer name out. It lives on this
  // stack, which holds because the test waits for the worker to end before it goes on.
  struct Work {
    HDC hdc;
    HGLRC context;
    BOOL current;
    GLuint buffer;
  } work = {hdc_, context_, FALSE, 0};
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* w = static_cast<Work*>(p);
        w->current = wglMakeCurrent(w->hdc, w->context);
        // Fetched after the context is current on the worker, as the lookup requires.
        auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
        auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
        auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
        unsigned char data[64];
        for (int i = 0; i < 64; ++i) data[i] = static_cast<unsigned char>(100 + i);
        genBuffers(1, &w->buffer);
        bindBuffer(GL_ARRAY_BUFFER, w->buffer);
        bufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
        // The array is cleared and then vanishes with the thread's stack, so the copy made by the
        // call is the sole source left for the data.
        std::memset(data, 0, sizeof data);
        // The thread ends with the context still current and the upload possibly still queued. No
        // call here waits for the render thread, which is the situation under test.
        return 0;
      },
      &work, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  // Once this returns the worker is gone, so its fields in work can be read and the context can be
  // taken over.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  ASSERT_TRUE(work.current);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  auto getBufferSubData = proc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
  bindBuffer(GL_ARRAY_BUFFER, work.buffer);
  unsigned char back[64] = {};
  getBufferSubData(GL_ARRAY_BUFFER, 0, 64, back);
  // The worker wrote 100 + i, so a lost copy or one read after the clearing cannot match at any
  // byte.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(back[i], 100 + i) << i;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

// Transform-feedback varyings: one copy of two pointers (8 bytes each)
// and the names with their zeros, the pointers aiming into the copy.
TEST_F(PayloadTest, TransformFeedbackVaryingsCopiesThePointersAndTheNames) {
  auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  auto varyingsProc = proc<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings");
  if (!createProgram || !varyingsProc) GTEST_SKIP() << "no transform feedback";
  const GLuint program = createProgram();
  char a[] = "a";
  char bc[] = "bc";
  const GLchar* names[2] = {a, bc};
  uint8_t* at = cursor();
  uint8_t* payload = payloadCursor();
  varyingsProc(program, 2, names, GL_INTERLEAVED_ATTRIBS);
  ASSERT_EQ(cursor(), at + 32);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 602);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 32);
  EXPECT_EQ(mtqGet<GLuint>(at, 4), program);
  EXPECT_EQ(mtqGet<GLsizei>(at, 8), 2);
  EXPECT_EQ(mtqGet<uint32_t>(at, 12), 0u) << "mustFree";
  EXPECT_EQ(mtqGet<const uint8_t*>(at, 16), payload);
  EXPECT_EQ(mtqGet<GLenum>(at, 24), static_cast<GLenum>(GL_INTERLEAVED_ATTRIBS));
  // Two 8-byte pointers, "a" with its zero and "bc" with its zero make 16 + 2 + 3 = 21, rounded up
  // to 24.
  EXPECT_EQ(payloadCursor(), payload + 24) << "21 bytes copied";
  // The copied pointers must aim at the copied names: the first right after the pointer table at
  // 16, the second 2 bytes later at 18. Copying the table as it was would leave them on the
  // caller's strings.
  EXPECT_EQ(mtqGet<const uint8_t*>(payload, 0), payload + 16);
  EXPECT_EQ(mtqGet<const uint8_t*>(payload, 8), payload + 18);
  EXPECT_EQ(std::memcmp(payload + 16, "a\0bc\0", 5), 0);
  a[0] = bc[0] = 'x';
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // A negative count copies nothing: the call runs after a drain, and the
  // GL reports it.
  varyingsProc(program, -1, names, GL_INTERLEAVED_ATTRIBS);
  // Asked before glGetError, which waits too and would make this check say nothing about the call
  // itself.
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

// Program parameter arrays: 16 bytes a parameter copied; the program may
// overwrite its array at once.
TEST_F(PayloadTest, ProgramParameterArraysCopySixteenBytesEach) {
  auto envParameters = proc<PFNGLPROGRAMENVPARAMETERS4FVEXTPROC>("glProgramEnvParameters4fvEXT");
  auto localParameters = proc<PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC>("glProgramLocalParameters4fvEXT");
  auto getEnvParameter = proc<PFNGLGETPROGRAMENVPARAMETERFVARBPROC>("glGetProgramEnvParameterfvARB");
  if (!envParameters || !localParameters || !getEnvParameter) GTEST_SKIP() << "no program parameter arrays";
  GLfloat values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Both calls use the same packet layout and differ in the opcode, so one loop checks the two.
  struct Case {
    decltype(envParameters) call;
    uint16_t opcode;
  } cases[] = {{envParameters, 789}, {localParameters, 790}};
  for (const Case& c : cases) {
    uint8_t* at = cursor();
    uint8_t* payload = payloadCursor();
    c.call(GL_VERTEX_PROGRAM_ARB, 3, 2, values);
    ASSERT_EQ(cursor(), at + 32);
    EXPECT_EQ(mtqGet<uint16_t>(at, 0), c.opcode);
    EXPECT_EQ(mtqGet<GLenum>(at, 4), static_cast<GLenum>(GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ(mtqGet<GLuint>(at, 8), 3u);
    EXPECT_EQ(mtqGet<GLsizei>(at, 12), 2);
    EXPECT_EQ(mtqGet<const uint8_t*>(at, 16), payload);
    EXPECT_EQ(mtqGet<uint32_t>(at, 24), 0u) << "mustFree";
    // Two parameters of four floats each are 2 * 16 = 32 bytes.
    EXPECT_EQ(payloadCursor(), payload + 32);
    EXPECT_EQ(std::memcmp(payload, values, 32), 0);
  }
  std::memset(values, 0, sizeof values);
  GLfloat fourth[4] = {};
  // The call wrote two parameters from index 3, so index 4 holds the second group, 5 to 8. The
  // array was zeroed before this query, so those values can come from the copy alone.
  getEnvParameter(GL_VERTEX_PROGRAM_ARB, 4, fourth);
  EXPECT_EQ(fourth[0], 5.0f);
  EXPECT_EQ(fourth[3], 8.0f);
  // No values: the pointer travels unchanged and nothing is copied.
  uint8_t* at = cursor();
  uint8_t* payload = payloadCursor();
  // Count 0 has nothing to copy, so the packet carries the caller's own address.
  envParameters(GL_VERTEX_PROGRAM_ARB, 0, 0, values);
  EXPECT_EQ(mtqGet<const GLfloat*>(at, 16), values);
  EXPECT_EQ(payloadCursor(), payload);
}

// An object-buffer update copies its bytes; preserve at 24, mustFree at 28.
TEST_F(PayloadTest, AnObjectBufferUpdateCopiesItsBytes) {
  auto newObjectBuffer = proc<PFNGLNEWOBJECTBUFFERATIPROC>("glNewObjectBufferATI");
  auto updateObjectBuffer = proc<PFNGLUPDATEOBJECTBUFFERATIPROC>("glUpdateObjectBufferATI");
  if (!newObjectBuffer || !updateObjectBuffer) GTEST_SKIP() << "no object buffers";
  // Null data reserves 64 bytes without contents, enough for the update of bytes 8 to 19.
  const GLuint buffer = newObjectBuffer(64, nullptr, GL_STATIC_ATI);
  GLubyte bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint8_t* at = cursor();
  uint8_t* payload = payloadCursor();
  updateObjectBuffer(buffer, 8, 12, bytes, GL_PRESERVE_ATI);
  ASSERT_EQ(cursor(), at + 32);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 676);
  EXPECT_EQ(mtqGet<GLuint>(at, 4), buffer);
  EXPECT_EQ(mtqGet<GLuint>(at, 8), 8u);
  EXPECT_EQ(mtqGet<GLsizei>(at, 12), 12);
  EXPECT_EQ(mtqGet<const uint8_t*>(at, 16), payload);
  EXPECT_EQ(mtqGet<GLenum>(at, 24), static_cast<GLenum>(GL_PRESERVE_ATI));
  EXPECT_EQ(mtqGet<uint32_t>(at, 28), 0u) << "mustFree";
  // The 12 bytes round up to 16 in the payload buffer, while the packet's own size field keeps the
  // exact 12.
  EXPECT_EQ(payloadCursor(), payload + 16);
  EXPECT_EQ(std::memcmp(payload, bytes, 12), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
