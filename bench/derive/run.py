#!/usr/bin/env python3
"""The derive benchmark: what `#[derive(Velmable)]` costs a user's build.

    python3 bench/derive/run.py [--items N] [--reps R] [--baseline REV] [--no-clean]

Generates crates of N derived items (four shapes, a quarter each) under
gen/, then measures, side by side in one run, each repetition running every
variant once in an order rotated from one repetition to the next:

  * the incremental check of each crate (dev profile), exactly the rustc
    command Cargo runs after the item file is touched, invoked directly so
    that Cargo's own bookkeeping (the same for every variant) adds no noise;
    CPU time (user + sys) of that rustc process, wall time, and rustc's
    own time for macro expansion (`-Z time-passes`, far less noisy than
    the whole check). Variants:
    our derive; the same items with the impls written out by hand; the floor
    derive (one `TokenStream::from_str` of the known output per item); a
    derive returning nothing and the items with neither derives nor impls
    (what invoking a derive costs at all); a syn + quote stand-in writing the
    same impls; our derive with the engine at -O0 and -O1 instead of the
    build script's -Og; and, with --baseline, our derive as of another
    commit. A derive's cost is its check (or expansion) time minus the
    hand-written crate's from the same repetition, per 1000 items;
  * the bridge's phase times (flatten, engine, rebuild), summed over the
    items, read back through VELM_DERIVE_PHASES, interleaved the same way;
  * clean builds of velm_derive (engine at the build script's -Og, and at
    -O0, -O1 and -O2 through CXXFLAGS; with --baseline, as of that commit)
    against the syn stand-in's clean build, with syn's default features and
    with full + visit + fold: CPU (user + sys of every process) and wall.

Every figure is min / median / max over the repetitions; compare ratios
within one run, never times across runs.
"""

import argparse
import os
import re
import resource
import shlex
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
VELM = 'velm = { path = "../../../../crates/velm" }\n'

# The four shapes, by name prefix: one-lifetime struct, generic enum with a
# where clause, lifetime-free generic struct, manual-form struct.
SHAPES = {
    "Lt": "#[derive(Velmable)]\npub struct {name}<'a> {{ pub name: &'a str, pub items: Vec<&'a [u8]>, pub count: usize }}\n",
    "En": "#[derive(Velmable)]\npub enum {name}<'a, T> where T: Clone {{ One(&'a str), Two {{ x: T, y: Option<&'a T> }}, Three }}\n",
    "Fr": "#[derive(Velmable)]\npub struct {name}<T> {{ pub value: T, pub list: Vec<T> }}\n",
    "Mn": "#[derive(Velmable)]\n#[velm(prove_covariance_manually)]\npub struct {name}<'a> {{ pub name: &'a str, pub count: u32, pub inner: Option<&'a str> }}\n",
}

# Item crates: the line that brings `Velmable` in (None: no derives at
# all), and their dependencies.
CRATES = {
    "velm": ("use velm::Velmable;", VELM),
    "hand": (None, VELM),
    "bare": (None, VELM),
    "floor": ("use velm_bench_floor::Velmable;", VELM + 'velm_bench_floor = { path = "../../floor" }\n'),
    "nothing": ("use velm_bench_floor::Nothing as Velmable;", VELM + 'velm_bench_floor = { path = "../../floor" }\n'),
    "syn": ("use velm_bench_syn::Velmable;", VELM + 'velm_bench_syn = { path = "../../syn_standin" }\n'),
}
# Our derive with the engine at other optimisation levels (CXXFLAGS comes
# after the build script's own -Og).
ENGINE_OPTS = ["-O0", "-O1"]
BASE = "base"  # our derive at --baseline
BASE_VERSION = "0.0.0-baseline"
# The repository at --baseline: outside this repository, or Cargo would
# take its crates for members of this workspace or the repository's.
BASELINE = Path(tempfile.gettempdir()) / "velm-derive-bench-baseline"


def timed(cmd, **kwargs):
    """Runs a command (`subprocess.run` arguments in kwargs); returns (wall
    seconds, CPU seconds of its processes, the finished process)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run(cmd, text=True, **kwargs)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, proc


def run(cmd, env=None, cwd=None):
    """Runs a command and exits on its failure; returns what `timed` does."""
    wall, cpu, proc = timed(cmd, env=env, cwd=cwd, capture_output=True)
    if proc.returncode != 0:
        sys.exit(f"failed: {' '.join(map(str, cmd))}\n{proc.stdout}{proc.stderr}")
    return wall, cpu, proc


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


def manifest(name, deps):
    return (f'[package]\nname = "items_{name}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            f"[dependencies]\n{deps}")


def generate(n, cli, baseline):
    prefixes = list(SHAPES)
    items = "".join(SHAPES[prefixes[i % 4]].format(name=f"{prefixes[i % 4]}{i}") for i in range(n))
    bare = re.sub(r"#\[(derive\(Velmable\)|velm\(prove_covariance_manually\))\]\n", "", items)
    header = "#![allow(dead_code)]\n"
    for name, (use, deps) in CRATES.items():
        write(GEN / f"items_{name}" / "Cargo.toml", manifest(name, deps))
        if use is not None:
            write(GEN / f"items_{name}" / "src" / "lib.rs", f"{header}{use}\n{items}")
    if baseline:
        write(GEN / f"items_{BASE}" / "Cargo.toml",
              manifest(BASE, f'velm = {{ path = "{BASELINE / "crates" / "velm"}" }}\n'))
        write(GEN / f"items_{BASE}" / "src" / "lib.rs", f"{header}use velm::Velmable;\n{items}")
    else:
        shutil.rmtree(GEN / f"items_{BASE}", ignore_errors=True)
    # The hand-written crate: the items without derive attributes, and the
    # impls exactly as our derive writes them.
    source = GEN / "items_velm" / "src" / "lib.rs"
    impls = subprocess.run([cli, source], capture_output=True, text=True, check=True).stdout
    write(GEN / "items_hand" / "src" / "lib.rs", f"{header}{bare}\n{impls}")
    write(GEN / "items_bare" / "src" / "lib.rs", f"{header}{bare}")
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


def baseline_tree(rev):
    """The repository at `rev`, for its crates."""
    dest = BASELINE
    stamp = dest / ".rev"
    commit = subprocess.run(["git", "rev-parse", rev], cwd=ROOT, capture_output=True, text=True,
                            check=True).stdout.strip()
    if stamp.exists() and stamp.read_text() == commit:
        return commit
    shutil.rmtree(dest, ignore_errors=True)
    dest.mkdir(parents=True)
    archive = subprocess.run(["git", "archive", commit], cwd=ROOT, capture_output=True, check=True).stdout
    subprocess.run(["tar", "-x", "-C", dest], input=archive, check=True)
    # A version of its own, so that one lockfile can hold both copies: the
    # workspace's version, and every requirement on it, become BASE_VERSION.
    root = (dest / "Cargo.toml").read_text()
    version = re.search(r'(?m)^version = "([^"]*)"$', root)
    if not version:
        sys.exit(f"no workspace version in {dest / 'Cargo.toml'}")
    old = re.escape(version.group(1))
    for manifest in dest.rglob("Cargo.toml"):
        text = manifest.read_text()
        text = re.sub(rf'version = "(=?){old}"', rf'version = "\g<1>{BASE_VERSION}"', text)
        manifest.write_text(text)
    stamp.write_text(commit)
    return commit


def stats(xs):
    return min(xs), statistics.median(xs), max(xs)


def fmt(xs, unit="", scale=1.0, digits=3):
    lo, mid, hi = (x * scale for x in stats(xs))
    return f"{lo:.{digits}f} / {mid:.{digits}f} / {hi:.{digits}f}{unit}"


class Check:
    """One variant's incremental check: the rustc command Cargo runs for the
    item crate, captured once, then run directly."""

    def __init__(self, name, crate, target, env):
        self.name, self.crate, self.target = name, crate, target
        self.env = dict(env, CARGO_TARGET_DIR=str(target))
        lib = GEN / f"items_{crate}" / "src" / "lib.rs"
        # Builds the dependencies; the touched file makes Cargo show the
        # command even when everything else is fresh.
        os.utime(lib)
        _, _, proc = run(["cargo", "check", "-v", "--offline", "-p", f"items_{crate}"], cwd=HERE, env=self.env)
        lines = [l for l in proc.stderr.splitlines() if "Running `" in l and f"--crate-name items_{crate} " in l]
        if len(lines) != 1:
            sys.exit(f"cannot find the rustc command for items_{crate} in:\n{proc.stderr}")
        words = shlex.split(lines[0].split("Running `", 1)[1].rstrip("`"))
        self.extra_env = {}
        while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
            key, value = words.pop(0).split("=", 1)
            self.extra_env[key] = value
        self.command = words

    def measure(self, extra_env=None):
        """(CPU seconds, wall seconds, macro expansion seconds) of one check.
        The expansion time is rustc's own (`-Z time-passes`, allowed on a
        stable compiler through RUSTC_BOOTSTRAP)."""
        env = dict(self.env, **self.extra_env, **(extra_env or {}), RUSTC_BOOTSTRAP="1")
        wall, cpu, proc = timed(self.command + ["-Z", "time-passes"], cwd=HERE, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            sys.exit(f"check of items_{self.crate} failed:\n{proc.stderr}")
        expand = re.search(r"^time:\s+([\d.]+);.*\texpand_crate$", proc.stderr, re.M)
        if not expand:
            sys.exit(f"no expand_crate time from rustc for items_{self.crate}:\n{proc.stderr}")
        return cpu, wall, float(expand.group(1))


def incremental(args, base_env):
    checks = [Check(name, name, TARGET, base_env) for name in CRATES]
    for opt in ENGINE_OPTS:
        checks.append(Check(f"velm {opt}", "velm", TARGET / f"engine{opt}", dict(base_env, CXXFLAGS=opt)))
    if args.baseline:
        checks.append(Check(f"velm @{args.baseline}", BASE, TARGET, base_env))
    for c in checks:  # warm-up: fills the incremental caches
        c.measure()
    cpu = {c.name: [] for c in checks}
    wall = {c.name: [] for c in checks}
    expand = {c.name: [] for c in checks}
    for rep in range(args.reps):
        k = rep % len(checks)
        for c in checks[k:] + checks[:k]:
            t, w, e = c.measure()
            cpu[c.name].append(t)
            wall[c.name].append(w)
            expand[c.name].append(e)
        print(f"  repetition {rep + 1}/{args.reps} done", flush=True)
    return checks, cpu, wall, expand


def phases(args, checks, reps):
    """Phase sums per repetition for our derive (and the baseline's)."""
    ours = [c for c in checks if c.crate in ("velm", BASE)]  # with every engine level
    log = Path(tempfile.mkstemp(prefix="velm-phases.")[1])
    totals = {c.name: {"flatten": [], "engine": [], "rebuild": []} for c in ours}
    try:
        for rep in range(reps):
            k = rep % len(ours)
            for c in ours[k:] + ours[:k]:
                log.write_text("")
                c.measure({"VELM_DERIVE_PHASES": str(log)})  # its times are not kept
                fields = [int(f) for f in log.read_text().split()]
                if len(fields) != 3 * args.items:
                    sys.exit(f"phase log of {c.name} has {len(fields) // 3} items, expected {args.items}")
                for i, key in enumerate(totals[c.name]):
                    totals[c.name][key].append(sum(fields[i::3]) / 1e9)
    finally:
        log.unlink()
    return totals


def clean_builds(args, base_env):
    configs = [("velm_derive, engine -Og (as shipped)", ROOT, "velm_derive", [], {})]
    for opt in ENGINE_OPTS + ["-O2"]:
        configs.append((f"velm_derive, engine {opt}", ROOT, "velm_derive", [], {"CXXFLAGS": opt}))
    if args.baseline:
        configs.append((f"velm_derive @{args.baseline}", BASELINE, "velm_derive", [], {}))
    configs.append(("syn stand-in (syn 2 default features + quote)", HERE, "velm_bench_syn", [], {}))
    configs.append(("syn stand-in (syn 2 full+visit+fold + quote)", HERE, "velm_bench_syn", ["--features", "full"], {}))
    results = {c[0]: ([], []) for c in configs}
    for rep in range(args.clean_reps):
        k = rep % len(configs)
        for label, cwd, pkg, extra, env in configs[k:] + configs[:k]:
            with tempfile.TemporaryDirectory(prefix="velm-clean.") as target:
                wall, cpu, _ = run(["cargo", "build", "--offline", "-p", pkg, *extra], cwd=cwd,
                                   env=dict(base_env, CARGO_TARGET_DIR=target, **env))
            results[label][0].append(wall)
            results[label][1].append(cpu)
        print(f"  clean repetition {rep + 1}/{args.clean_reps} done", flush=True)
    return results


def ratio(a, b):
    return [x / y if y > 0 else float("inf") for x, y in zip(a, b)]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    p.add_argument("--items", type=int, default=1000, help="derived items per crate (default 1000)")
    p.add_argument("--reps", type=int, default=11, help="incremental repetitions (default 11)")
    p.add_argument("--phase-reps", type=int, default=5, help="phase-time repetitions (default 5)")
    p.add_argument("--clean-reps", type=int, default=3, help="clean-build repetitions (default 3)")
    p.add_argument("--no-clean", action="store_true", help="skip the clean builds")
    p.add_argument("--baseline", help="also measure our derive as of this commit (e.g. main)")
    p.add_argument("--expand", help="a velm-expand binary to use (default: build one under target/)")
    args = p.parse_args()
    env = {k: v for k, v in os.environ.items()
           if k not in ("CXXFLAGS", "VELM_DERIVE_PHASES", "VELM_DERIVE_CHECK_TEXT", "CARGO_TARGET_DIR")}

    if args.baseline:
        print(f"baseline {args.baseline} = {baseline_tree(args.baseline)[:12]}", flush=True)
    generate(args.items, expand_cli(args), args.baseline)
    # Resolves the stand-in's dependencies once; everything after is offline.
    run(["cargo", "fetch"], cwd=HERE, env=env)
    print(f"incremental check, {args.items} items, {args.reps} repetitions ...", flush=True)
    checks, cpu, wall, expand = incremental(args, env)
    per_k = 1000 / args.items
    derives = [c.name for c in checks if c.crate not in ("hand", "bare")]

    def cost(name, times):
        against = times["bare"] if name == "nothing" else times["hand"]
        return [(t - h) * per_k for t, h in zip(times[name], against)]

    cost_cpu = {name: cost(name, cpu) for name in derives}
    cost_wall = {name: cost(name, wall) for name in derives}
    cost_expand = {name: cost(name, expand) for name in derives}
    print(f"phase times, {args.phase_reps} repetitions ...", flush=True)
    phase = phases(args, checks, args.phase_reps)
    clean = None if args.no_clean else clean_builds(args, env)

    print(f"\n== incremental check, dev profile (min / median / max of {args.reps}) ==")
    print(f"  {'rustc check of the crate, s':<40} {'CPU':<26} wall")
    for name in cpu:
        print(f"  {name:<40} {fmt(cpu[name]):<26} {fmt(wall[name])}")
    print(f"\n  {'cost per 1000 items, s':<40} {'CPU':<26} wall")
    for name in derives:
        note = "   (over the bare items)" if name == "nothing" else ""
        print(f"  {name:<40} {fmt(cost_cpu[name]):<26} {fmt(cost_wall[name])}{note}")

    print(f"\n  {'macro expansion (rustc), s':<40} {'time':<26} cost per 1000 items")
    for name in expand:
        c = fmt(cost_expand[name]) if name in cost_expand else ""
        print(f"  {name:<40} {fmt(expand[name]):<26} {c}")

    print(f"\n  {'ratios of costs, per repetition':<40} {'CPU':<26} {'wall':<26} expansion")
    pairs = [("velm", "syn", "(target <= 0.3)"), ("velm", "floor", "(target <= 3)")]
    for opt in ENGINE_OPTS:
        pairs += [(f"velm {opt}", "syn", ""), (f"velm {opt}", "floor", "")]
    pairs.append(("floor", "syn", ""))
    if args.baseline:
        base = f"velm @{args.baseline}"
        pairs += [("velm", base, ""), (base, "syn", ""), (base, "floor", "")]
    for a, b, target in pairs:
        label = f"{a} / {b} {target}"
        print(f"  {label:<40} {fmt(ratio(cost_cpu[a], cost_cpu[b]), 'x', digits=2):<26} "
              f"{fmt(ratio(cost_wall[a], cost_wall[b]), 'x', digits=2):<26} "
              f"{fmt(ratio(cost_expand[a], cost_expand[b]), 'x', digits=2)}")

    print(f"\n== phases inside our derive, summed over {args.items} items, s "
          f"(min / median / max of {args.phase_reps}) ==")
    for name, totals in phase.items():
        print(f"  {name}")
        for key, ts in totals.items():
            print(f"    {key:<38} {fmt(ts, digits=4)}")
        print(f"    {'all three':<38} {fmt([sum(x) for x in zip(*totals.values())], digits=4)}")
        for what, costs in (("CPU", cost_cpu), ("expansion", cost_expand)):
            macro_cost = statistics.median(costs[name]) / per_k
            print(f"    {'engine / macro cost, ' + what:<38} "
                  f"{fmt([e / macro_cost for e in totals['engine']], 'x', digits=2)}"
                  f"   (target < 0.15; the median {what} cost above)")

    if clean:
        print(f"\n== clean build, dev profile (min / median / max of {args.clean_reps}) ==")
        for label, (walls, cpus) in clean.items():
            print(f"  {label:<48} CPU {fmt(cpus, ' s', digits=2)}   wall {fmt(walls, ' s', digits=2)}")
        ours = "velm_derive, engine -Og (as shipped)"
        base_wall, base_cpu = clean[ours]
        for label in clean:
            if label == ours:
                continue
            walls, cpus = clean[label]
            print(f"  ours / {label:<41} CPU {fmt(ratio(base_cpu, cpus), 'x', digits=2)}"
                  f"   wall {fmt(ratio(base_wall, walls), 'x', digits=2)}")


if __name__ == "__main__":
    main()
