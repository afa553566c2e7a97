#!/usr/bin/env bash
# Builds and runs the driver stack.
#   tools/zt.sh run [ztsim arguments]   build (release) and run the simulator
#   tools/zt.sh build [release|asan]    build only: the release tree (default)
#                                       or the sanitizer tree with every test
#   tools/zt.sh test [ctest arguments]  build with sanitizers and run every test
#   tools/zt.sh tsan [ctest arguments]  build with ThreadSanitizer and run the
#                                       tests of threads on shared objects
#   tools/zt.sh bench                   build and run the benchmarks
# The build shows ninja's progress; ZT_JOBS sets how many compilers run at
# once (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${ZT_JOBS:-$(nproc 2>/dev/null || echo 4)}"

need_packages() {
  local missing=()
  command -v cmake >/dev/null || missing+=(cmake)
  command -v g++ >/dev/null || missing+=(g++)
  command -v ninja >/dev/null || missing+=(ninja-build)
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
  [ -f /usr/include/GL/glext.h ] || missing+=(libgl-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
  [ -f /usr/include/png.h ] || missing+=(libpng-dev)
  [ -f /usr/include/glslang/Public/ShaderLang.h ] || missing+=(glslang-dev)
  [ -f /usr/include/GL/osmesa.h ] || missing+=(libosmesa6-dev)
  dpkg -s piglit >/dev/null 2>&1 || missing+=(piglit)  # the conformance corpus (data files only)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    if [ "$(id -u)" = 0 ]; then
      apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
      sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
  fi
}

configure() {  # dir, extra cmake args...
  local dir="$1"; shift
  local launcher=()
  # A compiler cache, when the machine has one, makes rebuilds and the
  # builds of several checkouts of the tree share their objects.
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1
  fi
  cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}

# build <dir> <what> <minutes on 8 idle cores for a first build>: builds with
# ninja's own progress line on stderr (so that a program's output on stdout
# stays its own) and says how long it took.
build() {
  local dir="$1" what="$2" minutes="$3" start=$SECONDS
  if [ ! -f "$dir/.ninja_log" ]; then
    echo "zt.sh: first build of $what in ${dir#"$root"/}/: about $minutes minutes on 8 idle cores" \
         "(more on a busy or smaller machine); later builds only redo what changed" >&2
  fi
  cmake --build "$dir" -j "$jobs" >&2
  local took=$((SECONDS - start))
  echo "zt.sh: build of $what done in $((took / 60))m$((took % 60))s" >&2
}

cmd="${1:-run}"
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    need_packages
    configure "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_BUILD_TESTS=OFF
    build "$root/build" "the drivers and ztsim" 2
    exec "$root/build/bin/ztsim" "$@"
    ;;
  build)
    need_packages
    case "${1:-release}" in
      release)
        configure "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_BUILD_TESTS=OFF
        build "$root/build" "the drivers and ztsim" 2
        ;;
      asan)
        configure "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=ON -DZT_BUILD_TESTS=ON
        build "$root/build-asan" "everything with sanitizers" 6
        ;;
      *)
        echo "usage: tools/zt.sh build [release|asan]" >&2
        exit 2
        ;;
    esac
    ;;
  test)
    need_packages
    configure "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=ON -DZT_BUILD_TESTS=ON
    build "$root/build-asan" "everything with sanitizers" 6
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --timeout 300 "$@"
    ;;
  tsan)
    need_packages
    configure "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DZT_TSAN=ON -DZT_BUILD_TESTS=ON
    build "$root/build-tsan" "the drivers and the thread tests with ThreadSanitizer" 3
    # intercept_tls_get_addr=0: this compiler's runtime, following the
    # thread-local blocks the C library hands a loaded library's new
    # threads, now and then maps shadow for a range of hundreds of
    # terabytes and dies ("failed to allocate 0x1ec3... bytes at address
    # 100400001000 (errno: 12)") in programs with many short threads.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:intercept_tls_get_addr=0${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
    ctest --test-dir "$root/build-tsan" -j "$jobs" --output-on-failure --timeout 900 "$@"
    ;;
  bench)
    need_packages
    configure "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=ON
    build "$root/build-bench" "the benchmarks" 2
    for b in "$root"/build-bench/bin/bench_*; do [ -x "$b" ] && "$b" "$@"; done
    ;;
  *)
    echo "usage: tools/zt.sh run|build|test|tsan|bench [arguments]" >&2
    exit 2
    ;;
esac
