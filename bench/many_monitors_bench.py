#!/usr/bin/env python3
"""Many monitors on one machine: REPOS repositories (default 250) with two watched branches each,
local bare remotes, driven through `brookbell --console`.

Measures, against the same git commands run by a script with xargs -P in the same run:
  - adding repositories one by one (the first against the last), and one more once the program
    holds every monitor and no check runs (the first against that one),
  - a full pass over every monitor (wall time, Brookbell's own CPU against its git children's,
    render output, peak processes and threads),
  - a pass after new commits on 50 remotes (alerts and failed checks),
  - SIGTERM, SIGINT and quit in the middle of a pass (time to exit).

  bench/many_monitors_bench.py [path to brookbell, default build/brookbell]
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

REPOS = int(os.environ.get("REPOS", "250"))
CHANGED = min(50, REPOS)
BRANCHES = ("main", "dev")
brookbell = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brookbell")
work = tempfile.mkdtemp(prefix="many-monitors-")
GIT_ENV = dict(os.environ, GIT_TERMINAL_PROMPT="0", GIT_OPTIONAL_LOCKS="0", LC_ALL="C",
               GIT_AUTHOR_NAME="Bench", GIT_AUTHOR_EMAIL="bench@example.com",
               GIT_COMMITTER_NAME="Bench", GIT_COMMITTER_EMAIL="bench@example.com")


def git(*args, cwd=None, stdin=None):
    return subprocess.run(["git", *args], cwd=cwd, input=stdin, env=GIT_ENV, check=True,
                          capture_output=True).stdout


def fast_import_commits(bare, branch, count, start, first=False):
    stream = []
    for i in range(count):
        message = f"{branch} commit {start + i}\n".encode()
        stream.append(b"commit refs/heads/%s\n" % branch.encode())
        stamp = b"%d +0000" % (1700000000 + start + i)
        stream.append(b"author Dev <dev%d@example.com> %s\n" % (i % 3, stamp))
        stream.append(b"committer Dev <dev@example.com> %s\n" % stamp)
        stream.append(b"data %d\n%s" % (len(message), message))
        if first and i == 0:
            pass
        elif i == 0:
            stream.append(b"from refs/heads/%s^0\n" % branch.encode())
        stream.append(b"M 644 inline file\ndata %d\n%s\n" % (len(message), message))
    git("fast-import", "--quiet", cwd=bare, stdin=b"".join(stream))


def make_repositories():
    paths = []
    for r in range(REPOS + 1):  # the last one is added once all others are watched
        bare = os.path.join(work, f"remote{r}.git")
        git("init", "-q", "--bare", "-b", "main", bare)
        fast_import_commits(bare, "main", 5, 0, first=True)
        git("branch", "dev", "main", cwd=bare)
        fast_import_commits(bare, "dev", 2, 100)
        user = os.path.join(work, f"user{r}")
        git("clone", "-q", bare, user)
        paths.append((bare, user))
    return paths


class Console:
    def __init__(self, data):
        env = dict(os.environ, BBL_DATA_DIR=data, BBL_DIAGNOSTICS="1", LANG="C.UTF-8")
        self.proc = subprocess.Popen([brookbell, "--console"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)
        self.diagnostics = os.path.join(data, "diagnostics.ndjson")
        self.lock = threading.Lock()
        self.render_bytes = 0
        self.renders = 0
        self.notifies = 0
        self.results = {}
        self.last_view = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            head = line[:40]
            with self.lock:
                if b'"event":"render"' in head:
                    self.render_bytes += len(line)
                    self.renders += 1
                    self.last_view = line
                elif b'"event":"notify"' in head:
                    self.notifies += 1
                elif b'_result"' in head:
                    result = json.loads(line)["result"]
                    self.results[result["token"]] = result

    def send(self, message):
        self.proc.stdin.write((json.dumps(message) + "\n").encode())
        self.proc.stdin.flush()

    def wait_result(self, token, limit=120):
        deadline = time.time() + limit
        while time.time() < deadline:
            with self.lock:
                if token in self.results:
                    return self.results[token]
            time.sleep(0.002)
        raise RuntimeError("no answer for " + token)

    def check_records(self):
        counts = {"check_complete": 0, "check_failed": 0, "new_commit_batch": 0}
        try:
            with open(self.diagnostics, "rb") as f:
                for line in f:
                    for kind in counts:
                        if b'"type":"%s"' % kind.encode() in line:
                            counts[kind] += 1
        except FileNotFoundError:
            pass
        return counts

    def cpu(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        tick = os.sysconf("SC_CLK_TCK")
        own = (int(fields[11]) + int(fields[12])) / tick
        children = (int(fields[13]) + int(fields[14])) / tick
        return own, children


def descendants(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    found, frontier = set(), {pid}
    while frontier:
        frontier = {child for child, parent in parents.items() if parent in frontier} - found
        found |= frontier
    return len(found)


def threads(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return 0


class PeakSampler:
    def __init__(self, pid):
        self.pid, self.processes, self.threads, self.running = pid, 0, 0, True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                self.processes = max(self.processes, descendants(self.pid))
                self.threads = max(self.threads, threads(self.pid))
            except OSError:
                return
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self.thread.join()


def wait_checks(console, total, limit=600):
    deadline = time.time() + limit
    while time.time() < deadline:
        counts = console.check_records()
        if sum(counts.values()) >= total:
            return counts
        time.sleep(0.01)
    raise RuntimeError(f"only {sum(console.check_records().values())} of {total} checks reported")


def timed_pass(console, expected_total):
    own0, children0 = console.cpu()
    bytes0 = console.render_bytes
    sampler = PeakSampler(console.proc.pid)
    start = time.time()
    console.send({"type": "wake"})
    counts = wait_checks(console, expected_total)
    wall = time.time() - start
    sampler.stop()
    time.sleep(2)  # the last outcomes' history reads and renders
    own1, children1 = console.cpu()
    return {"wall": wall, "own_cpu": own1 - own0, "git_cpu": children1 - children0,
            "render_mb": (console.render_bytes - bytes0) / 1e6, "processes": sampler.processes,
            "threads": sampler.threads, "counts": counts}


SCRIPT = r"""#!/bin/sh
# The git commands of one check, in order: <repository> <branch> <monitor id> [changed old tip]
repository=$1 branch=$2 ref=refs/brookbell/$3 old=$4
g() { git -c core.askpass=/usr/bin/false -c gc.auto=0 -c maintenance.auto=false -c core.quotePath=false -C "$repository" "$@"; }
g rev-parse --git-dir >/dev/null
g check-ref-format "refs/heads/$branch"
g remote >/dev/null
g config --get core.sshCommand >/dev/null
g config --get ssh.variant >/dev/null
GIT_SSH_COMMAND="ssh -oBatchMode=yes -oConnectTimeout=15" g fetch --quiet --no-tags --no-prune --no-prune-tags \
  --no-recurse-submodules --no-write-fetch-head --no-auto-maintenance --no-write-commit-graph --refmap= \
  -- origin "+refs/heads/$branch:$ref"
tip=$(g rev-parse --verify "$ref^{commit}")
g rev-parse --is-shallow-repository >/dev/null
g remote get-url -- origin >/dev/null
if [ -n "$old" ]; then
  g merge-base --is-ancestor "$old" "$tip"
  g rev-list "$tip" "^$old" -- >/dev/null
  g show --no-patch --no-show-signature --no-walk=unsorted -z "--format=%H%x00%an%x00%ae%x00%ct%x00%cd%x00%B" "$tip" -- >/dev/null
  g log -z --no-show-signature "--format=%H%x00%an%x00%ae%x00%ct" --max-count=64 "$tip" -- >/dev/null
  ids=$(g rev-list --max-count=10 "$tip")
  g show --no-patch --no-show-signature --no-walk=unsorted -z "--format=%H%x00%an%x00%ae%x00%ct%x00%cd%x00%B" $ids -- >/dev/null
  g show --no-patch --no-show-signature --no-walk=unsorted -z "--format=%H%x00%an%x00%ae%x00%ct%x00%cd%x00%B" $ids -- >/dev/null
fi
exit 0
"""


def script_pass(jobs_file, parallel):
    start = time.time()
    with open(jobs_file) as jobs:
        subprocess.run(["xargs", "-P", str(parallel), "-L", "1", os.path.join(work, "check.sh")], stdin=jobs,
                       env=GIT_ENV, check=True, stdout=subprocess.DEVNULL)
    return time.time() - start


def fastest_script(jobs_file):
    times = {p: script_pass(jobs_file, p) for p in (2, 4, 8, 16)}
    best = min(times, key=times.get)
    return times[best], best, times


def push_new_commit(bare, n):
    fast_import_commits(bare, "main", 1, 1000 + n)


def main():
    t = time.time()
    repositories = make_repositories()
    print(f"repositories:        {REPOS} x {len(BRANCHES)} branches, made in {time.time() - t:.1f} s")
    with open(os.path.join(work, "check.sh"), "w") as f:
        f.write(SCRIPT)
    os.chmod(os.path.join(work, "check.sh"), 0o755)

    console = Console(os.path.join(work, "data"))
    console.send({"type": "set_check_interval", "interval": 60})
    def add_repository(r, user):
        start = time.time()
        console.send({"type": "list_branches", "path": user, "token": f"l{r}"})
        console.wait_result(f"l{r}")
        console.send({"type": "save_monitor", "path": user, "branches": [{"remote": "origin", "branch": b} for b in BRANCHES],
                      "branch_token": f"l{r}", "token": f"s{r}"})
        result = console.wait_result(f"s{r}")
        if result["error"]:
            raise RuntimeError(result["error"])
        return time.time() - start

    extra_bare, extra_user = repositories.pop()
    add_times = [add_repository(r, user) for r, (bare, user) in enumerate(repositories)]
    monitors = REPOS * len(BRANCHES)
    counts = wait_checks(console, monitors)
    print(f"adding a repository: first {add_times[0] * 1000:.0f} ms, last {add_times[-1] * 1000:.0f} ms, "
          f"median {sorted(add_times)[len(add_times) // 2] * 1000:.0f} ms, slowest {max(add_times) * 1000:.0f} ms")
    print(f"first checks:        {counts}")
    time.sleep(3)

    # Unchanged pass, against the same git commands by xargs -P.
    jobs = os.path.join(work, "jobs")
    with open(jobs, "w") as f:
        for r, (bare, user) in enumerate(repositories):
            for b in BRANCHES:
                f.write(f"{user} {b} script-{r}-{b}\n")
    script_pass(jobs, 4)  # creates the script's private refs, as the first checks did
    passes = []
    done = sum(console.check_records().values())
    for _ in range(2):
        done += monitors
        passes.append(timed_pass(console, done))
    best_script, parallel, script_times = fastest_script(jobs)
    p = min(passes, key=lambda x: x["wall"])
    print(f"unchanged pass:      brookbell {p['wall']:.2f} s, fastest script {best_script:.2f} s (xargs -P {parallel}; "
          + ", ".join(f"-P {k}: {v:.2f} s" for k, v in script_times.items()) + f"), ratio {p['wall'] / best_script:.2f}")
    print(f"  CPU:               brookbell's own {p['own_cpu']:.2f} s, its git children {p['git_cpu']:.2f} s, "
          f"ratio {p['own_cpu'] / max(p['git_cpu'], 0.01):.3f}")
    print(f"  render output:     {p['render_mb']:.1f} MB in the pass (view {len(console.last_view or b'') / 1e6:.2f} MB)")
    print(f"  peak:              {p['processes']} processes below brookbell, {p['threads']} threads")

    # 50 remotes get a new commit each.
    notifies0 = console.notifies
    failed0 = console.check_records()["check_failed"]
    changed_jobs = os.path.join(work, "changed-jobs")
    with open(changed_jobs, "w") as f:
        for r in range(CHANGED):
            bare, user = repositories[r]
            old = git("rev-parse", "main", cwd=bare).decode().strip()
            push_new_commit(bare, r)
            f.write(f"{user} main script-{r}-main {old}\n")
        for r in range(CHANGED, REPOS):
            f.write(f"{repositories[r][1]} main script-{r}-main\n")
        for r in range(REPOS):
            f.write(f"{repositories[r][1]} dev script-{r}-dev\n")
    done += monitors
    changed = timed_pass(console, done)
    changed_script, _, _ = fastest_script(changed_jobs)
    print(f"pass with {CHANGED} changed: brookbell {changed['wall']:.2f} s, fastest script {changed_script:.2f} s, "
          f"ratio {changed['wall'] / changed_script:.2f}; alerts {console.notifies - notifies0}, failed checks "
          f"{console.check_records()['check_failed'] - failed0}")

    # One more repository, added while nothing else runs.
    time.sleep(2)
    quiet_add = add_repository(REPOS, extra_user)
    print(f"adding one more:     {quiet_add * 1000:.0f} ms with {monitors} monitors and no check running, "
          f"against {add_times[0] * 1000:.0f} ms for the first; ratio {quiet_add / add_times[0]:.2f}")
    wait_checks(console, done + len(BRANCHES))

    # SIGTERM, SIGINT and quit in the middle of a pass; the program is started again between them.
    for how in ("SIGTERM", "SIGINT", "quit"):
        if console.proc.poll() is not None:
            console = Console(os.path.join(work, "data"))
            console.send({"type": "set_check_interval", "interval": 60})
        console.send({"type": "wake"})
        time.sleep(1.0)
        start = time.time()
        if how == "quit":
            console.send({"type": "quit"})
        else:
            console.proc.send_signal(getattr(signal, how))
        console.proc.wait()
        print(f"{how} mid-pass:".ljust(21) + f"exited after {(time.time() - start) * 1000:.0f} ms, "
              f"status {console.proc.returncode}")
        time.sleep(0.5)
        leftover = subprocess.run(["pgrep", "-f", work], capture_output=True).stdout.split()
        print(f"  git processes left: {len(leftover)}")

if __name__ == "__main__":
    try:
        main()
    finally:
        shutil.rmtree(work, ignore_errors=True)
