#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the show need, only those missing.
# Usage: scripts/install-deps.sh [run|deb|test]
#   run: the build; deb: also what builds the Debian package; test: also the end-to-end tools
set -euo pipefail
mode=${1:-test}
case "$mode" in
  run | deb | test) ;;
  *) echo "usage: $0 [run|deb|test]" >&2; exit 2 ;;
esac
# python3 runs the layer check, which a default configure (BUILD_TESTING on) sets up.
# libpam0g-dev: the lock's guard checks the login password through PAM.
# qt6-image-formats-plugins: WebP, TIFF and more for the show of the user's own photos.
# libjpeg62-turbo-dev: photos decoded by libjpeg-turbo at the size they are shown.
pkgs=(cmake g++ make pkg-config qt6-base-dev libxcb1-dev libssl-dev libpam0g-dev python3
      libjpeg62-turbo-dev
      qt6-image-formats-plugins)
# The lock's guard: plain xcb with its extensions and the keymap library.
pkgs+=(libxcb-randr0-dev libxcb-shm0-dev libxcb-shape0-dev libxcb-composite0-dev libxcb-xkb-dev
       libxkbcommon-x11-dev)
# The lock tests' other client, which types through XTEST, and the show tests' probe of the
# pointer on the display.
pkgs+=(libxcb-xtest0-dev libxcb-xfixes0-dev)
# Its Wayland side: libwayland-client, the scanner and the protocols it generates code from.
pkgs+=(libwayland-dev wayland-protocols libxkbcommon-dev)
# The guard's notice on the cover (one font, drawn by FreeType) and logind's Unlock (sd-bus).
pkgs+=(libfreetype-dev fonts-dejavu-core libsystemd-dev)
# Qt's Wayland platform, for the program's windows on a Wayland desktop without Xwayland.
pkgs+=(qt6-wayland)
if [ "$mode" = deb ] || [ "$mode" = test ]; then
  # CPack's dependency list comes from dpkg-shlibdeps, which finds the programs with file.
  pkgs+=(dpkg-dev file)
fi
if [ "$mode" = test ]; then
  # A private X server driven by real keys and pointer, screenshots, and the idle daemons and
  # the X screen saver that the desktop tests start the show from; lintian checks the package.
  pkgs+=(xvfb xdotool x11-utils x11-xserver-utils imagemagick xauth openssl util-linux
         xss-lock xautolock swayidle sway xwayland xscreensaver man-db desktop-file-utils
         lintian libimage-exiftool-perl)
  # An X server whose screen changes size at run time, for the lock's screen tests.
  pkgs+=(xserver-xorg-core xserver-xorg-video-dummy)
  # Wayland compositors for the lock's Wayland tests (sway offers the input inhibitor, weston
  # no lock at all), keys through a virtual keyboard, screenshots.
  pkgs+=(weston wtype grim)
  # A private system bus and a stand-in logind for the lock's logind tests.
  pkgs+=(dbus-daemon python3-dbus)
  # The fuzz targets: clang 16 (the first of Debian 12's with std::source_location) with
  # libFuzzer and its sanitizer runtimes (GCC's come with g++).
  pkgs+=(clang-16 libclang-rt-16-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Compositors refuse to run as root: tests run as root start them as this unprivileged user.
if [ "$mode" = test ] && [ "$(id -u)" -eq 0 ] && ! id -u pelorix-e2e >/dev/null 2>&1; then
  useradd --system --no-create-home --shell /usr/sbin/nologin --user-group pelorix-e2e
fi
