#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The application as a Wayland client of weston, the compositor most desktops' sessions are built like:
# it starts and draws its sign-in card, a person who uses a screen reader signs in and opens the demo
# project through the accessibility tree (weston offers no way to inject keys or clicks), and copies the
# new recovery key. Twice: under weston's headless backend, which has no seat and so no clipboard (the
# copy must say that it failed), and under weston's X11 backend on Xvfb, whose seat has one (the copy
# must keep the markers that keep clipboard managers from recording it). weston-screenshooter keeps a
# picture of each step. Exits 77 (skipped) when weston or something else it needs cannot run here.
#   real-window-wayland.sh APP SERVICE SHOTS
set -euo pipefail
app=$1 service=$2
shots=$(mkdir -p "$3" && cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
for tool in weston weston-screenshooter wl-paste Xvfb convert /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || skip "at-spi2-core is not installed"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || skip "no session bus (run through scripts/test)"
qtplugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[ -e "$qtplugins/platforms/libqwayland-generic.so" ] || skip "Qt's Wayland platform (qt6-wayland) is not installed"

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
rm -f "$shots"/Wayland-*

"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)

mkdir -m 700 "$scratch/service"
"$service" demo --development --data "$scratch/service" >/dev/null
# Each run signs in as one of the demo team: an authenticator code is taken only once.
password='correct horse battery'
for person in owner member; do
  printf %s "$password" | "$service" account password "$person@demo.test" --data "$scratch/service" >/dev/null
done
"$service" serve --listen 127.0.0.1:0 --port-file "$scratch/port" --data "$scratch/service" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.1; done
[ -s "$scratch/port" ] || { echo "The development service did not start."; exit 1; }
port=$(cat "$scratch/port")

a11y() { /usr/bin/python3 "$here/accessibility.py" "$@"; }

# One run: the compositor of that kind, the application on it, the steps, signed in as that person. The
# kind is "headless" or "seat".
run() {
  local kind=$1 email=$2 folder="$scratch/$1" socket="tessaloom-test-$1-$$" compositor=()
  mkdir -p "$folder"/{home,config,data,cache,shots}
  mkdir -m 700 "$folder/runtime"
  case "$kind" in
    headless) compositor=(--backend=headless-backend.so) ;;
    seat)
      Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
      pids+=($!)
      for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
      [ -s "$folder/display" ] || skip "Xvfb did not start: $(tail -1 "$folder/xvfb.log")"
      compositor=(--backend=x11-backend.so)
      export DISPLAY=":$(cat "$folder/display")"
      ;;
  esac
  # --use-pixman: without a renderer the headless output draws nothing; --debug: the screenshot protocol.
  XDG_RUNTIME_DIR="$folder/runtime" weston "${compositor[@]}" --use-pixman --debug --no-config \
    --socket="$socket" --width=1280 --height=900 >"$folder/weston.log" 2>&1 &
  local weston=$!
  pids+=($weston)
  for _ in $(seq 100); do [ -S "$folder/runtime/$socket" ] && break; sleep 0.1; done
  [ -S "$folder/runtime/$socket" ] || skip "weston ($kind) did not start: $(grep -v '^\s*$' "$folder/weston.log" | tail -1)"
  unset DISPLAY

  env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    HOME="$folder/home" XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" \
    XDG_CACHE_HOME="$folder/cache" XDG_RUNTIME_DIR="$folder/runtime" \
    "$app" --service "http://127.0.0.1:$port/v1/" --account-page "http://127.0.0.1:$port/account" \
    >"$folder/app.log" 2>&1 &
  local pid=$!
  pids+=($pid)

  shot() {
    (cd "$folder/shots" && rm -f wayland-screenshot-*.png &&
      XDG_RUNTIME_DIR="$folder/runtime" WAYLAND_DISPLAY="$socket" timeout 10 weston-screenshooter >/dev/null 2>&1) ||
      { echo "weston-screenshooter failed ($kind, $1)"; exit 1; }
    local taken
    taken=$(ls "$folder/shots"/wayland-screenshot-*.png 2>/dev/null | head -1)
    [ -n "$taken" ] || { echo "weston-screenshooter left no picture ($kind, $1)"; exit 1; }
    mv "$taken" "$shots/Wayland-$kind-$1.png"
  }
  failed() {
    shot failed || true
    a11y dump "$pid" >"$shots/Wayland-$kind-failed.txt" 2>&1 || true
    echo "$1 ($kind); see $shots/Wayland-$kind-failed.png and its accessibility tree in Wayland-$kind-failed.txt"
    sed 's/^/  app: /' "$folder/app.log" | tail -5
    exit 1
  }
  wait_for() { a11y wait "$pid" "$1" 20 || failed "The window never showed \"$1\""; }
  press() { a11y press "$pid" "$1" 20 || failed "Could not press \"$1\""; }
  enter() { printf %s "$2" | a11y type "$pid" "$1" 20 || failed "Could not type into \"$1\""; }

  wait_for "Continue"
  shot sign-in
  # The card is drawn: a picture of one colour would be an output that renders nothing.
  colours=$(convert "$shots/Wayland-$kind-sign-in.png" -format '%k' info:)
  [ "$colours" -gt 16 ] || failed "The sign-in picture has only $colours colours"

  enter "Email" "$email"
  enter "Password" "$password"
  press "Continue"
  wait_for "Verify and sign in"
  enter "Authenticator code" "$("$service" account code "$email" --development --data "$scratch/service")"
  press "Verify and sign in"
  wait_for "Refresh projects"
  # The window's title says whose it is (a screen reader reads it as the frame's name).
  wait_for "Tessaloom — $email"
  shot home

  press "Open Demo project"
  wait_for "Demo project — Tessaloom — $email"
  press "Project files"
  press "Create my recovery key"
  wait_for "Copy recovery key"
  press "Copy recovery key"
  case "$kind" in
    headless)
      # No seat, so no clipboard: the screen says so instead of "Copied".
      wait_for "Couldn’t copy. Choose Show key to save it manually."
      shot copy-refused
      ;;
    seat)
      wait_for "Copied"
      shot copied
      types=$(XDG_RUNTIME_DIR="$folder/runtime" WAYLAND_DISPLAY="$socket" timeout 10 wl-paste --list-types) ||
        failed "wl-paste could not read the clipboard"
      for type in x-kde-passwordManagerHint org.nspasteboard.ConcealedType text/plain; do
        grep -qxF "$type" <<<"$types" || failed "The copied key lacks $type (the clipboard offers: ${types//$'\n'/, })"
      done
      # The key itself, checked without showing it.
      XDG_RUNTIME_DIR="$folder/runtime" WAYLAND_DISPLAY="$socket" timeout 10 wl-paste --no-newline --type text/plain |
        grep -qxE '[0-9a-f]{64}' || failed "The clipboard does not hold a 64-character key"
      ;;
  esac
  kill "$pid" "$weston" 2>/dev/null || true
}

run headless owner@demo.test
run seat member@demo.test
echo "Under weston: drew the sign-in card, signed in and opened the demo project through the accessibility tree; without a seat the copy says it failed, with one it keeps its concealed markers ($shots/Wayland-*.png)."
