#!/usr/bin/env python3
"""The corpus run's checks, on a corpus of three of the runner's own cases:
one both sides pass, one the reference passes and ours fails, one both fail
(so not counted). A failure not in the expectations fails the run, as does a
listed file that passes or a listed file the corpus does not hold; writing
the expectations keeps a reason written by hand and gives a new entry its
failure's kind; with the list written, the run passes. A second set (the
hand-written tests' folder) keeps its failures in a list of its own.
    run_corpus_test.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BOTH_PASS = "glsl-1.10/cases/draw-rect-and-probes.shader_test"
OURS_FAILS = "glsl-1.30/cases/shadow-texture-alpha-float.shader_test"
BOTH_FAIL = "glsl-1.10/cases/probe-that-differs-fails.shader_test"
failures = []


def check(what, ok):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def run(build, corpus, expectations, *extra):
    p = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "conformance", "run_corpus.py"), "--build", build,
                        "--corpus", corpus, "--expectations", expectations, "--jobs", "4",
                        "--results", os.path.join(corpus, "results.txt")] + list(extra),
                       capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="ztconformance-corpus-") as top:
        corpus = os.path.join(top, "corpus")
        for f in (BOTH_PASS, OURS_FAILS, BOTH_FAIL):
            os.makedirs(os.path.dirname(os.path.join(corpus, f)), exist_ok=True)
            shutil.copy(os.path.join(HERE, "cases", os.path.basename(f)), os.path.join(corpus, f))
        expectations = os.path.join(top, "expectations.txt")

        code, out = run(build, corpus, expectations)
        check("an unlisted failure fails the run", code == 1 and "1 unexpected failures" in out)
        check("it is named with its kind", "failures not in" in out and OURS_FAILS + ": probe" in out)
        check("the file both sides fail is listed apart, not counted",
              "files the reference does not pass" in out and BOTH_FAIL + ": fail" in out and
              "1 of 2 counted files passed" in out)
        check("the per-directory figures", "| glsl-1.30/cases | 1 | 1 | 0 | 0.0% |" in out and
              "| glsl-1.10/cases | 2 | 1 | 1 | 100.0% |" in out)

        with open(expectations, "w") as f:
            f.write("# by hand\n%s: the float shadow read takes red\n%s: fails\nglsl-1.10/cases/gone.shader_test: fails\n" %
                    (OURS_FAILS, BOTH_PASS))
        code, out = run(build, corpus, expectations)
        check("a listed file that passes fails the run", code == 1 and "listed files that pass now" in out and
              "  " + BOTH_PASS in out)
        check("a listed file the corpus lacks is named", "the corpus does not hold" in out and "gone.shader_test" in out)

        code, out = run(build, corpus, expectations, "--part", "2")
        check("writing needs the whole corpus", run(build, corpus, expectations, "--part", "2",
                                                    "--write-expectations")[0] == 2)
        code, out = run(build, corpus, expectations, "--write-expectations")
        text = open(expectations).read()
        check("writing keeps the hand-written reason and drops the others",
              code == 0 and (OURS_FAILS + ": the float shadow read takes red\n") in text and BOTH_PASS not in text and
              "gone" not in text and BOTH_FAIL not in text)
        os.remove(expectations)
        run(build, corpus, expectations, "--write-expectations")
        text = open(expectations).read()
        check("a new entry gets its failure's kind", (OURS_FAILS + ": probe") in text)
        code, out = run(build, corpus, expectations)
        check("with the list written the run passes", code == 0 and "1 failed as listed, 0 unexpected failures" in out)

        # The hand-written set: its files named handwritten/..., its
        # failures in a list of its own.
        handwritten = os.path.join(top, "handwritten")
        os.makedirs(os.path.dirname(os.path.join(handwritten, OURS_FAILS)))
        shutil.copy(os.path.join(HERE, "cases", os.path.basename(OURS_FAILS)), os.path.join(handwritten, OURS_FAILS))
        listed = os.path.join(top, "expectations-handwritten.txt")
        both = ("--handwritten-corpus", handwritten, "--handwritten-expectations", listed)
        code, out = run(build, corpus, expectations, *both)
        check("a failure of the second set is its own",
              code == 1 and "1 unexpected failures" in out and "handwritten/" + OURS_FAILS + ": probe" in out and
              "| handwritten/glsl-1.30/cases | 1 | 1 | 0 | 0.0% |" in out)
        code, out = run(build, corpus, expectations, "--write-expectations", *both)
        first, second = open(expectations).read(), open(listed).read()
        check("writing puts each set's failures in its own list",
              code == 0 and "handwritten/" not in first and ("\n" + OURS_FAILS) not in second and
              ("handwritten/" + OURS_FAILS + ": probe") in second)
        code, out = run(build, corpus, expectations, *both)
        check("with both lists written the run passes", code == 0 and "2 failed as listed, 0 unexpected" in out)
        if failures:
            print(out)
    print("%d checks failed" % len(failures) if failures else "every check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
