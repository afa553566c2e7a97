/*
 * Derives the AES tables at compile time from the field arithmetic instead of listing them, then
 * expands 256-bit keys and transforms single blocks in place. The two directions need different
 * schedules, because the decryption rounds apply the inverse column mix before the key XOR. A key
 * is therefore expanded with the function that matches the direction before blocks are processed.
 */
#include "aes256.h"

#include <array>
#include <cstring>

namespace ztprofile {
namespace {

// Multiplies by x in GF(2^8). A bit shifted out at the top is folded back as 0x1B, so 0x80 becomes
// 0x1B.
constexpr uint8_t xtime(uint8_t v) { return static_cast<uint8_t>((v << 1) ^ ((v & 0x80u) ? 0x1Bu : 0u)); }

// Shift-and-add multiplication with XOR as the addition. gfMul(0x80, 3) takes 0x80, doubles it to
// 0x1B and returns 0x80 ^ 0x1B = 0x9B.
constexpr uint8_t gfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1u) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint8_t gfInverse(uint8_t a) {
  // Zero has no inverse and maps to itself.
  if (a == 0) return 0;
  // a^254 = a^-1 in GF(2^8).
  uint8_t r = 1;
  for (int i = 0; i < 254; ++i) r = gfMul(r, a);
  return r;
}

constexpr std::array<uint8_t, 256> makeSbox() {
  std::array<uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) {
    uint8_t b = gfInverse(static_cast<uint8_t>(i));
    uint8_t x = b;
    // XORs the byte with its rotations by 1 to 4 bits. For i = 1 that gives 0x1F, which the 0x63
    // then turns into 0x7C.
    for (int k = 1; k <= 4; ++k) x ^= static_cast<uint8_t>((b << k) | (b >> (8 - k)));
    s[i] = static_cast<uint8_t>(x ^ 0x63u);
  }
  return s;
}

constexpr std::array<uint8_t, 256> kSbox = makeSbox();

constexpr std::array<uint8_t, 256> makeInvSbox() {
  std::array<uint8_t, 256> inv{};
  for (int i = 0; i < 256; ++i) inv[kSbox[i]] = static_cast<uint8_t>(i);
  return inv;
}

constexpr std::array<uint8_t, 256> kInvSbox = makeInvSbox();

// The state is stored column by column: byte 4*c + r is row r of column c.
void addRoundKey(uint8_t s[16], const uint8_t* k) {
  for (int i = 0; i < 16; ++i) s[i] ^= k[i];
}

void subBytes(uint8_t s[16]) {
  for (int i = 0; i < 16; ++i) s[i] = kSbox[s[i]];
}

void invSubBytes(uint8_t s[16]) {
  for (int i = 0; i < 16; ++i) s[i] = kInvSbox[s[i]];
}

void shiftRows(uint8_t s[16]) {
  uint8_t t[16];
  // Row r moves left by r columns, so byte 5 lands in byte 1; the temporary keeps the sources
  // intact meanwhile.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[4 * c + r] = s[4 * ((c + r) % 4) + r];
  std::memcpy(s, t, 16);
}

void invShiftRows(uint8_t s[16]) {
  uint8_t t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[4 * ((c + r) % 4) + r] = s[4 * c + r];
  std::memcpy(s, t, 16);
}

void mixColumns(uint8_t s[16]) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* col = s + 4 * c;
    // All four inputs are copied first, since each output depends on the whole column.
    const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    col[0] = static_cast<uint8_t>(gfMul(a0, 2) ^ gfMul(a1, 3) ^ a2 ^ a3);
    col[1] = static_cast<uint8_t>(a0 ^ gfMul(a1, 2) ^ gfMul(a2, 3) ^ a3);
    col[2] = static_cast<uint8_t>(a0 ^ a1 ^ gfMul(a2, 2) ^ gfMul(a3, 3));
    col[3] = static_cast<uint8_t>(gfMul(a0, 3) ^ a1 ^ a2 ^ gfMul(a3, 2));
  }
}

void invMixColumns(uint8_t* s, int columns) {
  for (int c = 0; c < columns; ++c) {
    uint8_t* col = s + 4 * c;
    const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    col[0] = static_cast<uint8_t>(gfMul(a0, 14) ^ gfMul(a1, 11) ^ gfMul(a2, 13) ^ gfMul(a3, 9));
    col[1] = static_cast<uint8_t>(gfMul(a0, 9) ^ gfMul(a1, 14) ^ gfMul(a2, 11) ^ gfMul(a3, 13));
    col[2] = static_cast<uint8_t>(gfMul(a0, 13) ^ gfMul(a1, 9) ^ gfMul(a2, 14) ^ gfMul(a3, 11));
    col[3] = static_cast<uint8_t>(gfMul(a0, 11) ^ gfMul(a1, 13) ^ gfMul(a2, 9) ^ gfMul(a3, 14));
  }
}

}  // namespace

void aes256ExpandEncryptKey(const uint8_t key[32], Aes256Schedule* out) {
  uint8_t* w = out->roundKeys;
  std::memcpy(w, key, 32);
  uint8_t rcon = 1;
  for (int i = 8; i < 60; ++i) {
    uint8_t t[4];
    std::memcpy(t, w + 4 * (i - 1), 4);
    if (i % 8 == 0) {
      // Kept because t[0] is overwritten before t[3] needs it.
      const uint8_t t0 = t[0];
      t[0] = static_cast<uint8_t>(kSbox[t[1]] ^ rcon);
      t[1] = kSbox[t[2]];
      t[2] = kSbox[t[3]];
      t[3] = kSbox[t0];
      rcon = xtime(rcon);
    } else if (i % 8 == 4) {
      for (int k = 0; k < 4; ++k) t[k] = kSbox[t[k]];
    }
    for (int k = 0; k < 4; ++k) w[4 * i + k] = static_cast<uint8_t>(w[4 * (i - 8) + k] ^ t[k]);
  }
}

void aes256ExpandDecryptKey(const uint8_t key[32], Aes256Schedule* out) {
  aes256ExpandEncryptKey(key, out);
  // Skips round key 0 and covers 13 keys of four columns, leaving key 14 untouched. The mix is
  // linear, which is what lets decryption apply it before the key XOR.
  invMixColumns(out->roundKeys + 16, 13 * 4);
}

void aes256EncryptBlock(const Aes256Schedule* schedule, uint8_t block[16]) {
  const uint8_t* k = schedule->roundKeys;
  addRoundKey(block, k);
  for (int round = 1; round < 14; ++round) {
    subBytes(block);
    shiftRows(block);
    mixColumns(block);
    addRoundKey(block, k + 16 * round);
  }
  // The last round leaves out the column mix.
  subBytes(block);
  shiftRows(block);
  addRoundKey(block, k + 16 * 14);
}

void aes256DecryptBlock(const Aes256Schedule* schedule, uint8_t block[16]) {
  const uint8_t* k = schedule->roundKeys;
  addRoundKey(block, k + 16 * 14);
  for (int round = 13; round >= 1; --round) {
    invSubBytes(block);
    invShiftRows(block);
    invMixColumns(block, 4);
    addRoundKey(block, k + 16 * round);
  }
  invSubBytes(block);
  invShiftRows(block);
  addRoundKey(block, k);
}

}  // namespace ztprofile
