#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one
# for a bounded time.
#   scripts/fuzz.sh          60 seconds per target
#   scripts/fuzz.sh 600      600 seconds per target (or FUZZ_SECONDS=600)
#   FUZZ_TARGETS="a b" ...   only the named targets
# The corpus grows in build-fuzz/corpus/<target>; a crash leaves its input in
# build-fuzz/crashes/ and makes the script fail.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-${FUZZ_SECONDS:-60}}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: seconds must be a number" >&2; exit 2; }

pf_install_packages
# clang and its fuzzer runtime are needed by this script only.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

dir="$ROOT/build-fuzz"
targets=(${FUZZ_TARGETS:-fuzz_package_reader fuzz_schematic_archive fuzz_code_archive fuzz_module_reader fuzz_code_text})
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPF_FUZZ=ON -DPF_SANITIZE=ON -DPF_BUILD_TESTS=OFF
fi
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" fuzz_make_seeds

mkdir -p "$dir/crashes"
for target in "${targets[@]}"; do mkdir -p "$dir/corpus/$target"; done
mkdir -p "$dir/corpus/fuzz_package_reader" "$dir/corpus/fuzz_schematic_archive" "$dir/corpus/fuzz_module_reader"
if [ -z "$(ls -A "$dir/corpus/fuzz_package_reader")" ]; then
  "$dir/fuzz/fuzz_make_seeds" "$dir/corpus/fuzz_package_reader" "$dir/corpus/fuzz_schematic_archive"
fi
if [ -z "$(ls -A "$dir/corpus/fuzz_module_reader")" ]; then
  cp "$ROOT"/tests/fixtures/schematics/*.module "$dir/corpus/fuzz_module_reader/"
fi

if [ -d "$dir/corpus/fuzz_code_text" ] && [ -z "$(ls -A "$dir/corpus/fuzz_code_text")" ]; then
  # The first byte picks the reader: 0 assembler, 1 Code, 2 colouring, 3 Events.
  seeds="$dir/corpus/fuzz_code_text"
  printf '\000stage 0; float h=0.5; stage 1; top: movaps xmm0,in0; mulps xmm0,h; movaps out0,xmm0; jnz top;' >"$seeds/asm"
  printf '\001streamin a; streamout b; float buf[8]=rand(0,1); b = sin1(a) * 0.5 + buf[a + 1]; loop(4){ b = b %% 2; }' >"$seeds/code"
  printf '\002top: add eax,sine; jnz top; // note\nfloat x=1;' >"$seeds/colour"
  printf '\003floatin a; floatout b; a.trigger() { b = 2.5; b.trigger(); b.midievent(noteoff); }' >"$seeds/events"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
  echo "== $target: $seconds s"
  extra=()
  # Texts of several kilobytes reach the long names and deep nesting that
  # short inputs cannot.
  [ "$target" = fuzz_code_text ] && extra=(-max_len=16384)
  "$dir/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    "${extra[@]}" -artifact_prefix="$dir/crashes/$target-" "$dir/corpus/$target"
done
