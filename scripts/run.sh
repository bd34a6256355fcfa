#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the program.
# Arguments are passed to the program.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pf_install_packages
pf_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$ROOT/build/patchforge" "$@"
