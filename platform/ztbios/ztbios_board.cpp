// The virtual board of the video-BIOS library stand-in and its control
// interface: default board, device numbering, timings and EDID synthesis.
#include <cstring>

#include "adapter_control.h"
#include "ztbios_state.h"

namespace ztplat::bios {

namespace {

CBiosModeEntry mode(uint32_t w, uint32_t h, uint32_t hz, uint32_t devices, uint32_t preferred = 0) {
  CBiosModeEntry m{};
  m.Size = sizeof(CBiosModeEntry);
  m.Width = w;
  m.Height = h;
  m.Refresh = hz * 100;
  m.Scan = 1;
  m.Devices = devices;
  m.ColorFormats = 0x7;  // 8, 16 and 32 bits per pixel
  // 0x1 4:3, 0x2 16:9, 0 any other ratio.
  m.Aspect = (w * 3 == h * 4) ? 0x1 : (w * 9 == h * 16) ? 0x2 : 0;
  m.Preferred = preferred;
  return m;
}

// Device bits in library device-number order.
constexpr uint32_t kDeviceByNumber[16] = {
    CBIOS_DEVICE_CRT,   CBIOS_DEVICE_DVI,   CBIOS_DEVICE_LCD,   CBIOS_DEVICE_CRT2,
    CBIOS_DEVICE_DVI2,  CBIOS_DEVICE_TV,    CBIOS_DEVICE_HDTV,  CBIOS_DEVICE_LCD2,
    CBIOS_DEVICE_HDMI3, CBIOS_DEVICE_DVI3,  CBIOS_DEVICE_DVI4,  CBIOS_DEVICE_HDMI1,
    CBIOS_DEVICE_HDMI2, CBIOS_DEVICE_HDMI4, CBIOS_DEVICE_DP5,   CBIOS_DEVICE_DP6};

// The connector kind of an output bit.
uint32_t connectorKind(uint32_t device) {
  if (device & (CBIOS_DEVICE_CRT | CBIOS_DEVICE_CRT2)) return kAdapterConnectorCrt;
  if (device & (CBIOS_DEVICE_LCD | CBIOS_DEVICE_LCD2)) return kAdapterConnectorLcd;
  if (device & (CBIOS_DEVICE_TV | CBIOS_DEVICE_HDTV)) return kAdapterConnectorTv;
  if (device & (CBIOS_DEVICE_HDMI1 | CBIOS_DEVICE_HDMI2 | CBIOS_DEVICE_HDMI3 | CBIOS_DEVICE_HDMI4))
    return kAdapterConnectorHdmi;
  if (device & (CBIOS_DEVICE_DP5 | CBIOS_DEVICE_DP6)) return kAdapterConnectorDisplayPort;
  return kAdapterConnectorDvi;
}

void wireOutput(ZtAdapter* chip, const BiosOutput& o) {
  adapterSetConnector(chip, o.device, connectorKind(o.device), o.hpdPort);
  if (o.connected)
    adapterPowerOnMonitor(chip, o.device, o.edid.data(), static_cast<uint32_t>(o.edid.size()));
  else
    adapterPowerOffMonitor(chip, o.device);
}

// Brings the chip's connector of an output up to the output's record when
// the board changed it since it was last wired; a monitor plugged or
// unplugged on the chip alone stays as it is.
void followBoard(State& s, const BiosOutput& o) {
  if (s.board.chip != s.wiredChip) return;  // a chip the caller wired itself
  for (BiosOutput& w : s.wired)
    if (w.device == o.device) {
      if (w.connected == o.connected && w.hpdPort == o.hpdPort && w.edid == o.edid) return;
      wireOutput(s.board.chip, o);
      w.connected = o.connected;
      w.hpdPort = o.hpdPort;
      w.edid = o.edid;
      return;
    }
  wireOutput(s.board.chip, o);
  BiosOutput w;
  w.device = o.device;
  w.connected = o.connected;
  w.hpdPort = o.hpdPort;
  w.edid = o.edid;
  s.wired.push_back(std::move(w));
}

}  // namespace

bool monitorSensed(State& s, const BiosOutput& o) {
  if (!s.board.chip) return o.connected;
  followBoard(s, o);
  return adapterMonitorSensed(s.board.chip, o.device);
}

std::vector<uint8_t> monitorEdid(State& s, const BiosOutput& o) {
  if (!s.board.chip) return o.edid;
  followBoard(s, o);
  // The base block and one extension, as far as the monitor answers.
  std::vector<uint8_t> edid(256);
  edid.resize(adapterDdcRead(s.board.chip, o.device, 0, edid.data(), 256));
  return edid;
}

State& state() {
  static State* s = [] {
    auto* st = new State;
    resetBoardLocked(*st);
    return st;
  }();
  return *s;
}

void resetBoardLocked(State& s) {
  s.board = BiosBoard{};
  BiosBoard& b = s.board;
  b.clocks = {{CBIOS_CLOCK_MCLK, 4000000}, {CBIOS_CLOCK_ECLK, 2500000}, {CBIOS_CLOCK_ICLK, 2500000}};

  BiosOutput crt;
  crt.device = CBIOS_DEVICE_CRT;
  crt.connected = true;
  crt.edid = biosMakeEdid(1280, 1024, 60, false);
  crt.monitorType = 1;
  crt.i2cPort = 0x26;
  crt.nativeWidth = 1280;
  crt.nativeHeight = 1024;
  for (uint32_t hz : {60u, 75u}) {
    crt.modes.push_back(mode(640, 480, hz, CBIOS_DEVICE_CRT));
    crt.modes.push_back(mode(800, 600, hz, CBIOS_DEVICE_CRT));
    crt.modes.push_back(mode(1024, 768, hz, CBIOS_DEVICE_CRT));
    crt.modes.push_back(mode(1280, 1024, hz, CBIOS_DEVICE_CRT, hz == 60));
  }

  BiosOutput dvi;
  dvi.device = CBIOS_DEVICE_DVI;
  dvi.connected = true;
  dvi.edid = biosMakeEdid(1920, 1080, 60, true);
  dvi.monitorType = 16;
  dvi.i2cPort = 0x2C;
  dvi.hpdPort = 1;
  dvi.nativeWidth = 1920;
  dvi.nativeHeight = 1080;
  dvi.splitResult = 1;
  for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 720u}, {1280u, 1024u},
                      {1920u, 1080u}})
    dvi.modes.push_back(mode(w, h, 60, CBIOS_DEVICE_DVI, w == 1920));

  BiosOutput hdmi;
  hdmi.device = CBIOS_DEVICE_HDMI1;
  hdmi.attributeWord4 = 1;  // the first HDMI engine
  hdmi.connected = false;
  hdmi.monitorType = 32;
  hdmi.attributes = 1;
  hdmi.i2cPort = 0x2A;
  hdmi.hpdPort = 3;  // HPD port numbers are 0, 1, 3, 4, 8 and 9
  hdmi.hdmiSignal = 1;
  hdmi.modes.push_back(mode(640, 480, 60, CBIOS_DEVICE_HDMI1));
  hdmi.modes.push_back(mode(1280, 720, 60, CBIOS_DEVICE_HDMI1));
  hdmi.modes.push_back(mode(1920, 1080, 60, CBIOS_DEVICE_HDMI1, 1));

  for (BiosOutput* o : {&crt, &dvi, &hdmi}) {
    o->format.Size = sizeof(CBiosCurrentFormatAttrib);
    o->format.PixelClock = 1485000;
    o->format.CeaVic = o->device == CBIOS_DEVICE_HDMI1 ? 16 : 0;
    for (CBiosModeEntry m : o->modes) {
      bool merged = false;
      for (CBiosModeEntry& a : b.adapterModes)
        if (a.Width == m.Width && a.Height == m.Height && a.Refresh == m.Refresh) {
          a.Devices |= m.Devices;
          merged = true;
        }
      if (!merged) {
        m.Preferred = 0;
        b.adapterModes.push_back(m);
      }
    }
  }
  b.outputs = {crt, dvi, hdmi};

  s.registers.clear();
  s.removed.clear();
  s.log.clear();
  s.callbacksSet = false;
  s.callbacks = CBiosCallbacks{};
  s.extensions.clear();
  s.installedEdid.clear();
  s.lastSyncMode = 0xFFFFFFFFu;
  for (int i = 0; i < 3; ++i) {
    s.linebufferSharing[i] = false;
    s.screenOn[i] = true;
    s.setModeValid[i] = false;
  }
  s.lastI2CWrite.clear();
  s.hpdEnabled = false;
  s.pwmDuty = 0xFFFFFFFFu;
  s.voltageStep = b.voltageInfo[3];
  s.lastStrapList.clear();
  s.panelRefresh = 60;
  s.wiredChip = nullptr;
  s.wired.clear();
}

bool enter(State& s, const char* name, uint32_t arg0, uint32_t arg1) {
  s.log.push_back(BiosCall{name, arg0, arg1});
  return s.removed.count(name) != 0;
}

Extension* findExtension(State& s, const void* extension) {
  auto it = s.extensions.find(extension);
  return it == s.extensions.end() ? nullptr : &it->second;
}

BiosOutput* outputOf(State& s, uint32_t device) {
  for (BiosOutput& o : s.board.outputs)
    if (o.device == device) return &o;
  return nullptr;
}

uint32_t deviceFromNumber(uint32_t number) { return number < 16 ? kDeviceByNumber[number] : 0; }

uint32_t numberFromDevice(uint32_t device) {
  for (uint32_t i = 0; i < 16; ++i)
    if (kDeviceByNumber[i] == device) return i;
  return 0xFFFFFFFFu;
}

// Reduced-blanking timing: 160 pixels of horizontal blanking (48 front porch,
// 32 sync), 35 lines of vertical blanking (3 front porch, 5 sync), positive
// horizontal and negative vertical sync. Pixel clock in units of 100 Hz.
void computeTiming(uint32_t width, uint32_t height, uint32_t refresh100, CBiosTiming* t) {
  std::memset(t, 0, sizeof(*t));
  t->Size = sizeof(CBiosTiming);
  uint32_t htotal = width + 160, vtotal = height + 35;
  t->HActive = t->HDisplay = static_cast<uint16_t>(width);
  t->VActive = t->VDisplay = static_cast<uint16_t>(height);
  t->Refresh = refresh100;
  t->PixelClock = static_cast<uint32_t>(uint64_t{htotal} * vtotal * refresh100 / 10000);
  t->Flags = 0x80;
  t->HTotal = static_cast<uint16_t>(htotal);
  t->HBlankStart = static_cast<uint16_t>(width);
  t->HBlankEnd = static_cast<uint16_t>(htotal);
  t->HSyncStart = static_cast<uint16_t>(width + 48);
  t->HSyncEnd = static_cast<uint16_t>(width + 80);
  t->VTotal = static_cast<uint16_t>(vtotal);
  t->VBlankStart = static_cast<uint16_t>(height);
  t->VBlankEnd = static_cast<uint16_t>(vtotal);
  t->VSyncStart = static_cast<uint16_t>(height + 3);
  t->VSyncEnd = static_cast<uint16_t>(height + 8);
}

}  // namespace ztplat::bios

namespace ztplat {

using namespace bios;

void biosResetBoard() {
  State& s = state();
  std::lock_guard g(s.lock);
  resetBoardLocked(s);
}

BiosBoard& biosBoard() { return state().board; }

void biosWireChip(ZtAdapter* chip) {
  if (!chip) return;
  State& s = state();
  std::lock_guard g(s.lock);
  for (const BiosOutput& o : s.board.outputs) wireOutput(chip, o);
  if (s.board.chip) return;
  s.board.chip = chip;
  s.wiredChip = chip;
  s.wired = s.board.outputs;
}

void biosUnwireChip(ZtAdapter* chip) {
  State& s = state();
  std::lock_guard g(s.lock);
  if (!chip || s.board.chip != chip) return;
  s.board.chip = nullptr;
  s.wiredChip = nullptr;
  s.wired.clear();
}

BiosOutput* biosOutput(uint32_t device) {
  State& s = state();
  std::lock_guard g(s.lock);
  return outputOf(s, device);
}

void biosRemoveFunction(std::string_view name) {
  State& s = state();
  std::lock_guard g(s.lock);
  s.removed.insert(std::string(name));
}

void biosRestoreFunctions() {
  State& s = state();
  std::lock_guard g(s.lock);
  s.removed.clear();
}

const std::vector<BiosCall>& biosCallLog() { return state().log; }

void biosClearCallLog() {
  State& s = state();
  std::lock_guard g(s.lock);
  s.log.clear();
}

size_t biosCallCount(std::string_view name) {
  State& s = state();
  std::lock_guard g(s.lock);
  size_t n = 0;
  for (const BiosCall& c : s.log) n += c.name == name;
  return n;
}

uint8_t biosRegister(uint8_t type, uint8_t index) {
  State& s = state();
  std::lock_guard g(s.lock);
  auto it = s.registers.find(static_cast<uint16_t>(type << 8 | index));
  return it == s.registers.end() ? 0 : it->second;
}

void biosSetRegister(uint8_t type, uint8_t index, uint8_t value) {
  State& s = state();
  std::lock_guard g(s.lock);
  s.registers[static_cast<uint16_t>(type << 8 | index)] = value;
}

const CBiosCallbacks* biosInstalledCallbacks() {
  State& s = state();
  return s.callbacksSet ? &s.callbacks : nullptr;
}

const CBiosInitParams* biosInitParams(const void* extension) {
  State& s = state();
  std::lock_guard g(s.lock);
  Extension* e = findExtension(s, extension);
  return e ? &e->params : nullptr;
}

std::vector<uint8_t> biosInstalledEdid(uint32_t device, uint32_t channel) {
  State& s = state();
  std::lock_guard g(s.lock);
  auto it = s.installedEdid.find(uint64_t{device} << 8 | channel);
  return it == s.installedEdid.end() ? std::vector<uint8_t>{} : it->second;
}

uint32_t biosLastSyncMode() { return state().lastSyncMode; }
bool biosLinebufferSharing(uint32_t iga) { return iga < 3 && state().linebufferSharing[iga]; }
bool biosIgaScreenOn(uint32_t iga) { return iga < 3 && state().screenOn[iga]; }
const CBiosSetModeParams* biosLastSetMode(uint32_t iga) {
  State& s = state();
  return iga < 3 && s.setModeValid[iga] ? &s.lastSetMode[iga] : nullptr;
}
std::vector<uint8_t> biosLastI2CWrite() { return state().lastI2CWrite; }
bool biosHpdEnabled() { return state().hpdEnabled; }
uint32_t biosPwmDuty() { return state().pwmDuty; }
uint32_t biosVoltageStep() { return state().voltageStep; }
size_t biosLiveExtensions() { return state().extensions.size(); }
std::vector<uint8_t> biosLastStrapList() {
  State& s = state();
  std::lock_guard g(s.lock);
  return s.lastStrapList;
}

std::vector<uint8_t> biosMakeEdid(uint32_t width, uint32_t height, uint32_t refreshHz, bool digital) {
  std::vector<uint8_t> e(128, 0);
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(e.data(), header, 8);
  // Manufacturer "ZTM": three 5-bit letters, big-endian.
  uint16_t id = static_cast<uint16_t>(('Z' - '@') << 10 | ('T' - '@') << 5 | ('M' - '@'));
  e[8] = static_cast<uint8_t>(id >> 8);
  e[9] = static_cast<uint8_t>(id);
  e[10] = static_cast<uint8_t>(width);
  e[11] = static_cast<uint8_t>(height);
  e[12] = 1;
  e[16] = 1;   // week
  e[17] = 20;  // year 2010
  e[18] = 1;
  e[19] = 3;
  e[20] = digital ? 0x80 : 0x0E;
  e[21] = static_cast<uint8_t>(width / 40);
  e[22] = static_cast<uint8_t>(height / 40);
  e[23] = 120;  // gamma 2.2
  e[24] = 0x0A;
  e[35] = 0x21;  // 640x480@60, 800x600@60
  e[36] = 0x08;  // 1024x768@60
  for (int i = 38; i < 54; i += 2) e[i] = e[i + 1] = 0x01;
  // Detailed timing descriptor of the preferred mode.
  CBiosTiming t;
  computeTiming(width, height, refreshHz * 100, &t);
  uint32_t clock10k = t.PixelClock / 100;  // units of 10 kHz
  uint32_t hblank = t.HTotal - width, vblank = t.VTotal - height;
  uint32_t hfp = 48, hsw = 32, vfp = 3, vsw = 5;
  uint8_t* d = &e[54];
  d[0] = static_cast<uint8_t>(clock10k);
  d[1] = static_cast<uint8_t>(clock10k >> 8);
  d[2] = static_cast<uint8_t>(width);
  d[3] = static_cast<uint8_t>(hblank);
  d[4] = static_cast<uint8_t>((width >> 8) << 4 | (hblank >> 8));
  d[5] = static_cast<uint8_t>(height);
  d[6] = static_cast<uint8_t>(vblank);
  d[7] = static_cast<uint8_t>((height >> 8) << 4 | (vblank >> 8));
  d[8] = static_cast<uint8_t>(hfp);
  d[9] = static_cast<uint8_t>(hsw);
  d[10] = static_cast<uint8_t>(vfp << 4 | vsw);
  d[11] = 0;
  d[17] = 0x1A;
  // Monitor name descriptor.
  uint8_t* n = &e[72];
  n[3] = 0xFC;
  const char name[] = "ZT MONITOR\n  ";
  std::memcpy(n + 5, name, 13);
  // Range limits descriptor.
  uint8_t* r = &e[90];
  r[3] = 0xFD;
  r[5] = 50;
  r[6] = 76;
  r[7] = 30;
  r[8] = 82;
  r[9] = static_cast<uint8_t>(clock10k / 1000 + 1);
  r[10] = 0;
  r[11] = 0x0A;
  for (int i = 12; i < 18; ++i) r[i] = 0x20;
  // Dummy descriptor.
  e[111] = 0x10;
  uint8_t sum = 0;
  for (int i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + e[i]);
  e[127] = static_cast<uint8_t>(0x100 - sum);
  return e;
}

}  // namespace ztplat
