#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, writes
# their seed corpora, and runs every target for the given number of seconds (default 60), all
# at once. Fails on any crash, leak, timeout, running out of memory, sanitizer report or failed
# check.
#
# The machine's cores are shared among the targets: with two or more cores for each, a target
# runs in libFuzzer's fork mode, that many processes fuzzing one corpus; with fewer (a CI
# runner of two cores), each target is one process, as before, so the run takes no longer.
#
#   fuzz/run.sh [seconds]        BUILD_FUZZ=dir to build elsewhere (default build-fuzz)
#                                FUZZ_CORES=n to use n cores (default JOBS, else all of them)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${BUILD_FUZZ:-build-fuzz}
jobs=${JOBS:-6}
targets=(fuzz_load_native fuzz_import_new fuzz_import_old)
cores=${FUZZ_CORES:-${JOBS:-$(nproc)}}
forks=$((cores / ${#targets[@]}))
processes=$((forks >= 2 ? forks : 1))

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DRATIOBOOKS_FUZZ=ON -DRATIOBOOKS_GUI=OFF -DRATIOBOOKS_CLI=OFF \
  >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

seeds="$build/fuzz-seeds"
rm -rf "$seeds"
python3 fuzz/make_seeds.py "$seeds"

# No allocation's call stack is kept and the quarantine of freed memory is small: each costs much
# of a run that allocates a few hundred blocks, while a use after free is still caught within
# the last megabyte freed. To see where a block of a report came from, run its artifact again
# with malloc_context_size=30.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=0:malloc_context_size=0:quarantine_size_mb=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Fork mode ignores timeouts and running out of memory unless told not to; both stay failures.
mode=()
if [ "$forks" -ge 2 ]; then
  mode=(-fork="$forks" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0)
fi

pids=()
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"    # grows from run to run
  artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  "$build/bin/$t" "$corpus" "$seeds/${t#fuzz_}" "${mode[@]}" -max_total_time="$seconds" \
    -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" >"$build/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build/$t.log"
  rc=0
  wait "${pids[$i]}" || rc=$?
  # One process prints its count at the end; fork mode, the total of its jobs as it goes.
  runs=$(sed -n -e 's/^stat::number_of_executed_units: *//p' -e 's/^#\([0-9]*\): cov:.* job: .*/\1/p' \
    "$log" | tail -n 1)
  if [ "$rc" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|check failed:|crash: [0-9]*/[0-9]*/[1-9]' "$log"; then
    echo "$t: FAILED (exit $rc) after ${runs:-?} runs; see $log and $build/fuzz-artifacts/$t/"
    grep -E 'ERROR:|runtime error:|check failed:|SUMMARY:' "$log" | head -n 5 || true
    status=1
  else
    echo "$t: ok, ${runs:-?} runs in ${seconds}s ($((${runs:-0} / seconds)) a second, ${processes} process(es)), corpus $(ls "$build/fuzz-corpus/$t" | wc -l) inputs"
  fi
done
exit "$status"
