# Gates for the installed files and the Debian packages; sourced by .ci/run.

# The gates here that read the README's build read readme_build, the tree
# that build_gates.sh names.

# What `cmake --install` installs, below the prefix.
installed_files=(bin/mean_report share/man/man1/mean_report.1.gz share/doc/mean-report/copyright
                 share/doc/mean-report/changelog.gz)

# Runs the tests that start the program in the build tree $1 against the
# program $2 instead of the one the tree built, then sets the tree back.
test_program() {
  local dir=$1 program=$2
  cmake "$dir" -DMEAN_REPORT_TEST_PROGRAM="$program" > /dev/null
  cmake --build "$dir"
  local status=0
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" -R '^MeanReportBinary\.' || status=$?
  cmake "$dir" -DMEAN_REPORT_TEST_PROGRAM= > /dev/null
  return "$status"
}

# Makes the package of the build tree $1 afresh, failing if cpack warns:
# its own warnings say "CPack Warning", those of the scripts it runs
# "CMake Warning".
make_package() {
  rm -f "$1"/*.deb
  (cd "$1" && cpack -G DEB) 2>&1 | tee "$1/cpack.log"
  if grep -E -A 3 '^(CMake|CPack) Warning' "$1/cpack.log"; then
    echo "cpack warned while making the package of $1"
    return 1
  fi
}

# Makes the package of the build tree $1, for the Debian architecture $2
# and with the default link, and checks it (with $3 as check_hardened's $2) as a maintainer would: its name,
# Architecture and Depends, its files, lintian on every tag, the hardening
# of the program in it, and the binary tests run against that program.
check_package() {
  local dir=$1 arch=$2 no_stack_protector=${3:-}
  make_package "$dir"
  local debs=("$dir"/*.deb)
  local deb=${debs[0]}
  if ((${#debs[@]} != 1)) || [[ $deb != "$dir/mean-report_${version}_$arch.deb" ]]; then
    echo "expected $dir/mean-report_${version}_$arch.deb, found: ${debs[*]}"
    return 1
  fi
  dpkg-deb -I "$deb"
  local architecture depends
  architecture=$(dpkg-deb -f "$deb" Architecture)
  depends=$(dpkg-deb -f "$deb" Depends)
  if [[ $architecture != "$arch" ]]; then
    echo "Architecture is '$architecture', not $arch"
    return 1
  fi
  # The C library's package is libc6.1 on alpha.
  if [[ ! $depends =~ ^libc6(\.1)?\ \(\>=\ 2\.[0-9]+\)$ ]]; then
    echo "Depends is '$depends', not libc6 (>= 2.x)"
    return 1
  fi

  local contents=$dir/package-contents file
  dpkg-deb -c "$deb" | tee "$contents"
  for file in "${installed_files[@]}"; do
    grep -q " \./usr/$file\$" "$contents" || { echo "not in the package: $file"; return 1; }
  done

  # Every tag fails, down to pedantic ones, unless it is overridden with
  # its reason in the package.
  lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb"

  rm -rf "$dir/unpacked"
  dpkg-deb -x "$deb" "$dir/unpacked"
  check_hardened "$dir/unpacked/usr/bin/mean_report" "$no_stack_protector"
  test_program "$dir" "$PWD/$dir/unpacked/usr/bin/mean_report"
}

version=$(sed -n '1s/^mean-report (\([^)]*\)).*/\1/p' CHANGELOG)

native_package() {
  local prefix=$work/install file
  cmake --install "${readme_build:?}" --prefix "$prefix"
  for file in "${installed_files[@]}"; do
    [[ -f $prefix/$file ]] || { echo "not installed: $file"; return 1; }
  done
  gzip -t "$prefix/share/man/man1/mean_report.1.gz"

  local warnings
  warnings=$(groff -man -ww -z man/mean_report.1 2>&1)
  if [[ -n $warnings ]]; then
    printf 'groff: %s\n' "$warnings"
    return 1
  fi

  check_package "${readme_build:?}" "$(dpkg --print-architecture)"
  installed_tests "$PWD/${readme_build:?}/unpacked/usr/bin/mean_report"
}

# The README's tests of an installed program, with the test suite
# configured alone, run against the program $1: they must pass, and build
# nothing of the program.
installed_tests() {
  local dir=out/installed-tests objects
  rm -rf "$dir"
  cmake -S tests -B "$dir" -DMEAN_REPORT_TEST_PROGRAM="$1"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error
  objects=$(find "$dir" -name '*.o')
  if grep -E '/(arithmetic_mean|report|main)\.cpp\.o$' <<<"$objects"; then
    echo "the tests configured alone built part of the program"
    return 1
  fi
}

hardening() {
  check_hardened "${readme_build:?}/mean_report"
  check_build_flags "${readme_build:?}" "$(dpkg --print-architecture)"

  # A distribution's own flags, as debhelper passes them to CMake (CPPFLAGS
  # within CXXFLAGS), must build without a warning, with the project's
  # hardening on or off.
  local flags cxxflags ldflags setting dir
  flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)
  cxxflags=$(eval "$flags"; echo "$CPPFLAGS $CXXFLAGS")
  ldflags=$(eval "$flags"; echo "$LDFLAGS")
  for setting in ON OFF; do
    dir=out/distribution-flags-$setting
    CXXFLAGS=$cxxflags LDFLAGS=$ldflags \
      cmake -S . -B "$dir" -DMEAN_REPORT_HARDENING=$setting -DBUILD_TESTING=OFF
    cmake --build "$dir" --clean-first 2>&1 | tee "$dir/build.log"
    expect_no_warning "$dir/build.log"
    check_hardened "$dir/mean_report"
  done
}

reproducible() {
  # Two clones of the commit at HEAD, at different paths, built one after
  # the other, the second by a builder whose umask lets the group write,
  # must give the same package byte for byte. The clones hold what is
  # committed, as CI's does: an uncommitted change is not checked here.
  local epoch first=$work/reproducible/first second=$work/reproducible/second-at-a-longer-path
  epoch=$(git log -1 --format=%ct)
  local dir umask=0022
  for dir in "$first" "$second"; do
    (
      umask "$umask"
      export SOURCE_DATE_EPOCH=$epoch
      git clone --quiet . "$dir/source"
      cmake -S "$dir/source" -B "$dir/build" -DBUILD_TESTING=OFF > /dev/null
      cmake --build "$dir/build" > /dev/null
      cd "$dir/build" && cpack -G DEB > /dev/null
    )
    umask=0002
    sleep 1
  done
  local packages=("$first"/build/mean-report_*_*.deb "$second"/build/mean-report_*_*.deb)
  sha256sum "${packages[@]}"
  cmp "${packages[@]}"
}

dynamic_package() {
  # Both links that use the shared C library depend on it, and only the
  # everything-shared link on the C++ library too, with GCC and Clang
  # alike: each links just the libraries the program uses. The GCC builds
  # are the README's and the dev preset's, the Clang ones the clang
  # preset's and one linked shared here.
  local dir=out/clang-shared
  cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DMEAN_REPORT_LINK=shared -DBUILD_TESTING=OFF
  cmake --build "$dir"
  # The copyright file names the C++ runtime where the link puts it into
  # the program, and nothing else of others' where everything is shared.
  local build depends copyright status=0
  for build in "${readme_build:?}" out/dev out/clang "$dir"; do
    make_package "$build"
    depends=$(dpkg-deb -f "$build"/mean-report_*_*.deb Depends)
    echo "Depends of the package of $build: $depends"
    rm -rf "$build/copyright-check"
    dpkg-deb -x "$build"/mean-report_*_*.deb "$build/copyright-check"
    copyright=$(tr -s '\n ' '  ' < "$build/copyright-check/usr/share/doc/mean-report/copyright")
    case $build in
      "${readme_build:?}" | out/clang)
        [[ $depends =~ ^libc6\ \(\>=\ 2\.[0-9]+\)$ ]] || { echo "that is not what the program needs"; status=1; }
        [[ $copyright == *'Comment: This build links into the program the GNU C++ runtime (libstdc++, libgcc)'* ]] ||
          { echo "its copyright file does not name the C++ runtime linked in"; status=1; }
        ;;
      *)
        [[ $depends =~ ^libc6\ \(\>=\ 2\.[0-9]+\),\ libstdc\+\+6\ \(\>=\ [0-9.]+\)$ ]] || { echo "that is not what the program needs"; status=1; }
        [[ $copyright != *Comment:* ]] || { echo "its copyright file names code linked in, which it has none of"; status=1; }
        ;;
    esac
  done
  return "$status"
}

# Makes debian/ in the source tree here, with the command that the README
# gives a distribution.
debian_directory_command='cp -r packaging/debian debian && cp CHANGELOG debian/changelog && cp packaging/copyright debian/copyright'
make_debian_directory() {
  run_as_readme_shows "$debian_directory_command"
}

# Passes if ctest in the build tree $1 fails and says $2; $3 names the
# tree in the message otherwise.
expect_ctest_failure() {
  local log=$1/expected-failure.log
  if ctest --test-dir "$1" --output-on-failure --no-tests=error > "$log" 2>&1; then
    cat "$log"
    echo "ctest passed in $3"
    return 1
  fi
  if ! grep -F -- "$2" "$log"; then
    cat "$log"
    echo "ctest in $3 failed without saying '$2'"
    return 1
  fi
}

# Builds the committed tree with the Debian packaging in packaging/debian
# for arm64, as debhelper builds for another architecture: with no
# toolchain file and no emulator, and with nocheck. The debian-qa gate
# checks the packages; this one, the build tree debhelper leaves.
debhelper_builds() {
  install_missing build-essential debhelper g++-aarch64-linux-gnu libc6:arm64 libstdc++6:arm64
  local root=$work/debhelper log
  git clone --quiet . "$root/source"
  (cd "$root/source" && make_debian_directory)
  log=$root/arm64.log
  (cd "$root/source" && dpkg-buildpackage -b -us -uc -aarm64 -Pcross,nocheck) > "$log" 2>&1 ||
    { tail -n 60 "$log"; echo "dpkg-buildpackage -aarm64 -Pcross,nocheck failed"; return 1; }
  local tree
  # The cross build has no emulator and was built with nocheck. debhelper
  # 13.12 and later turn nocheck into BUILD_TESTING off: there ctest must
  # fail, as it does in a tree with no test, rather than pass having run
  # nothing, and the tree is then built with the tests, as without nocheck.
  # Older debhelper leaves the tests on and only skips running them. Either
  # way ctest must then fail, saying that no emulator is set.
  tree=$root/source/obj-$(dpkg-architecture -aarm64 -qDEB_HOST_MULTIARCH 2>/dev/null)
  case $(sed -n 's/^BUILD_TESTING:BOOL=//p' "$tree/CMakeCache.txt") in
    OFF)
      echo "debhelper configured the nocheck cross build with BUILD_TESTING off"
      expect_ctest_failure "$tree" 'No tests were found' "the nocheck cross build, which has no tests"
      cmake "$tree" -DBUILD_TESTING=ON > "$root/cross-configure.log"
      cmake --build "$tree" > "$root/cross-build.log" 2>&1 ||
        { tail -n 40 "$root/cross-build.log"; return 1; }
      ;;
    ON)
      echo "debhelper left BUILD_TESTING on in the nocheck cross build, and ran no test"
      if grep -E 'tests passed|tests failed' "$root/arm64.log"; then
        echo "debhelper ran tests in the nocheck cross build"
        return 1
      fi
      ;;
    *)
      echo "the nocheck cross build's CMakeCache.txt has no BUILD_TESTING"
      return 1
      ;;
  esac
  expect_ctest_failure "$tree" 'with no emulator, so its tests cannot' \
    "the cross build, which has no emulator"
}
