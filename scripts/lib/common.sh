# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Shared by the scripts: installs the Debian packages pexa needs (only those
# missing) and configures and builds a build folder.

PEXA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian 12 packages: what building and running pexa needs (scripts/run),
# and what the tests, the package, the benchmarks, the checkers of
# scripts/check and the fuzz targets (libFuzzer) need besides. PEXA_PACKAGES is all of them.
# shellcheck disable=SC2034 # read by the scripts that source this file
PEXA_RUN_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6svg6 libudev-dev
)
PEXA_TEST_PACKAGES=(
    dpkg-dev file
    libgtest-dev libbenchmark-dev python3-serial python3-pyqtgraph python3-jsonschema stress-ng
    valgrind
    umockdev libumockdev-dev gir1.2-umockdev-1.0
    xvfb xdotool imagemagick x11-utils
    python3-pyatspi python3-xlib at-spi2-core dbus dbus-x11 desktop-file-utils
    weston qt6-wayland man-db
    clang clang-format clang-tidy shellcheck appstream git
    libclang-rt-14-dev
)
# shellcheck disable=SC2034
PEXA_PACKAGES=("${PEXA_RUN_PACKAGES[@]}" "${PEXA_TEST_PACKAGES[@]}")

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

install_missing_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$' ||
            missing+=("$pkg")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "pexa: installing ${missing[*]}" >&2
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
    local build_dir=$1
    shift
    local werror=OFF
    if [ -n "${CI:-}" ]; then
        werror=ON
    fi
    cmake -S "$PEXA_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPEXA_WERROR="$werror" "$@" &&
        cmake --build "$build_dir"
}
