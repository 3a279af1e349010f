#!/usr/bin/env python3
"""What a user's first build of velm_derive costs, against another commit.

    python3 bench/clean-build/run.py --baseline REV [--reps 7] [--cxx g++,clang++]
                                     [--graphs alone,with-cc]

Every repetition builds `velm_derive` from an empty target directory once
per variant (revision x compiler x graph), in an order rotated from one
repetition to the next, and records the wall time and the CPU time (user +
sys of every process Cargo ran). Both revisions are built as a path
dependency of a small user workspace of its own, with Cargo's default
profiles and no incremental compilation, as a user's crate depends on the
published package:

  alone    nothing else in the graph: `cargo build -p velm_derive`
           into an empty target directory;
  with-cc  the graph already builds the `cc` crate (another crate has it as
           a build-dependency, built first and not counted): what
           velm_derive adds to it.

Prints min / median / max of each variant, and of the per-repetition ratio
of this working tree to the baseline. Compare ratios within one run only.
"""

import argparse
import os
import shutil
import sys
import tempfile
from pathlib import Path

from common import ROOT, USER_MANIFEST, export, stats, timed

GRAPH_MANIFEST = """[workspace]
resolver = "2"
members = ["user", "ccuser"]
"""
# A crate whose build script needs `cc` as velm_derive's used to, with the
# same features, so that both share one build of it.
CCUSER_MANIFEST = """[package]
name = "ccuser"
version = "0.0.0"
edition = "2021"
publish = false
build = "build.rs"

[build-dependencies]
cc = { version = "1.2", default-features = false }
"""



def graph(work, name, crate):
    """A user workspace depending on the velm_derive at `crate`."""
    root = work / name
    (root / "user" / "src").mkdir(parents=True)
    (root / "ccuser" / "src").mkdir(parents=True)
    (root / "Cargo.toml").write_text(GRAPH_MANIFEST)
    (root / "user" / "Cargo.toml").write_text(USER_MANIFEST.format(path=crate))
    (root / "user" / "src" / "lib.rs").write_text("")
    (root / "ccuser" / "Cargo.toml").write_text(CCUSER_MANIFEST)
    (root / "ccuser" / "build.rs").write_text("fn main() { let _ = cc::Build::new(); }\n")
    (root / "ccuser" / "src" / "lib.rs").write_text("")
    return root


def cargo(args, cwd, env):
    """Wall and CPU seconds of one Cargo command."""
    return timed(["cargo", *args], cwd, env)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--baseline", required=True, help="the commit to compare the working tree with")
    p.add_argument("--reps", type=int, default=7)
    p.add_argument("--cxx", default="g++,clang++", help="compilers, comma-separated (as CXX)")
    p.add_argument("--graphs", default="alone,with-cc")
    args = p.parse_args()
    compilers = args.cxx.split(",")
    graphs = args.graphs.split(",")

    work = Path(tempfile.mkdtemp(prefix="velm-clean-build."))
    try:
        export(args.baseline, work / "baseline")
        revisions = {
            "baseline": graph(work, "graph-baseline", work / "baseline" / "crates" / "velm_derive"),
            "this": graph(work, "graph-this", ROOT / "crates" / "velm_derive"),
        }
        env = {k: v for k, v in os.environ.items() if k not in ("CXXFLAGS", "CARGO_TARGET_DIR")}
        # A crate from a registry is compiled without incremental state, a
        # path dependency with it: measure what a user of the package pays.
        env["CARGO_INCREMENTAL"] = "0"
        for root in revisions.values():  # resolves the lockfile, and warms the caches
            cargo(["build", "--offline", "-q", "-p", "velm_derive"], root, dict(env, CARGO_TARGET_DIR=str(work / "warm")))
            shutil.rmtree(work / "warm")

        variants = [(rev, cxx, g) for g in graphs for cxx in compilers for rev in revisions]
        results = {v: ([], []) for v in variants}
        for rep in range(args.reps):
            k = rep % len(variants)
            for rev, cxx, g in variants[k:] + variants[:k]:
                target = work / "target"
                shutil.rmtree(target, ignore_errors=True)
                run_env = dict(env, CARGO_TARGET_DIR=str(target), CXX=cxx)
                if g == "with-cc":
                    cargo(["build", "--offline", "-q", "-p", "ccuser"], revisions[rev], run_env)
                wall, cpu = cargo(["build", "--offline", "-q", "-p", "velm_derive"], revisions[rev], run_env)
                results[(rev, cxx, g)][0].append(wall)
                results[(rev, cxx, g)][1].append(cpu)
            print(f"  repetition {rep + 1}/{args.reps} done", file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"clean `cargo build -p velm_derive`, {args.reps} repetitions, "
          f"seconds as min / median / max; this tree against {args.baseline}")
    for g in graphs:
        for cxx in compilers:
            base_wall, base_cpu = results[("baseline", cxx, g)]
            wall, cpu = results[("this", cxx, g)]
            print(f"\n{g}, CXX={cxx}")
            print(f"  baseline  wall {stats(base_wall)}   cpu {stats(base_cpu)}")
            print(f"  this      wall {stats(wall)}   cpu {stats(cpu)}")
            print(f"  ratio     wall {stats([a / b for a, b in zip(wall, base_wall)])}   "
                  f"cpu {stats([a / b for a, b in zip(cpu, base_cpu)])}")


if __name__ == "__main__":
    main()
