#!/usr/bin/env bash
# Installs what the program needs, builds it and runs every test: once in a
# plain build, once with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the threaded log tests once more with ThreadSanitizer.
source "$(dirname "$0")/common.sh"
ecm_install_packages

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== Plain build"
ecm_build "$ECM_ROOT/build" -DECM_BUILD_BENCH=ON
(cd "$ECM_ROOT/build" && ctest --output-on-failure -j"$jobs")

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ecm_build "$ECM_ROOT/build-asan" -DECM_SANITIZE=address,undefined -DECM_BUILD_BENCH=OFF
(cd "$ECM_ROOT/build-asan" && ctest --output-on-failure -j"$jobs")

echo "== ThreadSanitizer (log writers)"
export TSAN_OPTIONS=halt_on_error=1
cmake -S "$ECM_ROOT" -B "$ECM_ROOT/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DECM_SANITIZE=thread -DECM_BUILD_UI=OFF -DECM_BUILD_BENCH=OFF >/dev/null
if grep -q '^test_log:' <(cmake --build "$ECM_ROOT/build-tsan" --target help | sed 's/^\.\.\. //;s/$/:/'); then
    cmake --build "$ECM_ROOT/build-tsan" -j"$jobs" --target test_log
    (cd "$ECM_ROOT/build-tsan" && ctest --output-on-failure -j"$jobs" -R '^test_log\.')
fi
echo "All test runs passed."
