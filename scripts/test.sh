#!/usr/bin/env bash
# Installs what the program needs, builds it and runs every test twice: with
# AddressSanitizer and UndefinedBehaviorSanitizer, then with ThreadSanitizer.
# The first build also builds the benchmarks, so that they keep building.
# Says how long each step took.
source "$(dirname "$0")/common.sh"
ecm_install_packages

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Tests run one per processor: many wait on a fake unit or a timer, but with
# twice as many at once some of those waits outgrew their bounds.
test_jobs=$jobs

# The checked builds are lightly optimised, with line tables rather than full
# debug information: far quicker to compile and link, and their reports
# still name files and lines.
checked=(-DECM_BUILD_TESTS=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

phase_start=$SECONDS
phase() {
    echo "== $1"
    phase_start=$SECONDS
}
took() {
    echo "-- $1: $((SECONDS - phase_start)) s"
}

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
phase "AddressSanitizer and UndefinedBehaviorSanitizer build"
ecm_build "$ECM_ROOT/build-asan" -DECM_SANITIZE=address,undefined -DECM_BUILD_BENCH=ON "${checked[@]}"
took "ASan/UBSan build"
phase "AddressSanitizer and UndefinedBehaviorSanitizer tests"
(cd "$ECM_ROOT/build-asan" && ctest --output-on-failure -j"$test_jobs")
took "ASan/UBSan tests"

# Every test once more under ThreadSanitizer. The suppressions (races inside
# Qt's own libraries only) come with the tests' environment; see
# cmake/EcmTesting.cmake and cmake/tsan-qt.supp.
phase "ThreadSanitizer build"
ecm_build "$ECM_ROOT/build-tsan" -DECM_SANITIZE=thread -DECM_BUILD_BENCH=OFF "${checked[@]}"
took "TSan build"
# Five tests are left out: those that start the whole program or ecm-export
# as a child process that paints (a window or pictures). Qt's painter fills
# large areas on a thread pool of its own, whose tasks are made and freed
# inside Qt, out of the sanitizer's sight; those reports have no frame of
# ours and none a rule could name without hiding our own code too. The same
# code runs under the sanitizer in the window tests, inside the test
# programs.
phase "ThreadSanitizer tests"
(cd "$ECM_ROOT/build-tsan" &&
    ctest --output-on-failure -j"$test_jobs" \
        -E '^(test_cli_(program\.Program\.PlotsBesideTheCsvFilesWithoutADisplay|record\.RecordExport\.TheProgramWritesTheRecord)|test_program\.Program\.(TerminationSignalsCloseAsTheWindowDoes|FileSizeLimitFailsWritesInsteadOfEndingTheProgram|TerminationEndsInTimeWhenTheLogFolderStalls))$')
took "TSan tests"
echo "All test runs passed in $SECONDS s."
