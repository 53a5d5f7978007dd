#!/bin/sh
# Runs each libFuzzer target for the given number of seconds (default 60) under ASan + UBSan,
# after replaying every saved regression input. A crash fails the run and leaves its input in
# build/fuzz/artifacts; keep such an input in fuzz/regressions/<target>/ once it is fixed.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
./scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p build/fuzz/artifacts
for target in fuzz_statefile fuzz_keyname fuzz_boincreply fuzz_localname; do
    corpus_name=${target#fuzz_}
    work=build/fuzz/corpus/$corpus_name
    mkdir -p "$work" "fuzz/regressions/$corpus_name"
    if [ -n "$(ls -A "fuzz/regressions/$corpus_name")" ]; then
        "build/fuzz/fuzz/$target" -runs=0 "fuzz/regressions/$corpus_name"
    fi
    echo "Fuzzing $target for $seconds s"
    "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
        -artifact_prefix=build/fuzz/artifacts/ "$work" "fuzz/corpus/$corpus_name" 2>&1 |
        grep -E "^(stat::number_of_executed_units|stat::peak_rss|==|SUMMARY|Done)" || true
    # grep hides libFuzzer's progress lines; its exit status is what counts.
    "build/fuzz/fuzz/$target" -runs=0 "$work" >/dev/null 2>&1
done
if [ -n "$(ls -A build/fuzz/artifacts)" ]; then
    echo "The fuzzers found crashing inputs:"
    ls build/fuzz/artifacts
    exit 1
fi
