// Node opcodes and the execute functions of a list's threaded code: each
// takes the address of its payload inside the list block and returns the
// address just past it, where the next execute-function pointer lies.
#pragma once

#include <cstdint>

namespace zticd {

using DlExecuteProc = const uint8_t* (*)(const uint8_t* payload);

// Opcodes 0 to 261 have an execute function; 262 is a batch continuation.
constexpr int kDlExecuteOpcodes = 262;

// Opcodes the display-list machinery writes itself.
constexpr uint16_t kDlOpCallList = 6;
constexpr uint16_t kDlOpCallLists = 7;
constexpr uint16_t kDlOpListBase = 8;
constexpr uint16_t kDlOpBegin = 9;
constexpr uint16_t kDlOpColor3 = 11;
constexpr uint16_t kDlOpEnd = 15;
constexpr uint16_t kDlOpVertex2 = 25;
constexpr uint16_t kDlOpVertex3 = 26;

extern const DlExecuteProc dlExecuteTable[kDlExecuteOpcodes];

const uint8_t* exNop(const uint8_t* p);

}  // namespace zticd
