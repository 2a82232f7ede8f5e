#!/usr/bin/env bash
# Runs the tests of the console's many-document commands, whose documents are read and written
# back on worker threads while the library runs on the calling thread, under ThreadSanitizer.
# The tests that kill a command part-way fork a child per kill point, which ThreadSanitizer does
# not follow; they run in the other builds.
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tsan
cmake -S . -B "$build" -G Ninja -DVARKEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARKEL_TSAN=ON >/dev/null
cmake --build "$build" -j2 --target admin_tests VarkelSDK
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$build" -j2 --output-on-failure --timeout 600 \
    -R '^(Workers/DocumentPipelineTest|FolderEncryptionTest|ConversionTest)\.' -E 'Kill'
