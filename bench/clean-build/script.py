#!/usr/bin/env python3
"""What compiling velm_derive's build script costs, against another commit.

    python3 bench/clean-build/script.py --baseline REV [--reps 9]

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
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from common import ROOT, USER_MANIFEST, export, stats, timed


def script_compile(work, name, crate, env):
    """The rustc command (argv, cwd) Cargo ran for the build script."""
    root = work / name
    (root / "src").mkdir(parents=True)
    (root / "Cargo.toml").write_text(USER_MANIFEST.format(path=crate) + "\n[workspace]\n")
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
            for at in range(len(argv) - 1):
                if argv[at] == "-C" and argv[at + 1].startswith("incremental="):
                    del argv[at:at + 2]
                    break
            return argv, crate
    sys.exit(f"no build-script compile in the output of cargo build in {root}")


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
    print(f"  baseline  wall {stats(base_wall, 3)}   cpu {stats(base_cpu, 3)}")
    print(f"  this      wall {stats(wall, 3)}   cpu {stats(cpu, 3)}")
    print(f"  ratio     wall {stats([a / b for a, b in zip(wall, base_wall)], 3)}   "
          f"cpu {stats([a / b for a, b in zip(cpu, base_cpu)], 3)}")


if __name__ == "__main__":
    main()
