/*
 * Converts between the text form, the plain driver image and the encrypted file. Text lines are
 * first gathered into application records, then written as fixed-size records followed by the
 * strings and blocks they point at. The plain image can be tried against the driver's own parser
 * before it is packed. Packing seals first and encrypts second, because the checksum covers the
 * plain bytes. In the other direction a parsed table is printed in the same syntax.
 */
#include "profile_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "aes256.h"
#include "profile_files.h"

namespace ztprofile {
namespace {

struct TextCondition {
  uint32_t type;
  std::u16string argument;
};

// One application as collected from its lines; items after an 'app' line change the latest entry.
struct TextApp {
  uint32_t id = 0;
  int line = 0;  // of its 'app' item, for errors found after the last line
  // These tell an absent item from an empty one: absent is stored as offset 0, while an empty name
  // still gets a string of just its NUL.
  bool hasName = false, hasSecond = false, hasBlock = false;
  std::u16string name, second;
  std::vector<uint8_t> block;
  std::vector<std::vector<TextCondition>> groups;
};

// Base 0 takes the radix from the prefix, so 0x10 is 16 and 010 is 8. Empty text is refused first
// because strtoull would read it as a complete 0; trailing characters, as in 12x, fail the end
// test.
bool parseNumber(const std::string& s, uint64_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtoull(s.c_str(), &end, 0);
  return end && *end == '\0';
}

// Dropping '\r' lets files with CRLF line ends parse like those with LF.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

void put32(std::vector<uint8_t>* v, uint32_t value) {
  uint8_t b[4];
  profileWriteU32(b, value);
  v->insert(v->end(), b, b + 4);
}

}  // namespace

// The lead byte gives its payload bits and the number of bytes to follow, each adding six bits: E2
// 82 AC goes 0x2, 0x82, 0x20AC. Input is not validated, and a sequence cut off by the end of the
// text yields the bits read so far.
std::u16string profileUtf8ToWide(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    uint32_t cp = c;
    size_t extra = 0;
    if (c >= 0xF0) { cp = c & 0x07u; extra = 3; }
    else if (c >= 0xE0) { cp = c & 0x0Fu; extra = 2; }
    else if (c >= 0xC0) { cp = c & 0x1Fu; extra = 1; }
    ++i;
    for (size_t k = 0; k < extra && i < text.size(); ++k, ++i) cp = (cp << 6) | (static_cast<uint8_t>(text[i]) & 0x3Fu);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string profileWideToUtf8(const char16_t* text) {
  std::string out;
  for (size_t i = 0; text && text[i]; ++i) {
    uint32_t cp = text[i];
    // Reading one character ahead stays inside the string, since the current one is not the NUL. A
    // surrogate without its partner is encoded by itself in three bytes.
    if (cp >= 0xD800 && cp < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // 0xE9 becomes C3 A9: the upper bits 3 go in the lead byte, the lower six bits 0x29 in the
      // next.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Parses all lines, checks block lengths, then lays out the image. The output is assigned only on
// success, so a failure leaves the caller's vector as it was.
bool profileTextToImage(const std::string& text, std::vector<uint8_t>* image, std::string* error) {
  uint32_t tableWord = 0, blockSize = 0;
  std::vector<TextApp> apps;
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  // Takes the line number at the time of the call, which lets the later block check point back at
  // an 'app' line.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    line = trim(line);
    // '#' counts only at the start of a line; further on it belongs to the item, for example to a
    // name.
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : trim(line.substr(space));
    uint64_t number = 0;
    // Both words may stand anywhere, even after the applications, and the last value wins. Block
    // lengths can therefore be checked only after the last line.
    if (word == "table" || word == "blocksize") {
      if (!parseNumber(rest, &number) || number > UINT32_MAX) return fail("expected a 32-bit number");
      (word == "table" ? tableWord : blockSize) = static_cast<uint32_t>(number);
      continue;
    }
    if (word == "app") {
      if (!parseNumber(rest, &number) || number > UINT32_MAX) return fail("expected an application id");
      apps.emplace_back();
      apps.back().id = static_cast<uint32_t>(number);
      apps.back().line = lineNumber;
      continue;
    }
    if (apps.empty()) return fail("'" + word + "' before the first 'app'");
    // Fetched anew for each line, because adding an application may move the earlier ones.
    TextApp& app = apps.back();
    if (word == "name" || word == "name2") {
      (word == "name" ? app.name : app.second) = profileUtf8ToWide(rest);
      (word == "name" ? app.hasName : app.hasSecond) = true;
    } else if (word == "flags") {
      if (!parseNumber(rest, &number)) return fail("expected a 64-bit flag word");
      // Offset 4 plus 8 flag bytes needs 12 bytes. A longer block keeps its length, and flags 0x7
      // stores 07 at offset 4 and zeros up to offset 11.
      if (app.block.size() < 12) app.block.resize(12);
      for (int b = 0; b < 8; ++b) app.block[4 + b] = static_cast<uint8_t>(number >> (8 * b));
      app.hasBlock = true;
    } else if (word == "block") {
      std::istringstream bytes(rest);
      std::string hex;
      // Each 'block' line starts again at offset 0, so it overwrites flag bytes set earlier where
      // it reaches them, and a later 'flags' line overwrites its bytes 4 to 11.
      size_t at = 0;
      while (bytes >> hex) {
        if (!parseNumber("0x" + hex, &number) || number > 0xFF) return fail("bad block byte '" + hex + "'");
        if (app.block.size() <= at) app.block.resize(at + 1);
        app.block[at++] = static_cast<uint8_t>(number);
      }
      app.hasBlock = true;
    } else if (word == "group") {
      app.groups.emplace_back();
    } else if (word == "exe" || word == "file") {
      if (app.groups.empty()) return fail("condition before the first 'group'");
      if (rest.empty()) return fail("condition without its argument");
      app.groups.back().push_back({word == "exe" ? kConditionExePath : kConditionRelativeFile, profileUtf8ToWide(rest)});
    } else {
      return fail("unknown item '" + word + "'");
    }
  }
  // A short block is zero-filled later, but a long one is refused rather than cut.
  for (const TextApp& app : apps) {
    if (app.block.size() > blockSize) {
      lineNumber = app.line;
      return fail("the settings block of app " + std::to_string(app.id) + " is " + std::to_string(app.block.size()) +
                  " bytes, longer than blocksize " + std::to_string(blockSize));
    }
  }

  // Records first, then the strings and blocks they point at.
  uint64_t recordBytes = kDriverFileHeaderSize;
  // This total must match the records written below byte for byte, since every offset is counted
  // from it. One application with one group of one condition gives 28 + 20 + 4 + 12 = 64, so its
  // first string lies at 64.
  for (const TextApp& app : apps) {
    recordBytes += kApplicationHeaderSize;
    for (const auto& group : app.groups) recordBytes += 4 + kConditionSize * group.size();
  }
  std::vector<uint8_t> data;
  auto place = [&](const void* bytes, size_t length) {
    // Offsets past the size limit make a file profileCheckPackable refuses.
    const uint32_t offset = static_cast<uint32_t>(std::min<uint64_t>(recordBytes + data.size(), UINT32_MAX));
    const auto* p = static_cast<const uint8_t*>(bytes);
    data.insert(data.end(), p, p + length);
    return offset;
  };
  // Writes the low byte first and ends with a two-byte NUL, so "Game" takes 10 bytes.
  auto placeWide = [&](const std::u16string& s) {
    std::vector<uint8_t> bytes;
    for (char16_t c : s) { bytes.push_back(static_cast<uint8_t>(c)); bytes.push_back(static_cast<uint8_t>(c >> 8)); }
    bytes.push_back(0);
    bytes.push_back(0);
    return place(bytes.data(), bytes.size());
  };
  std::vector<uint8_t> out;
  // Seven words make up the 28-byte header; their order is the file format.
  put32(&out, kProfileMagic);
  put32(&out, kDriverFileVersion);
  put32(&out, 0);  // plainSize, set when sealed
  put32(&out, 0);  // check adjustment, set when sealed
  put32(&out, tableWord);
  put32(&out, blockSize);
  put32(&out, static_cast<uint32_t>(apps.size()));
  for (const TextApp& app : apps) {
    put32(&out, app.id);
    // 0 can mark an absent string because real offsets start behind the header.
    put32(&out, app.hasName ? placeWide(app.name) : 0);
    put32(&out, app.hasSecond ? placeWide(app.second) : 0);
    std::vector<uint8_t> block = app.block;
    block.resize(blockSize);
    put32(&out, app.hasBlock ? place(block.data(), block.size()) : 0);
    put32(&out, static_cast<uint32_t>(app.groups.size()));
    for (const auto& group : app.groups) {
      put32(&out, static_cast<uint32_t>(group.size()));
      for (const TextCondition& c : group) {
        put32(&out, c.type);
        put32(&out, 0);
        put32(&out, placeWide(c.argument));
      }
    }
  }
  // The data goes in only now, directly behind the last record, where the stored offsets expect
  // it.
  out.insert(out.end(), data.begin(), data.end());
  // Filling in plainSize already here lets the parser bound its reads when it is run on the
  // unsealed image.
  profileWriteU32(out.data() + 8, static_cast<uint32_t>(std::min<size_t>(out.size(), UINT32_MAX)));
  *image = std::move(out);
  return true;
}

// Runs the driver's own parser on the image, so the packer and the driver apply the same rules to
// its records.
bool profileCheckPackable(const std::vector<uint8_t>& plainImage, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The sealed file is the image rounded up to 16 bytes.
  if (plainImage.size() > kMaxProfileFileSize - 15)
    return refuse("the file would be over the limit of " + std::to_string(kMaxProfileFileSize) + " bytes");
  // Must come before the read at offset 20, which needs a whole header.
  if (plainImage.size() < kDriverFileHeaderSize) return refuse("the image is shorter than its header");
  const uint32_t blockSize = profileReadU32(plainImage.data() + 20);
  if (blockSize > kMaxSettingsBlockSize)
    return refuse("blocksize " + std::to_string(blockSize) + " is over the limit of " +
                  std::to_string(kMaxSettingsBlockSize));
  std::string duplicate;
  // The lambda captures nothing, so it converts to the plain function pointer; the string travels
  // through the context.
  ProfileLog log{&duplicate, [](void* context, const char* message) { *static_cast<std::string*>(context) += message; }};
  const uint32_t length = static_cast<uint32_t>(plainImage.size());
  const uint32_t tableSize = profileParseDriverFile(nullptr, plainImage.data(), length, &log);
  // 64-bit elements give the table the alignment its pointers need. A size of 100 rounds up to 13
  // elements, or 104 bytes.
  std::vector<uint64_t> table((uint64_t{tableSize} + 7) / 8);
  // A size of 0 stops before the second parse, which would otherwise be given an empty buffer.
  if (tableSize == 0 ||
      profileParseDriverFile(reinterpret_cast<ProfileDriverTable*>(table.data()), plainImage.data(), length, &log) !=
          tableSize) {
    while (!duplicate.empty() && (duplicate.back() == '\n' || duplicate.back() == '\r')) duplicate.pop_back();
    return refuse(duplicate.empty() ? "the records would be refused by the driver" : duplicate);
  }
  return true;
}

std::string profileTableToText(const ProfileDriverTable* table) {
  std::string out;
  // Holds only numbers and fixed words; names are appended directly, so their length is not
  // limited by it.
  char line[96];
  std::snprintf(line, sizeof line, "table 0x%08X\nblocksize %u\n", table->tableWord, table->blockSize);
  out += line;
  for (uint32_t a = 0; a < table->applicationCount; ++a) {
    const ProfileApplication& app = table->applications[a];
    std::snprintf(line, sizeof line, "\napp %u\n", app.id);
    out += line;
    if (app.name) out += "name " + profileWideToUtf8(app.name) + "\n";
    if (app.secondName) out += "name2 " + profileWideToUtf8(app.secondName) + "\n";
    if (app.settingsBlock) {
      out += "block";
      // Prints the file's block size, not the length of the copy, which may be padded to 12 bytes.
      // More bytes than blocksize would be refused when the text is read back. Flags appear as
      // part of these bytes.
      for (uint32_t b = 0; b < table->blockSize; ++b) {
        std::snprintf(line, sizeof line, " %02X", app.settingsBlock[b]);
        out += line;
      }
      out += "\n";
    }
    for (uint32_t g = 0; g < app.groupCount; ++g) {
      out += "group\n";
      const ProfileGroup& group = app.groups[g];
      for (uint32_t c = 0; c < group.conditionCount; ++c) {
        const ProfileCondition& cond = group.conditions[c];
        out += cond.type == kConditionExePath ? "exe " : "file ";
        out += profileWideToUtf8(cond.strings) + "\n";
      }
    }
  }
  return out;
}

// Takes the image by value because padding, sealing and encryption all change it in place. The
// result is empty when sealing fails.
std::vector<uint8_t> profilePackImage(std::vector<uint8_t> plainImage, const uint8_t key[32]) {
  const uint32_t plainSize = static_cast<uint32_t>(plainImage.size());
  // Rounds up to whole cipher blocks with zero bytes: 100 + 15 = 115, masked to 112. The size
  // before padding is kept for sealing, since the checksum covers only those bytes.
  plainImage.resize((plainImage.size() + 15) & ~size_t{15});
  const uint32_t length = profileSealDriverImage(plainImage.data(), plainSize, static_cast<uint32_t>(plainImage.size()));
  if (length == 0) return {};
  Aes256Schedule schedule;
  aes256ExpandEncryptKey(key, &schedule);
  profileEncryptImage(&schedule, length, plainImage.data());
  // The expanded key is cleared through a volatile pointer so that the stores are kept; the
  // caller's key is left alone.
  volatile uint8_t* wipe = schedule.roundKeys;
  for (size_t i = 0; i < sizeof schedule.roundKeys; ++i) wipe[i] = 0;
  return plainImage;
}

}  // namespace ztprofile
