#!/usr/bin/env bash
# Installs the Debian packages that Quillmap needs to build, run and test (idempotent).
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config
      qt6-base-dev libgl-dev zlib1g-dev libssl-dev libpcre2-dev libzip-dev
      libicu-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
      libcups2-dev libpoppler-cpp-dev libuchardet-dev libphonenumber-dev poppler-utils fonts-liberation2 fonts-urw-base35 qt6-translations-l10n)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
