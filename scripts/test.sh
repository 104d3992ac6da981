#!/usr/bin/env bash
# Installs what the program needs, builds it and runs every test twice, in a
# plain build and with AddressSanitizer and UndefinedBehaviorSanitizer, then
# every test without a window with ThreadSanitizer. Says how long each step
# took.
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

# Every test without a window once more under ThreadSanitizer: the log
# writers, the link and its workers, the store, the catalogue, the record,
# the command line and the simulated unit. The suppressions (races inside
# Qt's own libraries only) come with the tests' environment; see
# cmake/EcmTesting.cmake. The window tests stay out of this run: their
# workers hand results to the window through Qt's queued calls, whose
# ordering the sanitizer cannot see, and every rule that would hide those
# reports would hide races in our own slots too.
phase "ThreadSanitizer build"
ecm_build "$ECM_ROOT/build-tsan" -DECM_SANITIZE=thread -DECM_BUILD_UI=OFF "${checked[@]}"
took "TSan build"
# Two tests are left out: ecm-export drawing its pictures, where Qt's
# painter fills large images on a thread pool of its own whose tasks are
# made and freed inside Qt, out of the sanitizer's sight.
phase "ThreadSanitizer tests"
(cd "$ECM_ROOT/build-tsan" &&
    ctest --output-on-failure -j"$jobs" \
        -E '^test_cli_(program\.Program\.PlotsBesideTheCsvFilesWithoutADisplay|record\.RecordExport\.TheProgramWritesTheRecord)$')
took "TSan tests"
echo "All test runs passed in $SECONDS s."
