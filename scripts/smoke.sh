#!/usr/bin/env bash
# The demo as a user gets it, checked end to end (CI runs it after the tests):
# two headless renders of 2 seconds, the first measured with pf_wavcheck (a
# 440 Hz sine of peak 0.5 on identical channels: 88,200 frames of 2 channels
# at 44,100 Hz, RMS -9.03 dBFS), the two compared byte for byte, a render at
# 48,000 Hz (the rate of JACK and PipeWire) that must sound at 440 Hz too,
# and a screenshot of the demo's window in build/smoke/demo.png. Prints one
# summary line; the programs' own output is kept in build/smoke/*.log and
# shown on failure. Exits non-zero when anything failed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pf_install_packages >&2
pf_configure_new "$ROOT/build" "${PF_BUILD_OPTIONS[@]}" -DPF_BUILD_TESTS=OFF -DPF_BUILD_BENCH=OFF >&2
pf_build "$ROOT/build" patchforge pf_demo pf_wavcheck >&2
pf_use_build_install "$ROOT/build"
cd "$ROOT"

demo=build/examples/patchforge-demo
out=build/smoke
rm -rf "$out"
mkdir -p "$out"
failed=()

# check NAME COMMAND...: runs the command with its output in $out/NAME.log;
# a failure is noted and the run goes on.
check() {
  local name="$1"
  shift
  if ! "$@" >"$out/$name.log" 2>&1; then
    failed+=("$name")
    cat "$out/$name.log" >&2
  fi
}

for take in a b; do
  check "render-$take" "$demo" --headless --render-to "$out/$take.wav" --seconds 2
done
check wavcheck build/tools/pf_wavcheck "$out/a.wav" --frames 88200 --freq 440:0.1 \
  --rms -9.03:0.1 --peak-max -6.01 --same-channels
# pf_wavcheck has no options for the layout: its report has a line per
# channel.
two_channels_at() {
  [ "$(grep -cE '^channel [0-9]+: [0-9]+ frames, ' "$out/$1.log")" = 2 ] &&
    [ "$(grep -cE "^channel [0-9]+: [0-9]+ frames, $2 Hz, " "$out/$1.log")" = 2 ]
}
check channels-and-rate two_channels_at wavcheck 44100
check same-bytes cmp "$out/a.wav" "$out/b.wav"
check render-48k "$demo" --headless --render-to "$out/c.wav" --seconds 2 --rate 48000
check wavcheck-48k build/tools/pf_wavcheck "$out/c.wav" --frames 96000 --freq 440:0.1 \
  --rms -9.03:0.1 --peak-max -6.01 --same-channels
check channels-and-rate-48k two_channels_at wavcheck-48k 48000
check screenshot "$demo" --headless --seconds 0.5 --screenshot "$out/demo.png"

if ((${#failed[@]})); then
  echo "smoke: FAILED: ${failed[*]} (logs in $out)"
  exit 1
fi
figures=$(head -n 1 "$out/wavcheck.log")
echo "smoke: passed: 2 identical channels of ${figures#channel 1: }; two renders byte for byte the same;" \
  "440 Hz at 48000 Hz too; screenshot $out/demo.png"
