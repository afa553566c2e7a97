// ztsim: runs the driver stack on the platform stand-ins. Without arguments
// it runs the default scenario, "info".
#include <cstdio>
#include <cstring>

#include "ztsim.h"

namespace ztsim {
namespace {

// Each row gives a subcommand's name, its help text and the function to run, in the field order of
// Command. findCommand searches the rows and printUsage lists them in this order, so a new
// subcommand needs one row here. Names must differ, since the first match wins, and a row called
// "help", "--help" or "-h" could not be reached because main answers those words before the
// lookup.
const Command commands[] = {
    {"adapter", "load the kernel driver, start the default adapter, print its start-up trace, stop it "
                "(--power: cycle it through its power states first; --power --tv: with a TV whose contraction "
                "returns with the first mode set after the cycle)", cmdAdapter},
    {"control", "load the kernel driver, start the default adapter and send the control utility's escapes, the "
                "client driver's escapes or a private IOCTL, printing each answer with its status name (--help: what "
                "it can send)",
     cmdControl},
    {"display", "load the kernel driver, start the default adapter and print its display outputs: the monitor the "
                "driver found on each, with its EDID decoded (maker, product, name, preferred timing), the outputs "
                "lit at boot and the child devices the graphics kernel learnt; the verdict comes last",
     cmdDisplay},
    {"frame", "draw a small scene on the installed machine (lit, textured, depth-tested cubes drawn through "
              "OpenGL and swapped, a GDI fill of a second window) and write what display source 0 shows, read through its "
              "scan-out, as a PNG file (--out FILE.png)",
     cmdFrame},
    {"gpu", "load the kernel driver, start the default adapter, create a chip-interface device over it (printing its "
            "chip class and changed settings), submit a few command buffers through the command manager, print what "
            "reached the ring and which fences completed (--buffers=N; --hang: a hung engine, its timeout and "
            "recovery; --trace: the decoded stream, register by register, and the default state image's draw; --trace "
            "FILE: the same for the words of a dump file, such as a chip image the driver wrote for a draw)",
     cmdGpu},
    {"info", "load the kernel driver and start the default adapter, load the client driver through the runtime "
             "over it, run a second thread, call GL without a context, make a "
             "context current and print its adapter, GL strings, extensions and limits, unload; the summary comes "
             "first and the verdict last (--formats: list every pixel format)",
     cmdInfo},
    {"profile", "pack or unpack an encrypted driver profile file, or show the profile the driver picks", cmdProfile},
};

// Must equal a name in the table: a run without arguments looks it up like a typed one and would
// otherwise end as an unknown command.
const char* const defaultCommand = "info";

// The caller picks the stream: stdout when help was asked for, stderr after a mistyped command, so
// that the text does not mix with normal output.
void printUsage(FILE* out) {
  fprintf(out, "usage: ztsim [command] [arguments]\n");
  fprintf(out, "commands (default: %s):\n", defaultCommand);
  // Names are padded to ten columns; a longer one is printed whole and pushes its help text to the
  // right.
  for (const Command& command : commands) fprintf(out, "  %-10s %s\n", command.name, command.help);
}

// The match is exact and case-sensitive, so neither "GPU" nor a prefix finds "gpu". The result
// points into the static table and is null without a match.
const Command* findCommand(const char* name) {
  for (const Command& command : commands)
    if (strcmp(command.name, name) == 0) return &command;
  return nullptr;
}

}  // namespace
}  // namespace ztsim

int main(int argc, char** argv) {
  using namespace ztsim;
  // argc is tested first because argv[1] is null when no argument was given, and strcmp must not
  // receive it. Just the first word counts: `ztsim control --help` passes on to the subcommand.
  if (argc >= 2 && (strcmp(argv[1], "help") == 0 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printUsage(stdout);
    return 0;
  }
  const char* name = argc >= 2 ? argv[1] : defaultCommand;
  const Command* command = findCommand(name);
  if (command == nullptr) {
    fprintf(stderr, "ztsim: unknown command \"%s\"\n", name);
    printUsage(stderr);
    return 2;
  }
  // Stands in for the argument list nobody typed, with the closing null a real argv has. The cast
  // satisfies the char** signature, but the text is still a string literal, so a subcommand must
  // not write to argv[0].
  char* defaultArgv[] = {const_cast<char*>(defaultCommand), nullptr};
  if (argc < 2) return command->run(1, defaultArgv);
  // Drops the program name so that argv[0] is the subcommand: `ztsim gpu --buffers=4` arrives with
  // argc 3 and is passed on as argc 2, {"gpu", "--buffers=4"}.
  return command->run(argc - 1, argv + 1);
}
