// The generated fixed-function vertex program: the writer of the program for
// the current vertex key (the cache-miss path), the small pass-through
// programs, and the lighting section of a lit program.
#pragma once

#include <cstdint>

#include "ffshader/ffe_shader_cache.h"
#include "ffshader/ffe_token_writer.h"

namespace zticd {

struct GlContext;
struct HwContext;

// The attributes of the generator's input assignment (FfeVertexState's
// inputRegister and inputType), and the register types of an attribute.
enum : uint32_t {
  kFfeAttrPosition = 0,
  kFfeAttrNormal = 1,
  kFfeAttrColor = 2,
  kFfeAttrSecondaryColor = 3,
  kFfeAttrFog = 4,
  kFfeAttrPointSize = 5,
  kFfeAttrTexCoord0 = 6,  // units 0-7 at 6-13
};

// Writes the program of the current key (or pass-through word) into the
// context's token buffer, fills the new entry and creates its shader. The
// result is always true.
bool ffeBuildVertexShader(GlContext* gc, HwContext* hw, FfeCacheEntry* entry);
// Writes the program of the current key (the entry's) again and creates
// the entry's twin whose colours keep their values. False when it did not
// build (the entry keeps no twin).
bool ffeBuildUnclampedVertexShader(HwContext* hw, FfeCacheEntry* entry);
// Writes the pass-through program of the pass-through word into the token
// buffer and the entry's attribute map; *length gets its token count.
void ffeGeneratePassThrough(FfeCacheEntry* entry, FfeVertexState* s, uint32_t* length);
// Appends the lighting section for the key's lit faces and its colour
// outputs; returns true.
bool ffeGenerateLighting(HwContext* hw, FfeTokenWriter* writer);

// The lighting section's writer as the program generator calls it; the back
// end's context creation installs ffeGenerateLighting.
using FfeLightingGenerator = bool (*)(HwContext* hw, FfeTokenWriter* writer);
extern FfeLightingGenerator ffeLightingGenerator;

}  // namespace zticd
