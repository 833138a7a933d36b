# shellcheck shell=bash
# Gates for the other architectures, built with Debian's cross compilers
# and the toolchain files of cmake/toolchains/, whose every test runs under
# qemu user emulation; sourced by .ci/gate. Every toolchain file there is a
# target, so a new file is a new target. Which targets a release has is
# the release command's own.
source packaging/targets.sh

# Where the arithmetic keeps sums wider than binary64, configure refuses
# (refusing, of packaging/targets.sh); on i386 it must mend it with SSE2
# itself, saying so (sse2_mended).
mended=(i386)
# The page with the architecture table and the static link's table.
architectures_page=docs/architectures.md

toolchains() {
  local file
  for file in cmake/toolchains/*.cmake; do
    file=${file##*/}
    [[ $file == debian-cross.cmake ]] || echo "${file%.cmake}"
  done
}

# What check_hardened expects of the stack protector on $1: none on the
# targets whose GCC has none, which tests/no_stack_protector.txt lists.
stack_protector_of() {
  if grep -qx -- "$1" tests/no_stack_protector.txt; then
    echo no-stack-protector
  fi
}

# Checks that configuring for $1 stops at once and says why.
expect_refusal() {
  local arch=$1 dir=out/cross-$1-refused
  if cmake -S . -B "$dir" --toolchain "cmake/toolchains/$arch.cmake" > "$dir.log" 2>&1; then
    echo "configuring for $arch, whose arithmetic keeps sums wider, did not stop"
    return 1
  fi
  local wider mend
  wider=$(refusal_message wider)
  mend=$(refusal_message x87-mend)
  grep -F -- "$wider" "$dir.log"
  if grep -F -- "$mend" "$dir.log"; then
    echo "the refusal for $arch names a mend that does not apply there"
    return 1
  fi
}

# Checks that configure for $1, whose log is $3, said that it mends the
# arithmetic, and that the program and the tests of the tree $2 compile
# with the mend.
expect_mended() {
  local arch=$1 dir=$2 log=$3 mended mend file
  mended=$(sse2_mended)
  mend=$(refusal_message x87-mend)
  grep -F -- "$mended" "$log"
  for file in "$dir"/CMakeFiles/mean_report{,_lib}.dir/flags.make "$dir"/tests/CMakeFiles/mean_report_{unit,binary}_tests.dir/flags.make; do
    if ! grep -q -- " $mend\b" "$file"; then
      echo "$file: no $mend"
      return 1
    fi
  done
}

# Builds for the toolchain $1 with default options, warning-free, and runs
# the whole suite, whose program_elf_headers reads the program's link and
# hardening; then links it static where configure accepts that, and checks
# that the program is static and runs. architecture_checks reads both.
architecture() {
  local arch=$1 dir=out/cross-$1
  if one_of "$arch" "${refusing[@]}"; then
    expect_refusal "$arch"
    echo "configure refuses, as it must"
    return 0
  fi
  mkdir -p "$dir"
  cmake -S . -B "$dir" --toolchain "cmake/toolchains/$arch.cmake" 2>&1 | tee "$dir.configure.log"
  cmake --build "$dir" 2>&1 | tee "$dir.build.log"
  expect_no_warning "$dir.build.log"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" | tee "$dir.ctest.log"
  static_link "$arch"
  architecture_checks "$arch" "$PWD/$dir"
}

# The release's builds for $1, which packaging/release.sh made from the
# source tarball and tested, in the trees deb-$1 (the default link) and
# static-$1 of the release gate's builds, read instead of building again.
release_architecture() {
  local arch=$1 builds
  builds=$(release_builds)
  if one_of "$arch" "${refusing[@]}"; then
    expect_refusal "$arch"
    echo "configure refuses, as it must"
    return 0
  fi
  local dir=$builds/deb-$arch
  [[ -f $dir.ctest.log ]] || { echo "the release made no tested build for $arch in $dir"; return 1; }
  if [[ -d $builds/static-$arch ]]; then
    static_kind "$arch" "$builds/static-$arch"
  else
    # The release links no static program for it: configure must refuse.
    static_link "$arch"
    if [[ $(< "out/cross-$arch-static.kind") != refused ]]; then
      echo "the release builds no static program for $arch, but configure accepts the static link"
      return 1
    fi
  fi
  architecture_checks "$arch" "$dir"
}

# The hardening's finding of the stack protector for $1 in the tree $2 is
# what GCC has for $1.
check_stack_protector_finding() {
  local arch=$1 dir=$2 canary expected=TRUE
  canary=$(sed -n 's/^MEAN_REPORT_HAS_STACK_PROTECTOR:INTERNAL=//p' "$dir/CMakeCache.txt")
  [[ -z $(stack_protector_of "$arch") ]] || expected=FALSE
  if [[ $canary != "$expected" ]]; then
    echo "$arch: the hardening found '$canary' for the stack protector, not $expected"
    return 1
  fi
}

# The checks of the tested build of the default link for $1 in the tree
# $2, whose configure, build and ctest logs lie beside it: the x87 mend, the stack
# protector's finding, the hardening flags, the optimisation of the
# program and the tests, arm64's branch protection, and every test passed.
architecture_checks() {
  local arch=$1 dir=$2
  local mend=
  if one_of "$arch" "${mended[@]}"; then
    mend=$(refusal_message x87-mend)
    expect_mended "$arch" "$dir" "$dir.configure.log"
  fi
  expect_no_warning "$dir.build.log"
  check_test_optimisation "$dir"
  check_stack_protector_finding "$arch" "$dir"
  check_build_flags "$dir" "$arch"
  if [[ $arch == arm64 ]]; then
    check_branch_protection "$dir/mean_report"
  fi
  local passed
  passed=$(grep -E '^100% tests passed' "$dir.ctest.log") ||
    { echo "$dir.ctest.log does not say that every test passed"; return 1; }
  echo "$passed${mend:+ with $mend}; static: $(< "out/cross-$arch-static.kind")"
}

# Configures the static link for $1 and, where configure accepts it, builds
# it and checks that the program is static and prints the report under the
# emulator. Writes what static_kind finds, or "refused", to
# out/cross-$1-static.kind; a refusal must be configure's own.
static_link() {
  local arch=$1 dir=out/cross-$1-static
  if ! cmake -S . -B "$dir" --toolchain "cmake/toolchains/$arch.cmake" -DMEAN_REPORT_LINK=static \
         -DBUILD_TESTING=OFF > "$dir.log" 2>&1; then
    if ! grep -q 'MEAN_REPORT_LINK is static, but' "$dir.log"; then
      cat "$dir.log"
      echo "configuring the static link for $arch failed for another reason"
      return 1
    fi
    echo refused > "$dir.kind"
    return 0
  fi
  cmake --build "$dir" 2>&1 | tee "$dir/build.log"
  expect_no_warning "$dir/build.log"
  static_kind "$arch" "$dir"
}

# Checks that the program of the static tree $2 for $1 is static and
# prints the report under the emulator, with no sysroot, and writes to
# out/cross-$1-static.kind what it is: "static PIE" or "plain static" (an
# ELF executable at a fixed address).
static_kind() {
  local arch=$1 dir=$2 kind=out/cross-$1-static.kind
  check_static "$dir/mean_report"
  # A static program needs no sysroot to run in.
  "$(qemu_of "$arch")" "$dir/mean_report" > "$dir/report.out"
  expect_report "$dir/report.out"
  local header
  header=$(readelf -hW "$dir/mean_report") || return 1
  mkdir -p out
  case $(sed -n 's/^ *Type: *\([A-Z]*\) .*/\1/p' <<<"$header") in
    DYN) echo "static PIE" > "$kind" ;;
    EXEC) echo "plain static" > "$kind" ;;
    *)
      echo "$dir/mean_report is neither a PIE nor an executable:"
      echo "$header"
      return 1
      ;;
  esac
}

# The README's test target_lists checks, before any build, that the
# toolchain files, releases.txt and the tables of $architectures_page list
# the same targets; this gate checks what each build finds.
architectures() {
  local arch release targets all packages=(qemu-user googletest)
  release=$(debian_release)
  targets=$(release_targets)
  all=$(toolchains)
  local -a release_list
  mapfile -t release_list <<<"$targets"
  for arch in $all; do
    if one_of "$arch" "${release_list[@]}"; then
      packages+=("g++-$(triplet_of "$arch")")
    else
      echo "$arch: skipped, as cmake/toolchains/releases.txt gives no $arch for $release"
    fi
  done
  install_missing "${packages[@]}"
  if made_by_release; then
    echo "the release gate's builds of $release, made from the source tarball and tested there, are read here"
    run_parallel release_architecture "${release_list[@]}"
  else
    run_parallel architecture "${release_list[@]}"
  fi
  local listed built
  listed=$(built_targets "${release_list[@]}")
  mapfile -t built <<<"$listed"
  check_static_table "${built[@]}"
  check_signal_statuses "${built[@]}"
}

# The number of the signal $2 in the C library of the compiler $1, as its
# headers define it.
signal_number() {
  local defines number
  defines=$("$1" -dM -E -x c++ - <<<'#include <csignal>') || return 1
  number=$(sed -n "s/^#define $2 \([0-9][0-9]*\)\$/\1/p" <<<"$defines")
  if [[ -z $number ]]; then
    echo "$1's headers define no $2" >&2
    return 1
  fi
  echo "$number"
}

# The lines of the document $1 that give the signal $2's statuses: each
# first line with "(128 + " from one that names the signal on.
signal_status_lines() {
  awk -v signal="$2" 'index($0, signal) { armed = 1 } armed && index($0, "(128 + ") { print; armed = 0 }' "$1"
}

# README.md and the manual page give the status of a shell where SIGPIPE
# or SIGXFSZ ended the program, 128 plus the signal's number: that of this
# machine's C library, and, for each target whose number differs, its own
# number "on" it. Each target of $@ has its number read from its C
# library's headers: under qemu-user, a shell sees the host's signal, so a
# run cannot show it. A target that a document names under a number must
# have it, where it is built here.
check_signal_statuses() {
  local documents=(README.md man/mean_report.1) signal default arch number document lines said status=0
  for signal in SIGPIPE SIGXFSZ; do
    default=$(signal_number g++ "$signal")
    for document in "${documents[@]}"; do
      lines=$(signal_status_lines "$document" "$signal")
      if ! grep -qF "$((128 + default)) (128 + $default)" <<<"$lines"; then
        echo "$document does not give $signal's status on $(dpkg --print-architecture), $((128 + default)) (128 + $default)"
        status=1
      fi
    done
    for arch in "$@"; do
      number=$(signal_number "$(triplet_of "$arch")-g++" "$signal")
      for document in "${documents[@]}"; do
        lines=$(signal_status_lines "$document" "$signal")
        said=$(grep -oE "[0-9]+ \(128 \+ [0-9]+\) on [^;|.]*" <<<"$lines" | grep -wF "$arch") || said=
        if [[ $number == "$default" && -n $said ]]; then
          echo "$document: $said; but $arch's $signal is $default, as on $(dpkg --print-architecture)"
          status=1
        elif [[ $number != "$default" && $said != "$((128 + number)) (128 + $number) on "* ]]; then
          echo "$document does not give $signal's status on $arch, $((128 + number)) (128 + $number)"
          status=1
        fi
      done
      echo "$arch: $signal is $number"
    done
  done
  return "$status"
}

# cmake/toolchains/static-pie.txt and the static link's table of
# $architectures_page say, for this release, on which of the built targets $@ the
# architectures gate found a static PIE, and the table on which a plain
# static program; every other one refused.
check_static_table() {
  local title arch kind pie=() plain=() row expected
  title=$(debian_release)
  title=${title/debian-/Debian }
  for arch in "$@"; do
    kind=$(< "out/cross-$arch-static.kind")
    case $kind in
      "static PIE") pie+=("$arch") ;;
      "plain static") plain+=("$arch") ;;
    esac
  done
  local listed
  listed=$(static_pie_targets "$(debian_release)")
  if [[ $(printf '%s\n' "${pie[@]}" | sort) != "$(sort <<<"$listed")" ]]; then
    echo "cmake/toolchains/static-pie.txt gives ${listed//$'\n'/ } for $(debian_release); the gate found a static PIE on ${pie[*]:-none}"
    return 1
  fi
  expected="| $title | $(list_or_none "${pie[@]}") | $(list_or_none "${plain[@]}") |"
  if ! row=$(sed -n '/^| release | a static PIE | a plain static program |$/,/^$/p' "$architectures_page" |
               grep -F "| $title | "); then
    echo "$architectures_page: the static link's table has no row for $title"
    return 1
  fi
  if [[ $row != "$expected" ]]; then
    echo "$architectures_page: the static link's row for $title is"
    echo "  $row"
    echo "but the gate found"
    echo "  $expected"
    return 1
  fi
  echo "$architectures_page: the static link's row for $title is what the gate found: $row"
}

# The words $@ joined with commas, or "none".
list_or_none() {
  if (($# == 0)); then
    echo none
  else
    local IFS=, joined
    joined="$*"
    echo "${joined//,/, }"
  fi
}

# The package of the cross build for $1, named by the toolchain file with
# the Debian architecture's name.
cross_package() {
  local arch=$1
  check_package "out/cross-$arch" "$arch"
  echo "mean-report_${VERSION}_$arch.deb: Architecture $arch, hardened, binary tests pass"
}

# The release's own architectures (amd64, the build machine's, is the
# package gate's) and the ports alike: every target of the release whose
# build is not refused. On Debian 12 the release made, checked and linted
# these packages, with check_package and lint_package, from its builds;
# they are not made again here.
cross_packages() {
  local targets listed built release_list arch
  targets=$(release_targets)
  mapfile -t release_list <<<"$targets"
  listed=$(built_targets "${release_list[@]}")
  mapfile -t built <<<"$listed"
  if made_by_release; then
    local builds
    builds=$(release_builds)
    for arch in "${built[@]}"; do
      if [[ ! -f $builds/deb-$arch/mean-report_${VERSION}_$arch.deb ]] ||
         ! grep -qE '^100% tests passed' "$builds/deb-$arch.package.log"; then
        echo "the release did not make and test the package of $arch in $builds/deb-$arch"
        return 1
      fi
    done
    echo "the release gate made, checked and linted the packages of ${built[*]}, and ran the binary tests on the program of each"
  else
    run_parallel cross_package "${built[@]}"
    local debs=()
    for arch in "${built[@]}"; do
      debs+=("out/cross-$arch/mean-report_${VERSION}_$arch.deb")
    done
    # In one run of lintian, which costs about what one package's does.
    lint_package "${debs[@]}"
    echo "lintian: the packages of ${built[*]} are clean"
  fi
  # mips64el's loader is in lib64, outside the compiler's library
  # directories.
  if one_of mips64el "${built[@]}"; then
    minimal_toolchain_package mips64el
  else
    echo "mips64el with a minimal toolchain file: skipped, as this release has no mips64el"
  fi
}

# Packages for $1 with a minimal toolchain file of one's own: the cross
# compiler, the processor and the emulator, and no sysroot or find root,
# from which the package must still find the target's loader.
minimal_toolchain_package() {
  local arch=$1 triplet dir=out/minimal-$1 file
  triplet=$(triplet_of "$arch")
  file=cmake/toolchains/$arch.cmake
  mkdir -p "$dir"
  {
    echo "set(CMAKE_SYSTEM_NAME Linux)"
    grep '^set(CMAKE_SYSTEM_PROCESSOR ' "$file"
    echo "set(CMAKE_CXX_COMPILER $triplet-g++)"
    echo "set(CMAKE_CROSSCOMPILING_EMULATOR $(qemu_of "$arch") -L /usr/$triplet)"
  } > "$dir/toolchain.cmake"
  cmake -S . -B "$dir/build" --toolchain "$PWD/$dir/toolchain.cmake" -DBUILD_TESTING=OFF
  cmake --build "$dir/build"
  make_package "$dir/build"
  local depends
  depends=$(dpkg-deb -f "$dir"/build/*.deb Depends)
  echo "$arch with a minimal toolchain file: Depends $depends"
}
