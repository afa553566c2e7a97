#!/usr/bin/env bash
# Longer runs of the compiler's differential test: random vertex programs
# compiled and run on the adapter's shader core against the reference
# interpreter of the token program; then the same number of programs of
# every generator (straight lines, conditional blocks, repeated
# computations, composite operations, sincos, branches and loops) compiled
# with the optimiser's passes on; then programs that break out of loops,
# with the passes off and on, and vertex and pixel programs with breaks (and
# pixel programs that compute with constants they define) without the
# passes, with the cross-block pass alone and with every pass; and vertex
# and pixel programs of dot products of products by uniform values; loops
# of known counts tested at their end; like operations regrouped; vertex
# and pixel programs that branch on predicates and call subroutines.
#   tools/sc_differential.sh SEED [PROGRAMS] [TEMPORARIES] [LENGTH]
# BUILD_DIR (default build-asan) is a configured tree with the tests built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-asan}"
seed="${1:?usage: tools/sc_differential.sh SEED [PROGRAMS] [TEMPORARIES] [LENGTH]}"
ZT_SC_DIFF_SEED="$seed" ZT_SC_DIFF_PROGRAMS="${2:-5000}" ZT_SC_DIFF_TEMPORARIES="${3:-12}" \
  ZT_SC_DIFF_LENGTH="${4:-40}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*LongRunFromTheEnvironment*'
ZT_SC_OPT_SEED="$seed" ZT_SC_OPT_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*TheOptimisersPasses*:*LogarithmsAndRoots*'
ZT_SC_BREAK_SEED="$seed" ZT_SC_BREAK_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*BreaksOutOfLoops*'
ZT_SC_OPT_SEED="$seed" ZT_SC_OPT_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*ProgramsWithBreaks*'
ZT_SC_DOT_SEED="$seed" ZT_SC_DOT_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*DotProductsOfProducts*'
ZT_SC_LOOPEND_SEED="$seed" ZT_SC_LOOPEND_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*LoopsOfAKnownPositiveCount*'
ZT_SC_REGROUP_SEED="$seed" ZT_SC_REGROUP_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*RegroupedLikeOperations*'
ZT_SC_OPT_SEED="$seed" ZT_SC_OPT_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*JoinBlocksAreDuplicated*'
ZT_SC_PRED_SEED="$seed" ZT_SC_PRED_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" --gtest_filter='*BranchOnPredicates*'
ZT_SC_PLAIN_SEED="$seed" ZT_SC_PLAIN_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_differential_test" \
  --gtest_filter='*RandomCompositeOperations*:*RandomSincosComputes*'
ZT_SC_COUNTER_SEED="$seed" ZT_SC_COUNTER_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_model4_differential_test" --gtest_filter='*RandomCountedLoops*'
ZT_SC_UNROLL_SEED="$seed" ZT_SC_UNROLL_PROGRAMS="${2:-5000}" ZT_LIB_DIR="$build/lib" \
  "$build/bin/bridges_opengl_compiler_sc_model4_differential_test" --gtest_filter='*ClosedByTwoMoves*'
