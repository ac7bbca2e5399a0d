#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the threaded tests
# under ThreadSanitizer, then every fuzz target for a bounded time, then a
# user's own Release build, then the 32-bit Windows build under wine. Exits
# non-zero on any failure.
#   ./test.sh             everything
#   ./test.sh --quick     the normal build only
#   ./test.sh --windows   the Windows build only
set -euo pipefail
cd "$(dirname "$0")"

quick=0
windows_only=0
for arg in "$@"; do
    case "$arg" in
        --quick) quick=1 ;;
        --windows) windows_only=1 ;;
        -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
        *) echo "test.sh: unknown option '$arg'" >&2; exit 2 ;;
    esac
done

jobs=$(nproc 2>/dev/null || echo 4)
run_suite() {
    local dir=$1
    shift
    echo "== tests in $dir $*"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

# The Windows build's programs run under wine (build.sh installs it as root).
windows_suite() {
    if ! command -v wine >/dev/null 2>&1 && [ "$(id -u)" -ne 0 ]; then
        echo "== skipping the Windows build: wine is not installed (./build.sh --windows as root installs it)"
        return 0
    fi
    ./build.sh --windows
    run_suite build/windows
    # The prefix's wine server ends a moment after its last program.
    WINEPREFIX="$PWD/build/windows/wine" wineserver -w || true
}

# A user's own build: Release, the default generator and none of the
# project's options (so no -Werror), which must build cleanly and pass.
release_suite() {
    echo "== a user's Release build in build/release"
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release --parallel "$jobs"
    run_suite build/release
}

if [ $windows_only -eq 1 ]; then
    windows_suite
    echo "== all tests passed"
    exit 0
fi

./build.sh
run_suite build
echo "== the example program"
example_dir=$(mktemp -d)
build/examples/qvsdk_example "$example_dir/qvsdk_example.log"
grep -q "Client Create: successful" "$example_dir/qvsdk_example.log"
echo "== the lookup example against its local service"
build/examples/qvsdk_lookup_example >"$example_dir/lookup.xml" 2>"$example_dir/lookup.status"
grep -q "^user registered" "$example_dir/lookup.xml"
[ "$(grep -c "<TITLE_DISPLAY>Harbor Lights</TITLE_DISPLAY>" "$example_dir/lookup.xml")" -eq 2 ]
grep -q "<TITLE_DISPLAY>Harbor Lights (Live)</TITLE_DISPLAY>" "$example_dir/lookup.xml"
grep -q "^\[album by TOC\] response fetched" "$example_dir/lookup.status"
grep -q "^  26 Indie Rock$" "$example_dir/lookup.xml"
rm -rf "$example_dir"

if [ $quick -eq 0 ]; then
    ./build.sh --sanitize asan
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_suite build/asan
    ./build.sh --sanitize tsan
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build/tsan -L threaded
    ./build.sh --fuzz
    fuzz/run.sh build/fuzz 60
    release_suite
    windows_suite
fi
echo "== all tests passed"
