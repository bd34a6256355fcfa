#!/usr/bin/env bash
# Builds the benchmarks and runs the reference voice's: nine repetitions in
# random interleaving, the form its figures are quoted from (the median
# Generated over the median HandSse2, and SectionRecompile/100).
#   scripts/bench.sh                  every benchmark of pf_bench_voice
#   scripts/bench.sh <arguments...>   passed on (e.g. --benchmark_filter=Generated)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
dir="$ROOT/build"
pf_install_test_packages
pf_configure "$dir" "${PF_BUILD_OPTIONS[@]}" -DPF_BUILD_BENCH=ON
pf_build "$dir" pf_bench_voice
"$dir/bench/pf_bench_voice" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "$@"
