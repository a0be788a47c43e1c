#!/usr/bin/env bash
# The one list of Debian packages the project needs. Installs whatever is
# missing; quick when everything is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format python3
  clang-14 libclang-rt-14-dev mold
  # the compiler's cache: a run of the suite after another compiles only what changed
  ccache
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
  # X key events and clicks for bench/editor_keys.sh and the keys' tests, and
  # the keyboard layouts those tests set
  xdotool x11-xkb-utils xkb-data
  # the general tile-map editor bench/page_zoomed_out.sh pages beside the editor
  tiled
  # the window managers the window tests run under, and xprop to see when one runs
  openbox xfwm4 icewm fluxbox i3-wm x11-utils
  # toolkit
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-image-formats-plugins
  # the toolkit's Wayland platform (QT_QPA_PLATFORM=wayland), and the headless
  # compositor with its screenshot client that the Wayland test runs under
  qt6-wayland weston
  # X window-manager hints the toolkit does not update on a shown window
  libxcb1-dev
  # the toolkit's main loop, which the wait for the next tick joins
  libglib2.0-dev
  libpoppler-qt6-dev libstb-dev libmagick++-6.q16-dev
  # the desktop's file manager over D-Bus (QtDBus is in qt6-base-dev); the tests' private bus
  libqt6dbus6 dbus-daemon
  # the accessibility bus a screen reader reads the windows through, and the
  # reader the accessibility tests run
  at-spi2-core python3-pyatspi
  # engine dependencies
  libpng-dev libvorbis-dev libogg-dev libopenal-dev
  libglew-dev libgl-dev libfreetype-dev libglm-dev
  libespeak-ng-dev
  fonts-dejavu-core
  # the installed editor: its icon rendered at each size, the desktop's
  # validators of its entry and description, and the Debian package's tools
  librsvg2-bin desktop-file-utils appstream dpkg-dev fakeroot lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
