// The file sandbox: Windows paths used by the stand-ins map to files below one
// host directory, the sandbox root. The root is the environment variable
// ZT_ROOT, or the installed machine's root when it is unset ("zt_root" in
// the build tree, beside the library directory). A root that is not an
// existing directory is reported once on stderr and maps no path.
//
//   "C:\Windows\System32\x.ini"      -> <root>/C/Windows/System32/x.ini
//   "\SystemRoot\System32\x.bin"     -> <root>/C/Windows/System32/x.bin
//   "\??\C:\dir\f"                   -> <root>/C/dir/f
//   "relative\f.txt"                 -> <cwd>/relative/f.txt, where the current
//                                       directory is itself a sandbox path
//                                       (initially "C:\")
// Components are matched against existing entries without regard to ASCII
// case, as Windows does; new components keep the case they are given.
// ".." never climbs above the root, and neither does a symbolic link: a path
// that reaches a link leading outside the root (or a dangling one) is
// refused.
#pragma once

#include <string>
#include <string_view>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

ZTPLAT_API std::string sandboxRoot();
ZTPLAT_API void sandboxSetRoot(std::string_view hostDirectory);  // tests
// Returns the host path for a Windows path; empty when the path is unusable
// or a link on its way leaves the root.
ZTPLAT_API std::string sandboxMapPath(std::string_view windowsPath);
// The current directory, as a Windows path ("C:\..."), and its setter.
ZTPLAT_API std::string sandboxCurrentDirectory();
// Fails when the directory does not exist in the sandbox.
ZTPLAT_API bool sandboxSetCurrentDirectory(std::string_view windowsPath);
// Back to "C:\" whether or not it exists (tests).
ZTPLAT_API void sandboxResetCurrentDirectory();

}  // namespace ztplat
