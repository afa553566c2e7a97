// The vertex streams and the index buffer of a draw: where each attribute
// lies in video memory and in which chip format, with client data copied
// (and converted where the chip cannot fetch it) into the upload ring.
#pragma once

#include <cstdint>

namespace zticd {

struct DrawBufferRecord;
struct DrawDescription;
struct GlContext;
struct HwBuffer;
struct HwContext;

struct HwVertexFormat {
  uint32_t code;   // the chip's vertex format
  uint16_t fixup;  // 0 fetched as is; 0xFFFF converted on the CPU; else the vertex stage's fixup
  uint16_t pad;
};
constexpr int kHwVertexFormatEntries = 512;
constexpr uint16_t kHwFixupConvert = 0xFFFF;
// The float format of four components, the default element format.
constexpr uint32_t kHwDefaultElementFormat = 2;
// The input-layout dirty bit raised when the fixup words change.
constexpr uint32_t kHwInputFixupsChanged = 0x2000;
// The current-value stream: 32 vectors of four floats.
constexpr uint32_t kHwCurrentValueStreamBytes = 512;
// Current-value bits the fixed-function stage takes as constants.
constexpr uint32_t kHwFixedCurrentValueBits = 0xF1C;
// The application feature bit of the current-value stream.
constexpr uint32_t kHwFeatureCurrentValueStream = 0x800000;

extern HwVertexFormat hwVertexFormatTable[kHwVertexFormatEntries];
extern bool hwVertexFormatTableBuilt;

// (type - GL_BYTE) * 32 + size * 4 + normalised * 2 + integer.
uint32_t hwVertexFormatIndex(uint32_t type, uint32_t size, bool normalized, bool integer);
const HwVertexFormat* hwVertexFormatOf(uint32_t type, uint32_t size, bool normalized, bool integer);
// The scaled formats of non-normalised bytes and shorts, whose values the
// vertex stage completes with the element's fixup.
constexpr uint32_t kHwScaledFormatFirst = 108;
constexpr uint32_t kHwScaledFormatLast = 110;
// The chip fetches the attribute as it lies. The vertex stage applies no
// fixup, so a format that needs one (non-normalised bytes, shorts and ints,
// three components read as four, normalised ints) and the scaled formats
// are converted on the processor like an unfetchable one; fetching them
// would hand the stage raw bits (a byte 1 as 1/255, an int 1 as a denormal,
// alpha from the next vertex).
inline bool hwVertexFormatFetched(const HwVertexFormat* f) {
  return f && f->fixup == 0 && (f->code < kHwScaledFormatFirst || f->code > kHwScaledFormatLast);
}

void hwInitVertexFormatTable();
void hwSetupVertexStreams(GlContext* gc, HwContext* hw);
void hwSetupIndexBuffer(GlContext* gc, HwContext* hw);
// Binds the number of the instance being drawn (GlContext::instanceNumber)
// to the stream the last prepared draw bound the instance's number to,
// leaving every other stream as that draw placed it; false when that draw
// bound none.
bool hwRebindInstanceNumber(GlContext* gc, HwContext* hw);
void hwComputeIndexRange(GlContext* gc, HwContext* hw);
// The pieces of the stream builder that the immediate batch's capture
// passes reuse: the element an attribute feeds (-1: none), an element's
// format, stream and offset (marked dirty when changed), a stream's buffer,
// offset and stride, the unbinding of streams `first` to 15, and the 32
// current attribute vectors of the current-value stream.
struct HwBufferBinding;
int32_t hwElementOfAttribute(const HwContext* hw, uint32_t attribute);
void hwSetStreamElement(HwContext* hw, int32_t element, uint32_t code, uint32_t stream, uint32_t offset);
void hwBindVertexStream(HwContext* hw, uint32_t stream, HwBufferBinding* buffer, uint32_t offset, uint32_t stride);
void hwUnbindStreamsFrom(HwContext* hw, uint32_t first);
void hwFillCurrentValues(GlContext* gc, float (*values)[4]);
// A buffer of the group's vertices (stride x vertexCount bytes) kept in its
// slot, and one of the client indices kept in the index slot.
bool hwCreateArrayBuffer(GlContext* gc, HwContext* hw, const DrawBufferRecord* group, bool indexed);
bool hwCreateIndexBuffer(GlContext* gc, HwContext* hw, const DrawDescription* request);
// A new buffer of `bytes` filled from `data`, stored in *slot.
bool hwFillNewBuffer(HwContext* hw, HwBuffer** slot, uint16_t bindKind, uint32_t bytes, const void* data,
                     uint32_t dataBytes);

}  // namespace zticd
