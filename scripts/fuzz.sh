#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one
# for a bounded time, PF_JOBS (CMAKE_BUILD_PARALLEL_LEVEL, default one per
# processor) at a time; the output of each goes to build-fuzz/logs/<target>.log
# and is printed when the target fails.
#   scripts/fuzz.sh          60 seconds per target
#   scripts/fuzz.sh 600      600 seconds per target (or FUZZ_SECONDS=600)
#   FUZZ_TARGETS="a b" ...   only the named targets
#   FUZZ_SEED=1 ...          the same mutations on every run (CI uses this,
#                            so that a run that fails fails again here)
# The corpus grows in build-fuzz/corpus/<target>; a crash leaves its input in
# build-fuzz/crashes/ and makes the script fail.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-${FUZZ_SECONDS:-60}}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: seconds must be a number" >&2; exit 2; }
seed="${FUZZ_SEED:-0}"
[[ "$seed" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: FUZZ_SEED must be a number" >&2; exit 2; }

pf_install_packages
# clang and its fuzzer runtime are needed by this script only.
pf_install_list <(printf '%s\n' clang libclang-rt-14-dev)

dir="$ROOT/build-fuzz"
targets=(${FUZZ_TARGETS:-fuzz_package_reader fuzz_schematic_archive fuzz_code_archive fuzz_module_reader fuzz_code_text fuzz_string_parsers fuzz_format_string fuzz_image_pool fuzz_settings_file fuzz_code_component fuzz_parser_rules fuzz_state_machine fuzz_riff_wave fuzz_wavetable_file fuzz_wave_file_player fuzz_preset_text fuzz_image_record fuzz_schematic_run fuzz_schematic_edit})
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPF_FUZZ=ON -DPF_SANITIZE=ON -DPF_BUILD_TESTS=OFF "${PF_CI_OPTIONS[@]}"
fi
cmake --build "$dir" --parallel "$PF_JOBS" --target "${targets[@]}" fuzz_make_seeds
# The whole-run and editor targets start from the demos, written by their
# makers.
schematic_targets=()
for target in fuzz_schematic_run fuzz_schematic_edit; do
  [[ " ${targets[*]} " == *" $target "* ]] && schematic_targets+=("$target")
done
((${#schematic_targets[@]})) &&
  cmake --build "$dir" --parallel "$PF_JOBS" --target pf_make_demo pf_make_panel_demo

mkdir -p "$dir/crashes"
for target in "${targets[@]}"; do mkdir -p "$dir/corpus/$target"; done
seeded=(fuzz_package_reader fuzz_schematic_archive fuzz_image_pool fuzz_settings_file fuzz_riff_wave
        fuzz_wavetable_file fuzz_wave_file_player fuzz_image_record)
for target in "${seeded[@]}" fuzz_module_reader fuzz_preset_text "${schematic_targets[@]}"; do
  mkdir -p "$dir/corpus/$target"
done
# The seeds are written while any of these corpora is empty (existing files
# of the same names are rewritten unchanged).
for target in "${seeded[@]}"; do
  if [ -z "$(ls -A "$dir/corpus/$target")" ]; then
    "$dir/fuzz/fuzz_make_seeds" "${seeded[@]/#/$dir/corpus/}"
    break
  fi
done
if [ -z "$(ls -A "$dir/corpus/fuzz_module_reader")" ]; then
  cp "$ROOT"/tests/fixtures/schematics/*.module "$dir/corpus/fuzz_module_reader/"
fi
if [ -z "$(ls -A "$dir/corpus/fuzz_preset_text")" ]; then
  cp "$ROOT"/tests/fixtures/presets/*.txt "$dir/corpus/fuzz_preset_text/"
fi
# The demos, and the kept schematics that once hung or looped a walk:
# these are copied at every run, so that a corpus grown before they were
# kept runs them too.
for target in "${schematic_targets[@]}"; do
  if [ -z "$(ls -A "$dir/corpus/$target")" ]; then
    for maker in demo panel_demo; do
      PF_MACHINE_SETTINGS="$dir/patchforge-machine.reg" ASAN_OPTIONS=detect_leaks=0 \
        "$dir/examples/pf_make_$maker" "$dir/corpus/$target/$maker.pfe"
    done
  fi
  cp "$ROOT"/tests/fixtures/exe/*.pfe "$dir/corpus/$target/"
done

# seed <target> <name> <printf format> [<name> <format> ...]: the starting
# texts of the corpus of a target that runs and has none yet.
seed() {
  local corpus="$dir/corpus/$1"
  shift
  if [ ! -d "$corpus" ] || [ -n "$(ls -A "$corpus")" ]; then
    return 0
  fi
  while (($#)); do
    printf "$2" >"$corpus/$1"
    shift 2
  done
}
# The first byte picks the reader: 0 assembler, 1 Code, 2 colouring, 3 Events.
seed fuzz_code_text \
  asm '\000stage 0; float h=0.5; stage 1; top: movaps xmm0,in0; mulps xmm0,h; movaps out0,xmm0; jnz top;' \
  code '\001streamin a; streamout b; float buf[8]=rand(0,1); b = sin1(a) * 0.5 + buf[a + 1]; loop(4){ b = b %% 2; }' \
  colour '\002top: add eax,sine; jnz top; // note\nfloat x=1;' \
  events '\003floatin a; floatout b; a.trigger() { b = 2.5; b.trigger(); b.midievent(noteoff); }'
seed fuzz_string_parsers \
  pen 'TBLUE, 0.5, dash' colour '(128:255:0:0)' font 'Arial, 1.2, bold italic' \
  format 'nowrap, center, bottom' area ' 1 , 2 , 3 , 4 ' list '1,,2\r\n3' \
  midi '\220\000\001\000\074\000\144\000'
# Byte 0: the source kind (1 Float, 0 Int); bytes 1-4: the value's float
# bits (3.14159, 7, -1); then the format.
seed fuzz_format_string \
  fixed '\001\320\017\111\100%%.2f' int '\000\000\000\340\100%%d' \
  exponent '\001\320\017\111\100%%5.1e|' percent '\000\000\000\200\277%%%%%%x'

# Byte 0: the rule count - 1; then the kinds (2 Plus, 11 Action, 4 Alpha, 6
# String, 7 Sequence), the links of each (the count means none) and the
# texts; then the text parsed.
seed fuzz_parser_rules \
  word '\002\002\013\004\001\003\002\003 words ' \
  recursive '\001\007\006\000\001\002ababab'
# Byte 0: the number of control values, then the values, then the map.
seed fuzz_state_machine \
  toggle '\003\001\001\000s0;1->1;s1;0->0;' partial '\001\005 s 2 ; 5 -> 3 ; s3; 9->'

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The targets run PF_JOBS at a time, each for its own seconds with the same
# seed, its output in build-fuzz/logs/<target>.log; a failed one leaves a
# mark beside its log, and the logs of the failed ones are printed at the end.
logs="$dir/logs"
mkdir -p "$logs"
run_target() {
  local target="$1" extra=() timeout=20
  # Texts of several kilobytes reach the long names and deep nesting that
  # short inputs cannot.
  [ "$target" = fuzz_code_text ] && extra=(-max_len=16384)
  # An input that runs past its time is a finding, as a crash is. A whole
  # schematic opened and drawn takes seconds under the sanitizers on a busy
  # machine (the panel demo in the editor about 11), so those two targets
  # give each input a minute.
  [[ " ${schematic_targets[*]} " == *" $target "* ]] && timeout=60
  rm -f "$logs/$target.failed"
  if "$dir/fuzz/$target" -max_total_time="$seconds" -seed="$seed" -rss_limit_mb=2048 -timeout="$timeout" \
    -print_final_stats=1 "${extra[@]}" -artifact_prefix="$dir/crashes/$target-" "$dir/corpus/$target" \
    >"$logs/$target.log" 2>&1; then
    echo "== $target: $seconds s, passed"
  else
    touch "$logs/$target.failed"
    echo "== $target: FAILED (log: $logs/$target.log)"
  fi
}
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= PF_JOBS)); do
    wait -n || true
  done
  run_target "$target" &
done
wait
failed=()
for target in "${targets[@]}"; do
  [ -f "$logs/$target.failed" ] && failed+=("$target")
done
for target in "${failed[@]}"; do
  echo "== $target: log"
  cat "$logs/$target.log"
done
if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]} (inputs in $dir/crashes)"
  exit 1
fi
echo "fuzz: passed: ${#targets[@]} targets, $seconds s each, seed $seed"
