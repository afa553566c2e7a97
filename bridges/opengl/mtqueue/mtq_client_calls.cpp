// The encoders that keep client-side state while they queue their call,
// and the calls answered on the application thread from that state: names
// of lists, buffers, queries and vertex arrays, the glGet and glIsEnabled
// shadows, the string cache, and the client arrays of the current
// vertex-array object.
#include <cmath>
#include <cstdlib>
#include <cstring>


#include "dispatch/gl_entry_decls.h"
#include "mtqueue/mtq_packets.h"
#include "mtqueue/mtq_queue.h"
#include "mtqueue/mtq_shadows.h"

namespace zticd {

namespace {

template <int Slot, typename... A>
inline void queue(MtCommandQueue* q, A... a) {
  // The opcode is fixed at compile time from the slot. The argument types are deduced from what
  // the caller passes, so each encoder hands over its parameters in the GL's own order and types
  // and casts none of them on the way.
  mtqEncode<opcodeOf(Slot)>(q, a...);
}

// Drains a queue that is not idle, so that the GL may be used here.
inline void drain(MtCommandQueue* q) {
  if (q->idle == kMtqIdle) return;
  uint8_t* p = mtqPacketAt(q);
  // The sync packet is a bare header of 8 bytes. The producer cursor has to move past it before
  // the submit, or the packet would lie outside what is handed over.
  mtqPutHeader(p, kMtqOpSync, 8);
  *q->producerCursor = p + 8;
  mtqSubmitAndSync(q, kMtqOpSync);
}

// A state call compiled into a display list changes no state now; one that
// runs while a list is compiled and executed does. Either way the shadow
// cannot follow a list being built without the GL's verdict on it.
inline bool compiling(const MtCommandQueue* q) { return q->listName != 0; }

// The shadow can take the GL's value as set: no list is being built, and
// no glBegin is open (the GL refuses state calls inside one).
inline bool follows(const MtCommandQueue* q) { return !compiling(q) && !q->insideBegin; }

// Client-array state the GL may have refused (a call inside glBegin): the
// draws can no longer trust the shadows, and wait from now on.
constexpr uint32_t kUntrustedArrays = 4u;
inline void checkArrayCall(MtCommandQueue* q) {
  // The bit is only ever added here, beside the bits 1 and 2 that mtElementPointerATI and
  // mtVariantPointerEXT put in the same mask. Callers run this for calls that change arrays or
  // their buffer bindings.
  if (q->insideBegin) q->unshadowedClientArrays |= kUntrustedArrays;
}

// A pointer call the GL refuses leaves the array as it was: one whose
// arguments it may refuse is not counted as sourced from a buffer, so that
// a draw never takes a client array for a buffer's.
bool pointerAccepted(GLint size, GLenum type, GLsizei stride) {
  // GL_BGRA is passed in place of a component count, so it has to be let through beside 1 to 4. A
  // stride of 0 is valid and means tightly packed; size 5 with GL_FLOAT, or stride -4, gives
  // false.
  return stride >= 0 && mtqElementBytes(type, size) > 0 && ((size >= 1 && size <= 4) || size == GL_BGRA);
}

// A set bit says that the shadow equals the GL's value and may answer a query. A cleared bit
// leaves the stored value in place but unused, and the query goes to the GL.
inline void setKnown(MtCommandQueue* q, uint32_t bit, bool known) {
  if (known)
    q->knownMask |= bit;
  else
    q->knownMask &= ~bit;
}

// Values of the enables the shadows hold, or 0.
uint8_t* enableShadow(MtCommandQueue* q, GLenum cap, uint32_t* bit) {
  switch (cap) {
    case GL_LIGHTING:
      *bit = kMtKnownLighting;
      return &q->lightingEnabled;
    case GL_FOG:
      *bit = kMtKnownFog;
      return &q->fogEnabled;
    case GL_DITHER:
      *bit = kMtKnownDither;
      return &q->ditherEnabled;
    case GL_SCISSOR_TEST:
      *bit = kMtKnownScissorTest;
      return &q->scissorTestEnabled;
    default:
      // For any other cap *bit is not written, so callers start it at 0 and must test the returned
      // pointer before they use it.
      return nullptr;
  }
}

// The value is stored even when it cannot be relied on; the known bit decides. With
// glEnable(GL_FOG) while list 5 is being compiled, fogEnabled becomes 1 but kMtKnownFog is
// cleared, so the next mtIsEnabled(GL_FOG) drains the queue and asks the GL.
void setEnable(MtCommandQueue* q, GLenum cap, uint8_t value) {
  uint32_t bit = 0;
  if (uint8_t* shadow = enableShadow(q, cap, &bit)) {
    *shadow = value;
    setKnown(q, bit, follows(q));
  }
}

// Names of a call that fills an array: first, first + 1, ...
void writeNames(GLuint* names, GLsizei n, uint32_t first) {
  // With first 7 and n 3 the caller's array receives 7, 8 and 9. The array must have room for n
  // names.
  for (GLsizei i = 0; i < n; ++i) names[i] = first ? first + static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
}

// Position of a target in q->bufferBindings. Other code here uses these positions as plain
// numbers: 0 and 1 in takeBindings(), 0 to 3 in the client-attribute push and pop. Renumbering a
// target means changing those too. A target without a position gives -1, and its binding is not
// shadowed.
int bufferTargetIndex(GLenum target) {
  switch (target) {
    case GL_ARRAY_BUFFER:
      return 0;
    case GL_ELEMENT_ARRAY_BUFFER:
      return 1;
    case GL_PIXEL_PACK_BUFFER:
      return 2;
    case GL_PIXEL_UNPACK_BUFFER:
      return 3;
    case 0x8DEE:  // GL_UNIFORM_BUFFER_EXT
      return 4;
    case GL_TEXTURE_BUFFER:
      return 5;
    case GL_TRANSFORM_FEEDBACK_BUFFER:
      return 6;
    case GL_UNIFORM_BUFFER:
      return 7;
    case GL_COPY_READ_BUFFER:
      return 8;
    case GL_COPY_WRITE_BUFFER:
      return 9;
    default:
      return -1;
  }
}

// A plain cast would cut the fraction off. 2.5 becomes floor(3.0) = 3, and -2.5 becomes ceil(-3.0)
// = -3.
int32_t roundHalfAway(GLfloat v) { return static_cast<int32_t>(v >= 0 ? std::floor(v + 0.5f) : std::ceil(v - 0.5f)); }

// Keeps the unpack state as the GL would hold it: a value the GL refuses, such as alignment 3 or a
// negative row length, leaves the old one standing. Pack parameters fall to the default and are
// not kept. There is no follows() test because pixel-store calls are client state, which the GL
// executes at once even while a list is being compiled.
void setUnpack(MtCommandQueue* q, GLenum pname, int32_t value) {
  MtUnpackShadow& u = q->unpack;
  switch (pname) {
    case GL_UNPACK_ROW_LENGTH:
      if (value >= 0) u.rowLength = value;
      break;
    case GL_UNPACK_ALIGNMENT:
      if (value == 1 || value == 2 || value == 4 || value == 8) u.alignment = value;
      break;
    case GL_UNPACK_IMAGE_HEIGHT:
      if (value >= 0) u.imageHeight = value;
      break;
    case GL_UNPACK_SKIP_PIXELS:
      if (value >= 0) u.skipPixels = value;
      break;
    case GL_UNPACK_SKIP_ROWS:
      if (value >= 0) u.skipRows = value;
      break;
    case GL_UNPACK_SKIP_IMAGES:
      if (value >= 0) u.skipImages = value;
      break;
    default:
      break;
  }
}

// Records a pointer call in the current vertex-array shadow. It queues nothing: the caller encodes
// the GL call itself. Without a running queue it does nothing, so callers may use it before they
// know which path they take.
void setPointer(int index, GLenum type, GLint size, GLboolean normalized, GLsizei stride, const void* pointer) {
  MtCommandQueue* q = mtqRunningQueue();
  if (!q) return;
  MtVertexArrayShadow* s = q->currentVertexArray;
  mtqSetArrayShadow(index, s, type, size, normalized, stride, pointer);
  // This has to come after mtqSetArrayShadow(), so that the bit stays clear whatever that call
  // recorded for the array.
  if (!pointerAccepted(size, type, stride)) s->bufferSourcedMask &= ~(1u << index);
  checkArrayCall(q);
}

// The bit of a client-state cap in the enabled-arrays mask.
int clientStateBit(const MtCommandQueue* q, GLenum cap) {
  switch (cap) {
    case GL_VERTEX_ARRAY:
      return kMtArrayVertex;
    case GL_NORMAL_ARRAY:
      return kMtArrayNormal;
    case GL_COLOR_ARRAY:
      return kMtArrayColor;
    case GL_SECONDARY_COLOR_ARRAY:
      return kMtArraySecondaryColor;
    case GL_FOG_COORDINATE_ARRAY:
      return kMtArrayFogCoord;
    case GL_EDGE_FLAG_ARRAY:
      return kMtArrayEdgeFlag;
    case GL_INDEX_ARRAY:
      return kMtArrayIndex;
    case GL_TEXTURE_COORD_ARRAY:
      // The unit comes from defaultVertexArray even when another object is bound, because the
      // client active texture belongs to the context and not to the object. With unit 2 active the
      // result is kMtArrayTexCoord0 + 2.
      return kMtArrayTexCoord0 + static_cast<int>(q->defaultVertexArray.clientActiveTexture);
    default:
      // An unknown cap also yields the vertex bit. Code that clears a bit must therefore ask
      // isClientStateCap() first, or a bad cap would switch off the vertex array in the shadow.
      return kMtArrayVertex;
  }
}

// A vertex-array object bound: the array-buffer binding belongs to the
// context and stays, the element-array binding is the object's.
void takeBindings(MtCommandQueue* q) {
  // currentVertexArray must already point at the newly bound object. With array buffer 5 bound and
  // an object whose element buffer is 9, the object's arrayBuffer becomes 5 and bufferBindings[1]
  // becomes 9.
  q->currentVertexArray->arrayBuffer = q->bufferBindings[0];
  q->bufferBindings[1] = q->currentVertexArray->elementArrayBuffer;
}

// The caps here must stay the same as those clientStateBit() maps. One missing here would never be
// cleared in the shadow by mtDisableClientState.
bool isClientStateCap(GLenum cap) {
  switch (cap) {
    case GL_VERTEX_ARRAY:
    case GL_NORMAL_ARRAY:
    case GL_COLOR_ARRAY:
    case GL_SECONDARY_COLOR_ARRAY:
    case GL_FOG_COORDINATE_ARRAY:
    case GL_EDGE_FLAG_ARRAY:
    case GL_INDEX_ARRAY:
    case GL_TEXTURE_COORD_ARRAY:
      return true;
    default:
      return false;
  }
}

// Follows what the GL does when a buffer goes away: bindings to it fall back to 0, and arrays that
// read from it lose it. Shadows of vertex-array objects that are not bound keep the name, as the
// GL also detaches a deleted buffer from the bound object alone.
void forgetBuffer(MtCommandQueue* q, uint32_t name) {
  MtVertexArrayShadow* current = q->currentVertexArray;
  if (current->arrayBuffer == name) current->arrayBuffer = 0;
  if (current->elementArrayBuffer == name) current->elementArrayBuffer = 0;
  for (uint32_t& b : q->bufferBindings)
    if (b == name) b = 0;
  // When the default object is the current one, both entries are the same shadow. The second pass
  // then finds nothing left to change.
  for (MtVertexArrayShadow* s : {current, &q->defaultVertexArray})
    for (MtArrayShadow& a : s->arrays)
      if (a.buffer == name) a.buffer = 0;
}

}  // namespace

// ---- display lists ----

void mtNewList(GLuint list, GLenum mode) {
  // The pattern of the encoders here: with a running queue, encode the call and update the
  // client's state; without one, call the GL directly on this thread.
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotNewList>(q, list, mode);
    // From here until mtEndList, compiling() is true, and state calls clear their known bits
    // instead of setting them.
    q->listName = list;
    q->listMode = mode;
    return;
  }
  glNewList(list, mode);
}

void mtEndList() {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotEndList>(q);
    // The name counts as taken from the end of the list, which is when the GL defines it. The mark
    // has to be made before listName is reset to 0.
    mtqSharedMark(q->nameLists[kMtqListNames], q->listName);
    q->listName = 0;
    // What the list's state calls did when it was also executed is the GL's.
    if (q->listMode == GL_COMPILE_AND_EXECUTE) q->knownMask = 0;
    return;
  }
  glEndList();
}

void mtDeleteLists(GLuint list, GLsizei range) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotDeleteLists>(q, list, range);
    // A range of 0 or less frees no names. Without the test, -1 would turn into 4294967295 in the
    // unsigned cast. The call is queued in any case, so the GL can raise its own error.
    if (range >= 1) mtqSharedRelease(q->nameLists[kMtqListNames], list, static_cast<uint32_t>(range));
    return;
  }
  glDeleteLists(list, range);
}

void mtListBase(GLuint base) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // Kept on this thread because mtCallLists adds the base itself while it splits its array into
    // single calls.
    q->listBase = base;
    queue<kGlSlotListBase>(q, base);
    return;
  }
  glListBase(base);
}

void mtCallList(GLuint list) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotCallList>(q, list);
    // A list may set any state the shadows hold.
    q->knownMask = 0;
    return;
  }
  glCallList(list);
}

// Splits the array into one mtCallList for each name. The caller's memory is read before this
// returns, so no pointer to it goes into the queue and the application may reuse it at once. With
// list base 1000 and the unsigned bytes 72 and 105, lists 1072 and 1105 are called.
void mtCallLists(GLsizei n, GLenum type, const void* lists) {
  MtCommandQueue* q = mtqRunningQueue();
  if (!q) {
    glCallLists(n, type, lists);
    return;
  }
  if (n <= 0 || !lists) return;
  const auto* b = static_cast<const uint8_t*>(lists);
  for (GLsizei i = 0; i < n; ++i) {
    // Wide enough for signed offsets and for the full range of GL_UNSIGNED_INT. The later cast to
    // uint32_t makes a negative offset wrap: byte -1 with base 10 gives 4294967295 + 10, which is
    // list 9.
    int64_t v;
    switch (type) {
      case GL_BYTE:
        v = static_cast<int8_t>(b[i]);
        break;
      case GL_UNSIGNED_BYTE:
        v = b[i];
        break;
      case GL_SHORT:
        v = mtqGet<int16_t>(b, 2 * static_cast<size_t>(i));
        break;
      case GL_UNSIGNED_SHORT:
        v = mtqGet<uint16_t>(b, 2 * static_cast<size_t>(i));
        break;
      case GL_INT:
        v = mtqGet<int32_t>(b, 4 * static_cast<size_t>(i));
        break;
      case GL_UNSIGNED_INT:
        v = mtqGet<uint32_t>(b, 4 * static_cast<size_t>(i));
        break;
      case GL_FLOAT:
        v = static_cast<int64_t>(mtqGet<float>(b, 4 * static_cast<size_t>(i)));
        break;
      case GL_2_BYTES:
        // The multi-byte types have the high byte first whatever the machine's byte order: bytes 1
        // and 44 give 1 * 256 + 44 = 300.
        v = b[2 * i] * 256 + b[2 * i + 1];
        break;
      case GL_3_BYTES:
        v = b[3 * i] * 65536 + b[3 * i + 1] * 256 + b[3 * i + 2];
        break;
      case GL_4_BYTES:
        // The first byte is widened before it is multiplied, since 255 * 16777216 = 4278190080
        // does not fit in an int.
        v = static_cast<int64_t>(b[4 * i]) * 16777216 + b[4 * i + 1] * 65536 + b[4 * i + 2] * 256 + b[4 * i + 3];
        break;
      default:
        // The type is the same for every element, so an unknown one ends the call at the first
        // element, before any list has been queued.
        return;
    }
    mtCallList(static_cast<GLuint>(q->listBase + static_cast<uint32_t>(v)));
  }
}

GLuint mtGenLists(GLsizei range) {
  // The name is chosen from the client's own list, with no wait for the render thread. This works
  // only while that list knows the names in use, which is why mtEndList marks the name of each
  // list it ends.
  if (MtCommandQueue* q = mtqRunningQueue()) return mtqSharedAlloc(q->nameLists[kMtqListNames], range);
  return glGenLists(range);
}

GLboolean mtIsList(GLuint list) {
  if (MtCommandQueue* q = mtqRunningQueue())
    return mtqSharedHas(q->nameLists[kMtqListNames], list) ? GL_TRUE : GL_FALSE;
  return glIsList(list);
}

// ---- primitives ----

void mtBegin(GLenum mode) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotBegin>(q, mode);
    // Set without knowing whether the GL accepts the mode. If it does not, the cost is slower
    // calls: state calls until mtEnd clear their known bits, and array calls make later draws
    // wait.
    q->insideBegin = 1;
    return;
  }
  glBegin(mode);
}

void mtEnd() {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotEnd>(q);
    q->insideBegin = 0;
    return;
  }
  glEnd();
}

// ---- state with a shadow ----

void mtPopAttrib() {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotPopAttrib>(q);
    // The values that come back are held by the GL's attribute stack, which is not mirrored here.
    // Each shadow becomes usable again with the next call that sets it.
    q->knownMask = 0;
    return;
  }
  glPopAttrib();
}

void mtViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    const int32_t box[4] = {x, y, width, height};
    // The box is stored as passed, and the known bit below decides whether it counts. A width of
    // 5000 clears the bit, because the GL may have set a smaller one.
    std::memcpy(q->viewportShadow, box, sizeof box);
    // The GL refuses negative sizes and limits large ones.
    setKnown(q, kMtKnownViewport, follows(q) && width >= 0 && height >= 0 && width <= 4096 && height <= 4096);
    queue<kGlSlotViewport>(q, x, y, width, height);
    return;
  }
  glViewport(x, y, width, height);
}

void mtScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    const int32_t box[4] = {x, y, width, height};
    std::memcpy(q->scissorShadow, box, sizeof box);
    // Unlike the viewport, the scissor box is not cut to a largest size by the GL, so only
    // negative sizes keep it from being known.
    setKnown(q, kMtKnownScissor, follows(q) && width >= 0 && height >= 0);
    queue<kGlSlotScissor>(q, x, y, width, height);
    return;
  }
  glScissor(x, y, width, height);
}

void mtClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    const float c[4] = {r, g, b, a};
    std::memcpy(q->clearColor, c, sizeof c);
    setKnown(q, kMtKnownClearColor, follows(q));
    queue<kGlSlotClearColor>(q, r, g, b, a);
    return;
  }
  glClearColor(r, g, b, a);
}

void mtClearColorIiEXT(GLint r, GLint g, GLint b, GLint a) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // Integer bits are no float clear colour: the GL answers a float query.
    setKnown(q, kMtKnownClearColor, false);
    queue<kGlSlotClearColorIiEXT>(q, r, g, b, a);
    return;
  }
  glClearColorIiEXT(r, g, b, a);
}

void mtClearColorIuiEXT(GLuint r, GLuint g, GLuint b, GLuint a) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // The float shadow is out of date after this call too. The next mtClearColor outside a list
    // and outside glBegin makes it usable again.
    setKnown(q, kMtKnownClearColor, false);
    queue<kGlSlotClearColorIuiEXT>(q, r, g, b, a);
    return;
  }
  glClearColorIuiEXT(r, g, b, a);
}

void mtColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    const uint8_t m[4] = {r, g, b, a};
    std::memcpy(q->colorWriteMask[0], m, 4);
    setKnown(q, kMtKnownColorMask, follows(q));
    queue<kGlSlotColorMask>(q, r, g, b, a);
    return;
  }
  glColorMask(r, g, b, a);
}

void mtColorMaski(GLuint index, GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // A larger index would write past the end of colorWriteMask. The call is still queued, so the
    // GL can report the bad index.
    if (index < kMtqDrawBuffers) {
      const uint8_t m[4] = {r, g, b, a};
      std::memcpy(q->colorWriteMask[index], m, 4);
      // The known bit speaks for draw buffer 0 alone, which is the one a plain query of the colour
      // write mask returns. Calls for other buffers must leave it as it is.
      if (index == 0) setKnown(q, kMtKnownColorMask, follows(q));
    }
    queue<kGlSlotColorMaski>(q, index, r, g, b, a);
    return;
  }
  glColorMaski(index, r, g, b, a);
}

void mtClampColor(GLenum target, GLenum clamp) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // A clamp value the GL refuses changes nothing there, so shadow and known bit stay as they
    // were. The vertex and read targets are queued but not shadowed.
    if (target == GL_CLAMP_FRAGMENT_COLOR && (clamp == GL_FALSE || clamp == GL_TRUE || clamp == GL_FIXED_ONLY)) {
      q->clampFragmentColor = clamp;
      setKnown(q, kMtKnownClamp, follows(q));
    }
    queue<kGlSlotClampColor>(q, target, clamp);
    return;
  }
  glClampColor(target, clamp);
}

void mtBindFramebuffer(GLenum target, GLuint framebuffer) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // GL_FRAMEBUFFER binds for drawing and reading at once. A bind to GL_READ_FRAMEBUFFER leaves
    // the draw framebuffer alone.
    if (target == GL_DRAW_FRAMEBUFFER || target == GL_FRAMEBUFFER) q->drawFramebuffer = framebuffer;
    queue<kGlSlotBindFramebuffer>(q, target, framebuffer);
    return;
  }
  glBindFramebuffer(target, framebuffer);
}

void mtEnable(GLenum cap) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    setEnable(q, cap, 1);
    queue<kGlSlotEnable>(q, cap);
    return;
  }
  glEnable(cap);
}

void mtDisable(GLenum cap) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    setEnable(q, cap, 0);
    queue<kGlSlotDisable>(q, cap);
    return;
  }
  glDisable(cap);
}

void mtPixelStorei(GLenum pname, GLint param) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotPixelStorei>(q, pname, param);
    setUnpack(q, pname, param);
    return;
  }
  glPixelStorei(pname, param);
}

void mtPixelStoref(GLenum pname, GLfloat param) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotPixelStoref>(q, pname, param);
    if (pname == GL_UNPACK_ROW_LENGTH || pname == GL_UNPACK_ALIGNMENT)
      setUnpack(q, pname, roundHalfAway(param));
    else if (pname == GL_UNPACK_IMAGE_HEIGHT)
      setUnpack(q, pname, static_cast<int32_t>(param));
    else
      setUnpack(q, pname, roundHalfAway(param));
    return;
  }
  glPixelStoref(pname, param);
}

// ---- queries answered here ----

namespace {

// Common body of the three glGet calls. The GL function is a template argument, and kind tells
// mtqGetShadowValue() which type data points at. When the shadow cannot answer, the drain must
// come before the GL call: queued state changes have to reach the GL first, or the query would
// return an older value.
template <typename T, void (*Gl)(GLenum, T*)>
void getWithShadow(GLenum pname, T* data, int kind) {
  MtCommandQueue* q = mtqRunningQueue();
  if (q) {
    if (mtqGetShadowValue(pname, data, q, kind)) return;
    drain(q);
  }
  Gl(pname, data);
}

}  // namespace

// Type, GL function and kind must agree in each of these three, because kind is all that tells the
// shadow code how to write to data.
void mtGetBooleanv(GLenum pname, GLboolean* data) { getWithShadow<GLboolean, glGetBooleanv>(pname, data, kMtKindBoolean); }
void mtGetIntegerv(GLenum pname, GLint* data) { getWithShadow<GLint, glGetIntegerv>(pname, data, kMtKindInteger); }
void mtGetFloatv(GLenum pname, GLfloat* data) { getWithShadow<GLfloat, glGetFloatv>(pname, data, kMtKindFloat); }

GLboolean mtIsEnabled(GLenum cap) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    uint32_t bit = 0;
    // GL_LIGHTING takes the slow path on purpose of this test: enableShadow() has a value for it,
    // but it is not used here, and the GL answers after a drain.
    uint8_t* shadow = cap == GL_LIGHTING ? nullptr : enableShadow(q, cap, &bit);
    if (shadow && (q->knownMask & bit)) return *shadow ? GL_TRUE : GL_FALSE;
    drain(q);
  }
  return glIsEnabled(cap);
}

const GLubyte* mtGetString(GLenum name) {
  MtCommandQueue* q = mtqRunningQueue();
  if (!q) return glGetString(name);
  // GL_VENDOR, GL_RENDERER, GL_VERSION and GL_EXTENSIONS have consecutive values and map to 0 to
  // 3. Any other name, such as GL_SHADING_LANGUAGE_VERSION, gives -1 and drains the queue on every
  // call.
  const int index = name >= GL_VENDOR && name <= GL_EXTENSIONS ? static_cast<int>(name - GL_VENDOR) : -1;
  if (index >= 0 && q->strings[index]) return q->strings[index];
  drain(q);
  const GLubyte* s = glGetString(name);
  // Keeping the pointer is enough, as the GL returns static strings. A null result leaves the slot
  // empty, so the next call asks again.
  if (index >= 0) q->strings[index] = s;
  return s;
}

// ---- client arrays ----

void mtClientActiveTexture(GLenum texture) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotClientActiveTexture>(q, texture);
    // A unit out of range leaves the old one, as in the GL. The stored unit is later added to
    // kMtArrayTexCoord0 to form a bit number, so it must stay below kMtTextureUnits.
    if (texture >= GL_TEXTURE0 && texture < GL_TEXTURE0 + kMtTextureUnits)
      q->defaultVertexArray.clientActiveTexture = texture - GL_TEXTURE0;
    return;
  }
  glClientActiveTexture(texture);
}

void mtPushClientAttrib(GLbitfield mask) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotPushClientAttrib>(q, mask);
    // A push beyond the limit is still queued, but it saves nothing and does not raise the depth,
    // so d stays inside the stack arrays.
    if (q->clientAttribDepth < kMtqClientAttribDepth) {
      const int d = q->clientAttribDepth;
      // The pop needs the mask to know which parts of this entry were filled. After a push of the
      // pixel-store bit alone, the arrays in the entry are left over from earlier and must not be
      // restored.
      q->clientAttribMasks[d] = mask;
      // Copies the whole shadow, so the client active texture and both buffer bindings held in it
      // are saved along with the arrays.
      if (mask & GL_CLIENT_VERTEX_ARRAY_BIT) q->clientAttribStack[d] = q->defaultVertexArray;
      if (mask & GL_CLIENT_PIXEL_STORE_BIT) {
        q->clientAttribUnpack[d] = q->unpack;
        // Positions 2 and 3 are the pixel pack and unpack bindings, see bufferTargetIndex().
        q->clientAttribPixelBuffers[d][0] = q->bufferBindings[2];
        q->clientAttribPixelBuffers[d][1] = q->bufferBindings[3];
      }
      ++q->clientAttribDepth;
    }
    return;
  }
  glPushClientAttrib(mask);
}

void mtPopClientAttrib() {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotPopClientAttrib>(q);
    // A pop of an empty stack is queued for the GL to refuse and changes nothing here.
    if (q->clientAttribDepth >= 1) {
      const int d = --q->clientAttribDepth;
      // The GL brings back the arrays with the array and element buffer
      // bindings, and the pixel-store state with the pixel buffer bindings,
      // which decide whether pixel pointers are copied.
      if (q->clientAttribMasks[d] & GL_CLIENT_VERTEX_ARRAY_BIT) {
        q->defaultVertexArray = q->clientAttribStack[d];
        q->bufferBindings[0] = q->defaultVertexArray.arrayBuffer;
        q->bufferBindings[1] = q->defaultVertexArray.elementArrayBuffer;
      }
      if (q->clientAttribMasks[d] & GL_CLIENT_PIXEL_STORE_BIT) {
        q->unpack = q->clientAttribUnpack[d];
        q->bufferBindings[2] = q->clientAttribPixelBuffers[d][0];
        q->bufferBindings[3] = q->clientAttribPixelBuffers[d][1];
      }
    }
    return;
  }
  glPopClientAttrib();
}

void mtVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  setPointer(kMtArrayVertex, type, size, GL_FALSE, stride, pointer);
  if (MtCommandQueue* q = mtqRunningQueue()) return queue<kGlSlotVertexPointer>(q, size, type, stride, pointer);
  glVertexPointer(size, type, stride, pointer);
}

void mtNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
  // The GL call has no size: a normal has three components. Integer types are recorded as
  // normalized, so a GL_BYTE of 127 stands for 1.0.
  setPointer(kMtArrayNormal, type, 3, GL_TRUE, stride, pointer);
  if (MtCommandQueue* q = mtqRunningQueue()) return queue<kGlSlotNormalPointer>(q, type, stride, pointer);
  glNormalPointer(type, stride, pointer);
}

void mtColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  // Integer colours are normalized as well: an unsigned byte of 255 stands for 1.0.
  setPointer(kMtArrayColor, type, size, GL_TRUE, stride, pointer);
  if (MtCommandQueue* q = mtqRunningQueue()) return queue<kGlSlotColorPointer>(q, size, type, stride, pointer);
  glColorPointer(size, type, stride, pointer);
}

void mtSecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  setPointer(kMtArraySecondaryColor, type, size, GL_TRUE, stride, pointer);
  if (MtCommandQueue* q = mtqRunningQueue()) return queue<kGlSlotSecondaryColorPointer>(q, size, type, stride, pointer);
  glSecondaryColorPointer(size, type, stride, pointer);
}

void mtFogCoordPointer(GLenum type, GLsizei stride, const void* pointer) {
  setPointer(kMtArrayFogCoord, type, 1, GL_FALSE, stride, pointer);
  if (MtCommandQueue* q = mtqRunningQueue()) return queue<kGlSlotFogCoordPointer>(q, type, stride, pointer);
  glFogCoordPointer(type, stride, pointer);
}

void mtIndexPointer(GLenum type, GLsizei stride, const void* pointer) {
  setPointer(kMtArrayIndex, type, 1, GL_FALSE, stride, pointer);
  if (MtCommandQueue* q = mtqRunningQueue()) return queue<kGlSlotIndexPointer>(q, type, stride, pointer);
  glIndexPointer(type, stride, pointer);
}

void mtTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // The index depends on the client active texture, which is read from the queue, so this call
    // is made inside the test and not before it as in the other pointer calls.
    setPointer(kMtArrayTexCoord0 + static_cast<int>(q->defaultVertexArray.clientActiveTexture), type, size, GL_FALSE,
               stride, pointer);
    return queue<kGlSlotTexCoordPointer>(q, size, type, stride, pointer);
  }
  glTexCoordPointer(size, type, stride, pointer);
}

void mtEdgeFlagPointer(GLsizei stride, const void* pointer) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtVertexArrayShadow* s = q->currentVertexArray;
    // An edge flag has neither size nor type in the GL call: it is one unsigned byte. That leaves
    // the stride as the one argument to check, so this does the steps of setPointer() itself.
    mtqSetArrayShadow(kMtArrayEdgeFlag, s, GL_UNSIGNED_BYTE, 1, GL_FALSE, stride, pointer);
    if (stride < 0) s->bufferSourcedMask &= ~(1u << kMtArrayEdgeFlag);
    checkArrayCall(q);
    return queue<kGlSlotEdgeFlagPointer>(q, stride, pointer);
  }
  glEdgeFlagPointer(stride, pointer);
}

void mtVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                           const void* pointer) {
  // The index is tested because it becomes a bit number in 32-bit masks. One out of range skips
  // the shadow but is still queued, so that the GL raises the error.
  if (index < kMtGenericAttribs) setPointer(kMtArrayAttrib0 + static_cast<int>(index), type, size, normalized, stride, pointer);
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // The same generic array may have been set by mtVertexAttribIPointer before; its integer mark
    // must not outlive the new float pointer.
    if (index < kMtGenericAttribs) q->currentVertexArray->integerMask &= ~(1u << (kMtArrayAttrib0 + index));
    return queue<kGlSlotVertexAttribPointer>(q, index, size, type, normalized, stride, pointer);
  }
  glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}

// Integer attributes share the generic arrays: a client-memory one makes
// the draws wait, since copied vertices are aimed at with float pointers.
void mtVertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer) {
  if (index < kMtGenericAttribs) setPointer(kMtArrayAttrib0 + static_cast<int>(index), type, size, GL_FALSE, stride, pointer);
  if (MtCommandQueue* q = mtqRunningQueue()) {
    if (index < kMtGenericAttribs) q->currentVertexArray->integerMask |= 1u << (kMtArrayAttrib0 + index);
    return queue<kGlSlotVertexAttribIPointer>(q, index, size, type, stride, pointer);
  }
  glVertexAttribIPointer(index, size, type, stride, pointer);
}

// Arrays the shadows do not describe (a client element array, variant
// arrays) are read where the application keeps them: every draw then
// waits for the render thread.
void mtElementPointerATI(GLenum type, const void* pointer) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    q->unshadowedClientArrays |= 1u;
    return queue<kGlSlotElementPointerATI>(q, type, pointer);
  }
  glElementPointerATI(type, pointer);
}

void mtVariantPointerEXT(GLuint id, GLenum type, GLuint stride, const void* addr) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    q->unshadowedClientArrays |= 2u;
    return queue<kGlSlotVariantPointerEXT>(q, id, type, stride, addr);
  }
  glVariantPointerEXT(id, type, stride, addr);
}

namespace {

// One vertex layout. Offsets are in bytes from the start of the vertex, and size is the length of
// a packed vertex. Texture coordinates, where present, come first and need no offset. An offset
// counts only when its component count is not 0.
struct InterleavedFormat {
  GLenum format;
  int8_t tex, color, normal, vertex;  // component counts (0: absent)
  GLenum colorType;
  // For GL_T2F_C4UB_V3F, two texture floats take bytes 0 to 7, the four colour bytes start at 8,
  // the position starts at 12, and its three floats end the vertex at 24.
  int32_t colorOffset, normalOffset, vertexOffset, size;
};

// The GL's interleaved formats: texture, colour, normal, vertex.
constexpr InterleavedFormat kInterleaved[] = {
    {GL_V2F, 0, 0, 0, 2, 0, 0, 0, 0, 8},
    {GL_V3F, 0, 0, 0, 3, 0, 0, 0, 0, 12},
    {GL_C4UB_V2F, 0, 4, 0, 2, GL_UNSIGNED_BYTE, 0, 0, 4, 12},
    {GL_C4UB_V3F, 0, 4, 0, 3, GL_UNSIGNED_BYTE, 0, 0, 4, 16},
    {GL_C3F_V3F, 0, 3, 0, 3, GL_FLOAT, 0, 0, 12, 24},
    {GL_N3F_V3F, 0, 0, 3, 3, 0, 0, 0, 12, 24},
    {GL_C4F_N3F_V3F, 0, 4, 3, 3, GL_FLOAT, 0, 16, 28, 40},
    {GL_T2F_V3F, 2, 0, 0, 3, 0, 0, 0, 8, 20},
    {GL_T4F_V4F, 4, 0, 0, 4, 0, 0, 0, 16, 32},
    {GL_T2F_C4UB_V3F, 2, 4, 0, 3, GL_UNSIGNED_BYTE, 8, 0, 12, 24},
    {GL_T2F_C3F_V3F, 2, 3, 0, 3, GL_FLOAT, 8, 0, 20, 32},
    {GL_T2F_N3F_V3F, 2, 0, 3, 3, 0, 0, 8, 20, 32},
    {GL_T2F_C4F_N3F_V3F, 2, 4, 3, 3, GL_FLOAT, 8, 24, 36, 48},
    {GL_T4F_C4F_N3F_V4F, 4, 4, 3, 4, GL_FLOAT, 16, 32, 44, 60},
};

void interleavedArraysShadow(MtCommandQueue* q, GLenum format, GLsizei stride, const void* pointer) {
  // The GL refuses a negative stride and an unknown format without touching any array, so both
  // leave the shadow as it was.
  if (stride < 0) return;
  const InterleavedFormat* f = nullptr;
  for (const InterleavedFormat& e : kInterleaved)
    if (e.format == format) f = &e;
  if (!f) return;
  MtVertexArrayShadow* s = q->currentVertexArray;
  // Stride 0 means packed vertices: for GL_C4UB_V3F each array then gets a stride of 16.
  const GLsizei st = stride ? stride : f->size;
  const auto* base = static_cast<const uint8_t*>(pointer);
  // Only the coordinate array of the active client unit is set or switched off; those of the other
  // units keep their state.
  const int texBit = kMtArrayTexCoord0 + static_cast<int>(q->defaultVertexArray.clientActiveTexture);
  // The GL disables these four arrays for every interleaved format. The others depend on the
  // format and are handled by set().
  s->enabledMask &= ~((1u << kMtArrayEdgeFlag) | (1u << kMtArrayIndex) | (1u << kMtArrayFogCoord) |
                      (1u << kMtArraySecondaryColor));
  // Sets and enables an array the format contains, and disables one it lacks, so arrays left on by
  // earlier calls do not take part in the next draw. All arrays share the one stride.
  auto set = [&](int bit, int count, GLenum type, int32_t offset, GLboolean normalized) {
    if (count) {
      mtqSetArrayShadow(bit, s, type, count, normalized, st, base + offset);
      s->enabledMask |= 1u << bit;
    } else {
      s->enabledMask &= ~(1u << bit);
    }
  };
  set(texBit, f->tex, GL_FLOAT, 0, GL_TRUE);
  set(kMtArrayColor, f->color, f->colorType, f->colorOffset, GL_TRUE);
  set(kMtArrayNormal, f->normal, GL_FLOAT, f->normalOffset, GL_TRUE);
  set(kMtArrayVertex, f->vertex, GL_FLOAT, f->vertexOffset, GL_FALSE);
}

}  // namespace

void mtInterleavedArrays(GLenum format, GLsizei stride, const void* pointer) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    interleavedArraysShadow(q, format, stride, pointer);
    return queue<kGlSlotInterleavedArrays>(q, format, stride, pointer);
  }
  glInterleavedArrays(format, stride, pointer);
}

void mtEnableClientState(GLenum cap) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotEnableClientState>(q, cap);
    q->currentVertexArray->enabledMask |= 1u << clientStateBit(q, cap);
    checkArrayCall(q);
    return;
  }
  glEnableClientState(cap);
}

void mtDisableClientState(GLenum cap) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotDisableClientState>(q, cap);
    // A cap the GL refuses disables nothing: the shadow may hold an array
    // as enabled that is not, never the other way round.
    if (isClientStateCap(cap)) q->currentVertexArray->enabledMask &= ~(1u << clientStateBit(q, cap));
    checkArrayCall(q);
    return;
  }
  glDisableClientState(cap);
}

void mtEnableVertexAttribArray(GLuint index) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotEnableVertexAttribArray>(q, index);
    // The test keeps the shift within the mask. A bad index changes no shadow, and the GL gets the
    // call to refuse.
    if (index < kMtGenericAttribs) q->currentVertexArray->enabledMask |= 1u << (kMtArrayAttrib0 + index);
    checkArrayCall(q);
    return;
  }
  glEnableVertexAttribArray(index);
}

void mtDisableVertexAttribArray(GLuint index) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotDisableVertexAttribArray>(q, index);
    if (index < kMtGenericAttribs) q->currentVertexArray->enabledMask &= ~(1u << (kMtArrayAttrib0 + index));
    checkArrayCall(q);
    return;
  }
  glDisableVertexAttribArray(index);
}

// ---- buffer objects, queries, vertex-array objects ----

void mtBindBuffer(GLenum target, GLuint buffer) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotBindBuffer>(q, target, buffer);
    checkArrayCall(q);
    const int index = bufferTargetIndex(target);
    // The array-buffer binding is held twice and both copies must agree: pointer calls take an
    // array's buffer from the vertex-array shadow, and takeBindings() copies bufferBindings[0]
    // into the next object bound.
    if (index == 0) q->currentVertexArray->arrayBuffer = buffer;
    if (index == 1) q->currentVertexArray->elementArrayBuffer = buffer;
    if (index >= 0) q->bufferBindings[index] = buffer;
    // A program may bind a name it never generated. Marking it as used keeps mtGenBuffers from
    // handing the same name out later.
    mtqSharedMark(q->nameLists[kMtqBufferNames], buffer);
    return;
  }
  glBindBuffer(target, buffer);
}

void mtGenBuffers(GLsizei n, GLuint* buffers) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // No call is queued: the GL creates the buffer when its name is first bound. With n below 1
    // nothing is written to the caller's array.
    if (n >= 1) writeNames(buffers, n, mtqSharedAlloc(q->nameLists[kMtqBufferNames], n));
    return;
  }
  glGenBuffers(n, buffers);
}

GLboolean mtIsBuffer(GLuint buffer) {
  if (MtCommandQueue* q = mtqRunningQueue())
    return mtqSharedHas(q->nameLists[kMtqBufferNames], buffer) ? GL_TRUE : GL_FALSE;
  return glIsBuffer(buffer);
}

// Mends the shadows and frees the names, but queues no GL call. Name 0 is skipped, as the GL
// ignores it in a delete. References are dropped before the name is released, since a released
// name may be given to a new buffer.
void mtqForgetBuffers(MtCommandQueue* q, GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) {
    if (names[i] == 0) continue;
    forgetBuffer(q, names[i]);
    mtqSharedRelease(q->nameLists[kMtqBufferNames], names[i], 1);
  }
}

void mtFreeObjectBufferATI(GLuint buffer) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotFreeObjectBufferATI>(q, buffer);
    forgetBuffer(q, buffer);
    return;
  }
  glFreeObjectBufferATI(buffer);
}

void mtArrayObjectATI(GLenum array, GLint size, GLenum type, GLsizei stride, GLuint buffer, GLuint offset) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotArrayObjectATI>(q, array, size, type, stride, buffer, offset);
    // The GL binds the object buffer only for the call: the array is
    // recorded as sourced from it, and the array-buffer binding stays.
    int index = -1;
    // An array kind not listed leaves index at -1 and the shadow as it was; the queued call lets
    // the GL judge it.
    switch (array) {
      case GL_VERTEX_ARRAY: index = kMtArrayVertex; break;
      case GL_NORMAL_ARRAY: index = kMtArrayNormal; break;
      case GL_COLOR_ARRAY: index = kMtArrayColor; break;
      case GL_TEXTURE_COORD_ARRAY: index = kMtArrayTexCoord0 + static_cast<int>(q->defaultVertexArray.clientActiveTexture); break;
      case GL_EDGE_FLAG_ARRAY: index = kMtArrayEdgeFlag; break;
      case GL_FOG_COORDINATE_ARRAY: index = kMtArrayFogCoord; break;
      case GL_SECONDARY_COLOR_ARRAY: index = kMtArraySecondaryColor; break;
      default: break;
    }
    if (index >= 0) {
      MtVertexArrayShadow* s = q->currentVertexArray;
      // mtqSetArrayShadow() takes the source buffer from s->arrayBuffer, so the object buffer is
      // put there for the one call and the real binding restored right after. Without the restore,
      // later pointer calls would be recorded against the wrong buffer.
      const uint32_t saved = s->arrayBuffer;
      s->arrayBuffer = buffer;
      // With a buffer as source, the pointer argument carries a byte offset, as in the GL's own
      // pointer calls.
      mtqSetArrayShadow(index, s, type, size, GL_FALSE, stride, reinterpret_cast<const void*>(uintptr_t{offset}));
      s->arrayBuffer = saved;
    }
    return;
  }
  glArrayObjectATI(array, size, type, stride, buffer, offset);
}

void mtGenQueries(GLsizei n, GLuint* ids) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // Query names come from a range in the queue itself, unlike list and buffer names, which go
    // through nameLists. The GL shares lists and buffers between contexts, but not queries or
    // vertex arrays.
    if (n >= 1) writeNames(ids, n, icdMtFreeRangeAlloc(&q->queryNames, n));
    return;
  }
  glGenQueries(n, ids);
}

GLboolean mtIsQuery(GLuint id) {
  if (MtCommandQueue* q = mtqRunningQueue()) return mtqRangeHas(q->queryNames, id) ? GL_TRUE : GL_FALSE;
  return glIsQuery(id);
}

void mtBeginQuery(GLenum target, GLuint id) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotBeginQuery>(q, target, id);
    // Covers an id the program chose itself, so that mtGenQueries does not return it later and
    // mtIsQuery finds it.
    icdMtRangeMarkUsed(&q->queryNames, id);
    return;
  }
  glBeginQuery(target, id);
}

void mtBindVertexArray(GLuint array) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    queue<kGlSlotBindVertexArray>(q, array);
    checkArrayCall(q);
    q->unshadowedClientArrays &= ~kMtqDeletedBoundArrays;
    // Name 0 is the default object, which lives in the queue itself and needs no lookup or
    // allocation.
    if (array == 0) {
      q->currentVertexArray = &q->defaultVertexArray;
      q->currentVertexArrayName = 0;
      takeBindings(q);
      return;
    }
    MtVertexArrayTable* t = q->vertexArrayTable;
    MtVertexArrayShadow* s = mtqFindVertexArray(t, array);
    // The shadow is made at the first bind of a name, not in mtGenVertexArrays, which only
    // reserves names.
    if (!s) {
      s = static_cast<MtVertexArrayShadow*>(std::calloc(1, sizeof(MtVertexArrayShadow)));
      if (!s) return;
      mtqInitVertexArrayShadow(s);
      mtqSetVertexArray(array, t, s);
      // The lookup shows whether the table took the shadow. If it did not, nothing else holds the
      // pointer, so it is freed here; otherwise it stays reachable through the table and must not
      // be freed.
      if (mtqFindVertexArray(t, array) != s) {
        std::free(s);
        return;
      }
      icdMtRangeMarkUsed(&t->nameRanges, array);
    }
    // The pointer has to change before takeBindings(), which reads and writes the bindings of the
    // current object.
    q->currentVertexArray = s;
    q->currentVertexArrayName = array;
    takeBindings(q);
    return;
  }
  glBindVertexArray(array);
}

void mtGenVertexArrays(GLsizei n, GLuint* arrays) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    if (n >= 1) writeNames(arrays, n, icdMtFreeRangeAlloc(&q->vertexArrayTable->nameRanges, n));
    return;
  }
  glGenVertexArrays(n, arrays);
}

GLboolean mtIsVertexArray(GLuint array) {
  if (MtCommandQueue* q = mtqRunningQueue())
    return mtqRangeHas(q->vertexArrayTable->nameRanges, array) ? GL_TRUE : GL_FALSE;
  return glIsVertexArray(array);
}

}  // namespace zticd
