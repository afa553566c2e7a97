// The GL name table and the function list it comes from: fixed slots, the
// argument sizes, and signatures identical to the system GL headers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "dispatch/gl_entry_decls.h"

// A second overload for every listed name, so that &::gl<Name> always names
// something: the headers' own declaration when they have one, else only this.
struct NotInHeaders {};
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) NotInHeaders gl##Name(NotInHeaders);
#include "gl_functions.inc"
#undef GL_FUNC

namespace zticd {
namespace {

// Picks the headers' declaration when it has exactly the type F; the
// NotInHeaders overload matches otherwise (and ranks lower when both do).
template <typename F>
struct HeaderProbe {
  static std::true_type test(F*, int);
  static std::false_type test(NotInHeaders (*)(NotInHeaders), long);
};

struct SlotFacts {
  const char* name;
  bool declaredAlikeInHeaders;
};

const SlotFacts kFacts[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  {#Name, decltype(HeaderProbe<GlFn##Name>::test(&::gl##Name, 0))::value},
#include "gl_functions.inc"
#undef GL_FUNC
};

int slotOf(const char* name) {
  for (int k = 0; k < kGlSlotCount; ++k) {
    if (std::strcmp(GlNameTable[k], name) == 0) return k;
  }
  return -1;
}

TEST(NameTable, FixedSlotsAndUniqueNames) {
  ASSERT_EQ(sizeof(kFacts) / sizeof(kFacts[0]), static_cast<size_t>(kGlSlotCount));
  const struct {
    int slot;
    const char* name;
  } fixed[] = {
      {0, "NewList"},          {7, "Begin"},           {335, "PushClientAttrib"},
      {336, "BlendColor"},     {743, "DrawBufferRegion"}, {790, "BeginCounter"},
      {808, "CopyBufferSubData"}, {809, "PrimitiveRestartIndex"},
  };
  for (const auto& f : fixed) EXPECT_STREQ(GlNameTable[f.slot], f.name) << "slot " << f.slot;
  EXPECT_EQ(kGlSlotBegin, 7);
  EXPECT_EQ(kGlSlotCopyBufferSubData, 808);
  EXPECT_EQ(kGlSlotPrimitiveRestartIndex, 809);

  std::set<std::string> seen;
  for (int k = 0; k < kGlSlotCount; ++k) {
    ASSERT_NE(GlNameTable[k], nullptr) << "slot " << k;
    const std::string name = GlNameTable[k];
    EXPECT_TRUE(seen.insert(name).second) << "duplicate name " << name;
    EXPECT_NE(name.rfind("gl", 0), 0u) << name << " carries the gl prefix";
    EXPECT_STREQ(kFacts[k].name, GlNameTable[k]);
  }
}

TEST(NameTable, ArgumentBytesCountDoublesAsEight) {
  const struct {
    const char* name;
    int bytes;
  } cases[] = {
      {"Map2d", 56},           {"ColorFragmentOp3ATI", 52},     {"MultiTexCoord1d", 12},
      {"VertexAttrib1d", 12},  {"FogCoordd", 8},                {"WindowPos2d", 16},
      {"DepthBoundsEXT", 16},  {"ProgramEnvParameter4dARB", 40}, {"CreateProgram", 0},
      {"DrawBufferRegion", 28}, {"BeginCounter", 12},           {"Begin", 4},
      {"Frustum", 48},         {"MultiTexCoord4d", 36},         {"GetError", 0},
      {"GetString", 4},        {"BufferData", 16},              {"GetCounter", 12},
  };
  for (const auto& c : cases) {
    const int k = slotOf(c.name);
    ASSERT_GE(k, 0) << c.name;
    EXPECT_EQ(glArgBytes[k], c.bytes) << c.name;
  }
  // No GL function takes more than Map2d's 56 bytes; only parameterless
  // functions take none.
  int largest = 0;
  for (int k = 0; k < kGlSlotCount; ++k) largest = std::max<int>(largest, glArgBytes[k]);
  EXPECT_EQ(largest, 56);
  EXPECT_EQ(glArgBytes[kGlSlotEndList], 0);
}

// Every slot: 4 bytes for each integer, enumerant, float or pointer argument
// and 8 for each double, counted from the parameter types as written.
TEST(NameTable, ArgumentBytesOfEverySlotFollowItsParameterTypes) {
  const struct {
    const char* name;
    const char* types;
  } slots[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {#Name, #types},
#include "gl_functions.inc"
#undef GL_FUNC
  };
  static_assert(sizeof(slots) / sizeof(slots[0]) == kGlSlotCount);
  for (int k = 0; k < kGlSlotCount; ++k) {
    std::string types = slots[k].types;  // "(GLenum, GLdouble, const GLint *)"
    types = types.substr(1, types.size() - 2);
    int bytes = 0;
    if (types != "void") {
      size_t start = 0;
      for (;;) {
        const size_t comma = types.find(',', start);
        std::string type = types.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        type.erase(0, type.find_first_not_of(' '));
        type.erase(type.find_last_not_of(' ') + 1);
        bytes += (type == "GLdouble" || type == "GLclampd") ? 8 : 4;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    EXPECT_EQ(glArgBytes[k], bytes) << slots[k].name << " " << slots[k].types;
  }
}

// The list takes its signatures from the same registry the system headers are
// made from: every function the headers declare must have exactly the headers'
// type. The only ones they lack are the driver's own entry points.
TEST(NameTable, SignaturesMatchTheSystemHeaders) {
  const std::set<std::string> ownEntryPoints = {
      "NewBufferRegion", "DeleteBufferRegion", "ReadBufferRegion", "DrawBufferRegion", "BufferRegionEnabled",
      "AddSwapHintRectWIN", "BeginQueryNV", "EndQueryNV", "GetNumOfCounters", "GetCounterInfo",
      "GenCounters", "DeleteCounters", "BeginCounter", "EndCounter", "GetCounter",
  };
  for (const SlotFacts& f : kFacts) {
    EXPECT_EQ(f.declaredAlikeInHeaders, ownEntryPoints.count(f.name) == 0)
        << "gl" << f.name << (f.declaredAlikeInHeaders ? " is declared by the headers"
                                                        : " is missing from or declared otherwise by the headers");
  }
  // The driver's own entry points, which no header describes.
  static_assert(std::is_same_v<GlFnNewBufferRegion, GLuint(GLenum)>);
  static_assert(std::is_same_v<GlFnDrawBufferRegion, void(GLuint, GLint, GLint, GLsizei, GLsizei, GLint, GLint)>);
  static_assert(std::is_same_v<GlFnBufferRegionEnabled, GLuint()>);
  static_assert(std::is_same_v<GlFnGetNumOfCounters, GLint()>);
  static_assert(std::is_same_v<GlFnGetCounterInfo, const void*(GLuint)>);
  static_assert(std::is_same_v<GlFnBeginCounter, void(GLuint, GLuint, GLuint)>);
  static_assert(std::is_same_v<GlFnEndQueryNV, void()>);
}

}  // namespace
}  // namespace zticd
