#!/usr/bin/env bash
# Cross-builds, for the Windows build, the libraries that Debian has no mingw
# package of, from Debian's own source packages: LibTomMath and LibTomCrypt
# for the library, expat and libxml2 for the tests' XML oracles. Installs
# them into DEPS (include/, lib/, lib/pkgconfig/), and SQLite for the tests'
# storage provider; a library already built
# there is kept. Needs deb-src entries for apt (build.sh adds them).
#   cmake/windows-deps.sh DEPS
set -euo pipefail
deps=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
triplet=i686-w64-mingw32
cc=$triplet-gcc-posix
make_tools=(CC="$cc" AR="$triplet-ar" RANLIB="$triplet-ranlib")
jobs=$(nproc 2>/dev/null || echo 4)
mkdir -p "$deps/src" "$deps/include" "$deps/lib/pkgconfig"

# Unpacks the source package under $deps/src/<package>/ and prints its
# folder. The newest version the archive serves: a security update's source
# is not always on the mirror that serves its binaries.
fetch() {
    local package=$1 dir=$deps/src/$1 version
    rm -rf "$dir"
    mkdir -p "$dir"
    for version in $(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -rVu); do
        if (cd "$dir" && apt-get source -qq --only-source "$package=$version" >apt.log 2>&1); then
            echo "windows-deps: $package $version" >&2
            find "$dir" -mindepth 1 -maxdepth 1 -type d
            return 0
        fi
    done
    echo "windows-deps: no source of $package could be fetched (no deb-src entry?)" >&2
    return 1
}

done_mark() { echo "$deps/lib/.$1.done"; }

cmake_build() {  # source dir, name, cmake options...
    local src=$1 name=$2
    shift 2
    cmake -S "$src" -B "$deps/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$here/mingw-i686.cmake" -DCMAKE_INSTALL_PREFIX="$deps" "$@" >/dev/null
    cmake --build "$deps/build/$name" >/dev/null
    cmake --install "$deps/build/$name" >/dev/null
}

if [ ! -f "$(done_mark libtommath)" ]; then
    src=$(fetch libtommath)
    make -C "$src" -j "$jobs" "${make_tools[@]}" libtommath.a >/dev/null
    cp "$src/libtommath.a" "$deps/lib/"
    cp "$src/tommath.h" "$deps/include/"
    version=$(sed -n 's/^VERSION=//p' "$src/makefile_include.mk" | head -n1)
    cat >"$deps/lib/pkgconfig/libtommath.pc" <<PC
prefix=$deps
Name: LibTomMath
Description: multiple-precision integer library
Version: $version
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -ltommath
PC
    touch "$(done_mark libtommath)"
fi

if [ ! -f "$(done_mark libtomcrypt)" ]; then
    src=$(fetch libtomcrypt)
    # As Debian builds it: the LibTomMath descriptor.
    make -C "$src" -j "$jobs" "${make_tools[@]}" CFLAGS="-DLTM_DESC -DUSE_LTM -I$deps/include" library >/dev/null
    cp "$src/libtomcrypt.a" "$deps/lib/"
    cp "$src"/src/headers/*.h "$deps/include/"
    version=$(sed -n 's/^VERSION=//p' "$src/makefile_include.mk" | head -n1)
    cat >"$deps/lib/pkgconfig/libtomcrypt.pc" <<PC
prefix=$deps
Name: LibTomCrypt
Description: cryptographic toolkit
Version: $version
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -ltomcrypt
PC
    touch "$(done_mark libtomcrypt)"
fi

if [ ! -f "$(done_mark expat)" ]; then
    src=$(fetch expat)
    [ -f "$src/expat/CMakeLists.txt" ] && src=$src/expat
    # Debian's backported fixes test XML_DTD's value, which this template
    # leaves empty (Debian itself builds with autotools).
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine01 XML_DTD/' "$src/expat_config.h.cmake"
    cmake_build "$src" expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
    touch "$(done_mark expat)"
fi

if [ ! -f "$(done_mark libxml2)" ]; then
    src=$(fetch libxml2)
    # The parser and the tree only.
    off=()
    for option in C14N CATALOG DEBUG DOCB FTP HTML HTTP ICONV ICU ISO8859X LEGACY LZMA MODULES PATTERN \
        PROGRAMS PYTHON READER REGEXPS SCHEMAS SCHEMATRON TESTS VALID WRITER XINCLUDE XPTR ZLIB; do
        off+=("-DLIBXML2_WITH_$option=OFF")
    done
    cmake_build "$src" libxml2 -DBUILD_SHARED_LIBS=OFF "${off[@]}"
    touch "$(done_mark libxml2)"
fi

if [ ! -f "$(done_mark sqlite3)" ]; then
    src=$(fetch sqlite3)
    # Debian's source is SQLite's whole tree: its own build (with tclsh)
    # writes the amalgamation, which the cross compiler then builds alone.
    rm -rf "$deps/build/sqlite3"
    mkdir -p "$deps/build/sqlite3"
    (cd "$deps/build/sqlite3" && "$src/configure" >configure.log 2>&1 && make -j "$jobs" sqlite3.c >make.log 2>&1)
    "$cc" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
        -c "$deps/build/sqlite3/sqlite3.c" -o "$deps/build/sqlite3/sqlite3.o"
    rm -f "$deps/lib/libsqlite3.a"
    "$triplet-ar" rcs "$deps/lib/libsqlite3.a" "$deps/build/sqlite3/sqlite3.o"
    cp "$deps/build/sqlite3/sqlite3.h" "$deps/include/"
    version=$(cat "$src/VERSION")
    cat >"$deps/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$deps
Name: SQLite
Description: SQL database engine
Version: $version
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lsqlite3
PC
    touch "$(done_mark sqlite3)"
fi
