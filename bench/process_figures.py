#!/usr/bin/env python3
"""Whole-process figures against the demo sites on loopback, as
"name value unit" lines (bench/figures/cli.sh and window.sh run it).

    process_figures.py cli BUILD_DIR      the command-line tool beside curl
                                          and a Python peer
    process_figures.py window BUILD_DIR   the window's start-up and memory

The commands of one figure run in alternating rounds, so that each sees the
same machine load, and the median of each is taken. VIDORRA_BENCH_QUICK
set: a few rounds only.
"""
import contextlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
QUICK = bool(os.environ.get("VIDORRA_BENCH_QUICK"))
# Debian's interpreter, not a version manager's launcher script in front of it.
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def figure(name, value, unit):
    print("%s %s %s" % (name, value, unit), flush=True)


@contextlib.contextmanager
def demo_sites(build, folder, latency_ms=0):
    """Starts the demo sites on free ports, each answer delayed by latency_ms;
    yields (settings file, catalogue base)."""
    settings = os.path.join(folder, "settings-%d.ini" % latency_ms)
    sites = subprocess.Popen([os.path.join(build, "bin", "vidorra-demo-sites"), "--port-base", "0",
                              "--settings-out", settings, "--latency-ms", str(latency_ms)],
                             stdout=subprocess.PIPE, text=True)
    try:
        bases = [sites.stdout.readline().strip() for _ in range(3)]
        if not all(bases):
            raise RuntimeError("the demo sites did not start")
        yield settings, bases[0]
    finally:
        sites.send_signal(signal.SIGTERM)
        try:
            sites.wait(10)
        except subprocess.TimeoutExpired:
            sites.kill()
            sites.wait()


def run_ms(command, env):
    start = time.perf_counter()
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    elapsed = (time.perf_counter() - start) * 1000.0
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), done.returncode, done.stderr.decode()))
    return elapsed


def medians(commands, env, rounds, warm=2):
    """Median wall time (ms) of each command, run in alternating rounds."""
    for _ in range(warm):
        for command in commands:
            run_ms(command, env)
    times = [[] for _ in commands]
    for _ in range(rounds):
        for i, command in enumerate(commands):
            times[i].append(run_ms(command, env))
    return [statistics.median(t) for t in times]


def cli_figures(build):
    curl = shutil.which("curl")
    if not curl:
        raise RuntimeError("curl is not installed")
    cli = os.path.join(build, "bin", "vidorra-cli")
    with tempfile.TemporaryDirectory() as folder, demo_sites(build, folder) as (settings, catalogue):
        env = dict(os.environ, VIDORRA_SETTINGS=settings)
        categories = json.loads(subprocess.run([cli, "categories", "--json"], env=env, check=True,
                                               capture_output=True).stdout)
        category = 1
        number = next(c["catalogue"] for c in categories if c["index"] == category)
        url = catalogue + "/List000/Catalog_%d_T1.html" % number
        listing = [cli, "list", "--category", str(category), "--route", "3", "--json"]
        peer = [PYTHON, os.path.join(HERE, "list_peer.py"), url]

        # Both print the same rows, or the comparison means nothing.
        ours = json.loads(subprocess.run(listing, env=env, check=True, capture_output=True).stdout)["rows"]
        theirs = json.loads(subprocess.run(peer, env=env, check=True, capture_output=True).stdout)["rows"]
        if not ours or ours != theirs:
            raise RuntimeError("vidorra-cli and the Python peer print different rows (%d, %d)"
                               % (len(ours), len(theirs)))

        rounds = 3 if QUICK else 30
        cli_ms, curl_ms, python_ms = medians([listing, [curl, "-s", "-o", "/dev/null", url], peer], env, rounds)
        start_ms, version_ms = medians([[cli, "categories"], [curl, "--version"]], env, rounds)
    figure("cli_list_ms", "%.2f" % cli_ms, "ms")
    figure("curl_list_ms", "%.2f" % curl_ms, "ms")
    figure("python_list_ms", "%.2f" % python_ms, "ms")
    figure("cli_vs_curl_ratio", "%.3f" % (cli_ms / curl_ms), "ratio")
    figure("cli_vs_python_ratio", "%.3f" % (cli_ms / python_ms), "ratio")
    figure("cli_start_ms", "%.2f" % start_ms, "ms")
    figure("cli_start_ratio", "%.3f" % (start_ms / version_ms), "ratio")


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def window_run(build, env, probe_out, idle_seconds):
    """One start of the program: (ms until its first frame, idle RSS in MB)."""
    if os.path.exists(probe_out):
        os.remove(probe_out)
    start = time.monotonic_ns()
    program = subprocess.Popen([os.path.join(build, "bin", "Vidorra")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        shown = None
        deadline = time.monotonic() + 30
        while shown is None and time.monotonic() < deadline and program.poll() is None:
            time.sleep(0.005)
            if os.path.exists(probe_out):
                for line in open(probe_out):
                    if line.startswith("shown "):
                        shown = int(line.split()[1])
        if shown is None:
            raise RuntimeError("the window was not shown within 30 s (exit %s)" % program.poll())
        time.sleep(idle_seconds)
        rss = resident_mb(program.pid)
    finally:
        program.send_signal(signal.SIGTERM)  # closes the window like the user would
        try:
            program.wait(15)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
    return (shown - start) / 1e6, rss


def window_figures(build):
    probe = os.path.join(build, "bench", "libvidorra_startup_probe.so")
    with tempfile.TemporaryDirectory() as folder, demo_sites(build, folder) as (settings, _):
        probe_out = os.path.join(folder, "probe.txt")
        env = dict(os.environ, VIDORRA_SETTINGS=settings, QT_QPA_PLATFORM="offscreen", LD_PRELOAD=probe,
                   VIDORRA_PROBE_OUT=probe_out)
        runs = 2 if QUICK else 11
        results = [window_run(build, env, probe_out, 0.5 if QUICK else 3.0) for _ in range(runs)]
    startup = statistics.median(r[0] for r in results[1:])  # the first run warms the file cache
    idle = statistics.median(r[1] for r in results[1:])
    figure("startup_ms", "%.1f" % startup, "ms")
    figure("idle_rss_mb", "%.1f" % idle, "MB")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("cli", "window"):
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[2])
    try:
        (cli_figures if sys.argv[1] == "cli" else window_figures)(build)
    except (RuntimeError, OSError, subprocess.SubprocessError, ValueError, StopIteration) as e:
        print("process_figures.py %s: %s" % (sys.argv[1], e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
