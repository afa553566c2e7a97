// Texture objects: creation with their level records, binding to a unit's
// target with references, deletion (at once or when the last reference
// goes), the module's set-up and tear-down, and the completeness rule.
#include "globjects/texture_objects.h"

#include <GL/glext.h>

#include <cstring>

#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/stub_globject_neighbours.h"
#include "globjects/texture_drawable_images.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "swrast/sw_texture_sample.h"

namespace zticd {

namespace {

constexpr uint32_t kFirstUnitWordBind = 0x6;    // bits 1 and 2: another object
constexpr uint32_t kSecondUnitWordAll = 0x3FFFF;  // bits 32 to 49: every sampler parameter

TextureObject* lookupTexture(GlContext* gc, uint32_t name) {
  return static_cast<TextureObject*>(gcNameTableLookup(gc->names[kNamesTextures], name));
}

// Asked before a node is added, so that a unit appears at most once in an object's list.
bool hasUnitNode(const TextureObject* object, uint32_t unit) {
  for (const TextureUserNode* n = object->units; n; n = n->next)
    if (n->item == unit) return true;
  return false;
}

// The zeroed memory leaves notify null, so freeNodes frees a unit node without calling anything.
// Null is returned when memory runs out.
TextureUserNode* newUnitNode(GlContext* gc, uint32_t unit) {
  auto* node = static_cast<TextureUserNode*>(gc->services.calloc(gc, 1, sizeof(TextureUserNode)));
  if (node) node->item = unit;
  return node;
}

void freeNodes(GlContext* gc, TextureUserNode*& list) {
  while (TextureUserNode* n = list) {
    // The head moves on before the callback runs, so a callback that walks the list no longer
    // meets the node about to be freed.
    list = n->next;
    if (n->notify) n->notify(gc, n->item);
    gc->services.free(gc, n);
  }
}

// Level storage face by face, level by level: the layers of an array level
// share one block held by layer 0, which is freed once; every other record
// frees its own.
void freeLevels(GlContext* gc, TextureObject* object) {
  // An object whose set-up failed has no level array, and there is nothing to free.
  TextureLevel** faces = object->levels;
  if (!faces) return;
  for (int32_t f = 0; f < object->faceCount; ++f) {
    TextureLevel* levels = faces[f];
    if (!levels) continue;
    for (int32_t l = 0; l < object->levelCount; ++l) {
      TextureLevel& rec = levels[l];
      if (!rec.storage) continue;
      if (f == 0 || rec.layerCount <= 1 || object->targetKind == kTextureCubeMap) gc->services.free(gc, rec.storage);
      rec.storage = nullptr;
    }
  }
  for (int32_t f = 0; f < object->faceCount; ++f) gc->services.free(gc, faces[f]);
  gc->services.free(gc, faces);
  object->levels = nullptr;
}

// What an object owns apart from itself: back-end and software records, the
// buffer link, the levels and the user lists.
void releaseOwned(GlContext* gc, TextureObject* object) {
  // The back end and the software copy go first, because both are handed the whole object while
  // its levels still exist.
  if (object->hwTexture && gc->hw.releaseTexture) gc->hw.releaseTexture(gc, object);
  if (object->swTexture) swReleaseTextureCopy(gc, object);
  if (object->targetKind == kTextureBuffer && object->buffer) {
    // The link is cleared before the buffer is told, so the object no longer refers to the buffer
    // during that call.
    BufferObject* held = object->buffer;
    object->buffer = nullptr;
    gcRemoveTextureBufferUser(gc, object, held);
  }
  freeLevels(gc, object);
  freeNodes(gc, object->attachments);
  freeNodes(gc, object->units);
}

// A new binding replaces the object and all its parameters at once, so every sampler bit is marked
// along with the object bits.
void markBinding(GlContext* gc, uint32_t unit) {
  gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(unit), 0, kFirstUnitWordBind);
  gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(unit), 1, kSecondUnitWordAll);
}

// The inner sizes of level i must follow face level B by halving; w, h and
// d start at the base level's inner sizes (d stays 1 for cube faces).
bool mipmapChainComplete(const TextureObject* t, const TextureLevel* face, int32_t B, int32_t M, bool withDepth) {
  const TextureLevel& base = face[B];
  int32_t w = base.innerWidth, h = base.innerHeight, d = withDepth ? base.innerDepth : 1;
  for (int32_t i = B + 1; i <= M; ++i) {
    // The chain ends at 1 x 1 x 1 even if M is larger. From a base of 8 x 2 the levels must be 4 x
    // 1, 2 x 1 and 1 x 1, and later ones are not looked at.
    if (w == 1 && h == 1 && d == 1) break;
    // Keeps face[i] inside the allocated records when M reaches past them.
    if (i >= t->levelCount) return false;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    d = d > 1 ? d / 2 : 1;
    const TextureLevel& l = face[i];
    if (l.border != base.border || l.internalFormat != base.internalFormat || l.innerWidth != w ||
        l.innerHeight != h || (withDepth && l.innerDepth != d))
      return false;
  }
  return true;
}

// Runs from the cheap tests to the full mipmap walk. It reads effectiveMaxLevel as it stands, so
// gcUpdateEffectiveMaxLevel must have run after the last change to the filter, the level range or
// the base level's size.
bool computeCompleteness(const TextureObject* t) {
  const int32_t B = t->params.baseLevel;
  // The base level is a parameter and may lie outside the records, so it is checked before it is
  // used as an index.
  if (!t->levels || B < 0 || B >= t->levelCount) return false;
  const TextureLevel* face0 = t->levels[0];
  const TextureLevel& L0 = face0[B];
  if (L0.width == 0 || L0.height == 0 || L0.depth == 0) return false;
  const bool cube = t->targetKind == kTextureCubeMap;
  if (cube) {
    // The base level of a cube map must be square, and all six faces must agree in size, border
    // and format.
    if (L0.innerWidth != L0.innerHeight) return false;
    for (int f = 1; f < kCubeMapFaces; ++f) {
      const TextureLevel& l = t->levels[f][B];
      if (l.internalFormat != L0.internalFormat || l.border != L0.border || l.innerWidth != L0.innerWidth ||
          l.innerHeight != L0.innerHeight)
        return false;
    }
  }
  if (t->targetKind == kTextureBuffer) return true;
  // Integer texels cannot be blended, so any filter that would average texels or levels makes the
  // texture incomplete. GL_NEAREST_MIPMAP_NEAREST picks a single texel and is allowed.
  if (gcIsIntegerInternalFormat(L0.internalFormat) &&
      (t->params.magFilter != GL_NEAREST ||
       (t->params.minFilter != GL_NEAREST && t->params.minFilter != GL_NEAREST_MIPMAP_NEAREST)))
    return false;
  // Without a mipmap filter the base level is the only one sampled, and it has passed by now.
  if (!gcIsMipmapFilter(t->params.minFilter)) return true;
  const int32_t M = t->effectiveMaxLevel;
  if (M < B) return false;
  if (!mipmapChainComplete(t, face0, B, M, true)) return false;
  if (cube) {
    for (int f = 1; f < kCubeMapFaces; ++f)
      if (!mipmapChainComplete(t, t->levels[f], B, M, false)) return false;
    return true;
  }
  // The number of layers does not halve from level to level as the sides do; each level must have
  // as many as the base level.
  for (int32_t i = B + 1; i <= M; ++i)
    if (i >= t->levelCount || face0[i].layerCount != L0.layerCount) return false;
  return true;
}

}  // namespace

// The result indexes the per-kind arrays of objects and slots. Proxy targets and the single cube
// faces give -1, which callers must test before indexing.
int32_t gcTextureKindOfTarget(GLenum target) {
  switch (target) {
    case GL_TEXTURE_1D: return kTexture1D;
    case GL_TEXTURE_2D: return kTexture2D;
    case GL_TEXTURE_3D: return kTexture3D;
    case GL_TEXTURE_CUBE_MAP: return kTextureCubeMap;
    case GL_TEXTURE_RECTANGLE: return kTextureRectangle;
    case GL_TEXTURE_1D_ARRAY: return kTexture1DArray;
    case GL_TEXTURE_2D_ARRAY: return kTexture2DArray;
    case GL_TEXTURE_BUFFER: return kTextureBuffer;
    default: return -1;
  }
}

// A limit of zero or less counts as not set, and the built-in default applies.
int32_t gcTextureLevelLimit(const GlContext* gc) {
  return gc->limits.maxTextureLevels > 0 ? gc->limits.maxTextureLevels : kTextureLevelsDefault;
}

int32_t gcArrayLayerLimit(const GlContext* gc) {
  return gc->limits.maxArrayTextureLayers > 0 ? gc->limits.maxArrayTextureLayers : kArrayLayersDefault;
}

// One lock serves all contexts. gcBindTextureObject and gcDeleteTextureObject work on shared
// counts and names without taking it, so their callers hold it.
void gcLockTextureNames(GlContext* gc) { gc->services.lock(&gcSharedObjectLock.cs); }
void gcUnlockTextureNames(GlContext* gc) { gc->services.unlock(&gcSharedObjectLock.cs); }

TextureObject* gcBoundTexture(GlContext* gc, int32_t kind) {
  return gc->textureBindings[gc->activeTextureUnit].objects[kind];
}

// Splits a bit number into a word and a mask: 38 gives word 1 and mask 0x40.
void gcMarkTextureUnit(GlContext* gc, uint32_t unit, int bit) {
  gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(unit), bit >> 5, 1u << (bit & 31));
}

// Fills the template that gcInitTextureObject copies whole into each new object. It must run
// before gcInitTextureState, which builds the default and proxy objects from it.
void gcInitTextureParamDefaults(GlContext* gc) {
  TextureObject& t = gc->textureTemplate;
  // The zeroes matter as much as the values below: a copied template must start without levels,
  // user lists or references.
  std::memset(&t, 0, sizeof t);
  TextureParams& p = t.params;
  p.wrapS = p.wrapT = p.wrapR = GL_REPEAT;
  p.minFilter = GL_NEAREST_MIPMAP_LINEAR;
  p.magFilter = GL_LINEAR;
  p.priority = 1.0f;
  p.minLod = -1000.0f;
  p.maxLod = 1000.0f;
  p.maxLevel = 1000;
  p.maxAnisotropy = 1.0f;
  p.depthTextureMode = GL_LUMINANCE;
  p.compareMode = GL_NONE;
  p.compareFunc = GL_LEQUAL;
  t.changeStamp = 1;
  t.pbufferBuffer = -1;
  gc->newTextureDepthMode = GL_LUMINANCE;
}

// Affects the template, the defaults and the proxies. Named textures that exist already keep their
// own mode.
void gcSetDepthTextureModeDefaults(GlContext* gc, uint32_t mode) {
  gc->newTextureDepthMode = mode;
  gc->textureTemplate.params.depthTextureMode = mode;
  for (int k = 0; k < kTextureKinds; ++k) {
    gc->defaultTextures[k].params.depthTextureMode = mode;
    gc->proxyTextures[k].params.depthTextureMode = mode;
    // The units' working copies of the default objects follow, or the next
    // binding would copy the old mode back into the default object.
    for (int u = 0; u < kTextureUnits; ++u)
      if (gc->textureBindings[u].objects[k] == &gc->defaultTextures[k])
        gc->textureUnits[u].slots[k].params.depthTextureMode = mode;
  }
}

// Overwrites the object completely, so it is meant for fresh memory: anything the object owned
// before would be lost. On failure it holds no level records, and the caller has nothing but the
// object itself to free.
bool gcInitTextureObject(int32_t kind, GlContext* gc, TextureObject* object, uint32_t name) {
  *object = gc->textureTemplate;
  object->name = name;
  object->targetKind = kind;
  // Rectangle textures have no mipmaps and no repeating wrap modes, so the template's values would
  // not be valid for them.
  if (kind == kTextureRectangle) {
    object->params.minFilter = GL_LINEAR;
    object->params.wrapS = object->params.wrapT = object->params.wrapR = GL_CLAMP_TO_EDGE;
  }
  int32_t faces = 1, levels = gcTextureLevelLimit(gc);
  if (kind == kTextureCubeMap) faces = kCubeMapFaces;
  // An array texture gets one row of level records per possible layer, so levels[7][0] is layer 7
  // of level 0.
  if (kind == kTexture1DArray || kind == kTexture2DArray) faces = gcArrayLayerLimit(gc);
  if (kind == kTextureBuffer) levels = 1;
  object->faceCount = faces;
  object->levelCount = levels;
  auto** faceArray = static_cast<TextureLevel**>(gc->services.calloc(gc, static_cast<uint32_t>(faces), sizeof(TextureLevel*)));
  if (!faceArray) return false;
  // The old initial format 1, a component count, is replaced by GL_RGBA in a forward-compatible
  // context.
  const uint32_t initialFormat = gc->forwardCompatible ? GL_RGBA : 1;
  for (int32_t f = 0; f < faces; ++f) {
    auto* recs = static_cast<TextureLevel*>(gc->services.calloc(gc, static_cast<uint32_t>(levels), sizeof(TextureLevel)));
    if (!recs) {
      // Frees the rows built so far; the array is not yet attached to the object, so nothing else
      // would find them.
      for (int32_t g = 0; g < f; ++g) gc->services.free(gc, faceArray[g]);
      gc->services.free(gc, faceArray);
      return false;
    }
    for (int32_t l = 0; l < levels; ++l) {
      recs[l].internalFormat = initialFormat;
      recs[l].generation = 1;
      recs[l].formatInfo = nullptr;
    }
    faceArray[f] = recs;
  }
  // Attached once every row exists, so freeLevels sees either the complete array or none.
  object->levels = faceArray;
  return true;
}

// For the default and proxy objects, which are members of the context: what they own is freed, but
// not the object itself.
void gcFreeEmbeddedTexture(GlContext* gc, TextureObject* object) { releaseOwned(gc, object); }

void gcBindTextureObject(uint32_t name, GlContext* gc, uint32_t unit, int32_t kind) {
  TextureUnitSlot& slot = gc->textureUnits[unit].slots[kind];
  // The test compares names, not objects. It holds because gcDeleteTextureObject unbinds a texture
  // from this context's units before the name is given up.
  if (slot.boundName == name) return;
  gcFlushDeferred(gc);
  NameTable* table = gc->names[kNamesTextures];
  TextureObject* object = name == 0 ? &gc->defaultTextures[kind] : lookupTexture(gc, name);
  // A texture keeps the kind of its first binding, and binding it to another target is an error
  // that changes nothing.
  if (object && object->targetKind != kind) return gcSetContextError(gc, GL_INVALID_OPERATION);

  // Everything that can fail comes first, so that a failure leaves the
  // bindings and the table as they were.
  TextureObject* created = nullptr;
  if (!object) {
    // A name without an object gets one here, with the kind of the target it is first bound to.
    created = static_cast<TextureObject*>(gc->services.calloc(gc, 1, sizeof(TextureObject)));
    if (!created || !gcInitTextureObject(kind, gc, created, name)) {
      gc->services.free(gc, created);
      return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    }
    object = created;
  }
  TextureUserNode* node = nullptr;
  // Nodes stay in the list after an unbind, so binding the texture to the same unit again needs no
  // memory.
  if (!hasUnitNode(object, unit)) {
    node = newUnitNode(gc, unit);
    if (!node) {
      if (created) releaseOwned(gc, created), gc->services.free(gc, created);
      return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    }
  }
  if (created) {
    gcNameTableMarkUsed(table, gc, name);
    // Both steps are checked through their results; on failure the node and the new object are
    // freed before anything refers to them.
    if (!gcNameTableIsUsed(table, name) || !gcNameTableStore(table, gc, name, created)) {
      gc->services.free(gc, node);
      releaseOwned(gc, created);
      gc->services.free(gc, created);
      return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    }
  }
  if (node) {
    node->next = object->units;
    object->units = node;
  }

  TextureObject* old = gc->textureBindings[unit].objects[kind];
  gc->textureBindings[unit].objects[kind] = object;
  if (old) {
    // While a texture is bound, the slot's copy of the parameters is the current one. It must go
    // back into the old object before the slot is overwritten.
    old->params = slot.params;
    // Default textures are not counted. For a named one, the last reference completes a deletion
    // that gcDeleteTextureObject put off. The binding already points to the new object, so that
    // deletion does not try to unbind this unit again.
    if (old->name != 0 && --old->refCount == 0 && (old->flags & kTextureDeletedWhileReferenced))
      gcNameTableDeleteName(table, gc, old->name);
  }
  slot.params = object->params;
  slot.boundName = object->name;
  // Counts this unit's binding; it balances the decrement made when the texture is replaced.
  if (object->name != 0) ++object->refCount;
  markBinding(gc, unit);
  if (gc->hw.bindTexture) gc->hw.bindTexture(gc, object);
}

// The name table's callback for a deleted name, entered with the lock held. Returns true when the
// object has been freed, and false when references remain and it lives on under its name until the
// last one goes.
bool gcDeleteTextureObject(GlContext* gc, void* p) {
  auto* object = static_cast<TextureObject*>(p);
  const int32_t kind = object->targetKind;
  for (TextureUserNode* n = object->units; n; n = n->next) {
    const uintptr_t u = n->item;
    if (u >= kTextureUnits) continue;
    // The list tells which units to look at, and the bindings of this context decide. Another
    // context's binding is left alone and keeps its reference.
    if (gc->textureBindings[u].objects[kind] == object) {
      // With the flag still set, dropping the last reference in gcBindTextureObject would delete
      // the object in the middle of this loop.
      object->flags &= ~kTextureDeletedWhileReferenced;
      gcBindTextureObject(0, gc, static_cast<uint32_t>(u), kind);
    }
    // This pointer is not counted as a reference, so it has to be cleared before the object can be
    // freed.
    if (gc->textureBindings[u].effectiveTexture == object) gc->textureBindings[u].effectiveTexture = nullptr;
  }
  if (object->pbufferDrawable) {
    // The drawable may no longer supply the buffer, in which case there is no link on its side to
    // clear.
    if (DrawableBuffer* b = gc->services.getDrawableBuffer(object->pbufferDrawable, object->pbufferBuffer)) {
      b->boundContext = 0;
      b->boundTexture = 0;
    }
    gcDetachBoundDrawable(gc, object);
  }
  // Comes before the reference count is read below, so that attachments removed here do not put
  // off the deletion.
  gcDetachTextureFromBoundFramebuffers(gc, object);
  if (object->hwTexture && gc->hw.validateTexture) gc->hw.validateTexture(gc, object);
  // The last release of the names frees every object: a reference left then
  // is an attachment point of a framebuffer bound nowhere, whose name finds
  // nothing once the names are gone, so the object must not outlive them.
  NameTable* table = gc->names[kNamesTextures];
  const bool namesGoing = table && table->refCount == 0;
  if (object->refCount != 0 && !namesGoing) {
    // Tells gcBindTextureObject to call the deletion again when the count reaches zero.
    object->flags |= kTextureDeletedWhileReferenced;
    return false;
  }
  // The name is given back together with the object, not earlier, so a texture still in use cannot
  // have its name handed out again.
  gcNameTableFreeNames(table, gc, object->name, 1);
  releaseOwned(gc, object);
  gc->services.free(gc, object);
  return true;
}

// Keeps the answer in the object's flags. A change to levels or parameters shows once
// kTextureCompletenessKnown has been cleared; until then the stored answer is returned.
bool gcIsTextureComplete(TextureObject* object) {
  if (object->flags & kTextureCompletenessKnown) return (object->flags & kTextureComplete) != 0;
  const bool complete = computeCompleteness(object);
  object->flags = (object->flags & ~kTextureComplete) | kTextureCompletenessKnown | (complete ? kTextureComplete : 0);
  return complete;
}

// Finds the last level that sampling may reach. With base level 1 of 64 x 16 the larger log2 is 6,
// so the result is 7, or 3 if maxLevel is 3. Without a mipmap filter it is the base level itself.
void gcUpdateEffectiveMaxLevel(TextureObject* object) {
  const TextureParams& p = object->params;
  int32_t m = p.baseLevel;
  if (object->targetKind == kTextureBuffer) {
    m = 0;
  } else if (gcIsMipmapFilter(p.minFilter) && object->levels && p.baseLevel >= 0 && p.baseLevel < object->levelCount) {
    const TextureLevel& l = object->levels[0][p.baseLevel];
    int32_t largest = l.log2Width;
    if (l.log2Height > largest) largest = l.log2Height;
    if (l.log2Depth > largest) largest = l.log2Depth;
    m = p.baseLevel + largest;
    if (m > p.maxLevel) m = p.maxLevel;
  }
  // Comes last because it overrides the results of all the cases above.
  if (object->baseLevelOnly) m = p.baseLevel;
  object->effectiveMaxLevel = m;
}

// Returns 1 on success and 0 when memory runs out, leaving what was built so far in place. The
// template and the limits must be set already, since gcInitTextureObject reads both.
int32_t gcInitTextureState(GlContext* gc) {
  gc->activeTextureUnit = 0;
  // A table that is already present is kept; a new one is created just when the context has none.
  if (!gc->names[kNamesTextures]) {
    gc->names[kNamesTextures] = gcNameTableCreate(gc, 1024, 8192, 8192, gcDeleteTextureObject, true);
    if (!gc->names[kNamesTextures]) return 0;
  }
  for (int k = 0; k < kTextureKinds; ++k) {
    TextureObject* def = &gc->defaultTextures[k];
    if (!gcInitTextureObject(k, gc, def, 0)) return 0;
    for (uint32_t u = 0; u < kTextureUnits; ++u) {
      // Each default texture gets a node for every unit up front. Binding name 0 therefore
      // allocates nothing, so deletion and tear-down can unbind without running out of memory.
      TextureUserNode* node = newUnitNode(gc, u);
      if (!node) return 0;
      node->next = def->units;
      def->units = node;
      gc->textureBindings[u].objects[k] = def;
      gc->textureUnits[u].slots[k].boundName = 0;
      gc->textureUnits[u].slots[k].params = def->params;
    }
    // Proxies get level records but no unit nodes, as they are not bound to a unit here.
    if (!gcInitTextureObject(k, gc, &gc->proxyTextures[k], 0)) return 0;
  }
  for (int s = 0; s < 8; ++s) {
    float* tc = gc->currentTexCoords[s];
    tc[0] = tc[1] = tc[2] = 0.0f;
    tc[3] = 1.0f;
  }
  // The rows are S, T, R and Q: the planes of S and T pick x and y, and those of R and Q are zero,
  // as GL prescribes.
  static const TexGenCoord kTexGen[4] = {
      {GL_EYE_LINEAR, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {GL_EYE_LINEAR, {0, 1, 0, 0}, {0, 1, 0, 0}},
      {GL_EYE_LINEAR, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {GL_EYE_LINEAR, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (TextureUnitState& u : gc->textureUnits) {
    std::memcpy(u.texGen, kTexGen, sizeof kTexGen);
    u.envMode = GL_MODULATE;
    u.envColor[0] = u.envColor[1] = u.envColor[2] = u.envColor[3] = 0.0f;
    u.combineRgb = u.combineAlpha = GL_MODULATE;
    // RGB and alpha entries alternate, two for each of the three combiner arguments. The third RGB
    // operand is GL_SRC_ALPHA by GL's defaults, unlike the first two.
    const uint32_t sources[6] = {GL_TEXTURE, GL_TEXTURE, GL_PREVIOUS, GL_PREVIOUS, GL_CONSTANT, GL_CONSTANT};
    const uint32_t operands[6] = {GL_SRC_COLOR, GL_SRC_ALPHA, GL_SRC_COLOR, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA};
    std::memcpy(u.sources, sources, sizeof sources);
    std::memcpy(u.operands, operands, sizeof operands);
    u.rgbScale = u.alphaScale = 1.0f;
    u.coordReplace = 0;
    u.lodBias = 0.0f;
  }
  for (TextureUnitBindings& b : gc->textureBindings) b.effectiveTexture = nullptr;
  return 1;
}

// The order matters: bindings are dropped first, then the names, and last the default objects,
// which the unbinding still needs.
void gcFreeTextureState(GlContext* gc) {
  // The references of this context's bindings are shared with the contexts
  // that share the names: drop them under the lock.
  gcLockTextureNames(gc);
  for (uint32_t u = 0; u < kTextureUnits; ++u) {
    for (int k = 0; k < kTextureKinds; ++k) {
      TextureObject* t = gc->textureBindings[u].objects[k];
      if (!t || t->name == 0) continue;
      // With the flag cleared, gcBindTextureObject lowers the count but does not delete the
      // object, even if this was the last reference; the object stays in the table.
      t->flags &= ~kTextureDeletedWhileReferenced;
      gcBindTextureObject(0, gc, u, k);
    }
  }
  // The pixel path's texture is this context's own, even in shared names.
  if (gc->pixelPathTexture != 0 && gc->names[kNamesTextures])
    gcNameTableDeleteName(gc->names[kNamesTextures], gc, gc->pixelPathTexture);
  gc->pixelPathTexture = 0;
  // Released while the lock is held and the defaults are intact, because deleting a texture may
  // bind a default object in its place.
  gcNameTableRelease(gc->names[kNamesTextures], gc);
  gc->names[kNamesTextures] = nullptr;
  gcUnlockTextureNames(gc);
  for (int k = 0; k < kTextureKinds; ++k) {
    gcFreeEmbeddedTexture(gc, &gc->defaultTextures[k]);
    gcFreeEmbeddedTexture(gc, &gc->proxyTextures[k]);
  }
  // The entries still point to the default objects, whose levels and lists have just been freed.
  std::memset(gc->textureBindings, 0, sizeof gc->textureBindings);
}

}  // namespace zticd
