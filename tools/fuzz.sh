#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
#   tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Seeds live in tests/fuzz/corpus/<target>; what a run finds grows a working
# corpus in build-fuzz/corpus/<target> and crash files in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(vzfile prefs tape fdc loadmem menutext selector)
CXX=clang++ cmake -S . -B build-fuzz -DTULO_FUZZ=ON -DTULO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")
mkdir -p build-fuzz/findings
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    echo "== fuzz_$t for ${secs}s"
    build-fuzz/fuzz_$t -max_total_time="$secs" -max_len=300000 -timeout=10 \
        -artifact_prefix="build-fuzz/findings/$t-" -print_final_stats=1 \
        "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" 2>&1 |
        grep -E '^(stat::number_of_executed_units|stat::new_units_added)|ERROR|SUMMARY|Done' || true
done
ls -l build-fuzz/findings
