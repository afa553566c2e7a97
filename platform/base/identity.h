// Process and thread identities shared by the user-mode and kernel-mode
// stand-ins, so that both report the same ids for the same thread.
// Thread ids are small multiples of 4 handed out in order of first use; an
// id is never handed out twice, so ids are unique among live threads.
#pragma once

#include <cstdint>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

ZTPLAT_API uint32_t identityProcessId();
// The calling thread's id; the first call on a thread assigns it.
ZTPLAT_API uint32_t identityThreadId();
// Reserves an id for a thread that is about to be started, so that its
// creator can report the id before the thread runs.
ZTPLAT_API uint32_t identityAllocateThreadId();
// Gives the calling thread a reserved id. Has no effect when the thread
// already has an id.
ZTPLAT_API void identityAdoptThreadId(uint32_t id);

}  // namespace ztplat
