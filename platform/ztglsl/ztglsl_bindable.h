// Bindable uniforms: a declaration "bindable uniform <type> <name>" of the
// bindable-uniform extension. The front end reads the text with the word
// (and the extension's directive) blanked; the link marks the named
// uniforms bindable.
#pragma once

#include <set>
#include <string>

namespace ztglsl {

// The text with every "bindable" before "uniform" and every directive of the
// extension blanked, lines and columns kept.
std::string withoutBindable(const std::string& text);
// Adds the names the text declares bindable.
void addBindableNames(const std::string& text, std::set<std::string>* names);

}  // namespace ztglsl
