// Texture objects, units and completeness: the operations the texture entry
// points, the attribute stack, context copy, state validation and the back
// end share. None of them takes a lock; the callers that touch shared names
// hold the shared-object lock (gcLockTextureNames).
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "globjects/texture_records.h"

namespace zticd {

struct GlContext;

// Levels per face and layers of an array texture before the back end raises
// the context's limits.
constexpr int32_t kTextureLevelsDefault = 13;
constexpr int32_t kArrayLayersDefault = 256;
constexpr float kMaxAnisotropyDefault = 2.0f;

// The kind of a bindable target (GL_TEXTURE_1D .. GL_TEXTURE_BUFFER), -1 for
// anything else.
int32_t gcTextureKindOfTarget(GLenum target);
// Levels per face and layers of array textures of a context.
int32_t gcTextureLevelLimit(const GlContext* gc);
int32_t gcArrayLayerLimit(const GlContext* gc);

// The shared-object lock around every change of shared texture names,
// references and parameters.
void gcLockTextureNames(GlContext* gc);
void gcUnlockTextureNames(GlContext* gc);

// Module set-up and tear-down (state-module table).
void gcInitTextureParamDefaults(GlContext* gc);
int32_t gcInitTextureState(GlContext* gc);
void gcFreeTextureState(GlContext* gc);
// The depth-texture mode of the template and the sixteen embedded objects
// (GL_RED for a forward-compatible context).
void gcSetDepthTextureModeDefaults(GlContext* gc, uint32_t mode);

// Makes object a fresh texture of kind named name with its level arrays;
// false when out of memory (nothing is then left allocated and the object's
// level array is null).
bool gcInitTextureObject(int32_t kind, GlContext* gc, TextureObject* object, uint32_t name);
void gcFreeEmbeddedTexture(GlContext* gc, TextureObject* object);
// Binds name to target kind of a unit.
void gcBindTextureObject(uint32_t name, GlContext* gc, uint32_t unit, int32_t kind);
// The texture name table's free routine: true when the object was freed.
bool gcDeleteTextureObject(GlContext* gc, void* object);
bool gcIsTextureComplete(TextureObject* object);
void gcUpdateEffectiveMaxLevel(TextureObject* object);

// Sets change bit (0 to 63) of a unit, with the unit's mask bit and the
// texture summary bit.
void gcMarkTextureUnit(GlContext* gc, uint32_t unit, int bit);
// The object bound to kind on the active unit.
TextureObject* gcBoundTexture(GlContext* gc, int32_t kind);
// Mipmap filters sample more than the base level.
inline bool gcIsMipmapFilter(uint32_t minFilter) { return minFilter != GL_NEAREST && minFilter != GL_LINEAR; }

}  // namespace zticd
