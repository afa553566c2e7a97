// Array draws compiled into a list: the vertices a draw reads are copied out
// of the enabled client arrays at compile time into vertex batches (element
// draws de-indexed), so that later changes to the arrays leave the list as
// it was; glArrayElement becomes the attribute nodes it stands for.
#include "dlist/dl_array_draws.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dlist/dl_save.h"
#include "dlist/dl_vertex_batches.h"
#include "immediate/vc_array_element_fetch.h"

namespace zticd {

namespace {

// Modes whose batches keep one flag byte per vertex when the edge-flag array is enabled.
bool edgeFlagMode(uint32_t mode) { return mode == GL_TRIANGLES || mode == GL_QUADS || mode == GL_POLYGON || mode == 12; }

// ---- copy routines of the common float layouts ----

inline void copyFloats(const VertexArrayObject* v, int array, int n, uint32_t index, float*& out) {
  const ClientArray& a = v->arrays[array];
  // The index is widened first so that index times stride does not wrap at 32 bits. memcpy is used
  // because the application's pointer need not be aligned for float.
  std::memcpy(out, static_cast<const uint8_t*>(a.pointer) + uint64_t{index} * a.effectiveStride, 4u * n);
  out += n;
}

// Each copy routine writes one whole vertex in the stream order of computeLayout, position last,
// and moves *out on by the batch stride. A change to that order must be made in both places.
template <int Pos>
void copyPosition(GlContext* gc, uint32_t index, float** out) {
  copyFloats(gc->clientArrays.inForce, kArrayPosition, Pos, index, *out);
}
template <int Array, int N, int Pos>
void copyOneThenPosition(GlContext* gc, uint32_t index, float** out) {
  copyFloats(gc->clientArrays.inForce, Array, N, index, *out);
  copyFloats(gc->clientArrays.inForce, kArrayPosition, Pos, index, *out);
}
template <int Pos>
void copyPackedThenPosition(GlContext* gc, uint32_t index, float** out) {
  const ClientArray& c = gc->clientArrays.inForce->arrays[kArrayColor];
  // The four colour bytes travel unchanged in one 4-byte word of the float stream; they are not
  // converted to a float.
  std::memcpy(*out, static_cast<const uint8_t*>(c.pointer) + uint64_t{index} * c.effectiveStride, 4);
  *out += 1;
  copyFloats(gc->clientArrays.inForce, kArrayPosition, Pos, index, *out);
}

// Pairs a layout signature with the routine that can copy it. A signature packs one 6-bit code per
// stream: 385 is 6 * 64 + 1, a normal followed by a three-component position, and 1474 is 23 * 64
// + 2, four texture coordinates of unit 0 and a four-component position.
struct CopyRoutine {
  uint32_t signature;
  DlArrayCopyProc copy;
  bool packedColor;
};
constexpr CopyRoutine kCopyRoutines[] = {
    {0, copyPosition<2>, false},
    {1, copyPosition<3>, false},
    {193, copyOneThenPosition<kArrayColor, 3, 3>, false},
    {320, copyPackedThenPosition<2>, true},
    {321, copyPackedThenPosition<3>, true},
    {385, copyOneThenPosition<kArrayNormal, 3, 3>, false},
    {449, copyOneThenPosition<kArrayTexCoord0, 2, 3>, false},
    {1474, copyOneThenPosition<kArrayTexCoord0, 4, 4>, false},
};

// Picks the fast routine for a layout, or null, which sends every vertex through fetchElement.
// Arrays sourced from buffer objects are refused because the routines dereference the array
// pointer directly.
DlArrayCopyProc selectCopy(const VertexArrayObject* v, const DlVertexBatch& h, uint32_t arrays) {
  if (arrays & v->bufferMask) return nullptr;
  if (h.signature > 0xFFFFFFFFu) return nullptr;
  if (arrays & (1u << kArrayGeneric0)) return nullptr;  // the routines read the position from the vertex array
  for (const CopyRoutine& r : kCopyRoutines) {
    if (r.signature != h.signature) continue;
    // The signature tells stream widths but not source types: normals given as shorts also have
    // code 6, yet need conversion. So every enabled array must already hold floats, or four
    // unsigned bytes for a packed colour.
    for (uint32_t rest = arrays; rest; rest &= rest - 1) {
      const int n = __builtin_ctz(rest);
      const ClientArray& a = v->arrays[n];
      const bool packed = r.packedColor && n == kArrayColor;
      if (packed ? a.type != GL_UNSIGNED_BYTE || a.size != 4 : a.type != GL_FLOAT) return nullptr;
    }
    return r.copy;
  }
  return nullptr;
}

// Appends streams to a batch header. Offsets and stride count 4-byte words: a normal and then a
// three-component position get offsets 0 and 3 and a stride of 6. kinds collects the codes as a
// set, signature keeps them in order, and each code must stay below 64 to fit both.
struct Layout {
  DlVertexBatch* h;
  void add(uint32_t slot, uint32_t code, uint32_t words) {
    h->offsets[slot] = h->stride;
    h->components[slot] = words;
    h->stride += words;
    h->kinds |= uint64_t{1} << code;
    h->signature = (h->signature << 6) | code;
  }
};

// Returns the stream code for a component count and stores the words it takes. A size of 1 is
// widened to the two-component form, as there is no narrower code.
uint32_t sizedCode(int32_t size, uint32_t two, uint32_t three, uint32_t four, uint32_t* words) {
  if (size <= 2) return *words = 2, two;
  if (size == 3) return *words = 3, three;
  return *words = 4, four;
}

// The streams of the enabled arrays, in batch layout order.
void computeLayout(const VertexArrayObject* v, uint32_t enabled, bool edgeFlags, DlVertexBatch* h) {
  Layout l{h};
  uint32_t words;
  const auto on = [enabled](int n) { return (enabled & (1u << n)) != 0; };
  if (on(kArrayNormal)) l.add(kArrayNormal, 6, 3);
  if (on(kArrayColor)) {
    const ClientArray& c = v->arrays[kArrayColor];
    // Byte colours stay packed in one word whatever their size; other types are stored as three or
    // four floats.
    if (c.type == GL_BYTE || c.type == GL_UNSIGNED_BYTE)
      l.add(kArrayColor, 5, 1);
    else if (c.size == 3)
      l.add(kArrayColor, 3, 3);
    else
      l.add(kArrayColor, 4, 4);
  }
  if (on(kArraySecondaryColor)) l.add(kArraySecondaryColor, 32, 3);
  if (on(kArrayFogCoord)) l.add(kArrayFogCoord, 33, 1);
  for (uint32_t u = 0; u < 8; ++u) {
    if (!on(kArrayTexCoord0 + static_cast<int>(u))) continue;
    // Eight codes per width, one for each unit: unit 1 with three components gets 15 + 1 = 16.
    // fetchElement and svArrayElement undo this same arithmetic.
    const uint32_t code = sizedCode(v->arrays[kArrayTexCoord0 + u].size, 7 + u, 15 + u, 23 + u, &words);
    l.add(kArrayTexCoord0 + u, code, words);
  }
  // Edge flags take no words in the vertex, since they live in the header's separate byte array.
  // The code still marks kinds and signature, so such a layout matches none of the copy routines.
  if (edgeFlags) l.add(kArrayEdgeFlag, 31, 0);
  for (uint32_t i = 1; i < 16; ++i)
    if (on(kArrayGeneric0 + static_cast<int>(i))) l.add(kArrayGeneric0 + i, 34 + i, 4);
  // Generic attribute 0 takes the place of the position when it is enabled. Both slots then name
  // the same offset, so a value group arriving under either one lands in the same words.
  const int from = on(kArrayGeneric0) ? kArrayGeneric0 : kArrayPosition;
  const uint32_t code = sizedCode(v->arrays[from].size, 0, 1, 2, &words);
  l.add(0, code, words);
  if (from == kArrayGeneric0) {
    h->offsets[kArrayGeneric0] = h->offsets[0];
    h->components[kArrayGeneric0] = words;
  }
}

// The arrays a batch takes streams from.
constexpr uint32_t kBatchArrays = ~((1u << kArrayWeight) | (1u << kArrayColorIndex));

const DlVertexBatch* lastBatchHeader(GlContext* gc) {
  DlNode* n = gc->dl.lastBatch;
  return n ? reinterpret_cast<const DlVertexBatch*>(dlNodePayload(n)) : nullptr;
}

// The generic element fetch, each value group put at its slot's offset.
uint32_t fetchElement(GlContext* gc, const DlVertexBatch& h, uint32_t index, float* out, uint8_t* edgeFlag) {
  // The fetch packs its value groups one after another, in its own order and widths, so they go to
  // a scratch array first and are then placed by the offsets of the header. A zero opcode ends the
  // group list.
  float values[kVcFetchMaxValues];
  uint32_t opcodes[kVcFetchMaxOpcodes] = {};
  float* cursor = values;
  uint8_t* flags = edgeFlag;
  const uint32_t error = vcFetchArrayElement(gc, static_cast<GLint>(index), nullptr, &cursor, &flags, opcodes);
  if (error) return error;
  const float* in = values;
  for (int k = 0; k < kVcFetchMaxOpcodes && opcodes[k] != 0; ++k) {
    const uint32_t code = opcodes[k] - kVcAttributeOpcode;
    uint32_t slot, words;
    if (code <= 2) slot = 0, words = code + 2;
    else if (code <= 5) slot = kArrayColor, words = code == 5 ? 1 : code;
    else if (code == 6) slot = kArrayNormal, words = 3;
    else if (code < 31) slot = kArrayTexCoord0 + (code - 7) % 8, words = (code - 7) / 8 + 2;
    else if (code == 31) continue;
    else if (code == 32) slot = kArraySecondaryColor, words = 3;
    else if (code == 33) slot = kArrayFogCoord, words = 1;
    else slot = kArrayGeneric0 + (code - 34), words = 4;
    float* at = out + h.offsets[slot];
    // The layout reserved one packed word, so float components are clamped to 0..1 and rounded
    // back to bytes: -0.25 becomes 0 and 0.5 becomes 128. Alpha stays 255 when only three
    // components come.
    if (slot == kArrayColor && h.components[slot] == 1 && words != 1) {
      // A signed colour with a negative component comes as floats.
      uint8_t packed[4] = {0, 0, 0, 255};
      for (uint32_t c = 0; c < words; ++c) {
        const float x = in[c] < 0 ? 0 : in[c] > 1 ? 1 : in[c];
        packed[c] = static_cast<uint8_t>(x * 255.0f + 0.5f);
      }
      std::memcpy(at, packed, 4);
    } else {
      // The copy is cut to the reserved width so that a wider group cannot spill into the next
      // stream.
      std::memcpy(at, in, 4 * (words < h.components[slot] ? words : h.components[slot]));
    }
    in += words;
  }
  return 0;
}

// The indices of an element draw, from client memory or the bound element
// buffer; false (with the error recorded) when the buffer cannot be read.
struct Indices {
  const uint8_t* base;
  uint32_t type;
  // Returns index k widened to 32 bits. The wider types are read with memcpy because the index
  // list may start at an odd address.
  uint32_t at(uint32_t k) const {
    if (type == GL_UNSIGNED_BYTE) return base[k];
    if (type == GL_UNSIGNED_SHORT) {
      uint16_t v;
      std::memcpy(&v, base + 2 * uint64_t{k}, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, base + 4 * uint64_t{k}, 4);
    return v;
  }
};

// Records `count` vertices (element first + k, or indices->at(first + k))
// of the enabled arrays as batches of `mode`.
void recordArrayDraw(GlContext* gc, uint32_t mode, uint32_t first, uint32_t count, const Indices* indices) {
  if (count < dlModeMinimum(mode)) return;
  count -= dlModeExcess(mode, count);
  if (!(gc->clientArrays.inForce->enabledMask & (1u << kArrayPosition))) return;
  // Only separate triangles are split, since strips and fans need vertices from before a cut. The
  // limit must be a multiple of 3 or a cut would tear a triangle. With M as the limit, 2M + 3
  // vertices become batches of M, M and 3.
  const uint32_t chunkSize = mode == GL_TRIANGLES && count > kDlBatchMaxVertices ? kDlBatchMaxVertices : count;
  for (uint32_t done = 0; done < count;) {
    const uint32_t chunk = count - done < chunkSize ? count - done : chunkSize;
    DlVertexBatch h;
    // On success this function owns h.edgeFlags until the header is copied into an appended node;
    // each early exit in between has to free it.
    if (!dlBuildArrayBatchHeader(gc, mode, chunk, &h)) return;
    const DlVertexBatch* last = lastBatchHeader(gc);
    DlVertexBatch* target = nullptr;
    DlNode* node;
    float* out;
    // Equal kinds mean equal offsets here, because computeLayout adds its streams in a fixed order
    // and each code has one width. Batches with edge flags are not extended, as their flag array
    // was sized for their own vertices.
    if (last && last->vertexCount + chunk < kDlBatchMaxVertices && last->kinds == h.kinds && !last->edgeFlags &&
        !h.edgeFlags && dlModesMerge(last->mode, mode)) {
      // A continuation holds bare vertex words without a header; the counts of the batch it
      // extends are raised further down.
      node = dlNodeNew(gc, kDlOpContinuation, 4 * h.stride * chunk);
      if (!node) return;
      target = reinterpret_cast<DlVertexBatch*>(dlNodePayload(gc->dl.lastBatch));
      out = reinterpret_cast<float*>(dlNodePayload(node));
    } else {
      node = dlNodeNew(gc, kDlOpVertexBatch, kDlBatchHeaderBytes + 4 * h.stride * chunk);
      if (!node) {
        if (h.edgeFlags) gc->services.free(gc, const_cast<uint8_t*>(h.edgeFlags));
        return;
      }
      node->release = dlReleaseVertexBatch;
      node->loseCurrent = dlLoseCurrentVertexBatch;
      out = reinterpret_cast<float*>(dlNodePayload(node) + kDlBatchHeaderBytes);
    }
    node->batchWord = mode;
    const DlArrayCopyProc copy = gc->dl.arrayCopy;
    auto* flags = const_cast<uint8_t*>(h.edgeFlags);
    float* cursor = out;
    for (uint32_t k = 0; k < chunk; ++k) {
      const uint32_t element = indices ? indices->at(first + done + k) : first + done + k;
      // A copy routine moves the cursor itself, whereas fetchElement writes by offset and leaves
      // the step of one stride to this loop.
      if (copy) {
        copy(gc, element, &cursor);
        continue;
      }
      const uint32_t error = fetchElement(gc, h, element, cursor, flags ? flags + k : nullptr);
      // The node has not been linked yet, so a failed fetch leaves the chain and the open batch as
      // they were. Chunks appended earlier stay in the list, followed by the error node.
      if (error) {
        if (flags) gc->services.free(gc, flags);
        dlRecordError(gc, error);
        return;
      }
      cursor += h.stride;
    }
    // The open batch is changed only after all vertices of the chunk were copied. If two different
    // modes merge, the batch as a whole becomes a line strip, while batchWord keeps the mode of
    // each piece.
    if (target) {
      if (target->mode != mode) target->mode = GL_LINE_STRIP;
      target->vertexCount += chunk;
      ++target->primitiveCount;
    } else {
      std::memcpy(dlNodePayload(node), &h, sizeof h);
    }
    dlNodeAppend(gc, node);
    done += chunk;
  }
}

bool elementType(uint32_t type) {
  return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT;
}

void recordElements(GlContext* gc, GLenum mode, GLsizei count, GLenum type, const void* indices) {
  if (mode > 13 || !elementType(type)) return dlRecordInvalidEnum(gc);
  if (count < 0) return dlRecordInvalidValue(gc);
  BufferObject* buffer = gc->bufferObjects.bindings[kBufferBindingElementArray].object;
  const uint8_t* base = static_cast<const uint8_t*>(indices);
  // With an element buffer bound, indices is a byte offset into it and not an address. The buffer
  // must stay mapped until recordArrayDraw returns, because the indices are read from it vertex by
  // vertex.
  if (buffer) {
    const auto* data = static_cast<const uint8_t*>(gc->hw.mapBuffer(gc, buffer));
    if (!data) return dlRecordError(gc, GL_OUT_OF_MEMORY);
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(count)} * (type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4);
    const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
    // Six unsigned shorts at offset 4 need 12 bytes, so the buffer must hold at least 16. A
    // negative size is turned down before the cast would make it huge.
    if (buffer->size < 0 || offset + bytes > static_cast<uint64_t>(buffer->size)) {
      gc->hw.unmapBuffer(gc, buffer);
      return dlRecordInvalidOperation(gc);
    }
    const Indices list{data + offset, type};
    recordArrayDraw(gc, mode, 0, static_cast<uint32_t>(count), &list);
    gc->hw.unmapBuffer(gc, buffer);
    return;
  }
  if (!base) return;
  const Indices list{base, type};
  recordArrayDraw(gc, mode, 0, static_cast<uint32_t>(count), &list);
}

void drawArrays(GlContext* gc, GLenum mode, GLint first, GLsizei count) {
  // In compile-and-execute mode the call runs first with its arguments as given; the checks below
  // decide only what is recorded.
  if (dlCompileAndExecute(gc)) dlInForce<GlFnDrawArrays>(gc, kGlSlotDrawArrays)(mode, first, count);
  if (mode > 13) return dlRecordInvalidEnum(gc);
  if (count < 0 || first < 0) return dlRecordInvalidValue(gc);
  recordArrayDraw(gc, mode, static_cast<uint32_t>(first), static_cast<uint32_t>(count), nullptr);
}

void drawElements(GlContext* gc, GLenum mode, GLsizei count, GLenum type, const void* indices) {
  if (dlCompileAndExecute(gc)) dlInForce<GlFnDrawElements>(gc, kGlSlotDrawElements)(mode, count, type, indices);
  recordElements(gc, mode, count, type, indices);
}

// An attribute node as its save function writes it: the opcode, an
// optional leading word, the values.
void saveAttribute(GlContext* gc, uint16_t opcode, bool lead, uint32_t leadWord, const float* v, uint32_t words) {
  DlPayload o;
  if (!dlSaveBegin(gc, opcode, 4 * (words + (lead ? 1 : 0)), o)) return;
  if (lead) o.u(leadWord);
  std::memcpy(o.p, v, 4 * words);
  dlSaveEnd(gc, o);
}

}  // namespace

bool dlBuildArrayBatchHeader(GlContext* gc, uint32_t mode, uint32_t count, DlVertexBatch* h) {
  const VertexArrayObject* v = gc->clientArrays.inForce;
  const DlVertexBatch* last = lastBatchHeader(gc);
  const uint32_t enabled = v->enabledMask & kBatchArrays;
  const bool edgeFlags = edgeFlagMode(mode) && (enabled & (1u << kArrayEdgeFlag));
  // A layout with an edge-flag stream serves only batches that keep flags.
  const bool reuse = last && !gc->clientArraysChanged && ((last->kinds >> 31) & 1) == (edgeFlags ? 1u : 0u);
  // Consecutive draws from unchanged arrays take over the layout of the last batch without
  // computing it again. The pointers are cleared because they belong to that batch, and two
  // headers must not share them.
  if (reuse) {
    std::memcpy(h, last, sizeof *h);
    h->edgeFlags = nullptr;
    h->primitiveData = nullptr;
    h->primitiveCounts = nullptr;
    h->indexList = nullptr;
    h->indexCount = 0;
  } else {
    std::memset(h, 0, sizeof *h);
  }
  h->mode = mode;
  h->vertexCount = count;
  h->primitiveCount = 1;
  h->attributeMask = enabled;
  if (edgeFlags) {
    h->edgeFlags = static_cast<uint8_t*>(gc->services.alloc(gc, count));
    if (!h->edgeFlags) return gcSetContextError(gc, GL_OUT_OF_MEMORY), false;
  } else {
    h->attributeMask &= ~(1u << kArrayEdgeFlag);
  }
  if (!reuse) {
    // The change mark is cleared only where the layout is really computed, after the flag
    // allocation has succeeded, so a failed attempt leaves it set for the next draw.
    gc->clientArraysChanged = 0;
    h->streamCount = static_cast<uint32_t>(__builtin_popcount(enabled & ~(1u << kArrayEdgeFlag)));
    computeLayout(v, enabled, edgeFlags, h);
    gc->dl.arrayCopy = selectCopy(v, *h, enabled);
  }
  // A routine kept from an earlier layout never reads a buffer's offsets.
  if (enabled & v->bufferMask) gc->dl.arrayCopy = nullptr;
  return true;
}

void svDrawArrays(GLenum mode, GLint first, GLsizei count) { drawArrays(gcCurrent(), mode, first, count); }

void svDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  drawElements(gcCurrent(), mode, count, type, indices);
}

void svDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices) {
  GlContext* gc = gcCurrent();
  if (end < start) {
    if (dlCompileAndExecute(gc))
      dlInForce<GlFnDrawRangeElements>(gc, kGlSlotDrawRangeElements)(mode, start, end, count, type, indices);
    return dlRecordInvalidValue(gc);
  }
  // A valid range is only a hint, so start and end are dropped and the draw is executed and
  // recorded as a plain glDrawElements.
  drawElements(gc, mode, count, type, indices);
}

void svMultiDrawArrays(GLenum mode, const GLint* firsts, const GLsizei* counts, GLsizei primcount) {
  GlContext* gc = gcCurrent();
  // Each sub-draw is executed and recorded on its own, in order; neighbours may still merge into
  // one batch in recordArrayDraw.
  for (GLsizei i = 0; i < primcount; ++i)
    if (counts[i] > 0) drawArrays(gc, mode, firsts[i], counts[i]);
}

void svMultiDrawElements(GLenum mode, const GLsizei* counts, GLenum type, const void* const* indices,
                         GLsizei primcount) {
  GlContext* gc = gcCurrent();
  for (GLsizei i = 0; i < primcount; ++i)
    if (counts[i] > 0) drawElements(gc, mode, counts[i], type, indices[i]);
}

void svArrayElement(GLint i) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnArrayElement>(gc, kGlSlotArrayElement)(i);
  float values[kVcFetchMaxValues];
  uint32_t opcodes[kVcFetchMaxOpcodes] = {};
  uint8_t edgeFlag = 1;
  float* cursor = values;
  uint8_t* flag = &edgeFlag;
  // The whole element is fetched before anything is recorded, so an error leaves just its error
  // node and no partial set of attributes.
  const uint32_t error = vcFetchArrayElement(gc, i, nullptr, &cursor, &flag, opcodes);
  if (error) return dlRecordError(gc, error);
  const float* in = values;
  for (int k = 0; k < kVcFetchMaxOpcodes && opcodes[k] != 0; ++k) {
    const uint32_t code = opcodes[k] - kVcAttributeOpcode;
    if (code <= 2) {
      // Positions of two, three and four components map to opcodes 25, 26 and 27.
      saveAttribute(gc, static_cast<uint16_t>(25 + code), false, 0, in, code + 2);
      in += code + 2;
      break;  // the position is the last group
    }
    if (code == 3 || code == 4) saveAttribute(gc, static_cast<uint16_t>(8 + code), false, 0, in, code), in += code;
    else if (code == 5) saveAttribute(gc, 13, false, 0, in, 1), in += 1;
    else if (code == 6) saveAttribute(gc, 17, false, 0, in, 3), in += 3;
    else if (code < 31) {
      // Unit 0 has opcodes of its own, 22 to 24 by width. Other units share 159 to 161 and carry
      // the texture enumerant as a leading word: code 16 is saved as opcode 160 with GL_TEXTURE0 +
      // 1 and three floats.
      const uint32_t unit = (code - 7) % 8, words = (code - 7) / 8 + 2;
      if (unit == 0)
        saveAttribute(gc, static_cast<uint16_t>(20 + words), false, 0, in, words);
      else
        saveAttribute(gc, static_cast<uint16_t>(157 + words), true, GL_TEXTURE0 + unit, in, words);
      in += words;
    } else if (code == 31) {
      DlPayload o;
      if (dlSaveBegin(gc, 14, 4, o)) {
        o.bytes(edgeFlag, 0, 0, 0);
        dlSaveEnd(gc, o);
      }
    } else if (code == 32) saveAttribute(gc, 177, false, 0, in, 3), in += 3;
    else if (code == 33) saveAttribute(gc, 174, false, 0, in, 1), in += 1;
    else saveAttribute(gc, 207, true, code - 34, in, 4), in += 4;
  }
}

}  // namespace zticd
