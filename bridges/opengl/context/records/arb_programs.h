// ARB vertex and fragment program objects and the program state of a
// context: the current program of each target, the two default programs,
// the environment parameters and the context's copy of the current
// programs' local parameters, with the masks of what changed since the back
// end last uploaded them.
#pragma once

#include <cstdint>

namespace zticd {

constexpr uint32_t kArbTargetVertex = 0;
constexpr uint32_t kArbTargetFragment = 1;
constexpr uint32_t kArbTargetCount = 2;
constexpr uint32_t kArbParameterCount = 256;
constexpr uint32_t kArbMessageBytes = 2048;

constexpr uint32_t kArbFlagDeletePending = 0x1;  // ArbProgramObject::flags
constexpr uint32_t kArbStatusText = 0x1;         // ArbProgramObject::status: a text was given
constexpr uint32_t kArbStatusAssembled = 0x4;    // the last text assembled

struct ArbProgramObject {
  int32_t refCount;       // contexts whose current program this is
  uint32_t textVersion;   // one more for every text stored
  uint32_t flags;         // kArbFlag*
  uint32_t localVersion;  // one more for every local parameter write
  void* hwRecord;         // the back end's record
  uint32_t name;          // 0 for the defaults
  uint32_t format;        // GL_PROGRAM_FORMAT_ASCII_ARB once a text was given
  uint32_t reserved0;
  uint32_t target;  // kArbTargetVertex or kArbTargetFragment
  uint32_t status;  // kArbStatus*
  char* text;       // length + 1 bytes, NUL-terminated, or null
  uint32_t length;
  float local[kArbParameterCount][4];
  uint32_t inputUsage;      // vertex inputs read: bit per input the back end's draw feeds
  uint32_t texcoordFields;  // vertex: 3-bit component count per texture coordinate output
  // What the back end's assembly leaves.
  char errorString[kArbMessageBytes];
  int32_t errorPosition;
  uint32_t underNativeLimits;
  uint32_t nativeInstructions;
  uint32_t samplerTargets[16];  // fragment: target code per texture image unit
};
static_assert(sizeof(ArbProgramObject) == 6288, "ArbProgramObject layout");

struct ArbProgramState {
  ArbProgramObject* current[kArbTargetCount];  // never null once set up
  ArbProgramObject defaults[kArbTargetCount];
  float env[kArbTargetCount][kArbParameterCount][4];
  uint32_t envChanged[kArbTargetCount][kArbParameterCount / 32];
  float local[kArbTargetCount][kArbParameterCount][4];
  uint32_t localChanged[kArbTargetCount][kArbParameterCount / 32];
  uint32_t localVersion[kArbTargetCount];
  int32_t errorPosition;  // -1 after a good text
  char errorString[kArbMessageBytes];
};

}  // namespace zticd
