#!/bin/sh
# Proves the Debian package: builds it, installs it with its dependencies where nothing else is
# installed (a fresh Debian 12 chroot made with debootstrap), checks that the launcher, icon,
# description and manual page are in place and that "vantorel --version" runs. Where no chroot
# can be made, it does the same on this machine and removes the package afterwards.
set -eu
cd "$(dirname "$0")/.."
make package >/dev/null
deb=$(ls build/package/vantorel_*_*.deb | head -n 1)
version=$(sed -n 's/^project(Vantorel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The SMB worker links the SMB client library: the package must bring it.
dpkg-deb -f "$deb" Depends | grep -q '\blibsmbclient\b' ||
    { echo "the package does not depend on libsmbclient"; exit 1; }
# The history's SQLite driver is loaded at run time: the package must bring it too.
dpkg-deb -f "$deb" Depends | grep -q '\blibqt6sql6-sqlite\b' ||
    { echo "the package does not depend on libqt6sql6-sqlite"; exit 1; }
desktop-file-validate data/org.quillmarsh.Vantorel.desktop
appstreamcli validate --no-net build/package/data/org.quillmarsh.Vantorel.metainfo.xml >/dev/null

check_installed() { # root folder
    for file in usr/bin/vantorel usr/libexec/vantorel/vantorel-smb-worker usr/share/applications/org.quillmarsh.Vantorel.desktop \
        usr/share/icons/hicolor/scalable/apps/org.quillmarsh.Vantorel.svg \
        usr/share/icons/hicolor/48x48/apps/org.quillmarsh.Vantorel.png \
        usr/share/metainfo/org.quillmarsh.Vantorel.metainfo.xml usr/share/man/man1/vantorel.1 \
        usr/lib/systemd/user/vantorel-metrics.service usr/share/doc/vantorel/vantorel-dashboard.json; do
        [ -e "$1/$file" ] || { echo "missing after install: /$file"; exit 1; }
    done
}

check_version() { # the output of vantorel --version
    [ "$1" = "Vantorel $version" ] || { echo "vantorel --version printed '$1'"; exit 1; }
}

root=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-chroot.XXXXXX")
cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

if [ "$(id -u)" = 0 ] && { command -v debootstrap >/dev/null || apt-get install -y -q debootstrap >/dev/null; } &&
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.log" 2>&1; then
    rm -f "$root.log"
    mount -t proc proc "$root/proc"
    cp "$deb" "$root/tmp/"
    chroot "$root" apt-get update -q >/dev/null
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" >/dev/null
    check_installed "$root"
    check_version "$(chroot "$root" vantorel --version)"
    echo "package checked in a fresh Debian 12 chroot: $(basename "$deb")"
    exit 0
fi
rm -f "$root.log"

echo "no chroot could be made; checking the package on this machine"
sudo_if_needed() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
if dpkg-query -W -f='${Status}' vantorel 2>/dev/null | grep -q "install ok installed"; then
    echo "vantorel is already installed here; not touching it"
    exit 1
fi
sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb" >/dev/null
status=0
(check_installed "" && check_version "$(/usr/bin/vantorel --version)") || status=1
sudo_if_needed apt-get remove --purge -y -q vantorel >/dev/null
[ $status = 0 ] && echo "package checked on this machine and removed: $(basename "$deb")"
exit $status
