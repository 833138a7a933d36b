#!/usr/bin/env bash
# usage: packaging/release.sh [--sign KEY] [--untested] [--builds DIR]
#                             [--source-tarball FILE] OUTDIR
#        packaging/release.sh --list-packages
#
# The second prints the Debian packages that a signed release needs, one a
# line, and makes nothing.
#
# --untested builds with the tests off and runs only each program's
# report: for a second run whose files are compared with those of a tested
# one, whose bytes they must be. --builds DIR keeps the build trees in DIR,
# which must be empty or new, for the CI's gates to read; by default they
# are removed.
#
# --source-tarball FILE runs it in the tree that the source tarball FILE
# unpacks to, with no git: FILE is the release's source tarball, and the
# tree must hold its files as they are in it. Without it the tree is a git
# checkout with no uncommitted change, and the source tarball is made of
# its HEAD. The files made are the same either way.
#
# Makes the release of the version at HEAD, or of the source tarball (the
# newest entry of its CHANGELOG) in OUTDIR, which must be empty or new, on
# Debian 12:
#   mean_report-<version>.tar.gz     the source tarball
#                                    (packaging/source-tarball.sh, or FILE)
#   mean_report-<version>-<arch>-linux.tar.gz
#                                    the static program, its manual page,
#                                    LICENSE, the C library's licence
#                                    and packaging/linux/README.txt
#   mean-report_<version>_<arch>.deb the Debian package of the default link
#   mean_report-<version>-win64.zip, mean_report-<version>-win32.zip
#                                    the Windows zips of MinGW-w64 GCC
#   SHA256SUMS                       of every other file, for sha256sum -c
#   SHA256SUMS.asc                   with --sign KEY, gpg's detached
#                                    signature of SHA256SUMS, made with KEY,
#                                    which packaging/release-keys.txt must
#                                    list
#   mean_report-signing-key.asc      with --sign KEY, the public key of
#                                    KEY, which SHA256SUMS lists
# Each target is built once, from the source tarball, with its tests, JOBS
# builds at a time (by default one a processor). The tests run in that
# build, natively, under qemu-user or under Wine, and the tests that start
# the program run again against the program as it ships: the one in the
# Debian package, the archive's, the zip's. What ships is that build's
# program; a failing test stops the release, with nothing in OUTDIR. The
# files, all but the signature, which holds the time it was made, are the
# same byte for byte whoever makes them, wherever and under whatever umask:
# SOURCE_DATE_EPOCH is the time of the CHANGELOG's newest entry, whatever
# the caller's environment says, and none of the caller's build flags or
# compilers reach the builds.
#
# It installs nothing: it names the Debian packages that are missing and
# stops.
set -euo pipefail
# A command substitution stops at its first failing command too.
shopt -s inherit_errexit

usage() {
  echo "usage: $0 [--sign KEY] [--untested] [--builds DIR] [--source-tarball FILE] OUTDIR" >&2
  echo "       $0 --list-packages" >&2
  exit 2
}
key=
list_packages=
tested=yes
builds=
source_tarball=
while (($# > 0)); do
  case $1 in
    --sign) (($# >= 2)) || usage; key=$2; shift 2 ;;
    --untested) tested=; shift ;;
    --builds) (($# >= 2)) || usage; builds=$2; shift 2 ;;
    --source-tarball) (($# >= 2)) || usage; source_tarball=$2; shift 2 ;;
    --list-packages) list_packages=yes; shift ;;
    -*) usage ;;
    *) break ;;
  esac
done
# Makes the folder $1 if it is new and prints its absolute path; fails if
# it holds anything.
empty_folder() {
  mkdir -p "$1"
  local folder
  folder=$(cd "$1" && pwd)
  if [[ -n $(ls -A "$folder") ]]; then
    echo "$0: $folder is not empty; the $2 go in an empty or new folder" >&2
    return 2
  fi
  echo "$folder"
}
if [[ -n $list_packages ]]; then
  if (($# != 0)) || [[ -n $key || -z $tested || -n $builds || -n $source_tarball ]]; then
    usage
  fi
else
  (($# == 1)) || usage
  outdir=$(empty_folder "$1" "release's files")
  [[ -z $builds ]] || builds=$(empty_folder "$builds" "build trees")
  if [[ -n $source_tarball ]]; then
    [[ -f $source_tarball ]] || { echo "$0: no source tarball $source_tarball" >&2; exit 2; }
    source_tarball=$(cd "$(dirname "$source_tarball")" && pwd)/$(basename "$source_tarball")
  fi
fi
cd "$(dirname "${BASH_SOURCE[0]}")/.."
checkout=$PWD

# The helpers that the CI's gates share with the release, which are the
# checks of the programs and packages. Sourcing lib.sh sets JOBS.
source packaging/lib.sh
source packaging/targets.sh
source packaging/package_checks.sh
source packaging/windows_checks.sh

# Debian 12's glibc is the floor of the Debian packages, whose programs
# need no symbol version newer than its own, and its cross compilers and
# Wine are the ones the gates verify these targets with.
if [[ $(debian_release) != debian-12 ]]; then
  echo "$0: the release is made on Debian 12, not $(debian_release)" >&2
  exit 1
fi
glibc_floor=2.36

# The Debian packages: amd64, the build machine, and the targets of
# cmake/toolchains/releases.txt for Debian 12, but those on which configure
# refuses to build (refusing, of packaging/targets.sh). The static
# archives: the same, but those whose static link configure refuses
# (refusing_static), which have their Debian package.
targets=$(release_targets)
mapfile -t release_list <<<"$targets"
buildable=$(built_targets "${release_list[@]}")
static_targets=(amd64)
deb_targets=(amd64)
for arch in $buildable; do
  deb_targets+=("$arch")
  refuses_static "$arch" || static_targets+=("$arch")
done
# The targets whose C library has the start files of a static PIE; the
# others' static program is linked at a fixed address.
listed=$(static_pie_targets debian-12)
mapfile -t pie_targets <<<"$listed"
pie_targets=(amd64 "${pie_targets[@]}")
# Those that the build machine runs itself; the others run under qemu.
native_targets=(amd64 i386)
# The Windows zips: the toolchains that cmake/toolchains/windows/releases.txt
# gives Debian 12, MinGW-w64 GCC's. The UCRT build and the Clang build
# need Debian 13's compilers, and are not part of a release made on
# Debian 12.
listed=$(windows_toolchains)
mapfile -t windows_targets <<<"$listed"

# The tests of the native builds link with the installed GoogleTest, and
# those of the cross builds build its sources; one test of the program
# makes a German locale from the locale sources.
packages=(cmake make g++ dpkg-dev lintian qemu-user binutils tar gzip zip wine wine64
          libgtest-dev googletest locales)
for arch in "${deb_targets[@]:1}"; do
  packages+=("g++-$(triplet_of "$arch")")
done
listed=$(windows_packages "${windows_targets[@]}")
if [[ -n $listed ]]; then
  mapfile -t more <<<"$listed"
  packages+=("${more[@]}")
fi
# A checkout's source tarball is git archive's.
[[ -n $source_tarball ]] || packages+=(git)
# gpg signs through its agent, which the gpg package only recommends.
[[ -z $key && -z $list_packages ]] || packages+=(gpg gpg-agent)
if [[ -n $list_packages ]]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
absent=$(missing_packages "${packages[@]}")
if [[ -n $absent ]]; then
  # Commands that a fresh system runs as they are printed: a package of
  # another architecture (wine32:i386) needs that architecture added and
  # the package lists read again, and a system without sudo has root run
  # them.
  as_root_word=
  [[ $(id -u) -eq 0 ]] || as_root_word='sudo '
  echo "$0: these Debian packages are missing; install them and run again:" >&2
  known_architectures=$(dpkg --print-foreign-architectures)
  added_architectures=
  for package in $absent; do
    package_architecture=${package#*:}
    if [[ $package == *:* ]] && ! grep -qx "$package_architecture" <<<"$known_architectures" &&
       [[ " $added_architectures " != *" $package_architecture "* ]]; then
      echo "  ${as_root_word}dpkg --add-architecture $package_architecture" >&2
      added_architectures+=" $package_architecture"
    fi
  done
  echo "  ${as_root_word}apt-get update" >&2
  echo "  ${as_root_word}apt-get install ${absent//$'\n'/ }" >&2
  exit 1
fi

# Only a key that packaging/release-keys.txt lists signs a release, so that
# a user can check its fingerprint against that list, which the repository
# publishes apart from the release.
if [[ -n $key ]]; then
  fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$key" | awk -F: '$1 == "fpr" { print $10; exit }') ||
    fingerprint=
  if [[ -z $fingerprint ]]; then
    echo "$0: gpg has no secret key $key to sign with" >&2
    exit 1
  fi
  if ! grep -qx "$fingerprint" packaging/release-keys.txt; then
    echo "$0: the key $key, whose fingerprint is $fingerprint, is not one that packaging/release-keys.txt lists" >&2
    exit 1
  fi
fi

VERSION=$(cmake -DCHANGELOG=CHANGELOG -P cmake/changelog_version.cmake)
# The release is of the commit at HEAD, which the source tarball holds, and
# of nothing that the checkout has beside it; or of the source tarball
# given, whose files the tree holds.
if [[ -n $source_tarball ]]; then
  if [[ $(basename "$source_tarball") != "mean_report-$VERSION.tar.gz" ]]; then
    echo "$0: $source_tarball is not the source tarball of $VERSION, mean_report-$VERSION.tar.gz" >&2
    exit 1
  fi
elif ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  echo "$0: $checkout is not a git checkout; give its source tarball with --source-tarball FILE" >&2
  exit 1
elif [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "$0: the checkout has uncommitted changes; the release is made of a commit" >&2
  exit 1
fi
# Nothing of the caller's build environment reaches the builds: the flags,
# the compilers and the generator are those of the project's defaults and
# the toolchain files.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CC CXX MAKEFLAGS CMAKE_GENERATOR CMAKE_BUILD_TYPE \
      CMAKE_TOOLCHAIN_FILE CMAKE_PREFIX_PATH CMAKE_INSTALL_PREFIX DEB_BUILD_OPTIONS
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l CHANGELOG -STimestamp)
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC

if [[ -n $builds ]]; then
  work=$builds
else
  work=$(mktemp -d)
  trap 'rm -rf --one-file-system "$work"' EXIT
fi
# What is made goes to OUTDIR only once all of it is made and checked.
artifacts=$work/artifacts
mkdir "$artifacts" "$work/empty-root"
if [[ -n $source_tarball ]]; then
  cp "$source_tarball" "$artifacts/"
  tarball=$artifacts/$(basename "$source_tarball")
else
  tarball=$(packaging/source-tarball.sh "$artifacts")
fi
tar --extract --gzip --file "$tarball" --directory "$work"
source_dir=$work/mean_report-$VERSION
[[ -f $source_dir/CMakeLists.txt ]] || { echo "$tarball has no mean_report-$VERSION/"; exit 1; }
# The tree that runs the release holds the tarball's files as they are in
# it, so that what is released is what ran.
if [[ -n $source_tarball ]]; then
  # diff fails where the trees differ, and with 2 where it cannot compare.
  status=0
  differ=$(diff -r -q "$source_dir" "$checkout") || status=$?
  ((status <= 1)) || exit 1
  differ=$(grep -v "^Only in $checkout" <<<"$differ") || differ=
  if [[ -n $differ ]]; then
    echo "$differ" >&2
    echo "$0: $checkout does not hold the files of $source_tarball as they are in it" >&2
    exit 1
  fi
fi

# Configures the build in $1 from the source tarball for the target $2, a
# toolchain file of cmake/toolchains/ without its .cmake (windows/x86_64,
# say; amd64: the machine's own compiler), with the tests where $3 is
# "tests" and the release is tested, and with the options $4...; builds it
# warning-free and runs its tests, showing the log where one fails. The
# tests of configure itself, which make trees of their own and read
# nothing of this build, are the readme gate's.
build_for() {
  local dir=$1 target=$2 tests=$3 options=()
  shift 3
  if [[ $target == amd64 ]]; then
    options=(-DMEAN_REPORT_CONFIGURE_TESTS=OFF)
  else
    options=(--toolchain "$source_dir/cmake/toolchains/$target.cmake")
  fi
  [[ $tests == tests && -n $tested ]] || tests=
  [[ -n $tests ]] || options+=(-DBUILD_TESTING=OFF)
  cmake -S "$source_dir" -B "$dir" "${options[@]}" "$@" > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" > "$dir.build.log" 2>&1 || { cat "$dir.build.log"; return 1; }
  expect_no_warning "$dir.build.log"
  [[ -n $tests ]] || return 0
  ctest --test-dir "$dir" --output-on-failure --no-tests=error > "$dir.ctest.log" 2>&1 ||
    { cat "$dir.ctest.log"; return 1; }
  echo "$dir: $(grep -E 'tests passed' "$dir.ctest.log")"
}

# Runs the program $1 for the target $2, which must print the report and
# exit 0: where it is foreign under qemu-user, with the root directory $3,
# by default an empty one. qemu-user looks up in the machine's own root
# what that one lacks, so a run proves no independence of the target's
# files; check_static reads that from the program. A dynamic program's
# loader, from $3, takes the C library from there too, never the one that
# the machine's /etc/ld.so.cache names, as the toolchain files say.
run_for() {
  local program=$1 arch=$2 root=${3:-} out=$1.out
  if one_of "$arch" "${native_targets[@]}"; then
    "$program" > "$out"
  elif [[ -n $root ]]; then
    "$(qemu_of "$arch")" -L "$root" -E "LD_LIBRARY_PATH=$root/lib" "$program" > "$out"
  else
    "$(qemu_of "$arch")" -L "$work/empty-root" "$program" > "$out"
  fi
  expect_report "$out"
}

# Writes the archive $1 of the folder $3 in $2, as the same bytes whoever
# makes it: names sorted, owned by root, every time SOURCE_DATE_EPOCH, the
# modes set here, and no name or time in the gzip header.
reproducible_archive() {
  local archive=$1 parent=$2 top=$3
  find "$parent/$top" -type d -exec chmod 0755 {} +
  find "$parent/$top" -type f -exec chmod 0644 {} +
  chmod 0755 "$parent/$top/mean_report"
  tar --create --format=gnu --sort=name --owner=root:0 --group=root:0 --numeric-owner \
      --mtime="@$SOURCE_DATE_EPOCH" --directory="$parent" "$top" | gzip -9n > "$archive"
}

# The static archive of the target $1. Its library and program compile as
# those of the default link's build, deb-$1, which ran the unit tests and
# is where the tests that start the program run on the archive's.
release_static() {
  local arch=$1 dir=$work/static-$1
  build_for "$dir" "$arch" no-tests -DMEAN_REPORT_LINK=static
  check_static "$dir/mean_report"
  # A static PIE is a shared object (DYN) to the kernel, which loads it at
  # a random address; the plain static program is an EXEC, and configure
  # says why.
  local type kind=static-pie fallback='has no start files for a static PIE (rcrt1.o)'
  type=$(readelf -hW "$dir/mean_report" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p')
  if one_of "$arch" "${pie_targets[@]}"; then
    [[ $type == DYN ]] || { echo "$arch: the static link is $type, not a static PIE (DYN)"; return 1; }
    if grep -F "$fallback" "$dir.configure.log"; then
      echo "$arch: configure says that it links a plain static program, but its C library has rcrt1.o"
      return 1
    fi
  else
    [[ $type == EXEC ]] || { echo "$arch: the static link is $type, not a plain static program (EXEC)"; return 1; }
    grep -F "$fallback" "$dir.configure.log" ||
      { echo "$arch: configure did not say why the static program is not a PIE"; return 1; }
    kind=static
  fi
  local top=mean_report-$VERSION-$arch-linux stage=$dir/stage strip
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$dir/CMakeCache.txt")
  mkdir -p "$stage/$top"
  # Stripped as the Debian package's program is.
  "$strip" --remove-section=.comment --remove-section=.note -o "$stage/$top/mean_report" "$dir/mean_report"
  check_static "$stage/$top/mean_report"
  run_for "$stage/$top/mean_report" "$arch"
  rm "$stage/$top/mean_report.out"
  # The tests that start the program, and read its headers and version
  # note, on the program as it ships.
  if [[ -n $tested ]]; then
    same_compile_lines "$work/deb-$arch" "$dir"
    test_program "$work/deb-$arch" "$stage/$top/mean_report" static > "$dir.shipped.log" 2>&1 ||
      { cat "$dir.shipped.log"; return 1; }
  fi
  # The manual page as the build dated it.
  cp "$dir/man/page/mean_report.1" "$source_dir/LICENSE" "$stage/$top/"
  # The program holds the GNU C library, whose licence goes with it.
  cp /usr/share/common-licenses/LGPL-2.1 "$stage/$top/COPYING.LGPL-2.1"
  local linked="as a static PIE,
which is loaded at a random address."
  if [[ $kind == static ]]; then
    linked="at a fixed
address: the C library, as Debian 12 builds it for $arch, has no start
files for a static PIE."
  fi
  local readme
  readme=$(<"$source_dir/packaging/linux/README.txt")
  readme=${readme//@VERSION@/$VERSION}
  readme=${readme//@ARCHITECTURE@/$arch}
  readme=${readme//@LINKED@/$linked}
  printf '%s\n' "$readme" > "$stage/$top/README.txt"
  if grep -n '@[A-Z_]*@' "$stage/$top/README.txt"; then
    echo "$arch: README.txt has a placeholder left"
    return 1
  fi
  reproducible_archive "$artifacts/$top.tar.gz" "$stage" "$top"
  local listed expected
  listed=$(tar --list --gzip --file "$artifacts/$top.tar.gz")
  expected=$(printf '%s\n' "$top/" "$top/COPYING.LGPL-2.1" "$top/LICENSE" "$top/README.txt" \
               "$top/mean_report" "$top/mean_report.1")
  if [[ $listed != "$expected" ]]; then
    echo "$top.tar.gz holds other files than the program, its manual page and its texts:"
    echo "$listed"
    return 1
  fi
  echo "$top.tar.gz: $type, no PT_INTERP or NEEDED, prints the report$(one_of "$arch" "${native_targets[@]}" || echo ' under qemu with an empty root')${tested:+, binary tests pass}" |
    tee "$dir.summary"
}

# The library and the program compile in the build trees $1 and $2 with
# the same flags, so that the unit tests of the one test the other's.
same_compile_lines() {
  local target
  for target in mean_report_lib mean_report; do
    if ! cmp -s <(grep -v '^#' "$1/CMakeFiles/$target.dir/flags.make") \
                <(grep -v '^#' "$2/CMakeFiles/$target.dir/flags.make"); then
      diff "$1/CMakeFiles/$target.dir/flags.make" "$2/CMakeFiles/$target.dir/flags.make" || true
      echo "$target compiles otherwise in $2 than in $1"
      return 1
    fi
  done
}

# The Debian package of the default link for the target $1.
release_deb() {
  local arch=$1 dir=$work/deb-$1
  build_for "$dir" "$arch" tests
  local deb=$dir/mean-report_${VERSION}_$arch.deb
  if [[ -n $tested ]]; then
    # Its name, fields and files, and the tests that start the program and
    # read its headers and version note, on the package's program.
    check_package "$dir" "$arch" > "$dir.package.log" 2>&1 || { cat "$dir.package.log"; return 1; }
  else
    make_package "$dir" > "$dir.package.log" || { cat "$dir.package.log"; return 1; }
    [[ -f $deb ]] || { echo "cpack made no $deb"; return 1; }
    [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || { echo "$deb is not for $arch"; return 1; }
    rm -rf "$dir/unpacked"
    dpkg-deb -x "$deb" "$dir/unpacked"
  fi
  local program=$dir/unpacked/usr/bin/mean_report
  # With a stack protector on every target but those whose GCC makes none,
  # as the tests list them; never as configure concluded, which the tests
  # check against the toolchain.
  local canary=
  ! grep -qx -- "$arch" tests/no_stack_protector.txt || canary=no-stack-protector
  check_hardened "$program" "$canary"
  check_glibc_floor "$program"
  # Its C library is the cross compiler's, where the program is foreign.
  run_for "$program" "$arch" "/usr/$(triplet_of "$arch")"
  cp "$deb" "$artifacts/"
  echo "$(basename "$deb"): hardened, prints the report, Depends $(dpkg-deb -f "$deb" Depends)${tested:+, tests pass}" |
    tee "$dir.summary"
}

# The program $1 needs no version of the C library's symbols newer than
# glibc_floor's, so that its package installs on Debian 12 and later.
check_glibc_floor() {
  local versions newest
  versions=$(readelf -VW "$1" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -uV)
  if [[ -z $versions ]]; then
    echo "$1 needs no versioned symbol of the C library, which a dynamic program does"
    return 1
  fi
  newest=$(tail -n 1 <<<"$versions")
  if [[ $(printf '%s\n' "$newest" "$glibc_floor" | sort -V | tail -n 1) != "$glibc_floor" ]]; then
    echo "$1 needs GLIBC_$newest, newer than Debian 12's glibc $glibc_floor"
    return 1
  fi
  echo "$1: the newest C library symbol version it needs is GLIBC_$newest"
}

# The Windows zip of the MinGW-w64 toolchain $1, made again with the times
# and modes fixed: cpack's zip records the staged files' times and the
# umask's modes. TZ is UTC, in which zip records the times.
release_windows() {
  local toolchain=$1 dir=$work/windows-$1 processor
  build_for "$dir" "windows/$toolchain" tests
  (cd "$dir" && cpack -G ZIP > cpack.log 2>&1) || { cat "$dir/cpack.log"; return 1; }
  processor=$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR \(.*\))$/\1/p' \
                "$source_dir/cmake/toolchains/windows/$toolchain.cmake")
  check_pe "$dir/mean_report.exe" "$processor"
  expect_windows_report "$dir/mean_report.exe"
  local zip name
  zip=$(check_windows_zip "$dir")
  name=$(basename "$zip" .zip)
  local repack=$dir/repack
  mkdir "$repack"
  (cd "$repack" && cmake -E tar xf "$zip")
  find "$repack/$name" -type f -exec chmod 0644 {} +
  chmod 0755 "$repack/$name" "$repack/$name/mean_report.exe"
  find "$repack/$name" -exec touch --date="@$SOURCE_DATE_EPOCH" {} +
  local files
  files=$(cd "$repack" && find "$name" -type f | sort)
  mapfile -t files <<<"$files"
  mkdir "$dir/release"
  # Info-ZIP's zip with -X records no times but the modification time, and
  # no owner; -D, no entries for the folder. cmake's zips record the times
  # of the last access and change too, which no one can set.
  (cd "$repack" && zip -X -D -9 -q "$dir/release/$name.zip" "${files[@]}")
  # The zip made again passes the same checks as cpack's.
  check_windows_zip "$dir/release" > /dev/null
  if [[ -n $tested ]]; then
    # The binary tests need a POSIX machine to start the program, and run
    # from a native build of the tests, through a wrapper like the build's
    # mean_report-wine, here of the zip's program.
    local wrapper=$dir/shipped-wine
    sed "s|'$dir/mean_report.exe'|'$dir/release/unpacked/$name/mean_report.exe'|" \
      "$dir/mean_report-wine" > "$wrapper"
    grep -qF "/release/unpacked/$name/mean_report.exe" "$wrapper" ||
      { echo "$dir/mean_report-wine does not start $dir/mean_report.exe"; return 1; }
    chmod 0755 "$wrapper"
    (
      cmake -S "$source_dir/tests" -B "$dir-tests" -DMEAN_REPORT_TEST_PROGRAM="$wrapper" \
            -DMEAN_REPORT_TEST_PROGRAM_SYSTEM=Windows &&
        cmake --build "$dir-tests" &&
        ctest --test-dir "$dir-tests" --output-on-failure --no-tests=error
    ) > "$dir-tests.log" 2>&1 || { cat "$dir-tests.log"; return 1; }
    echo "$name.zip's program: binary tests $(grep -E 'tests passed' "$dir-tests.log")"
  fi
  cp "$dir/release/$name.zip" "$artifacts/"
  echo "$name.zip: PE checked, prints the report under Wine, stripped"
}

# One job of the release, named KIND-TARGET.
release_job() {
  local kind=${1%%-*} target=${1#*-}
  "release_$kind" "$target"
}

# The Debian package of the target $1 and then, where it has one, its
# static archive, whose program the package's build tests.
release_linux() {
  local summary
  release_deb "$1"
  summary=$(< "$work/deb-$1.summary")
  if one_of "$1" "${static_targets[@]}"; then
    release_static "$1"
    summary+="; $(< "$work/static-$1.summary")"
  fi
  echo "$summary"
}

# Each Windows build has a Wine prefix and server of its own.
release_windows_job() {
  mkdir "$work/wine-$1"
  windows_runs "$work/wine-$1" release_windows "$1"
}

jobs=()
for arch in "${deb_targets[@]}"; do jobs+=("linux-$arch"); done
for toolchain in "${windows_targets[@]}"; do jobs+=("windows_job-$toolchain"); done
echo "Making the release of mean_report $VERSION (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH), $JOBS jobs at a time"
# The toolchain files are read from the unpacked tarball, and the jobs'
# logs go to its out/.
cd "$source_dir"
run_parallel release_job "${jobs[@]}"
# Every package in one run of lintian, which costs about what one
# package's does.
debs=()
for arch in "${deb_targets[@]}"; do debs+=("$artifacts/mean-report_${VERSION}_$arch.deb"); done
lint_package "${debs[@]}"
echo "lintian: the packages of ${deb_targets[*]} are clean"

cd "$artifacts"
# The public half of the key that signs, so that a user can check the
# signature from the files alone, and compare the key's fingerprint with
# the one published with them.
if [[ -n $key ]]; then
  gpg --batch --armor --export "$key" > mean_report-signing-key.asc
  [[ -s mean_report-signing-key.asc ]] || { echo "$0: gpg has no public key $key to export" >&2; exit 1; }
fi
# Every file but the sums and the signature, sorted by name in the C
# locale, as sha256sum -c reads them.
listed=$(find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc -printf '%f\n' | sort)
xargs sha256sum -- <<<"$listed" > SHA256SUMS
if [[ -n $key ]]; then
  gpg --batch --yes --armor --detach-sign --local-user "$key" --output SHA256SUMS.asc SHA256SUMS
fi
mv "$artifacts"/* "$outdir/"
cd "$checkout"
echo "The release of mean_report $VERSION is in $outdir:"
ls -l "$outdir"
