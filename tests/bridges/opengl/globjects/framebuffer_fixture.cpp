/*
 * Replaces the driver's hardware back end with recording hooks and gives the tests direct access
 * to driver state, so that a case can check both what GL reports and what reached the hardware.
 * SetUp must run first: it loads the driver through GlStateTest, clears fbHw, then looks up the
 * driver's tables and entry points that the helpers use. The helpers make objects through those
 * entry points and remember framebuffer and texture names, which lets dropTextures remove them.
 * TearDown undoes hidden names and extension switches while the driver is still loaded.
 */
#include "framebuffer_fixture.h"

#include "glcore/name_table.h"

namespace {
// One texture-format record: 32 words and four fetch pointers.
constexpr size_t kFormatRecordBytes = 32 * 4 + 4 * sizeof(void*);
}  // namespace

// Global because the hooks are plain function pointers that know nothing of the fixture. Contexts
// with this back end share it without a lock, so a test that makes calls on another thread joins
// it before reading.
FramebufferBackEnd fbHw;

namespace {

using zticd::FramebufferObject;
using zticd::GlContext;
using zticd::RenderbufferObject;

// The window framebuffer prints as "0", so "null" in the log means that the driver passed no
// object at all.
std::string nameOf(const FramebufferObject* f) { return f ? std::to_string(f->name) : "null"; }

void hwBindDraw(GlContext*, FramebufferObject* from, FramebufferObject* to) {
  fbHw.log.push_back("draw " + nameOf(from) + ">" + nameOf(to));
}
void hwBindRead(GlContext*, FramebufferObject* from, FramebufferObject* to) {
  fbHw.log.push_back("read " + nameOf(from) + ">" + nameOf(to));
}
void hwCreateStorage(GlContext*, RenderbufferObject* r) { fbHw.log.push_back("create " + std::to_string(r->name)); }
// Logs before it answers, so a storage that fails still appears in the log. Returning 0 is how
// storageFails makes the driver see a failed allocation.
uint8_t hwValidate(GlContext*, RenderbufferObject* r) {
  fbHw.log.push_back("storage " + std::to_string(r->name));
  return fbHw.storageFails ? 0 : 1;
}
void hwRelease(GlContext*, RenderbufferObject*) { ++fbHw.releases; }
// Writes level/face/layer/layered: "texture 1 at 5 0/0/0/1" is framebuffer 1, point 5, level 0,
// face 0, layer 0, attached as layered.
void hwTextureAttached(GlContext*, FramebufferObject* f, uint32_t attachment, void*, int32_t level, int32_t face,
                       int32_t layer, uint8_t layered) {
  fbHw.log.push_back("texture " + nameOf(f) + " at " + std::to_string(attachment) + " " + std::to_string(level) +
                     "/" + std::to_string(face) + "/" + std::to_string(layer) + "/" + std::to_string(layered));
}
void hwRenderbufferAttached(GlContext*, FramebufferObject* f, uint32_t attachment, RenderbufferObject* r) {
  fbHw.log.push_back("renderbuffer " + nameOf(f) + " at " + std::to_string(attachment) + " " +
                     (r ? std::to_string(r->name) : "none"));
}
// Keeps only the rectangle of the latest blit; the mask and filter are dropped.
void hwBlit(GlContext*, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
            uint32_t, uint32_t) {
  ++fbHw.blits;
  const int32_t v[8] = {a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) fbHw.blit[i] = v[i];
}

}  // namespace

// Hooks and limits belong to one context, so each further context a test creates needs its own
// call. The two renderbuffer limits differ (4096 and 2048) to show which one a size is checked
// against. Fourteen levels match size 8192: level 13 of such a texture is 1 texel wide.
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
  // These are mangled C++ names, so renaming the variable or its namespace in the driver breaks
  // the lookup. The ASSERT then ends SetUp before the pointer is used.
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
  while (!hidden_.empty()) restoreTexture(hidden_.back().first);
  // Goes backwards so that the oldest saved value is written last. Enabling an extension twice
  // from 0 saves 0 and then 1; undoing in reverse writes 1, then 0.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) extensions_[it->first].enabled = it->second;
  GlStateTest::TearDown();  // unloads the driver with its stand-in records
  standIn_ = nullptr;
}

// Looks only in the table's direct array, so a name at or above directSize gives null. The tests
// therefore use small texture names.
zticd::TextureObject* FramebufferTest::textureObject(GLuint name) const {
  const zticd::NameTable* table = gc_->names[zticd::kNamesTextures];
  if (!table || !table->directObjects || name >= table->directSize) return nullptr;
  return static_cast<zticd::TextureObject*>(table->directObjects[name]);
}

// The first bind creates the object; the level records are then written by hand, so no image is
// uploaded.
zticd::TextureObject* FramebufferTest::texture(GLuint name, GLenum target, GLenum format, int w, int h, int d,
                                               int layers, int border) {
  glBindTexture(target, name);
  glBindTexture(target, 0);
  EXPECT_EQ(takeError(), 0u) << "texture " << name;
  zticd::TextureObject* t = textureObject(name);
  if (!t) {
    ADD_FAILURE() << "texture " << name << " has no object";
    return nullptr;
  }
  textures_.push_back(name);
  const bool array = target == GL_TEXTURE_1D_ARRAY || target == GL_TEXTURE_2D_ARRAY;
  // Rounds down: 8 gives 3, 10 also gives 3, and 1 or less gives 0.
  auto lg = [](int32_t v) {
    int32_t r = 0;
    while (v > 1) v >>= 1, ++r;
    return r;
  };
  // The format record the image path would choose, as later levels take it.
  // Looked up in the driver loaded now: each case loads it again, maybe at
  // another address.
  using FormatIdFn = int32_t (*)(uint32_t, bool);
  const auto formatId = reinterpret_cast<FormatIdFn>(driverSymbol("_ZN5zticd17pxTextureFormatIdEjb"));
  const auto* formats = static_cast<const char*>(driverSymbol("_ZN5zticd18textureFormatTableE"));
  EXPECT_NE(formatId, nullptr);
  EXPECT_NE(formats, nullptr);
  // Cube faces and array layers share the first index of levels. The faceCount bound keeps a too
  // large `layers` from writing past the records.
  for (int face = 0; face < layers && face < t->faceCount; ++face) {
    zticd::TextureLevel& l = t->levels[face][0];
    if (formatId && formats)
      l.formatInfo = reinterpret_cast<const zticd::TextureFormatInfo*>(
          formats + static_cast<size_t>(formatId(format, false)) * kFormatRecordBytes);
    l.innerWidth = w;
    l.innerHeight = h;
    l.innerDepth = d;
    l.width = w + 2 * border;
    l.height = h + 2 * border;
    l.depth = d;
    l.border = border;
    l.internalFormat = format;
    l.layerCount = array ? layers : 1;
    l.log2Width = lg(w);
    l.log2Height = lg(h);
    l.log2Depth = lg(d);
  }
  // Drops any completeness answer worked out before level 0 was filled, so the driver has to work
  // it out again.
  t->flags &= ~(zticd::kTextureCompletenessKnown | zticd::kTextureComplete);
  return t;
}

// Framebuffers go first, because a texture still attached to an unbound one would outlive
// glDeleteTextures. Renderbuffers are not tracked here.
void FramebufferTest::dropTextures() {
  if (!framebuffers_.empty()) deleteFramebuffers_(static_cast<GLsizei>(framebuffers_.size()), framebuffers_.data());
  framebuffers_.clear();
  if (!textures_.empty()) glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  textures_.clear();
  EXPECT_EQ(takeError(), 0u);
}

// Writes the table directly, so reference counts and attachments stay as they were, unlike after
// glDeleteTextures.
void FramebufferTest::hideTexture(GLuint name) {
  hidden_.push_back({name, textureObject(name)});
  gc_->names[zticd::kNamesTextures]->directObjects[name] = nullptr;
}

// Does nothing for a name that is not hidden. It returns right after erase, which invalidates the
// iterator.
void FramebufferTest::restoreTexture(GLuint name) {
  for (auto it = hidden_.begin(); it != hidden_.end(); ++it) {
    if (it->first != name) continue;
    gc_->names[zticd::kNamesTextures]->directObjects[name] = it->second;
    hidden_.erase(it);
    return;
  }
}

// Uses the multisample call for all sizes; 0 samples means ordinary storage.
GLuint FramebufferTest::renderbuffer(GLenum format, int w, int h, int samples) {
  GLuint name = 0;
  genRenderbuffers_(1, &name);
  bindRenderbuffer_(0x8D41, name);
  storageMs_(0x8D41, samples, format, w, h);
  EXPECT_EQ(takeError(), 0u) << std::hex << format;
  return name;
}

// Each case loads the driver anew, so the first framebuffer gets name 1, which expected log
// strings rely on.
GLuint FramebufferTest::framebuffer() {
  GLuint name = 0;
  genFramebuffers_(1, &name);
  bindFramebuffer_(0x8D40, name);
  EXPECT_EQ(takeError(), 0u);
  framebuffers_.push_back(name);
  return name;
}
