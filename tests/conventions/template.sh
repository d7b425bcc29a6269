#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The translation template the build extracts holds the texts of every library that shows one: a text
# of each, as the source writes it (a library whose texts lupdate cannot read would be missing).
set -uo pipefail
template=$1
[ -s "$template" ] || { echo "FAIL no translation template at $template"; exit 1; }
failures=0
while IFS='|' read -r library text; do
    [ -n "$library" ] || continue
    if grep -qF "<source>$text</source>" "$template"; then
        echo "ok   $library: $text"
    else
        echo "FAIL $library: \"$text\" is not in the template"; failures=$((failures + 1))
    fi
done <<'TEXTS'
vault|The operation was cancelled.
platform|Remember this computer for %1 days
platform|Cannot reach the service: %1.
client|Request failed (%1).
model|Enter six digits.
work|Files · %1 · %2
work|Confirm Back up for this protected item
screens|Lock project
screens|Remove access to %1?
app|The account page must be an http or https address.
cli|Signed out.
TEXTS
if grep -q "<source>[^<]*\b\(Mac\|Keychain\)\b" "$template"; then
    echo "FAIL the template speaks of the machine in another system's words"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
