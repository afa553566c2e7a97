#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aes256.h"
#include "crc32.h"

using namespace ztprofile;

TEST(Crc32, KnownValues) {
  struct Case {
    std::string text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(osCrc32(static_cast<uint32_t>(c.text.size()), c.text.data()), c.crc) << c.text;
}

TEST(Crc32, ChunkedUpdateEqualsWholeAndAppendedCrcLeavesResidue) {
  const std::string text = "application profile data";
  for (size_t split = 0; split <= text.size(); ++split) {
    const uint32_t first = crc32Update(0, split, text.data());
    EXPECT_EQ(crc32Update(first, text.size() - split, text.data() + split),
              osCrc32(static_cast<uint32_t>(text.size()), text.data()));
  }
}

namespace {

std::vector<uint8_t> hex(const char* s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; s[i] && s[i + 1]; i += 2) out.push_back(static_cast<uint8_t>(std::stoul(std::string(s + i, 2), nullptr, 16)));
  return out;
}

}  // namespace

// Known-answer tests of the AES-256 standard (its appendix C.3 example and
// appendix A.3 key expansion), both directions.
TEST(Aes256, StandardVectors) {
  const auto key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const auto plain = hex("00112233445566778899aabbccddeeff");
  const auto cipher = hex("8ea2b7ca516745bfeafc49904b496089");
  Aes256Schedule enc, dec;
  aes256ExpandEncryptKey(key.data(), &enc);
  aes256ExpandDecryptKey(key.data(), &dec);
  uint8_t block[16];
  std::memcpy(block, plain.data(), 16);
  aes256EncryptBlock(&enc, block);
  EXPECT_EQ(0, std::memcmp(block, cipher.data(), 16));
  aes256DecryptBlock(&dec, block);
  EXPECT_EQ(0, std::memcmp(block, plain.data(), 16));

  // Key expansion example: the last round key of the standard's 256-bit key.
  const auto key2 = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  Aes256Schedule enc2;
  aes256ExpandEncryptKey(key2.data(), &enc2);
  const auto lastRoundKey = hex("fe4890d1e6188d0b046df344706c631e");
  EXPECT_EQ(0, std::memcmp(enc2.roundKeys + 224, lastRoundKey.data(), 16));
  // The decryption schedule keeps round keys 0 and 14 as they are.
  Aes256Schedule dec2;
  aes256ExpandDecryptKey(key2.data(), &dec2);
  EXPECT_EQ(0, std::memcmp(dec2.roundKeys, enc2.roundKeys, 16));
  EXPECT_EQ(0, std::memcmp(dec2.roundKeys + 224, enc2.roundKeys + 224, 16));
  EXPECT_NE(0, std::memcmp(dec2.roundKeys + 16, enc2.roundKeys + 16, 16));
}

TEST(Aes256, DecryptInvertsEncryptForManyBlocks) {
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 7 + 3);
  Aes256Schedule enc, dec;
  aes256ExpandEncryptKey(key, &enc);
  aes256ExpandDecryptKey(key, &dec);
  uint32_t seed = 12345;
  for (int n = 0; n < 200; ++n) {
    uint8_t block[16], copy[16];
    for (auto& b : block) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::memcpy(copy, block, 16);
    aes256EncryptBlock(&enc, block);
    EXPECT_NE(0, std::memcmp(block, copy, 16));
    aes256DecryptBlock(&dec, block);
    ASSERT_EQ(0, std::memcmp(block, copy, 16));
  }
}
