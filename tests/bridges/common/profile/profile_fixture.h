// Shared helpers of the profile library tests: sample driver files in text
// form, parsed tables in exactly sized heap blocks, and an in-memory host.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "profile_database.h"
#include "profile_files.h"
#include "profile_text.h"
#include "profile_types.h"

namespace zttest {

// A test key (not the key of any installed driver file).
extern const uint8_t kTestKey[32];

// Two enabled applications, one disabled, one without a block.
extern const char* const kSampleText;

std::vector<uint8_t> plainImageFromText(const std::string& text);  // sealed, unencrypted
std::vector<uint8_t> packedImageFromText(const std::string& text);  // sealed and encrypted with kTestKey

// An exactly sized heap block, so that ASan sees any write past the end.
struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  template <typename T>
  T* as() const { return reinterpret_cast<T*>(bytes.get()); }
};
Block makeBlock(uint32_t size);

// Parses a plain image into a table block; size 0 when refused.
Block parseTable(const std::vector<uint8_t>& plain);
// Builds a database from a table (may be null) and a user image (may be
// empty), with a spare area of `spareSize` bytes kept in `spare`.
Block buildDatabase(const ztprofile::ProfileDriverTable* table, const std::vector<uint8_t>& user,
                    std::vector<uint8_t>* spare = nullptr);

// A host over maps of files and binary settings that records its log.
struct MemoryHost {
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<std::string, std::vector<uint8_t>> settings;
  std::vector<std::string> log;
  int liveBlocks = 0;
  ztprofile::ProfileHost host();
};

}  // namespace zttest
