#!/usr/bin/env python3
"""What compiling velm_derive's build script costs, against another commit.

    python3 bench/build-script/run.py --baseline REV [--reps 9]

Builds `velm_derive` once for each revision (the working tree and REV) in a
target directory of its own, as a path dependency of a small user crate,
and reads from Cargo's `-v` output the rustc command that compiled the build
script. Then it runs those two commands again (without the incremental
cache, as a clean build and a dependency from a registry have none), alternately, `--reps` times
each, with the build script's dependencies already built, and records the
wall time and CPU time (user + sys) of each. Prints min / median / max of
each and of the per-repetition ratio of the working tree to the baseline.
"""

import argparse
import os
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent

USER_MANIFEST = """[package]
name = "user"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
velm_derive = {{ path = "{path}" }}

[workspace]
"""


def export(rev, dest):
    """The repository at `rev`, as its files."""
    archive = subprocess.run(["git", "archive", rev], cwd=ROOT, capture_output=True, check=True).stdout
    dest.mkdir(parents=True)
    subprocess.run(["tar", "-x", "-C", dest], input=archive, check=True)


def script_compile(work, name, crate, env):
    """The rustc command (argv, cwd) Cargo ran for the build script."""
    root = work / name
    (root / "src").mkdir(parents=True)
    (root / "Cargo.toml").write_text(USER_MANIFEST.format(path=crate))
    (root / "src" / "lib.rs").write_text("")
    run_env = dict(env, CARGO_TARGET_DIR=str(root / "target"))
    proc = subprocess.run(["cargo", "build", "--offline", "-v", "-p", "velm_derive"],
                          cwd=root, env=run_env, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(f"cargo build in {root} failed:\n{proc.stderr}")
    for line in proc.stderr.splitlines():
        line = line.strip()
        if line.startswith("Running `") and "--crate-name build_script_build" in line \
                and "velm_derive" in line:
            argv = shlex.split(line[len("Running `"):-1])
            # Without the incremental cache, which a rerun would reuse: a
            # clean build has none, nor has a dependency from a registry.
            at = argv.index("-C", argv.index("--crate-type"))
            while not argv[at + 1].startswith("incremental="):
                at = argv.index("-C", at + 1)
            del argv[at:at + 2]
            return argv, crate
    sys.exit(f"no build-script compile in the output of cargo build in {root}")


def timed(argv, cwd, env):
    """Wall and CPU seconds of one command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed:\n{proc.stderr}")
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def stats(xs):
    return f"{min(xs):6.3f} / {statistics.median(xs):6.3f} / {max(xs):6.3f}"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--baseline", required=True, help="the commit to compare the working tree with")
    p.add_argument("--reps", type=int, default=9)
    args = p.parse_args()

    work = Path(tempfile.mkdtemp(prefix="velm-build-script."))
    try:
        export(args.baseline, work / "baseline")
        env = {k: v for k, v in os.environ.items() if k != "CARGO_TARGET_DIR"}
        commands = {
            "baseline": script_compile(work, "user-baseline", work / "baseline" / "crates" / "velm_derive", env),
            "this": script_compile(work, "user-this", ROOT / "crates" / "velm_derive", env),
        }
        results = {rev: ([], []) for rev in commands}
        for rep in range(args.reps):
            order = list(commands) if rep % 2 == 0 else list(reversed(commands))
            for rev in order:
                argv, cwd = commands[rev]
                wall, cpu = timed(argv, cwd, env)
                results[rev][0].append(wall)
                results[rev][1].append(cpu)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"rustc of velm_derive's build script, {args.reps} repetitions, "
          f"seconds as min / median / max; this tree against {args.baseline}")
    (base_wall, base_cpu), (wall, cpu) = results["baseline"], results["this"]
    print(f"  baseline  wall {stats(base_wall)}   cpu {stats(base_cpu)}")
    print(f"  this      wall {stats(wall)}   cpu {stats(cpu)}")
    print(f"  ratio     wall {stats([a / b for a, b in zip(wall, base_wall)])}   "
          f"cpu {stats([a / b for a, b in zip(cpu, base_cpu)])}")


if __name__ == "__main__":
    main()
