# Shared by run.sh, test.sh and the tools: installs the Debian packages a
# build needs, only those missing, and configures and builds one CMake
# preset. Sourced, not run.

# What the program alone needs to build and run (./run.sh).
QUORVANE_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libicu-dev
  fonts-dejavu-core
)

# What the tests and benchmarks need besides (./test.sh).
QUORVANE_TEST_PACKAGES=(
  # GoogleTest and Google Benchmark.
  libgtest-dev libbenchmark-dev
  # The tests mount real volumes through FUSE: FAT, exFAT and NTFS images
  # (fusefat, dosfstools; exfat-fuse, exfatprogs; ntfs-3g) and a small test
  # file system of their own (libfuse3-dev).
  fuse3 fusefat dosfstools exfat-fuse exfatprogs ntfs-3g libfuse3-dev
  # Validating the desktop entry and metadata, building the Debian package
  # (dpkg-shlibdeps, file) and checking it (lintian), and seeing the
  # installed program's window.
  desktop-file-utils appstream dpkg-dev file lintian xvfb xdotool
  # The GUI tests close the window as the window system does, through Qt's
  # private platform interface.
  qt6-base-private-dev
  # The tree stays formatted (tools/format.sh --check).
  clang-format
)

# What tools/screenshots.sh needs besides the program's packages: a virtual
# X display (xvfb) whose frame buffer becomes PNG files (python3), the window
# driven by keys (xdotool) with non-ASCII text pasted (xclip), and a font
# with Chinese and Japanese characters (fonts-wqy-microhei), which the
# folder shown has in its names; DejaVu draws the Latin, Greek, Cyrillic
# and Arabic ones.
QUORVANE_SCREENSHOT_PACKAGES=(xvfb xdotool xclip python3 fonts-wqy-microhei)

# What the Windows program's build and tests need (./test.sh windows): the
# MinGW-w64 cross compiler, Wine, GoogleTest's sources; Qt and ICU for
# Windows come from tools/windows-deps.sh.
QUORVANE_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine64 googletest xvfb xdotool
  # The Windows installer (NSIS), its ZIP listed (unzip), and the message
  # boxes of the window under Wine read through the X clipboard (xclip).
  nsis unzip xclip
  # The program's icon drawn from its SVG (rsvg-convert) and put in an .ico
  # (icotool); its resources read back from quorvane.exe (wrestool), and
  # its window's icon from the X server (xprop).
  librsvg2-bin icoutils x11-utils
)

quorvane_install_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# How many jobs a build or a test run runs at once: QUORVANE_JOBS where it
# is set, else one for each processor of the machine.
quorvane_jobs() {
  local jobs=${QUORVANE_JOBS:-$(nproc)}
  case "$jobs" in
    "" | *[!0-9]* | 0*)
      echo "QUORVANE_JOBS must be a whole number above 0, not '$jobs'" >&2
      return 1
      ;;
  esac
  echo "$jobs"
}

quorvane_build() {
  local jobs
  jobs=$(quorvane_jobs)
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}
