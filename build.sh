#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds.
#   ./build.sh                  the normal build, into build/
#   ./build.sh --sanitize asan  AddressSanitizer + UBSan, into build/asan/
#   ./build.sh --sanitize tsan  ThreadSanitizer, into build/tsan/
#   ./build.sh --fuzz           the libFuzzer targets (clang), into build/fuzz/
#   ./build.sh --windows        the 32-bit Windows DLL and tests (mingw-w64), into build/windows/
set -euo pipefail
cd "$(dirname "$0")"

sanitize=""
fuzz=0
windows=0
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) sanitize=${2:?--sanitize needs asan or tsan}; shift 2 ;;
        --fuzz) fuzz=1; shift ;;
        --windows) windows=1; shift ;;
        -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
        *) echo "build.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done

packages=(
    build-essential cmake ninja-build pkg-config python3
    python3-cryptography  # AES for the envelope schemes' Python reference
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
    libtomcrypt-dev libtommath-dev zlib1g-dev
    binutils file
    locales  # localedef and locale sources: a test runs in a German locale
    libexpat1-dev libxml2-dev libpugixml-dev libtinyxml2-dev
    libspdlog-dev  # the peer of the logger benchmark
    libmusicbrainz5-dev  # the peer of the response map benchmark
    clang libclang-rt-dev
    iso-codes  # ISO 639-2 codes: the language map's oracle
    nginx-light tinyproxy  # HTTP test peers, started by the tests on loopback
    curl libcurl4-openssl-dev  # the HTTP oracle and the benchmarks' peer
    libsqlite3-dev sqlite3  # the tests' storage provider, and its oracle
)
if [ $windows -eq 1 ]; then
    # The cross compiler and zlib for it, GoogleTest's sources, wine to run
    # the tests, and dpkg-dev for the source packages of the other libraries
    # (tcl: SQLite's own build writes its amalgamation with tclsh).
    packages+=(g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest wine wine32:i386 dpkg-dev tcl)
fi

as_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "build.sh: $1: run ./build.sh as root" >&2
        exit 1
    fi
}

if [ $windows -eq 1 ]; then
    # wine32 is an i386 package.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root "the i386 architecture is needed for wine32"
        dpkg --add-architecture i386
    fi
    # apt-get source needs deb-src entries for the suites already in use.
    if ! grep -qsE '^deb-src |^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/*; then
        as_root "deb-src entries are needed for the Windows build's libraries"
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
                >/etc/apt/sources.list.d/qvsdk-deb-src.sources
        else
            grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/qvsdk-deb-src.list
        fi
        apt-get update -qq
    fi
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "build.sh: installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        # Another install running on the machine holds dpkg's lock: wait for it.
        apt-get -o DPkg::Lock::Timeout=600 update -qq
        apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "build.sh: these Debian packages are missing: ${missing[*]}" >&2
        echo "build.sh: install them as root (sudo apt-get install ${missing[*]}) or run ./build.sh as root" >&2
        exit 1
    fi
fi

# The project's own builds treat warnings as errors; a user's build does not.
werror=-DQVSDK_WERROR=ON

if [ $windows -eq 1 ]; then
    deps=$PWD/build/windows/deps
    cmake/windows-deps.sh "$deps"
    if [ ! -f build/windows/build.ninja ]; then
        cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror" \
            -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DQVSDK_WINDOWS_DEPS="$deps"
    fi
    cmake --build build/windows
    exit 0
fi

if [ $fuzz -eq 1 ]; then
    if [ ! -f build/fuzz/build.ninja ]; then
        CC=clang CXX=clang++ cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
    fi
    cmake --build build/fuzz
    exit 0
fi

dir=build
[ -n "$sanitize" ] && dir=build/$sanitize
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVSDK_SANITIZE="$sanitize" "$werror"
fi
cmake --build "$dir"
