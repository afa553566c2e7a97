// What the front end refuses and GLSL compilers take: a backslash that
// continues a line (the preprocessor is C's), a const initialised from
// built-in calls the front end does not fold (constant expressions from
// GLSL 1.20), and a float literal's f suffix in GLSL 1.10.
#pragma once

#include <string>

namespace glslang {
class TIntermediate;
}  // namespace glslang

namespace ztglsl {

struct LenientParse {
  bool extendedConst = false;  // parse again with const initializers checked by constInitializersAreConstant
  bool lineContinuation = false;  // parse again with the lines joined
  bool floatSuffixes = false;  // parse again without the f suffixes
};

// The log's next line from *at on (without its line end) into *line, *at
// then past it; false when no line is left.
bool nextLogLine(const std::string& log, size_t* at, std::string* line);

// Whether every error of a failed parse's log is one of the above (for the
// GLSL version the text declares); which of them it holds in *what, also
// when it holds others.
bool onlyLenientErrors(const std::string& log, int version, LenientParse* what);

// The text with each backslash that ends a line joined to the next line, and
// as many line ends after the joined line, so that later lines keep their
// numbers.
std::string withLinesJoined(const std::string& text);

// The text with each floating-point literal written as its single-precision
// value (the front end would fold constants from the literal's double
// value), and its f or F suffix dropped when dropSuffixes.
std::string withFloatLiteralsRounded(const std::string& text, bool dropSuffixes);

// Every const whose initializer the front end did not fold has one of
// constants, other such consts, operators, constructors and built-in calls.
// False with a log line naming the first that does not.
bool constInitializersAreConstant(const glslang::TIntermediate* tree, std::string* log);

}  // namespace ztglsl
