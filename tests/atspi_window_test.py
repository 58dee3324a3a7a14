#!/usr/bin/env python3
# The program's window as a screen reader reads it over AT-SPI: started on
# a private Xvfb display inside a private D-Bus session with the
# accessibility bus (run_with_atspi.sh), the window is looked up through
# the accessibility registry. Checks the caption buttons and navigation
# items with their actions, that no usable control that shows is unnamed,
# and that pressing the navigation item 载入 selects it.
# Exits 77 (skipped) without pyatspi.
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError:
    print("skipped: python3-pyatspi is missing", file=sys.stderr)
    sys.exit(77)

program = sys.argv[1]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def walk(o):
    yield o
    for i in range(o.childCount):
        c = o.getChildAtIndex(i)
        if c is not None:
            yield from walk(c)


def actions(o):
    try:
        a = o.queryAction()
    except NotImplementedError:
        return []
    return [a.getName(i) for i in range(a.nActions)]


def do(o, name):
    a = o.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == name:
            return a.doAction(i)
    return False


proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    app = None
    for _ in range(150):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "Vidorra":
                app = a
        if app is not None and app.childCount > 0:
            break
        time.sleep(0.1)
    check(app is not None, "the window is on the accessibility bus")
    if app is None:
        sys.exit(1)
    time.sleep(1)
    frame = app.getChildAtIndex(0)
    painted = [c for c in (frame.getChildAtIndex(i) for i in range(frame.childCount))
               if c.getRoleName() == "push button" and c.name in ("主菜单", "最小化", "最大化", "关闭")]
    check([c.name for c in painted] == ["主菜单", "最小化", "最大化", "关闭"], "caption buttons 主菜单 最小化 最大化 关闭")
    check(all("Press" in actions(c) for c in painted), "caption buttons have a press action")
    tabs = [o for o in walk(frame) if o.getRoleName() == "page tab"]
    check([t.name for t in tabs] == ["首页", "载入", "建议提交", "软件升级"], "navigation items are the only page tabs")
    check(all({"Press", "Select"} <= set(actions(t)) for t in tabs), "navigation items have press and select actions")
    unnamed = []
    for o in walk(frame):
        s = o.getState()
        if (s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_FOCUSABLE) and not o.name.strip()
                and o.getRoleName() not in ("list item", "table cell", "menu item")):
            unnamed.append(o.getRoleName())
    check(not unnamed, "no usable control that shows is unnamed %s" % unnamed)
    load = [t for t in tabs if t.name == "载入"]
    if load:
        do(load[0], "Press")
        for _ in range(50):
            if load[0].getState().contains(pyatspi.STATE_SELECTED):
                break
            time.sleep(0.1)
        check(load[0].getState().contains(pyatspi.STATE_SELECTED), "pressing 载入 selects it")
        check(not tabs[0].getState().contains(pyatspi.STATE_SELECTED), "首页 is no longer selected")
finally:
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
sys.exit(1 if failures else 0)
