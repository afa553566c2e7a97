// Running a shader_test file on a current GL context through the runner's
// table: the requirements against what the context offers, the shaders
// compiled and linked, the test's commands in order, every probe checked.
#pragma once

#include <string>
#include <vector>

#include "conformance_gl.h"
#include "shader_test_file.h"

namespace ztconf {

enum class Outcome { Pass, Fail, Skip };

struct RunReport {
  Outcome outcome = Outcome::Pass;
  // The first failure's kind in a few words, with no line numbers, so that
  // files failing the same way share it ("probe: observed colour differs",
  // "compile: fragment: <the first line of the log>").
  std::string kind;
  std::vector<std::string> messages;  // every failure and the skip's reason, with line numbers
  std::vector<std::string> notes;     // what the GL said that did not fail the file (a link log)
};

// The window is width x height pixels; the context is current and its
// viewport anything. A component of a probe passes when it lies within
// kProbeTolerance of the expected value.
constexpr float kProbeTolerance = 3.0f / 256.0f;
RunReport runShaderTest(const Gl& gl, const ShaderTestFile& file, int width, int height);

// What a runner program prints and returns for a file at `path`: reads,
// runs and writes "result: pass|fail|skip" last; the exit code is 0 for a
// pass, 1 for a failure and 77 for a skip.
int runShaderTestFile(const Gl& gl, const char* path, int width, int height);
constexpr int kExitSkip = 77;

}  // namespace ztconf
