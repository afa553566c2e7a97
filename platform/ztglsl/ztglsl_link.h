// Building a program's link output from the front end's linked trees.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "ztglsl_state.h"

namespace glslang {
class TIntermediate;
class TShader;
}  // namespace glslang

namespace ztglsl {

// Parses one shader text; null with the log when it does not compile.
std::unique_ptr<glslang::TShader> parseShader(Library& lib, uint32_t stage, const std::string& text,
                                              bool forwardCompatible, std::string* log);

// stages: vertex, geometry, fragment (null where the program has none).
// False with link errors appended to log. producerWrites: the outputs the
// stage before the fragment stage writes in any of its objects, also in
// functions main does not call (which the linked trees no longer hold).
bool buildLinkOutput(Library& lib, const ProgramObject& program, const glslang::TIntermediate* const stages[3],
                     LinkOutput& out, std::string* log, const std::set<std::string>* producerWrites = nullptr);

// The type code of a type, or of one element of an array type; false for a
// type no record can hold.
bool typeCodeOf(const glslang::TType& type, uint32_t* code);

}  // namespace ztglsl
