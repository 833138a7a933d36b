# Gates for the other architectures, built with Debian's cross compilers
# and the toolchain files of cmake/toolchains/, whose every test runs under
# qemu user emulation; sourced by .ci/run. Every toolchain file there is a
# target, so a new file is a new target.

# Where the arithmetic keeps sums wider than binary64 the build must refuse;
# on i386 these flags mend that, and then the suite must pass.
refusing=(m68k i386)
declare -A mended_by=([i386]="-msse2 -mfpmath=sse")
# GCC has no stack protector for these.
no_stack_protector=(alpha hppa)

toolchains() {
  local file
  for file in cmake/toolchains/*.cmake; do
    file=${file##*/}
    [[ $file == debian-cross.cmake ]] || echo "${file%.cmake}"
  done
}

# The words of $2... include $1.
one_of() {
  local word=$1
  shift
  [[ " $* " == *" $word "* ]]
}

triplet_of() {
  sed -n 's/^set(MEAN_REPORT_TRIPLET \(.*\))$/\1/p' "cmake/toolchains/$1.cmake"
}

# What check_hardened expects of the stack protector on $1.
stack_protector_of() {
  if one_of "$1" "${no_stack_protector[@]}"; then
    echo no-stack-protector
  fi
}

# Checks that the build for $1 with the compiler's default arithmetic stops
# with a message that says what is wrong, and names the mend where there is
# one and only there.
expect_refusal() {
  local arch=$1 dir=out/cross-$1-refused
  cmake -S . -B "$dir" --toolchain "cmake/toolchains/$arch.cmake" > /dev/null
  if cmake --build "$dir" > "$dir/build.log" 2>&1; then
    echo "the $arch build with its default arithmetic was not refused"
    return 1
  fi
  grep -F "arithmetic_mean needs every sum rounded to binary64, but this target's arithmetic keeps sums wider" \
    "$dir/build.log"
  if [[ -n ${mended_by[$arch]:-} ]]; then
    grep -qF -- "build with ${mended_by[$arch]}." "$dir/build.log"
  elif grep -F -- '-msse2' "$dir/build.log"; then
    echo "the refusal for $arch names a mend that does not apply there"
    return 1
  fi
}

# Builds for the toolchain $1 with default options, warning-free, checks the
# program's hardening and runs the whole suite.
architecture() {
  local arch=$1 dir=out/cross-$1
  if one_of "$arch" "${refusing[@]}"; then
    expect_refusal "$arch"
    if [[ -z ${mended_by[$arch]:-} ]]; then
      echo "refuses, as it must"
      return 0
    fi
    export CXXFLAGS="${CXXFLAGS:-} ${mended_by[$arch]}"
  fi
  cmake -S . -B "$dir" --toolchain "cmake/toolchains/$arch.cmake"
  cmake --build "$dir" 2>&1 | tee "$dir/build.log"
  expect_no_warning "$dir/build.log"
  check_hardened "$dir/mean_report" "$(stack_protector_of "$arch")"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$dir/ctest.log"
  echo "$(grep -E 'tests passed' "$dir/ctest.log")${mended_by[$arch]:+ with ${mended_by[$arch]}}"
}

architectures() {
  local arch packages=(qemu-user googletest)
  for arch in $(toolchains); do
    packages+=("g++-$(triplet_of "$arch")")
  done
  install_missing "${packages[@]}"
  # shellcheck disable=SC2046
  run_parallel architecture $(toolchains)
}

# The package of the cross build for $1, named by the toolchain file with
# the Debian architecture's name.
cross_package() {
  local arch=$1
  check_package "out/cross-$arch" "$arch" "$(stack_protector_of "$arch")"
  echo "mean-report_${version}_$arch.deb: Architecture $arch, lintian clean, hardened, binary tests pass"
}

# Debian 12's release architectures (amd64, the build machine's, is the
# package gate's), riscv64 and the ports alike: every architecture whose
# build is not refused.
cross_packages() {
  local arch built=()
  for arch in $(toolchains); do
    if [[ -z ${mended_by[$arch]:-} ]] && one_of "$arch" "${refusing[@]}"; then
      continue
    fi
    built+=("$arch")
  done
  run_parallel cross_package "${built[@]}"
}
