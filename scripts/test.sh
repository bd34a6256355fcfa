#!/usr/bin/env bash
# Installs what the project and its tests need, builds everything (the
# program, the tests, the benchmarks, the test plug-ins) and runs the whole
# test suite. CMAKE_BUILD_PARALLEL_LEVEL sets the jobs of the build and of
# ctest (default: one per processor). While another package install runs,
# the install waits for it (scripts/common.sh).
#   scripts/test.sh             ordinary build in build/ (the folder
#                               scripts/run.sh builds the program in; its
#                               tests and benchmarks are turned on)
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-asan/
#                               (all but the interop tests)
#   scripts/test.sh --tsan      ThreadSanitizer build in build-tsan/, running the
#                               suites that start threads (names ending in Threads)
#   scripts/test.sh --interop   ordinary build; installs Debian's dpf-plugins-vst
#                               (plug-ins in /usr/lib/vst) and Ardour
#                               (scripts/packages-interop.txt) and runs the tests
#                               of the label interop, which skip without them
# Both sanitizer trees are debug builds, so the thread checks are on.
# Further arguments go to ctest (e.g. -R Archive).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
dir="$ROOT/build"
args=("${PF_BUILD_OPTIONS[@]}" -DPF_BUILD_TESTS=ON -DPF_BUILD_BENCH=ON)
selection=()
interop=0
if [ "${1:-}" = "--sanitize" ]; then
  shift
  dir="$ROOT/build-asan"
  args=(-DCMAKE_BUILD_TYPE=Debug -DPF_SANITIZE=ON -DPF_WERROR=ON -DPF_BUILD_TESTS=ON)
  # Full malloc stacks, so that leak suppressions can name functions inside
  # libraries built without frame pointers, and GLib's objects allocated one
  # by one rather than carved from its slabs, so that a leaked one is seen
  # (tests/lsan.supp).
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0"
  export G_SLICE=always-malloc
  export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Mesa's llvmpipe registers the unwind tables of the code it compiles
  # while holding the unwinder's lock, and the full stack of that allocation
  # then waits for the same lock: plug-in editors drawing with OpenGL hang.
  # softpipe compiles nothing.
  export GALLIUM_DRIVER=softpipe
  # The interop tests load our plug-ins into Debian's hosts, which are not
  # built with the sanitizer: its runtime must come first in a process, so
  # a plug-in built with it cannot be loaded there.
  selection=(-LE interop)
elif [ "${1:-}" = "--tsan" ]; then
  shift
  dir="$ROOT/build-tsan"
  args=(-DCMAKE_BUILD_TYPE=Debug -DPF_TSAN=ON -DPF_WERROR=ON -DPF_BUILD_TESTS=ON)
  export TSAN_OPTIONS="suppressions=$ROOT/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
  selection=(-R 'Threads\.')
elif [ "${1:-}" = "--interop" ]; then
  shift
  interop=1
  selection=(-L interop)
fi
pf_install_test_packages
if [ "$interop" = 1 ]; then
  pf_install_interop_packages
fi
pf_configure "$dir" "${args[@]}"
pf_build "$dir"
unset DISPLAY
pf_forget_unused_jack_database
cd "$dir"
ctest --output-on-failure -j "$PF_JOBS" --timeout 600 "${selection[@]}" "$@"
