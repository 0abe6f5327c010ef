#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test there. Any sanitizer report fails the run: the build stops at the first one, and a leak
# fails the test program that leaked.
#
#   scripts/sanitize.sh          BUILD_ASAN=dir to build elsewhere (default build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_ASAN:-build-asan}
jobs=${JOBS:-6}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRATIOBOOKS_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

# allocator_may_return_null: a request larger than memory fails as it does without the
# sanitizer (std::bad_alloc), which the program handles, instead of ending the process.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
supp="$PWD/tests/hardening/lsan.supp"
[ -f "$supp" ] && export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
cd "$build" && ctest --output-on-failure -j "$jobs"
