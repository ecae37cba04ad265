#!/usr/bin/env python3
"""50 unpaused monitors (25 repositories x 2 branches, local remotes) at the 1-minute interval:
Brookbell's own CPU (its process, git children excluded) over MINUTES minutes (default 3) after
the first checks, as a share of one core, next to what its git children used.

  bench/idle_monitors_bench.py [path to brookbell, default build/brookbell]
"""
import os
import shutil
import sys
import time

os.environ.setdefault("REPOS", "25")
import many_monitors_bench as bench  # noqa: E402

MINUTES = float(os.environ.get("MINUTES", "3"))


def main():
    repositories = bench.make_repositories()
    console = bench.Console(os.path.join(bench.work, "data"))
    for r, (bare, user) in enumerate(repositories):
        console.send({"type": "list_branches", "path": user, "token": f"l{r}"})
        console.wait_result(f"l{r}")
        console.send({"type": "save_monitor", "path": user,
                      "branches": [{"remote": "origin", "branch": b} for b in bench.BRANCHES],
                      "branch_token": f"l{r}", "token": f"s{r}"})
        console.wait_result(f"s{r}")
    monitors = len(repositories) * len(bench.BRANCHES)
    bench.wait_checks(console, monitors)
    time.sleep(5)
    own0, git0 = console.cpu()
    checks0 = sum(console.check_records().values())
    start = time.time()
    time.sleep(MINUTES * 60)
    own1, git1 = console.cpu()
    elapsed = time.time() - start
    checks = sum(console.check_records().values()) - checks0
    print(f"monitors:            {monitors} unpaused, 1-minute interval, {elapsed:.0f} s measured, {checks} checks")
    print(f"brookbell's own CPU: {own1 - own0:.2f} s = {100 * (own1 - own0) / elapsed:.2f}% of a core "
          f"({1000 * (own1 - own0) / max(checks, 1):.1f} ms per check); git children {git1 - git0:.2f} s")
    console.send({"type": "quit"})
    console.proc.wait(timeout=10)


try:
    main()
finally:
    shutil.rmtree(bench.work, ignore_errors=True)
