// The installed machine: the first use of the display system loads the
// driver the registry names, adds and starts the adapter, and the stop runs
// StopDevice, RemoveDevice and Unload. The machine starts once per process:
// each case runs in a child process of its own (inOwnProcess).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dxgkrnl_control.h"
#include "machine_control.h"
#include "registry_store.h"
#include "sandbox.h"
#include "win/d3dkmthk.h"

namespace {

using ztplat::MachineState;

const char* const kVideo =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\{5A740100-1D0B-4A7E-800D-000000000100}\\Video";
const char* const kService = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\ZtKmd";
const char* const kAdapterKey =
    "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{5A740100-1D0B-4A7E-800D-000000000100}\\0000";

// The installed registry's entries for the display driver.
void installDriver() {
  ztplat::regReset();
  ztplat::regSetString(kVideo, "Service", "ZtKmd");
  ztplat::regSetDword(kService, "Start", 3);
  ztplat::regSetString(kService, "ImagePath", "\\SystemRoot\\System32\\drivers\\ZtKmd.sys");
}

// Runs `body` in a child process, where the display system has not been used
// yet, and passes when the child's checks held (their messages are the
// child's output) and its error output matched `printed` (a regular
// expression; by default anything). The child ends through exit, so the
// machine's exit stop and the leak check run as in any process.
void inOwnProcess(const std::function<void()>& body, const std::string& printed = "") {
  EXPECT_EXIT(
      {
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), printed);
}

// `text` as a regular expression that matches it alone.
std::string exactly(const std::string& text) {
  std::string out = "^";
  for (char ch : text) {
    if (std::strchr("\\.^$|()[]{}*+?", ch)) out += '\\';
    out += ch;
  }
  return out + "$";
}

TEST(Machine, FirstUseStartsTheNamedDriverOnceAndTheStopRunsInOrder) {
  inOwnProcess([] {
    installDriver();
    EXPECT_EQ(ztplat::machineState(), MachineState::NotStarted);
    EXPECT_EQ(ztplat::machineEnsureStarted(), MachineState::Running);
    EXPECT_EQ(ztplat::machineEnsureStarted(), MachineState::Running);
    EXPECT_EQ(ztplat::dxgkPnpLog(), (std::vector<std::string>{"AddDevice", "LinkDevice", "StartDevice"}));
    EXPECT_EQ(ztplat::machineDriverLibrary(), "libZtKmd.so");
    EXPECT_EQ(ztplat::machineServiceName(), "ZtKmd");
    ztplat::DxgkAdapter* adapter = ztplat::dxgkAdapterByRegistryPath(kAdapterKey);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(ztplat::dxgkAdapterState(adapter), ztplat::DxgkPnpState::Started);
    EXPECT_EQ(ztplat::machineFailure(), "");

    ztplat::machineStop();
    EXPECT_EQ(ztplat::machineState(), MachineState::Stopped);
    EXPECT_EQ(ztplat::dxgkPnpLog(),
              (std::vector<std::string>{"AddDevice", "LinkDevice", "StartDevice", "StopDevice", "RemoveDevice", "Unload"}));
    EXPECT_FALSE(ztplat::dxgkDriverLoaded());
    ztplat::machineStop();  // a second stop finds nothing to do
    EXPECT_EQ(ztplat::dxgkPnpLog().size(), 6u);
  });
}

// What the kernel saw, printed by a hook registered before the machine
// started: exit hooks run in reverse order, so this one runs after the
// machine's stop.
void printPnpLogAtExit() {
  std::string line = "pnp log at exit:";
  for (const std::string& action : ztplat::dxgkPnpLog()) line += " " + action;
  line += ztplat::dxgkDriverLoaded() ? " (driver loaded)" : " (driver unloaded)";
  std::fprintf(stderr, "%s\n", line.c_str());
}

// A process that started the machine and ends without a stop call: its exit
// stops the adapter and unloads the driver in order, and leaves nothing to
// the leak check (which would change the exit code).
TEST(Machine, ProcessExitStopsTheMachineInOrder) {
  EXPECT_EXIT(
      {
        installDriver();
        std::atexit(printPnpLogAtExit);
        if (ztplat::machineEnsureStarted() != MachineState::Running) _exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "pnp log at exit: AddDevice LinkDevice StartDevice StopDevice RemoveDevice Unload \\(driver unloaded\\)\n");
}

// The first D3DKMT call of a process is a first use: the adapter it opens is
// the machine's.
TEST(Machine, TheFirstThunkCallStartsTheMachine) {
  inOwnProcess([] {
    installDriver();
    D3DKMT_OPENADAPTERFROMDEVICENAME open = {};
    const WCHAR name[] = {'\\', '\\', '.', '\\', 'D', 'I', 'S', 'P', 'L', 'A', 'Y', '1', 0};
    open.pDeviceName = name;
    EXPECT_EQ(D3DKMTOpenAdapterFromDeviceName(&open), STATUS_SUCCESS);
    EXPECT_EQ(ztplat::machineState(), MachineState::Running);
    D3DKMT_CLOSEADAPTER close = {open.hAdapter};
    EXPECT_EQ(D3DKMTCloseAdapter(&close), STATUS_SUCCESS);
  });
}

// A caller that drives the kernel itself: a driver loaded through the control
// interface before the first use, or the start turned off.
TEST(Machine, ACallerThatDrivesTheKernelKeepsIt) {
  inOwnProcess([] {
    installDriver();
    ASSERT_EQ(ztplat::dxgkLoadDriver("libZtKmd.so"), STATUS_SUCCESS);
    EXPECT_EQ(ztplat::machineEnsureStarted(), MachineState::ByCaller);
    EXPECT_EQ(ztplat::dxgkPnpLog(), std::vector<std::string>{});
    ztplat::machineStop();
    EXPECT_TRUE(ztplat::dxgkDriverLoaded());  // the caller's to unload
    ztplat::dxgkUnloadDriver();
  });
}

struct OptOutCase {
  const char* name;
  std::function<void()> setUp;
  MachineState state;
  const char* failure;  // the one line printed ("" for none)
};

class MachineOptOut : public ::testing::TestWithParam<OptOutCase> {};

TEST_P(MachineOptOut, LeavesTheSystemWithoutAnAdapter) {
  const OptOutCase& c = GetParam();
  // The failed step's one line, and nothing else, on the error output.
  inOwnProcess(
      [&c] {
        installDriver();
        c.setUp();
        EXPECT_EQ(ztplat::machineEnsureStarted(), c.state);
        EXPECT_EQ(ztplat::machineFailure(), c.failure);
        EXPECT_FALSE(ztplat::dxgkDriverLoaded());
        EXPECT_EQ(ztplat::dxgkAdapterByRegistryPath(kAdapterKey), nullptr);
        // The failed driver got no further than its load: no adapter was added.
        for (const std::string& action : ztplat::dxgkPnpLog()) EXPECT_NE(action, "StartDevice");
      },
      exactly(c.failure[0] ? std::string(c.failure) + "\n" : std::string()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MachineOptOut,
    ::testing::Values(
        OptOutCase{"NoService", [] { ztplat::regDeleteValue(kVideo, "Service"); }, MachineState::NoDriver, ""},
        OptOutCase{"Disabled", [] { ztplat::regSetDword(kService, "Start", 4); }, MachineState::Disabled, ""},
        OptOutCase{"TurnedOff", [] { ztplat::machineSetAutoStart(false); }, MachineState::ByCaller, ""},
        OptOutCase{"ServiceMissing", [] { ztplat::regDeleteKey(kService); }, MachineState::Failed,
                   "machine: start failed at the display driver: service \"ZtKmd\" is not installed"},
        OptOutCase{"ImageMissing",
                   [] { ztplat::regSetString(kService, "ImagePath", "\\SystemRoot\\System32\\drivers\\Nope.sys"); },
                   MachineState::Failed,
                   "machine: start failed at loading the display driver libNope.so: status 0xC000000F"},
        OptOutCase{"ImageWithoutAName",
                   [] { ztplat::regSetString(kService, "ImagePath", "\\SystemRoot\\System32\\drivers\\"); },
                   MachineState::Failed,
                   "machine: start failed at the display driver: service \"ZtKmd\" has no usable image path"}),
    [](const ::testing::TestParamInfo<OptOutCase>& info) { return std::string(info.param.name); });

}  // namespace
