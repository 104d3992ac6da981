#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
source "$(dirname "$0")/common.sh"
ecm_install_packages
ecm_build "$ECM_ROOT/build" -DECM_BUILD_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting the program on a virtual X display (xvfb-run)." >&2
    exec xvfb-run -a "$ECM_ROOT/build/ecm"
fi
exec "$ECM_ROOT/build/ecm"
