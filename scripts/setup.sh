#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Harvo need.
# Installs only what is missing, so it is safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git clang-format
    juce-modules-source nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libjack-jackd2-dev jackd2
    libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    xvfb xauth fonts-dejavu-core
    # The real-window tests: clicks and keys, screenshots, a window manager, X window tools,
    # and the display's modes (scripts/ui-cpu.sh).
    xdotool imagemagick openbox x11-utils x11-xserver-utils
    # The desktops the window's fit is tried on: more window managers, two of them with a panel,
    # and a settings daemon that publishes the display's scale (XSETTINGS).
    xfwm4 metacity icewm fluxbox xsettingsd
    # The desktop's own file chooser, driven with keys as a musician would.
    zenity
    # PipeWire's JACK, the sound server of Debian's desktops: the tests start it headless, with a
    # session manager on a D-Bus session of their own.
    pipewire pipewire-bin pipewire-jack wireplumber dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
