// Link checks that look at each compiled shader object before the front
// end's link merges them and drops the functions main never calls.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace glslang {
class TIntermediate;
}  // namespace glslang

namespace ztglsl {

// The shader objects of a program by stage (vertex, geometry, fragment),
// each with its own tree.
struct StageObjects {
  std::vector<const glslang::TIntermediate*> objects[3];
};

// A global variable initialised in more than one object of a stage: every
// initializer must be a constant expression and all of them the same value.
// False with one log line per variable otherwise.
bool checkSharedGlobalInitializers(const StageObjects& stages, std::string* log);

// Before GLSL 1.40 a vertex shader must write gl_Position (somewhere in one
// of its objects). False with a log line when none does; a program with a
// geometry stage or without a vertex stage passes.
bool checkPositionWritten(const StageObjects& stages, std::string* log);

// Empties each statement of an object that a constant condition never runs
// when that statement is a block or a call, and drops from the object's call
// graph the calls no longer in its tree: a function declared and called
// only where no execution reaches needs no body (the front end's link
// refuses a call to a function without one).
void dropUnreachedCalls(glslang::TIntermediate* object);

// The user outputs (names not starting with gl_) that the objects of a stage
// assign anywhere, in a function main calls or not.
std::set<std::string> outputsWrittenBy(const std::vector<const glslang::TIntermediate*>& objects);

}  // namespace ztglsl
