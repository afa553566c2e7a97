// Runs the built ztsim program, from another directory and without
// ZT_LIB_DIR, and checks its exit codes and key output lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef ZT_HAVE_PNG
#include "support/png_pixels.h"
#endif

namespace {

struct ZtsimRun {
  int exitCode;
  std::string output;  // stdout and stderr
};

// Expects each of `lines` in `output`, in this order, from offset `at` on.
void expectLinesInOrder(const std::string& output, const std::vector<std::string>& lines, size_t at = 0) {
  for (const std::string& line : lines) {
    size_t found = output.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << output;
    if (found != std::string::npos) at = found + line.size();
  }
}

// A copy of the installed machine (registry and profile files) at `root`.
void copyInstalledMachine(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  std::filesystem::copy(ZT_INSTALLED_ROOT, root, std::filesystem::copy_options::recursive);
}

// `environment`: NAME=VALUE words set for the run.
// A run that names no ZT_ROOT gets a copy of the installed machine of its
// own, so that runs of the suite in parallel never share the driver's trace
// and log files.
ZtsimRun runZtsim(const std::string& arguments, const std::string& environment = "") {
  std::string ownRoot;
  if (environment.find("ZT_ROOT=") == std::string::npos) {
    char pattern[] = "/tmp/ztsim-root-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      ownRoot = pattern;
      copyInstalledMachine(ownRoot);
    }
  }
  const std::string rootWord = ownRoot.empty() ? "" : "ZT_ROOT='" + ownRoot + "' ";
  std::string command = "cd / && env -u ZT_LIB_DIR -u ZT_REGISTRY " + rootWord + environment + " '" ZTSIM_PATH "' " +
                        arguments + " 2>&1";
  ZtsimRun run = {-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe != nullptr) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (!ownRoot.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(ownRoot, ignored);
  }
  return run;
}

const std::vector<std::string> infoLines = {
    "runtime: GL name table 810 slots, 336 client entries\n",
    "kernel: libZtKmd.so loaded, default adapter started: status 0x00000000\n",
    "driver: \"ZtIcd\" loaded, DllMain process attach succeeded\n",
    "driver: DllMain export present\n",
    "thread: second thread ran with thread attach and detach, GL context slot set by the driver: yes, exit code 0\n",
    "no context: no-op table in force: yes; glGetError() = 0, glIsEnabled(GL_DEPTH_TEST) = 0, glGenLists(1) = 0\n",
    "context: handle 1 on a 640x480 window with pixel format 1\n",
    "thread 1: made current: yes, current context and DC reported: yes, driver client table installed: yes, "
    "glGetError() = 0, released: yes\n",
    "thread 2 while thread 1 holds it: refused (error 0xC0070057 (ERROR_INVALID_PARAMETER))\n",
    "thread 2: made current: yes, current context and DC reported: yes, driver client table installed: yes, "
    "glGetError() = 0, released: yes\n",
    "WGL extensions: WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format ",
    "WGL_ARB_multisample ",
    "WGL_EXT_multisample ",
    "WGL_ARB_create_context WGL_Zt_cl_sharing\n",
    "GL functions reachable through wglGetProcAddress: ",
    "context: deleted: yes\n",
    "driver: unloaded, DllMain process detach done\n",
};

TEST(ZtsimCli, InfoAndTheDefaultScenarioBringTheDriverUpAndDown) {
  for (const char* arguments : {"info", ""}) {
    SCOPED_TRACE(std::string("ztsim ") + arguments);
    ZtsimRun run = runZtsim(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectLinesInOrder(run.output, infoLines);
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
    // Every core name of the list is given out (the 336 of OpenGL 1.1 among
    // them), and no more than the list and its aliases hold.
    size_t reachableAt = run.output.find("GL functions reachable through wglGetProcAddress: ");
    ASSERT_NE(reachableAt, std::string::npos);
    int reachable = -1;
    ASSERT_EQ(sscanf(run.output.c_str() + reachableAt, "GL functions reachable through wglGetProcAddress: %d",
                     &reachable),
              1);
    EXPECT_GE(reachable, 336);
    EXPECT_LE(reachable, 810 + 405);
  }
}

// ztsim info reports, like a GL information tool, the adapter that shows the
// window, the strings of a context on the default board's chip (the kernel
// driver runs it), its full GL extension list and its limits, in order and
// before the context is deleted.
TEST(ZtsimCli, InfoReportsTheAdapterStringsExtensionsAndLimitsOfAContext) {
  const std::vector<std::string> lines = {
      "adapter: \\\\.\\DISPLAY1, Zt Graphics Adapter\n",
      "GL_VENDOR: Zt Graphics\n",
      "GL_RENDERER: Zt Graphics Z13\n",
      "GL_VERSION: 3.1 19.03.19h\n",
      "GL_SHADING_LANGUAGE_VERSION: 1.40\n",
      "GL extensions: ",
      "limits:\n",
      "  GL_MAX_TEXTURE_SIZE 8192\n",
      "  GL_MAX_3D_TEXTURE_SIZE 8192\n",
      "  GL_MAX_ARRAY_TEXTURE_LAYERS 512\n",
      "  GL_MAX_TEXTURE_BUFFER_SIZE 134217728\n",
      "  GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS 48\n",
      "  GL_MAX_VIEWPORT_DIMS 8192 8192\n",
      "  GL_MAX_SAMPLES 8\n",
      "  GL_MAX_VARYING_COMPONENTS 124\n",
      "  GL_MAX_UNIFORM_BLOCK_SIZE 65536\n",
      "  GL_MIN_PROGRAM_TEXEL_OFFSET -8\n",
      "  GL_MAX_PROJECTION_STACK_DEPTH 16\n",
      "  GL_MAX_ELEMENTS_INDICES 65535\n",
      "  GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 16\n",
      "  GL_POINT_SIZE_RANGE 0.5 64\n",
      "  GL_LINE_WIDTH_RANGE 0.1 128\n",
      "context: deleted: yes\n",
  };
  ZtsimRun run = runZtsim("info");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  expectLinesInOrder(run.output, lines);
  // The extension count names as many names as the lines below it hold.
  const size_t countAt = run.output.find("\nGL extensions: ") + 1;  // not the "WGL extensions: " line
  ASSERT_NE(countAt, 0u);
  int count = -1;
  ASSERT_EQ(sscanf(run.output.c_str() + countAt, "GL extensions: %d", &count), 1);
  const size_t listAt = run.output.find('\n', countAt) + 1;
  const size_t listEnd = run.output.find("limits:\n", listAt);
  int names = 0;
  bool inName = false;
  for (size_t i = listAt; i < listEnd; ++i) {
    const bool blank = run.output[i] == ' ' || run.output[i] == '\n';
    if (!blank && !inName) ++names;
    inName = !blank;
  }
  EXPECT_EQ(names, count);
  // The adapter's enables: from the first group, from the group a context
  // has unless its feature flag 0x8 is set, and the one chip classes 2 and
  // 12 lose (the board's chip is class 13).
  const std::string list = " " + run.output.substr(listAt, listEnd - listAt);
  for (const char* name : {"GL_ARB_multitexture", "GL_ARB_texture_compression", "GL_ARB_vertex_buffer_object",
                           "GL_EXT_stencil_two_side", "GL_KTX_buffer_region", "GL_ATI_vertex_array_object",
                           "GL_ARB_imaging", "GL_Zt_performance_analyzer", "GL_ARB_shader_objects",
                           "GL_EXT_geometry_shader4", "GL_ARB_framebuffer_object", "GL_EXT_transform_feedback",
                           "GL_ARB_uniform_buffer_object", "GL_ARB_copy_buffer", "GL_ARB_compatibility",
                           "GL_EXT_texture_compression_latc"}) {
    const std::string word = std::string(name);
    bool found = false;
    for (size_t at = list.find(word); at != std::string::npos && !found; at = list.find(word, at + 1)) {
      const char after = at + word.size() < list.size() ? list[at + word.size()] : ' ';
      found = (list[at - 1] == ' ' || list[at - 1] == '\n') && (after == ' ' || after == '\n');
    }
    EXPECT_TRUE(found) << name;
  }
  EXPECT_GE(count, 100);
  EXPECT_EQ(run.output.find("glGetError() = 0x"), std::string::npos) << run.output;
}

// ztsim adapter starts the default board: the library is bound, video memory
// is laid out below the BIOS's own top 256 KB (the available memory ends
// below the engine's default-state slots and shader area), the CRT the BIOS lit is the
// boot device, and the graphics kernel knows the local and aperture segments
// and the client driver's adapter information.
TEST(ZtsimCli, AdapterPrintsBiosVersionMemoryLayoutAndBootDevices) {
  ZtsimRun run = runZtsim("adapter");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> lines = {
      "start: status 0x00000000 (STATUS_SUCCESS), 2 video present sources, 3 children\n",
      "bios: library bound, version 1.3, BIOS version 08.01.02.03 (0x08010203)\n",
      "memory: video 0x10000000, reserved top 0x00040000, visible 0x10000000, invisible 0x00000000, "
      "available 0x0e47a000\n",
      "memory: GART table 0x0fe40000 size 0x000c0000, page tables 0x00040000, HW pointer 0x0fe00000, "
      "1 MB 0x0fd00000, 0xC9C4 0x0e8f3000, 2 MB 0x0e6f3000 0x0e4f3000, 4 KB 0x0e4f2000\n",
      "boot: supported 0x01021, connected 0x00021, lit 0x00001, primary 0x00001\n",
      "segment 1: base 0x00000000, cpu 0xc0000000, size 0x10000000, commit 0x00000000, cpu-visible\n",
      "segment 2: base 0x10000000, cpu 0x00000000, size 0x30000000, commit 0x30000000, aperture cache-coherent\n",
      "umd info: vendor 0x5a74 device 0x9045 revision 0x01 class 0x030000 subsystem 0x5a74:0x0001, VGA 1\n",
      "umd info: BARs 0xfd000000 0xc0000008 0x00000000 0x00000000 0x00000000 0x00000000, bus 1 device 0\n",
      "umd info: link caps 0x00000102 status 0x0101, local memory 0x10000000, linked set 0x1, OS 0x60",
      "stop: status 0x00000000 (STATUS_SUCCESS)\n",
  };
  expectLinesInOrder(run.output, lines);
  // The chip identification stays in the driver's trace.
  EXPECT_NE(run.output.find("ZtgmInitChipID: Meridal 904X/905X product"), std::string::npos) << run.output;
}

// ztsim display starts the default board and prints what the driver found
// on each output (the CRT lit at boot set up as an analogue output, the DVI
// monitor's EDID read, the HDMI output empty), with each EDID decoded, and
// what the graphics kernel learnt of the child devices; while the driver
// refuses the child relations the verdict says so.
TEST(ZtsimCli, DisplayPrintsOutputsMonitorsAndChildDevices) {
  ZtsimRun run = runZtsim("display");
  const std::vector<std::string> lines = {
      "start: status 0x00000000 (STATUS_SUCCESS), 2 video present sources, 3 children\n",
      "outputs (supported 0x01021, connected 0x00021):\n",
      "  CRT   0x00001: connected, monitor analogue (0x1), set up\n",
      "        EDID: maker ZTM, product 0x0000, name \"ZT MONITOR\", preferred 1280x1024 at 59.99 Hz "
      "(pixel clock 91.49 MHz), 0 extension blocks\n",
      "  DVI   0x00020: connected, monitor DVI (0x10), set up\n",  // set up when its monitor arrived
      "        EDID: maker ZTM, product 0x3880, name \"ZT MONITOR\", preferred 1920x1080 at 59.99 Hz "
      "(pixel clock 139.15 MHz), 0 extension blocks\n",
      "  HDMI1 0x01000: not connected, monitor none (0x0), not set up\n",
      "boot: lit 0x00001, active 0x00020, current 0x00020, primary 0x00001, default 0x00001\n",
      "child devices: QueryChildRelations status 0x00000000 (STATUS_SUCCESS), 3 of 3 children\n",
      "  child 0x00001: video output, HD15, hot plug polled, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), connected\n",
      "        EDID: maker ZTM, product 0x0000, name \"ZT MONITOR\", preferred 1280x1024 at 59.99 Hz "
      "(pixel clock 91.49 MHz), 0 extension blocks\n",
      "  child 0x00020: video output, DVI, hot plug interruptible, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), "
      "connected\n",
      "        EDID: maker ZTM, product 0x3880, name \"ZT MONITOR\", preferred 1920x1080 at 59.99 Hz "
      "(pixel clock 139.15 MHz), 0 extension blocks\n",
      "  child 0x01000: video output, HDMI, hot plug interruptible, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), "
      "not connected\n",
      "ztsim display: succeeded\n",
  };
  expectLinesInOrder(run.output, lines);
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

// ztsim display --plug / --unplug: the output starts the other way, the
// chip raises its port's hot-plug interrupt, and the graphics kernel is told
// and asks for the EDID again (or drops it).
TEST(ZtsimCli, DisplayHotPlugShowsWhatTheGraphicsKernelLearns) {
  struct Row {
    const char* args;
    std::vector<std::string> lines;
    int exitCode;
    size_t indications = 1;  // each change is told once
  } rows[] = {
      {"display --plug HDMI1",
       {"  child 0x01000: video output, HDMI, hot plug interruptible, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), "
        "not connected\n",
        "hot plug: monitor attached to HDMI1 (interrupt 0x00100000, connected now 0x01021)\n",
        "  indicated: child 0x01000 connected\n",
        "  child 0x01000: video output, HDMI, hot plug interruptible, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), "
        "connected\n",
        "        EDID: maker ZTM, product 0x3880, name \"ZT MONITOR\", preferred 1920x1080 at 59.99 Hz "
        "(pixel clock 139.15 MHz), 0 extension blocks\n",
        "ztsim display: succeeded\n"},
       0},
      {"display --unplug DVI",
       {"hot plug: monitor taken from DVI (interrupt 0x00200000, connected now 0x00001)\n",
        "  indicated: child 0x00020 not connected\n",
        "  child 0x00020: video output, DVI, hot plug interruptible, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), "
        "not connected\n",
        "  child 0x01000: video output, HDMI",
        "ztsim display: succeeded\n"},
       0},
      {"display --plug CRT",
       {"  child 0x00001: video output, HD15, hot plug interruptible, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), "
        "not connected\n",
        "hot plug: monitor attached to CRT (polled, connected now 0x00021)\n",
        "  indicated: child 0x00001 connected\n",
        "child devices: QueryChildRelations status 0x00000000 (STATUS_SUCCESS), 3 of 3 children\n",
        "  child 0x00001: video output, HD15, hot plug interruptible, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), "
        "connected\n",
        "        EDID: maker ZTM, product 0x0000, name \"ZT MONITOR\", preferred 1280x1024 at 59.99 Hz "
        "(pixel clock 91.49 MHz), 0 extension blocks\n",
        "ztsim display: succeeded\n"},
       0},
      {"display --unplug CRT",
       {"hot plug: monitor taken from CRT (polled, connected now 0x00020)\n",
        "  indicated: child 0x00001 not connected\n",
        "  child 0x00001: video output, HD15, hot plug interruptible, ACPI 0x0: status 0x00000000 (STATUS_SUCCESS), "
        "not connected\n",
        "ztsim display: succeeded\n"},
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    ZtsimRun run = runZtsim(r.args);
    expectLinesInOrder(run.output, r.lines);
    EXPECT_EQ(run.exitCode, r.exitCode) << run.output;
    size_t told = 0;
    for (size_t at = run.output.find("  indicated: "); at != std::string::npos;
         at = run.output.find("  indicated: ", at + 1))
      ++told;
    EXPECT_EQ(told, r.indications) << run.output;
  }
  // Refused arguments: no output, an unknown output, one the board lacks, an unknown switch.
  for (const char* args : {"display --plug", "display --plug FOO", "display --unplug DP5", "display --hot CRT"})
    EXPECT_EQ(runZtsim(args).exitCode, 2) << args;
}

// ztsim display --modes adds each output's mode list: the driver's records
// with the library's timing and pixel clock of each.
TEST(ZtsimCli, DisplayModesListsEachOutputsModesWithTimingsAndPixelClocks) {
  ZtsimRun run = runZtsim("display --modes");
  const std::vector<std::string> lines = {
      "modes:\n",
      "  CRT   8 modes, preferred 1280x1024 at 60.00 Hz\n",
      "     640x480  at  60.00 Hz progressive, formats 0x07, flags 0x0: total 800x515, sync +/-, pixel clock 24.72 MHz\n",
      "    1280x1024 at  60.00 Hz progressive, formats 0x07, flags 0x0, preferred: total 1440x1059, sync +/-, "
      "pixel clock 91.49 MHz\n",
      "    1280x1024 at  75.00 Hz progressive, formats 0x07, flags 0x0: total 1440x1059, sync +/-, "
      "pixel clock 114.37 MHz\n",
      "  DVI   6 modes, preferred 1920x1080 at 60.00 Hz\n",
      "    1920x1080 at  60.00 Hz progressive, formats 0x07, flags 0x0, preferred: total 2080x1115, sync +/-, "
      "pixel clock 139.15 MHz\n",
      "  HDMI1 no mode list\n",
      "source 0 on CRT: 24 modes from the driver's VidPN enumeration\n",
      "   640x480   8 bpp at 60 Hz\n",
      "  1280x1024 32 bpp at 75 Hz\n",
      "ztsim display: succeeded\n",
  };
  expectLinesInOrder(run.output, lines);
  EXPECT_EQ(runZtsim("display --modes --bogus").exitCode, 2);
}

// ztsim display --set WxH[@Hz] changes source 0's mode through the VidPN
// DDIs and prints the DDIs called and the mode afterwards; a size the
// driver does not offer stops after the first enumeration.
TEST(ZtsimCli, DisplaySetGoesThroughTheVidPnDdis) {
  ZtsimRun listed = runZtsim("display --set 800x600@60");
  expectLinesInOrder(listed.output,
                     {"set: source 0 from 1024x768 to 800x600 at 60 Hz\n",
                      "  DDIs: EnumVidPnCofuncModality, EnumVidPnCofuncModality, EnumVidPnCofuncModality, "
                      "IsSupportedVidPn, CommitVidPn, SetVidPnSourceAddress\n",
                      "  status 0x00000000 (STATUS_SUCCESS); source 0 now 800x600 at 60 Hz\n",
                      "  IGA1: source 800x600 depth 32, target 800x600 at 60.00 Hz, viewport 800x600\n",
                      "ztsim display: succeeded\n"});
  EXPECT_EQ(listed.exitCode, 0);
  ZtsimRun unlisted = runZtsim("display --set 801x600");
  // Nothing was committed: the start mode stays, with no refresh (not "0 Hz").
  expectLinesInOrder(unlisted.output, {"  DDIs: EnumVidPnCofuncModality\n",
                                       "  status 0xC01E0310 (STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE_MODE); source 0 "
                                       "now 1024x768, the start mode (no refresh committed)\n"});
  EXPECT_EQ(unlisted.output.find("IGA1:"), std::string::npos);  // no controller was set
  EXPECT_EQ(unlisted.exitCode, 1);
  for (const char* args : {"display --set", "display --set 800x600junk", "display --set 800x", "display --set 0x600",
                           "display --set 800x600@", "display --set 800x600@0", "display --set 99999x600"})
    EXPECT_EQ(runZtsim(args).exitCode, 2) << args;
}

// ztsim adapter --power takes the restarted adapter through standby,
// suspend, power-off and hibernate and back, then a display output off and
// on; the power-off and hibernate resumes re-POST the chip.
TEST(ZtsimCli, AdapterPowerCyclesThroughThePowerStates) {
  ZtsimRun run = runZtsim("adapter --power");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> lines = {
      "restart: status 0x00000000 (STATUS_SUCCESS)\n",
      "power: standby   (adapter D1) status 0x00000000 (STATUS_SUCCESS), adapter state 2, flags 0x010, saved 1",
      "power: on        (adapter D0) status 0x00000000 (STATUS_SUCCESS), adapter state 2, flags 0x000, saved 0",
      "power: suspend   (adapter D2) status 0x00000000 (STATUS_SUCCESS), adapter state 3, flags 0x020, saved 1",
      "power: power off (adapter D3) status 0x00000000 (STATUS_SUCCESS), adapter state 4, flags 0x081, saved 0",
      "power: on        (adapter D0) status 0x00000000 (STATUS_SUCCESS), adapter state 4, flags 0x000, saved 0, powered down 1, "
      "re-POSTs 1\n",
      "power: hibernate (adapter D3) status 0x00000000 (STATUS_SUCCESS), adapter state 5, flags 0x041, saved 1",
      "re-POSTs 2\n",
      "power: CRT off   (child D3) status 0x00000000 (STATUS_SUCCESS), adapter state 4",
      "stop: status 0x00000000 (STATUS_SUCCESS)\n",
      "Standby for Adapter.\n",
      "Power-on for Adapter. \n",
      "Power-on after Sleep state.\n",
      "Calling CBiosPost to re-enable chip.\n",
      "Returned from ZTPOST.\n",
  };
  expectLinesInOrder(run.output, lines);
}

// ztsim adapter --power --tv: a TV lit with the CRT gets contraction 4 x 3
// and ratio lock 0 through the TV request; the power cycle leaves its
// encoder at its own defaults (3 x 3, lock 1) and the first mode set gives
// it 4 x 3 and lock 0 again. --tv alone is refused.
TEST(ZtsimCli, AdapterTvContractionReturnsWithTheModeSetAfterThePowerCycle) {
  ZtsimRun run = runZtsim("adapter --power --tv");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  expectLinesInOrder(run.output,
                     {"tv: set mode 640x480 status 0x00000000 (ERROR_SUCCESS), contraction 4 x 3 status 0x00000000 "
                      "(ERROR_SUCCESS)\n",
                      "tv encoder before the power cycle: contraction 4 x 3, ratio lock 0\n",
                      "power: hibernate (adapter D3)",
                      "tv encoder after the power cycle: contraction 3 x 3, ratio lock 1\n",
                      "tv: set mode 640x480 status 0x00000000 (ERROR_SUCCESS)\n",
                      "tv encoder after the mode set: contraction 4 x 3, ratio lock 0\n"});
  EXPECT_EQ(runZtsim("adapter --tv").exitCode, 2);
}

// ztsim adapter --power prints the custom modes and saved topologies the
// driver keeps, before and after the cycle: none on the installed machine;
// with a custom-mode table and a topology value in the adapter's key, the
// values as stored and the custom mode the driver loaded, the same after.
TEST(ZtsimCli, AdapterPowerKeepsTheCustomModesAndTheSavedTopology) {
  const std::string adapterKey =
      "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{5A740100-1D0B-4A7E-800D-000000000100}\\0000";
  ZtsimRun plain = runZtsim("adapter --power");
  EXPECT_EQ(plain.exitCode, 0) << plain.output;
  expectLinesInOrder(plain.output, {"kept before the power cycle: registry " + adapterKey + "\n",
                                    "  no custom-mode or topology values\n", "power: standby",
                                    "kept after the power cycle: registry " + adapterKey + "\n",
                                    "  no custom-mode or topology values\n"});

  char pattern[] = "/tmp/zt_ztsim_kept_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  auto hex = [](const std::string& text, bool zero) {
    std::string out;
    char byte[4];
    for (size_t i = 0; i < text.size() + (zero ? 1 : 0); ++i) {
      std::snprintf(byte, sizeof byte, "%02x", i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
      out += (i ? "," : "") + std::string(byte);
    }
    return out;
  };
  std::ofstream(dir / "reg.txt") << "[HKEY_LOCAL_MACHINE" << adapterKey.substr(std::strlen("\\Registry\\Machine"))
                                 << "]\n\"CRT.CustomModes.Number\"=dword:00000001\n\"CRT.CustomModes.Table\"=hex:"
                                 << hex(".01.780.580.32BPP.06000HZ800.600.;", true) << "\n\"   CRT(0)\"=hex:"
                                 << hex("SourceID0, 800, 600, 6000Hz,  32BPP,   0;", false) << "\n";
  ZtsimRun kept = runZtsim("adapter --power", "ZT_REGISTRY='" + (dir / "reg.txt").string() + "'");
  EXPECT_EQ(kept.exitCode, 0) << kept.output;
  std::vector<std::string> lines;
  for (const char* when : {"before", "after"}) {
    lines.push_back(std::string("kept ") + when + " the power cycle: registry " + adapterKey + "\n");
    lines.push_back("  \"CRT.CustomModes.Number\" = dword 1\n");
    lines.push_back("  \"CRT.CustomModes.Table\" = \".01.780.580.32BPP.06000HZ800.600.;.\"\n");
    lines.push_back("  \"   CRT(0)\" = \"SourceID0, 800, 600, 6000Hz,  32BPP,   0;\"\n");
    lines.push_back("  custom mode: device 0x00001 780x580, 4 bytes a pixel, 6000, timing 800x600\n");
    if (std::string(when) == "before") lines.push_back("power: hibernate (adapter D3) status 0x00000000");
  }
  expectLinesInOrder(kept.output, lines);
  std::filesystem::remove_all(dir);
}

#ifdef ZT_HAVE_PNG
// ztsim frame: what the display shows after the GL window's swap and the GDI
// fill, read back from the PNG file it wrote. The 320x240 window at (64, 48)
// holds the clear colour, the textured cube's front face (its material
// 0xFF8040 lit at n.l = 0.85, modulated by the checker's white and half-grey
// texels), the side of that cube where the depth test hid the second cube
// drawn after it, and the second cube's face square to the light; the
// 64x64 GDI fill at (400, 48) is white; the rest of the display is black.
TEST(ZtsimCli, FrameWritesTheGlSceneAndTheGdiFillTheDisplayShows) {
  char pattern[] = "/tmp/ztsim-frame-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string png = std::string(pattern) + "/frame.png";
  ZtsimRun run = runZtsim("frame --out '" + png + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  expectLinesInOrder(run.output, {"gl: 320x240 window at (64, 48) cleared to 0x2060A0, a lit textured cube (0xFF8040) "
                                  "in front of a lit cube (0x40C040), swapped: yes, GL error 0x0\n",
                                  "gdi: white 64x64 fill of a second window at (400, 48)\n",
                                  "frame: 1024x768 of display source 0 (RenderKm calls: 1) written to "});
  zttest::PngPixels picture;
  ASSERT_TRUE(zttest::readPng(png, &picture)) << png;
  std::filesystem::remove_all(pattern);
  EXPECT_EQ(picture.width, 1024u);
  EXPECT_EQ(picture.height, 768u);
  struct Pixel {
    uint32_t x, y, rgb;
    const char* what;
  };
  const Pixel pixels[] = {
      {70, 280, 0x2060A0, "the clear, lower left of the window"},
      {300, 260, 0x2060A0, "the clear, lower right of the window"},
      {160, 140, 0xD96D37, "the front face, a white texel"},
      {175, 150, 0x6D371B, "the front face, a grey texel"},
      {200, 86, 0x4F2814, "the top face, a white texel"},
      {170, 89, 0x28140A, "the top face, a grey texel"},
      {260, 185, 0x6C361B, "the first cube's side in front of the second cube, a white texel"},
      {239, 200, 0x361B0E, "the first cube's side in front of the second cube, a grey texel"},
      {300, 162, 0x2060A0, "above the second cube"},
      {300, 163, 0x40C040, "the second cube's first row"},
      {300, 200, 0x40C040, "the second cube's face"},
      {328, 200, 0x40C040, "the second cube's last column"},
      {329, 200, 0x2060A0, "right of the second cube"},
      {330, 200, 0x2060A0, "two right of the second cube"},
      {300, 252, 0x40C040, "the second cube's last row"},
      {300, 253, 0x2060A0, "below the second cube"},
      {430, 80, 0xFFFFFF, "the GDI fill"},
      {463, 111, 0xFFFFFF, "the GDI fill's last pixel"},
      {464, 80, 0x000000, "right of the GDI fill"},
      {20, 20, 0x000000, "left of the window"},
      {500, 500, 0x000000, "below both windows"},
  };
  for (const Pixel& p : pixels)
    EXPECT_EQ(picture.at(p.x, p.y), p.rgb) << p.what << " at (" << p.x << ", " << p.y << ")";
}

// The headless session's settings on ztsim frame, whose one present is the
// GL window's swap: the frame directory gets the window's client area as
// "<title>-1.png" (the window is titled "frame"); a directory that is not
// there is named once and the program goes on; a limit of 1 ends the program inside the
// swap with exit code 0 (nothing after it runs); a limit that is not a
// number of presents from 1 is named and ends nothing.
TEST(ZtsimCli, FrameDirAndFrameLimitOfTheHeadlessSession) {
  char pattern[] = "/tmp/ztsim-frames-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string out = "--out '" + dir + "/frame.png'";

  ZtsimRun saved = runZtsim("frame " + out, "ZT_FRAME_DIR='" + dir + "'");
  EXPECT_EQ(saved.exitCode, 0) << saved.output;
  std::vector<std::string> frames;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename() != "frame.png") frames.push_back(entry.path().filename());
  ASSERT_EQ(frames.size(), 1u) << saved.output;
  EXPECT_EQ(frames[0], "frame-1.png");
  zttest::PngPixels window;
  ASSERT_TRUE(zttest::readPng(dir + "/" + frames[0], &window));
  EXPECT_EQ(window.width, 320u);
  EXPECT_EQ(window.height, 240u);
  // The display's pixels of the frame test, less the window's corner (64, 48).
  EXPECT_EQ(window.at(6, 232), 0x2060A0u);
  EXPECT_EQ(window.at(96, 92), 0xD96D37u);
  EXPECT_EQ(window.at(196, 137), 0x6C361Bu);
  EXPECT_EQ(window.at(236, 152), 0x40C040u);

  ZtsimRun missing = runZtsim("frame " + out, "ZT_FRAME_DIR=/nonexistent/frames");
  EXPECT_EQ(missing.exitCode, 0) << missing.output;
  expectLinesInOrder(missing.output, {"ZT_FRAME_DIR /nonexistent/frames: not an existing directory; no frame is saved\n",
                                      "gl: ", "frame: 1024x768 "});
  EXPECT_EQ(missing.output.find("ZT_FRAME_DIR", missing.output.find("ZT_FRAME_DIR") + 1), std::string::npos)
      << missing.output;
  EXPECT_EQ(missing.output.find("not saved"), std::string::npos) << missing.output;

  std::filesystem::remove(dir + "/frame.png");
  ZtsimRun limited = runZtsim("frame " + out, "ZT_FRAME_LIMIT=1");
  EXPECT_EQ(limited.exitCode, 0) << limited.output;
  EXPECT_EQ(limited.output.find("gl: "), std::string::npos) << limited.output;
  EXPECT_EQ(limited.output.find("frame: "), std::string::npos) << limited.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/frame.png"));

  for (const char* bad : {"0", "-1", "3x", "1a", "4294967296"}) {
    SCOPED_TRACE(bad);
    ZtsimRun run = runZtsim("frame " + out, std::string("ZT_FRAME_LIMIT=") + bad);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectLinesInOrder(run.output, {std::string("ZT_FRAME_LIMIT ") + bad +
                                        ": not a number of presents from 1; the process is not ended\n",
                                    "gl: ", "frame: 1024x768 "});
  }
  std::filesystem::remove_all(dir);
}
#endif

// ztsim gpu submits three buffers through a device and context: each
// reaches the ring, the chip runs the call, the register writes and the
// fence writes, and each fence completes through the interrupt and the DPC.
TEST(ZtsimCli, GpuSubmitsBuffersAndTheirFencesComplete) {
  ZtsimRun run = runZtsim("gpu");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> lines = {
      "start: status 0x00000000 (STATUS_SUCCESS)\n",
      "submission 1: render status 0x00000000 (STATUS_SUCCESS), fence 1, ring write offset 0x",
      "ring base",
      " flush ",
      " call ",
      "buffer ",
      "register write 0x24000100 block 0 register 0x40 = 0x00000101\n",
      "fence write    0x43008001 0x00000001 at 0x",
      "fence 1: completed, completed fence 1, registers 0x40-0x43 = 0x00000101 0x00000201 ",
      "submission 2: render status 0x00000000 (STATUS_SUCCESS), fence 2",
      "fence 2: completed, completed fence 2, registers 0x40-0x43 = 0x00000102 0x00000202 ",
      "submission 3: render status 0x00000000 (STATUS_SUCCESS), fence 3",
      "fence 3: completed, completed fence 3",
      "interrupts: 3 fence completions reported, 3 DPC notifications\n",
      "stop: status 0x00000000 (STATUS_SUCCESS)\n",
  };
  expectLinesInOrder(run.output, lines);
  // --buffers counts in decimal, up to 64.
  for (const char* count : {"10", "64"}) {
    SCOPED_TRACE(count);
    ZtsimRun counted = runZtsim(std::string("gpu --buffers=") + count);
    EXPECT_EQ(counted.exitCode, 0) << counted.output;
    const std::string last = std::string("submission ") + count + ": ";
    EXPECT_NE(counted.output.find(last), std::string::npos) << counted.output;
    EXPECT_EQ(counted.output.find("submission " + std::to_string(std::stoi(count) + 1) + ": "), std::string::npos)
        << counted.output;
  }
}

// ztsim gpu --trace: the stream decoded register by register with the
// command words' fields, then the device's default state image with its one
// draw, the engine mode it ran in, its colour target and what the draw did.
TEST(ZtsimCli, GpuTraceDecodesTheStreamAndTheDefaultStateImagesDraw) {
  ZtsimRun run = runZtsim("gpu --trace --buffers=1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> lines = {
      "register write 0x24000100 block 0 register 0x40 = 0x00000101\n",
      "           group 0 index 64 = 0x00000101\n",
      "fence 1: completed",
      "default state image: render status 0x00000000, fence 2\n",
      "command word   0x54005803\n",
      "           group 22 index 0 op 3 flags 0x00\n",
      "memory write   0x41440015 22 dwords to 0x",
      "           group 23 index 5 = 0x00013000\n",
      "           group 22 index 105 = 0x00003c01\n",
      "draw           0x0900000d\n",
      "           start 0 count 3 instances 1\n",
      "           engine mode 4\n",
      "           colour 0 at 0x00000000 (local 0x0)\n",
      // The image's colour target is left for the blit to patch.
      "           draw stopped: colour target 0: format 0 not modelled\n",
      "           group 0 index 0 = 0x0000003c\n",  // the closing mode of family 0x40000
      "fence 2: completed\n",
      "stop: status 0x00000000 (STATUS_SUCCESS)\n",
  };
  expectLinesInOrder(run.output, lines);
}

// ztsim gpu --trace FILE: the words of a dump file (another program's chip
// image, say) run on the chip as one buffer and are decoded as ztsim's own;
// a file that is not a whole number of words, or cannot be read, is refused
// with exit code 2 before the adapter starts.
TEST(ZtsimCli, GpuTraceDecodesTheWordsOfADumpFile) {
  char pattern[] = "/tmp/ztsim-dump-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  auto write = [&](const char* name, const std::vector<unsigned char>& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    return dir + "/" + name;
  };
  // Two register writes of block 0 (registers 0x40 and 0x41), little-endian.
  const std::string dump = write("DRAW0007.IMG", {0x00, 0x01, 0x00, 0x24, 0x01, 0x00, 0xFE, 0xCA,
                                                  0x04, 0x01, 0x00, 0x24, 0x02, 0x00, 0xFE, 0xCA});
  ZtsimRun run = runZtsim("gpu --trace '" + dump + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  expectLinesInOrder(run.output, {"start: status 0x00000000 (STATUS_SUCCESS)\n", "device: chip class ",
                                  "dump " + dump + ": 4 dwords, render status 0x00000000 (STATUS_SUCCESS), fence 1\n",
                                  "chip:\n", "register write 0x24000100 block 0 register 0x40 = 0xcafe0001\n",
                                  "           group 0 index 64 = 0xcafe0001\n",
                                  "register write 0x24000104 block 0 register 0x41 = 0xcafe0002\n",
                                  "           group 0 index 65 = 0xcafe0002\n", "fence 1: completed\n",
                                  "stop: status 0x00000000 (STATUS_SUCCESS)\n"});
  // Only the dump runs: none of the numbered buffers or the default image.
  EXPECT_EQ(run.output.find("submission 1"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("default state image"), std::string::npos) << run.output;

  const std::string notWords = "not a dump of command words (a whole number of 4-byte words, from 1 to 262144 of them)";
  struct Case {
    std::string path;
    std::string expected;
  } const cases[] = {
      {write("odd.img", {0x00, 0x01, 0x00, 0x24, 0x01, 0x00}), notWords},
      {write("empty.img", {}), notWords},
      {dir + "/missing.img", "cannot open: No such file or directory"},
      {dir, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZtsimRun bad = runZtsim("gpu --trace '" + c.path + "'");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("gpu: --trace " + c.path + ": " + c.expected + "\n"), std::string::npos) << bad.output;
    EXPECT_EQ(bad.output.find("start: "), std::string::npos) << bad.output;
  }
  std::filesystem::remove_all(dir);
}

// ztsim gpu --hang: after one good buffer the engine stops fetching; the
// watchdog times the next one out after two seconds of virtual time, the
// driver's recovery runs in the graphics kernel's order, and the buffer
// submitted afterwards completes on the chip.
TEST(ZtsimCli, GpuHangShowsTheTimeoutAndTheRecovery) {
  ZtsimRun run = runZtsim("gpu --hang --buffers=1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> lines = {
      "fence 1: completed, completed fence 1",
      "submission 2: render status 0x00000000 (STATUS_SUCCESS), fence 2",
      "hang: the engine stops fetching; submission fence 2 is waiting\n",
      "timeout after 2000 ms of virtual time: detected\n",
      "recovery: QueryCurrentFence=0x0\n",
      "recovery: CollectDbgInfo=0x0\n",
      "recovery: ResetFromTimeout=0x0\n",
      "recovery: RestartFromTimeout=0x0\n",
      "TDR count 1, completed fence 2\n",
      "submission 3: render status 0x00000000 (STATUS_SUCCESS), fence 3",
      "fence 3: completed, completed fence 3, registers 0x40-0x43 = 0x00000103 0x00000203 ",
      "stop: status 0x00000000 (STATUS_SUCCESS)\n",
  };
  expectLinesInOrder(run.output, lines);
}

// ztsim gpu creates its device as the client driver does and prints its
// chip class and the settings that differ from their defaults (here two that
// the device's fix-ups change on this adapter, and two set in the registry).
// The device profile is the installed machine's; a user's registry file adds
// settings to the installed registry.
TEST(ZtsimCli, GpuPrintsTheDevicesChipClassAndTheSettingsThatDifferFromTheirDefaults) {
  char pattern[] = "/tmp/zt_ztsim_gpu_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string adapterKey =
      "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\"
      "{5A740100-1D0B-4A7E-800D-000000000100}\\0000";
  std::ofstream(dir / "reg.txt") << "[" << adapterKey << "]\n"
                                 << "\"ZTGDW_QueuedFrames\"=dword:00000005\n"
                                 << "\"ZTGDW_MaxRenameBufNum\"=dword:00000000\n"
                                 << "\"ZTGSZ_ChipImage_Command_Dump_Path\"=\"d:\\\\dumps\"\n";
  copyInstalledMachine(dir / "root");
  const std::string root = "ZT_ROOT='" + (dir / "root").string() + "'";
  struct Case {
    std::string environment;
    std::vector<std::string> lines;
  } const cases[] = {
      {root,
       {"device: chip class 13 (device id 0x9045), profile rule 0\n", "settings: 2 differ from their defaults\n",
        "  ZTGDW_D3D_UseReservedVidMM = 0 (default 1)\n", "  ZTGDW_VIDEO_WrapVPRTNum = 8 (default 12)\n",
        "allocations: ", "fence 1: completed", "stop: status 0x00000000 (STATUS_SUCCESS)\n"}},
      {root + " ZT_REGISTRY='" + (dir / "reg.txt").string() + "'",
       {"device: chip class 13 (device id 0x9045), profile rule 0\n", "settings: 4 differ from their defaults\n",
        "  ZTGDW_QueuedFrames = 5 (default 3)\n", "  ZTGDW_D3D_UseReservedVidMM = 0 (default 1)\n",
        "  ZTGDW_VIDEO_WrapVPRTNum = 8 (default 12)\n",
        "  ZTGSZ_ChipImage_Command_Dump_Path = \"d:\\dumps\" (default \"c:\\\")\n", "fence 1: completed",
        "stop: status 0x00000000 (STATUS_SUCCESS)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    ZtsimRun run = runZtsim("gpu --buffers=1", c.environment);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectLinesInOrder(run.output, c.lines);
    // A value set to what it reads as is not listed.
    EXPECT_EQ(run.output.find("ZTGDW_MaxRenameBufNum"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "root/C/Windows/System32/ZtDApp.cfg"));
  }
  std::filesystem::remove_all(dir);
}

TEST(ZtsimCli, AProfileTheAdapterCannotOpenIsNamedAndKept) {
  // A device profile that does not open with the adapter's key fails device
  // creation; the driver's log says which file and why, and it stays.
  char pattern[] = "/tmp/zt_ztsim_stale_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  copyInstalledMachine(dir / "root");
  const std::filesystem::path system = dir / "root/C/Windows/System32";
  std::ofstream(system / "ZtDApp.cfg", std::ios::trunc) << "left by an earlier run";
  ZtsimRun run = runZtsim("gpu --buffers=1", "ZT_ROOT='" + (dir / "root").string() + "' ZT_DEBUG_OUTPUT=1");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("Profile: \"ZtDApp.cfg\" cannot be used: it does not open with the adapter's profile key "
                            "(wrong key or damaged)\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("gpu: device creation failed, status 0x"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::exists(system / "ZtDApp.cfg"));
  std::filesystem::remove_all(dir);
}

TEST(ZtsimCli, BadCommandLinesPrintUsageAndExitTwo) {
  struct Case {
    const char* arguments;
    int exitCode;
    const char* expected;
  } cases[] = {
      {"nosuch", 2, "ztsim: unknown command \"nosuch\""},
      {"info extra", 2, "ztsim info: unknown argument extra (use --formats to list the pixel formats)"},
      {"profile pack a.txt b.cfg --bogus", 2, "profile: unknown option --bogus"},
      {"profile unpack a.cfg --regkey", 2, "profile: --regkey needs a value"},
      {"adapter --powr", 2, "adapter: unknown argument --powr"},
      {"gpu --buffers=0", 2, "gpu: --buffers=0: the number of buffers is from 1 to 64"},
      {"gpu --buffers=65", 2, "gpu: --buffers=65: the number of buffers is from 1 to 64"},
      {"gpu --buffers=2x", 2, "gpu: --buffers=2x: the number of buffers is from 1 to 64"},
      {"gpu --buffers=", 2, "gpu: --buffers=: the number of buffers is from 1 to 64"},
      {"gpu --buffers=-1", 2, "gpu: --buffers=-1: the number of buffers is from 1 to 64"},
      {"gpu --hung", 2, "gpu: unknown argument --hung"},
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

// A profile packed with `profile pack` and put in the system directory is the
// one `profile show` reports for a matching program, and only for it.
TEST(ZtsimCli, ProfileShowReportsWhatThePackedProfileGivesAProgram) {
  char pattern[] = "/tmp/zt_ztsim_profile_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::filesystem::path system = dir / "root/C/Windows/System32";
  std::filesystem::create_directories(system);
  const std::string adapterKey =
      "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\"
      "{5A740100-1D0B-4A7E-800D-000000000100}\\0000";
  std::ofstream(dir / "game.txt") << "table 0x77\nblocksize 12\n"
                                     "app 0x3C\nflags 0x40005\nblock 0A\ngroup\nexe Apps\\Game.exe\n";
  std::ofstream(dir / "reg.txt") << "[" << adapterKey << "]\n"
                                 << "\"ZTGBIN_ProfileKey\"=hex:" << "01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,"
                                 << "11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20\n";
  std::ofstream(dir / "nokey.txt") << "[" << adapterKey << "]\n";
  const std::string root = "ZT_ROOT='" + (dir / "root").string() + "'";
  const std::string withKey = root + " ZT_REGISTRY='" + (dir / "reg.txt").string() + "'";

  ZtsimRun pack = runZtsim("profile pack '" + (dir / "game.txt").string() + "' '" + (system / "ZtApp.cfg").string() +
                               "' --regkey '" + adapterKey + "'",
                           withKey);
  ASSERT_EQ(pack.exitCode, 0) << pack.output;

  struct Case {
    const char* arguments;
    const std::string* environment;
    std::vector<std::string> lines;
  } cases[] = {
      {"--exe 'C:\\Games\\Apps\\GAME.EXE'", &withKey,
       {"program: C:\\Games\\Apps\\GAME.EXE\n", "rule: 0x3C (60)\n", "values: 0a 00 00 00 05 00 04 00 00 00 00 00\n",
        "options: 0=3 1=1 2=1 3=1 7=2 10=2 11=3 13=9\n", "multi-engine query: on\n"}},
      {"--exe 'C:\\Games\\Other.exe'", &withKey,
       {"rule: none (0)\n", "values: 00 00 00 00 00 00 00 00 00 00 00 00\n", "options: 0=1 1=1 2=1 3=1 7=2 10=2 11=3 13=3\n",
        "multi-engine query: off\n"}},
      // Without the key the file is skipped, says why, and nothing fails.
      {"--exe 'C:\\Games\\Apps\\GAME.EXE'", nullptr,
       {"Profile: no key setting \"ZTGBIN_ProfileKey\"", "Profile: \"ZtApp.cfg\" skipped: no key\n",
        "rule: none (0)\n", "options: 0=1 1=1 2=1 3=1 7=2 10=2 11=3 13=3\n"}},
  };
  const std::string noKey = root + " ZT_REGISTRY='" + (dir / "nokey.txt").string() + "'";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ZtsimRun run = runZtsim(std::string("profile show ") + c.arguments, c.environment ? *c.environment : noKey);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const std::string& line : c.lines) EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }

  // The running program's path when --exe is not given; a bad line is usage.
  ZtsimRun byEnvironment = runZtsim("profile show", withKey + " ZT_EXE_PATH='D:\\Apps\\game.exe'");
  EXPECT_NE(byEnvironment.output.find("rule: 0x3C (60)\n"), std::string::npos) << byEnvironment.output;
  for (const char* bad : {"profile show extra", "profile show --exe ''", "profile pack a b --exe C:\\x.exe"}) {
    ZtsimRun run = runZtsim(bad, withKey);
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_NE(run.output.find("ztsim profile show [--exe PATH]"), std::string::npos) << run.output;
  }
  std::filesystem::remove_all(dir);
}

// The system root comes from the registry as the store keeps it (8-bit
// text); a value of another type is reported and left alone.
TEST(ZtsimCli, AdapterTakesSystemRootAsStoredAndLeavesOtherTypesAlone) {
  char pattern[] = "/tmp/zt_ztsim_root_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n";
  std::ofstream(dir / "text.txt") << key << "\"SystemRoot\"=\"D:\\\\Win\"\n";
  std::ofstream(dir / "dword.txt") << key << "\"SystemRoot\"=dword:00000007\n";
  std::filesystem::create_directories(dir / "root");
  const std::string root = "ZT_ROOT='" + (dir / "root").string() + "' ";
  ZtsimRun text = runZtsim("adapter", root + "ZT_REGISTRY='" + (dir / "text.txt").string() + "'");
  EXPECT_NE(text.output.find("D:\\Win\\System32\\ZtTracing\\TraceLog.txt"), std::string::npos) << text.output;
  ZtsimRun dword = runZtsim("adapter", root + "ZT_REGISTRY='" + (dir / "dword.txt").string() + "'");
  EXPECT_NE(dword.output.find("\"SystemRoot\" under \\Registry\\Machine\\SOFTWARE\\Microsoft\\Windows "
                              "NT\\CurrentVersion is not a string (type 4); left as it is"),
            std::string::npos)
      << dword.output;
  std::filesystem::remove_all(dir);
}

// Inputs that are not profile files end with a message and status 2: a
// directory, a device that never ends, a file over the size limit.
TEST(ZtsimCli, ProfileInputsThatAreNotFilesFailWithStatusTwo) {
  char pattern[] = "/tmp/zt_ztsim_input_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  {
    std::ofstream big(dir / "big.cfg", std::ios::binary);
    big.seekp(16 * 1024 * 1024);
    big.put('x');
  }
  struct Case {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"profile unpack '" + dir.string() + "'", "not a regular file"},
      {"profile pack /dev/zero '" + (dir / "out.cfg").string() + "'", "not a regular file"},
      {"profile unpack '" + (dir / "big.cfg").string() + "'", "larger than 16777216 bytes"},
      {"profile unpack '" + (dir / "missing.cfg").string() + "'", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ZtsimRun run = runZtsim(c.arguments + " --regkey 'HKEY_LOCAL_MACHINE\\x'");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("profile: cannot read "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // A text the driver would refuse is not packed.
  std::ofstream(dir / "dup.txt") << "blocksize 0\napp 1\ngroup\nexe a.exe\napp 2\ngroup\nexe a.exe\n";
  ZtsimRun dup = runZtsim("profile pack '" + (dir / "dup.txt").string() + "' '" + (dir / "dup.cfg").string() +
                          "' --regkey 'HKEY_LOCAL_MACHINE\\x'");
  EXPECT_EQ(dup.exitCode, 1) << dup.output;
  EXPECT_NE(dup.output.find("ZOZ error : duplicate application signature (#0, #1); app #0 is at line 2, app #1 is at "
                            "line 5\n"),
            std::string::npos)
      << dup.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "dup.cfg"));
  std::filesystem::remove_all(dir);
}

// ztsim info answers first: the summary, then the details (the pixel formats
// only counted unless --formats asks for the table), then the verdict as the
// last line. A step that fails makes the verdict name it and the exit code 1.
TEST(ZtsimCli, InfoLeadsWithTheSummaryAndEndsWithItsVerdict) {
  ZtsimRun run = runZtsim("info");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string summary =
      "summary:\n"
      "  adapter: \\\\.\\DISPLAY1, Zt Graphics Adapter\n"
      "  renderer: Zt Graphics Z13 (Zt Graphics)\n"
      "  version: 3.1 19.03.19h\n"
      "  context: created and made current\n"
      "  extensions: ";
  EXPECT_EQ(run.output.find(summary), 0u) << run.output;
  int gl = -1, wgl = -1, formats = -1;
  ASSERT_EQ(sscanf(run.output.c_str() + summary.size(), "%d GL, %d WGL\n  pixel formats: %d", &gl, &wgl, &formats), 3)
      << run.output;
  EXPECT_GE(gl, 100);
  EXPECT_GT(formats, 0);
  // As many WGL extensions as the detail line names.
  const size_t wglAt = run.output.find("\nWGL extensions: ");
  ASSERT_NE(wglAt, std::string::npos);
  const std::string wglLine = run.output.substr(wglAt + 17, run.output.find('\n', wglAt + 1) - wglAt - 17);
  int wglNames = 0;
  for (size_t i = 0; i < wglLine.size(); ++i) wglNames += wglLine[i] != ' ' && (i == 0 || wglLine[i - 1] == ' ');
  EXPECT_EQ(wgl, wglNames) << wglLine;
  EXPECT_GE(wgl, 7);
  EXPECT_NE(run.output.find("\ndetails:\nruntime: GL name table 810 slots"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("pixel formats: " + std::to_string(formats) +
                            " on the screen DC (ztsim info --formats lists them)\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("   id flags"), std::string::npos) << "no table without --formats";
  const std::string verdict = "\nztsim info: succeeded\n";
  ASSERT_GE(run.output.size(), verdict.size());
  EXPECT_EQ(run.output.substr(run.output.size() - verdict.size()), verdict) << run.output;

  ZtsimRun table = runZtsim("info --formats");
  EXPECT_EQ(table.exitCode, 0) << table.output;
  const size_t header = table.output.find("   id flags     type color  r  g  b  a accum depth stencil aux\n");
  ASSERT_NE(header, std::string::npos) << table.output;
  int rows = 0;
  for (size_t at = table.output.find('\n', header) + 1; table.output.compare(at, 2, "  ") == 0 && std::isdigit(
                                                            static_cast<unsigned char>(table.output[at + 4]));
       at = table.output.find('\n', at) + 1)
    ++rows;
  EXPECT_EQ(rows, formats);

  // A client driver that is not there: the summary says what is unknown,
  // the verdict names the failed step, the exit code is 1.
  char pattern[] = "/tmp/zt_ztsim_info_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::ofstream(dir / "reg.txt") << "[HKEY_LOCAL_MACHINE\\Software\\Generic\\OpenGL]\n\"Driver\"=\"ZtNoSuchIcd\"\n";
  ZtsimRun failed = runZtsim("info", "ZT_REGISTRY='" + (dir / "reg.txt").string() + "'");
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_EQ(failed.output.find("summary:\n  adapter: unknown\n  renderer: unknown (no context)\n"), 0u) << failed.output;
  EXPECT_NE(failed.output.find("  context: not created\n"), std::string::npos) << failed.output;
  const std::string failedVerdict = "\nztsim info: failed (client driver load)\n";
  ASSERT_GE(failed.output.size(), failedVerdict.size());
  EXPECT_EQ(failed.output.substr(failed.output.size() - failedVerdict.size()), failedVerdict) << failed.output;
  std::filesystem::remove_all(dir);
}

// The adapter's trace comes without stray carriage returns, and the lines
// that look alarming but are expected on the default board are marked so in
// a summary below it.
TEST(ZtsimCli, AdapterTraceHasPlainLinesAndMarksTheExpectedAlarms) {
  ZtsimRun run = runZtsim("adapter");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find('\r'), std::string::npos);
  const size_t trace = run.output.find("trace (C:\\Windows\\System32\\ZtTracing\\TraceLog.txt):\n");
  ASSERT_NE(trace, std::string::npos) << run.output;
  // Neither a lone carriage return nor the one after a line already ended
  // leaves a line of its own.
  for (const char* lines : {"ZtgmGetSupportedDevicesInfo:\n Device 0x00000001's hot plug port = 0xffffffff\n",
                            "\nSwitch to Gen2 Failed\nZt: ZtgmBootDisplayDevices\n"})
    EXPECT_NE(run.output.find(lines, trace), std::string::npos) << lines << "in:\n" << run.output;
  const std::vector<std::string> lines = {
      "\nSwitch to Gen2 Failed\n",
      "\ntrace summary:\n  expected on the default board (not faults):\n",
      "    \"Switch to Gen2 Failed\" (2 times): the link-speed switch fails: the default board's link has no faster "
      "speed to go to\n",
      "    \"ZtgmUpdateRegistryForAmbrelSupport: Error happen!!! Status = 0xc0000034\" (2 times): 0xC0000034 "
      "(STATUS_OBJECT_NAME_NOT_FOUND): the optional registry value of the ambient-light support is absent\n",
      "  other lines reporting a failure: none\n",
  };
  expectLinesInOrder(run.output, lines, trace);
}

// ztsim profile: an unknown option is bad usage (2), not a file name; an
// output that cannot be written is a failure (1) that says why; a text
// error names the line of the entry it is about (2).
TEST(ZtsimCli, ProfileExitCodesAndMessages) {
  char pattern[] = "/tmp/zt_ztsim_pack_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string adapterKey = "HKEY_LOCAL_MACHINE\\Software\\Zt\\ProfileKey";
  std::ofstream(dir / "reg.txt") << "[" << adapterKey << "]\n"
                                 << "\"ZTGBIN_ProfileKey\"=hex:" << "01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,"
                                 << "11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20\n";
  std::ofstream(dir / "game.txt") << "blocksize 12\napp 7\nflags 1\ngroup\nexe game.exe\n";
  std::ofstream(dir / "typo.txt") << "blocksize 12\napp 7\nflgs 1\n";
  std::ofstream(dir / "long.txt") << "# two applications\nblocksize 2\napp 7\nblock 01 02\n\napp 8\nblock 01 02 03\n";
  const std::string environment = "ZT_REGISTRY='" + (dir / "reg.txt").string() + "' ZT_PROFILE_KEY_PATH='" +
                                  adapterKey + "'";
  const std::string game = "'" + (dir / "game.txt").string() + "' ";
  struct Case {
    std::string arguments;
    int exitCode;
    std::string message;
  } cases[] = {
      {"profile pack " + game + "'" + (dir / "out.cfg").string() + "' --bogus", 2, "profile: unknown option --bogus\n"},
      {"profile pack " + game + "'" + (dir / "none/out.cfg").string() + "'", 1,
       "profile: cannot write " + (dir / "none/out.cfg").string() + ": No such file or directory\n"},
      {"profile pack '" + (dir / "typo.txt").string() + "' '" + (dir / "out.cfg").string() + "'", 2,
       "typo.txt: line 3: unknown item 'flgs'\n"},
      {"profile pack '" + (dir / "long.txt").string() + "' '" + (dir / "out.cfg").string() + "'", 2,
       "long.txt: line 6: the settings block of app 8 is 3 bytes, longer than blocksize 2\n"},
      {"profile pack " + game + "'" + (dir / "out.cfg").string() + "'", 0, ""},
      {"profile unpack '" + (dir / "out.cfg").string() + "' '" + (dir / "none/out.txt").string() + "'", 1,
       "profile: cannot write " + (dir / "none/out.txt").string() + ": No such file or directory\n"},
      {"profile unpack '" + (dir / "game.txt").string() + "'", 2, "game.txt is not a driver profile file for this key\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ZtsimRun run = runZtsim(c.arguments, environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists("/--bogus"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out.cfg"));
  std::filesystem::remove_all(dir);
}

// ztsim control lists what it sends, and each answer line names the escape
// or IOCTL and its status.
// A per-program setting changed through the 3D-settings escape is written
// to the user profile file, and the next program the client driver starts
// gets it: `profile show` reports the default profile's feature 1 as 3.
TEST(ZtsimCli, AProfileValueSetThroughTheEscapeReachesTheNextProgram) {
  char pattern[] = "/tmp/zt_ztsim_config3d_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  copyInstalledMachine(root);
  const std::string env = "ZT_ROOT='" + root.string() + "'";
  const ZtsimRun before = runZtsim("profile show", env);
  EXPECT_NE(before.output.find("options: 0=1 1=1 2=1 3=1 7=2 10=2 11=3 13=3\n"), std::string::npos) << before.output;
  const ZtsimRun set = runZtsim("control util 0x303D 79 0 1 3", env);
  EXPECT_NE(set.output.find("UTIL 0x303D (3D settings, sub-code 79: set a profile value): escape status 0x00000000 "
                            "(STATUS_SUCCESS), result word 0x40000001, output length 0\n"),
            std::string::npos)
      << set.output;
  EXPECT_TRUE(std::filesystem::exists(root / "C/Windows/System32/ZtUserApp.cfg"));
  const ZtsimRun after = runZtsim("profile show", env);
  EXPECT_NE(after.output.find("options: 0=1 1=3 2=1 3=1 7=2 10=2 11=3 13=3\n"), std::string::npos) << after.output;
  const ZtsimRun help = runZtsim("control --help");
  for (const char* line : {"  util 0x303D 79   set a profile value\n", "  util 0x304D 6    set a value or the state word\n",
                           "  ioctl 0x232C74  DDC/CI open\n", "  ioctl 0x232408  IOCTL_VIDEO_Zt_MULTI_GET_DEVICE_ID\n"})
    EXPECT_NE(help.output.find(line), std::string::npos) << line << help.output;
  const ZtsimRun read = runZtsim("control util 0x303D 78 0 1 --out 4", env);
  EXPECT_NE(read.output.find("result word 0x40000001, output length 4\n  output: 0x00000003\n"), std::string::npos)
      << read.output;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

TEST(ZtsimCli, ControlListsItsRequestsAndNamesEachAnswer) {
  const ZtsimRun help = runZtsim("control --help");
  EXPECT_EQ(help.exitCode, 0) << help.output;
  for (const char* line : {"  util 0x3000  multi-function\n", "  util 0x5000  gray-scale monitor\n",
                           "  umd 1 12   chained adapters\n", "  ioctl 0x2326AC  take a handle\n",
                           "  ioctl 0x232D20  IOCTL_MULTI2_QUERY_PACKED_PIXEL_MONITOR_INFORMATION\n",
                           "  ioctl 0x232C08  CRT calibration\n",
                           "  ioctl 0x23240C  IOCTL_VIDEO_Zt_MULTI_GET_CONNECT_STATUS\n",
                           "  ioctl 0x232CE4  IOCTL_VIDEO_Zt_MULTI_SET_DISPLAY_CONTROL_EX\n",
                           "  ioctl 0x232CA8  IOCTL_MULTI2_SET_EVENT_HANDLE\n"}) {
    EXPECT_NE(help.output.find(line), std::string::npos) << line << help.output;
  }
  const ZtsimRun handle = runZtsim("control ioctl 0x2326AC 0 0 --out 8");
  EXPECT_EQ(handle.exitCode, 0) << handle.output;
  EXPECT_NE(handle.output.find("IOCTL 0x2326AC (take a handle): request 0x00000000 (STATUS_SUCCESS), status 0 "
                               "(NO_ERROR), information 8\n  output: 0x00000001 0x00000000\n"),
            std::string::npos)
      << handle.output;
  const ZtsimRun lightCrt = runZtsim("control ioctl 0x232CE4 0 0x1 0 1 0x1 0 --out 4");
  EXPECT_NE(lightCrt.output.find("IOCTL 0x232CE4 (IOCTL_VIDEO_Zt_MULTI_SET_DISPLAY_CONTROL_EX): request 0x00000000 "
                                 "(STATUS_SUCCESS), status 0 (NO_ERROR), information 4\n  output: 0x00000101\n"),
            std::string::npos)
      << lightCrt.output;
  const ZtsimRun shortClock = runZtsim("control ioctl 0x232014 --out 4");
  EXPECT_NE(shortClock.output.find("IOCTL 0x232014 (get a clock): request 0x00000000 (STATUS_SUCCESS), status 122 "
                                   "(ERROR_INSUFFICIENT_BUFFER), information 0\n"),
            std::string::npos)
      << shortClock.output;
  const ZtsimRun reserved = runZtsim("control util 0x3110 0");
  EXPECT_NE(reserved.output.find("UTIL 0x3110 (reserved): escape status 0x00000000 (STATUS_SUCCESS), result word "
                                 "0x40000000, output length 0\n"),
            std::string::npos)
      << reserved.output;
  const ZtsimRun engines = runZtsim("control umd 1 12");
  EXPECT_NE(engines.output.find("UMD 1/12 (chained adapters, 40 bytes): status 0x00000000 (STATUS_SUCCESS)\n  "
                                "words: 0x00000001 0x0000000c 0x00000000 0x00000000 0x00000001"),
            std::string::npos)
      << engines.output;
  const ZtsimRun unknown = runZtsim("control umd 3 0");
  EXPECT_NE(unknown.output.find("UMD 3/0 (unknown, 40 bytes): status 0xC000000D (STATUS_INVALID_PARAMETER)"),
            std::string::npos)
      << unknown.output;
  EXPECT_EQ(runZtsim("control frobnicate").exitCode, 2);

  // The multi-function sub-codes and video escapes are listed and named.
  for (const char* line : {"  util 0x3000 158  thermal values\n", "  util 0x3000 110  view kind\n",
                           "  util 0x3000 139  output timing summary\n", "  video 21   flip pacing set-up\n",
                           "  video 4    overlay on\n", "  video 45   capability word\n",
                           "  ioctl 0x232C14  HDMI: format list\n",
                           "  ioctl 0x232654  IOCTL_VIDEO_Zt_MULTI_GET_SCALING_INFO\n",
                           "  ioctl 0x232CB0  adapter identity record\n",
                           "  ioctl 0x232628  IOCTL_VIDEO_Zt_MULTI_SET_POWER_SAVE_MODE\n",
                           "  ioctl 0x232CD4  IOCTL_VIDEO_Zt_MULTI_SET_CLOCK_SAVING\n",
                           "  ioctl 0x232CC0  IOCTL_MULTI2_IOCTL_RECOMMEND_MONITOR_MODE\n",
                           "  ioctl 0x232C54  IOCTL_VIDEO_Zt_MULTI_GET_TV_FORMAT_INFO\n"}) {
    EXPECT_NE(help.output.find(line), std::string::npos) << line << help.output;
  }
  const ZtsimRun version = runZtsim("control util 0x3000 263 128 --out 1028");
  EXPECT_NE(version.output.find("UTIL 0x3000 (multi-function, sub-code 263: version block): escape status "
                                "0x00000000 (STATUS_SUCCESS), result word 0x40000001, output length 1028\n  output: "
                                "0x00000001 0x008d3000 0x00000000"),
            std::string::npos)
      << version.output;
  const ZtsimRun kind = runZtsim("control util 0x3000 110 --out 4");
  EXPECT_NE(kind.output.find("UTIL 0x3000 (multi-function, sub-code 110: view kind): escape status 0x00000000 "
                             "(STATUS_SUCCESS), result word 0x40000001, output length 4\n  output: 0x00000001\n"),
            std::string::npos)
      << kind.output;
  const ZtsimRun tintra = runZtsim("control util 0x3200 1 32 --out 4");
  EXPECT_NE(tintra.output.find("UTIL 0x3200 (colour enhancement): escape status 0x00000000 (STATUS_SUCCESS), result "
                               "word 0x40000001, output length 4\n  output: 0x0000001f\n"),
            std::string::npos)
      << tintra.output;
  // The simulated adapter has no dynamic clocking: clock saving is refused.
  const ZtsimRun clockSaving = runZtsim("control ioctl 0x232CD4 1");
  EXPECT_NE(clockSaving.output.find("IOCTL 0x232CD4 (IOCTL_VIDEO_Zt_MULTI_SET_CLOCK_SAVING): request 0x00000000 "
                                    "(STATUS_SUCCESS), status 1 (ERROR_INVALID_FUNCTION), information 0\n"),
            std::string::npos)
      << clockSaving.output;
  const ZtsimRun overlayOn = runZtsim("control video 4");
  EXPECT_NE(overlayOn.output.find("VIDEO 4 (overlay on): status 0x00000000 (STATUS_SUCCESS)\n"), std::string::npos)
      << overlayOn.output;
  const ZtsimRun mismatch = runZtsim("control video 8 1 2 3");
  EXPECT_NE(mismatch.output.find("VIDEO 8 (store block 1): status 0xC01E0009"), std::string::npos) << mismatch.output;
}

}  // namespace
