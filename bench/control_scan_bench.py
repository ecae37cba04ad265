#!/usr/bin/env python3
"""`brookbell add --scan` of CLONES clones (default 500) while the console program runs as a
service, against the same work done by hand.

Measures, in the same run:
  - the time of `find TREE -name .git` followed, clone by clone, by the git commands the adds need
    (those of the engine's branch listing and the subcommand's own for-each-ref, see
    ADD_COMMANDS), against the time of `brookbell add --scan TREE` (target: at most 1.5 times);
  - how fast the running instance answers `list` while the adds and then the first checks of the
    new monitors run (target: within 100 ms): the request on the control socket alone, and the
    whole `brookbell list` process.

  bench/control_scan_bench.py [path to brookbell, default build/brookbell]
"""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CLONES = int(os.environ.get("CLONES", "500"))
brookbell = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brookbell")
here = os.path.dirname(os.path.abspath(__file__))
work = os.path.realpath(tempfile.mkdtemp(prefix="control-scan-"))
data = os.path.join(work, "data")
runtime = os.path.join(work, "runtime")
os.makedirs(data)
os.makedirs(runtime, mode=0o700)
ENV = dict(os.environ, BBL_DATA_DIR=data, XDG_RUNTIME_DIR=runtime, LANGUAGE="", LC_ALL="", LANG="C.UTF-8")
GIT_ENV = dict(os.environ, GIT_TERMINAL_PROMPT="0", LC_ALL="C")

# What adding one clone runs, command line for command line: the engine's branch listing
# (repository test, remotes, SSH settings, the remote's branches, the authors) and the
# subcommand's look at the clone's own refs, all with the options the core always passes.
FIXED = ["-c", "core.askpass=/usr/bin/false", "-c", "gc.auto=0", "-c", "maintenance.auto=false",
         "-c", "core.quotePath=false"]
ADD_COMMANDS = [
    ["rev-parse", "--git-dir"],
    ["remote"],
    ["config", "--get", "core.sshCommand"],
    ["config", "--get", "ssh.variant"],
    ["ls-remote", "--heads", "--refs", "--", "origin"],
    ["shortlog", "--summary", "--group=format:%an<%ae>", "HEAD", "--"],
    ["for-each-ref",
     "--format=%(HEAD)%00%(refname)%00%(upstream:remotename)%00%(upstream:remoteref)%00%(symref)",
     "refs/heads/", "refs/remotes/*/HEAD"],
]

def socket_path():
    # The socket is named after the data folder: FNV-1a of its canonical path.
    value = 14695981039346656037
    for byte in os.path.realpath(data).encode():
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return os.path.join(runtime, "brookbell-%016x.sock" % value)


def ask_socket(request):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        client.connect(socket_path())
        client.sendall(request.encode())
        client.shutdown(socket.SHUT_WR)
        chunks = []
        while True:
            chunk = client.recv(1 << 16)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)


def make_tree():
    script = os.path.join(here, "..", "scripts", "lib", "clone_tree.sh")
    subprocess.run(["bash", "-c", 'set -e; source "$1"; make_clone_tree "$2" "$3"', "bash", script, work,
                    str(CLONES)], check=True)
    return os.path.join(work, "tree")


def by_hand(tree):
    start = time.monotonic()
    found = subprocess.run(["find", tree, "-name", ".git"], capture_output=True, text=True,
                           check=True).stdout.split("\n")
    for marker in filter(None, found):
        for arguments in ADD_COMMANDS:
            # The two settings are usually not set: git config then ends with 1.
            subprocess.run(["git", *FIXED, "-C", os.path.dirname(marker), *arguments], env=GIT_ENV,
                           stdout=subprocess.DEVNULL, check=arguments[0] != "config")
    return time.monotonic() - start, len(list(filter(None, found)))


class Instance:
    """The console program as a service, its views read as they come."""

    def __init__(self):
        self.process = subprocess.Popen([brookbell, "--console"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=ENV)
        self.view = None
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()
        while not os.path.exists(socket_path()):
            time.sleep(0.05)

    def read(self):
        for line in self.process.stdout:
            event = json.loads(line)
            if event["event"] == "render":
                with self.lock:
                    self.view = event["view"]

    def first_checks_done(self):
        with self.lock:
            monitors = self.view["monitors"] if self.view else []
        return len(monitors) == CLONES and all(
            not m["loading"] and m["latest_commit"] is not None for m in monitors)

    def stop(self):
        self.process.stdin.write(b'{"type":"quit"}\n')
        self.process.stdin.flush()
        self.process.wait(timeout=30)


class Sampler(threading.Thread):
    """Asks for the view every 200 ms on the socket, and every fifth time with `brookbell list`
    (a whole process, which costs the machine more)."""

    def __init__(self):
        super().__init__(daemon=True)
        self.phase = "adding"
        self.samples = []  # (phase, how, seconds)
        self.done = threading.Event()

    def run(self):
        turn = 0
        while not self.done.is_set():
            phase = self.phase
            start = time.monotonic()
            if turn % 5 != 4:
                answer = ask_socket('{"type":"view"}')
                assert answer.startswith(b'{"language"'), answer[:200]
                how = "socket"
            else:
                subprocess.run([brookbell, "list"], env=ENV, stdout=subprocess.DEVNULL, check=True)
                how = "process"
            self.samples.append((phase, how, time.monotonic() - start))
            turn += 1
            time.sleep(0.2)


def summary(samples, phase, how):
    values = sorted(s for p, h, s in samples if p == phase and h == how)
    if not values:
        return "no samples"
    return "%3d samples, median %5.1f ms, 95th %5.1f ms, max %5.1f ms" % (
        len(values), 1000 * statistics.median(values), 1000 * values[int(0.95 * (len(values) - 1))],
        1000 * values[-1])


def main():
    try:
        tree = make_tree()
        hand, found = by_hand(tree)
        instance = Instance()
        sampler = Sampler()
        sampler.start()
        start = time.monotonic()
        added = subprocess.run([brookbell, "add", "--scan", tree], env=ENV, capture_output=True, text=True)
        scan = time.monotonic() - start
        assert added.returncode == 0, added.stderr
        assert added.stdout.count("Added ") == CLONES, added.stdout[-500:]
        sampler.phase = "first checks"
        deadline = time.monotonic() + 1800
        while not instance.first_checks_done():
            assert time.monotonic() < deadline, "the first checks did not finish"
            time.sleep(0.2)
        checks = time.monotonic() - start
        sampler.done.set()
        sampler.join()
        instance.stop()

        print(f"{CLONES} clones, {found} found by find")
        print(f"by hand (find + {len(ADD_COMMANDS)} git commands per clone): {hand:7.2f} s")
        print(f"brookbell add --scan:                          {scan:7.2f} s  ({scan / hand:.2f} x)")
        print(f"first checks of every new monitor done after   {checks:7.2f} s")
        for phase in ("adding", "first checks"):
            for how in ("socket", "process"):
                print(f"list while {phase:12s} ({how:7s}): {summary(sampler.samples, phase, how)}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
