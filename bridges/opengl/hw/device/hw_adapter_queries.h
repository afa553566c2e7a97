// The small lookups through which the WGL layer and other drivers find a
// context's adapter: its feature words, its adapter value and the adapter
// records behind it.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// The adapter value that stands for "not set"; the query then answers 1.
constexpr uint32_t kHwAdapterValueUnset = 0x80000000u;

// Slot getAdapterInfo: the two application feature words of the context.
void hwGetAdapterInfo(GlContext* gc, uint32_t* out);
// Slot queryAdapterValue: 1 with the flag set; otherwise the adapter value
// taken at opening, 1 while that is unset.
uint8_t hwQueryAdapterValue(GlContext* gc, uint32_t ignored, int32_t set);
// Slot getSharingAdapter: the context's adapter record and information into
// the sharing request (ClShareRequest).
void hwGetSharingAdapter(GlContext* gc, void* request);
// Lookups of a shared buffer, texture level or renderbuffer for a compute
// runtime (the request is a ClSharedObjectRequest): 0 found, 4 no such
// object or not usable, 5 level out of range (textures).
int32_t hwLookupSharedBuffer(GlContext* gc, void* request);
int32_t hwLookupSharedTexture(GlContext* gc, void* request);
int32_t hwLookupSharedRenderbuffer(GlContext* gc, void* request);

}  // namespace zticd
