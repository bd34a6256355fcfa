#!/usr/bin/env bash
# Installs what building and running the program needs, builds the program,
# the demos, the run-time files of exports and the tools and schematics the
# README names (the target pf_run_files; no tests, benchmarks or test
# plug-ins: scripts/test.sh builds those), and runs it.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: one per
# processor). While another package install runs, the install waits for it
# (scripts/common.sh).
#
# With arguments, they go to the program (build/patchforge). Without, the
# demo runs: on a display, build/examples/patchforge-demo shows its window;
# without one, it renders 5 seconds to build/demo.wav. The build folder is
# the programs' install folder.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pf_install_packages
pf_configure_new "$ROOT/build" "${PF_BUILD_OPTIONS[@]}" -DPF_BUILD_TESTS=OFF -DPF_BUILD_BENCH=OFF
pf_build "$ROOT/build" pf_run_files
pf_use_build_install "$ROOT/build"
if (($#)); then
  exec "$ROOT/build/patchforge" "$@"
fi
cd "$ROOT"
if [ -n "${DISPLAY:-}" ]; then
  exec build/examples/patchforge-demo
fi
exec build/examples/patchforge-demo --render-to build/demo.wav --seconds 5
