#!/usr/bin/env bash
# The launchers a package installed into BIN_DIR, beside a korrin there: each
# has mode 0755 and, started from another directory, starts that korrin as
# its tool with its arguments unchanged.
# Usage: installed_test.sh BIN_DIR TOOL...
set -euo pipefail
bin=$1
shift

for tool in "$@"; do
    [ "$(stat -c %a "$bin/$tool")" = 755 ] || { echo "FAIL: $tool has mode $(stat -c %a "$bin/$tool")"; exit 1; }
    output=$(cd / && "$bin/$tool" one 'two words' '')
    expected="korrin, acting as \"$tool\"
started as \"$bin/korrin\"
3 arguments:
  1: \"one\"
  2: \"two words\"
  3: \"\""
    [ "$output" = "$expected" ] || { echo "FAIL: $tool printed:"; echo "$output"; exit 1; }
    echo "$tool started korrin as \"$tool\""
done
