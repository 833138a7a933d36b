# shellcheck shell=bash
# The gate that runs the flag table of tests/flag_cases.txt with every
# compiler that the release packages, and builds and tests with each end of
# that range and with LLVM's C++ library; sourced by .ci/gate. A compiler's
# behaviour need not change in one direction from version to version
# (Clang 14 and 16 say FLT_EVAL_METHOD is 0 under -fassociative-math,
# Clang 15 says -1), so the cheap checks run with every version.

# Every package $1-N that this release has, N a version, oldest first: g++
# gives g++-12 to g++-16 on testing.
packaged_versions() {
  local versions
  # grep fails where it finds none, which the message below says.
  versions=$(apt-cache pkgnames "$1-" | grep -xE "${1//+/\\+}-[0-9]+" | sort -V) || versions=
  if [[ -z $versions ]]; then
    echo "apt knows no package $1-N on this machine" >&2
    return 1
  fi
  echo "$versions"
}

# The oldest and the newest of the packages $1-N that this release has.
packaged_range() {
  local versions
  versions=$(packaged_versions "$1")
  sed -n '1p;$p' <<<"$versions" | uniq
}

# The Clang that this release's clang package depends on: its default.
default_clang() {
  apt-cache depends clang | sed -n 's/^ *Depends: \(clang-[0-9]*\)$/\1/p' | head -n 1
}

# Builds and tests in out/compiler-$1 with the compiler $1 (g++-N or
# clang++-N), or, for libcxx-clang++-N, with that Clang and LLVM's libc++,
# warnings as errors; what configure does with flags is the flag table's,
# which runs with every version.
compiler_build() {
  local name=$1 compiler=${1#libcxx-} flags=-Werror dir=out/compiler-$1
  if [[ $name == libcxx-* ]]; then
    flags+=" -stdlib=libc++"
  fi
  CXX=$compiler CXXFLAGS=$flags cmake -S . -B "$dir" -DMEAN_REPORT_CONFIGURE_TESTS=OFF
  cmake --build "$dir" 2>&1 | tee "$dir/build.log"
  expect_no_warning "$dir/build.log"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" | tee "$dir/ctest.log"
  echo "$compiler${flags#-Werror}: $(grep -E 'tests passed' "$dir/ctest.log")"
}

# The flag table of tests/flag_cases.txt with the compiler $1 (g++-N or
# clang++-N), in out/flags-$1: its flags_ tests, which compile the source
# with each case's flags, and its configure_ tests, which configure fresh
# trees with them and with the flags of each setting row, as the tests
# choose the column of that compiler. ctest fails where the compiler has
# no column, and so no such test.
flag_table_with() {
  local compiler=$1 dir=out/flags-$1
  rm -rf "$dir"
  CXX=$compiler cmake -S . -B "$dir" > "$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
  ctest --test-dir "$dir" -L '^(flags|configure)$' --no-tests=error --output-on-failure -j "$JOBS" |
    tee "$dir/ctest.log"
  echo "$compiler: $(grep -E 'tests passed' "$dir/ctest.log")"
}

# The README's build and tests with the oldest g++-N of this release as
# the only compiler, and no cc, on a fresh machine: a job's container, in
# which nothing else is installed. The tests of configure, which configure
# fresh trees of the source and read nothing of this build, are left out:
# the flag table runs them with this compiler, and the readme and clang
# gates, the rest, with the default GCC and Clang.
gcc_alone() {
  local oldest other
  apt_update > /dev/null
  oldest=$(packaged_range g++)
  oldest=${oldest%%$'\n'*}
  install_missing "$oldest" cmake make libgtest-dev locales
  for other in cc c++ gcc g++ clang clang++; do
    if command -v "$other"; then
      echo "the machine for $oldest alone has $other"
      return 1
    fi
  done
  local source=$RUN_DIR/source
  mkdir -p "$source"
  tar --create --exclude=./.git --exclude=./ci-artifacts --file=- . | tar --extract --file=- --directory="$source"
  cd "$source" || return 1
  CXX=$oldest CXXFLAGS=-Werror cmake -S . -B build -DMEAN_REPORT_CONFIGURE_TESTS=OFF
  cmake --build build
  ctest --test-dir build --output-on-failure --no-tests=error
  echo "$oldest alone, no cc: built and tested"
}

# Runs the job $1 of this gate: flags-<compiler> runs the flag table with
# it, and any other name the builds and the whole suite of compiler_build.
compiler_job() {
  if [[ $1 == flags-* ]]; then
    flag_table_with "${1#flags-}"
  else
    compiler_build "$1"
  fi
}

# The one of the compilers $2... (g++-N or clang++-N) whose program the
# command $1 (c++ or clang++) runs.
default_of() {
  local command=$1 program compiler
  shift
  program=$(readlink -f "$(command -v "$command")") || { echo "no $command on PATH" >&2; return 1; }
  for compiler in "$@"; do
    if [[ $(readlink -f "$(command -v "$compiler")") == "$program" ]]; then
      echo "$compiler"
      return 0
    fi
  done
  echo "$command is $program, which none of $* is" >&2
  return 1
}

compilers() {
  local gcc clang all_gcc all_clang libcxx_clang packages=()
  # A machine that lacked nothing has perhaps never read the package lists.
  if [[ -z $(apt-cache pkgnames g++-) ]]; then
    apt_update
  fi
  all_gcc=$(packaged_versions g++)
  all_clang=$(packaged_versions clang)
  gcc=$(packaged_range g++)
  clang=$(packaged_range clang)
  libcxx_clang=$(default_clang)
  mapfile -t all_gcc <<<"$all_gcc"
  mapfile -t all_clang <<<"$all_clang"
  mapfile -t gcc <<<"$gcc"
  mapfile -t clang <<<"$clang"
  packages=("${all_gcc[@]}" "${all_clang[@]}" "$libcxx_clang" "lib${libcxx_clang/clang/c++}-dev"
            "lib${libcxx_clang/clang/c++abi}-dev")
  install_missing "${packages[@]}"
  echo "This release packages ${all_gcc[*]} and ${all_clang[*]}."
  all_clang=("${all_clang[@]/clang/clang++}")
  # The default GCC's and the default Clang's whole suites, the flag table
  # among them, are the readme gate's (the README's build, Release, whose
  # log must have no warning) and the clang gate's (the clang preset,
  # Release, warnings as errors), which this gate needs.
  local default_gcc default_clang
  default_gcc=$(default_of c++ "${all_gcc[@]}")
  default_clang=$(default_of clang++ "${all_clang[@]}")
  echo "The default GCC is $default_gcc and the default Clang $default_clang: the readme and clang gates run their whole suites and flag tables."
  local whole=() tables=() compiler
  for compiler in "${gcc[@]}" "${clang[@]/clang/clang++}"; do
    [[ $compiler == "$default_gcc" || $compiler == "$default_clang" ]] || whole+=("$compiler")
  done
  for compiler in "${all_gcc[@]}" "${all_clang[@]}"; do
    [[ $compiler == "$default_gcc" || $compiler == "$default_clang" ]] || tables+=("flags-$compiler")
  done
  # The whole suites first, the longest jobs, then the flag tables.
  run_parallel compiler_job "${whole[@]}" "libcxx-${libcxx_clang/clang/clang++}" "${tables[@]}"
}
