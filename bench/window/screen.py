#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What an X display shows changing, timed from outside the application (DAMAGE and XTEST, through
ctypes, so that nothing beyond the X libraries is needed).

  screen.py click X Y [options]   clicks at the screen point X Y, then prints the milliseconds from
                                  the click to the end of the last burst of drawing that touches the
                                  region, once nothing has been drawn there for the quiet time
  screen.py quiet [options]       waits until nothing is drawn for the quiet time; prints its wait
  screen.py watch [options]       prints each drawing that touches the region (milliseconds since
                                  the start, x, y, width, height) until the timeout: what keeps a
                                  stage from settling

  --region X0 Y0 X1 Y1   the part of the screen that counts (default: all of it)
  --quiet MS             how long without drawing ends the wait (default 600)
  --timeout S            gives up after this many seconds (default 60); exits 1
"""
import argparse
import ctypes
import os
import select
import sys
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
damage = ctypes.cdll.LoadLibrary("libXdamage.so.1")
xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
damage.XDamageCreate.restype = ctypes.c_ulong
damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

REPORT_RAW_RECTANGLES = 0
DAMAGE_NOTIFY = 0


class Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", Rectangle), ("geometry", Rectangle)]


class Event(ctypes.Union):
    # XEvent is 24 longs.
    _fields_ = [("type", ctypes.c_int), ("damage", DamageNotify), ("pad", ctypes.c_long * 24)]


class Screen:
    def __init__(self):
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("cannot open the display " + os.environ.get("DISPLAY", ""))
        base, error = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self.display, ctypes.byref(base), ctypes.byref(error)):
            sys.exit("the display has no DAMAGE extension")
        self.notify = base.value + DAMAGE_NOTIFY
        damage.XDamageCreate(self.display, x11.XDefaultRootWindow(self.display), REPORT_RAW_RECTANGLES)
        x11.XSync(self.display, 0)
        self.fd = x11.XConnectionNumber(self.display)
        self.drain()

    def drain(self):
        event = Event()
        while x11.XPending(self.display):
            x11.XNextEvent(self.display, ctypes.byref(event))

    def click(self, x, y):
        xtest.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        x11.XSync(self.display, 0)
        self.drain()
        start = time.monotonic()
        xtest.XTestFakeButtonEvent(self.display, 1, 1, 0)
        xtest.XTestFakeButtonEvent(self.display, 1, 0, 0)
        x11.XFlush(self.display)
        return start

    def last_drawing(self, start, region, quiet, timeout, drawn=False):
        """The time of the last drawing in region before quiet seconds without any there (counted from
        start when drawn); None on timeout."""
        event = Event()
        last = start if drawn else None
        end = start + timeout
        while True:
            now = time.monotonic()
            if last is not None and now - last >= quiet:
                return last
            if now >= end:
                return None
            wait = min(end - now, quiet if last is None else last + quiet - now)
            if not x11.XPending(self.display):
                select.select([self.fd], [], [], max(wait, 0))
            while x11.XPending(self.display):
                x11.XNextEvent(self.display, ctypes.byref(event))
                if event.type != self.notify:
                    continue
                a = event.damage.area
                if region is None or (a.x < region[2] and a.x + a.width > region[0] and
                                      a.y < region[3] and a.y + a.height > region[1]):
                    last = time.monotonic()

    def watch(self, region, timeout):
        event = Event()
        start = time.monotonic()
        while True:
            now = time.monotonic()
            if now - start >= timeout:
                return
            if not x11.XPending(self.display):
                select.select([self.fd], [], [], timeout - (now - start))
            while x11.XPending(self.display):
                x11.XNextEvent(self.display, ctypes.byref(event))
                if event.type != self.notify:
                    continue
                a = event.damage.area
                if region is None or (a.x < region[2] and a.x + a.width > region[0] and
                                      a.y < region[3] and a.y + a.height > region[1]):
                    print("%.0f %d %d %d %d" % ((time.monotonic() - start) * 1000, a.x, a.y, a.width, a.height),
                          flush=True)


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("what", choices=["click", "quiet", "watch"])
    parser.add_argument("point", type=int, nargs="*")
    parser.add_argument("--region", type=int, nargs=4)
    parser.add_argument("--quiet", type=float, default=600)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    screen = Screen()
    if args.what == "watch":
        screen.watch(args.region, args.timeout)
        return
    if args.what == "click":
        start = screen.click(*args.point)
    else:
        start = time.monotonic()
    last = screen.last_drawing(start, args.region, args.quiet / 1000, args.timeout, drawn=args.what == "quiet")
    if last is None:
        sys.exit("nothing settled on the screen within %g s" % args.timeout)
    print("%.1f" % ((last - start) * 1000))


if __name__ == "__main__":
    main()
