# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the demo scripts: owner authentication for the programs they start. Where the machine
# has a system bus, its polkit asks (through the desktop's or the terminal's authentication agent).
# Where it has none (a container, a CI machine), a stand-in authority that approves every question is
# started on a private bus below the given folder, and the script says so.
#
#   start_owner_authentication FOLDER FAKE_POLKIT_BINARY [stand-in]
# sets systemBus to the address to hand on as DBUS_SYSTEM_BUS_ADDRESS, and appends what it starts to
# the caller's pids array. With "stand-in" the stand-in authority is started even beside a system bus
# (for benchmarks, which must not ask anybody).
start_owner_authentication() {
  local folder=$1 fakepolkit=$2 standIn=${3:-}
  systemBus="${DBUS_SYSTEM_BUS_ADDRESS:-unix:path=/var/run/dbus/system_bus_socket}"
  if [ -z "$standIn" ] && { [ -S /var/run/dbus/system_bus_socket ] || [ -n "${DBUS_SYSTEM_BUS_ADDRESS:-}" ]; }; then
    echo "Owner authentication: polkit on the system bus (an authentication agent will ask)."
    return
  fi
  [ -x "$fakepolkit" ] || { echo "No system bus, and no $fakepolkit to stand in for polkit." >&2; return 1; }
  mkdir -p -m 700 "$folder"
  cat >"$folder/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$folder</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$folder/bus.conf" --nofork --print-address=1 >"$folder/address" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$folder/address" ] && break; sleep 0.1; done
  systemBus=$(head -n1 "$folder/address")
  "$fakepolkit" "$systemBus" "$folder/verdict" "$folder/questions" >"$folder/ready" &
  pids+=($!)
  for _ in $(seq 100); do grep -q ready "$folder/ready" 2>/dev/null && break; sleep 0.1; done
  echo "Owner authentication: no system bus here, so a STAND-IN polkit authority approves every question."
}
