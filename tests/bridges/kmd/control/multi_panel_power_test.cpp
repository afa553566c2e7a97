// The control utility's refresh, expansion and hot-plug event requests
// through the I/O-request road, after real mode sets of the display code:
// the refresh lists a device offers and the refresh it prefers, the
// refresh-rate override where it lands (the mode setter's words and the
// registry values), a device's centring and expansion (its scaling word
// and CenterExpandMode value), the named events filled and emptied, and the
// plug-in and plug-out handshake.
#include <gtest/gtest.h>

#include <string>

#include "adapter/adapter_context.h"
#include "adapter/device_context.h"
#include "adapter/child_devices.h"
#include "adapter/mode_set.h"
#include "control_fixture.h"

#include <ntos/ntos_control.h>

namespace {

constexpr uint32_t kNoError = 0, kInvalidFunction = 1, kInvalidParameter = 87, kInsufficient = 122;
constexpr uint32_t kFill = 0xA5A5A5A5u;

class PanelPower : public ControlTest {
 protected:
  struct Result {
    uint32_t status;
    uint64_t information;
    std::vector<uint32_t> out;
  };
  Result send(uint32_t code, std::vector<uint32_t> in, uint32_t outBytes, uint32_t words = 4, int inBytes = -1) {
    std::vector<uint32_t> input(std::max<size_t>(in.size(), 67) + 4, 0);
    std::copy(in.begin(), in.end(), input.begin());
    std::vector<uint32_t> output(32, kFill);
    const uint32_t inLength = inBytes < 0 ? static_cast<uint32_t>(4 * in.size()) : static_cast<uint32_t>(inBytes);
    const auto a = ioctl(code, inLength ? input.data() : nullptr, inLength, outBytes ? output.data() : nullptr, outBytes);
    EXPECT_EQ(a.request, STATUS_SUCCESS);
    return {a.status, a.information, std::vector<uint32_t>(output.begin(), output.begin() + words)};
  }
  // A mode set of the display code: `first` (and `second` in clone) at
  // w x h and `refresh` x 100 on `view`.
  // As a commit of two paths leaves it, a clone runs with the two-path flag.
  void setMode(uint32_t view, uint32_t first, uint32_t second, uint32_t w, uint32_t h, uint32_t refresh) {
    AdapterContext* a = adapter();
    a->currentDevices = first | second;
    a->gpu.multiPathFlag = second ? 1 : 0;
    uint32_t r[24] = {};
    r[0] = 32, r[2] = w, r[3] = h, r[5] = refresh;
    r[10] = first, r[11] = w << 16 | h, r[12] = refresh;
    if (second) r[17] = second, r[18] = w << 16 | h, r[19] = refresh;
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(a, view, r));
  }
  int64_t stored(const std::string& path, const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(path, name, &v) || v.data.size() != 4) return -1;
    uint32_t word;
    std::memcpy(&word, v.data.data(), 4);
    return word;
  }
  int64_t stored(const char* name) { return stored(key(), name); }
};

// The refresh list of a clone's second device: the controller's refresh
// first, then every rate of its mode list at the current size, ended by 0;
// the first device of a view, a device not lit and two devices are refused.
// The preferred refresh is stored for the named devices of the first view,
// and every accepted request asks for a mode change (4).
TEST_F(PanelPower, RefreshListsAndThePreferredRefresh) {
  AdapterContext* a = adapter();
  setMode(0, kDevDvi, kDevCrt, 1024, 768, 7500);
  ASSERT_EQ(a->views[0].litDevices[1], kDevCrt);
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(a, kDevCrt);
  struct Row {
    std::vector<uint32_t> in;
    uint32_t status;
    std::vector<uint32_t> list;
  };
  const Row rows[] = {
      {{1, 0x1}, kNoError, {75, 60, 75, 0}},  // the controller's refresh, then the list's
      {{0, 0}, kNoError, {0}},
      {{1, 0x10}, kInvalidParameter, {}},     // the view's first device
      {{1, 0x11}, kInvalidParameter, {}},     // two devices
      {{1, 0x2}, kInsufficient, {}},          // the LCD is not lit
  };
  for (const Row& r : rows) {
    const Result got = send(0x232544, r.in, 56, 5);
    EXPECT_EQ(got.status, r.status) << r.in[0] << " " << std::hex << r.in[1];
    EXPECT_EQ(got.information, 4 * r.list.size());
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(got.out[i], i < r.list.size() ? r.list[i] : kFill) << i << " " << std::hex << r.in[1];
  }
  // Kind 0 with a valid EDID: the EDID's rates at the current size (the
  // monitor's EDID names 60 Hz only).
  ASSERT_EQ(crt->edidValid, 1u);
  const Result edid = send(0x232544, {0, 0x1}, 56, 5);
  EXPECT_EQ(edid.status, kNoError);
  EXPECT_EQ(edid.out, (std::vector<uint32_t>{75, 60, 0, kFill, kFill}));
  EXPECT_EQ(edid.information, 12u);
  // Without one, rates above 85 Hz are left out of kind 0's list.
  crt->edidValid = 0;
  crt->modes[5].refresh = 8600;
  const Result capped = send(0x232544, {0, 0x1}, 56, 4);
  EXPECT_EQ(capped.out, (std::vector<uint32_t>{75, 60, 0, kFill}));
  EXPECT_EQ(send(0x232544, {1, 0x1}, 56, 4).out, (std::vector<uint32_t>{75, 60, 86, 0}));
  // A list of 20 rates at the current size ends after 13 with the 0 that
  // fills the 56 bytes.
  {
    std::vector<ZtMode> many(20, crt->modes[4]);
    for (uint32_t i = 0; i < 20; ++i) many[i].refresh = 100 * (50 + i);
    ZtMode* own = crt->modes;
    const uint32_t ownCount = crt->modeCount;
    crt->modes = many.data(), crt->modeCount = 20;
    const Result full = send(0x232544, {1, 0x1}, 56, 15);
    crt->modes = own, crt->modeCount = ownCount;
    EXPECT_EQ(full.information, 56u);
    EXPECT_EQ(full.out[1], 50u);
    EXPECT_EQ(full.out[12], 61u);
    EXPECT_EQ(full.out[13], 0u);
    EXPECT_EQ(full.out[14], kFill);
  }
  EXPECT_EQ(send(0x232544, {1, 0x10}, 52).status, kInsufficient);
  EXPECT_EQ(send(0x232544, {1}, 56).status, kInsufficient);

  // The preferred refresh: the exact rate of the current size.
  crt->modes[5].refresh = 7500;
  a->control.pendingChange = 0;
  EXPECT_EQ(send(0x232548, {0x1, 75}, 0).status, kNoError);
  EXPECT_EQ(crt->storedRefresh, 7500u);
  EXPECT_EQ(a->pendingRefreshFlag, 1u);
  EXPECT_EQ(a->control.pendingChange, 4u);
  struct Refused {
    std::vector<uint32_t> in;
    int inBytes;
    uint32_t status;
  };
  const Refused refused[] = {
      {{0x2, 60}, -1, kInvalidFunction},   // not lit
      {{0x11, 60}, -1, kInvalidFunction},  // two devices
      {{0x1, 60}, 4, kInsufficient},
  };
  for (const Refused& r : refused) {
    a->control.pendingChange = 0;
    EXPECT_EQ(send(0x232548, r.in, 0, 0, r.inBytes).status, r.status) << std::hex << r.in[0];
    EXPECT_EQ(a->control.pendingChange, 0u);
    EXPECT_EQ(crt->storedRefresh, 7500u);
  }
  // A device on the second view is refused.
  setMode(1, kDevDvi, 0, 800, 600, 6000);
  a->currentDevices = kDevCrt | kDevDvi;
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi);
  ASSERT_EQ(dvi->viewIndex, 1u);
  dvi->storedRefresh = 0;
  EXPECT_EQ(send(0x232548, {0x10, 60}, 0).status, kInvalidFunction);
  EXPECT_EQ(dvi->storedRefresh, 0u);
}

// The override: answered as 0x10000 without a lit monitor-class output,
// refused to be set then; with the CRT lit the status word goes to the
// mode setter and "RRateOverRideStatus", the value to "RRateOverRideValue"
// and, for statuses 0, 1 and 2, to DirectDraw's "ForceRefreshRate".
TEST_F(PanelPower, RefreshOverrideLandsInTheModeSetterAndRegistry) {
  AdapterContext* a = adapter();
  const std::string directDraw = "\\Registry\\Machine\\Software\\Microsoft\\DirectDraw";
  ASSERT_TRUE(ztplat::regCreateKey(directDraw));
  a->currentDevices = 0;  // every output off
  Result got = send(0x232644, {}, 8, 2);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0x10000, kFill}));
  EXPECT_EQ(got.information, 4u);
  EXPECT_EQ(send(0x232648, {1, 0}, 0).status, kInvalidFunction);
  EXPECT_EQ(stored("RRateOverRideStatus"), -1);

  setMode(0, kDevCrt, 0, 1024, 768, 7500);
  struct Row {
    std::vector<uint32_t> in;
    uint32_t value;
    int64_t forced;  // "ForceRefreshRate" afterwards
  };
  const Row rows[] = {
      {{1, 0}, 75, 75},   {{0x8002, 0}, 75, 75}, {{4, 85}, 85, 75},
      {{0, 70}, 0, 0},    {{3, 70}, 0, 0},       {{0x8004, 72}, 72, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(send(0x232648, r.in, 0).status, kNoError) << std::hex << r.in[0];
    EXPECT_EQ(a->modeSet.refreshOverride, r.in[0]);
    EXPECT_EQ(a->modeSet.forcedRefresh, 100 * r.value);
    EXPECT_EQ(stored("RRateOverRideStatus"), r.in[0]);
    EXPECT_EQ(stored("RRateOverRideValue"), r.value) << std::hex << r.in[0];
    EXPECT_EQ(stored(directDraw, "ForceRefreshRate"), r.forced) << std::hex << r.in[0];
    got = send(0x232644, {}, 8, 1);
    EXPECT_EQ(got.out[0], r.in[0]);
  }
  // Status 1 forces the next mode set to the refresh it had.
  ASSERT_EQ(send(0x232648, {1, 0}, 0).status, kNoError);
  setMode(0, kDevCrt, 0, 800, 600, 6000);
  EXPECT_EQ(a->views[0].lastRequest[5], 6000u);
  EXPECT_EQ(send(0x232648, {1}, 0, 0, 4).status, kInsufficient);
  got = send(0x232644, {}, 4, 2);
  EXPECT_EQ(got.status, kInsufficient);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0, kFill}));
}

// Centring and expansion: the answers read the scaling word; a set changes
// it only when the current mode can be shown that way, writes the
// device's CenterExpandMode value and answers 0x201; a refused size
// answers 0, a later operating system 0x101, both without a change.
TEST_F(PanelPower, ExpansionChangesTheScalingWord) {
  AdapterContext* a = adapter();
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi);
  struct Answer {
    uint32_t word;
    std::vector<uint32_t> answer;
  };
  const Answer answers[] = {
      {0x1, {0x100, 0}}, {0x82, {2, 0}}, {0x86, {2, 1}}, {0x81, {1, 0}}, {0x0, {1, 0}},
  };
  for (const Answer& r : answers) {
    dvi->centerExpandMode = r.word;
    const Result got = send(0x23264C, {0x10}, 8, 3);
    EXPECT_EQ(got.status, kNoError);
    EXPECT_EQ(got.out, (std::vector<uint32_t>{r.answer[0], r.answer[1], kFill})) << std::hex << r.word;
    EXPECT_EQ(got.information, 8u);
  }
  EXPECT_EQ(send(0x23264C, {0x11}, 8).status, kInsufficient);
  EXPECT_EQ(send(0x23264C, {0x10}, 4).status, kInsufficient);

  setMode(0, kDevDvi, 0, 1024, 768, 6000);
  a->osVersion = 0x600;
  struct Row {
    uint32_t mode, aspect, before;
    uint32_t answer, after;
  };
  const Row rows[] = {
      {0x100, 0, 0x82, 0x201, 0x01},  // native: bits 1, 2 and 7 cleared
      {1, 0, 0x06, 0x201, 0x81},      // centred
      {2, 0, 0x01, 0x201, 0x82},      // expanded
  };
  for (const Row& r : rows) {
    dvi->centerExpandMode = r.before;
    const Result got = send(0x232650, {0, 0x10, r.mode, r.aspect}, 4, 1);
    EXPECT_EQ(got.status, kNoError) << std::hex << r.mode;
    EXPECT_EQ(got.out[0], r.answer) << std::hex << r.mode;
    EXPECT_EQ(dvi->centerExpandMode, r.after) << std::hex << r.mode;
    EXPECT_EQ(stored("DVICenterExpandMode"), r.after) << std::hex << r.mode;
    EXPECT_EQ(a->identityOnce[ZtgmDeviceBitToDeviceIndex(kDevDvi)], r.mode == 0x100 ? 1 : 0);
  }
  // A size not in the list: 0, nothing changed.
  setMode(0, kDevDvi, 0, 1024, 768, 6000);
  a->modeSet.igas[dvi->igaIndex ? 1 : 0].lastSet.sourceWidth = 1000;
  dvi->centerExpandMode = 0x82;
  Result got = send(0x232650, {0, 0x10, 0x100, 0}, 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out[0], 0u);
  EXPECT_EQ(dvi->centerExpandMode, 0x82u);
  a->osVersion = 0x601;
  got = send(0x232650, {0, 0x10, 1, 0}, 4, 1);
  EXPECT_EQ(got.out[0], 0x101u);
  EXPECT_EQ(dvi->centerExpandMode, 0x82u);
  a->osVersion = 0x600;
  struct Refused {
    std::vector<uint32_t> in;
    uint32_t outBytes, status;
  };
  const Refused refused[] = {
      {{0, 0x11, 1, 0}, 4, kInvalidParameter}, {{0, 0x10, 3, 0}, 4, kInvalidParameter},
      {{0, 0x10, 1}, 4, kInsufficient},        {{0, 0x10, 1, 0}, 0, kInsufficient},
  };
  for (const Refused& r : refused) {
    got = send(0x232650, r.in, r.outBytes, 1);
    EXPECT_EQ(got.status, r.status);
    EXPECT_EQ(got.out[0], kFill);
    EXPECT_EQ(dvi->centerExpandMode, 0x82u);
  }
  // The DVI lit on the second view, asked for through the first.
  setMode(1, kDevDvi, 0, 800, 600, 6000);
  a->currentDevices |= kDevDvi;
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(send(0x232650, {0, 0x10, 1, 0}, 4, 1).status, kInvalidParameter);
  EXPECT_NE(g_gpuPrintedErrors.find("ZtgmIoMulti: SET_EXPANSION_STATUS - Wrong SourceID passed by Utility\n"),
            std::string::npos);
  EXPECT_EQ(dvi->centerExpandMode, 0x82u);
}

// A 268-byte event request: operation, flag bits, then the UTF-16 name.
std::vector<uint32_t> eventRequest(uint32_t operation, uint32_t flags, const std::u16string& name) {
  std::vector<uint32_t> in(67, 0);
  in[1] = operation, in[2] = flags;
  std::memcpy(reinterpret_cast<uint8_t*>(in.data()) + 12, name.data(), 2 * std::min<size_t>(name.size(), 128));
  return in;
}

PKEVENT namedEvent(const std::string& name) { return ztplat::ntosFindNamedEvent("\\BaseNamedObjects\\" + name); }

// Named events: the type letter (the name's third character) and the flag
// bits choose the slot; the utility's plug-in and plug-out pair needs the
// adapter's events option, and a later operating system is answered
// 0xC0000002 for it. A hot plug then signals the events kept; an
// unregistration empties the slots of its type.
TEST_F(PanelPower, NamedEventsFillTheirSlots) {
  AdapterContext* a = adapter();
  ASSERT_NE(a->featureFlags & 0x2000000u, 0u);
  ASSERT_EQ(a->PowerChangePlan, 2u);
  a->osVersion = 0x600;
  struct Row {
    std::u16string name;
    uint32_t flags;
    PKEVENT* slots[2];
  };
  const Row rows[] = {
      {u"ZtSPlugIn", 0x1, {&a->utilityEvents[1][0], nullptr}},
      {u"ZtSPlugOut", 0x2, {&a->utilityEvents[1][1], nullptr}},
      {u"ZtSClock", 0x4, {&a->clockServiceEvent, nullptr}},
      {u"ZtSFourth", 0x8, {&a->control.utilitySlot4Event, nullptr}},
      {u"ZtSShake", 0x10, {&a->control.handshakeEvent, nullptr}},
      {u"ZtSShake2", 0x18, {&a->control.utilitySlot4Event, nullptr}},  // the first bit that applies
      {u"ZtDPlug", 0x3, {&a->utilityEvents[0][0], &a->utilityEvents[0][1]}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(send(0x232CA8, eventRequest(1, r.flags, r.name), 0).status, kNoError);
    const std::string name(r.name.begin(), r.name.end());
    PKEVENT event = namedEvent(name);
    ASSERT_NE(event, nullptr) << name;
    for (PKEVENT* slot : r.slots)
      if (slot) EXPECT_EQ(*slot, event) << name;
  }
  // An event of another type letter is opened and kept nowhere.
  EXPECT_EQ(send(0x232CA8, eventRequest(1, 0x1, u"ZtXOther"), 0).status, kNoError);
  EXPECT_NE(namedEvent("ZtXOther"), nullptr);

  // A plug-in signals both plug-in events.
  for (PKEVENT e : {a->utilityEvents[0][0], a->utilityEvents[1][0], a->utilityEvents[1][1]}) KeClearEvent(e);
  ZtgmSignalUtilityPlugEvent(a, TRUE);
  EXPECT_EQ(KeReadStateEvent(namedEvent("ZtSPlugIn")), 1);
  EXPECT_EQ(KeReadStateEvent(namedEvent("ZtDPlug")), 1);
  EXPECT_EQ(KeReadStateEvent(namedEvent("ZtSPlugOut")), 0);

  // On a later operating system the utility's pair is answered by the system.
  a->osVersion = 0x601;
  EXPECT_EQ(send(0x232CA8, eventRequest(1, 0x1, u"ZtSLater"), 0).status, 0xC0000002u);
  EXPECT_EQ(a->utilityEvents[1][0], namedEvent("ZtSLater"));

  // Unregistering: "S" empties the utility's slots, "D" the driver's.
  EXPECT_EQ(send(0x232CA8, eventRequest(2, 0, u"ZtSAny"), 0).status, kNoError);
  for (PKEVENT e : {a->utilityEvents[1][0], a->utilityEvents[1][1], a->clockServiceEvent,
                    a->control.utilitySlot4Event, a->control.handshakeEvent})
    EXPECT_EQ(e, nullptr);
  EXPECT_NE(a->utilityEvents[0][0], nullptr);
  EXPECT_EQ(send(0x232CA8, eventRequest(2, 0, u"ZtDAny"), 0).status, kNoError);
  EXPECT_EQ(a->utilityEvents[0][0], nullptr);
  EXPECT_EQ(a->utilityEvents[0][1], nullptr);
}

// The adapter's stop gives back the reference each slot holds on an event
// the utility never unregistered: only the name's own reference is left.
TEST_F(PanelPower, AStopGivesBackTheEventsStillRegistered) {
  AdapterContext* a = adapter();
  a->osVersion = 0x600;
  struct Row {
    std::u16string name;
    uint32_t flags;
    long registered;  // the name's reference and one per slot
  };
  const Row rows[] = {{u"ZtSPlugBoth", 0x3, 3}, {u"ZtSClock", 0x4, 2}, {u"ZtSShake", 0x10, 2}, {u"ZtDPlug", 0x3, 3}};
  for (const Row& r : rows) {
    ASSERT_EQ(send(0x232CA8, eventRequest(1, r.flags, r.name), 0).status, kNoError);
    EXPECT_EQ(ztplat::ntosObjectReferences(namedEvent(std::string(r.name.begin(), r.name.end()))), r.registered);
  }
  ASSERT_EQ(ztplat::dxgkStopAdapter(dxgk_), STATUS_SUCCESS);
  for (const Row& r : rows)
    EXPECT_EQ(ztplat::ntosObjectReferences(namedEvent(std::string(r.name.begin(), r.name.end()))), 1);
  for (PKEVENT e : {a->utilityEvents[0][0], a->utilityEvents[0][1], a->utilityEvents[1][0], a->utilityEvents[1][1],
                    a->clockServiceEvent, a->control.handshakeEvent})
    EXPECT_EQ(e, nullptr);
}

// Hostile and refused event requests keep every slot empty.
TEST_F(PanelPower, RefusedEventRequestsKeepNothing) {
  AdapterContext* a = adapter();
  a->osVersion = 0x600;
  const std::u16string longName(47, u'S');
  std::u16string unterminated(128, u'Z');
  struct Row {
    std::vector<uint32_t> in;
    int inBytes;
    uint32_t status;
    bool message;
  };
  const Row rows[] = {
      {eventRequest(3, 0x1, u"ZtSOp"), -1, kInvalidParameter, true},       // no such operation
      {eventRequest(1, 0x0, u"ZtSNone"), -1, kInvalidParameter, false},     // no flag bit
      {eventRequest(1, 0x20, u"ZtSChip"), -1, kInvalidParameter, false},    // not the 0x6122 chip
      {eventRequest(1, 0x4, u"ZtDClock"), -1, kInvalidParameter, false},    // a driver event needs bit 0 or 1
      {eventRequest(1, 0x1, longName), -1, kInvalidParameter, true},        // past the counted name
      {eventRequest(1, 0x1, unterminated), -1, kInvalidParameter, true},    // no end inside the request
      {eventRequest(1, 0x1, u"ZtSShort"), 264, kInsufficient, false},
  };
  for (const Row& r : rows) {
    g_gpuPrintedErrors.clear();
    EXPECT_EQ(send(0x232CA8, r.in, 0, 0, r.inBytes).status, r.status);
    EXPECT_EQ(g_gpuPrintedErrors.find("Invalid IOCTL was IOCTL_MULTI2_SET_EVENT_HANDLE not implemented.\n") !=
                  std::string::npos,
              r.message);
  }
  // Without the events option neither pair is filled.
  a->featureFlags &= ~0x2000000u;
  EXPECT_EQ(send(0x232CA8, eventRequest(1, 0x1, u"ZtSOff"), 0).status, kInvalidParameter);
  EXPECT_EQ(send(0x232CA8, eventRequest(1, 0x2, u"ZtDOff"), 0).status, kInvalidParameter);
  for (PKEVENT e : {a->utilityEvents[0][0], a->utilityEvents[0][1], a->utilityEvents[1][0], a->utilityEvents[1][1],
                    a->control.utilitySlot4Event, a->control.handshakeEvent, a->control.chip14Event})
    EXPECT_EQ(e, nullptr);
}

// The handshake: a plug-in notice signals the handshake event; the query
// answers {1, 0x14} and clears it; the notice answers the plug-in code
// 0x10000 once, then a plug-out (only after a plug-in) 0x10001. Chip 14
// passes no notice this way.
TEST_F(PanelPower, HotPlugHandshake) {
  AdapterContext* a = adapter();
  ASSERT_EQ(send(0x232CA8, eventRequest(1, 0x10, u"ZtSHandshake"), 0).status, kNoError);
  PKEVENT event = namedEvent("ZtSHandshake");
  ASSERT_EQ(a->control.handshakeEvent, event);
  KeClearEvent(event);

  Result got = send(0x232CEC, {}, 8, 2);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill}));
  EXPECT_EQ(got.information, 8u);
  EXPECT_EQ(send(0x232CFC, {}, 0).status, kNoError);  // no plug-in before it
  EXPECT_EQ(KeReadStateEvent(event), 0);

  EXPECT_EQ(send(0x232CF8, {}, 0).status, kNoError);
  EXPECT_EQ(KeReadStateEvent(event), 1);
  got = send(0x232CEC, {}, 8, 2);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{1, 0x14}));
  EXPECT_EQ(KeReadStateEvent(event), 0);
  struct Notice {
    uint32_t code;
    std::vector<uint32_t> answer;
  };
  const Notice notices[] = {
      {0, {1, 0, 0x10000, 1, 0}},   // the plug-in, once
      {0, {1, 0, kFill, 1, 0}},     // nothing pending: the code word is not written
      {0x232CFC, {1, 0, 0x10001, 1, 0}},
      {0, {1, 0, kFill, 1, 0}},
  };
  for (const Notice& n : notices) {
    if (n.code) send(n.code, {}, 0);
    got = send(0x232CF0, {1, 0}, 20, 6);
    EXPECT_EQ(got.status, kNoError);
    EXPECT_EQ(got.information, 20u);
    EXPECT_EQ(std::vector<uint32_t>(got.out.begin(), got.out.begin() + 5), n.answer) << std::hex << n.code;
    EXPECT_EQ(got.out[5], kFill);
  }
  got = send(0x232CF0, {2, 0}, 20, 1);
  EXPECT_EQ(got.out[0], kFill);
  EXPECT_EQ(send(0x232CF0, {1}, 20, 1, 4).status, kInsufficient);
  EXPECT_EQ(send(0x232CF0, {1, 0}, 16, 1).status, kInsufficient);
  EXPECT_EQ(send(0x232CEC, {}, 4, 1).status, kInsufficient);
  EXPECT_EQ(send(0x232CF4, {}, 12, 1).information, 12u);

  a->genericChipId = 14;
  KeClearEvent(event);
  send(0x232CF8, {}, 0);
  EXPECT_EQ(KeReadStateEvent(event), 0);
  EXPECT_EQ(send(0x232CF0, {1, 0}, 20, 3).out[2], kFill);
}

}  // namespace

namespace {

// Three clock levels (ECLK, ICLK, MCLK, lanes, voltage), the top one
// running, dynamic clocking supported and on, the policy 1.
class PowerSaving : public PanelPower {
 protected:
  void SetUp() override {
    PanelPower::SetUp();
    arrange();
  }
  void arrange() {
    AdapterContext* a = adapter();
    a->familyDeviceId = 0x900F;
    a->dynamicClockSupported = 1;
    a->dynamicClockOn = 1;
    a->clockFrozen = 0;
    a->dynamicClockMask = 0x07;
    a->clockLevelCount = 3;
    a->clockLevels[0] = {263, 351, 250, 16, 0};
    a->clockLevels[1] = {400, 600, 500, 16, 0};
    a->clockLevels[2] = {525, 702, 500, 16, 0};
    a->currentClockLevel = a->clockLevels[2];
    a->currentLevelIndex = a->defaultLevelIndex = 2;
    a->requestedPowerPolicy = a->currentPowerPolicy = 1;
    a->featureFlags &= ~0x1000000u;
    a->powerState.powerSaveFeatureAvail = 1;
    a->control.powerSaveState = 0;
  }
};

// The power-save choice becomes the requested policy and the
// "PowerSaveSelection" value (written only when it changes); the policy's
// default level is then applied. Without support, while clock saving holds
// or without the feature, and with a short input, nothing changes.
TEST_F(PowerSaving, PowerSaveChoiceIsThePolicyTheClocksFollow) {
  AdapterContext* a = adapter();
  const int64_t before = stored("PowerSaveSelection");
  struct Refused {
    const char* what;
    void (*arrange)(AdapterContext*);
    int inBytes;
    uint32_t status;
  };
  const Refused refused[] = {
      {"no support", [](AdapterContext* c) { c->dynamicClockSupported = 0; }, 4, kInvalidFunction},
      {"clock saving holds", [](AdapterContext* c) { c->control.powerSaveState = 1; }, 4, kInvalidFunction},
      {"no feature", [](AdapterContext* c) { c->powerState.powerSaveFeatureAvail = 0; }, 4, kInvalidFunction},
      {"short input", [](AdapterContext*) {}, 3, kInsufficient},
      {"no input", [](AdapterContext*) {}, 0, kInsufficient},
  };
  for (const Refused& k : refused) {
    arrange();
    k.arrange(a);
    EXPECT_EQ(send(0x232628, {0}, 0, 1, k.inBytes).status, k.status) << k.what;
    EXPECT_EQ(a->requestedPowerPolicy, 1u) << k.what;
    EXPECT_EQ(a->currentClockLevel.eclk, 525u) << k.what;
    EXPECT_EQ(stored("PowerSaveSelection"), before) << k.what;
  }

  arrange();
  const Result got = send(0x232628, {0}, 0, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 0u);
  EXPECT_EQ(stored("PowerSaveSelection"), 0);
  EXPECT_EQ(a->requestedPowerPolicy, 0u);
  EXPECT_EQ(a->currentPowerPolicy, 0u);
  EXPECT_EQ(a->defaultLevelIndex, 1u) << "policy 0: the level below the top";
  EXPECT_EQ(a->currentClockLevel.eclk, 400u);
  EXPECT_EQ(a->currentClockLevel.mclk, 500u);
  // The same choice again writes no value.
  ztplat::regSetDword(key(), "PowerSaveSelection", 7);
  EXPECT_EQ(send(0x232628, {0}, 0, 1).status, kNoError);
  EXPECT_EQ(stored("PowerSaveSelection"), 7);
  EXPECT_EQ(send(0x232628, {1}, 0, 1).status, kNoError);
  EXPECT_EQ(stored("PowerSaveSelection"), 1);
  EXPECT_EQ(a->currentClockLevel.eclk, 525u) << "policy 1: the top level";
}

// Clock saving on programs the current level's clocks (or the video level
// with feature 0x1000000) and holds them: the power-save choice is
// refused meanwhile. Off re-evaluates the policy and applies its level.
TEST_F(PowerSaving, ClockSavingHoldsALevelUntilTurnedOff) {
  AdapterContext* a = adapter();
  a->control.clockChangeRequest = 1;
  a->currentLevelIndex = 0;
  g_gpuPrintedErrors.clear();
  Result got = send(0x232CD4, {1}, 0, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 0u);
  EXPECT_EQ(a->control.powerSaveState, 1u);
  EXPECT_EQ(a->control.clockChangeRequest, 0u);
  EXPECT_EQ(a->currentClockLevel.eclk, 263u);
  EXPECT_EQ(a->currentClockLevel.iclk, 351u);
  EXPECT_EQ(a->currentClockLevel.mclk, 250u);
  EXPECT_NE(g_gpuPrintedErrors.find("MCLK 500=>>250,ECLK 525=>>263,ICLK 702=>>351"), std::string::npos)
      << g_gpuPrintedErrors;
  EXPECT_EQ(send(0x232628, {0}, 0, 1).status, kInvalidFunction);
  EXPECT_EQ(a->requestedPowerPolicy, 1u);

  a->featureFlags |= 0x1000000;
  a->videoClockLevel = {300, 450, 350, 16, 0};
  EXPECT_EQ(send(0x232CD4, {2}, 0, 1).status, kNoError);
  EXPECT_EQ(a->currentClockLevel.eclk, 300u);
  EXPECT_EQ(a->currentClockLevel.mclk, 350u);
  a->featureFlags &= ~0x1000000u;
  // A level index the table does not have programs nothing.
  a->currentLevelIndex = 5;
  EXPECT_EQ(send(0x232CD4, {1}, 0, 1).status, kNoError);
  EXPECT_EQ(a->currentClockLevel.eclk, 300u);

  a->control.clockChangeRequest = 1;
  // A default level another choice left: the re-evaluation replaces it.
  a->defaultLevelIndex = 0;
  got = send(0x232CD4, {0}, 0, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(a->control.powerSaveState, 0u);
  EXPECT_EQ(a->control.clockChangeRequest, 0u);
  EXPECT_EQ(a->currentPowerPolicy, 1u) << "re-evaluated: the requested policy";
  EXPECT_EQ(a->defaultLevelIndex, 2u);
  EXPECT_EQ(a->currentClockLevel.eclk, 525u) << "policy 1's level";
  EXPECT_EQ(send(0x232628, {0}, 0, 1).status, kNoError);

  // Without support, or with a short input, nothing changes.
  a->control.clockChangeRequest = 1;
  EXPECT_EQ(send(0x232CD4, {1}, 0, 1, 2).status, kInsufficient);
  a->dynamicClockSupported = 0;
  EXPECT_EQ(send(0x232CD4, {1}, 0, 1).status, kInvalidFunction);
  EXPECT_EQ(a->control.powerSaveState, 0u);
  EXPECT_EQ(a->control.clockChangeRequest, 1u);
}

}  // namespace
