// The per-context cache of fixed-function pixel programs, keyed by the
// fragment key (or the glAccum mode), and the pixel constants c0-c11 the
// generated programs read.
#pragma once

#include <cstdint>

#include "ffshader/ffe_fragment_state.h"

namespace zticd {

struct GlContext;
struct HwContext;

// The pixel-stage dirty bit that asks for the pixel constants to be sent.
constexpr uint32_t kFfePixelConstantsDirty = 0x10;

// At HwContext creation: the token buffer, the key, the constants and the
// entry pool. False when an allocation failed (nothing is then held).
bool ffeInitFragmentState(GlContext* gc, HwContext* hw);
// At HwContext destruction: every entry's shader and token copy, the token
// buffer and the pool.
void ffeFreeFragmentState(GlContext* gc, HwContext* hw);
// Makes the current pixel shader the one for the current key or
// accumulation mode, generating and compiling it on a miss.
bool ffeGetFragmentShader(HwContext* hw);
// True on a hit; on a miss claims an entry (evicting the least recently
// used one when none is free), initialises it for the lookup key and
// returns false. Either way the entry becomes the current entry.
bool ffeLookupFragmentCache(GlContext* gc, FfeFragmentState* state, FfeFragmentCacheEntry** entry);
// Frees the least recently used entry of the context's cache.
void ffeEvictFragmentCacheEntry(GlContext* gc);
// Stages c10 (fog colour) and c11 (fog parameters) from the GL fog state.
void ffeStageFogConstants(GlContext* gc, FfeFragmentState* state);
// Stages the environment colour of unit 0-7 for c(2+unit), clamped to
// [0, 1] when the key's clamp bit is set.
void ffeStageEnvColorConstant(FfeFragmentState* state, uint32_t unit, const float color[4]);
// Moves the staged values into the pixel constant file; c0-c11 in full when
// the previous draw's fragment stage was not fixed function.
void ffeUploadFragmentConstants(HwContext* hw);

}  // namespace zticd
