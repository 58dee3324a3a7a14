#!/usr/bin/env bash
# Link checks: check_links_per_second, the demo entry with 100 links to the
# site's files (each answering HEAD with its length) checked by
# `vidorra-cli links --check` with the default HarvestJobs; the whole run
# (start, page fetch, the checks) counts, so the figure is a floor. The
# median of several runs.
#   bench/figures/check.sh <benchmark build dir>
set -euo pipefail
build=${1:-build-bench}
exec python3 - "$build" <<'PY'
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

build = sys.argv[1]
bin_dir = os.path.join(build, "bin")
work = tempfile.mkdtemp(prefix="vidorra-check-")
sites = None
try:
    settings = os.path.join(work, "settings.ini")
    sites = subprocess.Popen([os.path.join(bin_dir, "vidorra-demo-sites"), "--port-base", "0",
                              "--settings-out", settings], stdout=subprocess.PIPE, text=True)
    bases = [sites.stdout.readline().strip() for _ in range(3)]
    if not all(bases):
        sys.exit("check.sh: the demo sites did not start")
    entry = "/Soft/202/20200196.html"  # 100 links, every one a file of the site
    links = 100
    env = dict(os.environ, VIDORRA_SETTINGS=settings)
    runs = 3 if os.environ.get("VIDORRA_BENCH_QUICK") else 11
    times = []
    for run in range(runs + 1):
        start = time.monotonic()
        done = subprocess.run([os.path.join(bin_dir, "vidorra-cli"), "links", "--url", entry, "--check"],
                              capture_output=True, text=True, env=env, timeout=120)
        elapsed = time.monotonic() - start
        rows = done.stdout.splitlines()
        if done.returncode != 0 or len(rows) != links or any(not r.startswith("ok\t") for r in rows):
            sys.exit("check.sh: the check did not find %d files ok (exit %d): %s" %
                     (links, done.returncode, (done.stderr or done.stdout)[:300]))
        if run > 0:  # the first run warms the caches
            times.append(elapsed)
    print("check_links_per_second %.0f links/s" % (links / statistics.median(times)))
finally:
    if sites and sites.poll() is None:
        sites.send_signal(signal.SIGTERM)
        try:
            sites.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sites.kill()
    shutil.rmtree(work, ignore_errors=True)
PY
