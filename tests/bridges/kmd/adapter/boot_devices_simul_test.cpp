// The simultaneous-device table: its registry form, loading, update, save,
// lookup and the simultaneous-mode switch.
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/simul_devices.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

// One bit per output, so a set of outputs is the OR of its members: DVI | CRT | HDMI4 is 0x4021.
constexpr uint32_t CRT = 0x1, LCD = 0x2, TV = 0x4, DVI = 0x20, HDMI1 = 0x1000, HDMI4 = 0x4000;

// Builds the nine words from two views, each an OS output plus a hidden one. Words 4, 5, 7 and 8
// hold the four outputs; the rest are unions of them: 0 everything, 1 both OS outputs, 2 both
// hidden ones, 3 the first view, 6 the second. Entries are compared and looked up as whole word
// arrays, so the unions must agree with the parts.
SimulDeviceEntry Entry(uint32_t os1, uint32_t simul1, uint32_t os2, uint32_t simul2) {
  return {{os1 | simul1 | os2 | simul2, os1 | os2, simul1 | simul2, os1 | simul1, os1, simul1, os2 | simul2, os2,
           simul2}};
}

class Simul : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    Build(ztplat::adapterDefaultBoard());
  }
  void TearDown() override {
    // The table hangs off the adapter, so it is freed before the base fixture tears down; the
    // check covers a setup that ended without an adapter.
    if (adapter) ZtgmFreeSimulDeviceTable(adapter);
    BareAdapter::TearDown();
  }
  // strncpy fills the rest of the buffer with zeros and the whole buffer is stored, so the value
  // is 100 bytes long however short the text is.
  void SetText(const char16_t* name, const char* text) {
    char buffer[100] = {};
    std::strncpy(buffer, text, sizeof(buffer));
    ASSERT_EQ(ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(name), buffer, sizeof(buffer)), STATUS_SUCCESS);
  }
  // A failed query gives "(absent)", which no entry text equals. A stored value must be 100 bytes
  // long, and strnlen keeps the read inside it when no terminator is there.
  std::string Text(const char16_t* name) {
    char buffer[100] = {};
    ULONG length = 0;
    if (ZtgmRegQueryBuffer(adapter, reinterpret_cast<PCWSTR>(name), REG_BINARY, buffer, sizeof(buffer), &length) != 0)
      return "(absent)";
    EXPECT_EQ(length, 100u);
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
  }
  // 0xDEAD stands for a failed query, so a value that really holds 0xDEAD reads the same.
  uint32_t Dword(const char16_t* name) {
    ULONG v = 0xDEAD;
    if (ZtgmRegQueryDword(adapter, reinterpret_cast<PCWSTR>(name), &v) != 0) return 0xDEAD;
    return v;
  }
  const SimulDeviceTable& Table() const { return adapter->simulTable; }
};

TEST_F(Simul, LoadsTheRegistryTextAndStopsAtAMissingValue) {
  // With no values in the registry the load still succeeds: an empty table with room for 20
  // entries.
  EXPECT_EQ(ZtgmLoadSimulDeviceTable(adapter), 1u);
  EXPECT_EQ(Table().count, 0u);
  EXPECT_EQ(Table().capacity, 20u);

  SetDword(u"ZTGDW_Simul_Numbers", 3);
  SetText(u"ZTGDW_Simul_Index0", "OsDev1:0x      20,SimulDev1:0x       1,OsDev2:0x    4000,SimulDev2:0x       0;");
  SetText(u"ZTGDW_Simul_Index1", "OsDev1:0x2,SimulDev1:0x4,OsDev2:0x0;");  // SimulDev2 missing
  // The failure is reported, yet the count from the registry stands and the entry read before it
  // stays usable. Capacity is that count plus 20, here 3 + 20 = 23.
  EXPECT_EQ(ZtgmLoadSimulDeviceTable(adapter), 0u);  // index 2 is absent
  EXPECT_EQ(Table().count, 3u);
  EXPECT_EQ(Table().capacity, 23u);
  const SimulDeviceEntry want = Entry(DVI, CRT, HDMI4, 0);
  EXPECT_EQ(std::memcmp(&Table().entries[0], &want, sizeof(want)), 0);
  const uint32_t w[9] = {0x4021, 0x4020, 0x1, 0x21, 0x20, 0x1, 0x4000, 0x4000, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Table().entries[0].words[i], w[i]) << i;
  const SimulDeviceEntry zero{};
  EXPECT_EQ(std::memcmp(&Table().entries[1], &zero, sizeof(zero)), 0);  // malformed: left zero
  EXPECT_EQ(std::memcmp(&Table().entries[2], &zero, sizeof(zero)), 0);

  // A text that fills its value without a terminator is read no further.
  SimulDeviceEntry e{};
  const char full[100] = "OsDev1:0x20,SimulDev1:0x1,OsDev2:0x4000,SimulDev2:0x";
  // The first 40 bytes end right after "OsDev2:0x4000,", so the SimulDev2 key is cut off and the
  // parse fails. With the full size the array's zero fill ends the text.
  EXPECT_FALSE(ZtgmParseSimulDeviceEntry(adapter, &e, full, 40));
  EXPECT_TRUE(ZtgmParseSimulDeviceEntry(adapter, &e, full, sizeof(full)));
  // Blanks up to the end of an exactly sized text: nothing read past it.
  const std::string tail = "OsDev1:0x20,SimulDev1:0x1,OsDev2:0x4000,SimulDev2:0x   ";
  // The vector holds the characters without a terminator, so the length passed is the only bound
  // the parser has.
  std::vector<char> exact(tail.begin(), tail.end());
  EXPECT_TRUE(ZtgmParseSimulDeviceEntry(adapter, &e, exact.data(), static_cast<ULONG>(exact.size())));
  EXPECT_EQ(e.words[8], 0u);
  EXPECT_EQ(e.words[7], 0x4000u);
  // The last key ending the text exactly still counts (an empty number is 0).
  const std::string bare = "OsDev1:0x20,SimulDev1:0x1,OsDev2:0x4000,SimulDev2:0x";
  std::vector<char> ending(bare.begin(), bare.end());
  // A non-zero value planted here shows that the parser itself writes the 0 expected below.
  e.words[8] = 7;
  EXPECT_TRUE(ZtgmParseSimulDeviceEntry(adapter, &e, ending.data(), static_cast<ULONG>(ending.size())));
  EXPECT_EQ(e.words[8], 0u);
}

TEST_F(Simul, UpdateMovesAnExistingEntryLastAndSavesFromItsOldIndex) {
  ASSERT_EQ(ZtgmLoadSimulDeviceTable(adapter), 1u);
  const SimulDeviceEntry a = Entry(DVI, CRT, HDMI4, 0), b = Entry(LCD, TV, 0, 0), c = Entry(HDMI1, CRT, 0, 0);
  EXPECT_EQ(ZtgmUpdateSimulDeviceEntry(adapter, &a, TRUE), 1u);
  // Unsaved, then saved with the next update from that update's index only.
  EXPECT_EQ(ZtgmUpdateSimulDeviceEntry(adapter, &b, FALSE), 1u);
  EXPECT_EQ(Text(u"ZTGDW_Simul_Index1"), "(absent)");
  EXPECT_EQ(ZtgmUpdateSimulDeviceEntry(adapter, &c, TRUE), 1u);
  EXPECT_EQ(Text(u"ZTGDW_Simul_Index1"), "(absent)");
  EXPECT_EQ(Dword(u"ZTGDW_Simul_Numbers"), 3u);
  EXPECT_EQ(Text(u"ZTGDW_Simul_Index0"),
            "OsDev1:0x      20,SimulDev1:0x       1,OsDev2:0x    4000,SimulDev2:0x       0;");
  EXPECT_EQ(Text(u"ZTGDW_Simul_Index2"),
            "OsDev1:0x    1000,SimulDev1:0x       1,OsDev2:0x       0,SimulDev2:0x       0;");
  EXPECT_EQ(Table().dirty, 0u);
  EXPECT_EQ(ZtgmFindSimulEntryIndex(adapter, &b), 1u);

  // Re-adding b: moved last; only indices 1 and 2 are written again.
  SetText(u"ZTGDW_Simul_Index0", "kept");
  EXPECT_EQ(ZtgmUpdateSimulDeviceEntry(adapter, &b, TRUE), 1u);
  EXPECT_EQ(Table().count, 3u);
  // b goes from index 1 to 2 and c closes the gap from 2 to 1; the count stays 3 because an equal
  // entry is moved, not added twice.
  EXPECT_EQ(ZtgmFindSimulEntryIndex(adapter, &b), 2u);
  EXPECT_EQ(ZtgmFindSimulEntryIndex(adapter, &c), 1u);
  EXPECT_EQ(Text(u"ZTGDW_Simul_Index0"), "kept");
  EXPECT_EQ(Text(u"ZTGDW_Simul_Index1"),
            "OsDev1:0x    1000,SimulDev1:0x       1,OsDev2:0x       0,SimulDev2:0x       0;");
  EXPECT_EQ(Text(u"ZTGDW_Simul_Index2"),
            "OsDev1:0x       2,SimulDev1:0x       4,OsDev2:0x       0,SimulDev2:0x       0;");
  // Saving a clean table writes nothing.
  SetDword(u"ZTGDW_Simul_Numbers", 77);
  EXPECT_EQ(ZtgmSaveSimulDeviceTable(adapter, 0), 1u);
  EXPECT_EQ(Dword(u"ZTGDW_Simul_Numbers"), 77u);

  // The table grows by 20 past its capacity; what was there stays.
  for (uint32_t i = 0; i < 18; ++i) {
    // The last word runs from 1 to 18, making each entry distinct, so each is appended: 3 + 18 =
    // 21 passes the capacity of 20 and brings it to 40.
    const SimulDeviceEntry e = Entry(0x100, 0, 0, i + 1);
    ZtgmUpdateSimulDeviceEntry(adapter, &e, FALSE);
  }
  EXPECT_EQ(Table().count, 21u);
  EXPECT_EQ(Table().capacity, 40u);
  EXPECT_EQ(ZtgmFindSimulEntryIndex(adapter, &c), 1u);
  EXPECT_EQ(ZtgmFindSimulEntryIndex(adapter, &b), 2u);
  const SimulDeviceEntry none = Entry(0x400, 0, 0, 0);
  // An entry that is not in the table yields the count, one past the last index.
  EXPECT_EQ(ZtgmFindSimulEntryIndex(adapter, &none), 21u);
}

TEST_F(Simul, LookupForASetOfOutputs) {
  ASSERT_EQ(ZtgmLoadSimulDeviceTable(adapter), 1u);
  const SimulDeviceEntry first = Entry(DVI, CRT, HDMI4, 0), later = Entry(DVI, TV, 0, 0);
  ZtgmUpdateSimulDeviceEntry(adapter, &first, FALSE);
  ZtgmUpdateSimulDeviceEntry(adapter, &later, FALSE);
  const SimulDeviceEntry second = Entry(LCD, 0, HDMI1, TV);
  ZtgmUpdateSimulDeviceEntry(adapter, &second, FALSE);
  // Word 1 as all ones accepts any OS outputs and only word 2 is filled in; a specific word 1 must
  // equal the entry's and also brings back words 4, 5, 7 and 8. An entry fits only if all its
  // outputs lie in the set: 0x4021 holds the first entry, while the later one also needs TV, 0x4.
  struct Row {
    uint32_t set, word1;
    ULONG found;
    uint32_t hidden;  // request word 2
    uint32_t w4, w5, w7, w8;
  } rows[] = {
      {DVI | CRT | HDMI4, 0xFFFFFFFFu, 1, CRT, 0, 0, 0, 0},     // only the first entry lies within
      {DVI | CRT | HDMI4 | TV, 0xFFFFFFFFu, 1, TV, 0, 0, 0, 0},  // the last entry first
      {DVI | CRT | HDMI4 | TV, DVI | HDMI4, 1, CRT, DVI, CRT, HDMI4, 0},  // passes the later entry over
      {DVI | CRT | HDMI4, DVI, 0, 0, 0, 0, 0, 0},
      {DVI | HDMI4, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0},
      {LCD | HDMI1, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0},  // the second view's hidden TV is missing
      {LCD | HDMI1 | TV, 0xFFFFFFFFu, 1, TV, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.set) + "/" + std::to_string(r.word1));
    // A fresh zeroed request for each row, so the zeros expected after a miss show that nothing
    // was written.
    SimulDeviceEntry request{};
    request.words[1] = r.word1;
    EXPECT_EQ(ZtgmFindSimulDeviceEntry(adapter, r.set, request.words), r.found);
    EXPECT_EQ(request.words[2], r.hidden);
    EXPECT_EQ(request.words[4], r.w4);
    EXPECT_EQ(request.words[5], r.w5);
    EXPECT_EQ(request.words[7], r.w7);
    EXPECT_EQ(request.words[8], r.w8);
  }
  // The CRT companion: the hidden device is always the CRT.
  adapter->featureFlags |= 0x10000000;
  SimulDeviceEntry request{};
  request.words[1] = 0xFFFFFFFFu;
  EXPECT_EQ(ZtgmFindSimulDeviceEntry(adapter, DVI | CRT, request.words), 1u);
  EXPECT_EQ(request.words[2], CRT);
  // Cleared so that the last check can tell that the failed lookups left word 2 alone.
  request.words[2] = 0;
  EXPECT_EQ(ZtgmFindSimulDeviceEntry(adapter, CRT, request.words), 0u);
  // With a specific word 1 the companion does not step in, even though DVI and CRT are both in the
  // set.
  request.words[1] = DVI;
  EXPECT_EQ(ZtgmFindSimulDeviceEntry(adapter, DVI | CRT, request.words), 0u);
  EXPECT_EQ(request.words[2], 0u);
}

TEST_F(Simul, SwitchWritesTheValueOnlyOnAChange) {
  // The rows depend on their order, since the feature flag carries over. The first turns the mode
  // on without persisting; the second then finds no change and writes nothing, though it asks to
  // persist; the last two each flip the flag and store 0 and 1.
  struct Row {
    BOOLEAN enable, persist;
    uint32_t stored;  // 0xDEAD: absent
  } rows[] = {{TRUE, FALSE, 0xDEAD}, {TRUE, TRUE, 0xDEAD}, {FALSE, TRUE, 0}, {TRUE, TRUE, 1}};
  for (const Row& r : rows) {
    // Planted before each switch, so reading 0xDEAD back means the switch did not write the value.
    SetDword(u"ZTGDW_Simultaneous_Enable", 0xDEAD);
    EXPECT_EQ(ZtgmSetSimultaneousEnable(adapter, r.enable, r.persist), 1u);
    EXPECT_EQ((adapter->featureFlags & 0x8000000) != 0, r.enable != FALSE);
    EXPECT_EQ(Dword(u"ZTGDW_Simultaneous_Enable"), r.stored);
  }
}

}  // namespace
}  // namespace k3_test
