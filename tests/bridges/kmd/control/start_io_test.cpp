// The private IOCTL dispatcher reached through the graphics kernel's
// I/O-request road: every request answers in its status block, sizes are
// checked before anything is written, and codes of other groups go to their
// handlers.
#include "control_fixture.h"

#include "adapter/bios_services.h"
#include "registry_store.h"

namespace {

using StartIo = ControlTest;

// Requests too short for their code: the Win32-style status, the
// information word, and an output left as it was.
TEST_F(StartIo, ShortBuffersAreRefusedBeforeAnythingIsWritten) {
  struct Row {
    uint32_t code;
    uint32_t inLength;
    uint32_t outLength;
    uint32_t status;
    uint64_t information;
  };
  const Row rows[] = {
      {0x230404, 0, 4, 122, 0},     // number of modes: 8 bytes
      {0x230020, 24, 355, 122, 0},  // VIDEOPARAMETERS: 356 bytes
      {0x23040C, 95, 0, 122, 0},    // set mode: a 96-byte request
      {0x232014, 0, 4, 122, 0},     // get a clock: 4 bytes in
      {0x232014, 4, 0, 122, 0},     // and out
      {0x23208C, 4, 0, 122, 0},     // set a clock: 8 bytes in
      {0x232144, 4, 12, 122, 0},    // current timing: 16 bytes out
      {0x2326A0, 0, 1020, 122, 0},  // capability bits: 1024 bytes
      {0x2326A8, 20, 16, 122, 0},   // lock status: 24 in
      {0x2326A8, 24, 12, 122, 0},   // and 16 out
      {0x232D14, 0, 512, 122, 0},   // favourite messages: 516 out
      {0x232D18, 20, 4, 122, 0},    // send a message: 24 in
      {0x232D18, 24, 0, 122, 0},    // and 4 out
      {0x232D20, 12, 40, 122, 0},   // packed-pixel information: 16 in
      {0x232D20, 16, 36, 122, 0},   // and 40 out
      {0x230450, 0, 0, 1, 0},       // pointer capabilities: not applicable
      {0x230468, 0, 0, 1, 0},       // colour capabilities: not applicable
  };
  for (const Row& row : rows) {
    LowBuffer in(2048, 0), out(2048);
    const auto answer = ioctl(row.code, row.inLength ? in.bytes() : nullptr, row.inLength,
                              row.outLength ? out.bytes() : nullptr, row.outLength);
    EXPECT_EQ(answer.request, STATUS_SUCCESS) << std::hex << row.code;
    EXPECT_EQ(answer.status, row.status) << std::hex << row.code << " in " << row.inLength << " out " << row.outLength;
    EXPECT_EQ(answer.information, row.information) << std::hex << row.code;
    EXPECT_TRUE(out.untouchedFrom(0)) << std::hex << row.code;
  }
  EXPECT_EQ(adapter()->control.lockMasks[0], 0u);
  EXPECT_NE(g_gpuPrintedErrors.find("IoMulti: IOCTL_VIDEO_Zt_MULTI_SET_LOCK_STATUS Invalid input parameter!!!!\n"),
            std::string::npos);
}

TEST_F(StartIo, VideoParametersNeedTheirGuidAndACommand) {
  const uint8_t guid[16] = {0x61, 0x20, 0xC6, 0x02, 0x97, 0x10, 0xD1, 0x11,
                            0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E};
  struct Row {
    bool rightGuid;
    uint32_t command;
    uint32_t inBytes;
    uint32_t status;
  };
  // The set reads the structure's words up to the contrast (80 bytes).
  const Row rows[] = {{false, 1, 356, 87}, {true, 3, 356, 87}, {true, 1, 356, 0},
                      {true, 2, 356, 0},   {true, 2, 76, 87}};
  for (const Row& row : rows) {
    LowBuffer in(356, 0), out(356);
    if (row.rightGuid) std::memcpy(in.bytes(), guid, sizeof(guid));
    in.words()[5] = row.command;
    const auto answer = ioctl(0x230020, in.bytes(), row.inBytes, out.bytes(), 356);
    EXPECT_EQ(answer.status, row.status) << row.command;
    EXPECT_EQ(answer.information, 356u);
    // Without TV or HDTV support the get answers "VGA only".
    if (row.command == 1 && row.status == 0) {
      EXPECT_EQ(out.words()[8], 0x8000u);
      EXPECT_EQ(out.words()[10], 0x8000u);
    }
  }
}

// The utility's clock types: 2 the engine clock (kind 4), 4 the third clock
// (kind 5), any other the memory clock (kind 0); a set passes MHz x 10000,
// and 0xFFFFFFFF as it is (the maximum).
TEST_F(StartIo, ClockTypesReadAndSetTheirClocks) {
  struct Row {
    uint32_t type;
    ULONG kind;
  };
  const Row reads[] = {{0, 0}, {1, 0}, {2, 4}, {4, 5}, {9, 0}};
  for (const Row& row : reads) {
    uint32_t in = row.type;
    uint32_t out = 0xA5A5A5A5u;
    const auto answer = ioctl(0x232014, &in, 4, &out, 4);
    ULONG expected = 0;
    ASSERT_EQ(ZtgmGetClock(adapter(), row.kind, &expected), 0u);
    EXPECT_EQ(answer.status, 0u) << row.type;
    EXPECT_EQ(answer.information, 4u);
    EXPECT_EQ(out, expected) << "type " << row.type;
  }
  EXPECT_NE(g_gpuPrintedErrors.find("ZtStartIO - GPU# = 0, ClockType =2, Clockspeed="), std::string::npos);

  uint32_t set[2] = {2, 300};
  EXPECT_EQ(ioctl(0x23208C, set, 8, nullptr, 0).status, 0u);
  EXPECT_EQ(adapter()->currentClocks[1], 3000000u) << "engine clock, MHz x 10000";
  uint32_t setMemory[2] = {1, 200};
  EXPECT_EQ(ioctl(0x23208C, setMemory, 8, nullptr, 0).status, 0u);
  EXPECT_EQ(adapter()->currentClocks[0], 2000000u) << "memory clock";
  uint32_t maximum[2] = {2, 0xFFFFFFFFu};
  EXPECT_EQ(ioctl(0x23208C, maximum, 8, nullptr, 0).status, 0u);
  EXPECT_EQ(adapter()->currentClocks[1], 0xFFFFFFFFu) << "the engine clock's maximum";
  EXPECT_NE(g_gpuPrintedErrors.find("ZtStartIO - GPU# = 0, ClockType =1, Set Clockspeed at 200 MHz!\n"),
            std::string::npos);
}

// Handles 1 to 254: taken in order; the 255th take answers information 8
// and leaves the output alone. A release frees only an entry the
// recommendation DDI consumed (2); anything else answers 0.
TEST_F(StartIo, HandleTableTakesTwoHundredFiftyFourAndReleasesConsumedOnes) {
  for (uint32_t i = 1; i <= 254; ++i) {
    uint32_t out[2] = {0xA5A5A5A5u, 0xA5A5A5A5u};
    const auto answer = ioctl(0x2326AC, nullptr, 0, out, 8);
    ASSERT_EQ(answer.status, 0u);
    ASSERT_EQ(answer.information, 8u);
    ASSERT_EQ(out[0], i);
  }
  uint32_t out[2] = {0xA5A5A5A5u, 0xA5A5A5A5u};
  const auto full = ioctl(0x2326AC, nullptr, 0, out, 8);
  EXPECT_EQ(full.information, 8u);
  EXPECT_EQ(out[0], 0xA5A5A5A5u) << "none free: output word 0 left alone";

  // The recommendation DDI of the mode code (not built yet) marks an entry
  // consumed; the test stands in for it.
  adapter()->control.handleTable[7] = 2;
  struct Row {
    uint32_t entry;
    uint32_t answer;
  };
  const Row rows[] = {{7, 1}, {7, 0}, {8, 0}, {0, 0}, {255, 0}, {0xFFFFFFFFu, 0}};
  for (const Row& row : rows) {
    uint32_t in[3] = {0, 0, row.entry};
    uint32_t reply[2] = {0xA5A5A5A5u, 0xA5A5A5A5u};
    const auto answer = ioctl(0x2326B0, in, 12, reply, 8);
    EXPECT_EQ(answer.information, 8u);
    EXPECT_EQ(reply[0], row.answer) << "entry " << row.entry;
  }
  EXPECT_EQ(adapter()->control.handleTable[7], 0);
  EXPECT_EQ(adapter()->control.handleTable[8], 1) << "an entry in use is not released";
  uint32_t again[2] = {};
  ioctl(0x2326AC, nullptr, 0, again, 8);
  EXPECT_EQ(again[0], 7u) << "the released entry is free again";
}

TEST_F(StartIo, FavouriteWindowsMessages) {
  LowBuffer out(516);
  const auto query = ioctl(0x232D14, nullptr, 0, out.bytes(), 516);
  EXPECT_EQ(query.status, 0u);
  EXPECT_EQ(query.information, 516u);
  const uint32_t expected[6] = {1, 536, 1, 16, 18, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out.words()[i], expected[i]) << "word " << i;
  for (int i = 6; i < 129; ++i) ASSERT_EQ(out.words()[i], 0u) << "word " << i;
  EXPECT_NE(g_gpuPrinted.find("ZtgmStartIO: IOCTL_MULTI2_QUERY_DRIVER_FAVORITE_WINDOWS_MESSAGE was called!\n"),
            std::string::npos);

  struct Row {
    uint32_t message;
    uint32_t value;
    uint32_t status;
    int change;  // the suspend count's change: +1 raised, -1 lowered, 0 none
  };
  const Row rows[] = {
      {536, 4, 0, +1}, {536, 5, 0, +1}, {536, 7, 0, -1}, {536, 8, 0, -1}, {536, 18, 0, 0}, {536, 6, 87, 0},
      {1, 0, 0, -1},   {2, 0, 0, 0},    {16, 0, 0, 0},   {18, 0, 0, 0},   {3, 0, 87, 0},
  };
  for (const Row& row : rows) {
    uint32_t in[6] = {0, row.message, row.value, 0, 0, 0};
    uint32_t reply = 0;
    // A count above 0, so that a lowering shows.
    adapter()->suspendCount = 5;
    EXPECT_EQ(ioctl(0x232D18, in, 24, &reply, 4).status, row.status) << row.message << "/" << row.value;
    EXPECT_EQ(static_cast<int>(adapter()->suspendCount), 5 + row.change) << row.message << "/" << row.value;
  }
  adapter()->suspendCount = 0;
}

// The capability bit list of the default board (OS version 0x600 and
// above, hot plug on): the bits of the table, bits 36, 38 and 66.
TEST_F(StartIo, CapabilityBitListOfTheDefaultBoard) {
  LowBuffer out(1024);
  const auto answer = ioctl(0x2326A0, nullptr, 0, out.bytes(), 1024);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.information, 1024u);
  ASSERT_GE(adapter()->osVersion, 0x600u);
  std::vector<uint32_t> bits;
  for (uint32_t i = 0; i < 8192; ++i)
    if (out.words()[i / 32] & (1u << (i % 32))) bits.push_back(i);
  std::vector<uint32_t> expected = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 15, 16, 18, 21, 26, 33, 36, 38, 66};
  if (adapter()->deviceHotPlug) expected.insert(expected.begin() + 6, 7);
  if (adapter()->deviceId == 0x6122) {
    expected.insert(expected.end() - 1, 39);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(bits, expected);

  // Packed-pixel support takes bits 5 and 15 away.
  adapter()->featureByte |= kFeaturePackedPixel;
  ioctl(0x2326A0, nullptr, 0, out.bytes(), 1024);
  EXPECT_EQ(out.words()[0] & ((1u << 5) | (1u << 15)), 0u);
  EXPECT_NE(out.words()[2] & (1u << 2), 0u) << "bit 66 always";
}

TEST_F(StartIo, LockStatusOrsAndRemovesMasks) {
  uint32_t lock[6] = {0, 1, 0x3, 0, 0x10, 0};
  uint32_t out[4] = {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u};
  auto answer = ioctl(0x2326A8, lock, 24, out, 16);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.information, 16u);
  EXPECT_EQ(out[0], 0x3u);
  EXPECT_EQ(out[1], 0xA5A5A5A5u) << "a zero mask is not answered";
  EXPECT_EQ(out[2], 0x10u);
  const uint32_t masks[4] = {0x3, 0, 0x10, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(adapter()->control.lockMasks[i], masks[i]);

  uint32_t unlock[6] = {0, 0, 0x1, 0, 0x10, 0};
  answer = ioctl(0x2326A8, unlock, 24, out, 16);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(out[0], 0x2u);
  EXPECT_EQ(out[2], 0u);
  EXPECT_EQ(adapter()->control.lockMasks[0], 0x2u);
  EXPECT_EQ(adapter()->control.lockMasks[2], 0u);

  adapter()->featureByte |= kFeaturePackedPixel;
  EXPECT_EQ(ioctl(0x2326A8, lock, 24, out, 16).status, 87u);
  EXPECT_EQ(adapter()->control.lockMasks[0], 0x2u) << "refused: nothing changed";
}

// Unlocking with bit 0 of the first mask clear stores the current device
// combination's modes under "ModeHistory\Mode<n>"; a lock that keeps bit 0
// stores nothing. The second mode is the second view's in SAMM, the first
// view's second target in Bivista, none for a single view; each display
// type gets a record of its own.
TEST_F(StartIo, UnlockStoresTheCombinationModes) {
  AdapterContext* a = adapter();
  a->activeDevices = 0x20;  // the DVI of the connected CRT and DVI
  a->modeSet.currentTargets[0][0].width = 1280;
  a->modeSet.currentTargets[0][0].height = 1024;
  a->modeSet.currentTargets[0][1].width = 800;
  a->modeSet.currentTargets[1][0].width = 1024;
  ztplat::RegValue v;
  uint32_t lock[6] = {0, 1, 0x1, 0, 0, 0};
  uint32_t out[4] = {};
  ASSERT_EQ(ioctl(0x2326A8, lock, 24, out, 16).status, 0u);
  EXPECT_FALSE(ztplat::regGetValue(key() + "\\ModeHistory\\Mode0", "DevicesCombination", &v)) << "locked: nothing stored";
  struct Row {
    uint32_t samm, multiPath;
    const char* record;
    std::string displayType;
    uint32_t secondWidth;
  } rows[] = {
      {0, 0, "Mode0", std::string("Single\0\0\0\0", 10), 0},
      {0, 1, "Mode1", std::string("Bivista\0\0\0", 10), 800},
      {1, 1, "Mode2", std::string("SAMM\0\0\0\0\0\0", 10), 1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record);
    a->gpu.sammFlag = row.samm;
    a->gpu.multiPathFlag = row.multiPath;
    uint32_t unlock[6] = {0, 0, 0x1, 0, 0, 0};
    ASSERT_EQ(ioctl(0x2326A8, unlock, 24, out, 16).status, 0u);
    const std::string record = key() + "\\ModeHistory\\" + row.record;
    ASSERT_TRUE(ztplat::regGetValue(record, "DevicesCombination", &v));
    EXPECT_EQ(std::string(v.data.begin(), v.data.end()), std::string("20\0\0", 4)) << "the active devices";
    ASSERT_TRUE(ztplat::regGetValue(record, "DisplayType", &v));
    EXPECT_EQ(std::string(v.data.begin(), v.data.end()), row.displayType);
    ZtMode stored{};
    ASSERT_TRUE(ztplat::regGetValue(record, "PriModeInformation", &v));
    ASSERT_EQ(v.data.size(), sizeof(ZtMode));
    std::memcpy(&stored, v.data.data(), sizeof(stored));
    EXPECT_EQ(stored.width, 1280u);
    EXPECT_EQ(stored.height, 1024u);
    ASSERT_TRUE(ztplat::regGetValue(record, "SecModeInformation", &v));
    ASSERT_EQ(v.data.size(), sizeof(ZtMode));
    std::memcpy(&stored, v.data.data(), sizeof(stored));
    EXPECT_EQ(stored.width, row.secondWidth);
  }
  a->gpu.sammFlag = 0;
  a->gpu.multiPathFlag = 0;
}

// Codes of other groups reach their handlers; an unknown code (0 among
// them) reaches IoMulti.
TEST_F(StartIo, GroupsAndUnknownCodesReachTheirHandlers) {
  struct Row {
    uint32_t code;
    const char* handler;
  };
  const Row rows[] = {
      {0x23241C, "TV"},  {0x232690, "TV"},  {0x2326A4, "TV"},
      {0x232140, nullptr},  // a gray-scale request naming no device
      {0, "IoMulti"},  {0x232C54, "IoMultiServed"},    {0x2324B4, "IoMulti"},
  };
  for (const Row& row : rows) {
    uint32_t in[8] = {}, out[8] = {};
    ZtgmStubLogReset();
    g_gpuPrinted.clear();
    const auto answer = ioctl(row.code, in, sizeof(in), out, sizeof(out));
    EXPECT_EQ(answer.request, STATUS_SUCCESS);
    const std::string handler = row.handler ? row.handler : "";
    if (handler == "IoMulti") {
      // A code the multi-function dispatcher does not know.
      EXPECT_NE(g_gpuPrinted.find("Invalid IOCTL code was: "), std::string::npos) << std::hex << row.code;
      EXPECT_EQ(answer.status, 1u);
    } else if (handler == "IoMultiServed") {
      // A code the multi-function dispatcher serves: the TV-format request
      // names no device.
      EXPECT_EQ(g_gpuPrinted.find("Invalid IOCTL code was: "), std::string::npos) << std::hex << row.code;
      EXPECT_EQ(answer.status, 87u);
    } else if (handler == "TV") {
      // The TV dispatcher names the request; without TV support or with no
      // feature named it is not served.
      EXPECT_TRUE(g_gpuPrinted.find("ZtStartIO - ") != std::string::npos) << std::hex << row.code;
      EXPECT_EQ(answer.status, 1u);
    } else if (row.handler) {
      EXPECT_TRUE(stubCalled(row.handler)) << std::hex << row.code;
      EXPECT_EQ(answer.status, 1u) << "the stand-in's answer";
    } else {
      EXPECT_EQ(answer.status, 87u);
    }
    const bool fellThrough = g_gpuPrinted.find("Fell through Zt startIO routine - next trying IoMulti\n") !=
                             std::string::npos;
    EXPECT_EQ(fellThrough, handler == "IoMulti" || handler == "IoMultiServed") << std::hex << row.code;
  }
  // The gamma request reaches its handler (the default board has the gamma
  // capability): its capability words. Without the capability (0x100000)
  // both gamma requests answer 87 and write nothing.
  ASSERT_NE(adapter()->supportedCaps & 0x100000u, 0u);
  uint32_t caps[4] = {8, 0, 0, 0};
  EXPECT_EQ(ioctl(0x232060, caps, 4, caps, 16).status, 0u);
  EXPECT_EQ(caps[0], 39u);
  adapter()->supportedCaps &= ~0x100000u;
  for (uint32_t code : {0x232024u, 0x232060u}) {
    uint32_t in[8] = {8}, out[8] = {};
    adapter()->igaCurrentDevices[0] = kDevCrt;
    adapter()->sources[0].colourDepth = 32;
    EXPECT_EQ(ioctl(code, in, sizeof(in), out, sizeof(out)).status, 87u) << std::hex << code;
    EXPECT_EQ(out[0], 0u) << std::hex << code;
  }
}

// The frame takes the adapter mutex, releases it again and traces its
// entry and exit.
TEST_F(StartIo, RequestTakesAndReleasesTheAdapterMutex) {
  EXPECT_EQ(KeReadStateMutex(adapter()->adapterMutex), 1);
  uint32_t out[2] = {};
  const auto answer = ioctl(0x2326AC, nullptr, 0, out, 8);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(KeReadStateMutex(adapter()->adapterMutex), 1) << "released again";
  EXPECT_NE(g_gpuPrinted.find("Go into Zt startIO routine\n"), std::string::npos);
  EXPECT_NE(g_gpuPrinted.find("Leaving Zt startIO routine\n"), std::string::npos);
}

// Every TV and HDTV code goes to the TV dispatcher and every display-device,
// audio and thermal code to its group; their neighbours do not.
TEST_F(StartIo, EveryGroupCodeReachesItsGroup) {
  const uint32_t tv[] = {
      0x23241C, 0x232420, 0x23242C, 0x232430, 0x232444, 0x232448, 0x232450, 0x232454, 0x232458,
      0x23245C, 0x232460, 0x232464, 0x232480, 0x232484, 0x232488, 0x23248C, 0x232490, 0x232494,
      0x232498, 0x23249C, 0x2324A0, 0x2324A4, 0x2324A8, 0x2324AC, 0x2324B0, 0x2324C0, 0x2324C4,
      0x2324C8, 0x2324CC, 0x232568, 0x23256C, 0x232570, 0x232574, 0x232614, 0x232680, 0x232684,
      0x232688, 0x23268C, 0x232690, 0x232694, 0x232698, 0x23269C, 0x2326A4,
  };
  const uint32_t group[] = {0x232C34, 0x232C38, 0x232C3C, 0x232C5C, 0x232C60, 0x232C64, 0x232CAC, 0x232CB0};
  auto reaches = [this](uint32_t code) {
    uint32_t in[8] = {}, out[8] = {};
    ZtgmStubLogReset();
    g_gpuPrinted.clear();
    ioctl(code, in, sizeof(in), out, sizeof(out));
    if (ZtgmStubLogCount()) return std::string(ZtgmStubLogEntry(0));
    if (g_gpuPrinted.find("Invalid IOCTL code was: ") != std::string::npos) return std::string("IoMulti");
    return std::string(g_gpuPrinted.find("Fell through Zt startIO routine") == std::string::npos ? "TV" : "");
  };
  for (uint32_t code : tv) {
    EXPECT_EQ(reaches(code), "TV") << std::hex << code;
    EXPECT_EQ(reaches(code + 1), "IoMulti") << std::hex << code + 1;
  }
  // The device, audio and thermal handler ends with its own trace line.
  auto reachesGroup = [this](uint32_t code) {
    uint32_t in[8] = {}, out[8] = {};
    g_gpuPrinted.clear();
    ioctl(code, in, sizeof(in), out, sizeof(out));
    return g_gpuPrinted.find("Leaving Zt ZtMIoMulti routine\n") != std::string::npos;
  };
  for (uint32_t code : group) {
    EXPECT_TRUE(reachesGroup(code)) << std::hex << code;
    EXPECT_FALSE(reachesGroup(code + 1)) << std::hex << code + 1;
    EXPECT_EQ(reaches(code + 1), "IoMulti") << std::hex << code + 1;
  }
}

}  // namespace
