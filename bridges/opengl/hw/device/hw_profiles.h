// The back end's application profiles: at process attach, the running
// program's driver profile (from "ZtApp.cfg") and its eight OpenGL option
// words (from "ZtUserApp.cfg" and the driver's defaults), kept process-wide
// until process detach. This is the part of the back end's start-up that the
// driver needs so far; the rest of the back end's profile use comes with it.
#pragma once

#include <cstdint>

#include "cil/profile_lookup.h"
#include "profile_types.h"

namespace zticd {

// The eight OpenGL option words handed to every chip-interface device:
// word 0 vsync choice, 1 multi-core choice, 2 multisample choice,
// 3 anisotropic-filter choice, 4 to 7 used by the back end itself.
struct GlOptionBlock {
  int32_t words[kProfileOptionCount];
};
static_assert(sizeof(GlOptionBlock) == 32);

// The running program's driver profile, a DLL-heap block; null before the
// profiles are loaded, after they are freed, or when the program's path is
// unavailable. A program that matches no rule has rule id 0 and zero values.
extern ProfileRecord* hwDriverProfile;
// The option words; all 0 until the profiles are loaded.
extern GlOptionBlock hwGlOptionBlock;
// Non-zero when the driver profile asks the command manager to query the
// engine count of its contexts.
extern uint32_t hwMultiEngineQuery;

// Loads the profiles with the client driver's profile services. A missing,
// refused or undecryptable file is skipped (the library logs why) and never
// fails start-up: without a driver profile the program matches no rule, and
// without a user file the options come from the defaults. Replaces profiles
// loaded before.
void hwLoadProfiles();
// The same with the given services; a tool passes the client's services with
// its own log sink. The services must allocate from the DLL heap.
void hwLoadProfilesWithHost(const ztprofile::ProfileHost* host);
// Frees the driver profile and clears the option words; safe to call twice.
void hwFreeProfiles();

}  // namespace zticd
