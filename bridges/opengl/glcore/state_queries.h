// The generic state queries (glGetBooleanv, glGetIntegerv, glGetFloatv,
// glGetDoublev and the indexed forms) over one table of queries, and the
// one converter of gathered values into the caller's type that the other
// get functions (lights, materials, evaluator maps) share.
#pragma once

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;

// Kinds of gathered values: float, 32-bit integer (signed; names and enums
// unsigned), boolean byte, and colour (a float that converts to an integer
// as a colour does).
enum GcQuerySourceKind : uint32_t { kGcQuerySourceFloat = 0, kGcQuerySourceInteger = 1, kGcQuerySourceBoolean = 2,
                                    kGcQuerySourceColor = 3 };
// Output types: GLfloat, GLdouble, GLint, GLboolean.
enum GcQueryOutputType : uint32_t { kGcQueryOutputFloat = 0, kGcQueryOutputDouble = 1, kGcQueryOutputInteger = 2,
                                    kGcQueryOutputBoolean = 3 };

// Converts count gathered values of a source kind into the output array;
// a count of 0 writes nothing.
void gcConvertQueryValues(const void* source, void* out, uint32_t sourceKind, int32_t count, uint32_t outputType);

// Whether colours handed back by queries are clamped to [0, 1].
bool gcIsFragmentColorClamped(const GlContext* gc);

// Largest number of values one query gathers.
constexpr int kGcQueryMaxValues = 16;

// One row of the query table: where a pname's values come from, their kind
// and count. A row either reads count values at a byte offset of the
// context (stored as the kind says, or as 32-bit words for booleans with
// kGcQueryRowWordBooleans) or gathers them with its function, which returns
// false when the query is refused (the error is then recorded).
struct GcQueryValues {
  union {
    float f[kGcQueryMaxValues];
    int32_t i[kGcQueryMaxValues];
    uint8_t b[kGcQueryMaxValues];
  };
  int32_t count;  // values gathered; a gather function may change it
};
using GcQueryGather = bool (*)(GlContext* gc, GcQueryValues* values);
struct GcQueryRow {
  uint32_t pname;
  uint8_t kind;   // GcQuerySourceKind
  uint8_t count;
  uint8_t flags;  // kGcQueryRow*
  uint32_t offset;
  GcQueryGather gather;
};
constexpr uint8_t kGcQueryRowWordBooleans = 0x1;  // booleans stored as 32-bit words
constexpr uint8_t kGcQueryRowClamped = 0x2;       // colour clamped when colours are clamped

// The row of a pname, 0 when the table lacks it.
const GcQueryRow* gcFindQueryRow(uint32_t pname);
// Every row, sorted by pname.
const GcQueryRow* gcQueryRows(int* count);

// Framebuffer objects, as the queries read them: the bits of a channel
// (GL_RED_BITS .. GL_STENCIL_BITS) of the draw framebuffer's attachments,
// whether it has an integer or a floating-point colour buffer, and its
// sRGB-capable flag.
int32_t gcFramebufferChannelBits(GlContext* gc, GLenum pname);
void gcFramebufferColorKinds(const GlContext* gc, bool* integer, bool* floating);
int32_t gcFramebufferSrgbCapable(GlContext* gc);

}  // namespace zticd
