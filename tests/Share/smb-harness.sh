#!/usr/bin/env bash
# A real SMB share for the tests: Samba's smbd serving one folder on the loopback address of a
# throw-away guest, mounted twice by the guest kernel's own SMB client, once per simulated
# machine, each logged in as its own account of one group. This machine's kernel need not
# have an SMB client: the guest is Debian's kernel under qemu-system-x86, with no network
# device, the host's root read-only over 9p under a tmpfs that takes every write, so the
# guest runs the build's own programs and tests. The guest's half is smb-guest.sh.
#
#   smb-harness.sh run strict|uncached REGISTRY -- COMMAND [ARG]... [--and COMMAND [ARG]...]...
#       boots the guest once, sets the share up there, runs each COMMAND in turn with the
#       VARKEL_SHARE_* variables of share-harness.sh, powers the guest off and exits with the
#       first failing COMMAND's status (0 when all passed). "strict" mounts with
#       cache=strict,actimeo=0, "uncached" with cache=none,actimeo=0. Whatever the run leaves
#       is removed, also when it fails or is interrupted.
#   smb-harness.sh sweep REGISTRY
#       ends a guest that a run registered in REGISTRY and could not end itself.
#
# Exit status 77 when this machine cannot run it (no qemu-system-x86_64, no kernel image
# with its SMB client module, no static busybox or no smbd); the test runner reports that as
# skipped.
#
# Settings (environment):
#   VARKEL_SMB_ACCEL      tcg, kvm or auto (the default: kvm where the processor offers
#                         hardware virtualisation that /dev/kvm can use, tcg otherwise)
#   VARKEL_SMB_TIMEOUT    seconds the guest may run (default 1500, 5400 with
#                         VARKEL_SHARE_FULL=1); then it is ended and the run fails
#   VARKEL_SMB_SERVER     extra lines for the server's [global] section, to try a setting
#   VARKEL_SMB_LEASES     1: no "veto oplock files" for the lists (the server's default leases)
#   VARKEL_SMB_KERNEL     the kernel version to boot (default: the newest with an SMB client)
#   VARKEL_SMB_MONITOR    every so many seconds, the guest notes its waiting processes, the
#                         guards and the server's opens and locks in monitor.log
# The guest's console, its set-up log and monitor.log are kept in REGISTRY as last-*.log.
# Passed on to the commands in the guest: XDG_CONFIG_HOME, QT_QPA_PLATFORM, LANG and every
# VARKEL_*, GTEST_*, ASAN_*, UBSAN_* and LSAN_* variable.
set -uo pipefail

readonly SKIP=77
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly here

say() { echo "smb-harness: $*" >&2; }
skip() { say "skipped: $*"; exit "$SKIP"; }

# The kernel version to boot: the newest installed one whose modules hold the SMB client.
guest_kernel() {
  local image kver best=
  if [ -n "${VARKEL_SMB_KERNEL:-}" ]; then echo "$VARKEL_SMB_KERNEL"; return; fi
  for image in /boot/vmlinuz-*; do
    [ -r "$image" ] || continue
    kver=${image#/boot/vmlinuz-}
    [ -n "$(find "/lib/modules/$kver/kernel" -name 'cifs.ko*' -print -quit 2>/dev/null)" ] && best=$kver
  done
  echo "$best"
}

check_machine() {
  local tool
  for tool in qemu-system-x86_64 cpio gzip xz modprobe; do
    command -v "$tool" >/dev/null || skip "$tool is missing (package qemu-system-x86)"
  done
  [ -x /usr/sbin/smbd ] || skip "smbd is missing (package samba)"
  [ -x /sbin/mount.cifs ] || skip "mount.cifs is missing (package cifs-utils)"
  { [ -x /bin/busybox ] && ! LC_ALL=C readelf -l /bin/busybox 2>/dev/null | grep -q INTERP; } ||
    skip "no static busybox (package busybox-static)"
  kver=$(guest_kernel)
  [ -n "$kver" ] || skip "no kernel image with an SMB client (package linux-image-amd64)"
  [ -r "/boot/vmlinuz-$kver" ] || skip "/boot/vmlinuz-$kver cannot be read"
}

accelerator() {
  case ${VARKEL_SMB_ACCEL:-auto} in
  tcg) echo tcg ;;
  kvm) echo kvm ;;
  *)
    # A /dev/kvm without the processor's own virtualisation (a paravirtual one inside another
    # guest, say) cannot run a stock kernel: software emulation then.
    if [ -w /dev/kvm ] && grep -qwE 'vmx|svm' /proc/cpuinfo; then echo kvm; else echo tcg; fi
    ;;
  esac
}

# --- the guest's kernel and initramfs, made once per kernel version -----------------------

# The kernel as an uncompressed ELF with its PVH entry: QEMU starts it directly, with no
# firmware and no decompression inside the guest (which crawls under emulation).
make_vmlinux() {  # kernel version, output
  local image=/boot/vmlinuz-$1 offset
  offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$image" | head -1 | cut -d: -f1)
  [ -n "$offset" ] || { say "no xz stream in $image"; return 1; }
  # xz stops at the end of its stream and complains about what follows it: harmless.
  tail -c +$((offset + 1)) "$image" | xz -dc >"$2.part" 2>/dev/null
  [ "$(head -c 4 "$2.part" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || { say "$image holds no ELF kernel"; return 1; }
  mv "$2.part" "$2"
}

make_initrd() {  # kernel version, output
  local kver=$1 out=$2 tree module
  tree=$(mktemp -d) || return 1
  mkdir -p "$tree"/{bin,dev,proc,sys,modules}
  cp /bin/busybox "$tree/bin/busybox"
  cp "$here/smb-init" "$tree/init" && chmod 755 "$tree/init"
  for module in virtio_pci 9pnet_virtio 9p overlay; do
    modprobe -S "$kver" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
  done | awk '!seen[$0]++' | while read -r module; do
    cp "$module" "$tree/modules/" && basename "$module" >>"$tree/modules.order"
  done
  (cd "$tree" && find . | cpio -o -H newc --quiet | gzip -1) >"$out.part" && mv "$out.part" "$out"
  local status=$?
  rm -rf "$tree"
  return "$status"
}

prepare_boot() {  # registry, kernel version: prints the folder with vmlinux and initrd.gz
  local boot="$1/boot-$2"
  mkdir -p "$boot"
  # Made again when the init script changed.
  if [ ! -f "$boot/initrd.gz" ] || [ "$here/smb-init" -nt "$boot/initrd.gz" ]; then
    make_initrd "$2" "$boot/initrd.gz" || return 1
  fi
  [ -f "$boot/vmlinux" ] || make_vmlinux "$2" "$boot/vmlinux" || return 1
  echo "$boot"
}

# --- tear-down ----------------------------------------------------------------------------

start_time() { [ -r "/proc/$1/stat" ] && sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f20; }

end_guest() {  # state folder: the guest's QEMU, when it is still the process this run started
  local pid started
  [ -f "$1/qemu.pid" ] || return 0
  read -r pid started <"$1/qemu.pid"
  [ -n "$started" ] && [ "$(start_time "$pid")" = "$started" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
}

tear_down() {  # state folder, registry
  local state=$1 registry=$2
  [ -n "$state" ] && [ -d "$state" ] || return 0
  [ -n "${tail_pid:-}" ] && kill "$tail_pid" 2>/dev/null
  end_guest "$state"
  rm -rf --one-file-system "$state"
  rm -f "$registry/$(basename "$state")"
}

sweep() {  # registry
  local registry=$1 entry
  [ -d "$registry" ] || return 0
  for entry in "$registry"/varkel-smb.*; do
    [ -f "$entry" ] || continue
    say "ending a guest left behind: $(cat "$entry")"
    tear_down "$(cat "$entry")" "$registry"
  done
}

# --- a run --------------------------------------------------------------------------------

# The job for the guest: the mount mode, the commands (one bash array each) and the variables.
write_job() {  # state folder, cache mode, commands...
  local job=$1/xfer/job.sh cache=$2 name
  shift 2
  {
    printf 'cache=%q\n' "$cache"
    printf 'workdir=%q\n' "$PWD"
    printf 'server_extra=%q\n' "${VARKEL_SMB_SERVER:-}"
    printf 'commands=()\n'
    local words=()
    for word in "$@" --and; do
      if [ "$word" = --and ]; then
        [ ${#words[@]} -gt 0 ] && printf 'commands+=(%q)\n' "$(printf '%q ' "${words[@]}")"
        words=()
      else
        words+=("$word")
      fi
    done
    for name in $(compgen -e); do
      case $name in
      XDG_CONFIG_HOME | QT_QPA_PLATFORM | LANG | VARKEL_* | GTEST_* | ASAN_* | UBSAN_* | LSAN_*)
        printf 'export %s=%q\n' "$name" "${!name}" ;;
      esac
    done
  } >"$job"
}

run() {  # cache mode, registry, command...
  local cache=$1 registry=$2
  shift 2
  [ "${1:-}" = -- ] && shift
  case $cache in strict | uncached) ;; *) say "unknown cache mode $cache"; exit 2 ;; esac
  [ $# -gt 0 ] || { say "no command to run"; exit 2; }
  check_machine
  mkdir -p "$registry"
  registry=$(cd "$registry" && pwd)
  sweep "$registry"
  local boot
  boot=$(prepare_boot "$registry" "$kver") || { say "could not prepare the guest's kernel"; exit 1; }

  state=$(mktemp -d /tmp/varkel-smb.XXXXXX) || exit 1
  echo "$state" >"$registry/$(basename "$state")"
  trap 'tear_down "$state" "$registry"' EXIT
  trap 'exit 130' INT TERM HUP
  mkdir -p "$state/xfer"
  chmod 777 "$state/xfer"
  write_job "$state" "$cache" "$@"
  : >"$state/xfer/output.log"

  local accel limit=${VARKEL_SMB_TIMEOUT:-1500} started=$SECONDS
  [ -z "${VARKEL_SMB_TIMEOUT:-}" ] && [ "${VARKEL_SHARE_FULL:-}" = 1 ] && limit=5400
  accel=$(accelerator)
  local accel_options=(-accel tcg,thread=multi,tb-size=256 -cpu max)
  [ "$accel" = kvm ] && accel_options=(-accel kvm -cpu host)
  say "booting Debian's kernel $kver ($accel) for an SMB share ($cache)"
  qemu-system-x86_64 "${accel_options[@]}" -smp 2 -m 2560 \
    -nodefaults -no-user-config -nic none -display none -monitor none -no-reboot \
    -serial "file:$state/console.log" \
    -kernel "$boot/vmlinux" -initrd "$boot/initrd.gz" \
    -append "console=ttyS0 loglevel=4 panic=-1 rdinit=/init guest=$here/smb-guest.sh" \
    -fsdev local,id=root,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=root,mount_tag=hostroot \
    -fsdev "local,id=xfer,path=$state/xfer,security_model=none" \
    -device virtio-9p-pci,fsdev=xfer,mount_tag=xfer &
  local qemu=$!
  echo "$qemu $(start_time "$qemu")" >"$state/qemu.pid"
  # What the commands print, as they print it.
  tail -n +1 -F "$state/xfer/output.log" 2>/dev/null &
  tail_pid=$!
  while kill -0 "$qemu" 2>/dev/null; do
    if ((SECONDS - started > limit)); then
      say "the guest ran longer than $limit s: ended"
      end_guest "$state"
      break
    fi
    sleep 1
  done
  wait "$qemu" 2>/dev/null
  sleep 0.5
  kill "$tail_pid" 2>/dev/null
  tail_pid=
  [ -f "$state/xfer/times" ] && say "guest times (s since boot): $(tr '\n' ' ' <"$state/xfer/times")"
  # What the next look at a failure needs, kept beside the registry until the next run.
  local kept
  for kept in console.log xfer/setup.log xfer/monitor.log; do
    [ -f "$state/$kept" ] && cp "$state/$kept" "$registry/last-$(basename "$kept")"
  done
  say "guest ran $((SECONDS - started)) s"
  if [ ! -f "$state/xfer/status" ]; then
    say "the guest ended without a result; its console:"
    tail -40 "$state/console.log" >&2
    exit 1
  fi
  local status
  status=$(cat "$state/xfer/status")
  [ "$status" = "$SKIP" ] && { say "the share could not be set up in the guest"; tail -20 "$state/xfer/setup.log" >&2; status=1; }
  exit "$status"
}

case ${1:-} in
run) shift; [ $# -ge 2 ] || { say "usage: $0 run strict|uncached REGISTRY -- COMMAND..."; exit 2; }; run "$@" ;;
sweep) [ $# -eq 2 ] || { say "usage: $0 sweep REGISTRY"; exit 2; }; sweep "$2" ;;
*) say "usage: $0 run strict|uncached REGISTRY -- COMMAND... | sweep REGISTRY"; exit 2 ;;
esac
