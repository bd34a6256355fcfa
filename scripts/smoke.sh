#!/usr/bin/env bash
# The demo as a user gets it, checked end to end (CI runs it after the tests):
# two headless renders of 2 seconds, the first measured with pf_wavcheck (a
# 440 Hz sine of peak 0.5 on identical channels: 88,200 frames of 2 channels
# at 44,100 Hz, RMS -9.03 dBFS), the two compared byte for byte, a render at
# 48,000 Hz (the rate of JACK and PipeWire) that must sound at 440 Hz too,
# and a screenshot of the demo's window in build/smoke/demo.png. Then the
# README's first session (the block below): each command it shows, found in
# the README word for word and run headless, and the README's two pictures
# taken on a private Xvfb server (scripts/screenshots.sh); and its plug-in
# steps' commands. Prints one
# summary line; the programs' own output is kept in build/smoke/*.log and
# shown on failure. Exits non-zero when anything failed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pf_install_packages >&2
# The README's pictures are taken on Xvfb.
pf_install_list <(echo xvfb) >&2
pf_configure_new "$ROOT/build" "${PF_BUILD_OPTIONS[@]}" -DPF_BUILD_TESTS=OFF -DPF_BUILD_BENCH=OFF >&2
pf_build "$ROOT/build" patchforge pf_demo pf_panel_demo pf_session_patch pf_level_effect pf_wavcheck >&2
pf_use_build_install "$ROOT/build"
pf_forget_unused_jack_database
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

# --- The README's first session -------------------------------------------
# Each command as the README shows it (a README that no longer shows it fails
# here), run from a folder of its own in which build/ is the build, so its
# relative paths hold. The editor's and the panel's windows need a user: they
# run headless for a second, and their pictures are taken on Xvfb. The
# editor's gestures (toolbox, links, undo, save) and the export are the
# display tests' (EditModeEndToEndXvfb, ExportXvfb): here the session's
# patch as its maker writes it (examples/session), the same components,
# values and links, stands in for the file the session saves, rendered at
# the default rate and with the README's --rate 48000, 440 Hz at both.
session="$out/session"
mkdir -p "$session"
ln -s "$ROOT/build" "$session/build"
readme_panel="build/examples/patchforge-panel"
readme_edit="build/patchforge --edit my440.pfe"
readme_render="build/patchforge --headless --render-to my440.wav --seconds 2 my440.pfe"
readme_rate="--rate 48000"
in_readme() { grep -qF -- "$1" README.md; }
check readme-shows-panel in_readme "$readme_panel"
check readme-shows-edit in_readme "$readme_edit"
check readme-shows-render in_readme "$readme_render"
check readme-shows-rate in_readme "$readme_rate"
# run_in_session NAME COMMAND [OPTIONS...]: the README's command, split into
# words, with the options that keep it headless.
run_in_session() {
  local name="$1" command="$2"
  shift 2
  local words
  read -r -a words <<<"$command"
  check "$name" bash -c 'cd "$1" && shift && exec "$@"' _ "$session" "${words[@]}" "$@"
}
run_in_session readme-panel "$readme_panel" --headless --seconds 1
run_in_session readme-edit "$readme_edit" --headless --seconds 1
check readme-edit-saves-nothing test ! -e "$session/my440.pfe"
cp build/examples/my440.pfe "$session/my440.pfe"
run_in_session readme-render "$readme_render"
check readme-render-440 build/tools/pf_wavcheck "$session/my440.wav" --frames 88200 --freq 440:0.1 \
  --same-channels
run_in_session readme-render-48k "$readme_render" $readme_rate
check readme-render-48k-440 build/tools/pf_wavcheck "$session/my440.wav" --frames 96000 --freq 440:0.1 \
  --same-channels
check readme-render-48k-rate two_channels_at readme-render-48k-440 48000
# The exit codes of the README's table that a user meets first.
exits_with() {
  local code="$1" status=0
  shift
  (cd "$session" && "$@") || status=$?
  [ "$status" = "$code" ]
}
check readme-exit-usage exits_with 2 build/patchforge --no-such-option
check readme-exit-cannot-open exits_with 3 build/patchforge --headless missing.pfe
echo "not a schematic" >"$session/text.pfe"
check readme-exit-not-readable exits_with 4 build/patchforge --headless text.pfe
check readme-pictures scripts/screenshots.sh "$out" "$ROOT/build"
# --- end of the README's first session ------------------------------------

# --- The README's plug-in steps --------------------------------------------
# Their commands as the README shows them: the editor on a new level.pfe,
# and Ardour told where the plug-in is. The export and Ardour's playing of
# the plug-in are the interop tests' (ArdourInterop), which export the
# steps' effect as its maker writes it (examples/level); here that file
# opens and runs.
readme_plugin_edit="build/patchforge --edit level.pfe"
readme_ardour="LXVST_PATH=~/.vst ardour"
check readme-shows-plugin-edit in_readme "$readme_plugin_edit"
check readme-shows-ardour in_readme "$readme_ardour"
run_in_session readme-plugin-edit "$readme_plugin_edit" --headless --seconds 1
check readme-plugin-edit-saves-nothing test ! -e "$session/level.pfe"
cp build/examples/level.pfe "$session/level.pfe"
check readme-plugin-effect-runs bash -c 'cd "$1" && build/patchforge --headless --seconds 1 level.pfe' _ "$session"
# --- end of the README's plug-in steps -------------------------------------

if ((${#failed[@]})); then
  echo "smoke: FAILED: ${failed[*]} (logs in $out)"
  exit 1
fi
figures=$(head -n 1 "$out/wavcheck.log")
echo "smoke: passed: 2 identical channels of ${figures#channel 1: }; two renders byte for byte the same;" \
  "440 Hz at 48000 Hz too; screenshot $out/demo.png; the README's first session ran, its patch at 440 Hz" \
  "at 44100 and 48000 Hz;" \
  "its pictures $out/editor.png and $out/panel.png; the plug-in steps' commands ran, their effect opened"
