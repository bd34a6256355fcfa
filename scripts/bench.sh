#!/usr/bin/env bash
# Builds the benchmarks and runs the reference voice's: nine repetitions in
# random interleaving, the form its figures are quoted from (the median
# Generated over the median HandSse2, and SectionRecompile/100).
#   scripts/bench.sh                  every benchmark of pf_bench_voice
#   scripts/bench.sh <arguments...>   passed on (e.g. --benchmark_filter=Generated)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
dir="$ROOT/build"
pf_install_packages
pf_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPF_WERROR=ON -DPF_BUILD_BENCH=ON
"$dir/bench/pf_bench_voice" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "$@"
