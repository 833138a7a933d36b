# The gate that runs the flag table of tests/flag_cases.txt with every
# compiler that the release packages, and builds and tests with each end of
# that range and with LLVM's C++ library; sourced by .ci/run. A compiler's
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

flag_table=tests/flag_cases.txt

# The rows of the kind $1 of the flag table, without their kind.
flag_rows() {
  local rows
  if ! rows=$(grep "^$1|" "$flag_table"); then
    echo "$flag_table has no row of the kind $1" >&2
    return 1
  fi
  cut -d "|" -f 2- <<<"$rows"
}

# The words "<ID> <major version> <x86 or other>" for the compiler $1, as
# CMake names its ID, read from what it predefines.
compiler_identity() {
  local macros id=GNU version target=other
  macros=$("$1" -dM -E -x c++ /dev/null)
  version=$(sed -n 's/^#define __GNUC__ //p' <<<"$macros")
  if grep -q '^#define __clang__ ' <<<"$macros"; then
    id=Clang
    version=$(sed -n 's/^#define __clang_major__ //p' <<<"$macros")
  fi
  if grep -Eq '^#define (__x86_64__|__i386__) ' <<<"$macros"; then
    target=x86
  fi
  if [[ -z $version ]]; then
    echo "$1 predefines neither __clang_major__ nor __GNUC__" >&2
    return 1
  fi
  echo "$id $version $target"
}

# The flag table with the compiler $1 (g++-N or clang++-N), in out/flags-$1:
# configure with each case's flags as CXXFLAGS must do what the case's
# outcome says, as tests/flag_cases.txt describes; then, in one tree
# configured as the builds of this gate are, the flags_ tests, which
# compile the source with the flags, must be those of the same outcomes,
# and pass. The column of a compiler is chosen as tests/CMakeLists.txt
# chooses it.
flag_table_with() {
  local compiler=$1 dir=out/flags-$1 identity id version target
  identity=$(compiler_identity "$compiler")
  read -r id version target <<<"$identity"
  local columns cases refusals row words fields field=2 column=
  columns=$(flag_rows columns)
  IFS='|' read -r -a fields <<<"$columns"
  for row in "${fields[@]}"; do
    read -r -a words <<<"$row"
    if [[ ${words[0]} == "$id" ]] && ((version >= ${words[1]:-0})); then
      column=$field
      break
    fi
    field=$((field + 1))
  done
  if [[ -z $column ]]; then
    echo "$flag_table has no column for $compiler ($id $version)"
    return 1
  fi
  local -A refusal
  refusals=$(flag_rows refusal)
  while IFS='|' read -r -a fields; do
    refusal[${fields[0]}]=${fields[2]}
  done <<<"$refusals"
  cases=$(flag_rows case)
  mkdir -p "$dir"
  local name flags expected status said did arithmetic checked=()
  while IFS='|' read -r -a fields; do
    name=${fields[0]} flags=${fields[1]} expected=${fields[column]:-}
    if [[ $expected == - || ($expected == x87 && $target != x86) ]]; then
      continue
    fi
    rm -rf "$dir/configure"
    status=0
    # The build type None puts no flags of its own after the case's, which
    # would otherwise have the last word: Release's -O3 undoes -Ofast.
    CXX=$compiler CXXFLAGS=$flags cmake -S . -B "$dir/configure" -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=None > "$dir/configure-$name.log" 2>&1 || status=$?
    said="configure with CXXFLAGS='$flags' ($dir/configure-$name.log)"
    case $expected in
      arithmetic | literals | start-up)
        if ((status == 0)) || grep -q 'Generating done' "$dir/configure-$name.log"; then
          echo "$said went on; it must refuse, saying: ${refusal[$expected]}"
          return 1
        fi
        if ! grep -qF "${refusal[$expected]}" "$dir/configure-$name.log"; then
          echo "$said refused, but without saying: ${refusal[$expected]}"
          return 1
        fi
        did="refused, saying: ${refusal[$expected]}"
        ;;
      x87 | strict)
        arithmetic='strict binary64 arithmetic - yes'
        if [[ $expected == x87 ]]; then
          arithmetic='strict binary64 arithmetic - with -msse2 -mfpmath=sse'
        fi
        if ((status != 0)) || ! grep -qF "$arithmetic" "$dir/configure-$name.log"; then
          echo "$said did not go on saying: $arithmetic"
          return 1
        fi
        did="went on: $arithmetic"
        ;;
      *)
        echo "$flag_table: the case $name has no outcome '$expected' for $compiler"
        return 1
        ;;
    esac
    echo "$said $did"
    checked+=("$name|$expected")
  done <<<"$cases"
  if ((${#checked[@]} == 0)); then
    echo "$flag_table has no case for $compiler"
    return 1
  fi
  CXX=$compiler CXXFLAGS=-Werror cmake -S . -B "$dir/tests" > "$dir/tests.log"
  local tests message
  for row in "${checked[@]}"; do
    IFS='|' read -r name expected <<<"$row"
    # ctest -N exits 0 whatever it selects, so what it counts is read.
    tests=$(ctest --test-dir "$dir/tests" -N -V -R "^flags_$name\$")
    if ! grep -qx 'Total Tests: 1' <<<"$tests"; then
      echo "the tests with $compiler have no flags_$name, or more than one"
      return 1
    fi
    message=-DEXPECT=$expected
    if [[ $expected != strict && $expected != start-up ]]; then
      message="-DMESSAGE=${refusal[$expected]}"
    fi
    if ! grep -qF -- "$message" <<<"$tests"; then
      echo "the test flags_$name with $compiler does not check '$expected' ($message)"
      return 1
    fi
  done
  ctest --test-dir "$dir/tests" -R '^flags_' --no-tests=error --output-on-failure \
    | tee "$dir/ctest.log"
  local ran
  ran=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: flags_' "$dir/ctest.log")
  if ((ran != ${#checked[@]})); then
    echo "ctest ran $ran flags_ tests with $compiler, not the ${#checked[@]} cases of its column"
    return 1
  fi
  echo "$compiler ($id $version): ${#checked[@]} cases configured as they must;" \
       "flags_ tests: $(grep -E 'tests passed' "$dir/ctest.log")"
}

# The README's build and tests with the compiler of the package $1 (g++-N)
# as the only one, and no cc, on a fresh minimal system of this release.
compiler_alone() {
  local package=$1 tree=$RUN_DIR/compiler-alone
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

# Runs the job $1 of this gate: flags-<compiler> runs the flag table with
# it, and any other name the builds and the whole suite of compiler_build.
compiler_job() {
  if [[ $1 == flags-* ]]; then
    flag_table_with "${1#flags-}"
  else
    compiler_build "$1"
  fi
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
  # The whole suites first, the longest jobs, then the flag tables.
  all_clang=("${all_clang[@]/clang/clang++}")
  run_parallel compiler_job "${gcc[@]}" "${clang[@]/clang/clang++}" \
    "libcxx-${libcxx_clang/clang/clang++}" "${all_gcc[@]/#/flags-}" "${all_clang[@]/#/flags-}"
  compiler_alone "${gcc[0]}"
}
