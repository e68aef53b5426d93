#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  # libraries the programs link or load
  libsqlite3-dev libtag1-dev libfreeimage-dev libjansson-dev
  libavformat-dev libavcodec-dev libavutil-dev libavdevice-dev libavfilter-dev
  libboost-dev libcurl4-openssl-dev libpugixml-dev libpcre2-dev zlib1g-dev
  libsystemd-dev qt6-base-dev libssl-dev libfontconfig-dev
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # tools and peers the tests and benchmarks drive
  ffmpeg dvdauthor lsdvd imagemagick libimage-exiftool-perl python3-mutagen sox
  mkvtoolnix gupnp-tools gmediarender rygel curl wrk nginx-light iproute2 xvfb xdotool dbus-daemon
  # what gmediarender fetches and decodes with (it only recommends them)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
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
  # the checker of the start-up entry the options write, and the administrator prompt of the service verbs
  desktop-file-utils pkexec
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# One query for the whole list: a query per package took seconds at every start of
# the run scripts, when nothing is missing.
declare -A present=()
while read -r name state; do
  if [ "$state" = "install ok installed" ]; then present["${name%%:*}"]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" nginx-common 2>/dev/null || true)
was_installed() { [ -n "${present[$1]:-}" ]; }

missing=()
for p in "${packages[@]}"; do
  was_installed "$p" || missing+=("$p")
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# The daemons among the packages, by the package that ships each one's unit: a
# service whose package was already there is the user's own, and stays as it is.
daemons=(nginx:nginx-common minidlna:minidlna gerbera:gerbera gmediarender:gmediarender)
ours=()
for entry in "${daemons[@]}"; do
  was_installed "${entry#*:}" || ours+=("$entry")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Packages with daemons (nginx, minidlna, gerbera, gmediarender) must not start on
  # the host: a media server started here would announce itself on the host's network.
  added_policy=""
  apt_log=$(mktemp "${TMPDIR:-/tmp}/tesmarin-apt.XXXXXX")
  # The policy file blocks every daemon start on the machine: it goes also when apt fails.
  trap '[ -z "$added_policy" ] || $sudo rm -f /usr/sbin/policy-rc.d' EXIT
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    added_policy=1
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod 755 /usr/sbin/policy-rc.d
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >"$apt_log" 2>&1; then
    $sudo apt-get update -q >>"$apt_log" 2>&1 || true
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >>"$apt_log" 2>&1 \
      || { tail -n 40 "$apt_log"; echo "The whole log: $apt_log"; exit 1; }
  fi
  rm -f "$apt_log"
  if [ -n "$added_policy" ]; then $sudo rm -f /usr/sbin/policy-rc.d; added_policy=""; fi
  # The daemons this run installed stay disabled; tests start their own copies inside namespaces.
  if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
    for entry in ${ours[@]+"${ours[@]}"}; do
      if installed "${entry#*:}"; then $sudo systemctl disable --now "${entry%%:*}" >/dev/null 2>&1 || true; fi
    done
  fi
fi

# The formatting tests need a German locale beside the C one.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
