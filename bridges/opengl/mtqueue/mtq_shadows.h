// Client-side state of a running command queue: the name ranges that the
// Gen and Is calls answer on the application thread, the vertex-array
// shadows that decide how an array draw travels, the unpack shadows that
// size pixel copies, and the few state values glGet answers without a drain.
// Only the application thread that has the context current touches them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct MtCommandQueue;

// One run of names in use: start .. start + count - 1. A list's runs are
// sorted by start and never overlap; name 0 is never entered.
struct MtNameRange {
  MtNameRange* next;
  uint32_t start;
  uint32_t count;
};

// A name-range list that contexts sharing names share: its first run and
// how many queues hold it.
struct MtNameList {
  MtNameRange* head;
  int32_t refCount;
};

// Drops one holder of a shared name list: the last holder (count below 2)
// frees the list's runs and the list, any other decrements the count.
void icdReleaseNameList(MtNameList* list);
// Adds a holder.
void icdRetainNameList(MtNameList* list);

// The operations below on a list that contexts of several threads may
// share: each holds the process's name-list lock while it runs.
uint32_t mtqSharedAlloc(MtNameList* list, int32_t n);
void mtqSharedMark(MtNameList* list, uint32_t name);
void mtqSharedRelease(MtNameList* list, uint32_t first, uint32_t count);
bool mtqSharedHas(MtNameList* list, uint32_t name);

// The first of n consecutive names not in use, entered as used; 0 when n is
// below 1 or the names would pass the largest name.
uint32_t icdMtFreeRangeAlloc(MtNameRange** head, int32_t n);
// Enters one name (0 is ignored).
void icdMtRangeMarkUsed(MtNameRange** head, uint32_t name);
// Removes the names first .. first + count - 1.
void icdMtRangeRelease(MtNameRange** head, uint32_t first, uint32_t count);
// TRUE when the name is in use.
bool mtqRangeHas(const MtNameRange* head, uint32_t name);
// Frees every run of a list head.
void mtqFreeRanges(MtNameRange** head);

// One client array as the application specified it.
struct MtArrayShadow {
  int32_t size;
  int32_t elementBytes;
  uint32_t type;
  int32_t stride;
  int32_t effectiveStride;
  uint8_t normalized;
  uintptr_t pointer;  // the application's address, or an offset into `buffer`
  uint32_t buffer;    // the GL_ARRAY_BUFFER binding when the pointer was set
};

// Array numbers (bit numbers of the masks).
constexpr int kMtArrayVertex = 0;
constexpr int kMtArrayNormal = 2;
constexpr int kMtArrayColor = 3;
constexpr int kMtArraySecondaryColor = 4;
constexpr int kMtArrayFogCoord = 5;
constexpr int kMtArrayEdgeFlag = 6;
constexpr int kMtArrayIndex = 7;
constexpr int kMtArrayTexCoord0 = 8;
constexpr int kMtArrayAttrib0 = 16;
constexpr int kMtArrayCount = 32;
constexpr int kMtTextureUnits = 8;
constexpr int kMtGenericAttribs = 16;

// The client arrays of one vertex-array object.
struct MtVertexArrayShadow {
  MtArrayShadow arrays[kMtArrayCount];
  uint32_t arrayBuffer;
  uint32_t elementArrayBuffer;
  uint32_t enabledMask;
  uint32_t bufferSourcedMask;
  uint32_t clientActiveTexture;  // 0 to 7; only the default shadow's is used
  uint32_t integerMask;          // generic attributes set by glVertexAttribIPointer
};

struct MtVertexArrayNode {
  MtVertexArrayNode* next;
  uint32_t name;
  MtVertexArrayShadow* shadow;
};

// The shadows of named vertex-array objects: an array indexed by name
// while names stay small, a hash once a name passes the array's largest size.
struct MtVertexArrayTable {
  MtVertexArrayShadow** entries;
  MtVertexArrayNode** buckets;
  MtNameRange* nameRanges;
  int32_t refCount;
  int32_t arraySize;
  int32_t maxArraySize;
  int32_t bucketCount;
  uint32_t bucketMask;
  uint32_t spare;
};

MtVertexArrayTable* mtqCreateVertexArrayTable();
void mtqFreeVertexArrayTable(MtVertexArrayTable* table);
void mtqInitVertexArrayShadow(MtVertexArrayShadow* shadow);
MtVertexArrayShadow* mtqFindVertexArray(const MtVertexArrayTable* table, uint32_t name);
void mtqSetVertexArray(uint32_t name, MtVertexArrayTable* table, MtVertexArrayShadow* shadow);
void mtqGrowVertexArrayTable(int32_t size, MtVertexArrayTable* table);
MtVertexArrayNode* mtqVertexArrayHashSlot(MtVertexArrayTable* table, uint32_t name);

// Records array `index` of a shadow as a pointer call sets it.
void mtqSetArrayShadow(int index, MtVertexArrayShadow* shadow, GLenum type, GLint size, GLboolean normalized,
                       GLsizei stride, const void* pointer);
// Bytes of one element of `size` components of `type`; 0 for a type the
// arrays do not take.
int32_t mtqElementBytes(GLenum type, GLint size);

// Copied vertices of a draw from client arrays: the bytes of one packed
// vertex (the enabled arrays in packing order, each at a multiple of 4, of
// 8 for doubles, the end padded to a multiple of 8).
uint32_t mtqPackedVertexSize(const MtVertexArrayShadow* shadow);
// Copies array element `element` of every enabled array to its place at
// `target`; with `emit`, first queues each array's pointer call aimed at
// that place with `vertexSize` as its stride (the shadows stay as they are).
void mtqPackVertex(MtCommandQueue* queue, uint8_t* target, const MtVertexArrayShadow* shadow, uint32_t element,
                   uint32_t vertexSize, bool emit);
// Queues the pointer calls that aim the render thread's arrays back at the
// application's arrays.
void mtqRestoreArrayPointers(MtCommandQueue* queue, const MtVertexArrayShadow* shadow);
// Queues array element i of the enabled arrays as immediate-mode calls.
void mtqEmitArrayElement(MtCommandQueue* queue, const MtVertexArrayShadow* shadow, GLint i);

// The unpack state that decides how many bytes a pixel upload reads.
struct MtUnpackShadow {
  int32_t alignment;
  int32_t rowLength;
  int32_t imageHeight;
  int32_t skipPixels;
  int32_t skipRows;
  int32_t skipImages;
};

// Bits of MtCommandQueue::knownMask: the shadow holds the GL's value. A
// call whose effect on the value the application thread cannot follow
// (PopAttrib, a display list, a call compiled into a list, a value the GL
// refuses) clears the bit, and the query then asks the GL.
constexpr uint32_t kMtKnownViewport = 0x1;
constexpr uint32_t kMtKnownScissor = 0x2;
constexpr uint32_t kMtKnownClearColor = 0x4;
constexpr uint32_t kMtKnownColorMask = 0x8;
constexpr uint32_t kMtKnownLighting = 0x10;
constexpr uint32_t kMtKnownFog = 0x20;
constexpr uint32_t kMtKnownDither = 0x40;
constexpr uint32_t kMtKnownScissorTest = 0x80;
constexpr uint32_t kMtKnownClamp = 0x100;
constexpr uint32_t kMtKnownDrawFramebuffer = 0x200;
constexpr uint32_t kMtKnownAll = 0x3FF;

// Value kinds of mtqGetShadowValue / mtqConvertGetValues.
constexpr int kMtKindFloat = 1;
constexpr int kMtKindDouble = 2;
constexpr int kMtKindInteger = 3;
constexpr int kMtKindBoolean = 4;
constexpr int kMtKindPlainFloat = 0;
constexpr int kMtKindColor = 5;

// Writes the answer of a glGet of pname as `kind` from the shadows and
// returns 1, or returns 0 when the GL must answer.
int mtqGetShadowValue(GLenum pname, void* params, const MtCommandQueue* queue, int kind);
// Converts n values of `sourceKind` into `targetKind`.
void mtqConvertGetValues(void* target, int n, const void* source, int targetKind, int sourceKind);

// What DeleteBuffers does to the shadows: every binding of a deleted name
// becomes 0, and the names leave the buffer-name ranges (0 is skipped).
void mtqForgetBuffers(MtCommandQueue* queue, GLsizei n, const GLuint* names);

// Sets the client-side shadows of a new queue (mtqCreate); false when out
// of memory.
bool mtqInitClientState(MtCommandQueue* queue);
// Frees them (mtqDestroy).
void mtqFreeClientState(MtCommandQueue* queue);

// Bytes per element of a pixel type; 0 for a type not known.
int32_t mtqPixelTypeBytes(GLenum type);
// Components per pixel.
int32_t mtqPixelComponents(GLenum format, GLenum type);
// Bytes a pixel upload reads from the client pointer under the unpack
// shadows, from the pointer up to the last byte of the last pixel (skips
// included); -1 when the size cannot be known here (an unknown type, a
// negative dimension), and the call must then run after a drain.
int64_t mtqImageSize(const MtCommandQueue* queue, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                     GLenum type, bool threeD);

}  // namespace zticd
