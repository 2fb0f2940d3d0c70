#!/usr/bin/env python3
"""The first-build benchmark behind run.sh.

Every subject is one tiny crate of the same shape: a grammar of three rules (a
number, whitespace, a pair of numbers) and one function that parses with it.
Each measurement is a clean `cargo check` (`--offline --timings`, an empty target
directory) on a given number of jobs; rounds interleave the subjects, in an order
that turns from round to round. Wall time is measured here, CPU time (user + sys)
is the rusage of cargo and everything it waited for, and the build-script share
is the time cargo's timing report gives the build scripts' runs, over the wall.

Then, for the lor-vex subjects, one more build per round on each number of jobs
with CXX pointing at cxx_timed.py, which records the CPU time of every compiler
run: the C++ core's own compile time, unit by unit (the build script compiles
fewer, larger translation units when it has fewer jobs).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

LOR_VEX_LIB = """\
use lor_vex::Rule;

lor_vex::define! {
    pub grammar Tiny<str> {
        Ws -> () = _ lor_vex::many0(lor_vex::pred(char::is_whitespace));
        pub Number -> u64 try_from(|digits: &str| digits.parse::<u64>())
            = _ Ws, lor_vex::recognize(lor_vex::many1('0'..='9'));
        pub Pair -> (u64, u64) = Number, _ Ws, _ ',', Number;
    }
}

pub fn pair(text: &str) -> Option<(u64, u64)> {
    Tiny::Pair.parse(text).ok()
}
"""

PEST_LIB = """\
use pest::Parser;

#[derive(pest_derive::Parser)]
#[grammar_inline = r#"
ws = _{ (" " | "\\t" | "\\n" | "\\r")* }
number = @{ ASCII_DIGIT+ }
pair = { ws ~ number ~ ws ~ "," ~ ws ~ number }
"#]
pub struct Tiny;

pub fn pair(text: &str) -> Option<(u64, u64)> {
    let mut numbers = Tiny::parse(Rule::pair, text).ok()?.next()?.into_inner();
    let first = numbers.next()?.as_str().parse().ok()?;
    let second = numbers.next()?.as_str().parse().ok()?;
    Some((first, second))
}
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class Subject:
    def __init__(self, name, work, kind, tree=None):
        self.name = name
        self.kind = kind
        self.tree = tree
        self.dir = os.path.join(work, name)
        self.crate = os.path.join(self.dir, "crate")
        self.target = os.path.join(self.dir, "target")

    def write_crate(self, registry):
        head = f'[package]\nname = "tiny-{self.kind}"\nversion = "0.1.0"\nedition = "2021"\n\n'
        if self.kind == "lor-vex":
            runtime = os.path.join(self.tree, "runtime")
            write(os.path.join(self.crate, "Cargo.toml"),
                  head + f'[dependencies]\nlor-vex = {{ path = "{runtime}" }}\n\n[workspace]\n')
            write(os.path.join(self.crate, "src", "lib.rs"), LOR_VEX_LIB)
        else:
            write(os.path.join(self.crate, "Cargo.toml"),
                  head + '[dependencies]\npest = "2.5"\npest_derive = "2.5"\n\n[workspace]\n')
            write(os.path.join(self.crate, "src", "lib.rs"), PEST_LIB)
            # Debian's crate directory stands in for the registry.
            write(os.path.join(self.crate, ".cargo", "config.toml"),
                  '[source.crates-io]\nreplace-with = "debian"\n\n'
                  f'[source.debian]\ndirectory = "{registry}"\n')


def clean_env(extra=None):
    env = dict(os.environ)
    for var in ["LORVEX_CXX_CACHE", "CARGO_BUILD_JOBS", "CARGO_TARGET_DIR", "RUSTC_WRAPPER",
                "CARGO_BUILD_RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER", "CARGO_INCREMENTAL"]:
        env.pop(var, None)
    env.update(extra or {})
    return env


def build_script_seconds(target):
    """Seconds cargo's timing report gives to running build scripts."""
    path = os.path.join(target, "cargo-timings", "cargo-timing.html")
    with open(path) as f:
        html = f.read()
    start = html.index("UNIT_DATA = ") + len("UNIT_DATA = ")
    units, _ = json.JSONDecoder().raw_decode(html[start:])
    return sum(u["duration"] for u in units if u.get("mode") == "run-custom-build")


def cargo_check(subject, jobs, extra_env=None):
    shutil.rmtree(subject.target, ignore_errors=True)
    env = clean_env(extra_env)
    env["CARGO_TARGET_DIR"] = subject.target
    cmd = ["cargo", "check", "--offline", "--timings", "-j", str(jobs)]
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=subject.crate, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"cargo check of {subject.name} failed:\n{output.decode(errors='replace')}")
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "scripts": build_script_seconds(subject.target)}


def core_compile(subject, jobs):
    log = os.path.join(subject.dir, "cxx-times.log")
    if os.path.exists(log):
        os.remove(log)
    real = os.environ.get("CXX", "c++")
    cargo_check(subject, jobs, {"CXX": os.path.join(HERE, "cxx_timed.py"), "BENCH_CXX_REAL": real,
                             "BENCH_CXX_LOG": log})
    units = []
    with open(log) as f:
        for line in f:
            cpu, source = line.rstrip("\n").split(" ", 1)
            units.append((float(cpu), source))
    return units


def summary(values):
    med = statistics.median(values)
    return f"{med:6.2f} ({min(values):.2f}-{max(values):.2f})"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("trees", nargs="*", help="NAME=PATH: another lor-vex tree to measure beside this one")
    args = ap.parse_args()

    subjects = [Subject("this" if args.trees else "lor-vex", args.work, "lor-vex", args.root)]
    for spec in args.trees:
        name, sep, path = spec.partition("=")
        if not sep or not name or not os.path.isdir(os.path.join(path, "runtime")):
            sys.exit(f"expected NAME=PATH of a lor-vex tree, got `{spec}`")
        subjects.append(Subject(name, args.work, "lor-vex", os.path.abspath(path)))
    registry = os.environ.get("PEST_REGISTRY", "/usr/share/cargo/registry")
    have_pest = os.path.isdir(registry) and any(d.startswith("pest_derive-") for d in os.listdir(registry))
    if have_pest:
        subjects.append(Subject("pest", args.work, "pest"))
    else:
        print(f"pest not measured: no pest_derive in {registry} (apt-get install librust-pest-derive-dev)")
    for s in subjects:
        s.write_crate(registry)

    all_jobs = os.cpu_count() or 2
    job_counts = [2, all_jobs] if all_jobs != 2 else [2]
    results = {(s.name, j): [] for s in subjects for j in job_counts}
    cores = {(s.name, j): [] for s in subjects if s.kind == "lor-vex" for j in job_counts}
    load_start = os.getloadavg()
    for r in range(args.rounds):
        order = subjects[r % len(subjects):] + subjects[:r % len(subjects)]
        for jobs in job_counts:
            for s in order:
                results[(s.name, jobs)].append(cargo_check(s, jobs))
        for jobs in job_counts:
            for s in order:
                if s.kind == "lor-vex":
                    cores[(s.name, jobs)].append(core_compile(s, jobs))
        print(f"round {r + 1}/{args.rounds} done, load average {os.getloadavg()[0]:.2f}", file=sys.stderr)
    load_end = os.getloadavg()

    print(f"clean `cargo check` of a tiny crate, {args.rounds} rounds interleaved; median (min-max)")
    print(f"load average (1, 5, 15 min): start {' '.join(f'{x:.2f}' for x in load_start)}, "
          f"end {' '.join(f'{x:.2f}' for x in load_end)}; {all_jobs} cores")
    print(f"{'subject':<10} {'jobs':>4}  {'wall s':<20} {'CPU s (user+sys)':<20} {'build scripts, share of wall'}")
    for jobs in job_counts:
        for s in subjects:
            runs = results[(s.name, jobs)]
            share = [x["scripts"] / x["wall"] * 100 for x in runs]
            print(f"{s.name:<10} {jobs:>4}  {summary([x['wall'] for x in runs]):<20} "
                  f"{summary([x['cpu'] for x in runs]):<20} "
                  f"{statistics.median([x['scripts'] for x in runs]):.2f} s, {statistics.median(share):.0f}%")
    print()
    print("C++ compiler runs of the build script: CPU s summed, median (min-max); the slowest, last round")
    for (name, jobs), rounds in cores.items():
        totals = [sum(cpu for cpu, _ in units) for units in rounds]
        last = sorted(rounds[-1], reverse=True)
        print(f"{name:<10} {jobs:>4}  {summary(totals)}  {len(last)} compiler runs")
        for cpu, source in last[:4]:
            print(f"{'':<18}{cpu:5.2f}  {source}")


if __name__ == "__main__":
    main()
