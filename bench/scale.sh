#!/usr/bin/env bash
# How the console, a launcher's list calls and the many-document commands cost as the registry
# grows: registries of 0, 10,000 and 100,000 documents (and 1,000 locks), on a local folder or
# on the tests' SFTP share (tests/Share/share-harness.sh: root and FUSE needed). Not part of
# ./test.sh.
#
#   bench/scale.sh [local|uncached|kernel-cached|cached] [IDLE_SECONDS]     defaults: local 60
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
where=${1:-local}
idle=${2:-60}
build=${VARKEL_BENCH_BUILD:-$src/build-bench}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARKEL_BUILD_BENCH=ON -DVARKEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target scale-bench VarkelSDK >/dev/null

# Each measurement in a fresh network folder and process; on the share, the folder is machine
# B's mount of it.
run() {  # measurement, documents, idle seconds
  if [ "$where" = local ]; then
    local scratch
    scratch=$(mktemp -d /tmp/varkel-scale.XXXXXX)
    "$build/bin/scale-bench" "$scratch/net" "$scratch/work" "$@" 2>/dev/null || { rm -rf "$scratch"; return 1; }
    rm -rf "$scratch"
  else
    # shellcheck disable=SC2016
    "$src/tests/Share/share-harness.sh" run "$where" "$build/share-harness" -- bash -c \
      'exec "$0" "$VARKEL_SHARE_B_MOUNT" "$VARKEL_SHARE_B_WORK/scale" "$@" 2>/dev/null' "$build/bin/scale-bench" "$@" |
      grep '^|'
  fi
}

printf '\nThe registry on %s; load average %s\n\n' "$where" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| Registered | Console start | Idle CPU (%s s) | Refresh, one line: files | locks | Launcher cycle (list calls) | Encrypt New Folder, 2,000 | a document |\n' "$idle"
printf '| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n'
for documents in 0 10000 100000; do run registry "$documents" "$idle"; done

printf '\n| Converted | Conversion | a document | Memory high-water |\n| ---: | ---: | ---: | ---: |\n'
for documents in 1000 10000; do run convert "$documents"; done
