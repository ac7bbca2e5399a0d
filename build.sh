#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds.
#   ./build.sh                  the normal build, into build/
#   ./build.sh --sanitize asan  AddressSanitizer + UBSan, into build/asan/
#   ./build.sh --sanitize tsan  ThreadSanitizer, into build/tsan/
#   ./build.sh --fuzz           the libFuzzer targets (clang), into build/fuzz/
set -euo pipefail
cd "$(dirname "$0")"

sanitize=""
fuzz=0
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) sanitize=${2:?--sanitize needs asan or tsan}; shift 2 ;;
        --fuzz) fuzz=1; shift ;;
        -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
        *) echo "build.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done

packages=(
    build-essential cmake ninja-build pkg-config python3
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
    libtomcrypt-dev libtommath-dev zlib1g-dev
    binutils file
    locales  # localedef and locale sources: a test runs in a German locale
    libexpat1-dev libxml2-dev libpugixml-dev libtinyxml2-dev
    clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "build.sh: installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "build.sh: these Debian packages are missing: ${missing[*]}" >&2
        echo "build.sh: install them as root (sudo apt-get install ${missing[*]}) or run ./build.sh as root" >&2
        exit 1
    fi
fi

if [ $fuzz -eq 1 ]; then
    if [ ! -f build/fuzz/build.ninja ]; then
        CC=clang CXX=clang++ cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build build/fuzz
    exit 0
fi

dir=build
[ -n "$sanitize" ] && dir=build/$sanitize
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVSDK_SANITIZE="$sanitize"
fi
cmake --build "$dir"
