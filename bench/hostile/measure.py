#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the terminal client against the hostile service once per case and prints, for each, the process's
peak resident memory, its wall time, its exit status and the last line it wrote to standard error.

  measure.py CLI PORT_FILE [CASE...]

Expects to run on a private session bus with an unlocked keyring and a HOME of its own (scripts/bench-hostile
sets that up). Every run is capped at 4 GiB of address space and 120 s, so that a client that does not
defend itself ends with a recorded failure instead of taking the machine.
"""

import os
import resource
import signal
import subprocess
import sys
import threading
import time
import urllib.request

ADDRESS_CAP = 4 << 30
TIME_CAP = 120
PROJECT = "ws-" + "0" * 32
RECOVERY_KEY = "6" * 64  # the same key every time, typed twice for a new identity

CASES = [
    ("normal", "projects"),
    ("chunked-1g", "projects"),
    ("endless", "projects"),
    ("length-huge", "projects"),
    ("cookies", "projects"),
    ("attributes", "projects"),
    ("slow-headers", "projects"),
    ("endless-headers", "projects"),
    ("gzip-bomb", "projects"),
    ("zeros", "projects"),
    ("objects", "projects"),
    ("strings", "projects"),
    ("status-10k", "items"),
    ("status-100k", "items"),
    ("status-200k", "items"),
]


def control(port, case):
    request = urllib.request.Request("http://127.0.0.1:%d/control/%s" % (port, case), method="POST", data=b"")
    urllib.request.urlopen(request, timeout=120).read()


def run(cli, port, arguments, stdin=""):
    command = [cli] + arguments + ["--service", "http://127.0.0.1:%d/v1/" % port]

    def limits():
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_CAP, ADDRESS_CAP))

    start = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             preexec_fn=limits)
    try:
        child.stdin.write(stdin.encode())
        child.stdin.close()
    except BrokenPipeError:
        pass
    timer = threading.Timer(TIME_CAP, lambda: child.send_signal(signal.SIGKILL))
    timer.start()
    errors = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)  # the child's own peak, which Popen.wait does not give
    child.returncode = os.waitstatus_to_exitcode(status)
    timer.cancel()
    wall = time.monotonic() - start
    if os.WIFSIGNALED(status):
        outcome = "killed by signal %d" % os.WTERMSIG(status)
    else:
        outcome = "exit %d" % os.WEXITSTATUS(status)
    lines = [line for line in errors.decode(errors="replace").splitlines() if line.strip()]
    return usage.ru_maxrss / 1024.0, wall, outcome, lines[-1] if lines else ""


def main():
    cli, port_file = sys.argv[1], sys.argv[2]
    wanted = sys.argv[3:]
    port = int(open(port_file).read())
    control(port, "normal")
    _, _, outcome, text = run(cli, port, ["login", "me@example.test", "--password-stdin", "--code", "123456",
                                          "--remember"], "password\n")
    if outcome != "exit 0":
        print("sign-in failed: %s %s" % (outcome, text))
        sys.exit(1)
    print("%-14s %-9s %9s %8s  %-18s %s" % ("case", "command", "peak MiB", "seconds", "outcome", "last line"))
    for case, command in CASES:
        if wanted and case not in wanted:
            continue
        control(port, case)
        arguments = ["projects"] if command == "projects" else [command, PROJECT]
        peak, wall, outcome, text = run(cli, port, arguments, (RECOVERY_KEY + "\n") * 2)
        print("%-14s %-9s %9.1f %8.1f  %-18s %s" % (case, command, peak, wall, outcome, text), flush=True)
    control(port, "normal")


if __name__ == "__main__":
    main()
