#!/usr/bin/env bash
# Builds the libraries the Windows build links, static, from Debian's own source packages,
# with the project's mingw-w64 toolchain, into PREFIX (lib, include, lib/pkgconfig):
# libpng and libjpeg-turbo (JUCE's image formats), expat (strict XML), libsndfile with
# libogg, libvorbis, flac and opus (the renderer's FLAC), libebur128 (the tests' loudness
# reference) and googletest (from Debian's libgtest-dev sources). zlib is Debian's
# libz-mingw-w64-dev. Nothing is kept in the repository; the sources are fetched with a
# private apt list, so the system's apt configuration is left as it is.
#   scripts/windows/third-party.sh PREFIX WORKDIR
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
prefix="$(realpath -m "${1:?usage: third-party.sh PREFIX WORKDIR}")"
work="$(realpath -m "${2:?usage: third-party.sh PREFIX WORKDIR}")"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs="${JOBS:-2}"
mkdir -p "$prefix" "$work/src" "$work/build" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"

packages=(libpng1.6 libjpeg-turbo expat libogg libvorbis flac opus libsndfile libebur128)

fetch_sources() {
    local list="$work/apt/sources.list"
    cat >"$list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LIST
    local options=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=-" -o "Dir::State::Lists=$work/apt/lists"
                   -o "Dir::Cache=$work/apt/cache" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
    apt-get "${options[@]}" update -q >/dev/null
    (cd "$work/src" && apt-get "${options[@]}" source --download-only -q "$@" >/dev/null)
}

# The unpacked source folder of a Debian source package (unpacked once, with Debian's patches).
source_of() {
    local dsc
    dsc="$(ls "$work/src/$1"_*.dsc | head -1)"
    local folder="$work/src/$1"
    if [ ! -d "$folder" ]; then
        dpkg-source --no-check -x "$dsc" "$folder" >/dev/null
    fi
    echo "$folder"
}

cmake_build() {
    local name="$1" src="$2"
    shift 2
    [ -f "$work/build/$name.done" ] && return 0
    echo "third-party: $name"
    cmake -S "$src" -B "$work/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQUORVANE_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF "$@" >"$work/build/$name.log" 2>&1 \
        || { tail -30 "$work/build/$name.log"; exit 1; }
    [ -z "${QUORVANE_AFTER_CONFIGURE:-}" ] || eval "$QUORVANE_AFTER_CONFIGURE"
    cmake --build "$work/build/$name" -j"$jobs" >>"$work/build/$name.log" 2>&1 || { tail -30 "$work/build/$name.log"; exit 1; }
    cmake --install "$work/build/$name" >>"$work/build/$name.log" 2>&1 || { tail -30 "$work/build/$name.log"; exit 1; }
    touch "$work/build/$name.done"
}

missing=()
for p in "${packages[@]}"; do
    ls "$work/src/$p"_*.dsc >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] || fetch_sources "${missing[@]}"

# zlib: Debian's mingw-w64 build, through pkg-config like the rest.
mkdir -p "$prefix/lib/pkgconfig"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<PC
Name: zlib
Description: zlib (Debian's libz-mingw-w64-dev)
Version: 1.2.13
Libs: /usr/x86_64-w64-mingw32/lib/libz.a
Cflags: -I/usr/x86_64-w64-mingw32/include
PC

cmake_build libpng "$(source_of libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include

jpeg_src="$(source_of libjpeg-turbo)"
if [ ! -f "$work/build/libjpeg-turbo.done" ]; then
    cmake_build libjpeg-turbo "$jpeg_src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    # JUCE defines JPEG_INTERNALS, which reads jpegint.h. libjpeg-turbo's Windows jconfig.h
    # leaves its `boolean` typedef out once rpcndr.h was read, which JUCE's headers do
    # first: the guard goes, the type is the same unsigned char.
    cp "$jpeg_src/jpegint.h" "$prefix/include/"
    sed -i '/#ifndef __RPCNDR_H__/,/#endif/{/typedef unsigned char boolean;/!d}' "$prefix/include/jconfig.h"
fi

# Expat as Debian builds it (its patches test XML_DTD's value, and Debian adds XML_GE=1); the
# CMake build's config header defines XML_DTD empty, so it is given its value.
if [ ! -f "$work/build/expat.done" ]; then
    expat_options=(-DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF
                   -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON -DCMAKE_C_FLAGS=-DXML_GE=1)
    QUORVANE_AFTER_CONFIGURE='sed -i "s/^#define XML_DTD\$/#define XML_DTD 1/" "$work/build/expat/expat_config.h"' \
        cmake_build expat "$(source_of expat)/expat" "${expat_options[@]}"
fi

# FLAC in libsndfile takes the whole Xiph family: Ogg, Vorbis, FLAC and Opus.
cmake_build libogg "$(source_of libogg)" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
cmake_build libvorbis "$(source_of libvorbis)" -DBUILD_TESTING=OFF
cmake_build flac "$(source_of flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON
# Opus's release carries its configure script, not all of its CMake files.
if [ ! -f "$work/build/opus.done" ]; then
    echo "third-party: opus"
    opus_src="$(source_of opus)"
    mkdir -p "$work/build/opus"
    (cd "$work/build/opus" && "$opus_src/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared \
        --enable-static --disable-doc --disable-extra-programs --disable-stack-protector \
        CC=x86_64-w64-mingw32-gcc-posix >"$work/build/opus.log" 2>&1 \
        && make -j"$jobs" >>"$work/build/opus.log" 2>&1 && make install >>"$work/build/opus.log" 2>&1) \
        || { tail -30 "$work/build/opus.log"; exit 1; }
    touch "$work/build/opus.done"
fi

# FLAC__NO_DLL: libFLAC is the static one, not a DLL's import library.
cmake_build libsndfile "$(source_of libsndfile)" -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_PKGCONFIG_MODULE=ON -DCMAKE_C_FLAGS=-DFLAC__NO_DLL

cmake_build libebur128 "$(source_of libebur128)" -DENABLE_INTERNAL_QUEUE_H=ON -DBUILD_STATIC_LIBS=ON

cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
echo "third-party libraries in $prefix"
