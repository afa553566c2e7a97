// The client driver's services for the application-profile library: blocks
// from the DLL heap, profile files from the Windows system directory, the
// file key from the adapter key's settings and log lines through the debug
// print.
#pragma once

#include "profile_types.h"

namespace zticd {

// Fills `host` with the client driver's services. The caller may replace the
// log sink afterwards (a tool printing the lines itself).
void osFillProfileHost(ztprofile::ProfileHost* host);

}  // namespace zticd
