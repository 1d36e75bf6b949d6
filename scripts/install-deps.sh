#!/usr/bin/env bash
# Installs the Debian packages Vedu needs to build, run and test, when they are
# missing. Usage: scripts/install-deps.sh [run|test]
#   run   what building and starting the program needs (default)
#   test  also the test, benchmark and fuzzing tools
set -euo pipefail

what=${1:-run}

packages=(
  g++ cmake make pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-qpa-plugins
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0
  fonts-dejavu-core
  zlib1g-dev libeigen3-dev
)
if [ "$what" = test ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    clang libclang-rt-14-dev
    python3
    desktop-file-utils dpkg-dev
    ghostscript
    parallel
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  apt=(sudo apt-get)
else
  cat >&2 <<MSG
These Debian packages are missing and this user cannot install them
(not root, and no password-less sudo):

  ${missing[*]}

Ask an administrator to run:

  sudo apt-get update && sudo apt-get install -y ${missing[*]}

then run this command again.
MSG
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
