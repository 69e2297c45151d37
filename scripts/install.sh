#!/usr/bin/env bash
# Builds the release tree and installs Quillmap for the desktop: the program (with the sample file,
# the lists, the readme, the help viewer and its pages beside it), its menu entry, its icon and the
# file types ".qlmap" and ".qvb", so that a double click in the file manager opens the file in
# Quillmap (in the running program when there is one). It ends by writing the installation log
# INSTALL1.LOG beside the program.
#     scripts/install.sh [PREFIX]        default PREFIX: /usr/local (needs root or sudo)
#     scripts/install.sh ~/.local        for the current user only
# DESTDIR puts the files below a staging folder (packaging); the desktop databases are then left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-/usr/local}
dest=${DESTDIR:-}

"$root/scripts/deps.sh"
. "$root/scripts/automoc_stamps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQLM_BUILD_TESTS=OFF -DQLM_BUILD_BENCH=OFF >/dev/null
refresh_automoc_stamps "$root/build/release"
cmake --build "$root/build/release" --target quillmap qlmstart qlm_sample_file qlm_letter_templates

sudo=""
if [ -z "$dest" ] && [ "$(id -u)" -ne 0 ]; then
  mkdir -p "$prefix" 2>/dev/null || true
  [ -w "$prefix" ] || sudo="sudo"
fi
run() { $sudo "$@"; }

libdir="$dest$prefix/lib/quillmap"
share="$dest$prefix/share"
run install -d "$libdir" "$dest$prefix/bin" "$share/applications" "$share/mime/packages" \
    "$share/icons/hicolor/scalable/apps" "$share/icons/hicolor/256x256/apps"
run install -m 755 "$root/build/release/quillmap" "$libdir/quillmap"
run install -m 755 "$root/build/release/qlmstart" "$libdir/qlmstart"
if [ -f "$root/build/release/Beispiel.qlmap" ]; then
  run install -m 644 "$root/build/release/Beispiel.qlmap" "$libdir/Beispiel.qlmap"
fi
for letter in Privatbrief.ott Privatbrief_2.ott; do
  run install -m 644 "$root/build/release/$letter" "$libdir/$letter"
done
# What the program opens beside itself: the lists of the address window's aids, the readme of
# "Letzte Informationen", the help viewer and its pages.
for list in Vornamen.txt plz-d.txt plz-a.txt plz-b.txt plz-ch.txt LIESMICH.TXT; do
  run install -m 644 "$root/build/release/$list" "$libdir/$list"
done
run install -m 755 "$root/build/release/leafdock" "$libdir/leafdock"
run install -d "$libdir/quillmap.cHelp"
for page in "$root"/build/release/quillmap.cHelp/*; do
  [ -f "$page" ] && run install -m 644 "$page" "$libdir/quillmap.cHelp/"
done
run install -m 644 "$root/resources/README.md" "$libdir/LISTEN-LIZENZEN.md"
# bin/ holds only a starter: the program finds its sample file beside its real path, and qlmstart
# sets the allocator's large pages before the program loads its libraries (started bare, it would
# start itself once more for them).
starter=$(mktemp)
printf '#!/bin/sh\nexec "%s/lib/quillmap/qlmstart" "%s/lib/quillmap/quillmap" "$@"\n' "$prefix" "$prefix" >"$starter"
run rm -f "$dest$prefix/bin/quillmap"
run install -m 755 "$starter" "$dest$prefix/bin/quillmap"
rm -f "$starter"
run install -m 644 "$root/resources/desktop/quillmap.desktop" "$share/applications/quillmap.desktop"
run install -m 644 "$root/resources/desktop/quillmap-mime.xml" "$share/mime/packages/quillmap.xml"
run install -m 644 "$root/resources/desktop/quillmap.svg" "$share/icons/hicolor/scalable/apps/quillmap.svg"
run install -m 644 "$root/resources/desktop/quillmap-256.png" "$share/icons/hicolor/256x256/apps/quillmap.png"

if [ -z "$dest" ]; then
  command -v update-mime-database >/dev/null && run update-mime-database "$share/mime" || true
  command -v update-desktop-database >/dev/null && run update-desktop-database -q "$share/applications" || true
  command -v gtk-update-icon-cache >/dev/null && run gtk-update-icon-cache -q -t "$share/icons/hicolor" || true
fi
# The installation log that "Hilfe" -> "Installations-Log" shows, beside the program.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{
  echo "Quillmap - Installations-Log"
  echo "Installiert am: $(date '+%d.%m.%Y %H:%M:%S')"
  echo "Installiert von: $(id -un)"
  echo "Zielordner: $prefix"
  echo "Quellordner: $root"
  echo
  echo "Installierte Dateien:"
  (cd "$dest$prefix" && find bin/quillmap lib/quillmap share/applications/quillmap.desktop \
        share/mime/packages/quillmap.xml share/icons/hicolor/scalable/apps/quillmap.svg \
        share/icons/hicolor/256x256/apps/quillmap.png ! -type d 2>/dev/null || true) | sort | sed 's/^/  /'
  echo "  lib/quillmap/INSTALL1.LOG"
} >"$log"
run install -m 644 "$log" "$libdir/INSTALL1.LOG"
echo "Quillmap ist installiert: $prefix/bin/quillmap"
