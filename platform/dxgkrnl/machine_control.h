// The installed machine: at a process's first use of the display system (the
// first load of gdi32.dll, which the OpenGL runtime's client driver makes at
// its process attach, or the first D3DKMT call) the graphics kernel loads the
// display driver that the adapter's video key names, adds and starts the
// board's adapter and pumps it once, as a booted system would have it before
// the program ran. The machine stops in order at process exit.
//
// The display driver comes from the registry:
//   HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Video\{adapter guid}\Video
//     "Service"="ZtKmd"                       the driver's service
//   HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\ZtKmd
//     "ImagePath"="\SystemRoot\System32\drivers\ZtKmd.sys"   (libZtKmd.so)
//     "Start"=dword:00000003                  4 (disabled) leaves the driver out
// Without a "Service" value the machine runs without a kernel driver. A
// process whose code loaded a driver through the graphics kernel's control
// interface before the first use, or that turned the start off here, drives
// the kernel itself.
#pragma once

#include <string>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

enum class MachineState {
  NotStarted,  // no first use yet
  Running,     // the driver is loaded and the adapter started by the machine
  NoDriver,    // the registry names no display driver service
  Disabled,    // the service's Start value is 4
  ByCaller,    // the process drives the kernel itself (control calls or machineSetAutoStart(false))
  Failed,      // a start step failed (one line on stderr); no adapter
  Stopped,     // stopped after running
};

// False before the first use: the machine never starts in this process.
ZTPLAT_API void machineSetAutoStart(bool start);
// The first use: starts the machine once; later calls return its state.
ZTPLAT_API MachineState machineEnsureStarted();
ZTPLAT_API MachineState machineState();
// The failed step's line (empty unless Failed), and the driver's service
// name when one was found.
ZTPLAT_API std::string machineFailure();
ZTPLAT_API std::string machineServiceName();
// The driver library a running machine loaded ("libZtKmd.so").
ZTPLAT_API std::string machineDriverLibrary();
// Stops a running machine: StopDevice, RemoveDevice and Unload of the
// driver. Also runs at process exit.
ZTPLAT_API void machineStop();

}  // namespace ztplat
