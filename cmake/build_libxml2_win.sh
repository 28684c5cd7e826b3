#!/usr/bin/env bash
# libxml2 for the Windows build: Debian's own source package (the same version and patches as
# the Linux library), fetched with apt through a source list of its own (the machine's apt set-up
# stays as it is) and built static with mingw-w64 into DEPS/libxml2. Does nothing once built.
set -euo pipefail
DEPS=$(realpath -m "$1")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PREFIX="$DEPS/libxml2"
[ -f "$PREFIX/lib/libxml2.a" ] && exit 0

APT="$DEPS/apt"
SRC="$DEPS/libxml2-src"
LOG="$DEPS/libxml2.log"
# Each step that fails ends the build here, with what was missing and how to get it; the tools'
# own messages are in the log.
fail() {
  printf 'libxml2 for Windows: %s\n  %s The details are in %s.\n' "$1" "$2" "$LOG" >&2
  exit 1
}
ARCHIVE="Debian's source archive (deb.debian.org)"
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$DEPS/download"
: >"$LOG"
command -v dpkg-source >/dev/null ||
  fail "dpkg-source is missing." "It comes with the package dpkg-dev, which ./x setup installs."
cat >"$APT/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
# Lists and cache of its own: the machine's apt set-up and caches stay as they are.
apt_private() {
  apt-get -q -o Dir::Etc::SourceList="$APT/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache" -o APT::Sandbox::User=root "$@"
}
echo "libxml2 for Windows: fetching Debian's source package"
# apt-get update counts an index it could not fetch as a warning; here it is the end.
apt_private update --error-on=any >>"$LOG" 2>&1 ||
  fail "cannot read the source index of $ARCHIVE." \
    "Let this machine reach deb.debian.org over HTTP once (directly or through http_proxy), then run ./x build-win again."
(cd "$DEPS/download" && apt_private source --download-only libxml2) >>"$LOG" 2>&1 ||
  fail "cannot download the libxml2 source package from $ARCHIVE." \
    "Let this machine reach deb.debian.org over HTTP once (directly or through http_proxy), then run ./x build-win again."
rm -rf "$SRC"
dpkg-source --no-check -x "$DEPS"/download/libxml2_*.dsc "$SRC" >>"$LOG" 2>&1 ||
  fail "cannot unpack Debian's libxml2 source package." "Remove $DEPS and run ./x build-win again."

echo "libxml2 for Windows: building"
# Only the parser and tree that parse_xml uses: no network, no compression, no iconv (messages
# reach the parser as UTF-8), no programs.
cmake -S "$SRC" -B "$DEPS/libxml2-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF \
  -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF \
  -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF \
  -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF -DLIBXML2_WITH_DOCB=OFF \
  -DLIBXML2_WITH_HTML=OFF -DLIBXML2_WITH_SCHEMAS=OFF -DLIBXML2_WITH_SCHEMATRON=OFF \
  -DLIBXML2_WITH_XINCLUDE=OFF -DLIBXML2_WITH_XPTR=OFF -DLIBXML2_WITH_XPATH=OFF \
  -DLIBXML2_WITH_C14N=OFF -DLIBXML2_WITH_DEBUG=OFF -DLIBXML2_WITH_LEGACY=OFF >>"$LOG" 2>&1 ||
  fail "cannot configure libxml2 for mingw-w64." "The cross compiler comes with ./x setup."
{ cmake --build "$DEPS/libxml2-build" && cmake --install "$DEPS/libxml2-build"; } >>"$LOG" 2>&1 ||
  fail "cannot build libxml2 for mingw-w64." "The compiler's messages say why."
