#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build, the tests and the
# application need, skipping what is already there: a prepared machine pays nothing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  libgl1-mesa-dev libgl1-mesa-dri libglu1-mesa-dev libglew-dev freeglut3-dev libx11-dev
  libegl-dev libegl1 libegl-mesa0
  libfftw3-dev
  libhwy-dev
  xvfb xauth
  libtiff-dev libpng-dev nlohmann-json3-dev libcli11-dev zlib1g-dev libtinyxml2-dev
  libopenmpi-dev openmpi-bin
  clang libclang-rt-14-dev clang-format
  pybind11-dev python3-dev python3-venv python3-numpy python3-pytest python3-tqdm python3-matplotlib
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has no package lists yet; one update is enough for every later run.
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
