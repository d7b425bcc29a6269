# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the install tests: a scratch folder that goes at exit, with the processes started in it,
# and a staged `cmake --install` of the build folder.
#   stage BUILD PREFIX   installs into $scratch/stage (DESTDIR) with PREFIX; sets $root to the staged
#                        prefix. DESTDIR keeps every file, a stray absolute destination included, inside
#                        the scratch folder.

id=com.tessaloom.Tessaloom
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

stage() {
  local build="$1"
  local prefix="$2"
  DESTDIR="$scratch/stage" cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; fail "cmake --install $build --prefix $prefix"; }
  root="$scratch/stage$prefix"
}

# The value of KEY in a desktop entry (one group, as ours has).
entry() { sed -n "s/^$2=//p" "$1"; }

# Width and height of a PNG, "W x H", from file(1).
pngSize() { file -b "$1" | sed -n 's/^PNG image data, \([0-9]* x [0-9]*\),.*/\1/p'; }
