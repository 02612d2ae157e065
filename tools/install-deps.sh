#!/bin/sh
# Installs the Debian packages that building, running and testing the shell need,
# asking apt only for what is missing so a ready machine starts at once.
set -eu

packages="
build-essential cmake pkg-config clang clang-format libclang-rt-14-dev
libgtk-3-dev libwebkit2gtk-4.1-dev
libsoup-3.0-dev glib-networking nlohmann-json3-dev libsodium-dev libarchive-dev
libidn2-dev libunistring-dev libicu-dev libpng-dev libplist-dev
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth x11-utils dbus dbus-x11 minisign openssl ca-certificates python3
iproute2 util-linux procps xdg-utils curl
"

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
        "install ok installed") ;;
        *) missing="$missing $package" ;;
    esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
echo "installing:$missing"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
