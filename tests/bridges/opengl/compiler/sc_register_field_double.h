// What the register-reference double (sc_register_field_double.cpp) was
// asked, in order: each {kind, code, lookup flag}.
#pragma once

#include <cstdint>
#include <vector>

namespace zticd {

struct RegisterRefQuery {
  uint32_t kind;
  uint32_t code;
  uint32_t lookup;
  bool operator==(const RegisterRefQuery&) const = default;
};
extern std::vector<RegisterRefQuery> registerRefQueries;

}  // namespace zticd
