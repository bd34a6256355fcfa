#!/usr/bin/env bash
# Start-up of the real program, measured against /bin/true in the same run
# (runs interleaved, one warm-up round first, medians of the rest):
#  - render: `patchforge --headless --render-to OUT --seconds 0.1 demo.pfe`,
#    start to exit; goal: the median at most 4 x /bin/true + 60 ms; beside
#    it the render's first audio block after exec, through the wave-file
#    driver, as the program prints it with PF_TRACE_START;
#  - desktop: the demo with its window on a private Xvfb server and JACK (a
#    private `jackd -d dummy`), the first audio block after exec as the
#    program prints it with PF_TRACE_START; goal: at most 150 ms on an idle
#    machine (printed with its ratio to /bin/true, which carries the
#    machine's load). Beside it the same block after the program's main()
#    (which the program prints too) and `patchforge --version` start to
#    exit: what loading the program itself costs on this machine in this
#    run;
#  - editor: `patchforge --edit demo.pfe` on the same display and server,
#    the first paint after exec (the display's first drawing of a window of
#    the program, as PF_TRACE_START prints it); goal: at most 400 ms on an
#    idle machine. Below it the median marks of the start's steps (services
#    installed, editor frame made, ...), where its time goes.
# (Without a device the desktop start asks the user first: "No audio device
# could be opened", so there is no unattended Null row; a run that prints
# no figure within 10 s, or whose first block came through another device
# than its row's, is ended and not counted.)
# The load average is printed with the figures: the machine may be shared.
#
#   bench/startup.sh [BUILD_DIR] [ROUNDS]    (default: build, 21 rounds)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-21}"
program="$build/patchforge"
demo="$build/examples/demo.pfe"
[ -x "$program" ] && [ -f "$demo" ] || { echo "startup.sh: build patchforge and the demo first" >&2; exit 2; }

work="$(mktemp -d /tmp/pf-startup-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" PF_MACHINE_SETTINGS="$work/config/machine.reg"
mkdir -p "$XDG_CONFIG_HOME"
# The render runs headless; the desktop rows name their display.
unset DISPLAY

# Milliseconds between two $EPOCHREALTIME readings.
elapsed_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) * 1000 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Start to exit of a command; the clock is read by the shell itself, so
# nothing but the command lies between the readings.
time_ms() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  elapsed_ms "$start" "$end"
}

# One traced run: "MAIN EVENT", the milliseconds after exec at which the
# program entered main() and printed the event's line ("first audio block"
# or "first paint"), "nan nan" when it printed none within 10 s. A block
# counts only when it came through the DEVICE given (the program names it
# on the line): a start whose JACK server did not answer plays its first
# block through the silent "Null" driver, and that is no JACK figure. "-"
# asks for no device (the paint). The run is ended as soon as the line is
# there. The shell's child reads the clock as it sets the variable and then
# execs the program itself, so nothing (no env, no timeout) lies between the
# reading and the exec.
traced_run() {
  local event="$1" device="$2" trace="$work/trace" pid
  shift 2
  : > "$trace"
  DISPLAY="$display" JACK_DEFAULT_SERVER="$jack" PF_TRACE_START="$EPOCHREALTIME" \
    "$program" "$@" >/dev/null 2>"$trace" &
  pid=$!
  local deadline=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null && ! grep -q "^patchforge: $event " "$trace" && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.02
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local main at through=""
  [ "$device" = "-" ] || through=", through \"$device\""
  main=$(sed -n 's/^patchforge: main entered \([0-9.]*\) ms after start$/\1/p' "$trace")
  at=$(sed -n "s/^patchforge: $event \\([0-9.]*\\) ms after start$through\$/\\1/p" "$trace")
  echo "${main:-nan} ${at:-nan}"
}

# The marks of the start's steps in the last traced run, "MS STEP" per line
# (the events the rows show left out).
step_marks() {
  sed -n 's/^patchforge: \(.*\) \([0-9.]*\) ms after start$/\2 \1/p' "$work/trace" |
    grep -v -e ' main entered$' -e ' first audio block$' -e ' first paint$' || true
}

# A private X server for the desktop rows.
display=""
if command -v Xvfb >/dev/null; then
  for n in $(seq 120 160); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    [ -e "/tmp/.X11-unix/X$n" ] && display=":$n" && break
  done
fi
jack=""
if [ -n "$display" ] && command -v jackd >/dev/null; then
  jack="pfstartup$$"
  jackd -n "$jack" --no-realtime -d dummy -r 44100 -p 256 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

: > "$work/true"; : > "$work/version"; : > "$work/render"; : > "$work/wave"; : > "$work/jack"; : > "$work/edit"
for round in $(seq 0 "$rounds"); do
  t=$(time_ms /bin/true)
  v=$(time_ms "$program" --version)
  r=$(time_ms "$program" --headless --render-to "$work/out.wav" --seconds 0.1 "$demo")
  w=$(traced_run "first audio block" "WAV File" --headless --render-to "$work/out.wav" --seconds 0.1 "$demo")
  j="nan nan"; e="nan nan"
  if [ -n "$jack" ]; then
    j=$(traced_run "first audio block" "JACK" --seconds 10 "$demo")
    e=$(traced_run "first paint" - --edit --seconds 10 "$demo")
    [ "$round" -gt 0 ] && step_marks >> "$work/edit-steps"
  fi
  [ "$round" -eq 0 ] && continue # warm-up
  echo "$t" >> "$work/true"; echo "$v" >> "$work/version"; echo "$r" >> "$work/render"
  for row in "wave:$w" "jack:$j" "edit:$e"; do
    case "$row" in *nan*) ;; *) echo "${row#*:}" >> "$work/${row%%:*}" ;; esac
  done
done

true_ms=$(median < "$work/true")
render_ms=$(median < "$work/render")
limit=$(awk -v t="$true_ms" 'BEGIN { printf "%.1f", 4 * t + 60 }')
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $rounds rounds"
printf "/bin/true                    median %8.1f ms\n" "$true_ms"
printf "patchforge --version         median %8.1f ms\n" "$(median < "$work/version")"
printf "headless render of 0.1 s     median %8.1f ms  (goal <= 4 x true + 60 = %s ms; %.2f x true)\n" \
  "$render_ms" "$limit" "$(awk -v r="$render_ms" -v t="$true_ms" 'BEGIN { print r / t }')"
# One traced row: its median after exec with the ratio to /bin/true, and
# the same after main().
traced_row() {
  local label="$1" file="$2" what="$3" goal="$4" at_ms
  [ -s "$file" ] || { printf "%-28s not measured (no figure printed)\n" "$label"; return; }
  at_ms=$(awk '{ print $2 }' "$file" | median)
  printf "%-28s %s median %6.1f ms after exec (%s%.1f x true; %d of %d runs)\n" "$label" "$what" \
    "$at_ms" "$goal" "$(awk -v b="$at_ms" -v t="$true_ms" 'BEGIN { print b / t }')" "$(wc -l < "$file")" "$rounds"
  printf "%-28s %s median %6.1f ms after main(), entered median %.1f ms after exec\n" "" "$what" \
    "$(awk '{ print $2 - $1 }' "$file" | median)" "$(awk '{ print $1 }' "$file" | median)"
}
traced_row "render, wave-file driver" "$work/wave" "first block" ""
if [ -n "$jack" ]; then
  traced_row "desktop start, JACK driver" "$work/jack" "first block" "goal <= 150 ms; "
  traced_row "editor start (--edit)" "$work/edit" "first paint" "goal <= 400 ms; "
  # Where the editor's start goes: each step's median mark, in order.
  if [ -s "$work/edit-steps" ]; then
    cut -d' ' -f2- "$work/edit-steps" | sort -u | while read -r step; do
      at_ms=$(awk -v s="$step" 'substr($0, index($0, " ") + 1) == s { print $1 }' "$work/edit-steps" | median)
      printf "%s\t%s\n" "$at_ms" "$step"
    done | sort -g | awk -F'\t' '{ printf "%-28s   %s at median %6.1f ms after exec\n", "", $2, $1 }'
  fi
fi
[ -n "$jack" ] || echo "desktop start: no Xvfb or no jackd, not measured"
