#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it. Without a display
# it runs on an invisible virtual one and says so, with how to stop it.
source "$(dirname "$0")/common.sh"
ecm_install_packages
# Only the programs: the tests and benchmarks are the test command's.
ecm_configure "$ECM_ROOT/build" -DECM_BUILD_BENCH=OFF
cmake --build "$ECM_ROOT/build" -j"$(nproc)" --target ecm ecm-simulator ecm-export

program="$ECM_ROOT/build/ecm"

# Qt wants a private runtime folder (mode 0700) and warns when there is none;
# a login session normally provides one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ecm-runtime.XXXXXX")
    chmod 0700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$program"
    exit
fi

# shellcheck disable=SC2016 # expanded by the shell that xvfb-run starts
xvfb-run -a bash -c '
    cat >&2 <<EOF
No display found (neither DISPLAY nor WAYLAND_DISPLAY is set).
The ECM program now runs on an invisible virtual X display ($DISPLAY, made by
Xvfb): its window cannot be seen from here, and this script waits until the
program ends.
  To see the window, start this script in a desktop session instead, or log
  in with "ssh -X" so that DISPLAY is set.
  To stop the program, press Ctrl+C here, or from another terminal run:
      kill $$
EOF
    exec "$0"' "$program"
