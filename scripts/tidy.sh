#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every source file of the Linux build's
# libraries and programs; any finding fails the run.
#
#   scripts/tidy.sh BUILD_DIR        JOBS=n to run n at once (default: the machine's cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-$(nproc)}

# The sources the build compiles, less the tests' and those it generates.
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$PWD" <<'PY'
import json, sys
top = sys.argv[2] + "/"
for entry in json.load(open(sys.argv[1])):
    path = entry["file"]
    if path.startswith(top) and path[len(top):].split("/")[0] in ("core", "files", "app", "qt", "cli"):
        print(path)
PY
)
[ ${#sources[@]} -gt 0 ] || { echo "tidy: no sources in $build/compile_commands.json" >&2; exit 1; }
printf '%s\n' "${sources[@]}" | sort -u |
  xargs -P "$jobs" -n 2 clang-tidy -p "$build" --quiet 2>/dev/null
echo "clang-tidy: ${#sources[@]} files clean"
