// Binding the video-BIOS library: the stall callback, the shadow header, the
// order of the image sources, the container file and the parameters the
// library receives.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "adapter/bios_binding.h"
#include "bios_binding_fixture.h"
#include "sandbox.h"

namespace k3_test {
namespace {

// RecordStep captures nothing, so the steps it receives are collected here; the test clears the
// vector before each case.
std::vector<ULONG> g_steps;
void RecordStep(ULONG microseconds) { g_steps.push_back(microseconds); }

TEST(BiosStall, SplitsIntoFiftyMicrosecondSteps) {
  // A stall is cut into full steps of 50 and one step for the rest, so 120 gives 50, 50, 20. An
  // exact multiple such as 100 adds no empty step at the end, and 0 makes no step call at all.
  struct Case {
    uint32_t microseconds;
    std::vector<ULONG> steps;
  } cases[] = {{120, {50, 50, 20}}, {100, {50, 50}}, {7, {7}}, {0, {}}, {50, {50}}};
  ZtgmBiosStallStep = RecordStep;
  for (const Case& c : cases) {
    g_steps.clear();
    ZtgmCbStallMicroseconds(c.microseconds);
    EXPECT_EQ(g_steps, c.steps) << c.microseconds;
  }
}

// A shadow header of n bytes whose sum is a non-zero multiple of 256.
std::vector<uint8_t> ShadowHeader(uint8_t n) {
  // The buffer holds 256 bytes whatever n is, so the summing loop stays inside it even for the
  // largest n, 255.
  std::vector<uint8_t> h(256, 0);
  h[0] = 0x10;
  h[2] = n;
  // Both values end at offset 0x29, below 44. They are stored low byte first: 0x34, 0x12 reads as
  // 0x1234, and 0x78, 0x56 with two zero bytes after them reads as 0x00005678.
  if (n >= 44) {
    h[0x26] = 0x34;
    h[0x27] = 0x12;
    h[0x28] = 0x78;
    h[0x29] = 0x56;
  }
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += h[i];
  // Byte 3 is still zero while the loop adds. For n = 44 the sum is 336, the remainder 80, so the
  // byte becomes 176 and the total 512; for n = 43 the sum 59 gets 197 and totals 256.
  h[3] = static_cast<uint8_t>(256 - sum % 256);  // byte 3 balances the sum
  return h;
}

TEST(BiosShadowHeader, LengthDecidesTheKeptValues) {
  // Both start at 1, so the zeros expected after the 43-byte header prove that the call wrote
  // them.
  uint16_t v16 = 1;
  uint32_t v32 = 1;
  auto h43 = ShadowHeader(43);
  EXPECT_TRUE(ZtgmCheckShadowHeader(h43.data(), &v16, &v32));
  EXPECT_EQ(v16, 0);
  EXPECT_EQ(v32, 0u);
  auto h44 = ShadowHeader(44);
  EXPECT_TRUE(ZtgmCheckShadowHeader(h44.data(), &v16, &v32));
  EXPECT_EQ(v16, 0x1234);
  EXPECT_EQ(v32, 0x00005678u);
  // Invalid headers: byte 1 set, zero length, sum not a multiple of 256, all zero.
  auto bad = ShadowHeader(44);
  bad[1] = 1;
  EXPECT_FALSE(ZtgmCheckShadowHeader(bad.data(), nullptr, nullptr));
  bad = ShadowHeader(44);
  // Byte 5 was 0, so the flip raises the sum from 512 to 513 while bytes 0 to 3 stay as they were.
  bad[5] ^= 1;
  EXPECT_FALSE(ZtgmCheckShadowHeader(bad.data(), nullptr, nullptr));
  std::vector<uint8_t> zero(256, 0);
  zero[2] = 10;
  EXPECT_FALSE(ZtgmCheckShadowHeader(zero.data(), nullptr, nullptr)) << "a sum of 0 is not valid";
  // With length 0 there is nothing to add, and the sum 0 would pass as a multiple of 256, so this
  // length needs its own refusal.
  zero[2] = 0;
  EXPECT_FALSE(ZtgmCheckShadowHeader(zero.data(), nullptr, nullptr));
}

// A 64 KB option-ROM image with a name at 0x65 and a valid checksum.
std::vector<uint8_t> RomImage(const char* name, uint8_t marker, bool validChecksum = true) {
  std::vector<uint8_t> image(kBiosImageBytes, 0);
  image[0] = 0x55;
  image[1] = 0xAA;
  // The length byte counts units of 512 bytes: 128 * 512 = 65536.
  image[2] = 128;  // 64 KB
  // The container tests read byte 0x10 back to tell which image ended up in the buffer.
  image[0x10] = marker;
  // At most eight characters and the terminator are written. This must come before the sum, which
  // covers the name as well.
  std::snprintf(reinterpret_cast<char*>(image.data()) + kBiosImageNameOffset, 9, "%s", name);
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < image.size(); ++i) sum = static_cast<uint8_t>(sum + image[i]);
  // The last byte brings the total to a multiple of 256; a sum of 0 gives 0x100, which the cast
  // turns into 0.
  image.back() = static_cast<uint8_t>(0x100 - sum);
  // One flipped bit spoils only the checksum, so the name still matches and the image can be
  // refused for its sum alone.
  if (!validChecksum) image.back() ^= 1;
  return image;
}

class BiosBinding : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    // The process id keeps test processes that run at the same time out of each other's directory.
    root = std::filesystem::temp_directory_path() / ("k3root_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    ztplat::sandboxSetRoot(root.string());
  }
  void TearDown() override {
    // The base class finishes with the adapter first, while the sandbox files still exist.
    BareAdapter::TearDown();
    std::filesystem::remove_all(root);
  }
  void WriteContainer(const std::vector<std::vector<uint8_t>>& images, size_t trailing = 0) {
    std::string path = ztplat::sandboxMapPath("\\SystemRoot\\System32\\KXROM.bin");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    // Images follow each other with no header or index between them, so image k starts at k *
    // kBiosImageBytes. A non-zero trailing count leaves a piece at the end that is no whole image.
    for (const auto& image : images) out.write(reinterpret_cast<const char*>(image.data()), image.size());
    std::string tail(trailing, 'x');
    out << tail;
  }
  // The marker byte of the image the library was given (0 when not bound).
  uint8_t BoundMarker() {
    const CBiosInitParams* p = ztplat::biosInitParams(adapter->cbiosExtension);
    return p ? marker : 0;
  }
  std::filesystem::path root;
  uint8_t marker = 0;
};

TEST_F(BiosBinding, PrimaryAdapterTakesTheLegacyRomWindow) {
  ASSERT_TRUE(Bind());
  const CBiosInitParams* p = ztplat::biosInitParams(adapter->cbiosExtension);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->RomImageSize, kBiosImageBytes);
  EXPECT_EQ(p->FamilyDeviceId, 0x900Fu);
  EXPECT_EQ(p->BusType, 2u);
  EXPECT_EQ(p->VideoMemorySize, 0u);
  EXPECT_EQ(p->Adapter, adapter);
  EXPECT_EQ(p->SpinLock, adapter->cbiosSpinLock);
  EXPECT_EQ(adapter->cbiosVersion, 0x00010003u);
  EXPECT_EQ(ztplat::biosCallCount("CBiosInit"), 1u);
}

TEST_F(BiosBinding, SoftwareModelOf1100SeriesBindsAs900F) {
  ztplat::AdapterBoard board = ztplat::adapterDefaultBoard();
  board.deviceId = 0x110F;
  Build(board);
  // These fields are set on the adapter after Build and before Bind, which derives the library's
  // ids from them: 0x110F and chip 17 go out as 0x900F and 0x90.
  adapter->featureFlags |= 0x8000;
  adapter->familyDeviceId = 0x110F;
  adapter->genericChipId = 17;
  ASSERT_TRUE(Bind());
  const CBiosInitParams* p = ztplat::biosInitParams(adapter->cbiosExtension);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->FamilyDeviceId, 0x900Fu);
  EXPECT_EQ(p->PciDeviceId, 0x900Fu);
  EXPECT_EQ(p->GenericChipId, 0x90u);
  EXPECT_EQ(p->SoftwareModel, 1u);
  bool sawRequest = false;
  // The size query must carry the substituted ids too, not just the init parameters. If it is
  // logged more than once, the last call decides.
  for (const ztplat::BiosCall& c : ztplat::biosCallLog())
    if (c.name == "CBiosGetExtensionSize") sawRequest = c.arg0 == 0x900F && c.arg1 == 0x90;
  EXPECT_TRUE(sawRequest);
}

TEST_F(BiosBinding, ShadowImageOfChip14) {
  Build(ztplat::adapterDefaultBoard());
  adapter->genericChipId = 14;
  adapter->useShadowVbios = 1;
  // The shadow copy occupies the last kBiosShadowImageBytes of video memory.
  uint8_t* top = ztplat::adapterVideoMemory(hardware) + ztplat::adapterVideoMemorySize(hardware) - kBiosShadowImageBytes;
  auto image = RomImage("SHADOW", 0x5A);
  std::copy(image.begin(), image.end(), top);
  auto header = ShadowHeader(44);
  // The header belongs at the midpoint of the shadow area and is copied after the image, so it
  // stays intact even if the two overlap.
  std::copy(header.begin(), header.end(), top + kBiosShadowImageBytes / 2);
  ASSERT_TRUE(Bind());
  EXPECT_EQ(ztplat::biosInitParams(adapter->cbiosExtension)->RomImageSize, kBiosShadowImageBytes);
  EXPECT_EQ(adapter->shadowHeaderValue16, 0x1234);
  EXPECT_EQ(adapter->shadowHeaderValue32, 0x00005678u);
  EXPECT_EQ(ztplat::adapterRegPeek(hardware, ztplat::kAdapterMmio, 0x8AA0, 1) & 0x10, 0u)
      << "register 0x8AA0 is written back";
}

TEST_F(BiosBinding, InvalidShadowFallsBackToTheRomSources) {
  Build(ztplat::adapterDefaultBoard());
  // The option is on but no shadow image is placed in video memory. The failure is only printed;
  // Bind goes on to the other sources, as the image size below shows.
  adapter->useShadowVbios = 1;
  ASSERT_TRUE(Bind());
  EXPECT_NE(Printed().find("ZtgmGetShadowVBIOSImage: Error: Can not get Shadow ROM Image!!!!!!\n"),
            std::string::npos);
  EXPECT_EQ(ztplat::biosInitParams(adapter->cbiosExtension)->RomImageSize, kBiosImageBytes);
}

TEST_F(BiosBinding, ContainerFileSecondImageMatchesTheName) {
  ztplat::AdapterBoard board = ztplat::adapterDefaultBoard();
  board.primary = false;
  Build(board);
  auto rom = RomImage("gx2b", 0);
  ztplat::adapterSetRomImage(hardware, rom.data(), static_cast<uint32_t>(rom.size()));
  g_romFails = true;
  WriteContainer({RomImage("GX1A", 1), RomImage("GX2B", 2), RomImage("GX3C", 3)});
  uint8_t image[kBiosImageBytes];
  std::copy(rom.begin(), rom.end(), image);
  // The buffer serves both ways: the wanted name is read from it at kBiosImageNameOffset, then the
  // matching image replaces its contents.
  ZtgmLoadVbiosFromFile(adapter, image);
  EXPECT_EQ(image[0x10], 2) << "the second image, matched without regard to case";
  ASSERT_TRUE(Bind());
}

TEST_F(BiosBinding, ContainerFileWithoutTheNameOrWithBadChecksum) {
  Build(ztplat::adapterDefaultBoard());
  struct Case {
    std::vector<std::vector<uint8_t>> images;
    size_t trailing;
    uint8_t expectedMarker;
  } cases[] = {
      {{RomImage("AAAA", 1), RomImage("BBBB", 2)}, 100, 0},                  // no match, partial tail
      {{RomImage("WANT", 1, false), RomImage("WANT", 2)}, 0, 2},             // damaged first match skipped
      {{RomImage("WANT", 1, false)}, 0, 0},                                  // only a damaged match
  };
  for (const Case& c : cases) {
    // Opening the file for output truncates it, so no image of the previous case remains.
    WriteContainer(c.images, c.trailing);
    // Marker 9 is expected in no case, so an untouched buffer cannot pass for a result.
    auto wanted = RomImage("WANT", 9);
    ClearPrinted();
    ZtgmLoadVbiosFromFile(adapter, wanted.data());
    EXPECT_EQ(wanted[0x10], c.expectedMarker);
    if (!c.expectedMarker) {
      // The buffer began with 0x55, so a 0 here shows it was cleared. The message below still
      // carries the name that was in it.
      EXPECT_EQ(wanted[0], 0) << "nothing unverified stays in the buffer";
      EXPECT_NE(Printed().find(" Get matched VBIOS WANT from VBIOS Image failed!\n"), std::string::npos);
    }
  }
}

TEST_F(BiosBinding, EmptyNameTakesTheFirstImage) {
  Build(ztplat::adapterDefaultBoard());
  WriteContainer({RomImage("ONE", 1), RomImage("TWO", 2)});
  // A zero-filled buffer has a terminator at the name offset, which makes the wanted name empty.
  std::vector<uint8_t> empty(kBiosImageBytes, 0);
  ZtgmLoadVbiosFromFile(adapter, empty.data());
  EXPECT_EQ(empty[0x10], 1);
  EXPECT_NE(Printed().find(" Get VBIOS name failed! Use the first VBIOS image in KXROM.bin.\n"), std::string::npos);
}

TEST_F(BiosBinding, NoImageAnywhereFails) {
  ztplat::AdapterBoard board = ztplat::adapterDefaultBoard();
  board.primary = false;
  Build(board);
  // Each source is shut off: the board is not primary, the ROM read fails, no ROM image is set,
  // and SetUp left no container file.
  g_romFails = true;
  ztplat::adapterSetRomImage(hardware, nullptr, 0);
  EXPECT_FALSE(Bind());
  EXPECT_NE(Printed().find("ZtgmInitCBios: GetRomImage failed!\n"), std::string::npos);
  EXPECT_EQ(adapter->cbiosExtension, nullptr);
}

TEST_F(BiosBinding, ExtensionSizeZeroFails) {
  // Bind asks for the size, so it has to be set beforehand. A size of 0 counts as failure and
  // leaves no extension behind.
  ztplat::biosBoard().extensionSize = 0;
  EXPECT_FALSE(Bind());
  EXPECT_NE(Printed().find("ZtgmInitCBios: CBiosGetExtensionSize failed!\n"), std::string::npos);
  EXPECT_EQ(adapter->cbiosExtension, nullptr);
}

TEST_F(BiosBinding, TunnelInformationIsKept) {
  ztplat::biosBoard().tunnelInfo.assign(256, 0);
  // Byte i holds i, so each word shows its own offset: word 16 is built from bytes 64 to 67, 0x40
  // to 0x43, low byte first, giving 0x43424140.
  for (int i = 0; i < 256; ++i) ztplat::biosBoard().tunnelInfo[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(Bind());
  EXPECT_EQ(adapter->tunnelFlag, 1u);
  EXPECT_EQ(adapter->tunnelInfo[0], 0x03020100u);
  EXPECT_EQ(adapter->tunnelInfo[16], 0x43424140u);
}

TEST_F(BiosBinding, MissingTunnelIsTolerated) {
  ASSERT_TRUE(Bind());
  EXPECT_EQ(adapter->tunnelFlag, 0u);
}

}  // namespace
}  // namespace k3_test
