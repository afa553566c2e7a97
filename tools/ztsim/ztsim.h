// ztsim: one program, one subcommand per scenario. A subcommand is a function
// in its own cmd_<name>.cpp, listed once in the command table of main.cpp.
#pragma once

namespace ztsim {

// argv[0] is the subcommand's name; the result is the process exit code.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  const char* help;
  CommandFn run;
};

int cmdAdapter(int argc, char** argv);
int cmdGpu(int argc, char** argv);
int cmdInfo(int argc, char** argv);
int cmdProfile(int argc, char** argv);

// Lists the pixel formats of a screen DC (part of `ztsim info`).
void printPixelFormats();

// With the context made current on the DC: the adapter, the GL strings, the
// GL extensions and the limits (part of `ztsim info`).
void printGlInfo(struct HDC__* hdc, struct HGLRC__* context);

// When the installed device profile ("ZtDApp.cfg") cannot be used, prints
// one line naming the file and why, and returns true.
bool printDeviceProfileProblem();

}  // namespace ztsim
