#!/usr/bin/env bash
# Installs what the program needs, builds it and runs every test: once in a
# plain build, once with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the threaded parts without a window once more with ThreadSanitizer. Says how
# long each step took.
source "$(dirname "$0")/common.sh"
ecm_install_packages

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# The checked builds build the programs and tests only, lightly optimised and
# with line tables rather than full debug information: far quicker to compile
# and link, and their reports still name files and lines.
checked=(-DECM_BUILD_BENCH=OFF -DECM_BUILD_TESTS=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

phase_start=$SECONDS
phase() {
    echo "== $1"
    phase_start=$SECONDS
}
took() {
    echo "-- $1: $((SECONDS - phase_start)) s"
}

phase "Plain build"
ecm_build "$ECM_ROOT/build" -DECM_BUILD_BENCH=ON -DECM_BUILD_TESTS=ON
took "plain build"
phase "Plain tests"
(cd "$ECM_ROOT/build" && ctest --output-on-failure -j"$jobs")
took "plain tests"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
phase "AddressSanitizer and UndefinedBehaviorSanitizer build"
ecm_build "$ECM_ROOT/build-asan" -DECM_SANITIZE=address,undefined "${checked[@]}"
took "ASan/UBSan build"
phase "AddressSanitizer and UndefinedBehaviorSanitizer tests"
(cd "$ECM_ROOT/build-asan" && ctest --output-on-failure -j"$jobs")
took "ASan/UBSan tests"

# The threaded parts without a window under ThreadSanitizer: the log
# writers and the simulated unit. The suppressions (races inside Qt's own
# libraries only) come with the tests' environment; see cmake/EcmTesting.cmake.
phase "ThreadSanitizer build"
ecm_configure "$ECM_ROOT/build-tsan" -DECM_SANITIZE=thread -DECM_BUILD_UI=OFF "${checked[@]}"
cmake --build "$ECM_ROOT/build-tsan" -j"$jobs" --target test_log test_simulator
took "TSan build"
phase "ThreadSanitizer tests"
(cd "$ECM_ROOT/build-tsan" && ctest --output-on-failure -j"$jobs" -R '^test_(log|simulator)\.')
took "TSan tests"
echo "All test runs passed in $SECONDS s."
