#!/bin/bash
# The SMB test guest's own half of smb-harness.sh, run as its first process: makes the share
# (accounts vrkshare1 and vrkshare2 of group vrkshare, a folder on ext4 served by smbd on the
# loopback address with a private configuration, mounted twice by the kernel's SMB client,
# once per machine and account), runs the job's commands with the VARKEL_SHARE_* variables of
# share-harness.sh, writes their status to /xfer/status and powers the guest off.
# All of it is one function, read whole before it runs, so that editing this file on the host
# cannot change a guest that is running it.

main() {
  set -uo pipefail
  export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
  local xfer=/xfer root=/run/varkel-smb
  exec >>"$xfer/setup.log" 2>&1
  note_time() { echo "$1 $(cut -d' ' -f1 /proc/uptime)" >>"$xfer/times"; }
  finish() {  # status: written for the host, then the guest goes
    echo "$1" >"$xfer/status"
    sync
    umount -a -t cifs -f -l 2>/dev/null
    echo o >/proc/sysrq-trigger
    sleep 60
  }
  note_time script
  # shellcheck disable=SC1091
  . "$xfer/job.sh" || finish 77

  # A fresh /tmp for the tests, in which the folders of this run that lie in the host's /tmp (a
  # build or a clone there) stay where they are.
  local kept=() path top each
  for each in "${commands[@]}"; do
    eval "set -- $each"
    for path in "$workdir" "$1"; do
      case $path in /tmp/?*) top=${path#/tmp/}; kept+=("${top%%/*}") ;; esac
    done
  done
  mkdir -p /xfer-host-tmp && mount --bind /tmp /xfer-host-tmp || finish 77
  mount -t tmpfs -o mode=1777 tmp /tmp
  for top in $(printf '%s\n' "${kept[@]}" | sort -u); do
    mkdir -p "/tmp/$top" && mount --bind "/xfer-host-tmp/$top" "/tmp/$top" || finish 77
  done
  mount -t tmpfs -o mode=755 run /run
  mkdir -p /dev/pts /dev/shm && mount -t devpts devpts /dev/pts && mount -t tmpfs -o mode=1777 shm /dev/shm
  ln -sf /proc/self/fd /dev/fd
  ip link set lo up || finish 77
  hostname varkel-guest
  modprobe -a cifs loop ext4 || finish 77

  local group=vrkshare password users=(vrkshare1 vrkshare2) machines=(A B) user
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  getent group "$group" >/dev/null || groupadd "$group" || finish 77
  for user in "${users[@]}"; do
    id "$user" >/dev/null 2>&1 || useradd -M -N -g "$group" -d /nonexistent -s /usr/sbin/nologin "$user" || finish 77
  done

  # The served folder: ext4, which keeps the server's extended attributes.
  mkdir -p /srv/varkel-smb && truncate -s 256M /run/share.img && mkfs.ext4 -q -F /run/share.img &&
    mount -o loop /run/share.img /srv/varkel-smb || finish 77
  local served=/srv/varkel-smb/share
  mkdir -p "$served" && chown "root:$group" "$served" && chmod 2770 "$served"

  local conf=$root/smb/smb.conf
  mkdir -p "$root"/smb/{private,lock,state,cache,pid,ncalrpc,log}
  cat >"$conf" <<CONF
[global]
  server role = standalone server
  server min protocol = SMB3
  interfaces = lo
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  passdb backend = tdbsam
  private dir = $root/smb/private
  lock directory = $root/smb/lock
  state directory = $root/smb/state
  cache directory = $root/smb/cache
  pid directory = $root/smb/pid
  ncalrpc dir = $root/smb/ncalrpc
  log file = $root/smb/log/smbd.log
  map to guest = never
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
$(printf '%b' "$server_extra")
$(stanza)
CONF
  for user in "${users[@]}"; do
    printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$conf" -s -a "$user" >/dev/null || finish 77
  done
  /usr/sbin/smbd -D -s "$conf" || finish 77
  local i
  for i in $(seq 300); do (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null && break; sleep 0.1; done
  note_time smbd

  local options=vers=3.1.1,nosharesock,file_mode=0664,dir_mode=0775,actimeo=0
  case $cache in strict) options+=,cache=strict ;; *) options+=,cache=none ;; esac
  for i in 0 1; do
    local m=${machines[$i]} dir=$root/${machines[$i]}
    mkdir -p "$dir/mnt" "$dir/config/varkel" "$dir/work"
    echo "N: $dir/mnt" >"$dir/config/varkel/drives"
    cat >"$dir/run" <<RUN
#!/bin/sh
exec unshare --uts /bin/sh -c 'hostname varkel-$m && exec "\$@"' run env XDG_CONFIG_HOME=$dir/config "\$@"
RUN
    cat >"$dir/remount" <<RUN
#!/bin/sh
umount -f -l "$dir/mnt" 2>/dev/null
exec mount -t cifs //127.0.0.1/share "$dir/mnt" -o "username=${users[$i]},password=$password,uid=${users[$i]},gid=$group,$options"
RUN
    chmod 755 "$dir/run" "$dir/remount"
    "$dir/remount" || { cat "$root/smb/log/smbd.log"; finish 77; }
  done
  note_time mounts

  export VARKEL_SHARE_SERVER=$served VARKEL_SHARE_MACHINES="${machines[*]}" VARKEL_SHARE_GROUP=$group
  export VARKEL_SHARE_CACHE=$cache VARKEL_SHARE_KIND=smb VARKEL_SHARE_FIX_OPTIONS=cache=none,actimeo=0
  for i in 0 1; do
    local m=${machines[$i]} dir=$root/${machines[$i]}
    export "VARKEL_SHARE_${m}_MOUNT=$dir/mnt" "VARKEL_SHARE_${m}_CONFIG=$dir/config"
    export "VARKEL_SHARE_${m}_WORK=$dir/work" "VARKEL_SHARE_${m}_USER=${users[$i]}"
    export "VARKEL_SHARE_${m}_RUN=$dir/run" "VARKEL_SHARE_${m}_REMOUNT=$dir/remount" "VARKEL_SHARE_${m}_CLIENT=0"
  done
  echo "smb-guest: share ready ($cache): server folder $served, mounts A and B" >>"$xfer/output.log"

  [ -n "${VARKEL_SMB_MONITOR:-}" ] && monitor "$VARKEL_SMB_MONITOR" "$served" "$conf" >"$xfer/monitor.log" 2>&1 &

  # Users who share a folder through their group create files the group may write.
  umask 0002
  cd "$workdir" || finish 1
  local status=0 command code
  for command in "${commands[@]}"; do
    eval "set -- $command"
    note_time "start $(basename "$1")"
    setsid "$@" </dev/null >>"$xfer/output.log" 2>&1
    code=$?
    note_time "end $(basename "$1") $code"
    [ "$code" -eq 77 ] && code=1  # a skip inside the share is not the machine's
    [ "$status" -eq 0 ] && status=$code
  done
  finish "$status"
}

# Every SECONDS: the processes of the commands that wait in the kernel, with their kernel
# stacks, the guards in the share, and the server's view of opens and locks.
monitor() {  # seconds, served folder, server configuration
  local pid
  while sleep "$1"; do
    echo "=== $(cut -d' ' -f1 /proc/uptime) s"
    for pid in $(pgrep -f 'lock-driver|launcher-driver|share_tests|share_window_tests'); do
      echo "--- $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-120) state $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)"
      grep -v '^$' "/proc/$pid/stack" 2>/dev/null | head -8
    done
    ls -la "$2" | head -40
    for guard in "$2"/Locked.lck*; do [ -f "$guard" ] && echo "$guard: $(cat "$guard")"; done
    smbstatus -s "$3" -L 2>/dev/null | head -40
    smbstatus -s "$3" -B 2>/dev/null | head -20
    dmesg | tail -5
  done
}

# The share as the README gives it: modes from the server's masks, and no leases or oplocks
# on the system's lists, whose every change other desktops must see at once.
stanza() {
  cat <<'STANZA'
[share]
  path = /srv/varkel-smb/share
  read only = no
  valid users = @vrkshare
  force group = vrkshare
  create mask = 0660
  force create mode = 0660
  directory mask = 2770
  force directory mode = 2770
  inherit permissions = no
  map archive = no
STANZA
  # VARKEL_SMB_LEASES=1 tries the server's defaults: leases and oplocks on the lists too.
  [ "${VARKEL_SMB_LEASES:-}" = 1 ] || echo "  veto oplock files = /Locked.*/Files.*/Holders.*/temp.dat/key.dat/"
}

main "$@"
