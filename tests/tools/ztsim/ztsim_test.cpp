// Runs the built ztsim program, from another directory and without
// ZT_LIB_DIR, and checks its exit codes and key output lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ZtsimRun {
  int exitCode;
  std::string output;  // stdout and stderr
};

ZtsimRun runZtsim(const std::string& arguments) {
  std::string command = "cd / && env -u ZT_LIB_DIR -u ZT_REGISTRY '" ZTSIM_PATH "' " + arguments + " 2>&1";
  ZtsimRun run = {-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::vector<std::string> infoLines = {
    "runtime: GL name table 809 slots, 336 client entries\n",
    "driver: \"ZtIcd\" loaded, DllMain process attach succeeded\n",
    "driver: DllMain export present\n",
    "thread: second thread ran with thread attach and detach, GL context slot set by the driver: yes, exit code 0\n",
    "no context: no-op table in force: yes; glGetError() = 0, glIsEnabled(GL_DEPTH_TEST) = 0, glGenLists(1) = 0\n",
    "driver: unloaded, DllMain process detach done\n",
};

TEST(ZtsimCli, InfoAndTheDefaultScenarioBringTheDriverUpAndDown) {
  for (const char* arguments : {"info", ""}) {
    SCOPED_TRACE(std::string("ztsim ") + arguments);
    ZtsimRun run = runZtsim(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    size_t at = 0;
    for (const std::string& line : infoLines) {
      size_t found = run.output.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << run.output;
      if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_NE(run.output.find("driver: Drv* exports "), std::string::npos);
    // Every Drv* export is either counted present or named missing.
    size_t countAt = run.output.find("driver: Drv* exports ");
    int present = -1;
    ASSERT_EQ(sscanf(run.output.c_str() + countAt, "driver: Drv* exports %d of 19", &present), 1);
    int missing = 0;
    for (const char* name : {"DrvCopyContext", "DrvCreateContext", "DrvCreateLayerContext", "DrvDeleteContext",
                             "DrvDescribeLayerPlane", "DrvDescribePixelFormat", "DrvGetLayerPaletteEntries",
                             "DrvGetProcAddress", "DrvPresentBuffers", "DrvRealizeLayerPalette", "DrvReleaseContext",
                             "DrvSetCallbackProcs", "DrvSetContext", "DrvSetLayerPaletteEntries", "DrvSetPixelFormat",
                             "DrvShareLists", "DrvSwapBuffers", "DrvSwapLayerBuffers", "DrvValidateVersion"})
      missing += run.output.find(std::string(" ") + name, countAt) != std::string::npos;
    EXPECT_EQ(present + missing, 19) << run.output;
  }
}

TEST(ZtsimCli, BadCommandLinesPrintUsageAndExitTwo) {
  struct Case {
    const char* arguments;
    int exitCode;
    const char* expected;
  } cases[] = {
      {"nosuch", 2, "ztsim: unknown command \"nosuch\""},
      {"info extra", 2, "takes no arguments"},
      {"help", 0, "usage: ztsim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ZtsimRun run = runZtsim(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
  ZtsimRun unknown = runZtsim("nosuch");
  EXPECT_NE(unknown.output.find("usage: ztsim"), std::string::npos);
  EXPECT_NE(unknown.output.find("  info "), std::string::npos);
}

}  // namespace
