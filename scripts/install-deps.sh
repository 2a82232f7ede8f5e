#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when they are missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev openssl
          qt6-base-dev qt6-qpa-plugins libgl-dev openssh-server openssh-client sshfs fuse3
          # the package: dpkg-shlibdeps (dpkg-dev, file), its checks, man page rendering
          dpkg-dev file lintian desktop-file-utils appstream groff-base)

packages+=(clang libclang-rt-14-dev)  # the fuzz targets (scripts/fuzz.sh)
packages+=(clang-format)  # the layout check (scripts/check-format.sh)
# The tests' SMB share (tests/Share/smb-harness.sh): a guest kernel with its SMB client, the
# emulator that boots it, the server, the client's mount helper, the guest's first shell.
packages+=(qemu-system-x86 linux-image-amd64 samba cifs-utils busybox-static)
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
