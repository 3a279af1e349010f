"""What the clean-build benchmarks share: the baseline's files, the user
crate that depends on velm_derive, and timing of one command."""

import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent

# A user crate of the velm_derive at `path`; without `[workspace]` it is a
# member of the graph workspace around it.
USER_MANIFEST = """[package]
name = "user"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
velm_derive = {{ path = "{path}" }}
"""


def export(rev, dest):
    """The repository at `rev`, as its files."""
    archive = subprocess.run(["git", "archive", rev], cwd=ROOT, capture_output=True, check=True).stdout
    dest.mkdir(parents=True)
    subprocess.run(["tar", "-x", "-C", dest], input=archive, check=True)


def timed(argv, cwd, env):
    """Wall and CPU seconds (user + sys of every process) of one command,
    which must succeed."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(map(str, argv))} in {cwd} failed:\n{proc.stderr}")
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def stats(xs, digits=2):
    return f"{min(xs):6.{digits}f} / {statistics.median(xs):6.{digits}f} / {max(xs):6.{digits}f}"
