#!/usr/bin/env python3
"""The derive benchmark: what `#[derive(Velmable)]` costs a user's build.

    python3 bench/derive/run.py [--items N] [--reps R] [--no-clean]

Generates crates of N derived items (four shapes, a quarter each) under
gen/, then, side by side in one run with the variants' order rotated on
every repetition:

  * incremental `cargo check` (dev profile) after touching the item file, for
    our derive, the same items with the impls written out by hand, the floor
    derive (one `TokenStream::from_str` of the known output per item), a
    derive returning nothing, and a syn + quote stand-in writing the same
    impls; a derive's cost is its check time minus the hand-written crate's,
    per 1000 items;
  * the bridge's phase times (flatten, engine, rebuild), summed over the
    items, read back through VELM_DERIVE_PHASES;
  * the clean build of velm_derive (engine at the build script's -O0, and at
    -O1 and -O2 through CXXFLAGS) against the syn stand-in's clean build, with
    syn's default features and with full + visit + fold: CPU (user + sys of
    every process) and wall.

Every figure is min / median / max over the repetitions; compare ratios
within one run, never times across runs.
"""

import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
GEN = HERE / "gen"
TARGET = HERE / "target"

# The four shapes, by name prefix: one-lifetime struct, generic enum with a
# where clause, lifetime-free generic struct, manual-form struct.
SHAPES = {
    "Lt": "#[derive(Velmable)]\npub struct {name}<'a> {{ pub name: &'a str, pub items: Vec<&'a [u8]>, pub count: usize }}\n",
    "En": "#[derive(Velmable)]\npub enum {name}<'a, T> where T: Clone {{ One(&'a str), Two {{ x: T, y: Option<&'a T> }}, Three }}\n",
    "Fr": "#[derive(Velmable)]\npub struct {name}<T> {{ pub value: T, pub list: Vec<T> }}\n",
    "Mn": "#[derive(Velmable)]\n#[velm(prove_covariance_manually)]\npub struct {name}<'a> {{ pub name: &'a str, pub count: u32, pub inner: Option<&'a str> }}\n",
}

# Incremental variants: crate name, the line that brings `Velmable` in.
VARIANTS = {
    "velm": "use velm::Velmable;",
    "hand": "",
    "floor": "use velm_bench_floor::Velmable;",
    "nothing": "use velm_bench_floor::Nothing as Velmable;",
    "syn": "use velm_bench_syn::Velmable;",
}
# Our derive with the engine built at other levels (own target directory).
ENGINE_OPTS = ["-O1"]


def run(cmd, env=None, cwd=None, quiet=True):
    """Runs a command; returns (wall seconds, CPU seconds of its processes)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run(cmd, env=env, cwd=cwd, capture_output=quiet, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        sys.exit(f"failed: {' '.join(map(str, cmd))}\n{proc.stdout or ''}{proc.stderr or ''}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def expand_cli(args):
    if args.expand:
        return Path(args.expand)
    build = TARGET / "cli"
    cli = build / "bin" / "velm-expand"
    if not cli.exists():
        print("building velm-expand (once) ...", flush=True)
        run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DVELM_TESTS=OFF", "-DVELM_RUST_TESTS=OFF", "-DVELM_CORPUS=OFF"])
    run(["cmake", "--build", build, "--target", "velm-expand"])
    return cli


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def generate(n, cli):
    prefixes = list(SHAPES)
    items = "".join(SHAPES[prefixes[i % 4]].format(name=f"{prefixes[i % 4]}{i}") for i in range(n))
    header = "#![allow(dead_code)]\n"
    for variant, use in VARIANTS.items():
        deps = {
            "velm": 'velm = { path = "../../../../crates/velm" }\n',
            "hand": 'velm = { path = "../../../../crates/velm" }\n',
            "floor": 'velm = { path = "../../../../crates/velm" }\nvelm_bench_floor = { path = "../../floor" }\n',
            "nothing": 'velm = { path = "../../../../crates/velm" }\nvelm_bench_floor = { path = "../../floor" }\n',
            "syn": 'velm = { path = "../../../../crates/velm" }\nvelm_bench_syn = { path = "../../syn_standin" }\n',
        }[variant]
        write(GEN / f"items_{variant}" / "Cargo.toml",
              f'[package]\nname = "items_{variant}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
              f"[dependencies]\n{deps}")
        if variant == "hand":
            continue
        write(GEN / f"items_{variant}" / "src" / "lib.rs", f"{header}{use}\n{items}")
    # The hand-written crate: the items without derive attributes, and the
    # impls exactly as our derive writes them.
    source = GEN / "items_velm" / "src" / "lib.rs"
    impls = subprocess.run([cli, source], capture_output=True, text=True, check=True).stdout
    bare = re.sub(r"#\[(derive\(Velmable\)|velm\(prove_covariance_manually\))\]\n", "", items)
    write(GEN / "items_hand" / "src" / "lib.rs", f"{header}{bare}\n{impls}")
    # The floor's known outputs, one per shape, with the name left open.
    outputs = []
    for i, prefix in enumerate(prefixes):
        one = GEN / "one.rs"
        write(one, SHAPES[prefix].format(name=f"{prefix}{i}"))
        text = subprocess.run([cli, one], capture_output=True, text=True, check=True).stdout
        text = re.sub(rf"\b{prefix}{i}\b", "__NAME__", text)
        outputs.append(f'    ("{prefix}", r####"{text}"####),\n')
        one.unlink()
    write(GEN / "outputs.rs", "const OUTPUTS: &[(&str, &str)] = &[\n" + "".join(outputs) + "];\n")


def stats(xs):
    return min(xs), statistics.median(xs), max(xs)


def fmt(xs, unit="", scale=1.0, digits=3):
    lo, mid, hi = (x * scale for x in stats(xs))
    return f"{lo:.{digits}f} / {mid:.{digits}f} / {hi:.{digits}f}{unit}"


def check(variant, target, env):
    lib = GEN / f"items_{variant}" / "src" / "lib.rs"
    os.utime(lib)
    wall, _ = run(["cargo", "check", "--offline", "-p", f"items_{variant}"], cwd=HERE,
                  env=dict(env, CARGO_TARGET_DIR=str(target)))
    return wall


def incremental(args, base_env):
    rows = [(v, TARGET, base_env) for v in VARIANTS]
    for opt in ENGINE_OPTS:
        env = dict(base_env, CXXFLAGS=opt)
        rows.append((f"velm{opt}", TARGET / f"engine{opt}", env))
    # Warm-up: builds the dependencies and fills the incremental caches.
    for name, target, env in rows:
        check(name.split("-")[0], target, env)
        check(name.split("-")[0], target, env)
    times = {name: [] for name, _, _ in rows}
    for rep in range(args.reps):
        k = rep % len(rows)
        for name, target, env in rows[k:] + rows[:k]:
            times[name].append(check(name.split("-")[0], target, env))
        print(f"  repetition {rep + 1}/{args.reps} done", flush=True)
    return times


def phases(args, env, reps):
    log = Path(tempfile.mkstemp(prefix="velm-phases.")[1])
    totals = {"flatten": [], "engine": [], "rebuild": []}
    try:
        for _ in range(reps):
            log.write_text("")
            check("velm", TARGET, dict(env, VELM_DERIVE_PHASES=str(log)))
            sums = [0, 0, 0]
            lines = log.read_text().split()
            for i, field in enumerate(lines):
                sums[i % 3] += int(field)
            if len(lines) != 3 * args.items:
                sys.exit(f"phase log has {len(lines) // 3} items, expected {args.items}")
            for key, s in zip(totals, sums):
                totals[key].append(s / 1e9)
    finally:
        log.unlink()
    return totals


def clean_builds(args, base_env):
    configs = [("velm_derive, engine -O0 (as shipped)", ROOT, "velm_derive", [], {})]
    for opt in ["-O1", "-O2"]:
        configs.append((f"velm_derive, engine {opt}", ROOT, "velm_derive", [], {"CXXFLAGS": opt}))
    configs.append(("syn stand-in (syn 2 default features + quote)", HERE, "velm_bench_syn", [], {}))
    configs.append(("syn stand-in (syn 2 full+visit+fold + quote)", HERE, "velm_bench_syn", ["--features", "full"], {}))
    results = {c[0]: ([], []) for c in configs}
    for rep in range(args.clean_reps):
        k = rep % len(configs)
        for label, cwd, pkg, extra, env in configs[k:] + configs[:k]:
            with tempfile.TemporaryDirectory(prefix="velm-clean.") as target:
                wall, cpu = run(["cargo", "build", "--offline", "-p", pkg, *extra], cwd=cwd,
                                env=dict(base_env, CARGO_TARGET_DIR=target, **env))
            results[label][0].append(wall)
            results[label][1].append(cpu)
        print(f"  clean repetition {rep + 1}/{args.clean_reps} done", flush=True)
    return results


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    p.add_argument("--items", type=int, default=1000, help="derived items per crate (default 1000)")
    p.add_argument("--reps", type=int, default=7, help="incremental repetitions (default 7)")
    p.add_argument("--clean-reps", type=int, default=3, help="clean-build repetitions (default 3)")
    p.add_argument("--no-clean", action="store_true", help="skip the clean builds")
    p.add_argument("--expand", help="a velm-expand binary to use (default: build one under target/)")
    args = p.parse_args()
    env = {k: v for k, v in os.environ.items() if k not in ("CXXFLAGS", "VELM_DERIVE_PHASES", "CARGO_TARGET_DIR")}

    generate(args.items, expand_cli(args))
    print(f"incremental cargo check, {args.items} items, {args.reps} repetitions ...", flush=True)
    times = incremental(args, env)
    per_k = 1000 / args.items
    hand = times["hand"]
    cost = {name: [(t - h) * per_k for t, h in zip(ts, hand)] for name, ts in times.items() if name != "hand"}
    phase = phases(args, env, 3)
    clean = None if args.no_clean else clean_builds(args, env)

    print(f"\n== incremental cargo check, dev profile (min / median / max of {args.reps}) ==")
    print("check time, s")
    for name, ts in times.items():
        print(f"  {name:<38} {fmt(ts)}")
    print("\ncost per 1000 items over the hand-written crate, s")
    for name, cs in cost.items():
        print(f"  {name:<38} {fmt(cs)}")

    def ratio(a, b):
        rs = [x / y if y > 0 else float("inf") for x, y in zip(cost[a], cost[b])]
        return fmt(rs, "x", digits=2)

    print("\nratios per repetition")
    print(f"  {'velm / syn stand-in (target <= 0.3)':<38} {ratio('velm', 'syn')}")
    print(f"  {'velm / floor (target <= 3)':<38} {ratio('velm', 'floor')}")
    for opt in ENGINE_OPTS:
        print(f"  {'velm' + opt + ' / syn stand-in':<38} {ratio('velm' + opt, 'syn')}")
        print(f"  {'velm' + opt + ' / floor':<38} {ratio('velm' + opt, 'floor')}")

    print(f"\n== phases inside our derive, summed over {args.items} items, s (min / median / max of 3) ==")
    for key, ts in phase.items():
        print(f"  {key:<38} {fmt(ts, digits=4)}")
    total = [sum(x) for x in zip(*phase.values())]
    print(f"  {'all three':<38} {fmt(total, digits=4)}")
    velm_cost = statistics.median(cost["velm"]) / per_k
    print(f"  {'engine / macro cost (target < 0.15)':<38} "
          f"{fmt([e / velm_cost for e in phase['engine']], 'x', digits=2)}   (macro cost: median above)")

    if clean:
        print(f"\n== clean build, dev profile (min / median / max of {args.clean_reps}) ==")
        for label, (walls, cpus) in clean.items():
            print(f"  {label:<48} CPU {fmt(cpus, ' s', digits=2)}   wall {fmt(walls, ' s', digits=2)}")
        base_cpu = clean["velm_derive, engine -O0 (as shipped)"][1]
        base_wall = clean["velm_derive, engine -O0 (as shipped)"][0]
        for syn_label in [l for l in clean if l.startswith("syn")]:
            syn_cpu, syn_wall = clean[syn_label][1], clean[syn_label][0]
            print(f"  ours -O0 / {syn_label[14:]:<37} CPU {fmt([a / b for a, b in zip(base_cpu, syn_cpu)], 'x', digits=2)}"
                  f"   wall {fmt([a / b for a, b in zip(base_wall, syn_wall)], 'x', digits=2)}")
        for opt in ["-O1", "-O2"]:
            cpu = clean[f"velm_derive, engine {opt}"][1]
            print(f"  ours {opt} / ours -O0{'':<30} CPU {fmt([a / b for a, b in zip(cpu, base_cpu)], 'x', digits=2)}")


if __name__ == "__main__":
    main()
