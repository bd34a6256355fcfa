#!/usr/bin/env bash
# Builds the benchmarks and runs those that carry the program's speed goals,
# each with repetitions in random interleaving, reporting the aggregates
# (the figures are quoted as medians, against the baseline of the same run):
#
#   voice    pf_bench_voice: the reference voice, generated code against the
#            hand-written SSE2 version, and a section's recompile
#   render   pf_bench_render: the 16-voice reference voice rendered through
#            the WAV File driver, against the same engine's blocks alone
#   block    render_bench: one frame of the ASIO render path
#   delete   bench_module_delete: deleting modules of 1,000 to 64,000 links
#   load     bench_schematic_load: saving and loading 10,000 components and
#            20,000 links
#   startup  bench/startup.sh: the real program's start-up against /bin/true
#
#   scripts/bench.sh                      every set, in this order
#   scripts/bench.sh SET [arguments...]   one set; arguments go to it
#   scripts/bench.sh --benchmark_...      the voice set with these arguments
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
dir="$ROOT/build"
pf_install_test_packages
pf_configure "$dir" "${PF_BUILD_OPTIONS[@]}" -DPF_BUILD_BENCH=ON

interleaved=(--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
             --benchmark_report_aggregates_only=true)

# run_set SET [arguments...]: builds what the set runs, then runs it.
run_set() {
  local set="$1"; shift
  local program
  case "$set" in
    voice)   program=pf_bench_voice ;;
    render)  program=pf_bench_render ;;
    block)   program=render_bench ;;
    delete)  program=bench_module_delete ;;
    load)    program=bench_schematic_load ;;
    startup) pf_build "$dir" patchforge pf_demo ;;
    *) echo "scripts/bench.sh: unknown set '$set'" >&2; return 2 ;;
  esac
  [ -n "${program:-}" ] && pf_build "$dir" "$program"
  echo "=== $set (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  if [ "$set" = startup ]; then
    "$ROOT/bench/startup.sh" "$dir" "$@"
  else
    "$dir/bench/$program" "${interleaved[@]}" "$@"
  fi
}

if [ $# -eq 0 ]; then
  for set in voice render block delete load startup; do
    run_set "$set"
  done
elif [[ "$1" == --* ]]; then
  run_set voice "$@"
else
  run_set "$@"
fi
