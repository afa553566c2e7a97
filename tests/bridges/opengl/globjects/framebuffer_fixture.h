// Fixture of the framebuffer tests: the framebuffer and renderbuffer entry
// points through wglGetProcAddress, a back end that records what it is told,
// textures made through glBindTexture with level records filled the way the
// image paths fill them, the driver's remaining stand-ins and its extension
// table.
#pragma once

#include "gl_state_support.h"

#include <string>
#include <vector>

#include "context/records/texture_records.h"
#include "dispatch/gl_extension_table.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/stub_globject_neighbours.h"

using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using IsFn = GLboolean(APIENTRY*)(GLuint);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using StorageFn = void(APIENTRY*)(GLenum, GLenum, GLsizei, GLsizei);
using StorageMsFn = void(APIENTRY*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using GetParamFn = void(APIENTRY*)(GLenum, GLenum, GLint*);
using StatusFn = GLenum(APIENTRY*)(GLenum);
using Texture1D2DFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLuint, GLint);
using Texture3DFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLuint, GLint, GLint);
using TextureLayerFn = void(APIENTRY*)(GLenum, GLenum, GLuint, GLint, GLint);
using TextureArbFn = void(APIENTRY*)(GLenum, GLenum, GLuint, GLint);
using TextureFaceFn = void(APIENTRY*)(GLenum, GLenum, GLuint, GLint, GLenum);
using RenderbufferFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLuint);
using AttachmentParamFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLint*);
using MipmapFn = void(APIENTRY*)(GLenum);
using BlitFn = void(APIENTRY*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
using DrawBuffersFn = void(APIENTRY*)(GLsizei, const GLenum*);

struct FramebufferBackEnd {
  std::vector<std::string> log;
  bool storageFails = false;
  int releases = 0;
  int blits = 0;
  int32_t blit[8] = {};
};
extern FramebufferBackEnd fbHw;

class FramebufferTest : public GlStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  void installBackEnd(zticd::GlContext* gc);

  // A texture named name of target, left unbound, with level 0 images of one
  // inner size, border and format for `layers` cube faces or array layers
  // (an array level also records the layer count).
  zticd::TextureObject* texture(GLuint name, GLenum target, GLenum format, int w, int h, int d = 1, int layers = 1,
                                int border = 0);
  // The texture object of a name (null when it has none).
  zticd::TextureObject* textureObject(GLuint name) const;
  // Deletes every framebuffer framebuffer() and every texture texture()
  // made, so that the next case starts from nothing.
  void dropTextures();
  // Takes a texture out of the name table, so that its name finds no object
  // while framebuffers still name it; TearDown puts it back.
  void hideTexture(GLuint name);
  void restoreTexture(GLuint name);
  // A renderbuffer with storage, bound to GL_RENDERBUFFER afterwards.
  GLuint renderbuffer(GLenum format, int w, int h, int samples = 0);
  // A framebuffer bound to GL_FRAMEBUFFER.
  GLuint framebuffer();
  void enable(int extension) {
    saved_.push_back({extension, extensions_[extension].enabled});
    extensions_[extension].enabled = 1;
  }
  zticd::FramebufferObject* draw() const { return gc_->framebuffers.draw; }
  GLint attachmentParam(GLenum target, GLenum attachment, GLenum pname) {
    GLint v = -7;
    attachmentParam_(target, attachment, pname, &v);
    return v;
  }

  zticd::GlExtensionRecord* extensions_ = nullptr;
  zticd::StandInNeighbours* standIn_ = nullptr;
  std::vector<GLuint> textures_;
  std::vector<GLuint> framebuffers_;
  std::vector<std::pair<GLuint, void*>> hidden_;
  std::vector<std::pair<int, uint8_t>> saved_;
  GenFn genFramebuffers_ = nullptr, genRenderbuffers_ = nullptr;
  DeleteFn deleteFramebuffers_ = nullptr, deleteRenderbuffers_ = nullptr;
  IsFn isFramebuffer_ = nullptr, isRenderbuffer_ = nullptr;
  BindFn bindFramebuffer_ = nullptr, bindRenderbuffer_ = nullptr;
  StorageFn storage_ = nullptr;
  StorageMsFn storageMs_ = nullptr;
  GetParamFn renderbufferParam_ = nullptr;
  StatusFn status_ = nullptr;
  Texture1D2DFn texture1D_ = nullptr, texture2D_ = nullptr;
  Texture3DFn texture3D_ = nullptr;
  TextureLayerFn textureLayer_ = nullptr;
  TextureArbFn textureArb_ = nullptr;
  TextureFaceFn textureFace_ = nullptr;
  RenderbufferFn attachRenderbuffer_ = nullptr;
  AttachmentParamFn attachmentParam_ = nullptr;
  MipmapFn mipmap_ = nullptr;
  BlitFn blit_ = nullptr;
  DrawBuffersFn drawBuffers_ = nullptr;
};
