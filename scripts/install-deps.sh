#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # libraries the programs link or load
  libsqlite3-dev libtag1-dev libfreeimage-dev libjansson-dev
  libavformat-dev libavcodec-dev libavutil-dev libavdevice-dev libavfilter-dev
  libboost-dev libcurl4-openssl-dev libpugixml-dev libpcre2-dev zlib1g-dev
  libsystemd-dev qt6-base-dev libssl-dev
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # tools and peers the tests and benchmarks drive
  ffmpeg dvdauthor lsdvd imagemagick libimage-exiftool-perl python3-mutagen sox
  mkvtoolnix gupnp-tools gmediarender rygel curl wrk nginx-light iproute2 xvfb
  # the desktop program on Wayland, the links it opens, and its screenshots under Xvfb
  qt6-wayland xdg-utils xauth x11-utils fonts-dejavu-core
  # a player that plays served resources from a start time (run as an unprivileged user)
  vlc-bin vlc-plugin-base
  # the DLNA profile checker and the GStreamer parts it needs for AC-3, MP3 and program streams
  gupnp-dlna-tools gstreamer1.0-libav gstreamer1.0-plugins-ugly gstreamer1.0-plugins-base-apps
  locales sqlite3 hyperfine minidlna gerbera nftables util-linux systemd
  # an independent UPnP control point that walks the server's tree
  python3-gi gir1.2-gupnp-1.6
  # a real browser that loads the web interface's pages
  chromium-headless-shell
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Packages with daemons (nginx, minidlna, gerbera, gmediarender) must not start on
  # the host: a media server started here would announce itself on the host's network.
  added_policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod 755 /usr/sbin/policy-rc.d
    added_policy=1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/tmp/tesmarin-apt.log 2>&1; then
    $sudo apt-get update -q >>/tmp/tesmarin-apt.log 2>&1
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >>/tmp/tesmarin-apt.log 2>&1 \
      || { tail -n 40 /tmp/tesmarin-apt.log; exit 1; }
  fi
  if [ -n "$added_policy" ]; then $sudo rm -f /usr/sbin/policy-rc.d; fi
  # Installed daemons stay disabled; tests start their own copies inside namespaces.
  for svc in nginx minidlna gerbera gmediarender; do
    if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
      $sudo systemctl disable --now "$svc" >/dev/null 2>&1 || true
    fi
  done
fi

# The formatting tests need a German locale beside the C one.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
