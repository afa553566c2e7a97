// ztsim display: loads the kernel driver through the graphics-kernel
// stand-in, starts the default adapter and prints its display outputs: for
// each output the board has, what the driver's detection found (the
// monitor's class and its EDID decoded: maker code, product, name and
// preferred timing), the outputs the driver chose at boot, and the child
// devices the graphics kernel learnt from the driver at start (--modes: and
// each output's mode list). With --plug OUTPUT or --unplug OUTPUT the output
// starts the other way, then a monitor is attached to or taken from it: the
// chip raises the port's hot-plug interrupt, the virtual clock runs past the
// driver's hot-plug delay (an analogue output, which has no hot-plug line:
// the driver's polling thread, switched on in the registry, sees it), and
// what the graphics kernel was told and learnt is printed. The last line is
// the verdict.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter_control.h"
#include "display_modes.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"
#include "ztsim.h"

namespace ztsim {
namespace {

constexpr size_t kEdidBlock = 128;

// By the driver's numbering of its sixteen output records.
const struct {
  uint32_t bit;
  const char* name;
} kNames[] = {{0x4, "TV"},     {0x8, "HDTV"},   {0x1000, "HDMI1"}, {0x2000, "HDMI2"}, {0x200, "HDMI3"},
                {0x4000, "HDMI4"}, {0x2, "LCD"},  {0x100, "LCD2"},   {0x1, "CRT"},      {0x40, "CRT2"},
                {0x20, "DVI"},   {0x10, "DVI2"},  {0x400, "DVI3"},   {0x800, "DVI4"},   {0x8000, "DP5"},
                {0x10000, "DP6"}};

const char* outputName(uint32_t bit) {
  for (const auto& n : kNames)
    if (n.bit == bit) return n.name;
  return "?";
}

size_t recordIndex(uint32_t bit) {
  for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i)
    if (kNames[i].bit == bit) return i;
  return 0;
}

std::string monitorClass(uint32_t type) {
  static const struct {
    uint32_t bit;
    const char* name;
  } kClasses[] = {{0x1, "analogue"}, {0x2, "TV"},   {0x4, "HDTV"},        {0x8, "panel"},
                  {0x10, "DVI"},     {0x20, "HDMI"}, {0x40, "DisplayPort"}};
  std::string out;
  for (const auto& c : kClasses) {
    if (!(type & c.bit)) continue;
    if (!out.empty()) out += "+";
    out += c.name;
  }
  return out.empty() ? "none" : out;
}

// One EDID decoded on one line, or why it cannot be read.
std::string decodeEdid(const uint8_t* edid, size_t length) {
  static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  char text[256];
  if (length < kEdidBlock || length % kEdidBlock) {
    snprintf(text, sizeof(text), "refused: %zu bytes is not a whole number of 128-byte blocks", length);
    return text;
  }
  if (std::memcmp(edid, kHeader, sizeof(kHeader)) != 0) return "refused: the block does not begin with the EDID header";
  unsigned sum = 0;
  for (size_t i = 0; i < kEdidBlock; ++i) sum += edid[i];
  if (sum % 256) {
    snprintf(text, sizeof(text), "refused: the base block's checksum is off by 0x%02x", sum % 256);
    return text;
  }
  const unsigned maker = edid[8] << 8 | edid[9];
  const char code[4] = {static_cast<char>('@' + ((maker >> 10) & 0x1F)), static_cast<char>('@' + ((maker >> 5) & 0x1F)),
                        static_cast<char>('@' + (maker & 0x1F)), 0};
  const unsigned product = edid[10] | edid[11] << 8;
  std::string name;
  for (size_t offset : {54u, 72u, 90u, 108u}) {
    const uint8_t* d = edid + offset;
    if (d[0] || d[1] || d[2] || d[3] != 0xFC) continue;
    for (size_t i = 5; i < 18 && d[i] != 0x0A; ++i) name.push_back(d[i] >= 0x20 && d[i] < 0x7F ? static_cast<char>(d[i]) : '?');
    while (!name.empty() && name.back() == ' ') name.pop_back();
    break;
  }
  std::string timing = "none";
  const uint8_t* t = edid + 54;
  const unsigned clock10k = t[0] | t[1] << 8;
  if (clock10k) {
    const unsigned hActive = t[2] | (t[4] >> 4) << 8, hBlank = t[3] | (t[4] & 0xF) << 8;
    const unsigned vActive = t[5] | (t[7] >> 4) << 8, vBlank = t[6] | (t[7] & 0xF) << 8;
    const unsigned long long total = static_cast<unsigned long long>(hActive + hBlank) * (vActive + vBlank);
    const unsigned long long hundredths = total ? clock10k * 1000000ull / total : 0;  // Hz x 100
    snprintf(text, sizeof(text), "%ux%u at %llu.%02llu Hz (pixel clock %u.%02u MHz)", hActive, vActive,
             hundredths / 100, hundredths % 100, clock10k / 100, clock10k % 100);
    timing = text;
  }
  snprintf(text, sizeof(text), "maker %s, product 0x%04x, name \"%s\", preferred %s, %zu extension block%s", code,
           product, name.c_str(), timing.c_str(), length / kEdidBlock - 1, length / kEdidBlock == 2 ? "" : "s");
  return text;
}

const char* technologyName(int technology) {
  switch (technology) {
    case D3DKMDT_VOT_HD15: return "HD15";
    case D3DKMDT_VOT_SVIDEO: return "S-video";
    case D3DKMDT_VOT_COMPONENT_VIDEO: return "component";
    case D3DKMDT_VOT_DVI: return "DVI";
    case D3DKMDT_VOT_HDMI: return "HDMI";
    case D3DKMDT_VOT_INTERNAL: return "internal";
    default: return "other";
  }
}

const char* hpdName(int awareness) {
  switch (awareness) {
    case HpdAwarenessAlwaysConnected: return "always connected";
    case HpdAwarenessNone: return "none";
    case HpdAwarenessPolled: return "polled";
    case HpdAwarenessInterruptible: return "interruptible";
    default: return "uninitialised";
  }
}

// The outputs as the driver's detection left them.
void printOutputs(const AdapterContext* c) {
  printf("outputs (supported 0x%05x, connected 0x%05x):\n", c->supportedDeviceMask, c->connectedDevices);
  for (uint32_t bit = 1; bit <= 0x10000; bit <<= 1) {
    if (!(c->supportedDeviceMask & bit)) continue;
    const DeviceContext& d = c->deviceContexts[recordIndex(bit)];
    const bool connected = (c->connectedDevices & bit) != 0;
    printf("  %-5s 0x%05x: %s, monitor %s (0x%x), %s\n", outputName(bit), bit,
           connected ? "connected" : "not connected", monitorClass(d.monitorType).c_str(), d.monitorType,
           (c->initialisedDevices & bit) ? "set up" : "not set up");
    if (d.edidValid) {
      const size_t length = d.edid[126] ? 2 * kEdidBlock : kEdidBlock;
      printf("        EDID: %s\n", decodeEdid(d.edid, length).c_str());
    } else if (connected) {
      printf("        EDID: none read\n");
    }
  }
  printf("boot: lit 0x%05x, active 0x%05x, current 0x%05x, primary 0x%05x, default 0x%05x\n", c->litDevices,
         c->activeDevices, c->currentDevices, c->primaryDevices, c->defaultPrimaryDevice);
}

// What the graphics kernel learnt: true when it learnt the children.
bool printChildren(ztplat::DxgkAdapter* adapter) {
  const NTSTATUS relations = ztplat::dxgkChildRelationsStatus(adapter);
  const std::vector<ztplat::DxgkChildDevice> children = ztplat::dxgkChildDevices(adapter);
  printf("child devices: QueryChildRelations status %s, %zu of %lu children\n", statusText(relations).c_str(),
         children.size(), static_cast<unsigned long>(ztplat::dxgkChildCount(adapter)));
  for (const ztplat::DxgkChildDevice& child : children) {
    const DXGK_CHILD_DESCRIPTOR& d = child.descriptor;
    if (d.ChildDeviceType == TypeVideoOutput) {
      const DXGK_VIDEO_OUTPUT_CAPABILITIES& v = d.ChildCapabilities.Type.VideoOutput;
      printf("  child 0x%05lx: video output, %s, hot plug %s, ACPI 0x%lx%s: status %s, %s\n",
             static_cast<unsigned long>(d.ChildUid), technologyName(v.InterfaceTechnology),
             hpdName(d.ChildCapabilities.HpdAwareness), static_cast<unsigned long>(d.AcpiUid),
             v.SupportsSdtvModes ? ", SDTV modes" : "", statusText(child.statusQuery).c_str(),
             child.connected ? "connected" : "not connected");
    } else {
      printf("  child 0x%05lx: other device, ACPI 0x%lx\n", static_cast<unsigned long>(d.ChildUid),
             static_cast<unsigned long>(d.AcpiUid));
    }
    if (child.connected && child.descriptorQuery < 0) {
      printf("        EDID: status %s\n", statusText(child.descriptorQuery).c_str());
    } else if (!child.edid.empty()) {
      printf("        EDID: %s\n", decodeEdid(child.edid.data(), child.edid.size()).c_str());
    }
    if (child.edidRefused)
      printf("        EDID: block %zu refused, its bytes do not sum to 0\n", child.edid.size() / 128);
  }
  return relations >= 0;
}

uint32_t outputBit(const char* name) {
  for (const auto& n : kNames)
    if (std::strcmp(n.name, name) == 0) return n.bit;
  return 0;
}

// What the graphics kernel was told since `before` and learnt; true when it
// was told of the change.
bool printIndications(ztplat::DxgkAdapter* adapter, size_t before, uint32_t bit, bool plug) {
  const std::vector<DXGK_CHILD_STATUS> log = ztplat::dxgkChildStatusLog(adapter);
  bool told = false;
  for (size_t i = before; i < log.size(); ++i) {
    if (log[i].Type != StatusConnection) continue;
    printf("  indicated: child 0x%05lx %s\n", static_cast<unsigned long>(log[i].ChildUid),
           log[i].HotPlug.Connected ? "connected" : "not connected");
    told |= log[i].ChildUid == bit && (log[i].HotPlug.Connected != FALSE) == plug;
  }
  if (!told) printf("  the graphics kernel was not told of %s\n", outputName(bit));
  return told;
}

// An analogue output has no hot-plug line: the driver's polling thread looks
// at CRT and CRT2 in turn every 500 ms, so the clock runs two turns.
bool pollPlug(ztplat::DxgkAdapter* adapter, const AdapterContext* c, uint32_t bit, bool plug) {
  const char* name = outputName(bit);
  if (!c->pollingThreadRunning) {
    printf("hot plug: %s has no hot-plug interrupt and the driver polls no output\n", name);
    return false;
  }
  const size_t before = ztplat::dxgkChildStatusLog(adapter).size();
  // The graphics kernel's worker reads the EDID of a child that became
  // connected before the thread's next turn.
  for (int tick = 0; tick < 4; ++tick) {
    ztplat::ntosAdvanceClock(500);
    ztplat::ntosWaitSystemThreadsIdle();
    ztplat::dxgkProcessChildIndications(adapter);
  }
  printf("hot plug: monitor %s %s (polled, connected now 0x%05x)\n", plug ? "attached to" : "taken from", name,
         c->connectedDevices);
  return printIndications(adapter, before, bit, plug);
}

// The EDID the board gives an output's monitor.
std::vector<uint8_t> edidOf(uint32_t bit) {
  for (const ztplat::BiosOutput& o : ztplat::biosBoard().outputs)
    if (o.device == bit) return o.edid;
  return {};
}

// Attaches or removes the monitor of one output on the chip's connector,
// whose hot-plug line raises the interrupt, and runs the virtual clock past
// the driver's delay (a connector without a line: past two polling turns);
// true when the graphics kernel learnt the change.
bool hotPlug(ztplat::DxgkAdapter* adapter, const AdapterContext* c, uint32_t bit, bool plug) {
  const char* name = outputName(bit);
  ztplat::ZtAdapter* hw = ztplat::dxgkAdapterHardware(adapter);
  const uint32_t interrupt = ztplat::adapterConnectorHotPlugLine(hw, bit);
  if (!interrupt) {
    if (plug) {
      const std::vector<uint8_t> edid = edidOf(bit);
      ztplat::adapterPlugMonitor(hw, bit, edid.data(), static_cast<uint32_t>(edid.size()));
    } else {
      ztplat::adapterUnplugMonitor(hw, bit);
    }
    return pollPlug(adapter, c, bit, plug);
  }
  // The chip's interrupts go on with the first submission: the graphics
  // kernel's first work, a fill of the first page of local memory.
  DXGKARG_BUILDPAGINGBUFFER fill{};
  fill.Operation = DXGK_OPERATION_FILL;
  fill.Fill.FillSize = 0x1000;
  fill.Fill.Destination.SegmentId = 1;
  const NTSTATUS filled = ztplat::dxgkRunPagingOperation(adapter, &fill);
  if (filled < 0) {
    printf("hot plug: the first submission failed, status %s\n", statusText(filled).c_str());
    return false;
  }
  const size_t before = ztplat::dxgkChildStatusLog(adapter).size();
  // The chip's connector latches its hot-plug line.
  if (plug) {
    const std::vector<uint8_t> edid = edidOf(bit);
    ztplat::adapterPlugMonitor(hw, bit, edid.data(), static_cast<uint32_t>(edid.size()));
  } else {
    ztplat::adapterUnplugMonitor(hw, bit);
  }
  ztplat::ntosRunDpcs();
  ztplat::ntosAdvanceClock(1500);  // past the hot-plug delay and the utility notification
  ztplat::ntosRunDpcs();
  ztplat::dxgkProcessChildIndications(adapter);
  printf("hot plug: monitor %s %s (interrupt 0x%08x, connected now 0x%05x)\n", plug ? "attached to" : "taken from",
         name, interrupt, c->connectedDevices);
  return printIndications(adapter, before, bit, plug);
}

}  // namespace

int cmdDisplay(int argc, char** argv) {
  bool plug = false;
  uint32_t plugBit = 0;
  const char* plugName = nullptr;
  bool modes = false;
  uint32_t setW = 0, setH = 0, setHz = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--modes") == 0) {
      modes = true;
      continue;
    }
    if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc && !setW) {
      int used = 0, usedHz = 0;
      const char* text = argv[i + 1];
      int n = std::sscanf(text, "%5ux%5u%n@%3u%n", &setW, &setH, &used, &setHz, &usedHz);
      if (n == 3) used = usedHz;
      if (n < 2 || text[used] != '\0' || !setW || !setH || setW > 16384 || setH > 16384 || (n == 3 && !setHz)) {
        fprintf(stderr, "display: --set takes WxH or WxH@Hz, not %s\n", argv[i + 1]);
        return 2;
      }
      ++i;
      continue;
    }
    const bool plugArg = std::strcmp(argv[i], "--plug") == 0 || std::strcmp(argv[i], "--unplug") == 0;
    if (!plugArg || plugBit || i + 1 >= argc) {
      fprintf(stderr, "display: usage: ztsim display [--modes] [--set WxH[@Hz]] [--plug OUTPUT | --unplug OUTPUT]\n");
      return 2;
    }
    plug = std::strcmp(argv[i], "--plug") == 0;
    plugName = argv[i + 1];
    plugBit = outputBit(plugName);
    if (!plugBit) {
      fprintf(stderr, "display: unknown output %s\n", argv[i + 1]);
      return 2;
    }
    ++i;
  }
  ztplat::regEnsureLoaded();
  ztplat::biosResetBoard();
  if (plugBit) {
    ztplat::BiosOutput* output = nullptr;
    for (ztplat::BiosOutput& o : ztplat::biosBoard().outputs)
      if (o.device == plugBit) output = &o;
    if (!output) {
      fprintf(stderr, "display: the board has no %s output\n", plugName);
      return 2;
    }
    // The output starts the other way; a monitor plugged in brings an EDID.
    output->connected = !plug;
    if (plug && output->edid.empty()) output->edid = ztplat::biosMakeEdid(1920, 1080, 60, true);
  }
  std::vector<std::string> failed;
  NTSTATUS st = ztplat::dxgkLoadDriver("libZtKmd.so");
  if (st < 0) {
    printf("load: libZtKmd.so, status %s\n", statusText(st).c_str());
    printf("ztsim display: failed (load)\n");
    return 1;
  }
  ztplat::DxgkAdapter* adapter = nullptr;
  st = ztplat::dxgkAddAdapter(nullptr, &adapter);
  if (st < 0) {
    printf("add: status %s\n", statusText(st).c_str());
    ztplat::dxgkUnloadDriver();
    printf("ztsim display: failed (add)\n");
    return 1;
  }
  // The analogue outputs have no hot-plug line: their changes are seen by
  // the driver's polling thread, which the registry switches on.
  if (plugBit == 0x1 || plugBit == 0x40)
    ztplat::regSetDword(ztplat::dxgkRegistryPath(adapter), "ZTGDW_DEVICE_POLLING_SUPPORT", 1);
  st = ztplat::dxgkStartAdapter(adapter);
  printf("start: status %s, %lu video present sources, %lu children\n", statusText(st).c_str(),
         static_cast<unsigned long>(ztplat::dxgkSourceCount(adapter)),
         static_cast<unsigned long>(ztplat::dxgkChildCount(adapter)));
  if (st >= 0) {
    printOutputs(static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(adapter)));
    if (modes) printDisplayModes(static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(adapter)));
    if ((modes || setW) && !printSourceModes(adapter)) failed.push_back("source modes");
    if (setW && !setSourceMode(adapter, setW, setH, setHz)) failed.push_back("set mode");
    if (!printChildren(adapter)) failed.push_back("child devices");
    if (plugBit) {
      const auto* c = static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(adapter));
      if (!hotPlug(adapter, c, plugBit, plug)) failed.push_back("hot plug");
      if (!printChildren(adapter)) failed.push_back("child devices");
      bool learnt = false;
      for (const ztplat::DxgkChildDevice& child : ztplat::dxgkChildDevices(adapter))
        learnt |= child.descriptor.ChildUid == plugBit && child.connected == plug && (!plug || !child.edid.empty());
      if (!learnt && (failed.empty() || failed.back() != "hot plug")) failed.push_back("hot plug");
    }
    const NTSTATUS stop = ztplat::dxgkStopAdapter(adapter);
    if (stop < 0) {
      printf("stop: status %s\n", statusText(stop).c_str());
      failed.push_back("stop");
    }
  } else {
    failed.push_back("start");
  }
  ztplat::dxgkRemoveAdapter(adapter);
  ztplat::dxgkUnloadDriver();
  if (failed.empty()) {
    printf("ztsim display: succeeded\n");
    return 0;
  }
  std::string steps;
  for (const std::string& f : failed) steps += (steps.empty() ? "" : ", ") + f;
  printf("ztsim display: failed (%s)\n", steps.c_str());
  return 1;
}

}  // namespace ztsim
