#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The clipboard adapter's tests on a real X display (Xvfb), where one clear is announced twice and
# other applications own what they copy. Exits 77 (skipped) where Xvfb cannot run.
set -euo pipefail
tests=$1

command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed"; exit 77; }
scratch=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "SKIPPED: Xvfb did not start: $(tail -1 "$scratch/xvfb.log")"; exit 77; }
mkdir -m 700 "$scratch/runtime"

DISPLAY=":$(cat "$scratch/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$scratch/runtime" \
  "$tests" --gtest_filter='ClipboardSystem.*:ClipboardOnX11.*'
