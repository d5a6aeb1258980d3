#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only those
# that are missing, so that a second run costs a second. fuzz/run.sh needs
# nothing more: its clang, libFuzzer and sanitizer runtimes are among them.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  # The sanitizer trees are compiled with clang, in less than half the
  # processor time gcc takes for them; the release tree with gcc.
  clang libclang-rt-dev
  # A compiler cache: what one build compiled, a later build of the same
  # sources finds again, in any clone of the tree.
  ccache
  qt6-base-dev qt6-image-formats-plugins libgl-dev libxcb1-dev qt6-webengine-dev qt6-declarative-dev
  zlib1g-dev libpng-dev libdeflate-dev libxml2-dev libgif-dev libjpeg62-turbo-dev libtiff-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick python3 dbus-daemon at-spi2-core
  # Photos with an EXIF orientation are made for the tests by an EXIF writer.
  libimage-exiftool-perl
  # The side-by-side measuring tools drive the pointer and keys themselves.
  libxcb-xtest0-dev
  # Screens as users have them: a window manager (frames, placement), a
  # scale setting (xrdb sets Xft.dpi).
  openbox x11-xserver-utils
  # A Wayland desktop: a compositor with a headless screen, XWayland beside
  # it, screen grabs from the compositor, and the client library the tests'
  # virtual pointer is built with.
  sway xwayland grim libwayland-dev
  # The toolkit on Wayland itself, where a compositor runs no X server, and
  # keys for it through the compositor's virtual keyboard.
  qt6-wayland wtype
  # Mesa's OpenGL drivers, as on any desktop: the web engine then sets up
  # OpenGL on them, and the end-to-end tests run as users' machines do.
  libgl1-mesa-dri libglx-mesa0
  # The checker of the installed desktop entry; a nested X server for a
  # desktop of two monitors side by side.
  desktop-file-utils xserver-xephyr
  fonts-dejavu-core
  libssl-dev openssl libboost-dev nettle-dev iproute2
  nginx squid dante-server
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
