#!/usr/bin/env bash
# Installs, through Debian's package manager, whatever Kelvaro needs to build, run and be
# tested, and does nothing when everything is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libfontconfig-dev
  # GIO's GSettings, where GNOME keeps the region the clock's time format follows
  libglib2.0-dev
  # fonts the window asks for: Liberation Serif stands in for Times New Roman, DejaVu Sans
  # Condensed for MS Sans Serif
  fonts-liberation fonts-dejavu-core
  # Qt's own texts (the colour chooser's, the error box's button) in the user's language
  qt6-translations-l10n
  # running under a test desktop
  xvfb openbox metacity dbus-daemon wmctrl xdotool xclip x11-utils imagemagick locales-all python3
  # xrandr, which sets the two monitors of the screen cases
  x11-xserver-utils
  # the GNOME and KDE window managers, KWin with the Breeze frames KDE users see
  mutter kwin-x11 kwin-style-breeze
  # desktop integration checks and packaging
  desktop-file-utils appstream dpkg-dev file
  # accessibility tree and Wayland start-up checks
  dbus-x11 at-spi2-core python3-pyatspi qt6-wayland weston
  # the screen reader a blind user hears the window through, speaking with espeak-ng
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  # the clock against a wall clock running a hundred times fast, and GNOME's region setting
  # (dconf's service and tools, and the schema that holds the region) on a test session bus
  faketime dconf-service dconf-cli dconf-gsettings-backend gsettings-desktop-schemas
  # sanitizer runtime for clang builds
  libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
