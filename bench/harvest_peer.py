#!/usr/bin/env python3
"""The harvest command written as a plain Python 3 script (standard library
only, four worker threads), the peer `vidorra-cli harvest --all` is timed
against (bench/figures/harvest.sh): it walks the list pages from LIST-URL by
their "下一页" links (each page once, each entry address once, at most
MAX-PAGES pages), takes the layout-A rows, fetches every entry page with
four threads (one kept-alive connection each), applies the download link
pattern and prints each real address once, in the order it first appears,
as `vidorra-cli harvest` does.

    harvest_peer.py LIST-URL MAX-PAGES
"""
import base64
import binascii
import http.client
import re
import sys
import threading
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

SP10 = " " * 10
ROW_A = re.compile(
    '<TR bgcolor=".*?"> \n' + SP10 + "<td>(.*?)</td>\n" + SP10
    + '<td> <a href="(.*?)">(.*?)</a>\n(.*?)</td>\n' + SP10 + "<th>(.*?)</th>",
    re.IGNORECASE | re.MULTILINE)
NEXT = re.compile('<a href="(.*?)">下一页</a>', re.IGNORECASE)
LINK = re.compile('<td  align="left" width="86%"><input type="checkbox" name=".*?" value=".*?">  '
                  '<a href="(.*?)">(.*?)</a></td><td align="center" nowrap>(.*?)</td>', re.IGNORECASE)
ONLINE = re.compile(re.escape('<img src="/images/sword03.gif" alt="在线视频"/>'), re.IGNORECASE)
WEB = re.compile(r"^(https?|ftp)://.", re.IGNORECASE)

local = threading.local()


def fetch(base, path):
    """The page at base + path over this thread's kept-alive connection."""
    parts = urllib.parse.urlsplit(base)
    for attempt in range(2):
        connection = getattr(local, "connection", None)
        if connection is None:
            connection = local.connection = http.client.HTTPConnection(parts.hostname, parts.port or 80, timeout=60)
        try:
            connection.request("GET", path)
            body = connection.getresponse().read()
            return body.split(b"\0", 1)[0].decode("utf-8", "replace")
        except (http.client.HTTPException, OSError):
            connection.close()
            local.connection = None
            if attempt:
                raise
    return ""


def unwrap(link):
    """The address inside a thunder://, flashget:// or qqdl:// link."""
    scheme, _, rest = link.partition("://")
    scheme = scheme.lower()
    if scheme not in ("thunder", "flashget", "qqdl"):
        return link
    if scheme == "flashget":
        rest = rest.split("&", 1)[0]
    try:
        decoded = base64.b64decode(rest + "=" * (-len(rest) % 4), validate=True).decode("gbk", "replace")
    except (binascii.Error, ValueError):
        return link
    heads = {"thunder": ("AA", "ZZ"), "flashget": ("[FLASHGET]", "[FLASHGET]"), "qqdl": ("", "")}[scheme]
    head, tail = heads
    if len(decoded) < len(head) + len(tail) or not decoded.startswith(head) or not decoded.endswith(tail):
        return link
    inner = decoded[len(head):len(decoded) - len(tail)]
    if not WEB.match(inner) or any(ord(c) < 0x20 or ord(c) == 0x7F for c in inner):
        return link
    return inner


def exported(address):
    """UTF-8 with every byte outside printable ASCII, and the space, as %XX."""
    return "".join(chr(b) if 0x20 < b < 0x7F else "%%%02X" % b for b in address.encode("utf-8"))


def entry_links(base, address):
    return [exported(unwrap(m[0])) for m in LINK.findall(fetch(base, address))]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    url, max_pages = sys.argv[1], int(sys.argv[2])
    parts = urllib.parse.urlsplit(url)
    base = "%s://%s" % (parts.scheme, parts.netloc)
    page_path = parts.path
    visited, addresses, seen = set(), [], set()
    with ThreadPoolExecutor(4) as pool:
        futures = []
        while page_path and len(visited) < max_pages:
            visited.add(page_path)
            page = fetch(base, page_path)
            for m in ROW_A.findall(page):
                address = ONLINE.sub("[在线]", m[1])
                if address not in seen:
                    seen.add(address)
                    addresses.append(address)
                    futures.append(pool.submit(entry_links, base, address))
            nexts = NEXT.findall(page)
            page_path = nexts[-1] if nexts and nexts[-1] not in visited else None
        written = set()
        out = []
        for future in futures:
            for real in future.result():
                if real not in written:
                    written.add(real)
                    out.append(real + "\n")
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
