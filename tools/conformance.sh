#!/usr/bin/env bash
# The conformance suite: the GLSL 1.10-1.40 shader_test files of Debian's
# piglit package in two sets, the folders glsl-1.{10,20,30,40} of its generated
# tests and those of its hand-written tests (only the data files are used), run by our runner on both sides, opengl32 on the
# installed machine and the system's software GL as the reference, with the
# sanitizer build's runners (a sanitizer report fails a file).
#   tools/conformance.sh                       the whole corpus, checked against
#                                              tests/conformance/expectations.txt and
#                                              tests/conformance/expectations-handwritten.txt
#   tools/conformance.sh --part 2              every 2nd file of each set
#   tools/conformance.sh --write-expectations  the whole corpus; rewrites both lists
#                                              (hand-written reasons are kept)
#   tools/conformance.sh FILE...               these files (paths under the generated
#                                              folder, or handwritten/... for the others)
# Other options: --jobs N (default: one per core), --timeout S (a file's bound
# on one side, default 120), --build DIR (default build-asan), --results FILE.
# The per-directory figures, the commonest kinds of failure and the files the
# reference does not pass are printed; exit 1 on a failure not in its list or
# a listed file that passes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan"
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [ "${args[$i]}" = "--build" ] && build="${args[$((i + 1))]}"
done

if ! dpkg -s piglit >/dev/null 2>&1; then
  echo "conformance.sh: installing piglit (its shader_test files are the corpus)" >&2
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq piglit >/dev/null
  else
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq piglit >/dev/null
  fi
fi

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1
  fi
  cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=ON \
        -DZT_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$build" -j "${ZT_JOBS:-$(nproc 2>/dev/null || echo 4)}" --target ztconformance ztconformance_reference >&2
exec python3 "$root/tools/conformance/run_corpus.py" "$@"
