// Buffer objects through the runtime: the life cycle of names and objects,
// every refused call as a table, mapped contents through a storage-keeping
// back end, a new store over a mapping, indexed bindings, and objects shared
// between two contexts on two threads.
#include "gl_state_support.h"

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "globjects/buffer_objects.h"

namespace {

using zticd::BufferObject;
using zticd::GlContext;

using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using IsFn = GLboolean(APIENTRY*)(GLuint);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using DataFn = void(APIENTRY*)(GLenum, GLsizeiptr, const void*, GLenum);
using SubDataFn = void(APIENTRY*)(GLenum, GLintptr, GLsizeiptr, const void*);
using GetSubDataFn = void(APIENTRY*)(GLenum, GLintptr, GLsizeiptr, void*);
using CopyFn = void(APIENTRY*)(GLenum, GLenum, GLintptr, GLintptr, GLsizeiptr);
using MapFn = void*(APIENTRY*)(GLenum, GLenum);
using MapRangeFn = void*(APIENTRY*)(GLenum, GLintptr, GLsizeiptr, GLbitfield);
using FlushRangeFn = void(APIENTRY*)(GLenum, GLintptr, GLsizeiptr);
using UnmapFn = GLboolean(APIENTRY*)(GLenum);
using GetParamFn = void(APIENTRY*)(GLenum, GLenum, GLint*);
using GetPointerFn = void(APIENTRY*)(GLenum, GLenum, void**);
using BindBaseFn = void(APIENTRY*)(GLenum, GLuint, GLuint);
using BindRangeFn = void(APIENTRY*)(GLenum, GLuint, GLuint, GLintptr, GLsizeiptr);
using BindOffsetFn = void(APIENTRY*)(GLenum, GLuint, GLuint, GLintptr);

// A back end that keeps each object's storage in system memory, as the real
// one keeps it in video memory, and logs what it was asked.
struct Storage {
  // The contents as the back end holds them. hwData sets the length to the size of the store;
  // until then the vector is empty, so an object that was only bound has a Storage with no bytes.
  std::vector<uint8_t> bytes;
};
// The log, the counters and the failure switch are shared by the functions below whichever context
// calls them. Only hwBind writes to the log; the other functions leave their traces in the
// counters or in the bytes.
struct BackEnd {
  std::vector<std::string> log;
  bool dataFails = false;
  int deletes = 0;
  int unmaps = 0;
  int syncs = 0;
};
BackEnd hw;

// Makes the Storage on first use, so the result is never null and an object needs no set-up call.
// The object's backEnd pointer owns it, and hwDelete is the one place that frees it.
Storage* storageOf(BufferObject* b) {
  if (!b->backEnd) b->backEnd = new Storage;
  return static_cast<Storage*>(b->backEnd);
}

// The text put in the log is compared word for word by the test of the ten targets, so a change of
// wording here has to be made there too.
void hwBind(GlContext*, BufferObject* b, uint32_t binding) {
  storageOf(b);
  hw.log.push_back("bind " + std::to_string(b->name) + " at " + std::to_string(binding));
}
// Takes the length from b->size, not from an argument, so the runtime has to store the new size in
// the object before it calls. Without data the store is filled with zeros. When dataFails is set
// the function returns before it touches the old bytes: a size of 0 after a failure is therefore
// the runtime's work and not this function's.
uint8_t hwData(GlContext*, BufferObject* b, uint32_t, const void* data) {
  if (hw.dataFails) return 0;
  Storage* s = storageOf(b);
  s->bytes.assign(static_cast<size_t>(b->size), 0);
  if (data) std::memcpy(s->bytes.data(), data, s->bytes.size());
  return 1;
}
// Checks no range. The runtime must have refused a range past the end before this point, as the
// table of refused calls expects; otherwise the copy would write outside the vector.
uint8_t hwSubData(GlContext*, BufferObject* b, uint32_t, int32_t offset, int32_t size, const void* data) {
  std::memcpy(storageOf(b)->bytes.data() + offset, data, static_cast<size_t>(size));
  return 1;
}
void hwGetSubData(GlContext*, BufferObject* b, int32_t offset, int32_t size, void* data) {
  std::memcpy(data, storageOf(b)->bytes.data() + offset, static_cast<size_t>(size));
}
// r is read and w is written, with ro and wo as their offsets. Both can be the same object, as
// when a test copies bytes 0 to 3 onto 4 to 7 of one buffer.
uint8_t hwCopy(GlContext*, BufferObject* r, BufferObject* w, int32_t ro, int32_t wo, int32_t size) {
  std::memmove(storageOf(w)->bytes.data() + wo, storageOf(r)->bytes.data() + ro, static_cast<size_t>(size));
  return 1;
}
// Brings the shadow up to date from the storage, and only when shadowCurrent is 0. A write that
// goes to the storage past the shadow must therefore clear that flag, or the next mapping through
// the shadow would show old bytes. The shadow has to be at least as long as the storage.
void hwSync(GlContext*, BufferObject* b) {
  ++hw.syncs;
  if (!b->shadowCurrent && b->shadow && !storageOf(b)->bytes.empty())
    std::memcpy(b->shadow, storageOf(b)->bytes.data(), storageOf(b)->bytes.size());
  b->shadowCurrent = 1;
}
// Serves both glMapBuffer and glMapBufferRange. It returns the start of the shadow or of the
// storage and does not add mapOffset; the range test expects storage + 4 for a mapping at offset
// 4, so the caller adds the offset.
void* hwMap(GlContext*, BufferObject* b) {
  return b->mapThroughShadow ? static_cast<void*>(b->shadow) : storageOf(b)->bytes.data();
}
// A direct mapping has already written to the storage, so there is nothing to copy. A mapping
// through the shadow copies back either the flushed ranges or the whole mapped range, depending on
// the explicit flush bit.
uint8_t hwUnmap(GlContext*, BufferObject* b) {
  ++hw.unmaps;
  Storage* s = storageOf(b);
  if (!b->mapThroughShadow) return 1;
  if (b->mapAccess & GL_MAP_FLUSH_EXPLICIT_BIT) {
    // The recorded offsets count from the start of the buffer, so the same offset serves the
    // shadow and the storage. With no flush the loop does not run and the storage keeps its old
    // bytes.
    for (int32_t i = 0; i < b->flushedRangeCount; ++i)
      std::memcpy(s->bytes.data() + b->flushedRanges[i].offset, b->shadow + b->flushedRanges[i].offset,
                  static_cast<size_t>(b->flushedRanges[i].length));
    // The next mapping has to start with no ranges; a count left over would copy back ranges that
    // it never flushed.
    b->flushedRangeCount = 0;
  } else {
    // Relies on mapOffset and mapLength being set for glMapBuffer too, where they have to cover
    // the whole buffer for a write at any place in it to arrive.
    std::memcpy(s->bytes.data() + b->mapOffset, b->shadow + b->mapOffset, static_cast<size_t>(b->mapLength));
  }
  return 1;
}
void hwDelete(GlContext*, BufferObject* b) {
  ++hw.deletes;
  delete static_cast<Storage*>(b->backEnd);
  b->backEnd = nullptr;
}

// The function table belongs to one context, so a second context needs its own call even when it
// shares its objects with the first.
void installBackEnd(GlContext* gc) {
  gc->hw.bindBuffer = hwBind;
  gc->hw.bufferData = hwData;
  gc->hw.bufferSubData = hwSubData;
  gc->hw.getBufferSubData = hwGetSubData;
  gc->hw.copyBufferSubData = hwCopy;
  gc->hw.syncBufferForMap = hwSync;
  gc->hw.mapBuffer = hwMap;
  gc->hw.mapBufferRange = hwMap;
  gc->hw.unmapBuffer = hwUnmap;
  gc->hw.deleteBuffer = hwDelete;
}

class BufferObjectTest : public GlStateTest {
 protected:
  // The base fixture comes first because it provides gc_. The back end goes in before a test makes
  // its first buffer, so that backEnd pointers come from storageOf and the casts to Storage hold.
  // Assigning a new BackEnd clears the counters and also a dataFails that an earlier test left
  // set.
  void SetUp() override {
    GlStateTest::SetUp();
    hw = BackEnd{};
    installBackEnd(gc_);
    gen_ = proc<GenFn>("glGenBuffers");
    delete_ = proc<DeleteFn>("glDeleteBuffers");
    is_ = proc<IsFn>("glIsBuffer");
    bind_ = proc<BindFn>("glBindBuffer");
    data_ = proc<DataFn>("glBufferData");
    subData_ = proc<SubDataFn>("glBufferSubData");
    getSubData_ = proc<GetSubDataFn>("glGetBufferSubData");
    copy_ = proc<CopyFn>("glCopyBufferSubData");
    map_ = proc<MapFn>("glMapBuffer");
    mapRange_ = proc<MapRangeFn>("glMapBufferRange");
    flushRange_ = proc<FlushRangeFn>("glFlushMappedBufferRange");
    unmap_ = proc<UnmapFn>("glUnmapBuffer");
    getParam_ = proc<GetParamFn>("glGetBufferParameteriv");
    getPointer_ = proc<GetPointerFn>("glGetBufferPointerv");
    bindBase_ = proc<BindBaseFn>("glBindBufferBase");
    bindRange_ = proc<BindRangeFn>("glBindBufferRange");
    bindOffset_ = proc<BindOffsetFn>("glBindBufferOffsetEXT");
  }
  // No test expects -7, so a query that writes nothing cannot pass for a real 0. The same holds
  // for binding below.
  GLint param(GLenum target, GLenum pname) {
    GLint v = -7;
    getParam_(target, pname, &v);
    return v;
  }
  GLint binding(GLenum pname) {
    GLint v = -7;
    glGetIntegerv(pname, &v);
    return v;
  }
  // A buffer with the bytes 0, 1, 2, ... bound to target.
  GLuint filled(GLenum target, int size) {
    GLuint name = 0;
    gen_(1, &name);
    bind_(target, name);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // Each byte equals its own offset, up to 255, so a wrong byte in a later check also tells
    // where it came from.
    for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    data_(target, size, bytes.data(), 0x88E4);  // GL_STATIC_DRAW
    EXPECT_EQ(takeError(), 0u);
    return name;
  }
  // The vector starts as 0xEE, so a read that is refused or falls short shows up and does not look
  // like a zeroed store.
  std::vector<uint8_t> contents(GLenum target, int size) {
    std::vector<uint8_t> out(static_cast<size_t>(size), 0xEE);
    getSubData_(target, 0, size, out.data());
    return out;
  }

  GenFn gen_ = nullptr;
  DeleteFn delete_ = nullptr;
  IsFn is_ = nullptr;
  BindFn bind_ = nullptr;
  DataFn data_ = nullptr;
  SubDataFn subData_ = nullptr;
  GetSubDataFn getSubData_ = nullptr;
  CopyFn copy_ = nullptr;
  MapFn map_ = nullptr;
  MapRangeFn mapRange_ = nullptr;
  FlushRangeFn flushRange_ = nullptr;
  UnmapFn unmap_ = nullptr;
  GetParamFn getParam_ = nullptr;
  GetPointerFn getPointer_ = nullptr;
  BindBaseFn bindBase_ = nullptr;
  BindRangeFn bindRange_ = nullptr;
  BindOffsetFn bindOffset_ = nullptr;
};

// Each target gets a name of its own, 40 plus its index, so a bind that lands at the wrong point
// gives a wrong number. That is why the mirrors read after the loop are 45 for index 5 and 41 for
// index 1.
TEST_F(BufferObjectTest, TheTenTargetsEachHaveTheirBindingPointAndMirror) {
  const struct {
    GLenum target;
    // Both the slot in bufferObjects.bindings and the binding number that the back end is given.
    uint32_t index;
    GLenum query;  // 0: no state query reads it
  } targets[] = {
      {0x8892, 0, 0x8894}, {0x8893, 1, 0},      {0x88EB, 2, 0x88ED}, {0x88EC, 3, 0x88EF}, {0x8DEE, 4, 0},
      {0x8C2A, 5, 0},      {0x8C8E, 6, 0},      {0x8A11, 7, 0},      {0x8F36, 8, 0},      {0x8F37, 9, 0},
  };
  for (const auto& t : targets) {
    hw.log.clear();
    bind_(t.target, 40 + t.index);
    EXPECT_EQ(takeError(), 0u) << std::hex << t.target;
    EXPECT_EQ(gc_->bufferObjects.bindings[t.index].name, 40 + t.index);
    ASSERT_EQ(hw.log.size(), 1u);
    EXPECT_EQ(hw.log[0], "bind " + std::to_string(40 + t.index) + " at " + std::to_string(t.index));
    if (t.query) EXPECT_EQ(binding(t.query), static_cast<GLint>(40 + t.index)) << std::hex << t.query;
    EXPECT_EQ(param(t.target, 0x8765), 0x88E4) << "new objects start GL_STATIC_DRAW";
    EXPECT_EQ(param(t.target, 0x88BB), 0x88BA) << "and GL_READ_WRITE";
  }
  EXPECT_EQ(gc_->textureBufferBinding, 45u);
  EXPECT_EQ(gc_->elementArrayBufferBinding, 41u);
  bind_(0x8892, 0);
  EXPECT_EQ(binding(0x8894), 0);
  EXPECT_EQ(gc_->bufferObjects.bindings[0].object, nullptr);
  bind_(0x1234, 1);
  EXPECT_EQ(takeError(), 0x0500u);
}

// The steps build on each other, since the expected names depend on those already taken: 1 to 3
// are generated, 4 is taken by a bind, 5 is generated, and 7 is taken by a bind. Adding a bind or
// a generate call in the middle shifts the numbers after it.
TEST_F(BufferObjectTest, NamesObjectsAndDeletionFollowTheirBindings) {
  GLuint names[3] = {};
  gen_(3, names);
  EXPECT_EQ(names[0], 1u);
  EXPECT_EQ(names[2], 3u);
  EXPECT_EQ(is_(names[1]), GL_FALSE) << "generated, no object yet";
  bind_(0x8892, names[1]);
  EXPECT_EQ(is_(names[1]), GL_TRUE);
  // A name never generated gets its object at the first bind and is used.
  bind_(0x8892, 4);
  EXPECT_EQ(is_(4), GL_TRUE);
  GLuint next = 0;
  gen_(1, &next);
  EXPECT_EQ(next, 5u);
  gen_(-1, &next);
  EXPECT_EQ(takeError(), 0x0501u);
  gen_(0, &next);
  EXPECT_EQ(takeError(), 0u) << "no names asked for";
  EXPECT_EQ(next, 5u);
  delete_(-1, names);
  EXPECT_EQ(takeError(), 0x0501u);

  // Deleting a buffer bound at two points and an indexed slot unbinds it
  // everywhere, then frees it.
  bind_(0x8892, 7);
  bind_(0x88EC, 7);
  bindBase_(0x8A11, 2, 7);
  ASSERT_EQ(takeError(), 0u);
  // The first index is the binding index of the target, 7 for 0x8A11 as in the table of targets;
  // the second is the slot given to glBindBufferBase.
  EXPECT_EQ(gc_->bufferObjects.indexed[7][2].name, 7u);
  EXPECT_EQ(gc_->bufferObjects.bindings[7].name, 7u) << "the base bind also binds the generic point";
  const GLuint seven = 7;
  delete_(1, &seven);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(binding(0x8894), 0);
  EXPECT_EQ(binding(0x88EF), 0);
  EXPECT_EQ(gc_->bufferObjects.bindings[7].name, 0u);
  EXPECT_EQ(gc_->bufferObjects.indexed[7][2].name, 0u);
  EXPECT_EQ(gc_->bufferObjects.indexed[7][2].object, nullptr);
  EXPECT_EQ(is_(7), GL_FALSE);
  // One object stood in four records, at binding points 0, 3 and 7 and in the indexed slot, and
  // still its storage is freed exactly once.
  EXPECT_EQ(hw.deletes, 1);
  GLuint again = 0;
  gen_(1, &again);
  EXPECT_EQ(again, 6u) << "6 was free; 7 is free again but 6 comes first";
  // Names without object and name 0 are ignored.
  const GLuint ignored[2] = {0, 900};
  delete_(2, ignored);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(hw.deletes, 1);
}

// The rows share one state: 16 unmapped bytes at 0x8892, 8 mapped bytes at 0x8F36, 16 bytes at
// 0x8F37 and nothing at 0x8893. A row that changed any of this would spoil the rows after it, so
// the state is checked again after each one.
TEST_F(BufferObjectTest, EveryRefusedCallRecordsItsErrorAndChangesNothing) {
  const GLuint a = filled(0x8892, 16);            // GL_ARRAY_BUFFER, 16 bytes
  const GLuint m = filled(0x8F36, 8);             // GL_COPY_READ_BUFFER, mapped below
  ASSERT_NE(map_(0x8F36, 0x88BA), nullptr);
  filled(0x8F37, 16);                             // GL_COPY_WRITE_BUFFER
  ASSERT_EQ(takeError(), 0u);
  uint8_t bytes[32] = {};
  void* pointer = nullptr;
  // The wrap rows use values that would pass a check done in 32 bits. An offset of 0x100000000
  // would be cut to 0, and 8 + 0xFFFFFFFC would become 4, which fits in 16 bytes. In the overlap
  // row, bytes 0 to 3 and 3 to 6 share byte 3.
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"data unknown target", [&] { data_(0x1234, 4, bytes, 0x88E4); }, 0x0500},
      {"data negative size", [&] { data_(0x8892, -1, bytes, 0x88E4); }, 0x0501},
      {"data nothing bound", [&] { data_(0x8893, 4, bytes, 0x88E4); }, 0x0502},
      {"data bad usage", [&] { data_(0x8892, 4, bytes, 0x88E3); }, 0x0500},
      {"data larger than a 32-bit size", [&] { data_(0x8892, GLsizeiptr{0x80000000}, nullptr, 0x88E4); }, 0x0505},
      {"sub unknown target", [&] { subData_(0x1234, 0, 4, bytes); }, 0x0500},
      {"sub nothing bound", [&] { subData_(0x8893, 0, 4, bytes); }, 0x0502},
      {"sub negative offset", [&] { subData_(0x8892, -1, 4, bytes); }, 0x0501},
      {"sub negative size", [&] { subData_(0x8892, 0, -1, bytes); }, 0x0501},
      {"sub past the end", [&] { subData_(0x8892, 13, 4, bytes); }, 0x0501},
      {"sub offset + size wraps 32 bits", [&] { subData_(0x8892, 0x7FFFFFFF, 2, bytes); }, 0x0501},
      {"sub offset above 32 bits", [&] { subData_(0x8892, GLintptr{0x100000000}, 4, bytes); }, 0x0501},
      {"sub size wraps with offset", [&] { subData_(0x8892, 8, GLsizeiptr{0xFFFFFFFC}, bytes); }, 0x0501},
      {"sub mapped", [&] { subData_(0x8F36, 0, 4, bytes); }, 0x0502},
      {"get past the end", [&] { getSubData_(0x8892, 16, 1, bytes); }, 0x0501},
      {"get mapped", [&] { getSubData_(0x8F36, 0, 4, bytes); }, 0x0502},
      {"get unknown target", [&] { getSubData_(0x8C2B, 0, 4, bytes); }, 0x0500},
      {"copy unknown read target", [&] { copy_(0x1234, 0x8892, 0, 0, 4); }, 0x0500},
      {"copy unknown write target", [&] { copy_(0x8892, 0x1234, 0, 0, 4); }, 0x0500},
      {"copy nothing bound", [&] { copy_(0x8892, 0x8893, 0, 0, 4); }, 0x0502},
      {"copy read past the end", [&] { copy_(0x8892, 0x8F37, 13, 0, 4); }, 0x0501},
      {"copy write past the end", [&] { copy_(0x8892, 0x8F37, 0, 13, 4); }, 0x0501},
      {"copy read offset wraps", [&] { copy_(0x8892, 0x8F37, 0x7FFFFFFE, 0, 4); }, 0x0501},
      {"copy negative size", [&] { copy_(0x8892, 0x8F37, 0, 0, -1); }, 0x0501},
      {"copy overlapping in one buffer", [&] { copy_(0x8892, 0x8892, 0, 3, 4); }, 0x0501},
      {"copy equal offsets in one buffer", [&] { copy_(0x8892, 0x8892, 4, 4, 1); }, 0x0501},
      {"copy from a mapped buffer", [&] { copy_(0x8F36, 0x8F37, 0, 0, 4); }, 0x0502},
      {"map mapped", [&] { pointer = map_(0x8F36, 0x88B8); }, 0x0502},
      {"map bad access", [&] { pointer = map_(0x8892, 0x88BB); }, 0x0500},
      {"map nothing bound", [&] { pointer = map_(0x8893, 0x88B8); }, 0x0502},
      {"range neither read nor write", [&] { pointer = mapRange_(0x8892, 0, 4, 0x0004); }, 0x0502},
      {"range read with invalidate", [&] { pointer = mapRange_(0x8892, 0, 4, 0x0001 | 0x0004); }, 0x0502},
      {"range read with invalidate buffer", [&] { pointer = mapRange_(0x8892, 0, 4, 0x0001 | 0x0008); }, 0x0502},
      {"range read unsynchronized", [&] { pointer = mapRange_(0x8892, 0, 4, 0x0001 | 0x0020); }, 0x0502},
      {"range flush without write", [&] { pointer = mapRange_(0x8892, 0, 4, 0x0001 | 0x0010); }, 0x0502},
      {"range nothing bound", [&] { pointer = mapRange_(0x8893, 0, 4, 0x0002); }, 0x0502},
      {"range mapped", [&] { pointer = mapRange_(0x8F36, 0, 4, 0x0002); }, 0x0502},
      {"range past the end", [&] { pointer = mapRange_(0x8892, 8, 9, 0x0002); }, 0x0501},
      {"range wraps 32 bits", [&] { pointer = mapRange_(0x8892, 0x7FFFFFFF, 2, 0x0002); }, 0x0501},
      {"range unknown target", [&] { pointer = mapRange_(0x1234, 0, 4, 0x0002); }, 0x0500},
      {"flush not mapped", [&] { flushRange_(0x8892, 0, 4); }, 0x0502},
      {"flush mapped without explicit flush", [&] { flushRange_(0x8F36, 0, 4); }, 0x0502},
      {"unmap not mapped", [&] { EXPECT_EQ(unmap_(0x8892), GL_FALSE); }, 0x0502},
      {"unmap nothing bound", [&] { EXPECT_EQ(unmap_(0x8893), GL_FALSE); }, 0x0502},
      {"parameter bad pname", [&] { GLint v; getParam_(0x8892, 0x911F, &v); }, 0x0500},
      {"parameter nothing bound", [&] { GLint v; getParam_(0x8893, 0x8764, &v); }, 0x0502},
      {"pointer bad pname", [&] { void* v; getPointer_(0x8892, 0x8764, &v); }, 0x0500},
      {"pointer nothing bound", [&] { void* v; getPointer_(0x8893, 0x88BD, &v); }, 0x0502},
      {"base bad target", [&] { bindBase_(0x8892, 0, a); }, 0x0500},
      {"base index too high", [&] { bindBase_(0x8C8E, 4, a); }, 0x0501},
      {"range size 0 before the target", [&] { bindRange_(0x1234, 0, a, 0, 0); }, 0x0501},
      {"range feedback offset not a multiple of 4", [&] { bindRange_(0x8C8E, 0, a, 2, 4); }, 0x0501},
      {"range feedback size not a multiple of 4", [&] { bindRange_(0x8C8E, 0, a, 0, 6); }, 0x0501},
      {"range bad target", [&] { bindRange_(0x8892, 0, a, 0, 4); }, 0x0500},
      {"offset bad target", [&] { bindOffset_(0x8A11, 0, a, 0); }, 0x0500},
      {"offset not a multiple of 4", [&] { bindOffset_(0x8C8E, 0, a, 6); }, 0x0501},
      {"offset index too high", [&] { bindOffset_(0x8C8E, 4, a, 0); }, 0x0501},
  };
  for (const auto& c : cases) {
    hw.log.clear();
    // Cleared for each row so that a non-null value after the call can only come from that row's
    // mapping.
    pointer = nullptr;
    c.call();
    // The error is taken before the state is queried, so what is compared is the row's own error
    // and not one that param or contents might raise.
    EXPECT_EQ(takeError(), c.error) << c.what;
    EXPECT_EQ(pointer, nullptr) << c.what;
    EXPECT_TRUE(hw.log.empty()) << c.what;
    EXPECT_EQ(param(0x8892, 0x8764), 16) << c.what;
    EXPECT_EQ(param(0x8892, 0x88BC), 0) << c.what;
    EXPECT_EQ(param(0x8F36, 0x88BC), 1) << c.what;
    EXPECT_EQ(contents(0x8892, 16)[15], 15) << c.what;
  }
  // Transform feedback active refuses the feedback bindings.
  gc_->transformFeedback.active = 1;
  // The arguments of these three calls break none of the rules tested above, so the active flag
  // alone is the reason for the refusal. It is set straight in the context and cleared afterwards.
  bindBase_(0x8C8E, 0, a);
  EXPECT_EQ(takeError(), 0x0502u);
  bindRange_(0x8C8E, 0, a, 0, 4);
  EXPECT_EQ(takeError(), 0x0502u);
  bindOffset_(0x8C8E, 0, a, 0);
  EXPECT_EQ(takeError(), 0x0502u);
  gc_->transformFeedback.active = 0;
  // The accepted neighbours of the refused rows.
  copy_(0x8892, 0x8892, 4, 4, 0);
  EXPECT_EQ(takeError(), 0u) << "size 0 within one buffer";
  // Bytes 0 to 3 go to 4 to 7. The ranges touch but share no byte, which is the nearest accepted
  // case to the refused copy from 0 to 3.
  copy_(0x8892, 0x8892, 0, 4, 4);
  EXPECT_EQ(takeError(), 0u) << "touching ranges";
  EXPECT_EQ(contents(0x8892, 8), (std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 2, 3}));
  // 12 + 4 is exactly the size of 16; the refused row with offset 13 ends one byte further.
  subData_(0x8892, 12, 4, bytes);
  EXPECT_EQ(takeError(), 0u) << "ending at the last byte";
  data_(0x8F37, 0, nullptr, 0x88E4);
  EXPECT_EQ(takeError(), 0u) << "an empty store";
  EXPECT_EQ(param(0x8F37, 0x8764), 0);
  EXPECT_NE(mapRange_(0x8892, 16, 0, 0x0002), nullptr) << "a zero length at the end";
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(unmap_(0x8892), GL_TRUE);
  (void)m;
}

// Each stage starts from the contents that the one before it left, so the array compared at the
// end carries traces of several mappings, such as the 0x44 at offset 4.
TEST_F(BufferObjectTest, MappedBytesReachTheStorageOnlyAsTheMappingSays) {
  filled(0x8892, 16);
  // glMapBuffer hands out the shadow, read from the storage first.
  auto* p = static_cast<uint8_t*>(map_(0x8892, 0x88BA));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, gc_->bufferObjects.bindings[0].object->shadow);
  EXPECT_EQ(p[9], 9);
  EXPECT_EQ(param(0x8892, 0x88BC), 1);
  EXPECT_EQ(param(0x8892, 0x88BB), 0x88BA);
  void* reported = nullptr;
  getPointer_(0x8892, 0x88BD, &reported);
  EXPECT_EQ(reported, p);
  p[9] = 0x99;
  EXPECT_EQ(unmap_(0x8892), GL_TRUE);
  EXPECT_EQ(contents(0x8892, 16)[9], 0x99);
  getPointer_(0x8892, 0x88BD, &reported);
  EXPECT_EQ(reported, nullptr);
  EXPECT_EQ(param(0x8892, 0x88BC), 0);

  // An invalidating range mapping goes to the storage directly, at the offset.
  Storage* storage = static_cast<Storage*>(gc_->bufferObjects.bindings[0].object->backEnd);
  auto* q = static_cast<uint8_t*>(mapRange_(0x8892, 4, 8, 0x0002 | 0x0008));
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(q, storage->bytes.data() + 4);
  EXPECT_EQ(param(0x8892, 0x88BB), 0x88BA) << "the access word belongs to glMapBuffer";
  // This write goes to the storage and leaves the shadow as it was. Reading 0x44 through the next
  // glMapBuffer shows that the shadow was marked as out of date, since hwSync copies only then.
  q[0] = 0x44;
  EXPECT_EQ(unmap_(0x8892), GL_TRUE);
  // The shadow no longer holds the contents: the next glMapBuffer reads them.
  p = static_cast<uint8_t*>(map_(0x8892, 0x88B8));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[4], 0x44);
  EXPECT_EQ(param(0x8892, 0x88BB), 0x88B8);
  unmap_(0x8892);

  // Explicit flushing writes back the flushed ranges only, none at all
  // without a flush.
  p = static_cast<uint8_t*>(mapRange_(0x8892, 0, 16, 0x0002 | 0x0010));
  ASSERT_NE(p, nullptr);
  // The value stays in the shadow, which now differs from the storage at offset 1. Later unmaps
  // must copy no more than their own flushed ranges, or this byte would reach the storage; the
  // final comparison still expects 1 there.
  p[1] = 0xA1;
  EXPECT_EQ(unmap_(0x8892), GL_TRUE);
  EXPECT_EQ(contents(0x8892, 16)[1], 1) << "nothing flushed, nothing written";
  p = static_cast<uint8_t*>(mapRange_(0x8892, 8, 8, 0x0002 | 0x0010));
  ASSERT_NE(p, nullptr);
  // Eight bytes are written but index 5 is never flushed. Offset 8 + 5 = 13 therefore keeps its
  // old value 13 in the final comparison, between 0xB4 and 0xB6.
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(0xB0 + i);
  for (int i = 0; i < 5; ++i) flushRange_(0x8892, i, 1);  // five ranges: the array grows past four
  flushRange_(0x8892, 6, 2);
  EXPECT_EQ(takeError(), 0u);
  // 7 + 2 = 9 is past the mapped length of 8. The refused call must add no range either, so the
  // count below stays at 6: five single bytes and one pair.
  flushRange_(0x8892, 7, 2);
  EXPECT_EQ(takeError(), 0x0501u) << "past the mapped length";
  BufferObject* b = gc_->bufferObjects.bindings[0].object;
  ASSERT_EQ(b->flushedRangeCount, 6);
  // Flush offsets are given from the start of the mapping, which begins at 8, so 0 is recorded as
  // 8 and 6 as 14.
  EXPECT_EQ(b->flushedRanges[0].offset, 8) << "relative to the buffer";
  EXPECT_EQ(b->flushedRanges[5].offset, 14);
  EXPECT_EQ(b->flushedRanges[5].length, 2);
  EXPECT_EQ(unmap_(0x8892), GL_TRUE);
  EXPECT_EQ(contents(0x8892, 16),
            (std::vector<uint8_t>{0, 1, 2, 3, 0x44, 5, 6, 7, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 13, 0xB6, 0xB7}));
  EXPECT_EQ(b->flushedRangeCount, 0);
}

TEST_F(BufferObjectTest, ANewStoreOverAMappingEndsTheMapping) {
  filled(0x8892, 16);
  ASSERT_NE(map_(0x8892, 0x88B9), nullptr);
  // Counts from here on, so that the check below sees only the unmap caused by the new store.
  hw.unmaps = 0;
  const uint8_t bytes[4] = {9, 8, 7, 6};
  data_(0x8892, 4, bytes, 0x88E8);  // GL_DYNAMIC_DRAW
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(hw.unmaps, 1);
  EXPECT_EQ(param(0x8892, 0x88BC), 0);
  // Starts as a non-null value, so the null checked below has to be written by the query.
  void* reported = reinterpret_cast<void*>(1);
  getPointer_(0x8892, 0x88BD, &reported);
  EXPECT_EQ(reported, nullptr);
  EXPECT_EQ(param(0x8892, 0x8764), 4);
  EXPECT_EQ(param(0x8892, 0x8765), 0x88E8);
  EXPECT_EQ(contents(0x8892, 4), (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(gc_->bufferObjects.bindings[0].object->storageValid, 1);
  subData_(0x8892, 0, 2, bytes);
  EXPECT_EQ(takeError(), 0u) << "no longer mapped";

  // A store the back end cannot make: GL_OUT_OF_MEMORY, an empty buffer
  // (no size without storage), the new usage, the storage marked invalid.
  hw.dataFails = true;
  data_(0x8892, 32, nullptr, 0x88E0);  // GL_STREAM_DRAW
  EXPECT_EQ(takeError(), 0x0505u);
  EXPECT_EQ(param(0x8892, 0x8764), 0);
  EXPECT_EQ(param(0x8892, 0x8765), 0x88E0);
  EXPECT_EQ(gc_->bufferObjects.bindings[0].object->storageValid, 0);
}

TEST_F(BufferObjectTest, IndexedBindingsKeepTheirRangeAndTheGenericPoint) {
  GLuint b = filled(0x8892, 64);
  // Set by hand so that the accepted offset 32 and the refused offset 8 do not depend on the
  // alignment that the adapter reports.
  gc_->limits.uniformBufferOffsetAlignment = 16;
  bindRange_(0x8A11, 1, b, 32, 16);
  ASSERT_EQ(takeError(), 0u);
  // A reference into the context, so the checks below read the live record and not a copy.
  const zticd::IndexedBufferBinding& u = gc_->bufferObjects.indexed[7][1];
  EXPECT_EQ(u.name, b);
  EXPECT_EQ(u.offset, 32);
  EXPECT_EQ(u.size, 16);
  EXPECT_EQ(gc_->bufferObjects.bindings[7].name, b);
  EXPECT_NE(gc_->dirty.gl.words[8] & (1u << 26), 0u) << "uniform buffers dirty";
  bindRange_(0x8A11, 1, b, 8, 16);
  EXPECT_EQ(takeError(), 0x0501u) << "8 is not a multiple of the alignment 16";
  // Slots count from 0, so the maximum itself is the first index out of range.
  bindRange_(0x8A11, static_cast<GLuint>(gc_->limits.maxUniformBufferBindings), b, 0, 16);
  EXPECT_EQ(takeError(), 0x0501u);
  // Transform feedback: the records are the ones the capture reads.
  bindOffset_(0x8C8E, 3, b, 12);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->transformFeedback.bindings[3].name, b);
  EXPECT_EQ(gc_->transformFeedback.bindings[3].offset, 12);
  // An offset bind gives no length, and the record says so with -1. The base bind below stores the
  // same size, with offset 0.
  EXPECT_EQ(gc_->transformFeedback.bindings[3].size, -1);
  EXPECT_EQ(gc_->transformFeedback.bindings[3].object, gc_->bufferObjects.bindings[0].object);
  bindBase_(0x8C8E, 0, b);
  EXPECT_EQ(gc_->transformFeedback.bindings[0].size, -1);
  EXPECT_EQ(gc_->transformFeedback.bindings[0].offset, 0);
}

// The shader front end's record of bindable uniforms reading a buffer:
// which 16-byte blocks changed, and each user's buffer-changed byte.
int uniformReleases = 0;
// Frees nothing, because the user is a static array in the test. It counts the call and writes
// 0xEE, a value that differs from the 0 and 1 used for the buffer-changed byte.
void releaseUser(GlContext*, uint8_t* user) {
  ++uniformReleases;
  user[1] = 0xEE;
}

// Builds by hand the record that the shader front end would attach to the buffer, then watches
// what each kind of write does to it. The memory comes from the context's own allocator because
// the runtime takes the record over: the test never frees it.
TEST_F(BufferObjectTest, BindableUniformUsersLearnWhichBlocksChanged) {
  const GLuint b = filled(0x8DEE, 48);  // GL_UNIFORM_BUFFER_EXT: 48 bytes, 3 blocks
  BufferObject* object = gc_->bufferObjects.bindings[4].object;
  auto* users = static_cast<zticd::BufferUniformUsers*>(gc_->services.calloc(gc_, 1, sizeof(zticd::BufferUniformUsers)));
  // One byte for each 16-byte block: 48 / 16 = 3.
  users->dirtyMap = static_cast<uint8_t*>(gc_->services.calloc(gc_, 1, 3));
  auto* node = static_cast<zticd::BufferUniformUserNode*>(gc_->services.calloc(gc_, 1, sizeof(zticd::BufferUniformUserNode)));
  static uint8_t user[4];
  node->user = user;
  node->release = releaseUser;
  users->users = node;
  object->uniformUsers = users;
  // In the map 1 means unchanged and 0 means changed, the reverse of the user's byte, where 1
  // means changed. Called before each case so that marks left by the last one cannot make it pass.
  auto unchanged = [&] {
    for (int i = 0; i < 3; ++i) users->dirtyMap[i] = 1;
    user[1] = 0;
    clearDirty();
  };
  const uint8_t bytes[48] = {};
  // The block is the offset divided by 16. Bytes 15 and 16 lie in blocks 0 and 1, byte 47 in block
  // 2, and a copy to offset 32 in block 2. A new store without data marks all blocks but leaves
  // the user's byte at 0, the one row where the two disagree.
  const struct {
    const char* what;
    std::function<void()> call;
    std::vector<uint8_t> map;
    uint8_t changed;
  } cases[] = {
      {"sub-data within block 1", [&] { subData_(0x8DEE, 16, 16, bytes); }, {1, 0, 1}, 1},
      {"sub-data across blocks 0 and 1", [&] { subData_(0x8DEE, 15, 2, bytes); }, {0, 0, 1}, 1},
      {"sub-data of the last byte", [&] { subData_(0x8DEE, 47, 1, bytes); }, {1, 1, 0}, 1},
      {"copy into block 2", [&] { bind_(0x8F36, b); copy_(0x8F36, 0x8DEE, 0, 32, 4); }, {1, 1, 0}, 1},
      {"unmap", [&] { map_(0x8DEE, 0x88B9); unmap_(0x8DEE); }, {0, 0, 0}, 1},
      {"new store without data", [&] { data_(0x8DEE, 48, nullptr, 0x88E4); }, {0, 0, 0}, 0},
      {"new store with data", [&] { data_(0x8DEE, 48, bytes, 0x88E4); }, {0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    unchanged();
    c.call();
    ASSERT_EQ(takeError(), 0u) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(users->dirtyMap, users->dirtyMap + 3), c.map) << c.what;
    EXPECT_EQ(user[1], c.changed) << c.what;
    EXPECT_EQ(glWords()[8] & (1u << 26), 1u << 26) << c.what;
    EXPECT_NE(glWords()[0] & (1u << 8), 0u) << c.what;
  }
  // Through a binding other than the two uniform ones, a range leaves the
  // users alone.
  unchanged();
  // The same buffer, still bound at 0x8DEE as well. The target of the call decides whether users
  // are told, not the buffer's other bindings.
  bind_(0x8892, b);
  subData_(0x8892, 0, 4, bytes);
  EXPECT_EQ(user[1], 0);
  EXPECT_EQ(users->dirtyMap[0], 1);
  EXPECT_EQ(glWords()[8], 0u);
  // A new size gives the map one byte per block of the new size.
  data_(0x8DEE, 100, nullptr, 0x88E4);
  EXPECT_EQ(takeError(), 0u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(users->dirtyMap[i], 0) << i;
  // The buffer's end tells each user.
  bind_(0x8892, 0);
  bind_(0x8DEE, 0);
  // The copy row left the buffer bound here. With all of these bindings gone, the delete below is
  // what ends the object.
  bind_(0x8F36, 0);
  uniformReleases = 0;
  delete_(1, &b);
  EXPECT_EQ(uniformReleases, 1);
  EXPECT_EQ(user[1], 0xEE);
}

// Two contexts that share lists, each current on its own thread.
class SharedBufferTest : public BufferObjectTest {
 protected:
  // The lists are shared before the second context makes any object. It gets the same back end
  // because the last binding of a shared buffer can go away there, and the Storage must then be
  // freed by hwDelete.
  void SetUp() override {
    BufferObjectTest::SetUp();
    other_ = wglCreateContext(hdc_);
    ASSERT_NE(other_, nullptr);
    ASSERT_TRUE(wglShareLists(context_, other_));
    otherGc_ = glContextOf(other_);
    ASSERT_NE(otherGc_, nullptr);
    installBackEnd(otherGc_);
  }
  // other_ is null when SetUp stopped early. It goes before the base fixture takes down what the
  // two contexts share.
  void TearDown() override {
    if (other_) wglDeleteContext(other_);
    BufferObjectTest::TearDown();
  }
  // Runs calls on a second thread with the other context current.
  void onOther(const std::function<void()>& calls) {
    // The join makes this a plain sequence: calls has finished before onOther returns, so it can
    // use the test's locals by reference. If the context cannot be made current, the assertion
    // leaves only the lambda and calls is skipped.
    std::thread t([&] {
      ASSERT_TRUE(wglMakeCurrent(hdc_, other_));
      calls();
      // A context can be current on one thread at a time, so it is let go here for the next
      // onOther, which starts a new thread.
      wglMakeCurrent(nullptr, nullptr);
    });
    t.join();
  }
  HGLRC other_ = nullptr;
  GlContext* otherGc_ = nullptr;
};

TEST_F(SharedBufferTest, AnObjectBoundElsewhereLivesUntilItsLastBinding) {
  ASSERT_EQ(otherGc_->names[zticd::kNamesBuffers], gc_->names[zticd::kNamesBuffers]);
  const GLuint b = filled(0x8892, 16);
  onOther([&] {
    bind_(0x88EC, b);
    EXPECT_EQ(otherGc_->errorLatch, 0u);
  });
  // Removes the binding of the deleting context only. The one made on the other thread keeps the
  // object, its contents and its name.
  delete_(1, &b);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(binding(0x8894), 0);
  EXPECT_EQ(hw.deletes, 0) << "still bound in the other context";
  EXPECT_EQ(is_(b), GL_TRUE) << "delete pending";
  GLuint fresh = 0;
  gen_(1, &fresh);
  EXPECT_NE(fresh, b) << "the name stays in use";
  onOther([&] {
    EXPECT_EQ(contents(0x88EC, 16)[3], 3);
    // The last binding goes, and the pending delete is carried out from this context, not from the
    // one that called glDeleteBuffers.
    bind_(0x88EC, 0);
  });
  EXPECT_EQ(hw.deletes, 1);
  EXPECT_EQ(is_(b), GL_FALSE);
}

// Nothing is checked during the rounds, where the order of the two threads is open: a name can be
// deleted by one thread while the other is using it. What is checked is that both threads finish
// and that neither context is left with a bound object.
TEST_F(SharedBufferTest, TwoThreadsChangingSharedObjectsNeverSeeThemHalfChanged) {
  constexpr int kRounds = 300;
  GLuint names[4] = {};
  gen_(4, names);
  auto work = [&](int first) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < kRounds; ++i) {
      // The threads start one name apart and walk round the same four names, so they keep meeting
      // on the same objects.
      const GLuint name = names[(first + i) % 4];
      bind_(0x8892, name);
      data_(0x8892, 8, bytes, 0x88E4);
      subData_(0x8892, 2, 2, bytes);
      // Deleting in every fifth round while the names repeat every fourth reaches all of them:
      // rounds 0, 5, 10 and 15 delete four different names. The next bind of a deleted name makes
      // an object for it again.
      if (i % 5 == 0) delete_(1, &name);
    }
    // The last round, 299, does not delete, so its buffer is still bound here and has to be
    // unbound for the null checks at the end.
    bind_(0x8892, 0);
  };
  std::thread t([&] {
    ASSERT_TRUE(wglMakeCurrent(hdc_, other_));
    work(1);
    wglMakeCurrent(nullptr, nullptr);
  });
  work(0);
  // Has to come before the checks, which read the other context's bindings from this thread.
  t.join();
  EXPECT_EQ(gc_->bufferObjects.bindings[0].object, nullptr);
  EXPECT_EQ(otherGc_->bufferObjects.bindings[0].object, nullptr);
}

}  // namespace
