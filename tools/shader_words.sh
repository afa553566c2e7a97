#!/usr/bin/env bash
# The total code words of the programs the scene suite compiles and of the
# built-in programs: runs every scene test program (bin/scenes_*) with
# ZT_SC_TOKEN_DIR set, so that each token program the driver compiles is left
# in a folder, then gives ztshaderwords' totals per stage and per
# configuration of the optimiser's passes for that folder and for the
# built-in token programs (tools/shadergen/kernel, tools/shadergen/programs),
# and the words the committed tables of ztshadergen's output hold. First it
# gives the words the driver's own compiles gave (the ".words" files next to
# the programs): per stage, each program's first compile once, and every
# compile of the run.
#   tools/shader_words.sh [FOLDER]
# FOLDER keeps the captured programs (the compile benchmark reads them from
# ZT_SC_TOKEN_DIR); without it they go to a temporary folder removed at the
# end. BUILD_DIR (default build-asan) is a configured tree with the scene
# tests and ztshaderwords built; ZT_JOBS (default 3) scene programs run at
# once. A scene program that fails is named; the totals still follow.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-asan}"
jobs="${ZT_JOBS:-3}"
words="$build/bin/ztshaderwords"
[ -x "$words" ] || { echo "shader_words.sh: $words is not built" >&2; exit 1; }
logs="$(mktemp -d)"
if [ $# -ge 1 ]; then
  folder="$1"
  mkdir -p "$folder"
  rm -f "$folder"/*.tok
  trap 'rm -rf "$logs"' EXIT
else
  folder="$(mktemp -d)"
  trap 'rm -rf "$logs" "$folder"' EXIT
fi
folder="$(cd "$folder" && pwd)"

programs=("$build"/bin/scenes_*)
[ -x "${programs[0]}" ] || { echo "shader_words.sh: no scene test programs in $build/bin" >&2; exit 1; }
printf '%s\n' "${programs[@]}" |
  ZT_SC_TOKEN_DIR="$folder" ZT_LIB_DIR="$build/lib" xargs -P "$jobs" -I{} \
    sh -c '"$1" --gtest_brief=1 > "$2/$(basename "$1").log" 2>&1 || echo "$(basename "$1") failed"' _ {} "$logs"
echo "scene programs run: ${#programs[@]}; token programs left: $(find "$folder" -name '*.tok' | wc -l)"

# "<case>-<hash>.words": a line "KIND WORDS" per compile of that program in
# that case; a program counts once, by its hash, with the first line of the
# first such file by name (as ztshaderwords takes the first file).
find "$folder" -name '*.words' | LC_ALL=C sort | xargs -r awk '
  function stage(kind) { return kind == "0xFFFE" ? "vertex" : kind == "0xFFFF" ? "pixel" : kind == "0xFFFD" ? "geometry" : "other" }
  FNR == 1 { h = FILENAME; sub(/.*-/, "", h); if (!(h in seen)) { seen[h] = 1; n[stage($1)]++; w[stage($1)] += $2 } }
  { compiles++; words += $2 }
  END {
    print "the driver'"'"'s compiles (each program once):"
    split("vertex pixel geometry other", order, " ")
    for (i = 1; i <= 4; i++) if (order[i] in n) { printf "  %s: %d programs, %d words\n", order[i], n[order[i]], w[order[i]]; p += n[order[i]]; t += w[order[i]] }
    printf "  all: %d programs, %d words; every compile: %d compiles, %d words\n", p, t, compiles, words
  }'

"$words" --stages "$folder" "$root/tools/shadergen/kernel" "$root/tools/shadergen/programs"

# ztshadergen's tables: "// FILE: USED of BLOCK dwords." above each table.
for table in bridges/kmd/gpu/kernel_programs.inc bridges/opengl/chip/blit_programs.inc; do
  awk -v name="$table" '/^\/\/ .*: [0-9]+ of [0-9]+ dwords\.$/ { n++; used += $(NF-3); block += $(NF-1) }
    END { printf "%s: %d tables, %d dwords of code in %d dwords of blocks\n", name, n, used, block }' \
    "$root/$table"
done
