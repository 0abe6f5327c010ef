#!/usr/bin/env bash
# Installs the Debian packages that what you are about to do needs, and skips what is there.
#
#   scripts/install-deps.sh [PURPOSE...]          (no purpose: all)
#   scripts/install-deps.sh --list [PURPOSE...]   prints the packages, one a line, installs nothing
#
#   run           build and start the window program (make run)
#   build         build the programs and their tests on Linux (make build)
#   package       the Debian package with its manual pages (make package)
#   test-linux    the Linux tests, clang-tidy, the fuzzers and the sanitizer runs (make check, fuzz,
#                 test-sanitize)
#   windows       cross-build the Windows programs and installers (make windows, windows32)
#   test-windows  the Windows tests under Wine, 64-bit and 32-bit (make check-windows, check-windows32)
#   all           everything above (make test)
set -euo pipefail

build=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev libgl-dev
  libx11-dev # the window reads the lock keys through X11's keyboard extension
  libgtest-dev libgmock-dev # the tests are built with the programs
  libcli11-dev nlohmann-json3-dev
)
run=("${build[@]}" fonts-dejavu-core)
package=(
  "${build[@]}"
  help2man dpkg-dev # the manual pages made from --help; CPack's Debian package
)
test_linux=(
  "${run[@]}"
  "${package[@]}"
  lintian appstream shared-mime-info bash-completion man-db # the package's checks
  xvfb xdotool desktop-file-utils # window tests on a real X display; the desktop entry's check
  clang libclang-rt-14-dev        # fuzzers and sanitizers
  clang-tidy                      # the checks of .clang-tidy (make check)
  amule-daemon                    # the peer tests run the real aMule daemon
  acl attr # setfacl and setfattr: a save keeps a file's ACL and extended attributes
)
windows=(
  cmake ninja-build make
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  libgtest-dev libcli11-dev nlohmann-json3-dev # sources and headers the cross build takes
  nsis zip                                     # the installer and the portable .zip
  python3                                      # runs the Windows tool against the Linux one
)
test_windows=(
  "${windows[@]}"
  wine wine64 wine32:i386 # wine32 runs the 32-bit programs, in a 64-bit prefix as on Windows
  xvfb xdotool imagemagick fonts-wine unzip # screenshots of the window; the .zip's listing
)

list=no
[ "${1:-}" != --list ] || { list=yes; shift; }
[ $# -gt 0 ] || set -- all
packages=()
for purpose in "$@"; do
  case $purpose in
    run) packages+=("${run[@]}") ;;
    build) packages+=("${build[@]}") ;;
    package) packages+=("${package[@]}") ;;
    test-linux) packages+=("${test_linux[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    test-windows) packages+=("${test_windows[@]}") ;;
    all) packages+=("${test_linux[@]}" "${test_windows[@]}") ;;
    *)
      echo "install-deps.sh: unknown purpose '$purpose' (run, build, package, test-linux, windows, test-windows, all)" >&2
      exit 2
      ;;
  esac
done

if [ $list = yes ]; then
  printf '%s\n' "${packages[@]}" | sort -u
  exit 0
fi
missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# A package of another architecture (wine32:i386) needs that architecture known to dpkg first.
for p in "${missing[@]}"; do
  arch=${p#*:}
  [ "$arch" != "$p" ] || continue
  dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo[@]}" dpkg --add-architecture "$arch"
done
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
