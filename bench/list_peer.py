#!/usr/bin/env python3
"""The catalogue list command written as a plain Python 3 script (standard
library only), the peer `vidorra-cli list --route 3 --json` is timed against
(bench/figures/cli.sh): it fetches one list page, applies the two row
patterns (all layout-A rows, then all layout-B rows, later copies of a title
removed as the smart route does) and prints the rows as the same JSON.

    list_peer.py URL
"""
import http.client
import json
import re
import sys
import urllib.parse

SP8, SP10 = " " * 8, " " * 10
ROW_A = re.compile(
    '<TR bgcolor=".*?"> \n' + SP10 + "<td>(.*?)</td>\n" + SP10
    + '<td> <a href="(.*?)">(.*?)</a>\n(.*?)</td>\n' + SP10 + "<th>(.*?)</th>",
    re.IGNORECASE | re.MULTILINE)
ROW_B = re.compile(
    '<TR bgcolor=".*?"> \n' + SP10 + "<td>(.*?)</td>\n" + SP10
    + '<td> <a href="(.*?)">(.*?)</a>\n(.*?)\n</td>\n' + SP10 + "<th>(.*?)</th>\n" + SP8 + "</tr>\n",
    re.IGNORECASE | re.MULTILINE)
ONLINE = re.compile(re.escape('<img src="/images/sword03.gif" alt="在线视频"/>'), re.IGNORECASE)


def mark_online(text):
    return ONLINE.sub("[在线]", text)


def fetch(url):
    parts = urllib.parse.urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port or 80, timeout=60)
    connection.request("GET", parts.path or "/")
    body = connection.getresponse().read()
    connection.close()
    return body.split(b"\0", 1)[0].decode("utf-8", "replace")


def rows_of(page):
    rows = [{"title": m[2], "recommended": m[3], "size": mark_online(m[4]), "date": m[0],
             "address": mark_online(m[1])} for m in ROW_A.findall(page)]
    rows += [{"title": m[2], "recommended": "荐", "size": mark_online(m[4]), "date": m[0],
              "address": mark_online(m[1])} for m in ROW_B.findall(page)]
    # Each title's copies at even places (2nd, 4th...) go, ignoring the
    # case of A to Z.
    seen, kept = {}, []
    for row in rows:
        key = row["title"].translate(str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"))
        copy = seen.get(key, 0)
        seen[key] = copy + 1
        if copy % 2 == 0:
            kept.append(row)
    return kept


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    print(json.dumps({"rows": rows_of(fetch(sys.argv[1]))}, ensure_ascii=False, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
