# shellcheck shell=bash
# The gate for Windows: every toolchain file of cmake/toolchains/windows/
# that releases.txt there gives this release, built with Debian's
# MinGW-w64 compilers, tested under Wine and packaged as a zip; sourced by
# .ci/run. The toolchains of a release and the checks of a build that the
# release command runs too are its own.
source packaging/targets.sh
source packaging/windows_checks.sh

# Named in .ci/lib.sh.
WINDOWS_ONLY_SOURCE=tests/version_resource_check.cpp
# The commands of $windows_page, the build and the binary tests, which the
# gate runs in its own trees,
# not in the build-windows/ and build-windows-tests/ they name.
windows_page=docs/windows.md
windows_build_command='cmake -S . -B build-windows --toolchain cmake/toolchains/windows/x86_64.cmake && cmake --build build-windows && (cd build-windows && cpack -G ZIP)'
read -r windows_tests_command <<'EOF'
cmake -S tests -B build-windows-tests -DMEAN_REPORT_TEST_PROGRAM=$PWD/build-windows/mean_report-wine -DMEAN_REPORT_TEST_PROGRAM_SYSTEM=Windows
EOF

# Every row of the table names the packages it needs, as the Windows page
# does. That every toolchain file has a row, and every row a file, is the
# README's test target_lists.
check_windows_table() {
  local listed
  listed=$(grep -v '^[[:space:]]*\(#\|$\)' "$windows_table" | awk '{ print $1 }')
  local toolchain row said
  for toolchain in $listed; do
    [[ -n ${WINDOWS_PACKAGES[$toolchain]:-} ]] ||
      { echo "the windows gate does not know what $toolchain needs"; return 1; }
    # The Windows page's row names the same packages.
    row=$(grep -F "| \`$toolchain.cmake\` |" "$windows_page") ||
      { echo "$windows_page's table of Windows toolchain files has no row for $toolchain"; return 1; }
    said=$(awk -F'|' '{ print $4 }' <<<"$row" | grep -oE "\`[^\`]+\`" | tr -d "\`" | sort | tr '\n' ' ')
    if [[ $said != "$(tr ' ' '\n' <<<"${WINDOWS_PACKAGES[$toolchain]}" | sort | tr '\n' ' ')" ]]; then
      echo "$windows_page says that $toolchain.cmake needs $said; the windows gate installs ${WINDOWS_PACKAGES[$toolchain]}"
      return 1
    fi
  done
}

# Builds, tests and packages the toolchain $1 in out/windows-$1: the unit
# tests under Wine through the toolchain's emulator, the binary tests from
# a native build of the tests through the build's Wine wrapper, the PE
# checks, and the zip, whose program, stripped, must run.
windows_toolchain() {
  local toolchain=$1 dir=out/windows-$1 processor
  mkdir -p out
  rm -rf "$dir" "$dir-tests"
  if [[ $toolchain == x86_64 ]]; then
    # The build that the Windows page shows.
    run_as_shown_in "$windows_page" "$windows_build_command" build-windows "$dir" > "$dir.build.log" 2>&1 ||
      { cat "$dir.build.log"; return 1; }
    install_lists_build_options "$dir/CMakeCache.txt"
  else
    # The Clang build, which clang-tidy reads, compiles each test source
    # apart, so that its compilation database names each.
    local unity=()
    [[ $toolchain != clang-* ]] || unity=(-DCMAKE_UNITY_BUILD=OFF)
    cmake -S . -B "$dir" --toolchain "cmake/toolchains/windows/$toolchain.cmake" \
          -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${unity[@]}" > "$dir.configure.log" 2>&1 ||
      { cat "$dir.configure.log"; return 1; }
    cmake --build "$dir" > "$dir.build.log" 2>&1 || { cat "$dir.build.log"; return 1; }
    (cd "$dir" && cpack -G ZIP > cpack.log 2>&1) || { cat "$dir/cpack.log"; return 1; }
  fi
  if [[ $toolchain == clang-* ]]; then
    # The code for Windows alone, as this build compiles it.
    expect_each_unit_test_source "$dir"
    clang-tidy -p "$dir" --quiet src/report.cpp tests/report_test.cpp tests/arithmetic_mean_test.cpp \
      "$WINDOWS_ONLY_SOURCE"
  fi
  expect_no_warning "$dir.build.log"
  processor=$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR \(.*\))$/\1/p' \
                "cmake/toolchains/windows/$toolchain.cmake")
  check_pe "$dir/mean_report.exe" "$processor"
  expect_windows_report "$dir/mean_report.exe"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error > "$dir.ctest.log" 2>&1 ||
    { cat "$dir.ctest.log"; return 1; }
  if [[ $toolchain == x86_64 ]]; then
    run_as_shown_in "$windows_page" "$windows_tests_command" build-windows "$dir" \
      build-windows-tests "$dir-tests" > "$dir-tests.log" 2>&1 ||
      { cat "$dir-tests.log"; return 1; }
  else
    cmake -S tests -B "$dir-tests" -DMEAN_REPORT_TEST_PROGRAM="$PWD/$dir/mean_report-wine" \
          -DMEAN_REPORT_TEST_PROGRAM_SYSTEM=Windows > "$dir-tests.log" 2>&1 ||
      { cat "$dir-tests.log"; return 1; }
  fi
  cmake --build "$dir-tests" >> "$dir-tests.log" 2>&1 || { cat "$dir-tests.log"; return 1; }
  ctest --test-dir "$dir-tests" --output-on-failure --no-tests=error >> "$dir-tests.log" 2>&1 ||
    { cat "$dir-tests.log"; return 1; }

  local zip
  zip=$(check_windows_zip "$dir")
  echo "$toolchain: $(grep -E 'tests passed' "$dir.ctest.log"), binary tests $(grep -E 'tests passed' "$dir-tests.log"); $(basename "$zip")"
}

# The other two link modes of x86_64: static, which must give what the
# default gives, and shared, whose configure names the DLLs of the
# compiler's that the program needs, which must be all it imports.
windows_link_modes() {
  local dir=out/windows-x86_64-static
  rm -rf "$dir"
  mkdir -p out
  cmake -S . -B "$dir" --toolchain cmake/toolchains/windows/x86_64.cmake -DMEAN_REPORT_LINK=static \
        -DBUILD_TESTING=OFF > "$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
  cmake --build "$dir" --target mean_report >> "$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
  check_pe "$dir/mean_report.exe" AMD64
  expect_windows_report "$dir/mean_report.exe"

  dir=out/windows-x86_64-shared
  rm -rf "$dir"
  cmake -S . -B "$dir" --toolchain cmake/toolchains/windows/x86_64.cmake -DMEAN_REPORT_LINK=shared \
        -DBUILD_TESTING=OFF > "$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
  grep -q 'MEAN_REPORT_LINK is shared: mean_report.exe needs .*libstdc++-6.dll' "$dir.log" ||
    { cat "$dir.log"; echo "configure of the shared link does not name the DLLs it needs"; return 1; }
  cmake --build "$dir" --target mean_report >> "$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
  local named imported dll
  named=$(sed -n 's/.*MEAN_REPORT_LINK is shared: mean_report.exe needs \(.*\) from the.*/\1/p' "$dir.log")
  imported=$(x86_64-w64-mingw32-objdump -p "$dir/mean_report.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  for dll in $imported; do
    grep -q -i -E -x "$windows_system_dlls" <<<"$dll" || [[ ", $named, " == *", $dll, "* ]] ||
      { echo "the shared link imports $dll, which configure did not name ($named)"; return 1; }
  done
  # With the folders of those DLLs on Wine's PATH, as configure says, the
  # program runs.
  local folders=()
  for dll in ${named//,/ }; do
    folders+=("$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")")")
  done
  WINEPATH=$(IFS=';'; echo "${folders[*]}") expect_windows_report "$dir/mean_report.exe"
  echo "shared: configure names $named, the program imports no other DLL of the compiler's, and runs with them on WINEPATH"
}

windows() {
  check_windows_table
  local listed toolchains
  listed=$(windows_toolchains)
  if [[ -z $listed ]]; then
    echo "$(debian_release) has no Wine to run Windows programs with, so no Windows toolchain is built here ($windows_table)"
    return 0
  fi
  mapfile -t toolchains <<<"$listed"
  local packages=(wine wine64) more
  listed=$(windows_packages "${toolchains[@]}")
  mapfile -t more <<<"$listed"
  packages+=("${more[@]}")
  if one_of clang-x86_64 "${toolchains[@]}"; then
    packages+=(clang-tidy)
  fi
  install_missing "${packages[@]}"

  if made_by_release; then
    release_windows_builds "${toolchains[@]}"
    windows_runs "$RUN_DIR" windows_link_modes
  else
    windows_runs "$RUN_DIR" windows_toolchains_and_links "${toolchains[@]}"
  fi
}

# On Debian 12 the release gate's run of packaging/release.sh built each
# of the toolchains $@ from the source tarball as the Windows page's
# build does (configure with the toolchain file alone, build, cpack -G
# ZIP), ran its unit tests under Wine, the binary tests from a native
# build of the tests on the zip's program, and check_pe and
# check_windows_zip; read here instead of building them again.
release_windows_builds() {
  local builds toolchain dir
  builds=$(release_builds)
  for toolchain in "$@"; do
    dir=$builds/windows-$toolchain
    if ! grep -qE '^100% tests passed' "$dir.ctest.log" || ! grep -qE '^100% tests passed' "$dir-tests.log"; then
      echo "the release did not build and test $toolchain in $dir"
      return 1
    fi
    echo "$toolchain: the release's build, $(grep -E '^100% tests passed' "$dir.ctest.log"); the zip's program, binary tests $(grep -E '^100% tests passed' "$dir-tests.log")"
  done
  install_lists_build_options "$builds/windows-x86_64/CMakeCache.txt"
}

windows_toolchains_and_links() {
  local toolchain
  for toolchain in "$@"; do
    windows_toolchain "$toolchain"
  done
  windows_link_modes
}
