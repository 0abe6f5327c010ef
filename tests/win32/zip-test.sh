#!/usr/bin/env bash
# The portable .zip holds the window program and the command-line tool in one folder, and
# nothing else.
set -euo pipefail
zip=$1
listing=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
echo "$zip: $listing"
[ "$listing" = "ratiobooks-cli.exe ratiobooks.exe " ]
