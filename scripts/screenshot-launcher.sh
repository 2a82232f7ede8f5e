#!/usr/bin/env bash
# Draws the launcher offscreen on a small sample installation and saves, in docs/screenshots/:
#   launcher.png                    its window
#   launcher-no-applications.png    what a first start says when apps.dat is not written yet
#   launcher-no-key.png             ... when key.dat is not
#   launcher-no-network-path.png    ... when its working folder has no network.dat
#   scripts/screenshot-launcher.sh [BIN]   (default: build/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/bin}")
out=$(pwd)/docs/screenshots
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$out"

# A fresh sample installation: drive N: on a scratch share with key, applications and documents.
install() {
  rm -rf "${scratch:?}"/*
  mkdir -p "$scratch/config/varkel" "$scratch/share/Docs" "$scratch/user"
  printf 'N: %s\n' "$scratch/share" > "$scratch/config/varkel/drives"
  printf 'N:\\\r\n' > "$scratch/user/network.dat"
  printf '4711815162342\r\n' > "$scratch/share/key.dat"
  printf 'Editor:C:\\usr\\bin\\mousepad\r\nConsole:C:\\usr\\bin\\xterm -e nano\r\nOpen:C:\\usr\\bin\\xdg-open\r\n' \
    > "$scratch/share/apps.dat"
  for f in budget-2024.xls minutes.doc offer.txt; do printf 'sample' > "$scratch/share/Docs/$f"; done
}
shot() {  # ARGS of vrkwin-screenshot
  (cd "$scratch/user" && XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen \
    "$bin/vrkwin-screenshot" "$@" 2>/dev/null)
}

install
shot "$out/launcher.png" 'N:\Docs'
echo "saved $out/launcher.png"
for missing in apps.dat key.dat network.dat; do
  install
  case $missing in
    apps.dat) rm "$scratch/share/apps.dat"; name=launcher-no-applications ;;
    key.dat) rm "$scratch/share/key.dat"; name=launcher-no-key ;;
    network.dat) rm "$scratch/user/network.dat"; name=launcher-no-network-path ;;
  esac
  shot --message "$out/$name.png"
  echo "saved $out/$name.png"
done
