#!/usr/bin/env bash
# Measures the cipher: the engine in memory, whole-process file encryption through `vrk` and
# `openssl enc -aes-256-ctr` on the same files, taken in turns so that each round compares
# figures of one moment; then the library-level benchmarks (key set-up, strings, the engine on
# each kernel, a batch of small files, expanded files, the literal algorithm). Prints one table
# of medians. Usage: bench/run.sh [WORK_FOLDER] [REPEATS]   (see bench/README.md)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/varkel-bench}
repeats=${2:-5}
build=${VARKEL_BENCH_BUILD:-$src/build-bench}
if ! [[ $repeats =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bench/run.sh [WORK_FOLDER] [REPEATS]   (REPEATS: 1 or more)" >&2
  exit 2
fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARKEL_BUILD_BENCH=ON -DVARKEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target vrk VarkelSDK varkel_bench >/dev/null
# Another vrk (with its library beside it) may be measured against the same yardsticks.
vrk=${VARKEL_BENCH_VRK:-$build/bin/vrk}
bench=$build/bin/varkel_bench
key=271828182845
mkdir -p "$work" && cd "$work"
rm -f ./*.bin ./*.enc ./*.dec ./*.txt ./*.ossl ./*.back ./*.full ./*.csv errors.log k1.* k2.* k3.* k4.* k5.* k6.* Vrkdec.dat
mkdir -p lib

echo "Preparing files in $work ..." >&2
big=$((512 << 20))
head -c "$big" /dev/urandom > big.bin
cp big.bin work.bin
# Lines of 76 base64 characters ending in CR LF, cut at 128 MiB.
head -c $((100 << 20)) /dev/urandom | base64 -w 76 | sed 's/$/\r/' > text.full
head -c $((128 << 20)) text.full > text.txt && rm text.full
text=$(stat -c %s text.txt)
cat big.bin text.txt >/dev/null  # into the page cache

# Every figure is kept as lines of numbers under its name; the table shows medians.
declare -A samples
add() { samples[$1]+="$2"$'\n'; }
values() { printf '%s' "${samples[$1]:-}"; }
median() { sort -g | awk 'NF {a[++n] = $1} END {if (n == 0) exit 1; print (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2}'; }
med() { values "$1" | median; }
calc() { awk "BEGIN {printf \"%.6f\", $1}"; }

# timed NAME COMMAND...: one whole-process run; adds its wall, user and system seconds under
# NAME, NAME.user and NAME.sys.
timed() {
  local name=$1 t wall user sys TIMEFORMAT='%R %U %S'
  shift
  if ! t=$({ time "$@" >/dev/null 2>>errors.log; } 2>&1); then
    echo "failed: $*" >&2
    cat errors.log >&2
    exit 1
  fi
  read -r wall user sys <<< "$t"
  add "$name" "$wall"
  add "$name.user" "$user"
  add "$name.sys" "$sys"
}

# engine NAME BENCHMARK: the engine in memory on its best kernel, one process; adds its bytes
# per second under NAME.
engine() {
  local rate
  rate=$(cd lib && "$bench" --benchmark_filter="^Engine/$2/" --benchmark_format=csv 2>>../errors.log |
    awk -F, 'NR > 1 {print $6}')
  [ -n "$rate" ] || { echo "the engine benchmark $2 gave no figure" >&2; exit 1; }
  add "$1" "$rate"
}

# Ratios of one round: how much faster vrk was than openssl, and its speed as a share of the
# engine's in memory.
pair() {  # VRK OSSL ENGINE
  local v o
  v=$(values "$1" | tail -n 1)
  o=$(values "$2" | tail -n 1)
  add "$1.vs_ossl" "$(calc "$o / $v")"
  [ -n "$3" ] && add "$1.vs_engine" "$(calc "$big / $v / $(values "$3" | tail -n 1)")"
  return 0
}

osslkey=$(printf '%064x' 7)
ossliv=$(printf '%032x' 9)
ossl() { openssl enc "$@" -aes-256-ctr -K "$osslkey" -iv "$ossliv"; }

# One round: the engine in memory, openssl and vrk one after another on each task.
round() {
  engine engine_enc BinaryEnc
  rm -f big.ossl && timed ossl_enc ossl -in big.bin -out big.ossl
  rm -f big.enc && timed bin_enc_new "$vrk" call VrkGenBinaryKeys "$key" VrkBinaryFileEnc "big.bin big.enc"
  pair bin_enc_new ossl_enc engine_enc
  engine engine_dec BinaryDec
  rm -f big.back && timed ossl_dec ossl -d -in big.ossl -out big.back
  rm -f big.dec && timed bin_dec_new "$vrk" call VrkGenBinaryKeys "$key" VrkBinaryFileDec "big.enc big.dec"
  pair bin_dec_new ossl_dec engine_dec
  cmp -s big.bin big.dec || { echo "binary round trip FAILED" >&2; exit 1; }
  # In place: encrypted, then decrypted again, so that each round starts from the plaintext.
  timed bin_enc_inplace "$vrk" call VrkGenBinaryKeys "$key" VrkBinaryFileEnc work.bin
  pair bin_enc_inplace ossl_enc engine_enc
  timed bin_dec_inplace "$vrk" call VrkGenBinaryKeys "$key" VrkBinaryFileDec work.bin
  pair bin_dec_inplace ossl_dec engine_dec
  cmp -s big.bin work.bin || { echo "in-place round trip FAILED" >&2; exit 1; }
  rm -f text.ossl && timed ossl_text ossl -in text.txt -out text.ossl
  rm -f text.enc && timed text_enc "$vrk" call VrkGenTextKeys "$key" VrkTextFileEnc text.txt
  pair text_enc ossl_text ""
  rm -f text.dec && timed text_dec "$vrk" call VrkGenTextKeys "$key" VrkTextFileDec text.enc
  # A carriage return cut from its line feed at the end gets it back.
  cmp -s text.txt <(head -c "$text" text.dec) || { echo "text round trip FAILED" >&2; exit 1; }
}

# The first round is not counted: the files it writes bring the kernel's page allocation into the
# steady state of the rounds after it (a new file takes the pages the one deleted before it had).
echo "Whole-process measurements: one round to warm up, then $repeats ..." >&2
round
samples=()
for ((i = 1; i <= repeats; i++)); do
  echo "  round $i" >&2
  round
done
"$vrk" call VrkShutDown "" >/dev/null

echo "Library-level benchmarks ..." >&2
# The expanded files report a counter of their own, which the CSV report wants in every row of
# one run: they run on their own.
libbench() {
  (cd lib && "$bench" --benchmark_filter="$1" --benchmark_repetitions="$repeats" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>>../errors.log)
}
libbench -Expanded > lib.csv && libbench '^Expanded' > expanded.csv
# With one repetition a benchmark reports its one run; with more, their aggregates.
agg=""
((repeats > 1)) && agg=_median

mib() { calc "$1 / 1048576"; }
row() { printf '| %-55s | %10s | %8s | %9s | %10s | %s\n' "$@"; }
seconds() { printf '%.3f s' "$1"; }
rate() { printf '%.1f' "$(calc "$(mib "$1") / $2")"; }  # bytes seconds -> MiB/s
cpu() { printf '%.2f + %.2f' "$(med "$1.user")" "$(med "$1.sys")"; }
ratio() { printf '%.2fx' "$1"; }

# A library benchmark's figure: NAME COLUMN (3 real time, 6 bytes per second).
libcol() { awk -F, -v n="\"$1$agg\"" -v c="$2" '$1 == n {print $c}' lib.csv; }
lit_bin=$(libcol Literal/BinaryEnc/real_time 6)
lit_text=$(libcol Literal/TextEnc/real_time 6)

echo
echo "Medians of $repeats round(s); files in the page cache; $(nproc) cores; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Each round runs the engine, openssl and vrk one after another; the ratios are the medians of"
echo "the rounds' own ratios. CPU: user + system seconds of the whole process."
echo
row "Measurement" "Time" "MiB/s" "CPU s" "vs openssl" "vs engine in memory"
row "---" "---:" "---:" "---:" "---:" "---:"
for dir in enc dec; do
  e=$(med engine_$dir)
  row "engine in memory, binary $dir, best kernel, all cores" "$(seconds "$(calc "$big / $e")")" "$(rate "$e" 1)" "" "" "1.00x"
  row "openssl enc$([ $dir = dec ] && echo ' -d') -aes-256-ctr, 512 MiB, to a new file" "$(seconds "$(med ossl_$dir)")" \
    "$(rate $big "$(med ossl_$dir)")" "$(cpu ossl_$dir)" "1.00x" ""
  for where in new inplace; do
    k=bin_${dir}_$where
    label="vrk binary $([ $dir = enc ] && echo encryption || echo decryption), 512 MiB, $([ $where = new ] && echo 'to a new file' || echo 'in place')"
    row "$label" "$(seconds "$(med $k)")" "$(rate $big "$(med $k)")" "$(cpu $k)" "$(ratio "$(med $k.vs_ossl)")" \
      "$(ratio "$(med $k.vs_engine)")"
  done
done
row "literal algorithm, binary (extrapolated from 256 KiB)" "~$(printf '%.0f' "$(calc "$big / $lit_bin")") s" \
  "$(printf '%.2f' "$(mib "$lit_bin")")" "" "" "in memory, one core"
row "openssl enc -aes-256-ctr, 128 MiB text file" "$(seconds "$(med ossl_text)")" "$(rate "$text" "$(med ossl_text)")" \
  "$(cpu ossl_text)" "1.00x" ""
row "vrk text encryption, 128 MiB" "$(seconds "$(med text_enc)")" "$(rate "$text" "$(med text_enc)")" "$(cpu text_enc)" \
  "$(ratio "$(med text_enc.vs_ossl)")" ""
row "vrk text decryption, 128 MiB" "$(seconds "$(med text_dec)")" "$(rate "$text" "$(med text_dec)")" "$(cpu text_dec)" "" ""
row "literal algorithm, text (extrapolated)" "~$(printf '%.0f' "$(calc "$text / $lit_text")") s" \
  "$(printf '%.2f' "$(mib "$lit_text")")" "" "" "in memory, one core"

# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...; the expanded files' rate
# in bytes of the expanded file is a user counter further right.
library_rows() {  # CSV file
  local expcol line name real unit bps speed note ebps
  expcol=$(head -n 1 "$1" | tr ',' '\n' | grep -n '^"\?expanded_bytes_per_second"\?$' | cut -d: -f1 || true)
  while IFS= read -r line; do
    IFS=, read -r name _ real _ unit bps _ <<< "$line"
    name=${name//\"/}
    if [ -n "$agg" ]; then
      [[ $name == *"$agg" ]] || continue
      name=${name%"$agg"}
    fi
    name=${name%/real_time}
    [[ $name == Literal/* ]] && continue
    speed=""
    [ -n "$bps" ] && speed=$(printf '%.1f' "$(mib "$bps")")
    note=""
    if [ -n "$expcol" ]; then
      ebps=$(cut -d, -f"$expcol" <<< "$line")
      [ -n "$ebps" ] && note="expanded file: $(printf '%.1f' "$(mib "$ebps")") MiB/s"
    fi
    row "library: $name" "$(printf '%.3f' "$real") $unit" "$speed" "" "" "$note"
  done < <(tail -n +2 "$1")
}
library_rows lib.csv
library_rows expanded.csv
