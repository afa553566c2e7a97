// ztsim adapter: loads the kernel driver through the graphics-kernel
// stand-in, starts the default adapter, prints the driver's start-up trace
// (chip identification, identity, memory) and stops it again. With
// --power the restarted adapter is taken through its power states first,
// with the custom modes and saved topologies the driver keeps printed
// before and after; with --tv as well the board has a TV lit with the CRT,
// whose contraction set through the TV request before the cycle reaches
// the encoder again at the first mode set after it.
// Below the trace a summary marks the lines that look alarming but are
// expected on the default board, and lists any other line that reports a
// failure.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "registry_store.h"
#include "sandbox.h"
#include "ztbios_control.h"
#include "umd_private_adapter_info.h"
#include "ztsim.h"

namespace ztsim {
namespace {

const char* const kWindowsNtKey = "\\Registry\\Machine\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The system root the driver builds its trace path from ("C:\Windows" when
// the registry does not name one).
std::string systemRoot() {
  ztplat::RegValue value;
  if (ztplat::regGetValue(kWindowsNtKey, "SystemRoot", &value)) {
    if (value.type == 1 && !value.data.empty()) {
      // The store keeps 8-bit text with its NUL.
      std::string text;
      for (uint8_t byte : value.data) {
        if (!byte) break;
        text.push_back(static_cast<char>(byte));
      }
      return text;
    }
    // Another type is the user's to fix, not ours to overwrite.
    fprintf(stderr, "adapter: \"SystemRoot\" under %s is not a string (type %u); left as it is\n", kWindowsNtKey,
            value.type);
    return "C:\\Windows";
  }
  ztplat::regSetString(kWindowsNtKey, "SystemRoot", "C:\\Windows");
  return "C:\\Windows";
}

// What the started driver learned from the video BIOS: its version, the
// video memory layout and the devices it lit at boot.
void printStartState(ztplat::DxgkAdapter* adapter) {
  const auto* c = static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(adapter));
  if (!c) return;
  char version[13] = {};
  for (int i = 0; i < 12 && c->biosVersionString[i]; ++i) version[i] = static_cast<char>(c->biosVersionString[i]);
  printf("bios: library %s, version %u.%u, BIOS version %s (0x%08x)\n", c->cbiosExtension ? "bound" : "not bound",
         c->cbiosVersion >> 16, c->cbiosVersion & 0xFFFF, version[0] ? version : "unknown", c->biosVersionWord);
  printf("memory: video 0x%08x, reserved top 0x%08x, visible 0x%08x, invisible 0x%08x, available 0x%08x\n",
         c->videoMemorySize, c->reservedTop, c->cpuVisibleSize, c->invisibleSize, c->availableMemory);
  printf("memory: GART table 0x%08x size 0x%08x, page tables 0x%08x, HW pointer 0x%08x, 1 MB 0x%08x, "
         "0xC9C4 0x%08x, 2 MB 0x%08x 0x%08x, 4 KB 0x%08x\n",
         c->gartTableOffset, c->gartTableSize, c->pageTableSize, c->cursorBase, c->region1MOffset,
         c->regionC9C4Offset, c->region2MOffsets[0], c->region2MOffsets[1], c->region4KOffset);
  printf("boot: supported 0x%05x, connected 0x%05x, lit 0x%05x, primary 0x%05x\n", c->supportedDeviceMask,
         c->connectedDevices, c->litDevices, c->primaryDevices);
}

// Takes the started adapter through each power state and back to D0, and a
// display output off and on again, printing what the driver kept.
void cyclePowerStates(ztplat::DxgkAdapter* adapter) {
  struct Step {
    const char* name;
    ULONG uid;
    DEVICE_POWER_STATE state;
    POWER_ACTION action;
  };
  const ULONG kAdapterUid = 0xFFFFFFFFu;
  const Step steps[] = {
      {"standby", kAdapterUid, PowerDeviceD1, PowerActionSleep},
      {"on", kAdapterUid, PowerDeviceD0, PowerActionNone},
      {"suspend", kAdapterUid, PowerDeviceD2, PowerActionSleep},
      {"on", kAdapterUid, PowerDeviceD0, PowerActionNone},
      {"power off", kAdapterUid, PowerDeviceD3, PowerActionNone},
      {"on", kAdapterUid, PowerDeviceD0, PowerActionNone},
      {"hibernate", kAdapterUid, PowerDeviceD3, PowerActionHibernate},
      {"on", kAdapterUid, PowerDeviceD0, PowerActionNone},
      {"CRT off", CBIOS_DEVICE_CRT, PowerDeviceD3, PowerActionNone},
      {"CRT on", CBIOS_DEVICE_CRT, PowerDeviceD0, PowerActionNone},
  };
  const auto* c = static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(adapter));
  for (const Step& step : steps) {
    const NTSTATUS st = ztplat::dxgkSetPowerState(adapter, step.uid, step.state, step.action);
    printf("power: %-9s (%s D%d) status %s, adapter state %u, flags 0x%03x, saved %u, powered down %u, "
           "re-POSTs %zu\n",
           step.name, step.uid == kAdapterUid ? "adapter" : "child", static_cast<int>(step.state) - 1,
           statusText(st).c_str(), c->adapterPowerState, c->powerFlags, c->savedStateByte, c->poweredDown,
           ztplat::biosCallCount("CBiosPost"));
  }
}

// The TV requests of --tv, through the graphics kernel's I/O-request road:
// the set-mode request and the contraction set; the request's status.
uint32_t tvRequest(D3DKMT_HANDLE h, uint32_t code, std::vector<uint32_t> input) {
  STATUS_BLOCK status{};
  VIDEO_REQUEST_PACKET packet{};
  packet.IoControlCode = code;
  packet.StatusBlock = &status;
  packet.InputBuffer = input.data();
  packet.InputBufferLength = static_cast<ULONG>(input.size() * 4);
  ztplat::dxgkDispatchIoRequest(h, 0, &packet);
  return static_cast<uint32_t>(status.Status);
}

// The TV shown at 640 x 480 through the set-mode request.
uint32_t setTvMode(D3DKMT_HANDLE h) {
  std::vector<uint32_t> r(24, 0);
  r[0] = 32, r[2] = 640, r[3] = 480, r[5] = 6000;
  r[10] = CBIOS_DEVICE_TV, r[11] = 640u << 16 | 480u, r[12] = 6000;
  return tvRequest(h, 0x23040C, r);
}

void printTvEncoder(const char* when) {
  const ztplat::BiosTvEncoder& tv = ztplat::biosBoard().tv;
  printf("tv encoder %s: contraction %u x %u, ratio lock %u\n", when, tv.contractionX, tv.contractionY,
         tv.contractionStatus);
}

// The records a user expects to outlive a power cycle: the driver's custom
// mode and topology values under the adapter's key, as stored, and the
// custom-mode entries the driver holds.
bool isKeptRecord(const std::string& name) {
  return name.find(".CustomModes.") != std::string::npos || name.rfind("HDMI_USED_", 0) == 0 ||
         name.rfind("ZtTopology_", 0) == 0 || (!name.empty() && name.back() == ')');
}

void printKeptRecords(ztplat::DxgkAdapter* adapter, const char* when) {
  const std::string key = ztplat::dxgkRegistryPath(adapter);
  printf("kept %s: registry %s\n", when, key.c_str());
  int shown = 0;
  for (const std::string& name : ztplat::regValueNames(key)) {
    ztplat::RegValue value;
    if (!isKeptRecord(name) || !ztplat::regGetValue(key, name, &value)) continue;
    ++shown;
    if (value.type == 4 && value.data.size() == 4) {
      uint32_t word = 0;
      std::memcpy(&word, value.data.data(), 4);
      printf("  \"%s\" = dword %u\n", name.c_str(), word);
      continue;
    }
    std::string text;
    for (uint8_t byte : value.data) text.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
    printf("  \"%s\" = \"%s\"\n", name.c_str(), text.c_str());
  }
  if (!shown) printf("  no custom-mode or topology values\n");
  const auto* c = static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(adapter));
  if (!c) return;
  for (const CustomModeTable& t : c->modeSet.customModes) {
    for (uint32_t i = 0; t.entries && i < t.count; ++i) {
      const CustomMode& e = t.entries[i];
      if (e.index == 0) continue;  // the format's default entry
      printf("  custom mode: device 0x%05x %ux%u, %u bytes a pixel, %u, timing %ux%u\n", e.device, e.size >> 16,
             e.size & 0xFFFF, e.bytesPerPixel, e.refresh, e.timingSize >> 16, e.timingSize & 0xFFFF);
    }
  }
}

// What the graphics kernel learnt from the driver: the memory segments, and
// the adapter information the client driver reads when it opens the adapter.
void printExecutionState(ztplat::DxgkAdapter* adapter) {
  const std::vector<DXGK_SEGMENTDESCRIPTOR> segments = ztplat::dxgkSegments(adapter);
  for (size_t i = 0; i < segments.size(); ++i) {
    const DXGK_SEGMENTDESCRIPTOR& d = segments[i];
    std::string flags;
    if (d.Flags.CpuVisible) flags += " cpu-visible";
    if (d.Flags.Aperture) flags += " aperture";
    if (d.Flags.CacheCoherent) flags += " cache-coherent";
    if (d.Flags.PopulatedFromSystemMemory) flags += " system-memory";
    printf("segment %zu: base 0x%08llx, cpu 0x%08llx, size 0x%08llx, commit 0x%08llx,%s\n", i + 1,
           static_cast<unsigned long long>(d.BaseAddress.QuadPart),
           static_cast<unsigned long long>(d.CpuTranslatedAddress.QuadPart), static_cast<unsigned long long>(d.Size),
           static_cast<unsigned long long>(d.CommitLimit), flags.empty() ? " none" : flags.c_str());
  }
  D3DKMT_HANDLE handle = 0;
  UmdPrivateAdapterInfo info{};
  if (ztplat::dxgkOpenAdapter(adapter, &handle) != STATUS_SUCCESS) return;
  const NTSTATUS st = ztplat::dxgkQueryUmdPrivate(handle, &info, sizeof(info));
  ztplat::dxgkCloseAdapter(handle);
  if (st != STATUS_SUCCESS) {
    printf("umd info: status %s\n", statusText(st).c_str());
    return;
  }
  printf("umd info: vendor 0x%04x device 0x%04x revision 0x%02x class 0x%02x%02x%02x subsystem 0x%04x:0x%04x, "
         "VGA %u\n",
         info.vendorId, info.deviceId, info.revisionId, info.baseClass, info.subClass, info.progIf,
         info.subsystemVendorId, info.subsystemId, info.ownsVgaRanges);
  printf("umd info: BARs 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x, bus %u device %u\n", info.baseAddresses[0],
         info.baseAddresses[1], info.baseAddresses[2], info.baseAddresses[3], info.baseAddresses[4],
         info.baseAddresses[5], info.busNumber, info.deviceNumber);
  printf("umd info: link caps 0x%08x status 0x%04x, local memory 0x%08x, linked set 0x%x, OS 0x%x\n",
         info.pcieLinkCaps, info.pcieLinkStatus, info.localMemorySize, info.linkedSetWord, info.osVersion);
}

// The driver ends each trace line with "\r\n" after a message that may
// already end with "\n", and breaks some lines with a lone "\r": the lines
// as written, each ended by one "\n".
std::string traceLines(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\r') {
      out.push_back(raw[i]);
      continue;
    }
    const bool lineFeedNext = i + 1 < raw.size() && raw[i + 1] == '\n';
    const bool atLineStart = out.empty() || out.back() == '\n';
    if (lineFeedNext && atLineStart) {
      ++i;  // the "\r\n" after a line that had its "\n" already
    } else if (!lineFeedNext) {
      out.push_back('\n');
    }
  }
  return out;
}

// Trace lines that read like faults but are what the default board gives.
struct ExpectedLine {
  const char* text;  // part of the line
  const char* why;
};

const ExpectedLine kExpectedLines[] = {
    {"Switch to Gen2 Failed", "the link-speed switch fails: the default board's link has no faster speed to go to"},
    {"ZtgmUpdateRegistryForAmbrelSupport: Error happen!!! Status = 0xc0000034",
     "0xC0000034 (STATUS_OBJECT_NAME_NOT_FOUND): the optional registry value of the ambient-light support is absent"},
    {"Internal Thermal Sensor is not supported", "the default board has no internal thermal sensor"},
    {"ambrel is not supported", "the default board has no ambient-light sensor"},
    {"Thermal sensor control has been disabled", "follows from the missing thermal sensor"},
};

bool looksLikeFailure(const std::string& line) {
  std::string lower;
  for (char c : line) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const char* word : {"fail", "error", "not supported", "disabled!", "cannot", "can't"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// The summary below the trace: each expected line with its count and why it
// is expected, then the other lines that report a failure, if any.
void printTraceSummary(const std::string& trace) {
  std::vector<int> counts(sizeof(kExpectedLines) / sizeof(kExpectedLines[0]), 0);
  std::vector<std::string> others;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    bool expected = false;
    for (size_t i = 0; i < counts.size() && !expected; ++i) {
      if (line.find(kExpectedLines[i].text) != std::string::npos) {
        ++counts[i];
        expected = true;
      }
    }
    if (!expected && looksLikeFailure(line)) others.push_back(line);
  }
  printf("trace summary:\n");
  bool any = false;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (!counts[i]) continue;
    if (!any) printf("  expected on the default board (not faults):\n");
    any = true;
    printf("    \"%s\" (%d %s): %s\n", kExpectedLines[i].text, counts[i], counts[i] == 1 ? "time" : "times",
           kExpectedLines[i].why);
  }
  if (others.empty()) {
    printf("  other lines reporting a failure: none\n");
  } else {
    printf("  other lines reporting a failure:\n");
    for (const std::string& other : others) printf("    %s\n", other.c_str());
  }
}

}  // namespace

int cmdAdapter(int argc, char** argv) {
  bool power = false, tv = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--power") == 0) {
      power = true;
    } else if (std::strcmp(argv[i], "--tv") == 0) {
      tv = true;
    } else {
      fprintf(stderr, "adapter: unknown argument %s (use --power, --power --tv)\n", argv[i]);
      return 2;
    }
  }
  if (tv && !power) {
    fprintf(stderr, "adapter: --tv goes with --power\n");
    return 2;
  }
  ztplat::regEnsureLoaded();
  // The video-BIOS library answers from its default board. The program
  // keeps the library loaded itself, so that the library's state outlives
  // the driver's unload.
  ztplat::biosResetBoard();
  if (tv) {
    ztplat::BiosOutput set;
    set.device = CBIOS_DEVICE_TV;
    set.connected = true;
    set.monitorType = 0x2;
    ztplat::biosBoard().outputs.push_back(set);
    ztplat::biosBoard().supportedDevices |= CBIOS_DEVICE_TV;
  }
  const std::string systemDirectory = systemRoot() + "\\System32";
  const std::string traceFile = systemDirectory + "\\ZtTracing\\TraceLog.txt";
  // The driver creates its tracing directory inside the system directory.
  std::error_code ignored;
  std::filesystem::create_directories(ztplat::sandboxMapPath(systemDirectory), ignored);

  NTSTATUS st = ztplat::dxgkLoadDriver("libZtKmd.so");
  if (st < 0) {
    fprintf(stderr, "adapter: loading libZtKmd.so failed, status %s\n", statusText(st).c_str());
    return 1;
  }
  ztplat::DxgkAdapter* adapter = nullptr;
  st = ztplat::dxgkAddAdapter(nullptr, &adapter);
  if (st < 0) {
    fprintf(stderr, "adapter: AddDevice failed, status %s\n", statusText(st).c_str());
    ztplat::dxgkUnloadDriver();
    return 1;
  }
  // The driver's own trace goes to its trace log, written line by line.
  const std::string key = ztplat::dxgkRegistryPath(adapter);
  ztplat::regSetDword(key, "TracingManager", 2);
  ztplat::regSetDword(key, "TracingLevel", 3);
  ztplat::regSetDword(key, "TracingFlags", 2);
  if (tv) ztplat::regSetDword(key, "BootPreference", 0x5);  // the CRT and the TV lit at start

  ztplat::ZtAdapter* hw = ztplat::dxgkAdapterHardware(adapter);
  const ztplat::AdapterBoard& board = ztplat::adapterBoard(hw);
  printf("board: vendor 0x%04x device 0x%04x subsystem 0x%04x:0x%04x revision 0x%02x, %llu MB video memory\n",
         board.vendorId, board.deviceId, board.subsystemVendorId, board.subsystemId, board.revision,
         static_cast<unsigned long long>(ztplat::adapterVideoMemorySize(hw) >> 20));

  st = ztplat::dxgkStartAdapter(adapter);
  printf("start: status %s, %lu video present sources, %lu children\n", statusText(st).c_str(),
         static_cast<unsigned long>(ztplat::dxgkSourceCount(adapter)),
         static_cast<unsigned long>(ztplat::dxgkChildCount(adapter)));
  if (st >= 0) {
    printStartState(adapter);
    printExecutionState(adapter);
    NTSTATUS stop = ztplat::dxgkStopAdapter(adapter);
    printf("stop: status %s\n", statusText(stop).c_str());
    // The trace route is chosen during the first start, after the chip was
    // identified; a second start puts the identification into the trace too.
    st = ztplat::dxgkStartAdapter(adapter);
    printf("restart: status %s\n", statusText(st).c_str());
    if (st >= 0 && power) {
      D3DKMT_HANDLE h = 0;
      if (tv && ztplat::dxgkOpenAdapter(adapter, &h) >= 0) {
        const uint32_t mode = setTvMode(h);
        const uint32_t contraction = tvRequest(h, 0x2324C4, {3, 0, 4});
        printf("tv: set mode 640x480 status %s, contraction 4 x 3 status %s\n", errorText(mode).c_str(),
               errorText(contraction).c_str());
        printTvEncoder("before the power cycle");
      }
      printKeptRecords(adapter, "before the power cycle");
      cyclePowerStates(adapter);
      printKeptRecords(adapter, "after the power cycle");
      if (h) {
        // The encoder comes back from the power cycle at its own defaults
        // (the chip's POST); the next mode set gives it the stored settings
        // again.
        printTvEncoder("after the power cycle");
        printf("tv: set mode 640x480 status %s\n", errorText(setTvMode(h)).c_str());
        printTvEncoder("after the mode set");
        ztplat::dxgkCloseAdapter(h);
      }
    }
    if (st >= 0) {
      stop = ztplat::dxgkStopAdapter(adapter);
      printf("stop: status %s\n", statusText(stop).c_str());
    }
  }
  ztplat::dxgkRemoveAdapter(adapter);
  ztplat::dxgkUnloadDriver();

  std::ifstream in(ztplat::sandboxMapPath(traceFile), std::ios::binary);
  if (!in) {
    printf("trace: no trace log at %s\n", traceFile.c_str());
    return st >= 0 ? 0 : 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string trace = traceLines(text.str());
  printf("trace (%s):\n%s", traceFile.c_str(), trace.c_str());
  if (!trace.empty() && trace.back() != '\n') printf("\n");
  printTraceSummary(trace);
  return st >= 0 ? 0 : 1;
}

}  // namespace ztsim
