// What framebuffer objects ask of texture objects: the object of a name, its
// target, base level, faces or layers and level records, and the reference
// and attachments-list entry that each attachment point holds.
#include <GL/gl.h>
#include <GL/glext.h>

#include "glcore/name_table.h"
#include "globjects/texture_objects.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

// Lets framebuffer code handle textures as untyped pointers: a name or target is turned into an
// object, whose properties and level images are then read through that pointer. Retain and release
// work as a pair under the texture name lock, keeping a reference count per attachment and a list
// of the framebuffers that use the texture. The plain queries take no lock themselves.
const TextureObject* textureOf(const void* texture) { return static_cast<const TextureObject*>(texture); }

// Indexed by targetKind, so the entries must keep the order of the texture kinds.
constexpr uint32_t kTargetOfKind[kTextureKinds] = {
    GL_TEXTURE_1D,        GL_TEXTURE_2D,       GL_TEXTURE_3D,       GL_TEXTURE_CUBE_MAP,
    GL_TEXTURE_RECTANGLE, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BUFFER,
};

}  // namespace

void* gcFindAttachableTexture(GlContext* gc, uint32_t name) {
  NameTable* table = gc->names[kNamesTextures];
  if (name == 0 || !table) return nullptr;
  return gcNameTableLookup(table, name);
}

uint32_t gcAttachableTextureName(const void* texture) { return textureOf(texture)->name; }

uint32_t gcAttachableTextureTarget(const void* texture) {
  const int32_t kind = textureOf(texture)->targetKind;
  // A kind outside the table answers 0 instead of reading past it.
  return kind >= 0 && kind < kTextureKinds ? kTargetOfKind[kind] : 0;
}

int32_t gcAttachableTextureBaseLevel(const void* texture) { return textureOf(texture)->params.baseLevel; }

int32_t gcAttachableTextureLayers(const void* texture) {
  const TextureObject* t = textureOf(texture);
  switch (t->targetKind) {
    case kTextureCubeMap: return kCubeMapFaces;
    case kTexture1DArray: case kTexture2DArray: {
      const int32_t base = t->params.baseLevel;
      // The layer count is kept in the level record, so an array texture without a record at its
      // base level has 0 layers.
      if (!t->levels || base < 0 || base >= t->levelCount) return 0;
      return t->levels[0][base].layerCount;
    }
    default: return 1;
  }
}

bool gcAttachableTextureImage(const void* texture, int32_t face, int32_t level, AttachableImage* image) {
  const TextureObject* t = textureOf(texture);
  // Both indices are checked before the level table is read, and image is left as it was on
  // failure.
  if (!t->levels || face < 0 || face >= t->faceCount || level < 0 || level >= t->levelCount) return false;
  const TextureLevel& l = t->levels[face][level];
  *image = {l.innerWidth, l.innerHeight, l.innerDepth, l.border, l.internalFormat};
  return true;
}

bool gcRetainAttachableTexture(GlContext* gc, void* texture, FramebufferObject* user) {
  auto* t = static_cast<TextureObject*>(texture);
  const auto item = reinterpret_cast<uintptr_t>(user);
  gcLockTextureNames(gc);
  bool listed = false;
  // A framebuffer is listed once however many of its attachment points hold the texture. Attached
  // at two points, it has one node but adds two references.
  for (const TextureUserNode* n = t->attachments; n && !listed; n = n->next) listed = n->item == item;
  if (!listed) {
    auto* node = static_cast<TextureUserNode*>(gc->services.calloc(gc, 1, sizeof(TextureUserNode)));
    // The node is allocated before the count is raised, so running out of memory leaves both the
    // list and the count unchanged.
    if (!node) {
      gcUnlockTextureNames(gc);
      return false;
    }
    node->item = item;
    node->next = t->attachments;
    t->attachments = node;
  }
  // Name 0 is not counted, and the release skips it in the same way, so the two stay balanced.
  if (t->name != 0) ++t->refCount;
  gcUnlockTextureNames(gc);
  return true;
}

void gcReleaseAttachableTexture(GlContext* gc, void* texture, FramebufferObject* user, bool lastUse) {
  auto* t = static_cast<TextureObject*>(texture);
  const auto item = reinterpret_cast<uintptr_t>(user);
  gcLockTextureNames(gc);
  // The caller says when the framebuffer's last attachment point lets go; until then its node must
  // stay while the references drop one by one.
  if (lastUse) {
    // Walking by the address of each link lets the first node be unlinked in the same way as a
    // later one.
    for (TextureUserNode** link = &t->attachments; *link; link = &(*link)->next) {
      if ((*link)->item != item) continue;
      TextureUserNode* node = *link;
      *link = node->next;
      gc->services.free(gc, node);
      break;
    }
  }
  // A texture deleted while attached goes with its last reference.
  if (t->name != 0 && --t->refCount == 0 && (t->flags & kTextureDeletedWhileReferenced))
    gcNameTableDeleteName(gc->names[kNamesTextures], gc, t->name);
  gcUnlockTextureNames(gc);
}

void* gcBoundAttachableTexture(GlContext* gc, uint32_t target) {
  const int32_t kind = gcTextureKindOfTarget(target);
  // A negative kind means that the target names no texture kind, and the answer is null.
  return kind < 0 ? nullptr : gcBoundTexture(gc, kind);
}

}  // namespace zticd
