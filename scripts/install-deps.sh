#!/usr/bin/env bash
# Installs the Debian packages that one use of the checkout needs, when they are missing:
#   scripts/install-deps.sh run     building the programs and running them (./run.sh)
#   scripts/install-deps.sh test    that, and what the tests and checks need (./test.sh); the
#                                   default
#   scripts/install-deps.sh --list run|test    prints the set's packages, installs nothing
# The run set is kept to what a desktop that only builds and runs the programs needs: the test
# set brings an SSH server, FUSE clients, an emulator and a file server for the share's tests,
# and on a desktop installing the SSH server starts one.
set -euo pipefail

run_packages=(g++ cmake ninja-build
              # Qt 6 Widgets (its OpenGL headers, which Qt's CMake files look for) and its
              # platform plugins: a window on the desktop, offscreen for the headless demonstration
              qt6-base-dev libgl-dev qt6-qpa-plugins
              # digests and key derivation of the document seals
              pkg-config libsodium-dev)

test_packages=("${run_packages[@]}" libgtest-dev libgmock-dev libbenchmark-dev openssl
               # the tests' SFTP share (tests/Share/share-harness.sh)
               openssh-server openssh-client sshfs fuse3
               # the package: dpkg-shlibdeps (dpkg-dev, file), its checks, man page rendering
               dpkg-dev file lintian desktop-file-utils appstream groff-base)
test_packages+=(clang libclang-rt-14-dev)  # the fuzz targets (scripts/fuzz.sh)
test_packages+=(clang-format)  # the layout check (scripts/check-format.sh)
# The tests' SMB share (tests/Share/smb-harness.sh): a guest kernel with its SMB client, the
# emulator that boots it, the server, the client's mount helper, the guest's first shell.
test_packages+=(qemu-system-x86 linux-image-amd64 samba cifs-utils busybox-static)

list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [--list] [run|test]" >&2; exit 2 ;;
esac
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  # INITRD=No: the kernel image is only booted by the tests, with an initramfs of their own,
  # so the host's initramfs tools need not build one for it (about a minute).
  "${sudo_cmd[@]}" env INITRD=No DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
