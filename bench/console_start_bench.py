#!/usr/bin/env python3
"""Console start-up: time to the first render and peak resident size of `brookbell --console`,
side by side with `brookbell --version` of the same build, for an empty data folder, 500 monitors
and one monitor remembering 1,000,000 commits. Runs of every build and case are interleaved and
medians reported, so builds given together are compared under the same load.

Usage: bench/console_start_bench.py BUILD_DIR [OTHER_BUILD_DIR ...]   (RUNS=15 by default)
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "15"))
builds = [os.path.abspath(b) for b in (sys.argv[1:] or ["build"])]


def state_with_monitors(count, seen_ids=()):
    monitors = [{"id": f"m{i}", "name": "repo", "path": "/tmp", "remote": "origin", "branch": f"b{i}",
                 "paused": False, "tip": seen_ids[-1] if seen_ids else None, "seen": list(seen_ids)}
                for i in range(count)]
    return {"monitors": monitors, "next_id": count + 1}


def run_once(program, arguments, data, work):
    env = dict(os.environ, BBL_DATA_DIR=data, LANG="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    # The peak comes from /usr/bin/time: a child forked from this (large) Python process would
    # report the parent's resident size as its own peak.
    peak_file = os.path.join(work, "peak")
    start = time.perf_counter()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file, program, *arguments],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    first = proc.stdout.readline()
    elapsed = time.perf_counter() - start
    if arguments == ["--console"]:
        assert first.startswith(b'{"event":"render"'), first[:80]
        proc.stdin.write(b'{"type":"quit"}\n')
        proc.stdin.flush()
    proc.stdin.close()
    proc.stdout.read()
    proc.wait()
    with open(peak_file) as f:
        return elapsed, int(f.read().split()[-1]) / 1024  # MB


def main():
    work = tempfile.mkdtemp(prefix="console-start-")
    try:
        cases = {"empty": None, "500 monitors": state_with_monitors(500),
                 "1M seen": state_with_monitors(1, sorted(os.urandom(20).hex() for _ in range(1_000_000)))}
        folders = {}
        for name, state in cases.items():
            folder = os.path.join(work, name.replace(" ", "_"))
            os.makedirs(folder)
            if state is not None:
                with open(os.path.join(folder, "state.json"), "w") as f:
                    json.dump(state, f, separators=(",", ":"))
            folders[name] = folder
        results = {}
        for _ in range(RUNS):
            for build in builds:
                program = os.path.join(build, "brookbell")
                for name, folder in [("--version", folders["empty"])] + list(folders.items()):
                    arguments = ["--version"] if name == "--version" else ["--console"]
                    results.setdefault((build, name), []).append(run_once(program, arguments, folder, work))
        for build in builds:
            print(build)
            version = statistics.median(t for t, _ in results[(build, "--version")])
            for name in ["--version", *cases]:
                runs = results[(build, name)]
                first = statistics.median(t for t, _ in runs)
                peak = statistics.median(m for _, m in runs)
                print(f"  {name:14s} first line {first * 1000:7.1f} ms ({first / version:4.1f}x --version)"
                      f"   peak {peak:6.1f} MB")
        if len(builds) > 1:
            print(f"ratios of {builds[0]} to {builds[1]} (first line, peak):")
            for name in ["--version", *cases]:
                a, b = results[(builds[0], name)], results[(builds[1], name)]
                print(f"  {name:14s} {statistics.median(t for t, _ in a) / statistics.median(t for t, _ in b):5.2f}"
                      f"   {statistics.median(m for _, m in a) / statistics.median(m for _, m in b):5.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
