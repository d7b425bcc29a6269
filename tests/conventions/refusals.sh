#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The convention checks refuse what they are there to refuse: each case feeds one a small tree or file
# and expects its verdict.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

expect() { # expect VERDICT NAME COMMAND...
    local verdict=$1 name=$2
    shift 2
    if "$@" >"$scratch/out" 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$verdict" ]; then
        echo "FAIL $name: expected $verdict, got $got"; sed 's/^/    /' "$scratch/out"; failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

tree() { # tree NAME FILE CONTENT: a fresh project tree holding one source file
    local dir="$scratch/$1"
    mkdir -p "$dir/$(dirname "$2")"
    printf '%s\n' "$3" >"$dir/$2"
    echo "$dir"
}

# Includes: a table of (verdict, file, include).
while IFS='|' read -r verdict file include; do
    [ -n "$verdict" ] || continue
    dir=$(tree "inc$RANDOM" "$file" "#include \"$include\"")
    expect "$verdict" "includes: $file includes $include" "$top/scripts/check-includes" "$dir"
done <<'CASES'
pass|src/vault/Store.cpp|vault/Json.h
pass|src/vault/Store.cpp|Json.h
pass|src/work/Items.cpp|model/Model.h
pass|src/screens/shell/Desk.cpp|work/Items.h
pass|src/app/main.cpp|platform/gui/Panels.h
fail|src/vault/Store.cpp|platform/Clock.h
fail|src/platform/Clock.cpp|client/Client.h
fail|src/client/Account.cpp|model/Model.h
fail|src/model/Model.cpp|work/Items.h
fail|src/work/Items.cpp|screens/theme/Theme.h
fail|src/cli/main.cpp|screens/shell/Desk.h
fail|src/screens/home/ProjectHome.cpp|app/MainWindow.h
fail|src/screens/home/ProjectHome.cpp|platform/gui/Panels.h
fail|src/screens/ProjectHome.cpp|work/Items.h
fail|src/work/Items.cpp|../model/Model.h
fail|service/Store.cpp|vault/Json.h
fail|src/elsewhere/Thing.cpp|vault/Json.h
CASES

# Texts: a table of (verdict, source line).
while IFS='|' read -r verdict line; do
    [ -n "$verdict" ] || continue
    dir=$(tree "txt$RANDOM" src/screens/home/Page.cpp "$line")
    expect "$verdict" "texts: $line" "$top/scripts/check-texts" "$dir"
done <<'CASES'
pass|auto *out = new QPushButton(tr("Sign out"), this);
pass|const Text lockedText{QT_TRANSLATE_NOOP("Tessaloom", "Locked. Choose a project to reopen.")};
pass|const QString loginPath = u"account/login"_s;
pass|const QString label = u"Tessaloom sign-in"_s; // untranslated: stored with the login
fail|auto *out = new QPushButton(u"Sign out"_s, this);
fail|throw Problem(QStringLiteral("The recovery key is wrong."));
fail|const QString remember = u"Remember"_s + u" this Mac"_s;
CASES

# Licence: a table of (verdict, file, its first lines with \n between them).
while IFS='|' read -r verdict file content; do
    [ -n "$verdict" ] || continue
    dir=$(tree "lic$RANDOM" "$file" "$(printf "$content")")
    expect "$verdict" "licence: $file opening $content" "$top/scripts/check-licence" "$dir"
done <<'CASES'
pass|src/vault/Json.cpp|// SPDX-License-Identifier: GPL-3.0-or-later\nint one;
pass|src/vault/CMakeLists.txt|# SPDX-License-Identifier: GPL-3.0-or-later\nadd_library(vault)
pass|scripts/run|#!/usr/bin/env bash\n# SPDX-License-Identifier: GPL-3.0-or-later\nexit 0
pass|tests/screens/walk.py|#!/usr/bin/python3\n# SPDX-License-Identifier: GPL-3.0-or-later
pass|build/src/moc_Thing.cpp|int generated;
pass|data/icons/relay.svg|<svg/>
fail|src/vault/Json.cpp|int one;
fail|src/vault/Json.h|#pragma once\n// SPDX-License-Identifier: GPL-3.0-or-later
fail|src/vault/Json.cpp|// SPDX-License-Identifier: MIT
fail|cmake/Packaging.cmake|set(one 1)
fail|scripts/run|#!/usr/bin/env bash\nexit 0
fail|.ci/run|#!/usr/bin/env bash\nexit 0
fail|tests/install/debian-package|#!/bin/sh\n\n# SPDX-License-Identifier: GPL-3.0-or-later
CASES

# Format: a file in the house style passes, the same file misformatted fails and is named.
good="$scratch/Good.cpp"
printf '%s\n' '// SPDX-License-Identifier: GPL-3.0-or-later' 'int twice(int value) {' \
    '    if (value < 0)' '        return 0;' '    return value * 2;' '}' >"$good"
expect pass "format: a file in the house style" "$top/scripts/check-format" "$good"
for broken in 'int twice(int value)\n{\n    return value * 2;\n}' 'int twice(int value) {\n  return value * 2;\n}' \
    'int twice(int value) {\n    if (value < 0) return 0;\n    return value * 2;\n}' 'int* pointer;'; do
    file="$scratch/Broken$RANDOM.cpp"
    printf "$broken\n" >"$file"
    expect fail "format: $(head -2 "$file" | tr '\n' ' ')" "$top/scripts/check-format" "$file"
    grep -q "$(basename "$file")" "$scratch/out" || { echo "FAIL the refusal does not name $file"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ]
