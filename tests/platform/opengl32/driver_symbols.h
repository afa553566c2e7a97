// Looks into the loaded client driver from a test: the address of one of its
// hidden variables, found in the module's own ELF symbol table (the driver
// exports only its entry points), so that a test can check what a sequence of
// runtime calls left in the driver's records.
#pragma once

#include <dlfcn.h>
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "opengl32_control.h"

// The run-time address of `symbol` (its mangled name) in the loaded driver;
// null when the driver is not loaded or the module has no such symbol.
inline void* driverSymbol(const char* symbol) {
  const ztplat::RuntimeDriver* driver = ztplat::runtimeDriver();
  if (!driver->module || !driver->dllMain) return nullptr;
  Dl_info info = {};
  if (!dladdr(reinterpret_cast<void*>(driver->dllMain), &info) || !info.dli_fname) return nullptr;
  // The module's file, read once per module path.
  static std::string cachedPath;
  static std::vector<char> image;
  if (cachedPath != info.dli_fname) {
    std::ifstream file(info.dli_fname, std::ios::binary | std::ios::ate);
    image.assign(file ? static_cast<size_t>(file.tellg()) : 0, 0);
    file.seekg(0);
    if (!file.read(image.data(), static_cast<std::streamsize>(image.size()))) image.clear();
    cachedPath = info.dli_fname;
  }
  if (image.size() < sizeof(Elf64_Ehdr)) return nullptr;
  Elf64_Ehdr header;
  memcpy(&header, image.data(), sizeof header);
  if (header.e_shoff == 0 || header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > image.size())
    return nullptr;
  auto section = [&](size_t index) {
    Elf64_Shdr s;
    memcpy(&s, image.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr table = section(i);
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= header.e_shnum) continue;
    const Elf64_Shdr names = section(table.sh_link);
    if (table.sh_offset + table.sh_size > image.size() || names.sh_offset + names.sh_size > image.size()) continue;
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      memcpy(&sym, image.data() + table.sh_offset + at, sizeof sym);
      if (sym.st_name >= names.sh_size || sym.st_shndx == SHN_UNDEF) continue;
      const char* name = image.data() + names.sh_offset + sym.st_name;
      const size_t length = strlen(symbol);
      if (strnlen(name, names.sh_size - sym.st_name) == length && memcmp(name, symbol, length) == 0)
        return static_cast<char*>(info.dli_fbase) + sym.st_value;
    }
  }
  return nullptr;
}

// Whether a code address lies in the loaded driver module.
inline bool inDriver(const void* address) {
  const ztplat::RuntimeDriver* driver = ztplat::runtimeDriver();
  Dl_info mine = {};
  Dl_info theirs = {};
  if (!driver->dllMain || !address) return false;
  if (!dladdr(reinterpret_cast<void*>(driver->dllMain), &mine) || !dladdr(address, &theirs)) return false;
  return mine.dli_fbase == theirs.dli_fbase;
}
