// Runs the Windows programs of examples/ (built as C and C++, with and
// without UNICODE, against platform/include and the two libraries only) on
// the installed machine, and the machine's start-up with the settings a user
// can change: a registry laid over the installed one, a disabled or missing
// display driver, a root that is not there, a damaged profile file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef ZT_HAVE_PNG
#include "support/png_pixels.h"
#endif

namespace {

struct ProgramRun {
  int exitCode;
  std::string output;  // stdout and stderr
};

ProgramRun runProgram(const std::string& program, const std::string& environment, const std::string& arguments = "") {
  const std::string command = "cd / && env -u ZT_LIB_DIR -u ZT_REGISTRY -u ZT_ROOT " + environment + " '" + program +
                              "' " + arguments + " 2>&1";
  ProgramRun run = {-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

std::string program(const char* name) { return std::string(ZT_PROGRAM_DIR) + "/" + name; }

// A private copy of the installed machine, so that runs in parallel never
// share the files the drivers write.
class MachineCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zt_machine_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::copy(ZT_INSTALLED_ROOT, dir_ / "root", std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string root() const { return "ZT_ROOT='" + (dir_ / "root").string() + "'"; }
  // A ZT_REGISTRY file with `text`, and the environment naming it and the root.
  std::string withRegistry(const std::string& text) {
    std::ofstream(dir_ / "user.txt") << text;
    return root() + " ZT_REGISTRY='" + (dir_ / "user.txt").string() + "'";
  }
  std::filesystem::path dir_;
};

void expectInOrder(const ProgramRun& run, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = run.output.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << run.output;
    if (found != std::string::npos) at = found + line.size();
  }
}

const char* const kServiceKey = "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\ZtKmd]\n";
const char* const kAdapterKey =
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\{5A740100-1D0B-4A7E-800D-000000000100}\\0000]\n";
const char* const kVideoKey =
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\{5A740100-1D0B-4A7E-800D-000000000100}\\Video]\n";

// The program of the four builds runs with nothing set: the installed
// machine in the build tree, the context on the adapter, its strings, the
// extension and GL 1.1 loaders, the window's messages, exit 0.
TEST(WindowsPrograms, TheWindowProgramRunsOnTheDefaultMachineInEveryBuild) {
  for (const char* name : {"wgl_window_c", "wgl_window_cxx", "wgl_window_c_unicode", "wgl_window_cxx_unicode"}) {
    SCOPED_TRACE(name);
    const ProgramRun run = runProgram(program(name), "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectInOrder(run, {"pixel format ", "GL_VENDOR: Zt Graphics\n", "GL_RENDERER: Zt Graphics Z13\n",
                        "GL_VERSION: 3.1 ", "WGL extensions: WGL_ARB_extensions_string ",
                        "glGenBuffers through wglGetProcAddress: found\n",
                        "glGetString through GetProcAddress: same version\n", "window: 640x480 client area\n",
                        "messages: WM_SIZE yes, WM_PAINT yes, WM_TIMER 2, WM_DESTROY 1, WM_QUIT exit code 0\n",
                        "frames: swapped\n"});
    EXPECT_EQ(run.output.find("machine:"), std::string::npos) << run.output;
  }
}

// A program built as a Windows compiler builds it (_WIN32 and WIN32 defined)
// around a GL loader's Windows road, as C and as C++: opengl32.dll loaded by
// name, wglGetProcAddress taken from it, the module's own WGL function found
// through the GetProcAddress fallback, the strings, and the extensions read
// one by one matching the extension string. Its __declspec(align(16)) data is
// aligned and its __declspec(dllexport) data keeps its value.
TEST(WindowsPrograms, AGlLoadersWindowsRoadFindsTheFunctionsAndTheExtensions) {
  for (const char* name : {"gl_loader", "gl_loader_cxx"}) {
    SCOPED_TRACE(name);
    const ProgramRun run = runProgram(program(name), "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectInOrder(run, {"built with _WIN32 and WIN32\n", "aligned: yes, exported: 7\n",
                        "loader: 5 functions from wglGetProcAddress, 1 from GetProcAddress\n",
                        "current context through the loader: same\n", "GL_VENDOR: Zt Graphics\n",
                        "GL_RENDERER: Zt Graphics Z13\n", "GL_VERSION: 3.1 ", "GL 3: ", "buffer object: made\n",
                        "gl_loader: done\n"});
    EXPECT_EQ(run.output.find("not listed by glGetStringi"), std::string::npos) << run.output;
    // The extensions read one by one are those of the string, and there are some.
    const size_t at = run.output.find("GL 3: ");
    ASSERT_NE(at, std::string::npos);
    int byIndex = 0, inString = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "GL 3: %d extensions by glGetStringi, %d in GL_EXTENSIONS",
                          &byIndex, &inString),
              2);
    EXPECT_GT(byIndex, 100);
    EXPECT_EQ(byIndex, inString);
  }
}

// The multimedia timer on the virtual clock: the device's range 1 to
// 1,000,000 ms, TIMERR_NOCANDO (97) for a missing or short record and for a
// period outside the range, timeGetTime moving by exactly what Sleep waits.
TEST(WindowsPrograms, TheMultimediaTimerRunsOnTheVirtualClock) {
  const ProgramRun run = runProgram(program("mm_timers"), "");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  expectInOrder(run, {"timeGetDevCaps: 0, period 1 to 1000000 ms\n", "timeGetDevCaps(NULL): 97, short size: 97\n",
                      "timeBeginPeriod(1): 0, (0): 97\n", "timeGetTime and GetTickCount: same\n",
                      "Sleep(250): 250 ms\n", "three frames: 48 ms\n", "timeEndPeriod(1): 0, (1000001): 97\n",
                      "the longest period: begin 0, end 0\n"});
}

// The build tree's pkg-config files give a program the Windows compiler's
// definitions, the headers and the libraries; the WinMain form ends with the
// start-up archive.
TEST(WindowsPrograms, ThePkgConfigFilesNameTheWindowsFlagsAndLibraries) {
  struct Case {
    const char* file;
    const char* libsEnd;
  } cases[] = {{"zt-windows.pc", "-lopengl32 -lwin32 -lgdi32 -lglu32 -lm\n"},
               {"zt-windows-winmain.pc", "-lopengl32 -lwin32 -lgdi32 -lglu32 -lm -lwinmain\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(std::string(ZT_PKGCONFIG_DIR) + "/" + c.file);
    ASSERT_TRUE(in) << c.file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("includedir=" + std::string(ZT_SOURCE_ROOT) + "/platform/include\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Cflags: -I${includedir} -D_WIN32 -DWIN32\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Libs: -L${libdir} -Wl,-rpath,${libdir} ") + c.libsEnd), std::string::npos)
        << text;
  }
}

// A program's invalid calls on the default machine, with nothing set: each
// reports its error once through glGetError (the second read is
// GL_NO_ERROR), and of two errors in a row the first is reported.
TEST(WindowsPrograms, InvalidCallsReportTheirErrorOnTheDefaultMachine) {
  struct Case {
    const char* name;
    unsigned error;
  };
  static const Case kCases[] = {
      {"glEnable(0x1234)", 0x0500},
      {"glDisable(0x1234)", 0x0500},
      {"glDepthFunc(0x1234)", 0x0500},
      {"glBlendFunc(0x1234,GL_ONE)", 0x0500},
      {"glCullFace(0x1234)", 0x0500},
      {"glStencilOp(0x1234,...)", 0x0500},
      {"glLineWidth(-1)", 0x0501},
      {"glPointSize(0)", 0x0501},
      {"glLightf(GL_SPOT_CUTOFF,91)", 0x0501},
      {"glTexImage2D(width=-1)", 0x0501},
      {"glTexImage2D(level=-1)", 0x0501},
      {"glTexParameteri(GL_TEXTURE_MIN_FILTER,0x1234)", 0x0500},
      {"glBindTexture(0x1234)", 0x0500},
      {"glGenTextures(-1)", 0x0501},
      {"glPixelStorei(GL_UNPACK_ALIGNMENT,3)", 0x0501},
      {"glReadPixels(width=-1)", 0x0501},
      {"glReadPixels(format=0x1234)", 0x0500},
      {"glDrawPixels(type=0x1234)", 0x0500},
      {"glCopyPixels(type=0x1234)", 0x0500},
      {"glEnd()", 0x0502},
      {"glBegin(0x1234)", 0x0500},
      {"glMatrixMode-inside-glBegin", 0x0502},
      {"glPopMatrix()", 0x0504},
      {"glPushMatrix()x40", 0x0503},
      {"glMatrixMode(0x1234)", 0x0500},
      {"glPopAttrib()", 0x0504},
      {"glFrustum(left=right)", 0x0501},
      {"glGetString(0x1234)", 0x0500},
      {"glGetIntegerv(0x1234)", 0x0500},
      {"glRenderMode(GL_FEEDBACK)", 0x0502},
      {"glSelectBuffer(-1)", 0x0501},
  };
  const ProgramRun run = runProgram(program("gl_errors"), "");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::string> lines = {"before any call 0x0000\n"};
  for (const Case& c : kCases) {
    char line[128];
    std::snprintf(line, sizeof line, "%s 0x%04X 0x0000\n", c.name, c.error);
    lines.push_back(line);
  }
  lines.push_back("first-error-wins 0x0500 0x0000\n");
  expectInOrder(run, lines);
}

TEST_F(MachineCopy, ContextsTwiceAndOnTwoThreadsNeedNoControlCall) {
  const ProgramRun twice = runProgram(program("context_twice"), root());
  EXPECT_EQ(twice.exitCode, 0) << twice.output;
  expectInOrder(twice, {"round 1: 3.1 ", " on Zt Graphics Z13\n", "round 2: 3.1 ", " on Zt Graphics Z13\n"});
  const ProgramRun threads = runProgram(program("context_threads"), root());
  EXPECT_EQ(threads.exitCode, 0) << threads.output;
  expectInOrder(threads, {"thread 1: Zt Graphics Z13\n", "thread 2: Zt Graphics Z13\n"});
}

// Programs that end with their objects alive: GLSL shaders attached to two
// programs, a program in use (also on a second thread's shared context that
// is still current when the process ends), a program linked with nothing
// attached, textures, buffers, lists, framebuffers, a query and a current
// context. The driver's process detach tears all of it down: each run exits
// 0 with no sanitizer report. The run is bounded (a hung teardown is killed
// and fails as a signal), and an exit handler that releases and deletes the
// context, as frameworks register one, runs cleanly.
TEST_F(MachineCopy, ProgramsThatEndWithObjectsAliveExitCleanly) {
  struct Case {
    const char* mode;
    const char* line;  // expected in the output after the ready line ("" for none)
  } const cases[] = {
      {"objects", ""},
      {"threads", ""},
      {"atexit", "exit_alive atexit: released 1, deleted "},
      {"atexit-current", "exit_alive atexit: released 1, deleted 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const ProgramRun run = runProgram("/usr/bin/timeout", root(), std::string("-s KILL 120 '") + program("exit_alive") +
                                                                 "' " + c.mode);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectInOrder(run, {std::string("exit_alive ") + c.mode + ": ready\n", c.line});
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:"})
      EXPECT_EQ(run.output.find(report), std::string::npos) << run.output;
  }
}

// A program with only WinMain gets it called by the C run-time's start-up
// with its arguments; its utility-library checks all hold. The mixed-case
// program finds every header it names.
TEST_F(MachineCopy, AWinMainProgramUsesTheUtilityLibrary) {
  const ProgramRun glu = runProgram(program("glu_winmain"), root(), "alpha  \"b c\"");
  EXPECT_EQ(glu.exitCode, 0) << glu.output;
  expectInOrder(glu, {"command line: [alpha \"b c\"]\n", "glu_winmain: "});
  EXPECT_EQ(glu.output.find("check failed"), std::string::npos) << glu.output;
  const ProgramRun mixed = runProgram(program("mixed_case"), root());
  EXPECT_EQ(mixed.exitCode, 0) << mixed.output;
  expectInOrder(mixed, {"GL_VERSION: 3.1 ", "GLU: 1.2, error no error\n"});
}

// A user's registry file adds to the installed one: one setting does not
// describe the machine again. A disabled or missing driver leaves a system
// without an adapter: the program runs and fails its context, and a failed
// start says which step failed in one line.
TEST_F(MachineCopy, TheUsersRegistryIsLaidOverTheInstalledOne) {
  struct Case {
    std::string registry;
    int exitCode;
    std::string line;  // expected in the output ("" for none)
  } const cases[] = {
      {std::string(kAdapterKey) + "\"ZTGDW_QueuedFrames\"=dword:00000002\n", 0, "round 2: 3.1 "},
      {std::string(kServiceKey) + "\"Start\"=dword:00000004\n", 1, "round 1: no context"},
      {std::string(kVideoKey) + "\"Service\"=\"NoSuchKmd\"\n", 1,
       "machine: start failed at the display driver: service \"NoSuchKmd\" is not installed\n"},
      {std::string(kServiceKey) + "\"ImagePath\"=\"\\\\SystemRoot\\\\System32\\\\drivers\\\\Missing.sys\"\n", 1,
       "machine: start failed at loading the display driver libMissing.so: status 0xC000000F\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registry);
    const ProgramRun run = runProgram(program("context_twice"), withRegistry(c.registry));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    // One line at most says why, and only a failed start has one.
    const size_t first = run.output.find("machine:");
    EXPECT_EQ(first == std::string::npos ? first : run.output.find("machine:", first + 1), std::string::npos);
    if (c.line.rfind("machine:", 0) != 0) EXPECT_EQ(first, std::string::npos) << run.output;
  }
}

TEST(WindowsPrograms, ARootThatIsNotThereIsAnError) {
  const ProgramRun run = runProgram(program("context_twice"), "ZT_ROOT=/nonexistent/zt_root");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("ZT_ROOT /nonexistent/zt_root: not an existing directory; no file can be used\n"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/zt_root"));
}

// A device profile that cannot be read still fails device creation, and the
// client driver's log and `ztsim info` name the file and the reason.
TEST_F(MachineCopy, AnUnreadableProfileIsNamedWithItsReason) {
  const std::filesystem::path profile = dir_ / "root/C/Windows/System32/ZtDApp.cfg";
  {
    std::fstream file(profile, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(20);
    file.put('\x5A');
  }
  const ProgramRun run = runProgram(program("context_twice"), root() + " ZT_DEBUG_OUTPUT=1");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("Profile: \"ZtDApp.cfg\" cannot be used: it does not open with the adapter's profile key "
                            "(wrong key or damaged)\n"),
            std::string::npos)
      << run.output;
  const ProgramRun info = runProgram(ZTSIM_PATH, root(), "info");
  EXPECT_EQ(info.exitCode, 1) << info.output;
  EXPECT_NE(info.output.find("profile: C:\\Windows\\System32\\ZtDApp.cfg (" + profile.string() +
                             ") cannot be used: it does not open with the adapter's profile key (wrong key or "
                             "damaged)\n"),
            std::string::npos)
      << info.output;

  std::filesystem::remove(profile);
  const ProgramRun missing = runProgram(ZTSIM_PATH, root(), "info");
  EXPECT_EQ(missing.exitCode, 1) << missing.output;
  EXPECT_NE(missing.output.find("cannot be used: it is missing or cannot be read\n"), std::string::npos)
      << missing.output;
}

// The driver's error log of a program with a developer's mistakes, turned on
// by __GL_ERROR_LOG or by the registry's "ErrorLog": "OGLError.txt" in the
// machine's current directory (C:\) holds the GL error the program raised,
// the compiler's log of the shader that did not compile and of the program
// that did not link, and the draw the driver skipped, in the order they
// happened, and no failure of the clean exit. With the log off none of it is
// written and the warnings go to the debugger output.
TEST_F(MachineCopy, TheErrorLogHoldsTheErrorsLogsAndSkippedDrawsOfAProgram) {
  const std::string errorLogOn = std::string("[HKEY_LOCAL_MACHINE\\Software\\Generic\\OpenGL]\n") +
                                 "\"ErrorLog\"=dword:00000001\n";
  struct Case {
    const char* what;
    std::string environment;
    bool logged;
  } const cases[] = {
      {"__GL_ERROR_LOG=1", root() + " __GL_ERROR_LOG=1", true},
      {"ErrorLog 1", withRegistry(errorLogOn), true},
      {"__GL_ERROR_LOG=0 over ErrorLog 1", withRegistry(errorLogOn) + " __GL_ERROR_LOG=0", false},
      {"nothing set", root(), false},
  };
  const std::filesystem::path log = dir_ / "root" / "C" / "OGLError.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(log);
    const ProgramRun run = runProgram(program("diagnostics"), c.environment + " ZT_DEBUG_OUTPUT=1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectInOrder(run, {"glEnable(0x1234): error 0x0500\n", "fragment shader 1: compiled 0\n",
                        "program 3: linked 0\n", "drawn: error 0x0000\n", "ended\n"});
    EXPECT_EQ(run.output.find("System Error"), std::string::npos) << run.output;
    if (!c.logged) {
      EXPECT_FALSE(std::filesystem::exists(log));
      // The warning still reaches the debugger; errors and compiler logs do not.
      EXPECT_NE(run.output.find("OGL WARNING:draws skipped: no hardware program for the vertex stage"),
                std::string::npos)
          << run.output;
      EXPECT_EQ(run.output.find("GL_INVALID_ENUM"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("did not compile"), std::string::npos) << run.output;
      continue;
    }
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ProgramRun file = {0, text};
    expectInOrder(file, {"OGL WARNING:GL_INVALID_ENUM (0x0500) raised\n",
                         "OGL WARNING:glCompileShader: shader 1 did not compile:\n",
                         "'undefinedColour' : undeclared identifier",
                         "OGL WARNING:glLinkProgram: program 3 did not link:\n", "Missing entry point",
                         "OGL WARNING:draws skipped: no hardware program for the vertex stage (vertex mode 2, "
                         "fragment mode 0)\n"});
    EXPECT_EQ(text.find("System Error"), std::string::npos) << text;
    EXPECT_EQ(text.find("GL_INVALID_ENUM", text.find("GL_INVALID_ENUM") + 1), std::string::npos) << text;
    // Nothing of it reaches the debugger while the file takes it.
    EXPECT_EQ(run.output.find("OGL WARNING:"), std::string::npos) << run.output;
  }
}

// The per-draw chip-image dump of a program, switched on under the adapter
// key of a user's registry: the lit triangle whose vertices change the
// material is drawn through vertex capture and leaves the context's state
// image, 12,288 bytes on this chip class, as "<dump path>DRAW0001.IMG" (the
// skipped draw before it counts as the context's first draw but leaves no
// file), and nothing is written with the switch off. The
// path is a prefix as it stands. ztsim decodes the file as one command
// buffer of 3,072 words.
TEST_F(MachineCopy, TheChipImageDumpOfAProgramsDrawReachesAFileThatZtsimDecodes) {
  struct Case {
    const char* values;
    const char* file;  // under the root, "" for none
  } const cases[] = {
      {"\"ZTGDW_DumpChipImagePerDraw\"=dword:00000001\n", "C/DRAW0001.IMG"},
      {"\"ZTGDW_DumpChipImagePerDraw\"=dword:00000001\n\"ZTGSZ_ChipImage_Command_Dump_Path\"=\"c:\\\\dumps\"\n",
       "C/dumpsDRAW0001.IMG"},
      {"\"ZTGDW_DumpChipImagePerDraw\"=dword:00000000\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const std::filesystem::path drive = dir_ / "root" / "C";
    for (const auto& entry : std::filesystem::directory_iterator(drive))
      if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    const ProgramRun run = runProgram(program("diagnostics"), withRegistry(std::string(kAdapterKey) + c.values));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectInOrder(run, {"drawn: error 0x0000\n", "ended\n"});
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(drive))
      if (entry.is_regular_file()) files.push_back(entry.path().filename());
    if (!*c.file) {
      EXPECT_EQ(files, std::vector<std::string>{});
      continue;
    }
    const std::filesystem::path image = dir_ / "root" / c.file;
    EXPECT_EQ(files, std::vector<std::string>{image.filename().string()});
    ASSERT_TRUE(std::filesystem::exists(image));
    EXPECT_EQ(std::filesystem::file_size(image), 12288u);
    const ProgramRun trace = runProgram(ZTSIM_PATH, root(), "gpu --trace '" + image.string() + "'");
    EXPECT_EQ(trace.exitCode, 0) << trace.output;
    EXPECT_NE(trace.output.find("dump " + image.string() + ": 3072 dwords, render status 0x00000000"),
              std::string::npos)
        << trace.output;
  }
}

// With no display driver on the machine the program's context fails with
// ERROR_INVALID_PIXEL_FORMAT, and the driver's log says why before its
// System Error line; the process still ends cleanly.
TEST(WindowsPrograms, AContextWithoutAnAdapterSaysWhyItFailed) {
  char pattern[] = "/tmp/zt_empty_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const ProgramRun run = runProgram(program("diagnostics"), std::string("ZT_ROOT='") + pattern + "' ZT_DEBUG_OUTPUT=1");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  expectInOrder(run, {"OGL ERR:wglCreateLayerContext: no display adapter is open (the kernel display driver did not "
                      "start or found no adapter)\n",
                      "System Error:(2000):wglCreateLayerContext\n"});
  EXPECT_NE(run.output.find("wglCreateContext failed: 0xc00707d0\n"), std::string::npos) << run.output;
  std::filesystem::remove_all(pattern);
}

#ifdef ZT_HAVE_PNG
// A program that draws until Escape is pressed, run headless with a frame
// limit of 3 and a frame directory: it ends by itself after its third swap
// with exit code 0, and the directory holds the window's three frames as
// "<title>-<n>.png" (its title is "until Escape"), each its 160x120 client area as the display showed it
// (frame n cleared to red 0x20 * n, the yellow square in the middle). With
// the limit alone it ends the same way.
TEST_F(MachineCopy, AProgramThatLoopsUntilEscapeEndsAtTheFrameLimitWithItsFramesSaved) {
  const std::filesystem::path frames = dir_ / "frames";
  std::filesystem::create_directories(frames);
  // timeout only guards the suite against a program that does not end.
  const ProgramRun run = runProgram(program("escape_loop"),
                                    root() + " ZT_FRAME_DIR='" + frames.string() + "' ZT_FRAME_LIMIT=3 timeout 300");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("Escape after"), std::string::npos) << run.output;
  ASSERT_NE(run.output.find("window "), std::string::npos) << run.output;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(frames)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  const std::string w("until Escape");
  EXPECT_EQ(names, (std::vector<std::string>{w + "-1.png", w + "-2.png", w + "-3.png"}));
  const uint32_t clears[] = {0x204080, 0x404080, 0x604080};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    zttest::PngPixels frame;
    ASSERT_TRUE(zttest::readPng((frames / (w + "-" + std::to_string(n) + ".png")).string(), &frame));
    EXPECT_EQ(frame.width, 160u);
    EXPECT_EQ(frame.height, 120u);
    const uint32_t clear = clears[n - 1];
    struct Pixel {
      uint32_t x, y, rgb;
    } const pixels[] = {{0, 0, clear}, {159, 119, clear}, {20, 60, clear}, {80, 15, clear},
                        {40, 30, 0xFFFF00}, {80, 60, 0xFFFF00}, {119, 89, 0xFFFF00}, {120, 60, clear}};
    for (const Pixel& p : pixels) EXPECT_EQ(frame.at(p.x, p.y), p.rgb) << "(" << p.x << ", " << p.y << ")";
  }

  const ProgramRun limitOnly = runProgram(program("escape_loop"), root() + " ZT_FRAME_LIMIT=2 timeout 300");
  EXPECT_EQ(limitOnly.exitCode, 0) << limitOnly.output;
  EXPECT_EQ(limitOnly.output.find("Escape after"), std::string::npos) << limitOnly.output;
}
// Frames are named by the window's title, its first 64 bytes with the
// characters a file name cannot hold as '_', or by the window's handle in 8
// hex digits when the title is empty or only dots and spaces; n counts from
// 1 per name. A frame directory that is not there is said once for the
// whole run, not once per frame.
TEST_F(MachineCopy, FramesAreNamedByTheWindowsTitleOrItsHandleAndAMissingDirectoryIsSaidOnce) {
  const std::string x64(64, 'x');
  struct Case {
    std::string title;  // the program's argument, quoted for the shell
    std::string stem;   // "" for the window's handle
  } const cases[] = {
      {"'a/b:c*d?e|f<g>h\\i'", "a_b_c_d_e_f_g_h_i"},
      {"''", ""},
      {"'. .'", ""},
      {"'0123456789'", "0123456789"},
      {"'" + x64 + "yz'", x64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::filesystem::path frames = dir_ / "frames";
    std::filesystem::remove_all(frames);
    std::filesystem::create_directories(frames);
    const ProgramRun run = runProgram(
        program("escape_loop"), root() + " ZT_FRAME_DIR='" + frames.string() + "' ZT_FRAME_LIMIT=2 timeout 300", c.title);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string stem = c.stem;
    if (stem.empty()) {
      const size_t at = run.output.find("window ");
      ASSERT_NE(at, std::string::npos) << run.output;
      char handle[32];
      snprintf(handle, sizeof handle, "%08llx", std::strtoull(run.output.c_str() + at + 7, nullptr, 16));
      stem = handle;
      EXPECT_EQ(stem.size(), 8u);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(frames)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{stem + "-1.png", stem + "-2.png"}));
  }

  const ProgramRun missing =
      runProgram(program("escape_loop"), root() + " ZT_FRAME_DIR=/nonexistent/frames ZT_FRAME_LIMIT=3 timeout 300");
  EXPECT_EQ(missing.exitCode, 0) << missing.output;
  const std::string line = "ZT_FRAME_DIR /nonexistent/frames: not an existing directory; no frame is saved\n";
  const size_t first = missing.output.find(line);
  EXPECT_NE(first, std::string::npos) << missing.output;
  EXPECT_EQ(missing.output.find("ZT_FRAME_DIR", first + 1), std::string::npos) << missing.output;
}

// A program that switches the display to 800 x 600 for a full-screen window
// and back with ChangeDisplaySettings(NULL, 0), as the tutorials do: the
// screen has the new size in each phase, and the frames saved of its two
// windows are 800 x 600 and 1024 x 768, each cleared to its colour with the
// white square over the middle half.
TEST_F(MachineCopy, AFullScreenProgramDrawsAt800x600AndBackOnTheDesktop) {
  const std::filesystem::path frames = dir_ / "frames";
  std::filesystem::create_directories(frames);
  const ProgramRun run =
      runProgram(program("fullscreen_switch"), root() + " ZT_FRAME_DIR='" + frames.string() + "' timeout 300");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  expectInOrder(run, {"full screen: 800x600\n", "desktop: 1024x768\n"});
  struct Frame {
    const char* name;
    uint32_t width, height, clear;
  } const expected[] = {{"full screen-1.png", 800, 600, 0x204080}, {"desktop-1.png", 1024, 768, 0x804020}};
  for (const Frame& f : expected) {
    SCOPED_TRACE(f.name);
    zttest::PngPixels frame;
    ASSERT_TRUE(zttest::readPng((frames / f.name).string(), &frame));
    EXPECT_EQ(frame.width, f.width);
    EXPECT_EQ(frame.height, f.height);
    const uint32_t w = f.width, h = f.height;
    struct Pixel {
      uint32_t x, y, rgb;
    } const pixels[] = {{0, 0, f.clear},          {w - 1, h - 1, f.clear},          {w / 8, h / 2, f.clear},
                        {w / 2, h / 2, 0xFFFFFF}, {w / 4 + 1, h / 4 + 1, 0xFFFFFF}, {w * 3 / 4 - 2, h * 3 / 4 - 2, 0xFFFFFF},
                        {w * 7 / 8, h / 2, f.clear}};
    for (const Pixel& p : pixels) EXPECT_EQ(frame.at(p.x, p.y), p.rgb) << "(" << p.x << ", " << p.y << ")";
  }
}

// An OpenGL program's picture on a packed-pixel monitor: the machine's CRT
// monitor is made a two-part sideways 10-bit grey panel of 1024 x 768 (the
// monitor file and the adapter's packed-pixel switches), the program sets
// the desktop's mode again (the commit names the panel's source), draws its
// white rectangles over black and presents, and the frame saved is the
// converted picture at the panel's output size, 512 x 768: each pixel
// carries the right half's grey level in red (the panel's first input
// channel) and the left half's in green. With the software cursor (the
// default with packed-pixel support) its redraw thread converts the
// primary; with the controller's pointer the present's own conversion runs
// in the program's context, after the program's draws.
TEST_F(MachineCopy, AProgramsPictureOnATwoPartGreyPanelIsTheConvertedPicture) {
  const std::string monitorFile =
      "[Monitors]\r\nA=P1, ZTM0000\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\n"
      "Mode0_InputSignal=GRAYSCALE10\r\nMode0_Name=Gray10\r\nMode0_DispPartComposition=2PART_SIDEWAYS\r\n"
      "Mode0_ScanLineDirection=RIGHT_DOWN\r\nMode0_InputCh0_DispPartPos=1, 0\r\nMode0_InputCh1_DispPartPos=0, 0\r\n"
      "Mode0_DispTmgType=STANDARD\r\nMode0_DispAreaSize=1024, 768\r\n";
  for (const char* name : {"kasmo_xyz.ini", "ZtPelmarMoniorEdid.ini"})
    std::ofstream(dir_ / "root" / "C" / "Windows" / "System32" / name, std::ios::binary) << monitorFile;
  const std::string packedPixel = std::string(kAdapterKey) +
                                  "\"ZTGDW_PACKED_PIXEL_SUPPORT\"=dword:00000001\n"
                                  "\"ZTGDW_ForcePackedPixelSupport\"=dword:00000001\n";
  // Rectangle A is (100, 100)-(200, 300), B (600, 150)-(700, 450): B lands
  // at (88, 150)-(188, 450) of the output.
  struct Pixel {
    uint32_t x, y, rgb;
  } const pixels[] = {
      {150, 200, 0xFFFF00}, {100, 100, 0x00FF00}, {150, 120, 0x00FF00}, {199, 299, 0x00FF00},
      {88, 150, 0xFF0000},  {150, 400, 0xFF0000}, {187, 449, 0xFF0000}, {188, 449, 0x000000},
      {99, 200, 0xFF0000},  {0, 0, 0x000000},     {300, 600, 0x000000}, {511, 767, 0x000000},
  };
  struct Case {
    const char* name;
    std::string settings;
  } const cases[] = {
      {"the software cursor", packedPixel},
      {"the controller's pointer", packedPixel + "\"ZTGDW_EnableFakeHwCursor\"=dword:00000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path frames = dir_ / "frames";
    std::filesystem::remove_all(frames);
    std::filesystem::create_directories(frames);
    const ProgramRun run = runProgram(program("two_halves"),
                                      withRegistry(c.settings) + " ZT_FRAME_DIR='" + frames.string() + "' timeout 300");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectInOrder(run, {"screen: 1024x768\n"});
    zttest::PngPixels frame;
    ASSERT_TRUE(zttest::readPng((frames / "two halves-1.png").string(), &frame)) << run.output;
    EXPECT_EQ(frame.width, 512u);
    EXPECT_EQ(frame.height, 768u);
    for (const Pixel& p : pixels) EXPECT_EQ(frame.at(p.x, p.y), p.rgb) << "(" << p.x << ", " << p.y << ")";
  }
}

#endif

}  // namespace
