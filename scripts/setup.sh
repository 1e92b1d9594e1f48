#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the peer checks need.
# The one place that installs; safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-image-formats-plugins qt6-translations-l10n libgl1-mesa-dev
  libproj-dev proj-data proj-bin libexiv2-dev exiv2 libsane-dev libsane1 sane-utils
  xvfb xauth xdg-utils poppler-utils unrtf fonts-dejavu-core
  clang libclang-rt-14-dev clang-format
  python3 python3-dbf python3-dbfread libdbd-xbase-perl pgdbf gdal-bin dbview libxml2-utils gpsbabel python3-gpxpy
  tango-icon-theme
  xdotool imagemagick libx11-dev libsm-dev libice-dev x11-utils openbox
  dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
