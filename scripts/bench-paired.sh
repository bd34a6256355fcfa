#!/usr/bin/env bash
# The link walks' benchmark (bench_link_walk) paired across commits, so that
# a change of the walks is compared with the code before it on one machine
# at one time. Each commit gets a worktree beside the main clone
# (<clone>/../heads/<sha>, kept for the next run) holding this tree's
# bench/LinkWalkBench.cpp and its registration, uncommitted; each tree,
# the working tree too, builds bench_link_walk alone in build-paired/ with
# the options of the ordinary build, tests off.
#
# Timing: the programs run in turn (A B C, then B C A, C A B ...) for the
# rounds, and the table gives each case's median CPU time per commit and the
# ratio of each commit to every one after it in the list. --callgrind
# instead runs each case once per commit under callgrind and counts the
# instructions of one iteration (the benchmark's Measured... functions):
# repeatable on a loaded machine, blind to caches and memory.
#
#   scripts/bench-paired.sh [options] [commit...]
#     commit         a commit, or "work" for the working tree; default:
#                    work e9bc395 d05e8db (the link walks before their
#                    rewrite, and before the walks were bounded by the
#                    stack and the push budget)
#     --rounds N     timing rounds (default 5)
#     --min-time S   --benchmark_min_time of each run (default 0.2)
#     --cpus LIST    runs pinned with taskset -c LIST
#     --filter RE    --benchmark_filter (default: every case)
#     --callgrind    instructions per iteration instead of times
#     --help, -h     this text, and nothing else done
#
# For example, the figures of docs/PERFORMANCE.md:
#   scripts/bench-paired.sh --rounds 9 --cpus 2-7
#   scripts/bench-paired.sh --callgrind
#
# Cost: the first run makes a worktree per commit and builds the benchmark
# in each (the libraries it links, about 10-30 minutes for the three default
# commits, less with a warm ccache). Then each program run takes some 20 s:
# about 5 minutes for the default 5 rounds of three commits, 9 for 9 rounds;
# --callgrind about 5 s a case and commit, some 4 minutes. Later runs reuse
# the worktrees and their builds.
#
# Where: the worktrees are <clone>/../heads/<sha> (for a clone in
# /work/main, /work/heads/<sha>), each with its build in build-paired/;
# they stay for the next run. `git worktree remove <path>` removes one.
#
# Reading the table: the columns A, B ... are each commit's median CPU
# nanoseconds (with --callgrind, instructions) per iteration: lower is
# faster. A column A/B is A's figure over B's: below 1.00 A is faster than
# B (0.80: A takes 20% less), above 1.00 A is slower. With the default list
# "work" comes first, so a ratio below 1.00 is the working tree gaining on
# the older commit. Timing ratios within about 0.08 of 1.00 are noise on a
# shared machine; instruction counts are not.
#
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (scripts/common.sh).

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rounds=5
min_time=0.2
cpus=""
filter="."
callgrind=0
commits=()
# usage: the comment at the top, from its second line up to the blank line
# after it.
usage() {
  sed -n '2,/^$/{/^#/{s/^# \{0,1\}//;p}}' "${BASH_SOURCE[0]}"
}
# needs_value OPTION [VALUE]: stops when the option has no value.
needs_value() {
  (($# >= 2)) || { echo "scripts/bench-paired.sh: $1 needs a value" >&2; exit 2; }
}
while (($#)); do
  case "$1" in
    --rounds) needs_value "$@"; rounds="$2"; shift 2 ;;
    --min-time) needs_value "$@"; min_time="$2"; shift 2 ;;
    --cpus) needs_value "$@"; cpus="$2"; shift 2 ;;
    --filter) needs_value "$@"; filter="$2"; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    # Before anything is installed, built or made.
    -h | --help) usage; exit 0 ;;
    -*) echo "scripts/bench-paired.sh: unknown option '$1'" >&2; exit 2 ;;
    *) commits+=("$1"); shift ;;
  esac
done
((${#commits[@]})) || commits=(work e9bc395 d05e8db)
if ((callgrind)) && ! command -v valgrind >/dev/null; then
  echo "scripts/bench-paired.sh: --callgrind needs valgrind (apt-get install valgrind)" >&2
  exit 2
fi
pf_install_test_packages

clone="$(dirname "$(git -C "$ROOT" rev-parse --path-format=absolute --git-common-dir)")"
heads="$(dirname "$clone")/heads"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# tree_of COMMIT: sets tree to the source tree of the commit, made or
# checked.
tree_of() {
  if [ "$1" = work ]; then
    tree="$ROOT"
    return
  fi
  local sha
  if ! sha="$(git -C "$ROOT" rev-parse --verify --quiet --short "$1^{commit}")"; then
    echo "scripts/bench-paired.sh: no commit '$1'" >&2
    exit 2
  fi
  tree="$heads/$sha"
  if [ ! -d "$tree" ]; then
    git -C "$ROOT" worktree add --detach "$tree" "$sha"
  elif [ "$(git -C "$tree" rev-parse --short HEAD)" != "$sha" ]; then
    echo "scripts/bench-paired.sh: $tree is not at $sha" >&2
    exit 1
  fi
  # The benchmark of this tree, and its registration where the commit has
  # none of its own.
  cmp -s "$ROOT/bench/LinkWalkBench.cpp" "$tree/bench/LinkWalkBench.cpp" \
    || cp "$ROOT/bench/LinkWalkBench.cpp" "$tree/bench/LinkWalkBench.cpp"
  if ! grep -q bench_link_walk "$tree/bench/CMakeLists.txt"; then
    { echo; awk 'BEGIN { RS = "" } /bench_link_walk/' "$ROOT/bench/CMakeLists.txt"; } \
      >>"$tree/bench/CMakeLists.txt"
  fi
}

# build TREE: builds the benchmark of the tree.
build() {
  local dir="$1/build-paired"
  [ -f "$dir/build.ninja" ] || cmake -S "$1" -B "$dir" -G Ninja "${PF_BUILD_OPTIONS[@]}" \
    -DPF_BUILD_TESTS=OFF -DPF_BUILD_BENCH=ON >/dev/null
  cmake --build "$dir" --parallel "$PF_JOBS" --target bench_link_walk
}

programs=()
for commit in "${commits[@]}"; do
  tree_of "$commit"
  echo "== $commit: $tree"
  build "$tree"
  programs+=("$tree/build-paired/bench/bench_link_walk")
done

pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
unset DISPLAY

mapfile -t cases < <("${programs[0]}" --benchmark_list_tests --benchmark_filter="$filter")
if ((!${#cases[@]})); then
  echo "scripts/bench-paired.sh: no case matches '$filter'" >&2
  exit 2
fi
if ((callgrind)); then
  for name in "${cases[@]}"; do
    for i in "${!commits[@]}"; do
      echo "callgrind: $name ${commits[$i]}"
      "${pin[@]}" valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*::Measured*' \
        --callgrind-out-file="$results/$i.out" "${programs[$i]}" \
        --benchmark_filter="^${name}\$" --benchmark_min_time=0 >/dev/null 2>&1
      printf '%s\t%s\t%s\n' "$name" "$i" "$(sed -n 's/^summary: //p' "$results/$i.out")" \
        >>"$results/counts.tsv"
    done
  done
else
  # Each round starts one commit further on (A B C, B C A, C A B ...), so
  # that no commit always runs just after the same one.
  for ((round = 1; round <= rounds; round++)); do
    for ((k = 0; k < ${#commits[@]}; k++)); do
      i=$(((round - 1 + k) % ${#commits[@]}))
      echo "round $round: ${commits[$i]}"
      "${pin[@]}" "${programs[$i]}" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
        --benchmark_out_format=json --benchmark_out="$results/$i-$round.json" >/dev/null
    done
  done
fi

python3 - "$results" "$callgrind" "${commits[@]}" <<'EOF'
import glob, json, os, statistics, sys

results, callgrind, commits = sys.argv[1], sys.argv[2] == "1", sys.argv[3:]
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
values = {}  # case -> commit index -> samples
if callgrind:
    for line in open(os.path.join(results, "counts.tsv")):
        name, i, count = line.rstrip("\n").split("\t")
        values.setdefault(name, {}).setdefault(int(i), []).append(float(count or "nan"))
    what = "instructions per iteration"
else:
    for path in sorted(glob.glob(os.path.join(results, "*-*.json"))):
        i = int(os.path.basename(path).split("-")[0])
        for run in json.load(open(path))["benchmarks"]:
            if run.get("error_occurred"):
                continue
            ns = run["cpu_time"] * scale[run["time_unit"]]
            values.setdefault(run["name"], {}).setdefault(i, []).append(ns)
    what = "median CPU ns per iteration"

pairs = [(a, b) for a in range(len(commits)) for b in range(a + 1, len(commits))]
header = ["case"] + commits + [f"{commits[a]}/{commits[b]}" for a, b in pairs]
rows = []
for name, per_commit in values.items():
    medians = [statistics.median(per_commit[i]) if i in per_commit else float("nan")
               for i in range(len(commits))]
    rows.append([name] + [f"{m:,.0f}" for m in medians]
                + [f"{medians[a] / medians[b]:.2f}" if medians[b] else "-" for a, b in pairs])
print(f"\n{what}")
widths = [max(len(row[c]) for row in rows + [header]) for c in range(len(header))]
for row in [header] + rows:
    print("  ".join(cell.ljust(w) if c == 0 else cell.rjust(w)
                    for c, (cell, w) in enumerate(zip(row, widths))))
EOF
