# Shared by the scripts: install what is missing, configure, build.
#
# Builds run CMAKE_BUILD_PARALLEL_LEVEL jobs at once (default: one per
# processor).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PF_JOBS="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Another package install holds apt's locks while it runs (on a new machine
# the automatic updates do, in its first minutes): apt-get is given this
# many seconds to finish before the scripts give up.
PF_APT_WAIT_SECONDS="${PF_APT_WAIT_SECONDS:-300}"

# pf_apt_get <apt-get argument>...: apt-get as root, without questions.
# While another package install holds apt's locks it says once that it
# waits, and tries again until PF_APT_WAIT_SECONDS have passed; then apt's
# own message and status stand. (apt-get waits for dpkg's lock itself,
# given DPkg::Lock::Timeout, but not for the lock of its package lists,
# which `apt-get update` takes.)
pf_apt_get() {
  local sudo="" errors status timeout=0 said=0
  local deadline=$((SECONDS + PF_APT_WAIT_SECONDS))
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  errors="$(mktemp)"
  while :; do
    status=0
    $sudo env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2>"$errors" || status=$?
    if ((status == 0 || SECONDS >= deadline)) || ! grep -q 'Could not get lock' "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if ((!said)); then
      echo "Waiting for another package install to finish (up to $(pf_span "$PF_APT_WAIT_SECONDS"))..."
      said=1
    fi
    sleep 2
    timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))
  done
}

# pf_span <seconds>: "5 minutes", "90 seconds".
pf_span() {
  if (($1 >= 120 && $1 % 60 == 0)); then
    echo "$(($1 / 60)) minutes"
  else
    echo "$1 seconds"
  fi
}

# pf_install_list <list file>...: installs the Debian packages of the lists
# that are not installed yet.
pf_install_list() {
  local wanted=() missing=()
  mapfile -t wanted < <(cat "$@" | grep -v '^\s*#' | grep -v '^\s*$')
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    pf_apt_get update -qq
    pf_apt_get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# What building and running the program needs.
pf_install_packages() {
  pf_install_list "$ROOT/scripts/packages.txt"
}

# All of that and what the tests, benchmarks and checks need.
pf_install_test_packages() {
  pf_install_list "$ROOT/scripts/packages.txt" "$ROOT/scripts/packages-test.txt"
  # A non-C locale for the tests that prove numbers stay in the C locale.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen 2>/dev/null || true
    $sudo locale-gen >/dev/null 2>&1 || true
  fi
}

# Real plug-ins and a real plug-in host built elsewhere, for the interop
# tests: in a list of their own, as the ordinary build and tests do without
# them.
pf_install_interop_packages() {
  pf_install_list "$ROOT/scripts/packages-interop.txt"
}

# pf_configure <build-dir> [-DNAME=VALUE...]: configures a new build folder
# with the options, and an existing one again when one of them differs from
# what its cache holds (so that the test build turns on what the program's
# build left off, and not the other way round).
pf_configure() {
  local dir="$1"; shift
  local cache="$dir/CMakeCache.txt" again=0 option name value
  if [ -f "$dir/build.ninja" ] && [ -f "$cache" ]; then
    for option in "$@"; do
      name="${option#-D}"; value="${name#*=}"; name="${name%%=*}"
      grep -q "^${name}:[A-Z]*=${value}\$" "$cache" || again=1
    done
    ((again)) || return 0
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
}

# pf_configure_new <build-dir> [-DNAME=VALUE...]: the options only for a new
# build folder; an existing one is kept as it is configured.
pf_configure_new() {
  local dir="$1"; shift
  [ -f "$dir/build.ninja" ] || cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
}

# pf_build <build-dir> [target...]: builds the targets (every one when none
# is named).
pf_build() {
  local dir="$1"; shift
  local targets=()
  (($#)) && targets=(--target "$@")
  cmake --build "$dir" --parallel "$PF_JOBS" "${targets[@]}"
}

# pf_forget_unused_jack_database: removes JACK's metadata database
# (/dev/shm/jack_db-<uid>) when no process has it open. Every JACK client
# opens it, whether a server runs or not. A client that ends without closing
# it (killed, or ended by _exit) keeps its share of the database's locks, and
# one ended while it made the database leaves it broken: after enough such
# ends every later client on the machine hangs, or prints "BDB2034 unable to
# allocate memory for mutex" at each start. A JACK server removes it as it
# ends; a run of the tests starts without one that nothing uses, whatever
# ran on the machine before.
pf_forget_unused_jack_database() {
  local db="/dev/shm/jack_db-$(id -u)"
  [ -d "$db" ] || return 0
  ! grep -qsF -- "$db/" /proc/[0-9]*/maps || return 0
  rm -rf -- "$db"
}

# Programs of a build folder run with that folder as their install folder
# (its machine settings name it), unless the caller names another.
pf_use_build_install() {
  export PF_MACHINE_SETTINGS="${PF_MACHINE_SETTINGS:-$1/patchforge-machine.reg}"
}

# The options of the ordinary build folder (build/): the program's and the
# tests' builds share it, differing only in what they turn on. The thread
# contract is checked there as in a debug build (CMakeLists.txt tells the
# cost), so that the whole suite, in CI too, runs under the checks.
PF_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPF_WERROR=ON -DPF_THREAD_CHECKS=ON)
# CI builds every tree once and debugs nothing in it: without debug
# information its compiles and links take a good part less time and its
# objects are served from the compiler cache whatever folder the clone lies in.
# It compiles the sources of each library and each test program in batches
# (a unity build), which reads the headers they share once per batch; a
# developer, who edits one file at a time, recompiles only that file. A developer's build keeps its
# debug information.
PF_CI_OPTIONS=()
if [ "${CI:-}" = true ]; then
  PF_CI_OPTIONS=(-DPF_DEBUG_INFO=OFF -DPF_UNITY_BUILD=ON)
fi
PF_BUILD_OPTIONS+=("${PF_CI_OPTIONS[@]}")
