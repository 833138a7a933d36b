# The gate that builds and tests with each end of the range of compilers
# that the release packages, and with LLVM's C++ library; sourced by .ci/run.

# The oldest and the newest of the packages $1-N that this release has, N a
# version: g++ gives g++-12 and g++-16 on testing.
packaged_range() {
  local versions
  # grep fails where it finds none, which the message below says.
  versions=$(apt-cache pkgnames "$1-" | grep -xE "${1//+/\\+}-[0-9]+" | sort -V) || versions=
  if [[ -z $versions ]]; then
    echo "apt knows no package $1-N on this machine" >&2
    return 1
  fi
  sed -n '1p;$p' <<<"$versions" | uniq
}

# The Clang that this release's clang package depends on: its default.
default_clang() {
  apt-cache depends clang | sed -n 's/^ *Depends: \(clang-[0-9]*\)$/\1/p' | head -n 1
}

# Builds and tests in out/compiler-$1 with the compiler $1 (g++-N or
# clang++-N), or, for libcxx-clang++-N, with that Clang and LLVM's libc++,
# warnings as errors.
compiler_build() {
  local name=$1 compiler=${1#libcxx-} flags=-Werror dir=out/compiler-$1
  if [[ $name == libcxx-* ]]; then
    flags+=" -stdlib=libc++"
  fi
  CXX=$compiler CXXFLAGS=$flags cmake -S . -B "$dir"
  cmake --build "$dir" 2>&1 | tee "$dir/build.log"
  expect_no_warning "$dir/build.log"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" | tee "$dir/ctest.log"
  echo "$compiler${flags#-Werror}: $(grep -E 'tests passed' "$dir/ctest.log")"
}

# The README's build and tests with the compiler of the package $1 (g++-N)
# as the only one, and no cc, on a fresh minimal system of this release.
compiler_alone() {
  local package=$1 tree=$work/compiler-alone
  make_system "$(debian_suite)" "$tree" "$package" cmake make libgtest-dev locales
  local status=0
  in_system "$tree" bash -euo pipefail -c '
    cd /root/source
    for other in cc c++ gcc g++ clang clang++; do
      if command -v "$other"; then
        echo "the system for $1 alone has $other"
        exit 1
      fi
    done
    CXX=$1 CXXFLAGS=-Werror cmake -S . -B build
    cmake --build build
    ctest --test-dir build --output-on-failure --no-tests=error
    echo "$1 alone, no cc: built and tested"
  ' bash "$package" || status=$?
  remove_system "$tree"
  return "$status"
}

compilers() {
  local gcc clang libcxx_clang packages=()
  # A machine that lacked nothing has perhaps never read the package lists.
  if [[ -z $(apt-cache pkgnames g++-) ]]; then
    apt_update
  fi
  gcc=$(packaged_range g++)
  clang=$(packaged_range clang)
  libcxx_clang=$(default_clang)
  mapfile -t gcc <<<"$gcc"
  mapfile -t clang <<<"$clang"
  packages=("${gcc[@]}" "${clang[@]}" "$libcxx_clang" "lib${libcxx_clang/clang/c++}-dev"
            "lib${libcxx_clang/clang/c++abi}-dev")
  install_missing "${packages[@]}"
  run_parallel compiler_build "${gcc[@]}" "${clang[@]/clang/clang++}" \
    "libcxx-${libcxx_clang/clang/clang++}"
  compiler_alone "${gcc[0]}"
}
