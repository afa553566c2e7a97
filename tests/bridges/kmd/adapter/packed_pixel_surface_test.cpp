// The packed-pixel surface of a committed source on a started adapter: the
// monitor query's answers (by size key) through the driver's I/O request
// path, turned to the rotation, become the source's display buffer, pitch
// and conversion record, and the share buffer's block and the log show
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/monitor_config.h"
#include "adapter/packed_pixel_surface.h"
#include "adapter/trace_log.h"
#include "adapter/ztgm_os.h"
#include "adapter/vidpn_commit.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

std::string g_printed;
void Collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
}
const ZtgmWppController g_controller = {Collect, nullptr, 0xFFFFFFFFu, 255};

// The monitor's modes, by size key: the answer words the query should
// give (signal kind, direction, composition, part order, channel-first
// information); the fixture writes them into the monitor configuration
// as the modes of the CRT's monitor.
struct Answer {
  uint32_t key;
  uint32_t words[5];
};
std::vector<Answer> g_answers;

// Input channel positions (x << 16 | y) that give a mode's part order and
// channel-first information.
void PositionsFor(const Answer& a, uint32_t* pos) {
  if (a.words[3] == 0x000A0009 && a.words[4] == 1) {
    // Tiled: channels 0 and 1 in column 0 (0 below 1), 2 and 3 in column 1.
    const uint32_t tiled[4] = {0x00000001, 0x00000000, 0x00010000, 0x00010001};
    std::memcpy(pos, tiled, sizeof(tiled));
    return;
  }
  ASSERT_EQ(a.words[3], 0u);
  ASSERT_EQ(a.words[4], 0u);
  const uint32_t plain[4] = {0x00000000, 0x00010000, 0x00020000, 0x00030000};
  std::memcpy(pos, plain, sizeof(plain));
}

class PackedPixelSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ZtgmWppStart();
    ZtgmWppAttachController(&g_controller);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    // The share buffer's mapping is not made by the adapter's start: the
    // fixture gives it one of the size the user-mode driver maps.
    adapter->shareBuffer = share_.data();
    ZtgmStubLogReset();
    g_answers.clear();
    g_printed.clear();
  }
  void TearDown() override {
    if (adapter) adapter->shareBuffer = nullptr;
    ZtgmStubLogReset();
    dxgkUnloadDriver();
  }
  // The CRT's monitor as the configuration knows it: with the packed-pixel
  // monitor file an entry "Panel" whose modes give the answers; with the
  // EDID file the monitor's EDID names its grey-scale format. Source 0 is
  // on the CRT, as its commit records.
  void Configure() {
    DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
    ASSERT_NE(crt, nullptr);
    adapter->channelRecords[0] = {kDevCrt, 0, 1};
    if (adapter->boardClass == 2) {
      if (g_answers.empty()) return;
      static const char* const kNames[5] = {"", "Grayscale 10 bit", "Grayscale 12 bit", "Color24", "Grayscale  8 bit"};
      // The monitor's name, written over the descriptors from byte 90 on.
      const char* name = kNames[g_answers[0].words[0]];
      std::memset(crt->edid + 90, 0, 36);
      std::memcpy(crt->edid + 95, name, std::strlen(name));
      return;
    }
    MonitorConfigEntry* entry = nullptr;
    for (uint32_t i = 0; i < adapter->monitorConfigCount; ++i)
      if (std::strcmp(adapter->monitorConfigTable[i].name, "Panel") == 0) entry = &adapter->monitorConfigTable[i];
    if (!entry) {
      ZtgmFreeMonitorConfigTable(adapter);
      entry = static_cast<MonitorConfigEntry*>(ZtgmAllocPool(ZTGM_POOL_PAGED, sizeof(MonitorConfigEntry), ZTGM_POOL_TAG));
      std::memset(entry, 0, sizeof(*entry));
      std::strcpy(entry->name, "Panel");
      adapter->monitorConfigTable = entry;
      adapter->monitorConfigCount = 1;
    }
    if (entry->modes) ZtgmFreePool(entry->modes);
    entry->modes = nullptr;
    entry->modeCount = static_cast<uint32_t>(g_answers.size());
    if (entry->modeCount) {
      entry->modes = static_cast<MonitorConfigMode*>(
          ZtgmAllocPool(ZTGM_POOL_PAGED, entry->modeCount * sizeof(MonitorConfigMode), ZTGM_POOL_TAG));
      std::memset(entry->modes, 0, entry->modeCount * sizeof(MonitorConfigMode));
    }
    for (uint32_t i = 0; i < entry->modeCount; ++i) {
      const Answer& a = g_answers[i];
      MonitorConfigMode& m = entry->modes[i];
      std::snprintf(m.name, sizeof(m.name), "Mode%u", i);
      m.dispAreaSize = a.key;
      m.inputSignalType = a.words[0];
      m.scanlineDirection = static_cast<int32_t>(a.words[1]);
      m.displayPartComposition = static_cast<int32_t>(a.words[2]);
      PositionsFor(a, m.inputChPartPos);
      m.dispTmgType = 2;  // a standard timing: 60 Hz
    }
    std::memset(crt->monitorConfigName, 0, sizeof(crt->monitorConfigName));
    std::strcpy(crt->monitorConfigName, "Panel");
  }
  // How many times the packed-pixel query was asked.
  size_t Queries() const {
    size_t n = 0;
    for (size_t at = 0; (at = g_printed.find("IOCTL_MULTI2_QUERY_PACKED_PIXEL_MONITOR_INFORMATION", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  // Commits source 0 at S = w x h with the request's rotation and depth.
  void Compute(uint32_t w, uint32_t h, uint32_t rotation, uint32_t bpp = 32) {
    Configure();
    view_ = ViewInfo{};
    view_.committedSource.Format.Graphics.PrimSurfSize = {w, h};
    std::memset(request_, 0, sizeof(request_));
    request_[kRequestBpp] = bpp;
    request_[kRequestWidth] = w;
    request_[kRequestHeight] = h;
    request_[kRequestRefresh] = 6000;
    request_[kRequestRotation] = rotation;
    request_[kRequestPath0 + kPathDevice] = kDevCrt;
    ZtgmComputePackedPixelSurfaceInfo(adapter, 0, &view_, request_);
  }
  const uint32_t* Block(uint32_t s) {
    return reinterpret_cast<const uint32_t*>(adapter->shareBuffer) + 592 + 4107 * s;
  }

  AdapterContext* adapter = nullptr;
  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  ViewInfo view_{};
  uint32_t request_[24] = {};
  std::vector<uint8_t> share_ = std::vector<uint8_t>(51652, 0);
};

// Monitor-file answers turned to the rotation: the scan direction, the
// composition (2 and 3 trade places on a quarter turn), the channel-first
// word, and the display buffer sized from the answer as it came.
TEST_F(PackedPixelSurface, TheMonitorFilesAnswerGivesTheBufferAndTheTurnedLayout) {
  struct Row {
    const char* what;
    uint32_t w, h, rotation;
    bool portraitOnly;  // the monitor answers only for the exchanged size
    uint32_t kind, direction, composition, partOrder, channelFirst;
    // expected
    uint32_t outW, outH, pitchBytes, dir, comp, order, first, tiled;
  } rows[] = {
      {"two-part sideways", 2048, 1536, 1, false, 1, 0, 3, 0, 0, 1024, 1536, 4096, 0, 3, 0, 0, 0},
      {"two-part lengthways, quarter turn", 2048, 1536, 2, false, 2, 0, 2, 0, 0, 2048, 768, 8192, 1, 3, 0, 1, 0},
      {"monolithic, vertical scan", 1536, 2048, 1, false, 1, 1, 1, 0, 0, 1536, 2048, 6144, 1, 1, 0, 0, 0},
      {"four-part tiled, half turn, landscape", 2048, 1536, 3, false, 1, 0, 6, 0x000A0009, 0x00000001, 1024, 768,
       4096, 2, 6, 0x00090000 | 10, 0x00010000, 1},
      {"four-part tiled, half turn, portrait", 2048, 1536, 3, true, 1, 0, 6, 0x000A0009, 0x00000001, 1024, 768,
       4096, 3, 6, 0x000B000C, 0x00000001, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    adapter->boardClass = 1;
    adapter->gpu.packedTiled = PackedPixelTiledRecord{};
    const uint32_t key = r.portraitOnly ? (r.h << 16 | r.w) : (r.w << 16 | r.h);
    g_answers = {{key, {r.kind, r.direction, r.composition, r.partOrder, r.channelFirst}}};
    g_printed.clear();
    Compute(r.w, r.h, r.rotation);
    const PackedPixelRecord& p = adapter->gpu.packedRecords[0];
    EXPECT_EQ(p.outputWidth, r.outW);
    EXPECT_EQ(p.outputHeight, r.outH);
    EXPECT_EQ(p.pitchBytes, r.pitchBytes);
    EXPECT_EQ(p.pitchPixels, r.pitchBytes / 4);
    EXPECT_EQ(p.outputBitsPerPixel, 32u);
    EXPECT_EQ(p.orientation, r.dir);
    EXPECT_EQ(p.layoutKind, r.comp);
    EXPECT_EQ(p.passLayoutCodes, r.order);
    EXPECT_EQ(p.flipWord, r.first);
    EXPECT_EQ(p.fourPartTiled, r.tiled);
    EXPECT_EQ(adapter->gpu.packedTiled.valid, r.tiled);
    EXPECT_EQ(p.jobMode, 4u);
    EXPECT_EQ(p.lutKind, r.kind);
    EXPECT_EQ(p.outputFormat, 80u);
    EXPECT_EQ(p.outputDevice, static_cast<uint32_t>(kDevCrt));
    EXPECT_EQ(p.answerWord5, 6000u);  // the mode's refresh x 100
    EXPECT_EQ(p.valid, 1u);
    EXPECT_EQ(p.sourceRotation, r.rotation);
    EXPECT_EQ(Queries(), r.portraitOnly ? 2u : 1u);
    // The request takes the size the monitor scans.
    const bool vertical = r.direction == 1 || r.direction == 3;
    EXPECT_EQ(request_[kRequestWidth], vertical ? r.h : r.w);
    EXPECT_EQ(request_[kRequestPath0 + kPathSize], vertical ? (r.h << 16 | r.w) : (r.w << 16 | r.h));
  }
  EXPECT_EQ(adapter->gpu.packedTiled.width, 1024u);
  EXPECT_EQ(adapter->gpu.packedTiled.passLayoutCodes, 0x000B000Cu);
}

// A monitor the query does not know in either orientation keeps the
// committed size and the view's colour depth and is no packed-pixel source.
TEST_F(PackedPixelSurface, AnUnknownMonitorKeepsTheModeAndItsDepth) {
  adapter->boardClass = 1;
  Compute(1000, 700, 1, 16);
  const PackedPixelRecord& p = adapter->gpu.packedRecords[0];
  EXPECT_EQ(p.outputWidth, 1000u);
  EXPECT_EQ(p.outputHeight, 700u);
  EXPECT_EQ(p.outputBitsPerPixel, 16u);
  EXPECT_EQ(p.pitchBytes, 2048u);  // 2,000 bytes up to whole 128-byte units
  EXPECT_EQ(p.pitchPixels, 1024u);
  EXPECT_EQ(p.valid, 0u);
  EXPECT_EQ(p.lutKind, 0u);
  EXPECT_EQ(Queries(), 2u);
}

// The EDID file: the device's BIOS mode list decides the panel's layout.
// A sub-pixel grey monitor gets a buffer a third as wide; a packed grey
// monitor whose plain size is not listed is laid lengthways.
TEST_F(PackedPixelSurface, TheEdidFileLaysThePanelOutByTheBiosModeList) {
  struct Row {
    uint32_t kind, rotation;
    bool plainListed;
    uint32_t outW, outH, dir, comp, jobMode;
  } rows[] = {
      {4, 1, true, 512, 1024, 0, 25, 5},
      {1, 1, true, 768, 1024, 0, 3, 5},    // composition 3 (sideways): W / 2 x H
      {1, 1, false, 512, 1536, 3, 2, 5},   // not listed: exchanged to 1024 x 1536, composition 2 scanning up: W / 2 x H
      {1, 3, true, 768, 1024, 2, 3, 5},    // half turn: direction 2
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << " r" << r.rotation << " " << r.plainListed);
    adapter->boardClass = 2;
    BiosOutput* crt = biosOutput(CBIOS_DEVICE_CRT);
    ASSERT_NE(crt, nullptr);
    crt->modes.clear();
    CBiosModeEntry m{};
    m.Width = r.plainListed ? 1536 : 800;
    m.Height = r.plainListed ? 1024 : 600;
    crt->modes.push_back(m);
    g_answers = {{1536u << 16 | 1024, {r.kind, 0, 0, 0, 0}}};
    Compute(1536, 1024, r.rotation);
    const PackedPixelRecord& p = adapter->gpu.packedRecords[0];
    EXPECT_EQ(p.outputWidth, r.outW);
    EXPECT_EQ(p.outputHeight, r.outH);
    EXPECT_EQ(p.orientation, r.dir);
    EXPECT_EQ(p.layoutKind, r.comp);
    EXPECT_EQ(p.jobMode, r.jobMode);
  }
}

// Publication: the share buffer's block of a channel-mode source carries
// the layout words, the 30-bit colour monitor's format word and the float
// state; the log prints the record when the source is in channel mode.
TEST_F(PackedPixelSurface, TheShareBufferAndTheLogShowTheLayout) {
  adapter->boardClass = 1;
  adapter->channelSourceMask = 1;
  uint32_t* other = reinterpret_cast<uint32_t*>(adapter->shareBuffer) + 592 + 4107 * 2;
  other[7] = 0x1234;  // a stale block of source 2 is cleared
  g_answers = {{2048u << 16 | 1536, {1, 0, 3, 0, 0}}};
  Compute(2048, 1536, 1);
  const uint32_t* b = Block(0);
  EXPECT_EQ(b[0], 1u);  // a grey table's state
  EXPECT_EQ(b[1], 1u);
  EXPECT_EQ(b[2], 0u);
  EXPECT_EQ(b[3], 0u);
  EXPECT_EQ(b[4], 3u);
  EXPECT_EQ(b[6], 6000u);
  EXPECT_EQ(b[7], 1024u);
  EXPECT_EQ(b[8], 1536u);
  EXPECT_EQ(b[4105], 1u);
  EXPECT_EQ(other[7], 0u);
  EXPECT_NE(g_printed.find("CommitVidPnPresentPath: SourceId-0x0  packed pixel surface information:\n"),
            std::string::npos);
  EXPECT_NE(g_printed.find("    Display Buffer Width:              -0x400\n"), std::string::npos);
  EXPECT_NE(g_printed.find("    Is 4PartTiled??                    -0  \n"), std::string::npos);
  EXPECT_NE(g_printed.find("    Blt type                           -0x4\n"), std::string::npos);

  // A 30-bit colour monitor not in the configuration table: its direction
  // follows the rotation, its buffer the mode, format 88.
  g_printed.clear();
  g_answers = {{2048u << 16 | 1536, {5, 0, 1, 0, 0}}};
  Compute(2048, 1536, 4);
  const PackedPixelRecord& p = adapter->gpu.packedRecords[0];
  EXPECT_EQ(p.outputFormat, 88u);
  EXPECT_EQ(p.orientation, 3u);
  EXPECT_EQ(p.jobMode, 3u);
  EXPECT_EQ(b[0], 3u);
  EXPECT_EQ(b[4106], 88u);

  // The same monitor once the configuration table knows it (by its EDID's
  // name) keeps the direction its answer gives, turned to the rotation.
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  ASSERT_NE(crt, nullptr);
  ASSERT_TRUE(crt->edidValid);
  ASSERT_EQ(ZtgmAddMonitorConfigFromEdid(adapter, crt->edid, 128), STATUS_SUCCESS);
  g_answers = {{2048u << 16 | 1536, {5, 1, 1, 0, 0}}};
  Compute(2048, 1536, 4);
  EXPECT_EQ(p.orientation, 0u);  // vertical, landscape answer, rotation 4

  // A grey table's state is 5 when the channel's stored LUT state has its
  // option bit 0x2, else 1.
  struct LutRow {
    uint32_t stored, state;
  } lutRows[] = {{0, 1}, {1, 1}, {2, 5}, {3, 5}};
  for (const LutRow& r : lutRows) {
    crt->lutEnabled[0] = r.stored;
    g_answers = {{2048u << 16 | 1536, {2, 0, 3, 0, 0}}};
    Compute(2048, 1536, 1);
    EXPECT_EQ(b[0], r.state) << r.stored;
  }
  crt->lutEnabled[0] = 0;

  // Outside channel mode nothing is published or printed.
  adapter->channelSourceMask = 0;
  g_printed.clear();
  Compute(2048, 1536, 1);
  EXPECT_EQ(b[1], 0u);
  EXPECT_EQ(g_printed.find("packed pixel surface information"), std::string::npos);
}

// The query itself with the EDID file, through the I/O request road: the
// monitor's name gives the grey-scale format (12 bits only on a panel whose
// EDID byte 37 has bit 6), else byte 37 chooses a default; input word 3
// names the EDID's second block.
TEST_F(PackedPixelSurface, WithTheEdidFileTheMonitorsNameGivesItsFormat) {
  adapter->boardClass = 2;
  adapter->channelRecords[0] = {kDevCrt, 0, 1};
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  ASSERT_NE(crt, nullptr);
  D3DKMT_HANDLE h = 0;
  ASSERT_EQ(dxgkOpenAdapter(dxgk_, &h), STATUS_SUCCESS);
  struct Row {
    const char* name;
    uint8_t byte37;
    uint32_t copy;  // input word 3
    uint32_t format, composition, found;
    const char* message;
  } rows[] = {
      {"Color24", 0x40, 0, 3, 0, 1, "      Set color 24bit mode!!\n"},
      {"Grayscale 12 bit", 0x40, 0, 2, 0, 1, "      Set G12 format mode!!\n"},
      {"Grayscale 12 bit", 0x00, 0, 3, 0, 0, "      Set default color 24bit mode!!\n"},
      {"Grayscale 10 bit", 0x40, 0, 1, 0, 1, "      Set G10 format mode!!\n"},
      {"Grayscale  8 bit", 0x10, 0, 4, 25, 1, "      Set G8 format mode!!\n"},
      {"Panel", 0x40, 0, 2, 0, 0, "      Set default G12 format mode!!\n"},
      {"Panel", 0x20, 0, 1, 0, 0, "      Set default G10 format mode!!\n"},
      {"Panel", 0x11, 0, 3, 0, 0, "      Set default color 24bit mode!!\n"},
      {"Grayscale 10 bit", 0x00, 1, 1, 0, 1, "      Set G10 format mode!!\n"},
      {"Panel", 0x20, 1, 1, 0, 0, "      Set default G10 format mode!!\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.name << " " << int(r.byte37));
    // The other block holds a colour name that must not be read.
    uint8_t* block = crt->edid + 128 * r.copy;
    uint8_t* other = crt->edid + 128 * (1 - r.copy);
    std::memset(block + 90, 0, 36);
    std::memcpy(block + 95, r.name, std::strlen(r.name));
    block[37] = r.byte37;
    std::memset(other + 90, 0, 36);
    std::memcpy(other + 95, "Color24", 7);
    other[37] = 0x40;
    uint32_t in[4] = {0, 1920u << 16 | 1080, 0, r.copy};
    std::vector<uint32_t> out(10, 0xAAAAAAAAu);
    STATUS_BLOCK status{};
    VIDEO_REQUEST_PACKET packet{};
    packet.IoControlCode = 0x232D20;
    packet.StatusBlock = &status;
    packet.InputBuffer = in;
    packet.InputBufferLength = sizeof(in);
    packet.OutputBuffer = out.data();
    packet.OutputBufferLength = 40;
    g_printed.clear();
    ASSERT_EQ(dxgkDispatchIoRequest(h, 0, &packet), STATUS_SUCCESS);
    EXPECT_EQ(status.Status, 0);
    EXPECT_EQ(out, (std::vector<uint32_t>{r.format, 0, r.composition, 0, 0, 0, 0x1, 0, 0, r.found}));
    EXPECT_NE(g_printed.find(r.message), std::string::npos) << g_printed;
  }
}

}  // namespace
