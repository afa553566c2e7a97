// ztsim: one program, one subcommand per scenario. A subcommand is a function
// in its own cmd_<name>.cpp, listed once in the command table of main.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace ztsim {

// argv[0] is the subcommand's name; the result is the process exit code.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  const char* help;
  CommandFn run;
};

int cmdAdapter(int argc, char** argv);
int cmdControl(int argc, char** argv);
int cmdDisplay(int argc, char** argv);
int cmdFrame(int argc, char** argv);
int cmdGpu(int argc, char** argv);
int cmdInfo(int argc, char** argv);
int cmdProfile(int argc, char** argv);

// Codes as users see them, the number and its name ("0xC00000BB
// (STATUS_NOT_SUPPORTED)"), the number alone when the name is not known:
// kernel status codes, and system error codes as GetLastError gives them
// (plain, or 0xC007xxxx as the client driver leaves them:
// "0xC00707D0 (ERROR_INVALID_PIXEL_FORMAT)"). The names are null when unknown.
std::string statusText(uint32_t status);
std::string errorText(uint32_t error);
const char* statusName(uint32_t status);
const char* errorName(uint32_t error);

// The pixel formats of a screen DC (part of `ztsim info`): their count, and
// with `list` one line each. Returns the count, -1 without a screen DC.
int printPixelFormats(bool list);

// What `ztsim info` learnt of the context, for its summary.
struct GlInfoSummary {
  bool queried = false;  // the context was made current and asked
  std::string adapter, vendor, renderer, version;
  int extensionCount = 0;
  bool errorAfterQueries = false;
};

// With the context made current on the DC: the adapter, the GL strings, the
// GL extensions and the limits (part of `ztsim info`).
void printGlInfo(struct HDC__* hdc, struct HGLRC__* context, GlInfoSummary* summary);

// When the installed device profile ("ZtDApp.cfg") cannot be used, prints
// one line naming the file and why, and returns true.
bool printDeviceProfileProblem();

}  // namespace ztsim
