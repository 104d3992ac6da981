# Shared by start.sh and test.sh: installs the Debian packages the program
# needs (only when one is missing) and configures and builds a tree.
set -euo pipefail

ECM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# ninja-build and lld only make builds quicker. qt6-charts-dev is for the plot
# benchmark's comparison only; the program and its package do without it, and
# the benchmark is left out where it is missing.
ECM_PACKAGES=(cmake make ninja-build lld g++ pkg-config qt6-base-dev libqt6opengl6-dev qt6-serialport-dev
              qt6-charts-dev qt6-svg-dev libqt6sql6-sqlite libgtest-dev libbenchmark-dev fonts-dejavu-core xvfb xauth
              desktop-file-utils appstream shared-mime-info libxml2-utils dpkg-dev file)

ecm_install_packages() {
    local missing=()
    for p in "${ECM_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# ecm_configure <build folder> [cmake options...]
ecm_configure() {
    local dir=$1
    shift
    # Ninja for a new build folder; one made with Make stays with Make.
    local generator=()
    if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
        generator=(-G Ninja)
    fi
    cmake -S "$ECM_ROOT" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# ecm_build <build folder> [cmake options...]: configures and builds everything.
ecm_build() {
    ecm_configure "$@"
    cmake --build "$1" -j"$(nproc)"
}
