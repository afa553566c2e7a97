// The kernel driver behind the graphics-kernel stand-in for the subcommands
// that run the client driver over a real adapter. Kept apart from the
// Windows headers those subcommands see.
#pragma once

namespace ztsim {

struct KernelBoot;

// Loads libZtKmd.so and starts the default adapter as `ztsim gpu` does,
// printing one line with the status; null (after undoing what was done)
// when a step fails.
KernelBoot* kernelBootStart();
// Stops and removes the adapter and unloads the driver.
void kernelBootStop(KernelBoot* boot);

}  // namespace ztsim
