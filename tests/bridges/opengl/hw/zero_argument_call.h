// Calls a function word of a table with zero-valued arguments (a null
// context), for tests that check what a slot answers.
#pragma once

#include <type_traits>

namespace zticd_test {

template <typename T>
struct Caller;
template <typename R, typename... A>
struct Caller<R (*)(A...)> {
  using Result = R;
  // Calls with zero arguments; the result as a word, -1 for a void result.
  static long long call(R (*fn)(A...)) {
    if constexpr (std::is_void_v<R>) {
      fn(A{}...);
      return -1;
    } else if constexpr (std::is_pointer_v<R>) {
      return reinterpret_cast<long long>(fn(A{}...));
    } else {
      return static_cast<long long>(fn(A{}...));
    }
  }
};

}  // namespace zticd_test
