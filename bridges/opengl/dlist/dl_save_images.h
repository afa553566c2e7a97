// Client images in display lists: bitmaps, the polygon stipple, pixel
// rectangles, colour tables, convolution filters and texture images are
// copied into their node when the list is compiled, tightly packed in the
// format and type the command was given (packed pixel types as single
// elements of their own size), and handed back to the immediate command
// when the list runs. No pixel transfer is applied at compile time.
#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace zticd {

struct GlContext;

// An image size rounded up to the next multiple of 4.
inline uint32_t dlAlign4(uint32_t bytes) { return (bytes + 3u) & ~3u; }

// The copy format and type of a pixel type under the packed-type rule: a
// packed type is copied as GL_LUMINANCE of an unsigned element of its size;
// every other type as the command's own format and type. False (and nothing
// written) when the type is packed but the format is not one it takes.
bool dlPackedCopyFormat(GLenum format, GLenum type, GLenum* copyFormat, GLenum* copyType);

// The format and type of a 3D texture image: whether they are accepted and,
// when they are, their copy format and type. When they are not, the error
// node (GL_INVALID_ENUM for an unaccepted format or type, GL_INVALID_OPERATION
// for a packed type with a format it does not take) has been recorded.
bool dlCheckImageFormat(GlContext* gc, GLenum format, GLenum type, GLenum* copyFormat, GLenum* copyType);

// Copies width x height x depth pixel groups of the client image under the
// unpack state into out. When a pixel-unpack buffer is bound, pixels is an
// offset into it and the bytes are read from the buffer (an error of that
// read is latched and the area is zeroed); a null client pointer zeroes the
// area.
void dlCaptureImage(GlContext* gc, int32_t width, int32_t height, int32_t depth, GLenum format, GLenum type,
                    const void* pixels, uint8_t* out, uint32_t bytes);

// While a list runs, its images are client memory, whatever buffer is bound
// to GL_PIXEL_UNPACK_BUFFER: the binding is set aside for the immediate call.
class DlClientImageScope {
 public:
  explicit DlClientImageScope(GlContext* gc);
  ~DlClientImageScope();
  DlClientImageScope(const DlClientImageScope&) = delete;
  DlClientImageScope& operator=(const DlClientImageScope&) = delete;

 private:
  GlContext* gc_;
  uint32_t unpackBuffer_;
};

// Execute functions of the pixel-image opcodes.
const uint8_t* exBitmap(const uint8_t* payload);               // 10
const uint8_t* exPolygonStipple(const uint8_t* payload);       // 45
const uint8_t* exDrawPixels(const uint8_t* payload);           // 108
const uint8_t* exColorTable(const uint8_t* payload);           // 138
const uint8_t* exCopyColorTable(const uint8_t* payload);       // 141
const uint8_t* exColorSubTable(const uint8_t* payload);        // 142
const uint8_t* exCopyColorSubTable(const uint8_t* payload);    // 143
const uint8_t* exConvolutionFilter1D(const uint8_t* payload);  // 144
const uint8_t* exConvolutionFilter2D(const uint8_t* payload);  // 145
const uint8_t* exCopyConvolutionFilter1D(const uint8_t* payload);  // 148
const uint8_t* exCopyConvolutionFilter2D(const uint8_t* payload);  // 149
const uint8_t* exSeparableFilter2D(const uint8_t* payload);    // 150
const uint8_t* exHistogram(const uint8_t* payload);            // 151
const uint8_t* exMinmax(const uint8_t* payload);               // 152
const uint8_t* exResetHistogram(const uint8_t* payload);       // 153
const uint8_t* exResetMinmax(const uint8_t* payload);          // 154

}  // namespace zticd
