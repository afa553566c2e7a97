// How long a deleted buffer lives, through the runtime on the adapter the
// process opened: the vertex array in force lets go of its name at once
// (GL_*_ARRAY_BUFFER_BINDING reads 0, the name is free and the next draw
// reads nothing freed); a vertex array object that is not bound, an ATI
// array object and a buffer texture keep the buffer until their last user
// lets go. A glBufferData that cannot get its store leaves an empty buffer.
#include "gl_state_support.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using IsFn = GLboolean(APIENTRY*)(GLuint);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using BindArrayFn = void(APIENTRY*)(GLuint);
using DataFn = void(APIENTRY*)(GLenum, GLsizeiptr, const void*, GLenum);
using SubDataFn = void(APIENTRY*)(GLenum, GLintptr, GLsizeiptr, const void*);
using MapFn = void*(APIENTRY*)(GLenum, GLenum);
using UnmapFn = GLboolean(APIENTRY*)(GLenum);
using GetParamFn = void(APIENTRY*)(GLenum, GLenum, GLint*);
using NewObjectFn = GLuint(APIENTRY*)(GLsizei, const void*, GLenum);
using FreeObjectFn = void(APIENTRY*)(GLuint);
using ArrayObjectFn = void(APIENTRY*)(GLenum, GLint, GLenum, GLsizei, GLuint, GLuint);
using GetArrayObjectFn = void(APIENTRY*)(GLenum, GLenum, GLint*);
using TexBufferFn = void(APIENTRY*)(GLenum, GLenum, GLuint);

const GLfloat kTriangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const GLubyte kColours[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};

class BufferLifetimeTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    genBuffers = proc<GenFn>("glGenBuffers");
    deleteBuffers = proc<DeleteFn>("glDeleteBuffers");
    isBuffer = proc<IsFn>("glIsBuffer");
    bindBuffer = proc<BindFn>("glBindBuffer");
    bufferData = proc<DataFn>("glBufferData");
    bufferSubData = proc<SubDataFn>("glBufferSubData");
    mapBuffer = proc<MapFn>("glMapBuffer");
    getBufferParameter = proc<GetParamFn>("glGetBufferParameteriv");
    genArrays = proc<GenFn>("glGenVertexArrays");
    bindArray = proc<BindArrayFn>("glBindVertexArray");
    deleteArrays = proc<DeleteFn>("glDeleteVertexArrays");
  }

 public:
  // A buffer holding the triangle at offset 0 and the colours after it.
  GLuint vertexBuffer() {
    GLuint b = 0;
    genBuffers(1, &b);
    bindBuffer(GL_ARRAY_BUFFER, b);
    bufferData(GL_ARRAY_BUFFER, sizeof kTriangle + sizeof kColours, nullptr, GL_STATIC_DRAW);
    bufferSubData(GL_ARRAY_BUFFER, 0, sizeof kTriangle, kTriangle);
    bufferSubData(GL_ARRAY_BUFFER, sizeof kTriangle, sizeof kColours, kColours);
    return b;
  }
  // Vertex and colour arrays from the bound array buffer, enabled.
  void arraysFromBuffer() {
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(sizeof kTriangle));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  GLint integer(GLenum pname) {
    GLint v = -1;
    glGetIntegerv(pname, &v);
    return v;
  }
  // The next draw: the arrays that named the deleted buffer have no data
  // any more, and nothing of the buffer is read. Where client arrays are
  // allowed (no application object bound) the arrays then take client
  // memory and draw again.
  void drawAfterDelete(bool clientArraysAllowed) {
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    if (!clientArraysAllowed) return;
    glVertexPointer(3, GL_FLOAT, 0, kTriangle);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, kColours);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
  }


 public:
  GenFn genBuffers = nullptr;
  DeleteFn deleteBuffers = nullptr;
  IsFn isBuffer = nullptr;
  BindFn bindBuffer = nullptr;
  DataFn bufferData = nullptr;
  SubDataFn bufferSubData = nullptr;
  MapFn mapBuffer = nullptr;
  GetParamFn getBufferParameter = nullptr;
  GenFn genArrays = nullptr;
  BindArrayFn bindArray = nullptr;
  DeleteFn deleteArrays = nullptr;
};

// Deleting the buffer of the arrays in force: every binding of that vertex
// array naming it reads 0, the name is free, and a draw afterwards reads no
// freed storage. With an application object bound the same holds, and the
// default object's arrays let go too.
TEST_F(BufferLifetimeTest, TheVertexArrayInForceLetsGoOfADeletedBuffer) {
  struct Case {
    const char* name;
    bool applicationObject;
    bool drawBeforeDelete;
  } const cases[] = {
      {"default object", false, false},
      {"default object after a draw", false, true},
      {"application object", true, false},
      {"application object after a draw", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLuint vao = 0;
    if (c.applicationObject) {
      genArrays(1, &vao);
      bindArray(vao);
    }
    const GLuint b = vertexBuffer();
    arraysFromBuffer();
    ASSERT_EQ(integer(GL_VERTEX_ARRAY_BUFFER_BINDING), static_cast<GLint>(b));
    if (c.drawBeforeDelete) {
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glFinish();
    }
    deleteBuffers(1, &b);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_COLOR_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(isBuffer(b), GL_FALSE);
    GLvoid* pointer = &pointer;
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, nullptr);
    drawAfterDelete(!c.applicationObject);
    EXPECT_EQ(takeError(), 0u);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (c.applicationObject) {
      bindArray(0);
      deleteArrays(1, &vao);
    }
  }
}

// A vertex array object that is not bound keeps the buffer: the name stays
// a buffer, the object still draws from it, and deleting the object (its
// last user) frees it. An object whose array moves to client memory lets
// go of the buffer at once.
TEST_F(BufferLifetimeTest, AnObjectNotBoundKeepsTheBufferUntilItsLastUserGoes) {
  struct Case {
    const char* name;
    std::function<void(BufferLifetimeTest*, GLuint vao)> release;
  } const cases[] = {
      {"the object is deleted",
       [](BufferLifetimeTest* t, GLuint vao) { t->deleteArrays(1, &vao); }},
      {"the object's arrays move to another buffer",
       [](BufferLifetimeTest* t, GLuint vao) {
         t->bindArray(vao);
         const GLuint other = t->vertexBuffer();
         t->arraysFromBuffer();
         t->bindArray(0);
         EXPECT_EQ(t->isBuffer(other), GL_TRUE);
         t->deleteBuffers(1, &other);
         EXPECT_EQ(t->isBuffer(other), GL_TRUE);  // the object holds it
         t->deleteArrays(1, &vao);
         EXPECT_EQ(t->isBuffer(other), GL_FALSE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLuint vao = 0;
    genArrays(1, &vao);
    bindArray(vao);
    const GLuint b = vertexBuffer();
    arraysFromBuffer();
    bindArray(0);
    deleteBuffers(1, &b);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(isBuffer(b), GL_TRUE);
    bindArray(vao);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BUFFER_BINDING), static_cast<GLint>(b));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    bindArray(0);
    c.release(this, vao);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(isBuffer(b), GL_FALSE);
  }
}

// An ATI object buffer freed under glArrayObjectATI: the array in force
// reads buffer 0 and the object is gone.
TEST_F(BufferLifetimeTest, AFreedObjectBufferLeavesTheArrayObjectInForce) {
  auto newObject = proc<NewObjectFn>("glNewObjectBufferATI");
  auto freeObject = proc<FreeObjectFn>("glFreeObjectBufferATI");
  auto isObject = proc<IsFn>("glIsObjectBufferATI");
  auto arrayObject = proc<ArrayObjectFn>("glArrayObjectATI");
  auto getArrayObject = proc<GetArrayObjectFn>("glGetArrayObjectivATI");
  ASSERT_TRUE(newObject && freeObject && isObject && arrayObject && getArrayObject);
  struct Case {
    GLenum array;
    GLint size;
    GLenum type;
    GLuint offset;
  } const cases[] = {
      {GL_VERTEX_ARRAY, 3, GL_FLOAT, 0},
      {GL_COLOR_ARRAY, 4, GL_UNSIGNED_BYTE, 36},
  };
  std::vector<uint8_t> bytes(sizeof kTriangle + sizeof kColours);
  std::memcpy(bytes.data(), kTriangle, sizeof kTriangle);
  std::memcpy(bytes.data() + sizeof kTriangle, kColours, sizeof kColours);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    const GLuint object = newObject(static_cast<GLsizei>(bytes.size()), bytes.data(), GL_STATIC_ATI);
    ASSERT_NE(object, 0u);
    arrayObject(c.array, c.size, c.type, 0, object, c.offset);
    GLint named = -1;
    getArrayObject(c.array, GL_ARRAY_OBJECT_BUFFER_ATI, &named);
    ASSERT_EQ(named, static_cast<GLint>(object));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(c.array);
    freeObject(object);
    EXPECT_EQ(takeError(), 0u);
    getArrayObject(c.array, GL_ARRAY_OBJECT_BUFFER_ATI, &named);
    EXPECT_EQ(named, 0);
    EXPECT_EQ(isObject(object), GL_FALSE);
    drawAfterDelete(true);
    EXPECT_EQ(takeError(), 0u);
    glDisableClientState(c.array);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
}

// A buffer texture keeps its deleted buffer: the name stays a buffer while
// the texture reads it, and the texture's delete, its move to another
// buffer or the context's end lets the buffer go.
TEST_F(BufferLifetimeTest, ABufferTextureKeepsItsDeletedBufferUntilItLetsGo) {
  auto texBuffer = proc<TexBufferFn>("glTexBufferARB");
  ASSERT_NE(texBuffer, nullptr);
  enum class Release { DeleteTexture, OtherBuffer, DetachBuffer };
  struct Case {
    const char* name;
    Release release;
  } const cases[] = {
      {"the texture is deleted", Release::DeleteTexture},
      {"the texture takes another buffer", Release::OtherBuffer},
      {"the texture takes buffer 0", Release::DetachBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLuint texture = 0, b = 0, other = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    genBuffers(1, &b);
    bindBuffer(GL_TEXTURE_BUFFER, b);
    bufferData(GL_TEXTURE_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    texBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, b);
    ASSERT_EQ(takeError(), 0u);
    deleteBuffers(1, &b);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(isBuffer(b), GL_TRUE);
    glDrawArrays(GL_POINTS, 0, 0);
    glFinish();
    switch (c.release) {
      case Release::DeleteTexture: glDeleteTextures(1, &texture); break;
      case Release::OtherBuffer:
        genBuffers(1, &other);
        bindBuffer(GL_TEXTURE_BUFFER, other);
        bufferData(GL_TEXTURE_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        texBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, other);
        break;
      case Release::DetachBuffer: texBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, 0); break;
    }
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(isBuffer(b), GL_FALSE);
    if (c.release != Release::DeleteTexture) glDeleteTextures(1, &texture);
    if (other) deleteBuffers(1, &other);
  }
  // The context's end frees a deleted buffer that a live texture still
  // holds (the leak check at exit sees what is left).
  GLuint texture = 0, b = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  genBuffers(1, &b);
  bindBuffer(GL_TEXTURE_BUFFER, b);
  bufferData(GL_TEXTURE_BUFFER, 256, nullptr, GL_STATIC_DRAW);
  texBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, b);
  deleteBuffers(1, &b);
  EXPECT_EQ(takeError(), 0u);
}

// A store that cannot be made: GL_OUT_OF_MEMORY and a buffer of size 0, on
// which sub-data, a mapping and a draw find nothing to use.
TEST_F(BufferLifetimeTest, AFailedStoreLeavesAnEmptyBuffer) {
  GLuint b = 0;
  genBuffers(1, &b);
  bindBuffer(GL_ARRAY_BUFFER, b);
  const std::vector<uint8_t> sixtyFour(64, 7);
  bufferData(GL_ARRAY_BUFFER, 64, sixtyFour.data(), GL_STATIC_DRAW);
  ASSERT_EQ(takeError(), 0u);
  // 2 GB - 1 reaches the back end, which cannot make it: size 0. 2 GB does
  // not fit the record and is refused first: the old store stays.
  struct Case {
    GLsizeiptr size;
    GLint sizeAfter;
  } const cases[] = {
      {0x7FFFFFFF, 0},
      {GLsizeiptr{1} << 31, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    bufferData(GL_ARRAY_BUFFER, 64, sixtyFour.data(), GL_STATIC_DRAW);
    ASSERT_EQ(takeError(), 0u);
    bufferData(GL_ARRAY_BUFFER, c.size, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
    GLint size = -1;
    getBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, c.sizeAfter);
    bufferSubData(GL_ARRAY_BUFFER, 0, 16, kTriangle);
    EXPECT_EQ(takeError(), c.sizeAfter < 16 ? static_cast<uint32_t>(GL_INVALID_VALUE) : 0u);
    void* mapped = mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    if (c.sizeAfter == 0) EXPECT_EQ(mapped, nullptr);
    if (mapped) proc<UnmapFn>("glUnmapBuffer")(GL_ARRAY_BUFFER);
    takeError();
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    glDisableClientState(GL_VERTEX_ARRAY);
    takeError();
  }
  deleteBuffers(1, &b);
}

}  // namespace
