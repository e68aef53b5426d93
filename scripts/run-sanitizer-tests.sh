#!/usr/bin/env bash
# Builds the tests under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer
# in a build folder of their own and runs them; any report fails its test.
# TSM_SANITIZER_FOLDERS names the test folders to build and run (default: every folder
# of tests/); extra arguments go to ctest. The fuzz targets run under both sanitizers
# in the normal build already and are left out here.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${TSM_SANITIZER_BUILD_DIR:-build-asan}
read -r -d "" -a folders <<<"${TSM_SANITIZER_FOLDERS:-tests}" || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSM_SANITIZE=ON >/dev/null
targets=()
for folder in "${folders[@]}"; do targets+=("$folder/all"); done
cmake --build "$build" --target "${targets[@]}"
# Leaks count, every report stops the test with a failure, and reports name their lines.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=23:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=exitcode=23:suppressions=$PWD/scripts/lsan-suppressions.txt
status=0
for folder in "${folders[@]}"; do
  ctest --test-dir "$build/$folder" --output-on-failure -j "${TSM_TEST_JOBS:-$((2 * $(nproc)))}" -LE fuzz "$@" || status=1
done
exit "$status"
