#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the threaded tests
# under ThreadSanitizer, then every fuzz target for a bounded time. Exits
# non-zero on any failure.
#   ./test.sh           everything
#   ./test.sh --quick   the normal build only
set -euo pipefail
cd "$(dirname "$0")"

quick=0
for arg in "$@"; do
    case "$arg" in
        --quick) quick=1 ;;
        -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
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

./build.sh
run_suite build

if [ $quick -eq 0 ]; then
    ./build.sh --sanitize asan
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_suite build/asan
    ./build.sh --sanitize tsan
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build/tsan -L threaded
    ./build.sh --fuzz
    fuzz/run.sh build/fuzz 60
fi
echo "== all tests passed"
