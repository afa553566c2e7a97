#!/usr/bin/env python3
"""Runs a corpus of shader_test files through the conformance runner on both
sides: `ztconformance` (opengl32 on the installed machine) and
`ztconformance_reference` (the system's software GL). Each file runs as its
own process with a bound on its time; files run in parallel.

A file counts where the reference passes it. A counted file that fails on
our side (a failed probe, a crash, a hang, a sanitizer report, a skip) must
be listed in the expectations file with its reason; a listed file that
passes must leave the list. Files the reference does not pass are listed
apart in the summary. tools/conformance.sh is the command to use.

Two sets of files run: the package's generated tests (paths under their
folder, "glsl-1.10/...") and its hand-written tests ("handwritten/" and the
path under their folder), each with its own expectations file.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIRS = ["glsl-1.10", "glsl-1.20", "glsl-1.30", "glsl-1.40"]
# The hand-written tests of the same versions, named by this prefix and
# their path under their folder.
HANDWRITTEN = "handwritten/"
HANDWRITTEN_DIRS = DIRS
SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer)[^\n]*|runtime error:[^\n]*")


def find_corpus(top="generated_tests"):
    """The folder of the package's generated tests (or, with top "tests", of
    its hand-written ones) that holds glsl-1.10 and the others, from its file
    list: the one two levels under a folder of that name."""
    try:
        out = subprocess.run(["dpkg", "-L", "piglit"], capture_output=True, text=True, check=False).stdout
    except OSError:
        return None
    for line in out.splitlines():
        if os.path.basename(line) == "glsl-1.10" and os.path.basename(os.path.dirname(os.path.dirname(line))) == top:
            return os.path.dirname(line)
    return None


def corpus_files(corpus, dirs=DIRS):
    files = []
    for d in dirs:
        top = os.path.join(corpus, d)
        for base, _, names in os.walk(top):
            for n in names:
                if n.endswith(".shader_test"):
                    files.append(os.path.relpath(os.path.join(base, n), corpus))
    return sorted(files)


def run_one(program, path, timeout, env, workdir):
    """(result, kind, seconds): result pass|fail|skip; kind says why it did
    not pass."""
    start = time.monotonic()
    try:
        p = subprocess.run([program, path], capture_output=True, text=True, errors="replace", timeout=timeout,
                           env=env, cwd=workdir, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return "fail", "timeout: no result within %d s" % timeout, time.monotonic() - start
    took = time.monotonic() - start
    out = p.stdout
    result = None
    kind = ""
    for line in out.splitlines():
        if line.startswith("result: "):
            result = line[len("result: "):].strip()
        elif line.startswith("kind: "):
            kind = line[len("kind: "):].strip()
    m = SANITIZER.search(p.stderr)
    if m:
        text = m.group(0)
        text = re.sub(r"0x[0-9a-f]+", "ADDR", text)
        text = re.sub(r"\S+\.(cpp|h|c|inc):\d+(:\d+)?", lambda mm: os.path.basename(mm.group(0).split(":")[0]), text)
        return "fail", "sanitizer: " + text[:120], took
    if p.returncode < 0:
        return "fail", "crash: signal %d" % -p.returncode, took
    expected_code = {"pass": 0, "fail": 1, "skip": 77}
    if result not in expected_code or p.returncode != expected_code[result]:
        return "fail", "crash: exit code %d without a result" % p.returncode, took
    return result, kind, took


def read_expectations(path):
    entries = collections.OrderedDict()
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            name, _, reason = line.partition(": ")
            entries[name.strip()] = reason.strip()
    return entries


HEADER = """\
# Files of the conformance corpus that the reference passes and our side does
# not, one a line: "<file under the corpus folder>: <reason>". CI fails on
# a failure not listed here and on a listed file that passes, so the list only
# shrinks. Regenerate with tools/conformance.sh --write-expectations (the
# whole corpus): a reason written here by hand is kept while its file is
# listed; a new entry gets the kind of its failure.
"""


HEADER_HANDWRITTEN = """\
# Hand-written files of the conformance corpus (the package's hand-written
# tests) that the reference passes and our side does not, one a line:
# "handwritten/<file under their folder>: <reason>". As for expectations.txt: CI fails on a
# failure not listed here and on a listed file that passes; regenerate with
# tools/conformance.sh --write-expectations (reasons written by hand stay).
"""


def write_expectations(path, entries, header=HEADER):
    with open(path, "w", encoding="utf-8") as f:
        f.write(header)
        for name in sorted(entries):
            f.write("%s: %s\n" % (name, entries[name]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build-asan"), help="build tree with both runners")
    ap.add_argument("--corpus", default=os.environ.get("ZT_CONFORMANCE_CORPUS"),
                    help="the folder holding glsl-1.10 and the others (default: found through dpkg -L piglit)")
    ap.add_argument("--part", type=int, default=1, metavar="N",
                    help="run every Nth file of the sorted corpus only (the fixed spread part CI runs)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    ap.add_argument("--timeout", type=int, default=120, help="seconds a file may take on one side")
    ap.add_argument("--handwritten-corpus",
                    help="the folder holding the package's hand-written glsl-1.10 and the others "
                         "(default: found through dpkg -L piglit unless --corpus is given)")
    ap.add_argument("--expectations", default=os.path.join(ROOT, "tests", "conformance", "expectations.txt"))
    ap.add_argument("--handwritten-expectations",
                    default=os.path.join(ROOT, "tests", "conformance", "expectations-handwritten.txt"))
    ap.add_argument("--write-expectations", action="store_true",
                    help="rewrite the expectations file from this run instead of checking it")
    ap.add_argument("--results", help="file for one line per file and side (default: <build>/conformance/results.txt)")
    ap.add_argument("files", nargs="*", help="run only these files (paths under the corpus folder)")
    args = ap.parse_args()

    args.build = os.path.abspath(args.build)
    corpus = args.corpus or find_corpus()
    if not corpus or not os.path.isdir(corpus):
        print("conformance: no corpus: install Debian's piglit package or give --corpus", file=sys.stderr)
        return 2
    ours = os.path.join(args.build, "bin", "ztconformance")
    reference = os.path.join(args.build, "bin", "ztconformance_reference")
    for p in (ours, reference):
        if not os.access(p, os.X_OK):
            print("conformance: %s is missing: build it first" % p, file=sys.stderr)
            return 2

    handwritten = args.handwritten_corpus or (None if args.corpus else find_corpus("tests"))
    if handwritten and not os.path.isdir(handwritten):
        print("conformance: no folder %s" % handwritten, file=sys.stderr)
        return 2
    generated_files = corpus_files(corpus)
    handwritten_files = [HANDWRITTEN + f for f in corpus_files(handwritten, HANDWRITTEN_DIRS)] if handwritten else []
    everything = generated_files + handwritten_files
    step = max(args.part, 1)
    files = args.files or generated_files[::step] + handwritten_files[::step]
    expectations = read_expectations(args.expectations)
    expectations.update(read_expectations(args.handwritten_expectations) if handwritten else {})

    def path_of(f):
        if f.startswith(HANDWRITTEN) and handwritten:
            return os.path.join(handwritten, f[len(HANDWRITTEN):])
        return os.path.join(corpus, f)

    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0" + (":" + env["ASAN_OPTIONS"] if env.get("ASAN_OPTIONS") else "")
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    env.pop("ZT_ROOT", None)
    env.pop("ZT_LIB_DIR", None)
    # The software GL's own allocations live until its process ends.
    ref_env = dict(env)
    ref_env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("detect_leaks=1", "detect_leaks=0")
    # The software GL draws on the calling thread: no threads of its own a process.
    ref_env["LP_NUM_THREADS"] = "0"

    print("conformance: %d files of %d (%s), %d jobs, %d s bound a file" %
          (len(files), len(everything), "every %dth" % args.part if args.part > 1 else "all", args.jobs, args.timeout),
          flush=True)
    start = time.monotonic()
    results = {}
    with tempfile.TemporaryDirectory(prefix="ztconformance-") as workdir:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {}
            for f in files:
                path = path_of(f)
                futures[pool.submit(run_one, ours, path, args.timeout, env, workdir)] = (f, "ours")
                futures[pool.submit(run_one, reference, path, args.timeout, ref_env, workdir)] = (f, "reference")
            done = 0
            for fut in concurrent.futures.as_completed(futures):
                f, side = futures[fut]
                results.setdefault(f, {})[side] = fut.result()
                done += 1
                if done % 500 == 0:
                    print("conformance: %d of %d runs done" % (done, len(futures)), flush=True)
    took = time.monotonic() - start

    results_path = args.results or os.path.join(args.build, "conformance", "results.txt")
    os.makedirs(os.path.dirname(results_path), exist_ok=True)
    with open(results_path, "w", encoding="utf-8") as out:
        for f in files:
            for side in ("ours", "reference"):
                r, kind, sec = results[f][side]
                out.write("%s %s %s %.2f %s\n" % (f, side, r, sec, kind))

    counted = [f for f in files if results[f]["reference"][0] == "pass"]
    apart = [f for f in files if results[f]["reference"][0] != "pass"]
    failing = [f for f in counted if results[f]["ours"][0] != "pass"]

    # Per directory: files, those the reference passes, those we pass of them.
    table = collections.OrderedDict()
    for f in files:
        d = os.path.dirname(f)
        row = table.setdefault(d, [0, 0, 0])
        row[0] += 1
        if results[f]["reference"][0] == "pass":
            row[1] += 1
            if results[f]["ours"][0] == "pass":
                row[2] += 1
    print("\n| directory | files | reference passes | ours passes of those | share |")
    print("|---|---:|---:|---:|---:|")
    tot = [0, 0, 0]
    for d in sorted(table):
        n, r, o = table[d]
        tot = [tot[0] + n, tot[1] + r, tot[2] + o]
        print("| %s | %d | %d | %d | %.1f%% |" % (d, n, r, o, 100.0 * o / r if r else 0.0))
    print("| all | %d | %d | %d | %.1f%% |" % (tot[0], tot[1], tot[2], 100.0 * tot[2] / tot[1] if tot[1] else 0.0))

    kinds = collections.Counter(results[f]["ours"][1] or "(no kind)" for f in failing)
    example = {}
    for f in failing:
        example.setdefault(results[f]["ours"][1] or "(no kind)", f)
    print("\nthe commonest kinds of failure on our side (files, kind, one file):")
    for kind, n in kinds.most_common(10):
        print("  %5d  %s\n         %s" % (n, kind, example[kind]))

    if apart:
        print("\nfiles the reference does not pass (not counted; a fault of the runner or of the reference):")
        for f in apart:
            r, kind, _ = results[f]["reference"]
            print("  %s: %s %s" % (f, r, kind))

    if args.write_expectations:
        if args.files or args.part > 1:
            print("conformance: --write-expectations needs the whole corpus (no --part, no files)", file=sys.stderr)
            return 2
        for path, in_set, header in ((args.expectations, lambda f: not f.startswith(HANDWRITTEN), HEADER),
                                     (args.handwritten_expectations, lambda f: f.startswith(HANDWRITTEN),
                                      HEADER_HANDWRITTEN)):
            if path == args.handwritten_expectations and not handwritten:
                continue
            entries = collections.OrderedDict()
            for f in failing:
                if in_set(f):
                    entries[f] = expectations.get(f) or results[f]["ours"][1] or "fails"
            before = len([f for f in expectations if in_set(f)])
            write_expectations(path, entries, header)
            print("\nconformance: wrote %d entries to %s (%d before)" % (len(entries), path, before))
        print("conformance: %d of %d counted files passed on our side in %.0f s" % (tot[2], tot[1], took))
        return 0

    unexpected = [f for f in failing if f not in expectations]
    passing_listed = [f for f in files if f in expectations and results[f]["ours"][0] == "pass"]
    stale = [f for f in expectations if f not in everything]
    listed_apart = [f for f in apart if f in expectations]
    if unexpected:
        print("\nfailures not in the expectations lists (%s, %s):" % (os.path.relpath(args.expectations, ROOT),
              os.path.relpath(args.handwritten_expectations, ROOT)))
        for f in unexpected:
            print("  %s: %s" % (f, results[f]["ours"][1]))
    if passing_listed:
        print("\nlisted files that pass now (take them out of the list):")
        for f in passing_listed:
            print("  %s" % f)
    if stale:
        print("\nlisted files the corpus does not hold (take them out of the list):")
        for f in stale:
            print("  %s" % f)
    for f in listed_apart:
        print("note: %s is listed though the reference does not pass it" % f)
    print("\nconformance: %d of %d counted files passed on our side, %d failed as listed, %d unexpected failures, "
          "%d listed files passing, %d not counted; %.0f s" %
          (tot[2], tot[1], len(failing) - len(unexpected), len(unexpected), len(passing_listed), len(apart), took))
    print("conformance: per-file results in %s" % results_path)
    return 1 if unexpected or passing_listed or stale else 0


if __name__ == "__main__":
    sys.exit(main())
