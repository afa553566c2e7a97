#include "framebuffer_fixture.h"

FramebufferBackEnd fbHw;

namespace {

using zticd::FramebufferObject;
using zticd::GlContext;
using zticd::RenderbufferObject;

std::string nameOf(const FramebufferObject* f) { return f ? std::to_string(f->name) : "null"; }

void hwBindDraw(GlContext*, FramebufferObject* from, FramebufferObject* to) {
  fbHw.log.push_back("draw " + nameOf(from) + ">" + nameOf(to));
}
void hwBindRead(GlContext*, FramebufferObject* from, FramebufferObject* to) {
  fbHw.log.push_back("read " + nameOf(from) + ">" + nameOf(to));
}
void hwCreateStorage(GlContext*, RenderbufferObject* r) { fbHw.log.push_back("create " + std::to_string(r->name)); }
uint8_t hwValidate(GlContext*, RenderbufferObject* r) {
  fbHw.log.push_back("storage " + std::to_string(r->name));
  return fbHw.storageFails ? 0 : 1;
}
void hwRelease(GlContext*, RenderbufferObject*) { ++fbHw.releases; }
void hwTextureAttached(GlContext*, FramebufferObject* f, uint32_t attachment, void*, int32_t level, int32_t face,
                       int32_t layer, uint8_t layered) {
  fbHw.log.push_back("texture " + nameOf(f) + " at " + std::to_string(attachment) + " " + std::to_string(level) +
                     "/" + std::to_string(face) + "/" + std::to_string(layer) + "/" + std::to_string(layered));
}
void hwRenderbufferAttached(GlContext*, FramebufferObject* f, uint32_t attachment, RenderbufferObject* r) {
  fbHw.log.push_back("renderbuffer " + nameOf(f) + " at " + std::to_string(attachment) + " " +
                     (r ? std::to_string(r->name) : "none"));
}
void hwBlit(GlContext*, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
            uint32_t, uint32_t) {
  ++fbHw.blits;
  const int32_t v[8] = {a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) fbHw.blit[i] = v[i];
}

}  // namespace

void FramebufferTest::installBackEnd(GlContext* gc) {
  gc->hw.bindDrawFramebuffer = hwBindDraw;
  gc->hw.bindReadFramebuffer = hwBindRead;
  gc->hw.createRenderbufferStorage = hwCreateStorage;
  gc->hw.validateRenderbuffer = hwValidate;
  gc->hw.releaseRenderbuffer = hwRelease;
  gc->hw.framebufferAttachmentChanged = hwTextureAttached;
  gc->hw.framebufferAttachmentChanged2 = hwRenderbufferAttached;
  gc->hw.blitFramebuffer = hwBlit;
  gc->limits.maxSamples = 4;
  gc->limits.maxRenderbufferSize = 4096;
  gc->limits.limitAfterMaxRenderbufferSize = 2048;
  gc->limits.maxTextureLevels = 14;
  gc->limits.maxTextureSize = 8192;
}

void FramebufferTest::SetUp() {
  GlStateTest::SetUp();
  fbHw = FramebufferBackEnd{};
  extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
  ASSERT_NE(extensions_, nullptr);
  standIn_ = static_cast<zticd::StandInNeighbours*>(driverSymbol("_ZN5zticd19gcStandInNeighboursE"));
  ASSERT_NE(standIn_, nullptr);
  *standIn_ = zticd::StandInNeighbours{};
  installBackEnd(gc_);
  genFramebuffers_ = proc<GenFn>("glGenFramebuffers");
  genRenderbuffers_ = proc<GenFn>("glGenRenderbuffers");
  deleteFramebuffers_ = proc<DeleteFn>("glDeleteFramebuffers");
  deleteRenderbuffers_ = proc<DeleteFn>("glDeleteRenderbuffers");
  isFramebuffer_ = proc<IsFn>("glIsFramebuffer");
  isRenderbuffer_ = proc<IsFn>("glIsRenderbuffer");
  bindFramebuffer_ = proc<BindFn>("glBindFramebuffer");
  bindRenderbuffer_ = proc<BindFn>("glBindRenderbuffer");
  storage_ = proc<StorageFn>("glRenderbufferStorage");
  storageMs_ = proc<StorageMsFn>("glRenderbufferStorageMultisample");
  renderbufferParam_ = proc<GetParamFn>("glGetRenderbufferParameteriv");
  status_ = proc<StatusFn>("glCheckFramebufferStatus");
  texture1D_ = proc<Texture1D2DFn>("glFramebufferTexture1D");
  texture2D_ = proc<Texture1D2DFn>("glFramebufferTexture2D");
  texture3D_ = proc<Texture3DFn>("glFramebufferTexture3D");
  textureLayer_ = proc<TextureLayerFn>("glFramebufferTextureLayer");
  textureArb_ = proc<TextureArbFn>("glFramebufferTextureARB");
  textureFace_ = proc<TextureFaceFn>("glFramebufferTextureFaceARB");
  attachRenderbuffer_ = proc<RenderbufferFn>("glFramebufferRenderbuffer");
  attachmentParam_ = proc<AttachmentParamFn>("glGetFramebufferAttachmentParameteriv");
  mipmap_ = proc<MipmapFn>("glGenerateMipmap");
  blit_ = proc<BlitFn>("glBlitFramebuffer");
  drawBuffers_ = proc<DrawBuffersFn>("glDrawBuffers");
}

void FramebufferTest::TearDown() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) extensions_[it->first].enabled = it->second;
  GlStateTest::TearDown();  // unloads the driver with its stand-in records
  standIn_ = nullptr;
}

zticd::StandInTexture* FramebufferTest::texture(int slot, GLuint name, GLenum target, GLenum format, int w, int h,
                                                int d, int layers) {
  zticd::StandInTexture& t = standIn_->textures[slot];
  t = zticd::StandInTexture{};
  t.name = name;
  t.target = target;
  t.layers = layers;
  for (auto& image : t.images) image = {w, h, d, 0, format};
  return &t;
}

GLuint FramebufferTest::renderbuffer(GLenum format, int w, int h, int samples) {
  GLuint name = 0;
  genRenderbuffers_(1, &name);
  bindRenderbuffer_(0x8D41, name);
  storageMs_(0x8D41, samples, format, w, h);
  EXPECT_EQ(takeError(), 0u) << std::hex << format;
  return name;
}

GLuint FramebufferTest::framebuffer() {
  GLuint name = 0;
  genFramebuffers_(1, &name);
  bindFramebuffer_(0x8D40, name);
  EXPECT_EQ(takeError(), 0u);
  return name;
}
