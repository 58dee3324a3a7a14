#!/usr/bin/env bash
# Hand-off to aria2, through `vidorra-cli send` with a secret to a local
# aria2 (aria2c --enable-rpc on a free loopback port, no peer-to-peer): the
# time from the send to the last GID received, for the demo entry with 24
# links aria2 can fetch (handoff_ms) and for the one with 100 (handoff_100_ms;
# the version asked, then one batch). The send starts when vidorra-cli says
# "sending" (right before its first request) and ends with its last GID
# line; the median of several runs.
#   bench/figures/handoff.sh <benchmark build dir>
set -euo pipefail
build=${1:-build-bench}
command -v aria2c >/dev/null || { echo "handoff.sh: aria2c is not installed (Debian package aria2)" >&2; exit 1; }
exec python3 - "$build" <<'PY'
import json, os, re, select, shutil, signal, socket, statistics, subprocess, sys, tempfile, time, urllib.request

build = sys.argv[1]
bin_dir = os.path.join(build, "bin")
work = tempfile.mkdtemp(prefix="vidorra-handoff-")
procs = []

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def stop_all():
    for p in procs:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in procs:
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(work, ignore_errors=True)

try:
    settings = os.path.join(work, "settings.ini")
    sites = subprocess.Popen([os.path.join(bin_dir, "vidorra-demo-sites"), "--port-base", "0",
                              "--settings-out", settings], stdout=subprocess.PIPE, text=True)
    procs.append(sites)
    bases = [sites.stdout.readline().strip() for _ in range(3)]
    if not all(bases):
        sys.exit("handoff.sh: the demo sites did not start")

    port = free_port()
    secret = "handoff-" + os.urandom(8).hex()
    aria = subprocess.Popen(["aria2c", "--no-conf", "--enable-rpc=true", "--rpc-listen-all=false",
                             "--rpc-listen-port=%d" % port, "--rpc-secret=" + secret,
                             "--dir=" + os.path.join(work, "downloads"), "--quiet=true",
                             "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
                             "--enable-peer-exchange=false", "--follow-torrent=false",
                             "--follow-metalink=false", "--auto-save-interval=0",
                             "--stop-with-process=%d" % os.getpid()],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(aria)
    deadline = time.monotonic() + 10
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if time.monotonic() > deadline or aria.poll() is not None:
                sys.exit("handoff.sh: aria2c did not start")
            time.sleep(0.02)

    def rpc(method, params):
        # system.multicall carries the secret in each nested call instead.
        token = [] if method == "system.multicall" else ["token:" + secret]
        body = json.dumps({"jsonrpc": "2.0", "id": "bench", "method": method, "params": token + params}).encode()
        request = urllib.request.Request("http://127.0.0.1:%d/jsonrpc" % port, body,
                                         {"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read())["result"]

    def wait_until_stopped(gids):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            calls = [{"methodName": "aria2.tellStatus", "params": ["token:" + secret, g, ["status"]]} for g in gids]
            states = [r[0]["status"] for r in rpc("system.multicall", [calls])]
            if all(s not in ("active", "waiting") for s in states):
                rpc("aria2.purgeDownloadResult", [])
                return
            time.sleep(0.05)
        sys.exit("handoff.sh: aria2 did not finish the downloads within 60 s")

    secret_file = os.path.join(work, "aria2.secret")
    fd = os.open(secret_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    os.write(fd, (secret + "\n").encode())
    os.close(fd)

    # Every run sends the same links: a history of the figure's own, and
    # --again, so none is skipped as sent before.
    with open(settings, encoding="utf-8") as f:
        text = f.read()
    with open(settings, "w", encoding="utf-8") as f:
        f.write(re.sub(r"(?m)^HistoryFile=.*$", "HistoryFile=" + os.path.join(work, "history.sqlite"), text))
    gid_line = re.compile(rb"^[0-9a-fA-F]{16}\t")
    env = dict(os.environ, VIDORRA_SETTINGS=settings)
    runs = 3 if os.environ.get("VIDORRA_BENCH_QUICK") else 11

    def measure(entry, links):
        figures = []
        for run in range(runs + 1):
            folder = os.path.join(work, "downloads", "%d-%d" % (links, run))
            cli = subprocess.Popen([os.path.join(bin_dir, "vidorra-cli"), "send", "--url", entry,
                                    "--aria2", "http://127.0.0.1:%d/jsonrpc" % port, "--secret-file", secret_file,
                                    "--dir", folder, "--again"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            streams = {cli.stdout.fileno(): b"", cli.stderr.fileno(): b""}
            sent_at = last_gid = None
            gids = []
            open_fds = set(streams)
            while open_fds:
                ready, _, _ = select.select(list(open_fds), [], [], 30)
                if not ready:
                    cli.kill()
                    sys.exit("handoff.sh: vidorra-cli send did not finish")
                now = time.monotonic()
                for fd in ready:
                    data = os.read(fd, 65536)
                    if not data:
                        open_fds.discard(fd)
                        continue
                    streams[fd] += data
                    while b"\n" in streams[fd]:
                        line, streams[fd] = streams[fd].split(b"\n", 1)
                        if fd == cli.stderr.fileno() and b"sending" in line and sent_at is None:
                            sent_at = now
                        elif fd == cli.stdout.fileno() and gid_line.match(line):
                            gids.append(line[:16].decode())
                            last_gid = now
            if cli.wait() != 0 or len(gids) != links or sent_at is None:
                sys.exit("handoff.sh: the send did not add %d links (exit %s, %d GIDs)" %
                         (links, cli.returncode, len(gids)))
            if run > 0:  # the first run warms the caches
                figures.append((last_gid - sent_at) * 1000.0)
            # aria2 fetches what it was given; the next run starts on a quiet
            # engine with nothing of this one held.
            wait_until_stopped(gids)
        return statistics.median(figures)

    print("handoff_ms %.1f ms" % measure("/Soft/202/20200193.html", 24))
    print("handoff_100_ms %.1f ms" % measure("/Soft/202/20200196.html", 100))
finally:
    stop_all()
PY
