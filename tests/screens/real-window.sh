#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The application in a real X window: a person types e-mail, password and the authenticator code
# into it and arrives at project home, creates a project, invites a teammate from its people page,
# copies the starter prompt, then opens the demo project with a recovery key typed twice and sees it
# open; there it saves three credentials, finds one by typing, opens it with the keyboard, copies it
# with Ctrl+C, reads it back from the display's clipboard with its concealed markers, and sees the
# clipboard emptied once the copy's time is up. Xvfb gives the display (no window manager, so the window is
# given the keyboard with xdotool), the development service runs on a free loopback port, the
# accessibility tree tells when each step is on screen, and ImageMagick keeps a picture of each; a
# stand-in polkit authority on a private bus approves the owner authentication.
# Exits 77 (skipped) when something it needs cannot run here.
set -euo pipefail
app=$1 service=$2 shots=$3 fakepolkit=$4
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool import xclip /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || skip "at-spi2-core is not installed"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || skip "no session bus (run through scripts/test)"

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$shots" "$scratch"/{home,config,data,cache,runtime}
chmod 700 "$scratch/runtime"

# A display of its own, on the first free number.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || skip "Xvfb did not start: $(tail -1 "$scratch/xvfb.log")"
display=":$(cat "$scratch/display")"

# The accessibility bus, on this session bus.
"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)

# The development service with the demo team; its owner gets a password of ours.
mkdir -m 700 "$scratch/service"
"$service" demo --development --data "$scratch/service" >/dev/null
email=owner@demo.test
password='correct horse battery'
printf %s "$password" | "$service" account password "$email" --data "$scratch/service" >/dev/null
"$service" serve --listen 127.0.0.1:0 --port-file "$scratch/port" --data "$scratch/service" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.1; done
[ -s "$scratch/port" ] || { echo "The development service did not start."; exit 1; }
port=$(cat "$scratch/port")

# Saving and copying a credential ask the machine's owner: a stand-in approves.
. "$here/../../scripts/owner-authentication.sh"
start_owner_authentication "$scratch/polkit" "$fakepolkit" stand-in >/dev/null
# A copied credential stays this long here, instead of 30 seconds.
keep=3

env DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 HOME="$scratch/home" \
  XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
  XDG_RUNTIME_DIR="$scratch/runtime" DBUS_SYSTEM_BUS_ADDRESS="$systemBus" \
  "$app" --service "http://127.0.0.1:$port/v1/" --account-page "http://127.0.0.1:$port/account" \
  --clipboard-seconds "$keep" >"$scratch/app.log" 2>&1 &
apppid=$!
pids+=($apppid)

wait_for() {
  /usr/bin/python3 "$here/accessibility.py" wait "$apppid" "$1" 20 || {
    DISPLAY="$display" import -window root "$shots/RealWindow-failed.png" || true
    echo "The window never showed \"$1\"; see $shots/RealWindow-failed.png"
    exit 1
  }
}
shot() { DISPLAY="$display" import -window root "$shots/RealWindow-$1.png"; }
# Performs a control's action through the accessibility tree, as a screen reader's user does.
press() {
  /usr/bin/python3 "$here/accessibility.py" press "$apppid" "$1" 20 || {
    DISPLAY="$display" import -window root "$shots/RealWindow-failed.png" || true
    echo "Could not press \"$1\"; see $shots/RealWindow-failed.png"
    exit 1
  }
}

window=$(DISPLAY="$display" timeout 20 xdotool search --sync --onlyvisible --pid "$apppid" | head -1)
[ -n "$window" ] || { echo "The application showed no window."; cat "$scratch/app.log"; exit 1; }
# Nobody gives the window the keyboard without a window manager.
DISPLAY="$display" xdotool windowfocus --sync "$window"
wait_for "Continue"
shot password

type() { DISPLAY="$display" xdotool type --delay 15 -- "$1"; }
key() { DISPLAY="$display" xdotool key --delay 30 "$@"; }
type "$email"
key Tab
type "$password"
shot typed
key Return

wait_for "Verify and sign in"
shot code
code=$("$service" account code "$email" --development --data "$scratch/service")
type "$code"
key Return

wait_for "Refresh projects"
shot home

# Clicks the named control where it shows, as a person with a mouse would.
click() {
  local point
  point=$(/usr/bin/python3 "$here/accessibility.py" where "$apppid" "$1" 20) || {
    DISPLAY="$display" import -window root "$shots/RealWindow-failed.png" || true
    echo "There was no \"$1\" to click; see $shots/RealWindow-failed.png"
    exit 1
  }
  # shellcheck disable=SC2086 # the point is two numbers
  DISPLAY="$display" xdotool mousemove --sync $point click 1
}

# A new project: the creation page takes the keyboard in its name field.
click "Create project"
wait_for "New project"
type "Launch plan"
shot create
click "Create project"
wait_for "Project overview"
shot created

# Back on project home, the project's people page: invite the teammate.
click "Projects"
click "People in Launch plan"
wait_for "People & invitations"
wait_for "Owner"
sleep 0.3
type "member@demo.test"
shot invite
click "Send invitation"
wait_for "Remove or revoke member@demo.test"
shot invited

# The starter prompt, copied to the display's clipboard.
click "Starter Prompt for AI"
wait_for "Copy prompt"
shot starter
click "Copy prompt"
wait_for "Copied. Paste it into your AI chat."
shot copied
copied=$(DISPLAY="$display" timeout 5 xclip -selection clipboard -o 2>/dev/null || true)
case "$copied" in
  *"Please follow these rules"*) ;;
  *) echo "The clipboard does not hold the prompt: ${copied:0:80}"; exit 1 ;;
esac

# Back to the project list, for the demo project.
click "Projects"
wait_for "Refresh projects"

# The demo project, first time on this computer: the recovery key typed, then typed again to confirm.
press "Open Demo project"
press "Project files"
wait_for "Create my recovery key"
shot set-up
press "I already have a recovery key"
wait_for "64-character recovery key"
shot recovery
recovery=$(od -An -tx1 -N32 /dev/urandom | tr -d ' \n')
type "$recovery"
key Tab
type "$recovery"
shot recovery-typed
# As a screen reader's user opens it: the button's own action.
press "Open project"
wait_for "Lock project"
# The workspace: the item list, the device details and the editor of a new item.
wait_for "Project items"
wait_for "Device details for sharing"
wait_for "Add a note or paste an AI output."
shot open

# Three credentials, each a new item saved with Ctrl+S.
for title in "Mail server" "Router admin" "Printer"; do
  key ctrl+n
  click "Password"
  click "Title on this computer"
  type "$title"
  click "Password or access key"
  type "value of $title"
  key ctrl+s
  wait_for "$title"
done
shot credentials

# Found by typing, opened from the find field with Enter, copied from the rows with Ctrl+C.
key ctrl+f
type "rout"
shot found
key Return
wait_for "Copy credential"
key ctrl+c
wait_for "Copied. The clipboard clears in $keep seconds."
shot copied-credential
clipboard() { DISPLAY="$display" timeout 5 xclip -selection clipboard "$@" -o 2>/dev/null || true; }
copied=$(clipboard)
[ "$copied" = "value of Router admin" ] || { echo "The clipboard does not hold the credential found: ${copied:0:40}"; exit 1; }
targets=$(clipboard -t TARGETS)
for marker in x-kde-passwordManagerHint org.nspasteboard.ConcealedType; do
  grep -qx "$marker" <<<"$targets" || { echo "The copy lacks its concealed marker $marker: $targets"; exit 1; }
done
# Emptied once its time is up, since nothing else was copied meanwhile.
for _ in $(seq 100); do
  [ -z "$(clipboard)" ] && break
  sleep 0.1
done
[ -z "$(clipboard)" ] || { echo "The clipboard still holds the credential after $keep seconds."; exit 1; }
shot cleared

# The keys' list, with the keys a person presses for Ctrl+? on this keyboard.
key ctrl+question
wait_for "Move through the items"
shot shortcuts
key Escape

if [ -n "${TL_ACCESSIBILITY_DUMP:-}" ]; then
  /usr/bin/python3 "$here/accessibility.py" dump "$apppid" >"$TL_ACCESSIBILITY_DUMP"
fi
echo "Signed in, created a project, invited a teammate, copied the starter prompt, opened the demo project, found a credential and copied it by typing in a real window ($shots/RealWindow-*.png)."
