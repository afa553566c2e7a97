#!/usr/bin/env bash
# Runs every test program of a build tree whole: all its cases in one
# process, in a shuffled order, so that a case that passes only in a process
# of its own (state a case leaves in a process-wide record, an order the
# cases depend on) shows. CTest runs each case in its own process and cannot
# see those faults.
#   tools/zt_whole.sh [--seed N] [--jobs N] [--build DIR] [REGEX]
# --seed  GoogleTest's shuffle seed (default 76, so that a failure repeats;
#         ZT_SEED sets it too)
# --jobs  programs run at once (default ZT_JOBS, else one per core)
# --build the build tree (default build-asan, what `tools/zt.sh test` builds)
# REGEX   only the programs whose name matches (grep -E)
# Each program's output goes to <build>/whole/<program>.log; a failed one
# prints its failed cases, the end of its log and the command that repeats
# the run. Exits 1 when a program failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seed="${ZT_SEED:-76}"
jobs="${ZT_JOBS:-$(nproc 2>/dev/null || echo 4)}"
build="$root/build-asan"
filter=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seed) seed="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    -h|--help) sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "zt_whole.sh: unknown option $1" >&2; exit 2 ;;
    *) filter="$1"; shift ;;
  esac
done
list="$build/zt_test_programs.txt"
if [ ! -f "$list" ]; then
  echo "zt_whole.sh: $list is missing: build the tree first (tools/zt.sh test)" >&2
  exit 2
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ZT_LIB_DIR="$build/lib"
logs="$build/whole"
rm -rf "$logs"
mkdir -p "$logs"

programs=()
while IFS= read -r p; do
  [ -n "$p" ] || continue
  if [ -n "$filter" ] && ! basename "$p" | grep -Eq -- "$filter"; then continue; fi
  programs+=("$p")
done <"$list"
if [ ${#programs[@]} -eq 0 ]; then
  echo "zt_whole.sh: no program matches '$filter'" >&2
  exit 2
fi

# One program: its log, and a line "<status> <seconds> <name>" in results.
run_one() {
  local program="$1" name start status
  name="$(basename "$program")"
  start=$SECONDS
  status=0
  timeout --kill-after=30 1500 "$program" --gtest_shuffle --gtest_random_seed="$seed" \
    >"$logs/$name.log" 2>&1 </dev/null || status=$?
  echo "$status $((SECONDS - start)) $name" >>"$logs/results"
}
export -f run_one
export logs seed

start=$SECONDS
echo "zt_whole.sh: ${#programs[@]} programs, each whole in one process, shuffled with seed $seed, $jobs at once" >&2
printf '%s\0' "${programs[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'run_one "$1"' _
took=$((SECONDS - start))

failed=0
while read -r status seconds name; do
  [ "$status" = 0 ] && continue
  failed=$((failed + 1))
  echo "----- $name failed (exit $status after ${seconds}s); log: $logs/$name.log"
  grep -E '^\[  FAILED  \]|^(==[0-9]+==)?ERROR: |runtime error:' "$logs/$name.log" | sort -u | head -20 || true
  echo "  last lines:"
  tail -n 15 "$logs/$name.log" | sed 's/^/    /' || true
  echo "  repeat: ZT_LIB_DIR=$build/lib $build/bin/$name --gtest_shuffle --gtest_random_seed=$seed"
done < <(sort -k2,2nr "$logs/results")
echo "zt_whole.sh: slowest programs:"
sort -k2,2nr "$logs/results" | awk 'NR <= 5 { printf "  %5ds %s\n", $2, $3 }'
echo "zt_whole.sh: $((${#programs[@]} - failed)) of ${#programs[@]} programs passed whole, in $((took / 60))m$((took % 60))s"
[ "$failed" = 0 ]
