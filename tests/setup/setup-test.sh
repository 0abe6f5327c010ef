#!/usr/bin/env bash
# What a fresh machine meets: `make run` installs only what building and running need (none of
# the Windows builds' tools, Wine, the aMule daemon or the test tools), and the build configures
# with no program found but the compiler and the generator, so that it works with just those.
# The tests' tools come with make check and make test, which install them before they build.
#   setup-test.sh SOURCE_DIR CXX_COMPILER MAKE_PROGRAM
set -euo pipefail
source=$1
cxx=$2
make_program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

deps=$source/scripts/install-deps.sh
run=$("$deps" --list build run) # make run's two steps: configure (build), then run
all=$("$deps" --list all)
for tool in wine wine64 wine32:i386 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix nsis \
  amule-daemon lintian xvfb clang; do
  grep -qxF -- "$tool" <<<"$all" || fail "make test does not install $tool"
  if grep -qxF -- "$tool" <<<"$run"; then fail "make run installs $tool"; fi
done

# Every folder a program could be found in is hidden from the configure step.
hidden="$(tr ':' ';' <<<"$PATH");/usr/local/sbin;/usr/local/bin;/usr/sbin;/usr/bin;/sbin;/bin"
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_MAKE_PROGRAM="$make_program" "-DCMAKE_IGNORE_PATH=$hidden" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the build needs a program that make run does not install"; }
echo "make run installs no Windows, peer or test tool, and the build configures without them"
