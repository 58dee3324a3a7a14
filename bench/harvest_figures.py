#!/usr/bin/env python3
"""Figures of `vidorra-cli harvest` as whole processes against the demo
sites on loopback, as "name value unit" lines (bench/figures/harvest.sh):

  harvest_speedup             the same 40 entries with every answer 20 ms
                              late (vidorra-demo-sites --latency-ms 20):
                              --jobs 1 time over --jobs 4 time
  harvest_entries_per_second  the demo's largest category, every page,
                              --jobs 4, no added latency
  harvest_vs_python_ratio     that harvest over the same one by the Python
                              peer (bench/harvest_peer.py, four threads),
                              which prints the same addresses
  harvest_rss_mb              peak resident memory of a harvest of 5,000
                              entries (JSON on standard output), served
                              by a small local server from demo pages

    harvest_figures.py BUILD_DIR

VIDORRA_BENCH_QUICK set: a few rounds only.
"""
import http.server
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import urllib.request

from process_figures import PYTHON, QUICK, demo_sites, figure, medians

HERE = os.path.dirname(os.path.abspath(__file__))
# Runs a command and prints its exit status and peak resident memory (KiB).
# Its standard output goes to the file the first argument names.
SPAWN = ("import os, subprocess, sys\n"
         "with open(sys.argv[1], 'wb') as out:\n"
         "    child = subprocess.Popen(sys.argv[2:], stdout=out, stderr=subprocess.DEVNULL)\n"
         "_, status, usage = os.wait4(child.pid, 0)\n"
         "child.returncode = 0\n"
         "print(os.waitstatus_to_exitcode(status), usage.ru_maxrss)\n")


def output(command, env):
    done = subprocess.run(command, env=env, capture_output=True, timeout=300)
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), done.returncode, done.stderr.decode()))
    return done.stdout


def largest_category(cli, env):
    """(index, catalogue number, pages) of the category with the most pages."""
    best = None
    for c in json.loads(output([cli, "categories", "--json"], env)):
        counter = json.loads(output([cli, "list", "--category", str(c["index"]), "--json"], env))["counter"]
        pages = int(counter.split("/")[1]) if "/" in counter else 1
        if best is None or pages > best[2]:
            best = (c["index"], c["catalogue"], pages)
    return best


class Pages(http.server.BaseHTTPRequestHandler):
    """A list page of many rows, each naming an entry page of its own; the
    entry pages are the demo's, in turn."""
    protocol_version = "HTTP/1.1"
    list_page = b""
    entry_pages = []

    def do_GET(self):
        if self.path == "/list.html":
            body = self.list_page
        else:
            m = re.fullmatch(r"/e/(\d+)\.html", self.path)
            body = self.entry_pages[int(m.group(1)) % len(self.entry_pages)] if m else b""
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def rss_figure(cli, catalogue, folder, entries):
    """Peak RSS (MB) of a harvest of `entries` entries served locally."""
    first = urllib.request.urlopen(catalogue + "/List000/Catalog_93_T1.html").read().decode("utf-8")
    rows = list(re.finditer(r'<TR bgcolor=".*?"> \n {10}<td>.*?</td>\n {10}<td> <a href="(/Soft/93/\d+\.html)">.*?'
                            r'</a>\n.*?</td>\n {10}<th>.*?</th>', first))
    if not rows:
        raise RuntimeError("no rows on the demo's list page")
    Pages.entry_pages = [urllib.request.urlopen(catalogue + r.group(1)).read() for r in rows]
    template = rows[0].group(0)
    body = "".join(template.replace(rows[0].group(1), "/e/%d.html" % i) for i in range(entries))
    Pages.list_page = ("<html><body><table>\n" + body + "\n</table></body></html>\n").encode("utf-8")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        settings = os.path.join(folder, "rss.ini")
        with open(settings, "w") as f:
            f.write("[Settings]\ncatalogueSiteBase=http://127.0.0.1:%d\n" % server.server_address[1])
        env = dict(os.environ, VIDORRA_SETTINGS=settings)
        written = os.path.join(folder, "rss.json")
        # Started by a fresh interpreter: a child's peak counts the memory of
        # the process it was started from, and this one has grown. The JSON
        # goes out as it is made (a file written whole would be held).
        done = subprocess.run([PYTHON, "-c", SPAWN, written, cli, "harvest", "--url", "/list.html", "--format", "json",
                               "--jobs", "4"], env=env, capture_output=True, text=True,
                              timeout=600)
        status, peak_kib = (int(v) for v in done.stdout.split())
        if status != 0:
            raise RuntimeError("the 5,000-entry harvest failed (%d)" % status)
        with open(written) as f:
            doc = json.load(f)
        if len(doc["entries"]) != entries:
            raise RuntimeError("the harvest wrote %d entries, not %d" % (len(doc["entries"]), entries))
        return peak_kib / 1024.0
    finally:
        server.shutdown()
        server.server_close()


def harvest_figures(build):
    cli = os.path.join(build, "bin", "vidorra-cli")
    rounds = 3 if QUICK else 15
    with tempfile.TemporaryDirectory() as folder:
        with demo_sites(build, folder, 20) as (settings, _):
            env = dict(os.environ, VIDORRA_SETTINGS=settings)
            # Category 14: two pages, 40 entries.
            forty = ["harvest", "--category", "14", "--all", "--max-pages", "2"]
            if len(json.loads(output([cli] + forty + ["--format", "json"], env))["entries"]) != 40:
                raise RuntimeError("category 14's first two pages do not hold 40 entries")
            one, four = medians([[cli] + forty + ["--jobs", "1"], [cli] + forty + ["--jobs", "4"]], env,
                                rounds, warm=1)
        with demo_sites(build, folder) as (settings, catalogue):
            env = dict(os.environ, VIDORRA_SETTINGS=settings)
            index, number, pages = largest_category(cli, env)
            harvest = [cli, "harvest", "--category", str(index), "--all", "--max-pages", str(pages), "--jobs", "4"]
            peer = [PYTHON, os.path.join(HERE, "harvest_peer.py"),
                    catalogue + "/List000/Catalog_%d_T1.html" % number, str(pages)]
            entries = len(json.loads(output(harvest + ["--format", "json"], env))["entries"])
            ours, theirs = output(harvest, env), output(peer, env)
            if not ours or ours != theirs:
                raise RuntimeError("vidorra-cli and the Python peer print different addresses (%d, %d lines)"
                                   % (ours.count(b"\n"), theirs.count(b"\n")))
            cli_ms, python_ms = medians([harvest, peer], env, rounds)
            rss = rss_figure(cli, catalogue, folder, 5000)
    figure("harvest_jobs1_ms", "%.1f" % one, "ms")
    figure("harvest_jobs4_ms", "%.1f" % four, "ms")
    figure("harvest_speedup", "%.2f" % (one / four), "ratio")
    figure("harvest_entries", entries, "entries")
    figure("harvest_entries_per_second", "%.0f" % (entries / (cli_ms / 1000.0)), "entries/s")
    figure("harvest_python_ms", "%.1f" % python_ms, "ms")
    figure("harvest_vs_python_ratio", "%.3f" % (cli_ms / python_ms), "ratio")
    figure("harvest_rss_mb", "%.1f" % rss, "MB")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        harvest_figures(os.path.abspath(sys.argv[1]))
    except (RuntimeError, OSError, subprocess.SubprocessError, ValueError, KeyError) as e:
        print("harvest_figures.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
