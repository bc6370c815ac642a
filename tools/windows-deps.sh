#!/usr/bin/env bash
# Builds Qt 6 (qtbase) and ICU for 64-bit Windows from Debian's own source
# packages, with Debian's MinGW-w64 compilers (POSIX-threads flavour), into a
# cache that later builds of Quorvane for Windows use:
#
#   ${QUORVANE_CACHE:-$HOME/.cache/quorvane}/windows-deps/<key>/{icu,qt}
#
# <key> is a short hash of the Debian versions of qt6-base, icu and the
# MinGW-w64 compiler, the configure options below and this script's own
# sha256. When <key>/done exists the script only prints the path. The path is
# always the last line on stdout, so a caller can write
#
#   deps=$(tools/windows-deps.sh | tail -1)
#
# With --check it then cross-builds two small programs against the cache and
# runs them under Wine: a Qt Widgets + Qt Test program on the offscreen
# platform plugin, and ICU's case mapping (Turkish dotless i, final sigma).
#
# Progress goes to stderr; the build logs go to the work folder
# (windows-deps/work/). Run as root on Debian 12 (it installs packages and,
# where none is configured, adds a deb-src entry for Debian's archive).
#
# The heavy part runs as many compile jobs at once as the machine has
# processors (nproc), or QUORVANE_JOBS where that is set. With QUORVANE_NICE=1
# it runs at nice 19 and idle I/O priority, for a machine whose processors
# are wanted by other work at the same time; otherwise at the caller's own
# priority. Neither changes what is built. Each stage (ICU's build tools, ICU
# cross, qtbase configure, build, install) leaves a stamp in a folder named
# after a hash of that stage's own inputs, so a run that failed or was
# stopped goes on where it was, and a change to this script that does not
# touch a stage's inputs does not rebuild that stage.
set -euo pipefail

main() {
  local check=""
  case "${1:-}" in
    "") ;;
    --check) check=1 ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
  esac
  local here repo
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  repo=$(dirname "$here")
  # shellcheck source=tools/setup.sh
  source "$repo/tools/setup.sh"

  local self_sha
  self_sha=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-64)

  readonly MINGW=x86_64-w64-mingw32
  local jobs
  jobs=$(quorvane_jobs)
  readonly JOBS=$jobs
  local root=${QUORVANE_CACHE:-$HOME/.cache/quorvane}/windows-deps

  # dpkg-dev: dpkg-source; patch and xz-utils: unpacking the sources. The host
  # Qt (same version as the sources) gives moc, rcc, uic and syncqt's perl;
  # icu-devtools (same version as ICU's source) packages ICU's data.
  quorvane_install_packages dpkg-dev patch xz-utils \
    g++ make cmake ninja-build python3 perl \
    g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools icu-devtools >&2

  ensure_deb_src

  # Versions. qtbase must be the host Qt's own version: its tools (moc, rcc,
  # uic) generate code for the Qt being built. Likewise ICU is the version of
  # the build machine's ICU tools, which package its data.
  local qt_ver icu_ver icu_upstream mingw_ver
  qt_ver=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
  icu_ver=$(dpkg-query -W -f='${source:Version}' icu-devtools)
  icu_upstream=${icu_ver#*:}
  icu_upstream=${icu_upstream%%-*}
  mingw_ver=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
  # grep reads to the end (no -q): apt-cache cut off early would fail the
  # pipe.
  apt-cache showsrc "qt6-base" | grep -x "Version: $qt_ver" >/dev/null ||
    die "apt has no source package qt6-base $qt_ver (the host Qt's version)"
  apt-cache showsrc "icu" | grep -x "Version: $icu_ver" >/dev/null ||
    die "apt has no source package icu $icu_ver (the ICU tools' version)"

  # ICU: shared, release, data packaged as a DLL from the source's own
  # prebuilt data file (source/data/in/icudt72l.dat).
  local icu_opts=(
    --enable-shared --disable-static --enable-release --disable-debug
    --disable-tests --disable-samples --disable-extras --disable-layoutex
    --disable-icu-config --with-data-packaging=library
  )
  local qt_opts=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
    # Core, Gui, Widgets and Qt Test, with the qwindows and qoffscreen
    # platform plugins; the other modules are not used.
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
    # No OpenGL at all: FEATURE_opengl=OFF alone leaves opengl_dynamic on.
    -DINPUT_opengl=no
    # Debian's source drops src/3rdparty/wintab (wintab.h).
    -DFEATURE_tabletevent=OFF
    # Debian's cross.patch turns the Android deployment tool on whenever the
    # regular expressions are.
    -DFEATURE_androiddeployqt=OFF
    # The qwindows plugin needs DirectWrite's font database, which comes with
    # direct2d (without it, QWindowsDirectWriteFontDatabase is undefined).
    -DFEATURE_direct2d=ON
    -DFEATURE_pkg_config=OFF
    # Qt's own copies of the third-party libraries: Debian has none of them
    # for Windows (libz-mingw-w64 aside, which Qt would then need beside it).
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_doubleconversion=OFF
  )
  local toolchain
  toolchain=$(qt_toolchain)

  local key dest
  key=$(printf '%s\n' "qt6-base $qt_ver" "icu $icu_ver" "mingw $mingw_ver" \
    "${icu_opts[@]}" "${qt_opts[@]}" "$self_sha" | sha256sum | cut -c1-16)
  dest=$root/$key
  if [ -e "$dest/done" ]; then
    log "cached: $dest"
  else
    mkdir -p "$root/work"
    exec 9>"$root/work/lock"
    flock 9
    [ -e "$dest/done" ] || build_all
    exec 9>&-
  fi
  [ -z "$check" ] || check_under_wine "$dest" "$repo"
  echo "$dest"
}

# The heavy part; runs inside main (it sees main's variables), under the lock.
build_all() {

  # Where asked for, only idle CPU and disk from here on; every child
  # inherits this. ionice needs an I/O scheduler that has classes, which not
  # every kernel or container offers.
  local priority="normal priority"
  if [ "${QUORVANE_NICE:-}" = 1 ]; then
    renice -n 19 -p $$ >/dev/null
    ionice -c 3 -p $$ 2>/dev/null || true
    priority="nice 19, idle I/O"
  fi

  log "qt6-base $qt_ver, icu $icu_ver, MinGW-w64 g++ $mingw_ver; key $key"
  log "$JOBS jobs, $priority"
  local qt_src icu_src
  qt_src=$(fetch_source qt6-base "$qt_ver")
  icu_src=$(fetch_source icu "$icu_ver")

  local icu_hash qt_hash
  icu_hash=$(printf '%s\n' "$icu_ver" "$mingw_ver" "${icu_opts[@]}" "tools: icu-devtools" |
    sha256sum | cut -c1-12)
  qt_hash=$(printf '%s\n' "$qt_ver" "$mingw_ver" "${qt_opts[@]}" "$toolchain" \
    "plugins: no qdirect2d" | sha256sum | cut -c1-12)

  local icu_prefix qt_prefix
  icu_prefix=$(build_icu "$icu_src" "$root/work/icu-$icu_hash" "${icu_opts[@]}")
  qt_prefix=$(build_qt "$qt_src" "$root/work/qt-$qt_hash" "$toolchain" "${qt_opts[@]}")

  # The cache entry: hard-linked copies of the stage prefixes, with the
  # absolute paths that the install wrote into text files (pkg-config files,
  # Qt's build-internals CMake file, qmake's configuration) pointing at it.
  rm -rf "$dest" "$dest.tmp"
  mkdir -p "$dest.tmp"
  cp -al "$icu_prefix" "$dest.tmp/icu"
  cp -al "$qt_prefix" "$dest.tmp/qt"
  # Qt's qt.toolchain.cmake (and so bin/qt-cmake) loads the toolchain qtbase
  # was configured with: it comes along.
  cp "$(dirname "$qt_prefix")/toolchain.cmake" "$dest.tmp/toolchain.cmake"
  relocate "$dest.tmp/icu" "$icu_prefix" "$dest/icu"
  relocate "$dest.tmp/qt" "$qt_prefix" "$dest/qt"
  relocate "$dest.tmp/qt" "$(dirname "$qt_prefix")/toolchain.cmake" "$dest/toolchain.cmake"
  verify "$dest.tmp"
  mv "$dest.tmp" "$dest"
  cat >"$dest/versions" <<EOF
qt6-base $qt_ver
icu $icu_ver
g++-mingw-w64-x86-64-posix $mingw_ver
script $self_sha
EOF
  touch "$dest/done"
  log "done: $dest (icu $(du -sh "$dest/icu" | cut -f1), qt $(du -sh "$dest/qt" | cut -f1))"
}

log() { echo "windows-deps: $*" >&2; }
die() { log "error: $*"; exit 1; }

# apt-get source needs a deb-src entry. Debian 12 keeps its archive in
# /etc/apt/sources.list.d/debian.sources (deb822); where no deb-src entry is
# configured, the same stanzas are added with "Types: deb-src".
ensure_deb_src() {
  local f=/etc/apt/sources.list.d/debian.sources
  local added=""
  if ! grep -qsE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources &&
    ! grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    if [ -f "$f" ]; then
      sed 's/^Types:.*/Types: deb-src/' "$f" >/etc/apt/sources.list.d/quorvane-deb-src.sources
    elif [ -f /etc/apt/sources.list ]; then
      sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
        >/etc/apt/sources.list.d/quorvane-deb-src.list
    else
      die "no Debian archive configured in /etc/apt"
    fi
    log "added a deb-src entry for Debian's archive"
    added=1
  fi
  if [ -n "$added" ] || [ -z "$(apt-cache showsrc icu 2>/dev/null)" ]; then
    apt-get update -qq >&2
  fi
}

# Downloads and unpacks one Debian source package (with Debian's patches
# applied) under work/src; prints the unpacked tree.
fetch_source() {
  local pkg=$1 ver=$2
  local dir=$root/work/src
  local tree=$dir/$pkg-$ver
  if [ -e "$tree.done" ]; then
    echo "$tree"
    return 0
  fi
  mkdir -p "$dir"
  log "fetching the source of $pkg $ver"
  (cd "$dir" && apt-get source -qq --download-only \
    -o APT::Sandbox::User=root "$pkg=$ver" >&2)
  local dsc
  dsc=$dir/${pkg}_${ver#*:}.dsc
  rm -rf "$tree"
  dpkg-source --no-check -x "$dsc" "$tree" >"$dir/$pkg-$ver.unpack.log" 2>&1 ||
    { tail -20 "$dir/$pkg-$ver.unpack.log" >&2; die "unpacking $dsc failed"; }
  touch "$tree.done"
  echo "$tree"
}

# Runs one stage's command with its output in a log file; prints its time and
# the load average before and after, also kept in work/times.log.
stage() {
  local name=$1 logfile=$2
  shift 2
  local start load0
  start=$(date +%s)
  load0=$(cut -d' ' -f1-3 /proc/loadavg)
  log "$name ... (log: $logfile)"
  if ! "$@" >"$logfile" 2>&1; then
    tail -40 "$logfile" >&2
    die "$name failed (log: $logfile)"
  fi
  local secs=$(($(date +%s) - start))
  local line
  line="$name: $((secs / 60))m$((secs % 60))s (load before: $load0, after: $(cut -d' ' -f1-3 /proc/loadavg))"
  echo "$(date -u +%FT%TZ) $line" >>"$root/work/times.log"
  log "$line"
}

# Stage commands. They run where set -e does not apply (stage tests their
# status), hence the && chains.
# shellcheck disable=SC2317  # called through stage

# ICU's cross build runs two of the build machine's ICU tools, icupkg and
# pkgdata, to package its data. Rather than build the whole of ICU for the
# build machine first (as long again as the cross build), it takes them from
# Debian's icu-devtools, built from the very same source package: a folder
# laid out as ICU's own build folder, with the tools linked in and the make
# fragments that the cross build includes from it. The tools use the
# system's ICU libraries, hence no library path.
icu_native() (
  local w=$1
  mkdir -p "$w/native/bin" "$w/native/config" || exit
  local tool
  for tool in icupkg pkgdata genccode gencmn; do
    ln -sf "$(command -v "$tool" || echo "/usr/sbin/$tool")" "$w/native/bin/$tool" || exit
    "$w/native/bin/$tool" --help >/dev/null 2>&1
    [ $? -le 1 ] || { echo "$tool does not run"; exit 1; }
  done
  # shellcheck disable=SC2016  # make variables, expanded by make
  printf '%s\n' "CROSS_ICU_VERSION=$icu_upstream" 'TOOLEXEEXT=' \
    'TOOLBINDIR=$(cross_buildroot)/bin' 'TOOLLIBDIR=' 'INVOKE=' 'PKGDATA_INVOKE=' \
    >"$w/native/config/icucross.mk" &&
    printf '%s\n' "CURR_FULL_DIR?=\$(shell pwd | sed 's/ /\\\\ /g')" \
      >"$w/native/config/icucross.inc"
)

# shellcheck disable=SC2317  # called through stage
icu_cross() (
  local src=$1 w=$2
  shift 2
  cd "$w/cross" &&
    "$src/source/configure" --host="$MINGW" --with-cross-build="$w/native" \
      --prefix="$w/install" "$@" \
      CC="$MINGW-gcc-posix" CXX="$MINGW-g++-posix" AR="$MINGW-ar" RANLIB="$MINGW-ranlib" &&
    make -j"$JOBS" &&
    make install
)

build_icu() {
  local src=$1 w=$2
  shift 2
  mkdir -p "$w"
  if [ ! -e "$w/native.done" ]; then
    rm -rf "$w/native"
    stage "ICU build tools" "$w/native.log" icu_native "$w"
    touch "$w/native.done"
  fi
  if [ ! -e "$w/cross.done" ]; then
    rm -rf "$w/cross" "$w/install"
    mkdir -p "$w/cross"
    stage "ICU cross build" "$w/cross.log" icu_cross "$src" "$w" "$@"
    touch "$w/cross.done"
  fi
  echo "$w/install"
}

# The CMake toolchain for qtbase: MinGW-w64 (posix), with CMAKE_PREFIX_PATH
# added to the find root so that find_package() still sees packages given
# that way while searches are kept to the target's root.
qt_toolchain() {
  cat <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $MINGW-gcc-posix)
set(CMAKE_CXX_COMPILER $MINGW-g++-posix)
set(CMAKE_RC_COMPILER $MINGW-windres)
set(CMAKE_AR $MINGW-ar CACHE FILEPATH "")
set(CMAKE_RANLIB $MINGW-ranlib CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/$MINGW \${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

build_qt() {
  local src=$1 w=$2 toolchain=$3
  shift 3
  local opts=("$@")
  mkdir -p "$w"
  printf '%s\n' "$toolchain" >"$w/toolchain.cmake"
  if [ ! -e "$w/configure.done" ]; then
    rm -rf "$w/build" "$w/install"
    # The qdirect2d platform plugin compiles the whole qwindows plugin a
    # second time (a tenth of the build) and nothing here loads it; the
    # direct2d feature itself stays on for Qt Gui's DirectWrite font database.
    sed -i 's/^\([[:space:]]*\)add_subdirectory(direct2d)/\1# add_subdirectory(direct2d)/' \
      "$src/src/plugins/platforms/CMakeLists.txt"
    stage "qtbase configure" "$w/configure.log" \
      cmake -S "$src" -B "$w/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$w/toolchain.cmake" \
      -DCMAKE_INSTALL_PREFIX="$w/install" "${opts[@]}"
    touch "$w/configure.done"
  fi
  if [ ! -e "$w/build.done" ]; then
    stage "qtbase build" "$w/build.log" cmake --build "$w/build" --parallel "$JOBS"
    touch "$w/build.done"
  fi
  if [ ! -e "$w/install.done" ]; then
    rm -rf "$w/install"
    stage "qtbase install" "$w/install.log" cmake --install "$w/build"
    touch "$w/install.done"
  fi
  echo "$w/install"
}

# Points the absolute paths that an install wrote into its text files at the
# cache entry (the binaries hold none that matter: Qt is relocatable, and
# ICU's data is inside icudt72.dll).
relocate() {
  local tree=$1 from=$2 to=$3 f
  grep -rlIF -- "$from" "$tree" | while read -r f; do
    sed "s|$from|$to|g" "$f" >"$f.new"
    chmod --reference="$f" "$f.new"
    mv "$f.new" "$f"
  done
}

verify() {
  local d=$1 f absent=0
  for f in \
    icu/bin/icuuc72.dll icu/bin/icuin72.dll icu/bin/icudt72.dll \
    icu/lib/libicuuc.dll.a icu/include/unicode/ustring.h \
    qt/bin/Qt6Core.dll qt/bin/Qt6Gui.dll qt/bin/Qt6Widgets.dll qt/bin/Qt6Test.dll \
    qt/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake \
    qt/lib/cmake/Qt6Test/Qt6TestConfig.cmake \
    qt/plugins/platforms/qwindows.dll qt/plugins/platforms/qoffscreen.dll; do
    [ -e "$d/$f" ] || { log "missing: $f"; absent=1; }
  done
  [ "$absent" = 0 ] || die "the install is incomplete"
}

# Cross-builds a Qt Widgets + Qt Test program and an ICU program against the
# cache entry and runs both under Wine (tools/wine_run.sh, in a prefix of
# their own) with the Qt, ICU and MinGW runtime DLLs on WINEPATH. Wine hands
# the Windows program each WINE* variable without its prefix and drops QT_*
# ones: hence WINEQT_QPA_PLATFORM for the offscreen plugin, and
# WINEQT_FORCE_STDERR_LOGGING, without which Qt Test, seeing no console,
# would write its report with OutputDebugString, where nothing shows it.
check_under_wine() {
  local dest=$1 repo=$2
  quorvane_install_packages wine64 >&2
  local t
  # A scratch folder, left behind only when the check fails.
  t=$(mktemp -d -t windows-deps-check.XXXXXX)
  mkdir -p "$t/qt"
  cat >"$t/qt/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(windows_deps_check CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_AUTOMOC ON)
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(widgets_check widgets_check.cpp)
target_link_libraries(widgets_check PRIVATE Qt6::Widgets Qt6::Test)
CMAKE
  cat >"$t/qt/widgets_check.cpp" <<'CPP'
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

class WidgetsCheck : public QObject {
  Q_OBJECT
private slots:
  void platform() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen")); }
  void typing() {
    QLineEdit edit;
    edit.show();
    QTest::keyClicks(&edit, "Quorvane");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("Quorvan"));
  }
  void clicking() {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton("Rename", &window);
    layout->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
  }
};

QTEST_MAIN(WidgetsCheck)
#include "widgets_check.moc"
CPP
  cat >"$t/icu_check.cpp" <<'CPP'
#include <cstdio>
#include <unicode/ustring.h>

static bool lower(const char16_t *in, const char *locale, const char16_t *want) {
  UChar out[16];
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToLower(out, 16, reinterpret_cast<const UChar *>(in), -1, locale, &err);
  bool ok = U_SUCCESS(err) && n == u_strlen(reinterpret_cast<const UChar *>(want)) &&
            u_strncmp(out, reinterpret_cast<const UChar *>(want), n) == 0;
  std::printf("u_strToLower, locale \"%s\": %s\n", locale, ok ? "ok" : "WRONG");
  return ok;
}

int main() {
  bool ok = lower(u"I", "tr", u"\u0131");
  ok &= lower(u"\u039F\u0394\u039F\u03A3", "", u"\u03BF\u03B4\u03BF\u03C2");
  return ok ? 0 : 1;
}
CPP
  log "check: building two programs against $dest"
  { "$dest/qt/bin/qt-cmake" -S "$t/qt" -B "$t/qt/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release && cmake --build "$t/qt/build" -j"$JOBS"; } >"$t/build.log" 2>&1 ||
    { cat "$t/build.log" >&2; die "check: the Qt program did not build (in $t)"; }
  "$MINGW-g++-posix" -O2 -I"$dest/icu/include" "$t/icu_check.cpp" \
    -L"$dest/icu/lib" -licuuc -o "$t/icu_check.exe"
  local gcc_dlls
  gcc_dlls=$(dirname "$("$MINGW-gcc-posix" -print-libgcc-file-name)")
  (
    export WINEPREFIX=$t/wine-prefix
    export WINEPATH="Z:$dest/qt/bin;Z:$dest/icu/bin;Z:$gcc_dlls;Z:/usr/$MINGW/lib"
    export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
    # Qt ships no fonts; the offscreen plugin reads them from a folder.
    local fonts=/usr/share/fonts/truetype/dejavu
    [ ! -d "$fonts" ] || export WINEQT_QPA_FONTDIR="Z:$fonts"
    local rc=0
    "$repo/tools/wine_run.sh" "$t/qt/build/widgets_check.exe" >&2 &&
      "$repo/tools/wine_run.sh" "$t/icu_check.exe" >&2 || rc=$?
    # The prefix goes away next: let its Wine server save and stop first.
    /usr/lib/wine/wineserver -w || true
    exit "$rc"
  ) || die "check: a program failed under Wine (in $t)"
  rm -rf "$t"
  log "check: Qt Widgets, Qt Test and ICU work under Wine"
}

main "$@"; exit
