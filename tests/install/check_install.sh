#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds a small C program
# against it twice, through pkg-config and through the CMake package, and
# runs both.
#   check_install.sh BUILD_DIR CONSUMER_DIR C_COMPILER
set -euo pipefail
build=$1
consumer=$2
cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libqvsdk_sdkmanager.so' | head -n1)")
for name in libqvsdk_sdkmanager.so libqvsdk_sdkmanager.so.1; do
    [ -L "$libdir/$name" ] || { echo "FAIL: $name is not installed as a link" >&2; exit 1; }
done
[ -f "$prefix/include/qvsdk/qvsdk_sdkmanager.h" ] || { echo "FAIL: the public header is missing" >&2; exit 1; }

export PKG_CONFIG_PATH=$libdir/pkgconfig
flags=$(pkg-config --cflags --libs qvsdk_sdkmanager)
[ "$(pkg-config --modversion qvsdk_sdkmanager)" = 1.9.3 ] || { echo "FAIL: pkg-config version" >&2; exit 1; }
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$consumer/consumer.c" $flags -Wl,-rpath,"$libdir" -o "$work/by_pkgconfig"
"$work/by_pkgconfig"

cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"
echo "install: ok"
