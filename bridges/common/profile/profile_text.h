// Readable text form of a driver profile file, for the tool that produces
// the files and for tests. One item a line; '#' starts a comment:
//
//   table 0            the table word (decimal or 0x hex)
//   blocksize 16       bytes of every settings block
//   app 5              starts an application with its id
//   name Game          its name (rest of the line, UTF-8)
//   name2 Retail       its second name
//   flags 0x7          the 64-bit flag word at block offset 4 (makes a block)
//   block 01 02 ...    block bytes from offset 0 in hex (makes a block)
//   group              starts an alternative group of conditions
//   exe Apps\Game.exe  condition: program name or path tail
//   file ..\data\x.pak condition: a file relative to the program's directory
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile_types.h"

namespace ztprofile {

// Builds the plain (unsealed) image of a driver file from its text form.
// False with a message naming the line on a syntax error.
bool profileTextToImage(const std::string& text, std::vector<uint8_t>* image, std::string* error);

// Whether the driver would take a plain image: false with the reason when the
// file or its blocksize is over the limits, or two applications have the
// same conditions (the packer refuses what the driver would refuse).
bool profileCheckPackable(const std::vector<uint8_t>& plainImage, std::string* error);

// Writes a parsed driver profile table in the text form.
std::string profileTableToText(const ProfileDriverTable* table);

// Seals and encrypts a plain image with a 32-byte key: the file bytes.
std::vector<uint8_t> profilePackImage(std::vector<uint8_t> plainImage, const uint8_t key[32]);

// UTF-8 <-> UTF-16 for the text form (characters outside the 16-bit range are
// written as surrogate pairs).
std::u16string profileUtf8ToWide(const std::string& text);
std::string profileWideToUtf8(const char16_t* text);

}  // namespace ztprofile
