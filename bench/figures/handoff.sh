#!/usr/bin/env bash
# Hand-off to aria2: handoff_ms, the time from the send to the last GID
# received, for the demo entry with 24 links aria2 can fetch, through
# `vidorra-cli send` to a local aria2 (aria2c --enable-rpc on a free loopback
# port, no peer-to-peer). The send starts when vidorra-cli says "sending"
# (right before its first request) and ends with its last GID line; the
# median of several runs.
#   bench/figures/handoff.sh <benchmark build dir>
set -euo pipefail
build=${1:-build-bench}
command -v aria2c >/dev/null || { echo "handoff.sh: aria2c is not installed (Debian package aria2)" >&2; exit 1; }
exec python3 - "$build" <<'PY'
import os, re, select, shutil, signal, socket, statistics, subprocess, sys, tempfile, time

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
    entry = "/Soft/202/20200193.html"
    gid_line = re.compile(rb"^[0-9a-fA-F]{16}\t")
    env = dict(os.environ, VIDORRA_SETTINGS=settings)
    figures = []
    for run in range(7):
        cli = subprocess.Popen([os.path.join(bin_dir, "vidorra-cli"), "send", "--url", entry,
                                "--aria2", "http://127.0.0.1:%d/jsonrpc" % port, "--secret-file", secret_file,
                                "--dir", os.path.join(work, "downloads", str(run)), "--again"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        streams = {cli.stdout.fileno(): b"", cli.stderr.fileno(): b""}
        sent_at = last_gid = None
        gids = 0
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
                        gids += 1
                        last_gid = now
        if cli.wait() != 0 or gids != 24 or sent_at is None:
            sys.exit("handoff.sh: the send did not add 24 links (exit %s, %d GIDs)" % (cli.returncode, gids))
        if run > 0:  # the first run warms the caches
            figures.append((last_gid - sent_at) * 1000.0)
    print("handoff_ms %.1f ms" % statistics.median(figures))
finally:
    stop_all()
PY
