#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The accessibility tree of a running application, as a screen reader sees it (AT-SPI).

  accessibility.py wait PID NAME [SECONDS]   waits until a showing control named NAME is there
  accessibility.py where PID NAME [SECONDS]  waits for it, then prints the screen point at its centre
  accessibility.py press PID NAME [SECONDS]  waits for it, then performs its action, as a screen
                                             reader's user would
  accessibility.py type PID NAME [SECONDS]   waits for an editable text named NAME, then sets its
                                             text to standard input's, as a screen reader's user can
                                             where nothing else delivers keys (Wayland)
  accessibility.py dump PID                  prints every showing node: role, name, states
"""
import sys
import time

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node, depth
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(pid, name, limit, acting=False, editing=False):
    end = time.time() + limit
    while time.time() < end:
        app = application(pid)
        if app is not None:
            for node, _ in walk(app):
                if node.name == name and showing(node) and (not acting or enabled_action(node)) and (
                        not editing or editable(node)):
                    return node
        time.sleep(0.2)
    return None


def enabled_action(node):
    try:
        return node.getState().contains(pyatspi.STATE_SENSITIVE) and node.queryAction().nActions > 0
    except Exception:
        return False


def editable(node):
    try:
        node.queryEditableText()
        return node.getState().contains(pyatspi.STATE_EDITABLE)
    except Exception:
        return False


def main():
    mode, pid = sys.argv[1], int(sys.argv[2])
    if mode in ("wait", "where", "press", "type"):
        name = sys.argv[3]
        limit = float(sys.argv[4]) if len(sys.argv) > 4 else 20
        node = find(pid, name, limit, acting=mode == "press", editing=mode == "type")
        if node is None:
            what = {"press": "enabled control with an action", "type": "editable text"}.get(mode, "control")
            print(f"no showing {what} named {name!r} within {limit:g} s", file=sys.stderr)
            return 1
        if mode == "where":
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print(box.x + box.width // 2, box.y + box.height // 2)
        if mode == "press":
            node.queryAction().doAction(0)
        if mode == "type":
            # Read from standard input, so that a password never stands on a command line.
            if not node.queryEditableText().setTextContents(sys.stdin.read()):
                print(f"{name!r} did not take the text", file=sys.stderr)
                return 1
        return 0
    if mode == "dump":
        app = application(pid)
        if app is None:
            print("the application is not on the accessibility bus", file=sys.stderr)
            return 1
        for node, depth in walk(app):
            if depth == 0 or showing(node):
                states = [pyatspi.stateToString(s) for s in node.getState().getStates()
                          if s in (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_CHECKED, pyatspi.STATE_SENSITIVE)]
                print(f"{'  ' * depth}{node.getRoleName()}: {node.name!r} {' '.join(states)}")
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
