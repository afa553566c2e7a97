// The per-draw chip-image dump: after a captured draw the context-state
// buffer is written into a numbered file for offline inspection.
#pragma once

#include <cstdint>

namespace zticd {

struct HwContext;

// Longest dump file name, the terminator included.
constexpr uint32_t kHwDumpNameBytes = 260;
// Bytes of the image written: chip class 14, and every other class.
constexpr uint32_t kHwChipImageBytesClass14 = 0x4200;
constexpr uint32_t kHwChipImageBytes = 0x3000;

// Joins the directory (used as a prefix as it stands) and "DRAW%04d.IMG" for
// the draw count. False, with nothing usable in `name`, when the result does
// not fit in kHwDumpNameBytes.
bool hwFormatDumpName(char (&name)[kHwDumpNameBytes], const char* directory, uint32_t drawCount);

// Creates (or truncates) the file and writes the bytes in one block. The last
// path component is never followed through a link. False when the file cannot
// be opened or written.
bool hwWriteDumpFile(const char* name, const void* bytes, uint32_t size);

// With the device's ZTGDW_DumpChipImagePerDraw on: flushes and submits every
// engine, then writes the first bytes of the context-state buffer into
// <ZTGSZ_ChipImage_Command_Dump_Path>DRAW<count>.IMG. Never reports an error:
// a failed lock ends the dump, a name too long or a file that cannot be
// opened is skipped.
void hwDumpCommandBuffer(uint32_t drawCount, HwContext* hw);

}  // namespace zticd
