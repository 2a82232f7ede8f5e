#!/usr/bin/env bash
# Checks the code's layout, builds everything and runs every test: a normal build, whose Debian
# package is then built, checked and run from a scratch root; then a build with ASan and UBSan, the
# worker threads under ThreadSanitizer, and a short run of each fuzz target. Warnings are errors
# here. Every step runs even when an earlier one failed, so that one failure never hides another;
# the exit status says whether all of them passed.
set -uo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test || exit 1

failed=()
step() {  # name, command...
  local name=$1; shift
  printf '\n==== %s\n' "$name"
  if "$@"; then
    printf '==== %s: passed\n' "$name"
  else
    printf '==== %s: FAILED\n' "$name"
    failed+=("$name")
  fi
}

build() {  # build folder, extra CMake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DVARKEL_WERROR=ON "$@" >/dev/null &&
    cmake --build "$dir" -j2 &&
    ctest --test-dir "$dir" -j2 --output-on-failure --timeout 300
}

sanitized() {  # as build; LeakSanitizer reads the project's suppressions (each says why)
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" build "$@"
}

# The package is made once, from the normal build: it needs the whole build installed, and it is
# one quick step (a few seconds) rather than a test beside the others.
# The layout first: it takes a second, and a build that follows is no reason to skip it.
step "layout (.clang-format)" scripts/check-format.sh
# The benchmarks are built with it (not run), so that a change cannot leave them behind.
step "normal build and tests" build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVARKEL_BUILD_BENCH=ON
step "Debian package" scripts/package-check.sh build
step "ASan + UBSan build and tests" sanitized build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARKEL_SANITIZE=ON
# The worker threads of the console's many-document commands, under ThreadSanitizer.
step "ThreadSanitizer" scripts/tsan.sh
# A short run of each fuzz target; a longer one: scripts/fuzz.sh SECONDS.
step "fuzz smoke" scripts/fuzz.sh 10

if ((${#failed[@]})); then
  printf '\nFAILED: %s\n' "$(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')"
  exit 1
fi
printf '\nEvery step passed.\n'
