#!/usr/bin/env python3
"""A repository with a long history (COMMITS, default 1000000, made by git fast-import), watched
through `brookbell --console`: the first check, then 1 and then 5,000 pushed commits. Each step
runs until the alert arrived and the view shows the new tip as the latest commit with no status
message; it is compared with a script that runs the same necessary git commands. Reports wall
times, their ratios and Brookbell's peak resident memory (its own process, VmHWM).

  bench/long_history_bench.py [path to brookbell, default build/brookbell]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

COMMITS = int(os.environ.get("COMMITS", "1000000"))
brookbell = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brookbell")
work = tempfile.mkdtemp(prefix="long-history-")
GIT_ENV = dict(os.environ, GIT_TERMINAL_PROMPT="0", GIT_OPTIONAL_LOCKS="0", LC_ALL="C")
remote = os.path.join(work, "remote.git")
user = os.path.join(work, "user")
# The script works in a clone of its own: in Brookbell's clone it would find the objects of
# every push already fetched and time a fetch that transfers nothing.
script_user = os.path.join(work, "script-user")


def git(*args, cwd=None, stdin=None):
    return subprocess.run(["git", *args], cwd=cwd, input=stdin, env=GIT_ENV, check=True,
                          capture_output=True).stdout


def import_commits(count, start):
    awk = ('{ for (i = s; i < s + n; i++) { m = "commit " i; '
           'printf "commit refs/heads/main\\nmark :%d\\n", i + 1; '
           'printf "author Dev%d <dev%d@example.com> %d +0000\\n", i % 50, i % 50, 1600000000 + i; '
           'printf "committer Dev <dev@example.com> %d +0000\\n", 1600000000 + i; '
           'printf "data %d\\n%s\\n", length(m), m; '
           'if (i == s && s > 0) printf "from refs/heads/main^0\\n"; '
           'printf "M 644 inline file\\ndata %d\\n%s\\n\\n", length(m), m } }')
    generator = subprocess.Popen(["awk", "-v", f"s={start}", "-v", f"n={count}", "BEGIN " + awk],
                                 stdout=subprocess.PIPE)
    subprocess.run(["git", "fast-import", "--quiet"], cwd=remote, stdin=generator.stdout, env=GIT_ENV, check=True)
    generator.wait()
    return git("rev-parse", "main", cwd=remote).decode().strip()


class Console:
    def __init__(self, data):
        env = dict(os.environ, BBL_DATA_DIR=data, LANG="C.UTF-8")
        self.proc = subprocess.Popen([brookbell, "--console"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)
        self.lock = threading.Lock()
        self.results, self.notifies, self.view = {}, [], None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            message = json.loads(line)
            with self.lock:
                if message["event"] == "render":
                    self.view = message["view"]
                elif message["event"] == "notify":
                    self.notifies.append(message)
                elif "result" in message:
                    self.results[message["result"]["token"]] = message["result"]

    def send(self, message):
        self.proc.stdin.write((json.dumps(message) + "\n").encode())
        self.proc.stdin.flush()

    def wait(self, done, limit=600):
        deadline = time.time() + limit
        while time.time() < deadline:
            with self.lock:
                if done(self):
                    return
            time.sleep(0.005)
        raise RuntimeError("timed out; last view: " + json.dumps(self.view)[:2000])

    def shows(self, tip):
        if not self.view or not self.view["monitors"]:
            return False
        monitor = self.view["monitors"][0]
        latest = monitor["latest_commit"]
        return (latest is not None and latest["id"] == tip and monitor["status"] == "" and not monitor["loading"]
                and len(monitor["history"]) == 20)

    def reset_peak(self):
        # Writing 5 to clear_refs starts a new peak (VmHWM) from the current resident size.
        with open(f"/proc/{self.proc.pid}/clear_refs", "w") as f:
            f.write("5")

    def peak_kb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0


SCRIPT = r"""#!/bin/sh
# The necessary git commands of one step: <repository> first|forward [old tip]
repository=$1 mode=$2 old=$3 ref=refs/brookbell/script
g() { git -c core.askpass=/usr/bin/false -c gc.auto=0 -c maintenance.auto=false -c core.quotePath=false -C "$repository" "$@"; }
show() { g show --no-patch --no-show-signature --no-walk=unsorted -z "--format=%H%x00%an%x00%ae%x00%ct%x00%cd%x00%B" "$@" -- >/dev/null; }
g rev-parse --git-dir >/dev/null
g check-ref-format refs/heads/main
g remote >/dev/null
g config --get core.sshCommand >/dev/null
g config --get ssh.variant >/dev/null
GIT_SSH_COMMAND="ssh -oBatchMode=yes -oConnectTimeout=15" g fetch --quiet --no-tags --no-prune --no-prune-tags \
  --no-recurse-submodules --no-write-fetch-head --no-auto-maintenance --no-write-commit-graph --refmap= \
  -- origin "+refs/heads/main:$ref"
tip=$(g rev-parse --verify "$ref^{commit}")
g rev-parse --is-shallow-repository >/dev/null
if [ "$mode" = first ]; then
  g rev-list "$tip" -- >/dev/null
else
  g merge-base --is-ancestor "$old" "$tip"
  g rev-list "$tip" "^$old" -- | xargs -n 256 sh -c 'git -C "$0" show --no-patch --no-show-signature --no-walk=unsorted -z "--format=%H%x00%an%x00%ae%x00%ct%x00%cd%x00%B" "$@" -- >/dev/null' "$repository"
fi
g remote get-url -- origin >/dev/null
g log -z --no-show-signature "--format=%H%x00%an%x00%ae%x00%ct" --max-count=64 "$tip" -- >/dev/null
ids=$(g rev-list --max-count=20 "$tip")
show $ids
show $ids
if [ "$mode" = first ]; then g log -z --no-show-signature "--format=%an%x00%ae" "$tip" -- >/dev/null; fi
exit 0
"""


def script_step(mode, old=""):
    """The git commands alone, and with the file work a save needs at the least: the state file
    copied twice (backup and new state) and synced."""
    start = time.time()
    subprocess.run([os.path.join(work, "step.sh"), script_user, mode, old], env=GIT_ENV, check=True)
    git_only = time.time() - start
    state = os.path.join(work, "data", "state.json")
    for copy in ("copy1", "copy2"):
        shutil.copyfile(state, os.path.join(work, copy))
    os.sync()
    return git_only, time.time() - start


def ratios(step, script):
    return f"script {script[0]:.2f} s (+ state copies {script[1]:.2f} s), ratio {step / script[0]:.2f} ({step / script[1]:.2f})"


def main():
    git("init", "-q", "--bare", "-b", "main", remote)
    t = time.time()
    tip = import_commits(COMMITS, 0)
    git("clone", "-q", remote, user)
    git("clone", "-q", remote, script_user)
    print(f"commits:             {COMMITS}, made and cloned in {time.time() - t:.1f} s")
    with open(os.path.join(work, "step.sh"), "w") as f:
        f.write(SCRIPT)
    os.chmod(os.path.join(work, "step.sh"), 0o755)

    console = Console(os.path.join(work, "data"))
    console.send({"type": "set_check_interval", "interval": 60})
    start = time.time()
    console.reset_peak()
    console.send({"type": "list_branches", "path": user, "token": "l"})
    console.wait(lambda c: "l" in c.results)
    listed = time.time() - start
    listed_peak = console.peak_kb() / 1024
    authors = len(console.results["l"]["authors"])
    # The listing's own cost is git reading every author of the history.
    start = time.time()
    subprocess.run(["git", "log", "-z", "--no-show-signature", "--format=%an%x00%ae", "HEAD", "--"], cwd=user,
                   env=GIT_ENV, check=True, stdout=subprocess.DEVNULL)
    listed_git = time.time() - start
    console.reset_peak()
    start = time.time()
    console.send({"type": "save_monitor", "path": user, "branches": [{"remote": "origin", "branch": "main"}],
                  "branch_token": "l", "token": "s"})
    console.wait(lambda c: c.shows(tip))
    first = time.time() - start
    first_script = script_step("first")
    print(f"branch listing:      {listed:.2f} s, git log of its authors alone {listed_git:.2f} s, "
          f"ratio {listed / listed_git:.2f}; peak {listed_peak:.1f} MB; {authors} authors offered")
    print(f"first check:         brookbell {first:.2f} s, {ratios(first, first_script)}; "
          f"peak {console.peak_kb() / 1024:.1f} MB")

    for count in (1, 5000):
        old = tip
        tip = import_commits(count, COMMITS + (1 if count == 5000 else 0))
        alerts = len(console.notifies)
        console.reset_peak()
        start = time.time()
        console.send({"type": "wake"})
        console.wait(lambda c: c.shows(tip) and len(c.notifies) > alerts)
        step = time.time() - start
        step_script = script_step("forward", old)
        notify = console.notifies[-1]
        print(f"{count} pushed:".ljust(21) + f"brookbell {step:.2f} s, {ratios(step, step_script)}; "
              f"peak {console.peak_kb() / 1024:.1f} MB; alert: {notify['title']!r}, unread {console.view['unread_count']}")
    print("peaks are VmHWM of brookbell's own process during each step")
    console.send({"type": "quit"})
    console.proc.wait(timeout=10)


try:
    main()
finally:
    shutil.rmtree(work, ignore_errors=True)
