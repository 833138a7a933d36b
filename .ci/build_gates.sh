# shellcheck shell=bash
# Gates that build and test the program natively, and check its build's
# flags; sourced by .ci/gate.

# The README's test command, run as the README shows it and as a developer
# runs it: as an ordinary user, whose umask lets the group write (Debian's
# default for a user with a group of their own; CI runs as root, so it
# becomes nobody), in a copy of the files git tracks, as they are in this
# checkout, in the run's temporary folder, where that user can write. It
# builds in out/readme there, not in build/: the gates that read the
# README's build read that tree.
readme_command='cmake -S . -B build && cmake --build build && ctest --test-dir build --output-on-failure --no-tests=error'
readme_root=${RUN_DIR:+$RUN_DIR/readme}
README_BUILD=${readme_root:+$readme_root/source/}out/readme

# Copies the files git tracks here, as the working tree has them, into the
# folder $1.
copy_tracked_files() {
  local file
  git ls-files -z | while IFS= read -r -d '' file; do
    [[ ! -e $file && ! -L $file ]] || printf '%s\0' "$file"
  done | tar --create --null --files-from=- --file=- | tar --extract --file=- --directory="$1"
}

# Run as the ordinary user: the README's test command $2 in the tree $1,
# under umask 0002.
readme_as_user() {
  umask 0002
  cd "$1" || return 1
  run_as_readme_shows "$2" build out/readme
  echo "as $(id -un) with umask $(umask): built and tested"
}

readme_tests() {
  local root=${readme_root:?}
  rm -rf "$root"
  mkdir -p "$root/source"
  copy_tracked_files "$root/source"
  # The README's command as README.md shows it, with the functions that run
  # it. It is a list joined by &&, at whose first failure errexit alone
  # would not stop: the eval that runs it returns that failure. The build
  # must be warning-free, as the compilers gate, which builds the default
  # GCC's suite no more, takes it to be.
  as_ordinary_user "$root" bash -euo pipefail -c \
    "$(declare -f readme_as_user run_as_shown_in run_as_readme_shows with_path); readme_as_user \"\$@\"" \
    bash "$root/source" "$readme_command" 2>&1 | tee "$root/readme.log"
  expect_no_warning "$root/readme.log"
  install_lists_build_options "$README_BUILD/CMakeCache.txt"
  install_gives_the_defaults "$README_BUILD/CMakeCache.txt"
  check_test_optimisation "$README_BUILD"
  contributing_lists_presets
  arithmetic_flags_are_cases
  refusals_written_once
  version_named_once
  program_uses_no_heap
  manual_page_dated
  ci_names_targets
}

# The CI's files, which the source tarball has not, name no architecture
# that is no target: the README's test target_names reads the others.
ci_names_targets() {
  local said
  said=$(cmake -DSOURCE_DIR="$PWD" -DCHECK=names '-DSCAN=.ci;.gitlab-ci.yml' -P packaging/expect_targets.cmake 2>&1) ||
    { echo "$said"; return 1; }
  echo "$said"
  # A skip here would be a check that passed unread: the gate installs dpkg.
  if [[ $said == *SKIPPED:* ]]; then
    echo "the check of the architectures that .ci/ names was skipped"
    return 1
  fi
}

# The manual page that the README's build installs is dated as the
# CHANGELOG's newest entry, as dpkg-parsechangelog reads its date.
manual_page_dated() {
  local page changed
  page=$(zcat "$README_BUILD/man/mean_report.1.gz" | sed -n '1s/^\.TH MEAN_REPORT 1 \([^ ]*\) .*/\1/p')
  changed=$(date -u -d "@$(dpkg-parsechangelog -l CHANGELOG -STimestamp)" +%F)
  if [[ $page != "$changed" ]]; then
    echo "the installed manual page is dated '$page', not $changed, the date of the CHANGELOG's newest entry"
    return 1
  fi
  echo "the installed manual page is dated $page, as the CHANGELOG's newest entry"
}

# The program's own code takes no memory from the heap: no file of src/
# calls the C library's allocation functions or new.
program_uses_no_heap() {
  expect_no_match "src/ takes memory from the heap" \
    -nwE 'malloc|calloc|realloc|aligned_alloc|free|new|make_unique|make_shared' -- src/
  echo "src/ calls no allocation function and no new"
}

# Every flag that the "Strict arithmetic" of docs/arithmetic.md says the
# build refuses is in a row of tests/flag_cases.txt, whose tests the
# README's test command runs; and every case row that some compiler
# refuses (its outcome arithmetic, literals, start-up or wider) or mends (x87)
# has a flag, but its optimisation level, that the page names.
arithmetic_flags_are_cases() {
  local section said flag table missing=()
  section=$(sed -n '/^## Strict arithmetic$/,/^## /p' docs/arithmetic.md)
  said=$(grep -oE "\`-[A-Za-z][^\` ]*\`" <<<"$section" | tr -d "\`" | sort -u) || said=
  if [[ -z $said ]]; then
    echo "docs/arithmetic.md's Strict arithmetic names no flag"
    return 1
  fi
  table=$(grep -E '^(case|setting)\|' tests/flag_cases.txt | tr '|' ' ')
  for flag in $said; do
    grep -qE -- "(^| )$flag( |\$)" <<<"$table" || missing+=("$flag")
  done
  if ((${#missing[@]} > 0)); then
    echo "docs/arithmetic.md's Strict arithmetic names ${missing[*]}, which no row of tests/flag_cases.txt has"
    return 1
  fi
  local name flags outcomes unnamed=()
  while IFS='|' read -r _ name flags outcomes; do
    [[ "|$outcomes|" == *'|'@(arithmetic|literals|start-up|wider|x87)'|'* ]] || continue
    for flag in $flags; do
      [[ $flag =~ ^-O[0-9gsz]?$ ]] || ! grep -qxF -- "$flag" <<<"$said" || continue 2
    done
    unnamed+=("$name")
  done < <(grep -E '^case\|' tests/flag_cases.txt)
  if ((${#unnamed[@]} > 0)); then
    echo "tests/flag_cases.txt refuses or mends the cases ${unnamed[*]}, whose flags docs/arithmetic.md does not name"
    return 1
  fi
  echo "every flag of docs/arithmetic.md's Strict arithmetic is a row of tests/flag_cases.txt, and every refused case is named there: ${said//$'\n'/ }"
}

# Each message with which the build refuses is written once, where
# cmake/refusals.cmake finds it: no other tracked file but the CHANGELOG,
# whose past entries may quote one, has seven words in a row of it: fewer
# are a phrase that prose may share.
# Configure, the tests and the gates read the message from there.
refusals_written_once() {
  local refusals home message words phrases count=0 failed=0 i
  refusals=$(refusal_message all)
  while IFS=$'\t' read -r home message; do
    [[ -n $message ]] || continue
    count=$((count + 1))
    read -ra words <<<"$message"
    phrases=()
    for ((i = 0; i + 7 <= ${#words[@]}; i++)); do
      phrases+=(-e "${words[*]:i:7}")
    done
    ((${#phrases[@]} > 0)) || continue
    expect_no_match "these files copy seven words in a row of a message of $home, which they must read from cmake/refusals.cmake" \
      -lF "${phrases[@]}" -- . ":!$home" ':!CHANGELOG' || failed=1
  done <<<"$refusals"
  if ((count == 0)); then
    echo "cmake/refusals.cmake finds no message"
    return 1
  fi
  ((failed == 0)) || return 1
  echo "each of the $count refusals' messages is written once"
}

# The sources of the unit tests, which compile as one unity source unless
# configured with -DCMAKE_UNITY_BUILD=OFF.
unit_test_sources=(arithmetic_mean_test.cpp report_test.cpp)

# In the Release tree $1, as docs/compilers.md says: the program and its
# library compile with Release's -O3 last, the tests' GoogleTest code, and
# GoogleTest's sources where the tree builds them, with -Og last, and the
# unit tests as one unity source.
check_test_optimisation() {
  local tree=$1 target flags last targets
  targets=(CMakeFiles/mean_report.dir CMakeFiles/mean_report_lib.dir
           tests/CMakeFiles/mean_report_unit_tests.dir tests/CMakeFiles/mean_report_binary_tests.dir)
  if [[ -d $tree/tests/CMakeFiles/mean_report_gtest_main.dir ]]; then
    targets+=(tests/CMakeFiles/mean_report_gtest_main.dir)
  fi
  for target in "${targets[@]}"; do
    flags=$(sed -n 's/^CXX_FLAGS = //p' "$tree/$target/flags.make")
    last=$(grep -oE -- '(^| )-O[0-9gs]' <<<"$flags" | tail -n 1 | tr -d ' ') || last=
    case $target in
      tests/*) [[ $last == -Og ]] ;;
      *) [[ $last == -O3 ]] ;;
    esac || { echo "$tree/$target/flags.make: the optimisation is '$last' in: $flags"; return 1; }
  done
  local dir=$tree/tests/CMakeFiles/mean_report_unit_tests.dir file
  for file in "${unit_test_sources[@]}"; do
    if ! grep -q "^#include \".*/tests/$file\"" "$dir/Unity/unity_0_cxx.cxx" ||
       grep -q "$file\.o:" "$dir/build.make"; then
      echo "$dir: tests/$file is not compiled in the unity source alone"
      return 1
    fi
  done
  echo "the program and its library compile with -O3 last, the tests with -Og; the unit tests as one unity source"
}

# The table of presets in CONTRIBUTING.md is cmake --list-presets: each
# preset, in its order, with its display name.
contributing_lists_presets() {
  local listed table
  listed=$(cmake --list-presets | sed -En 's/^  "([a-z0-9-]+)" +- (.*)$/\1 \2/p')
  # The rows under the heading and its rule, each preset's name in
  # backquotes.
  table=$(sed -n '/^| preset | what it is |$/,/^$/p' CONTRIBUTING.md | sed '1,2d' | tr -d "\`" |
            sed -En 's/^\| ([a-z0-9-]+) \| (.*) \|$/\1 \2/p')
  if [[ -z $listed || $table != "$listed" ]]; then
    diff -u --label CONTRIBUTING.md --label 'cmake --list-presets' <(echo "$table") <(echo "$listed") || :
    echo "CONTRIBUTING.md: the table of presets is not cmake --list-presets"
    return 1
  fi
  echo "CONTRIBUTING.md's table of presets is cmake --list-presets"
}

# Each default that INSTALL.md's table of build options gives as a value,
# `ON` or `static-cxx` say, or as empty, is what the cache $1 of a tree
# configured with no option (the README's) holds: so a default that
# changes is caught against the page, not taken from the build.
install_gives_the_defaults() {
  local row variable default value checked=0 wrong=()
  while IFS= read -r row; do
    [[ $row =~ ^\|\ \`([A-Z_]+)\`\ \|\ [^|]*\|\ ([^|]*)\ \| ]] || continue
    variable=${BASH_REMATCH[1]}
    default=${BASH_REMATCH[2]}
    if [[ $default =~ ^\`([^\`]*)\`$ ]]; then
      default=${BASH_REMATCH[1]}
    elif [[ $default == empty* ]]; then
      default=
    else
      continue
    fi
    value=$(sed -n "s/^$variable:[A-Z]*=//p" "$1")
    checked=$((checked + 1))
    [[ $value == "$default" ]] || wrong+=("$variable is '$value', where INSTALL.md says '$default'")
  done < INSTALL.md
  if ((checked == 0)); then
    echo "INSTALL.md's table of build options gives no default to check"
    return 1
  fi
  if ((${#wrong[@]} > 0)); then
    printf '%s\n' "${wrong[@]}"
    echo "the defaults of a tree configured with no option are not INSTALL.md's"
    return 1
  fi
  echo "the $checked defaults that INSTALL.md's table gives are those of a tree configured with no option"
}

# The table of build options in INSTALL.md has a row for every cache variable
# that the build of the cache $1 defines for its users.
install_lists_build_options() {
  local variables variable missing=()
  variables=$(sed -En 's/^(MEAN_REPORT_[A-Z_]*|CMAKE_BUILD_TYPE|CMAKE_INSTALL_DOCDIR|BUILD_TESTING):(BOOL|STRING|PATH|FILEPATH)=.*/\1/p' \
                "$1")
  if [[ -z $variables ]]; then
    echo "$1 defines none of the build's cache variables"
    return 1
  fi
  for variable in $variables; do
    grep -q "^| [^|]*\`$variable\`" INSTALL.md || missing+=("$variable")
  done
  if ((${#missing[@]} > 0)); then
    echo "INSTALL.md: the table of build options lacks ${missing[*]}"
    return 1
  fi
}

startup() {
  # The floor is a C program: the C library is all it needs.
  cmake --build "$README_BUILD" --target startup_floor
  local floor=$README_BUILD/bench/startup_floor needed
  needed=$(readelf -dW "$floor" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  if [[ $needed != libc.so.6 ]]; then
    echo "$floor needs ${needed//$'\n'/ }, not the C library alone"
    return 1
  fi
  check_hardened "$floor" no-stack-protector
  # The default link, then the static PIE of the `static` preset.
  bench/startup.sh "$README_BUILD/mean_report" "$floor" 1.3
  preset_tests static
  bench/startup.sh out/static/mean_report "$floor" 0.4
}

# The flags $1 that dpkg-buildflags gives with every hardening feature.
distribution_flags() {
  DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"
}

# The README's build has the hardening flags of dpkg-buildflags (its tests
# read what they leave in the program).
hardening() {
  check_build_flags "${README_BUILD:?}" "$(dpkg --print-architecture)"
  check_control_flow_marking "${README_BUILD:?}/mean_report"

  # A distribution's own flags, as debhelper passes them to CMake (CPPFLAGS
  # within CXXFLAGS), must build without a warning, with the project's
  # hardening on or off.
  local cxxflags ldflags setting dir
  cxxflags="$(distribution_flags CPPFLAGS) $(distribution_flags CXXFLAGS)"
  ldflags=$(distribution_flags LDFLAGS)
  for setting in ON OFF; do
    dir=out/distribution-flags-$setting
    CXXFLAGS=$cxxflags LDFLAGS=$ldflags \
      cmake -S . -B "$dir" -DMEAN_REPORT_HARDENING=$setting -DBUILD_TESTING=OFF
    cmake --build "$dir" --clean-first 2>&1 | tee "$dir/build.log"
    expect_no_warning "$dir/build.log"
    check_hardened "$dir/mean_report"
  done
}

# On amd64, -fcf-protection marks every object the compiler makes for
# indirect branch tracking and shadow stacks (IBT, SHSTK), but the linker
# marks the program only where every object linked into it is marked: the
# C library's start files too. Where they are, the program $1 must be;
# where they are not, as on Debian 12 and 13, it cannot be, and
# hardening-check says "Control flow integrity: no", as docs/hardening.md
# says, and as it says of Debian's own /usr/bin/ls.
check_control_flow_marking() {
  [[ $(dpkg --print-architecture) == amd64 ]] || return 0
  local start marking
  start=$(g++ -print-file-name=Scrt1.o)
  marking=$(readelf -nW "$1" | grep -o 'x86 feature: .*') || marking=
  if readelf -nW "$start" | grep -q 'x86 feature: .*IBT.*SHSTK'; then
    [[ $marking == *IBT*SHSTK* ]] ||
      { echo "$start is marked for IBT and SHSTK, but $1 is not: ${marking:-no marking}"; return 1; }
    echo "$1: $marking, as the C library's start files are"
  else
    if [[ -n $marking ]]; then
      echo "$start carries no IBT and SHSTK marking, but $1 has: $marking"
      return 1
    fi
    echo "$start carries no IBT and SHSTK marking, so neither does $1"
  fi
}

preset_tests() {
  cmake --preset "$1"
  cmake --build --preset "$1"
  ctest --preset "$1" -j "$JOBS"
}

memcheck() {
  # The dev build links dynamically, so memcheck sees every allocation. Its
  # tests are left out: the asan gate runs them in a Debug build of the
  # same link, and nothing runs them here.
  cmake --preset dev -DBUILD_TESTING=OFF
  cmake --build --preset dev
  valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    out/dev/mean_report > out/dev/memcheck.out
  expect_report out/dev/memcheck.out
}

tidy() {
  # The compile commands of the clang preset's build, with the benchmarks,
  # which that build leaves out.
  # The Windows-only check of the version resource needs Windows' headers:
  # the windows gate tidies it with its Clang build.
  # Each test source is compiled apart, so that the compilation database
  # names each.
  cmake --preset clang -B out/clang-tidy -DMEAN_REPORT_BENCHMARKS=ON -DCMAKE_UNITY_BUILD=OFF > /dev/null
  expect_each_unit_test_source out/clang-tidy
  local sources
  sources=$(git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' | grep -vx "$WINDOWS_ONLY_SOURCE")
  # Each release's clang-tidy reads the program's own sources, what ships;
  # the tests and the benchmarks, whose GoogleTest and Google Benchmark
  # headers take four fifths of its time, Debian 12's alone, the release of
  # the machine that CI runs on.
  if [[ $(debian_release) != debian-12 ]]; then
    sources=$(grep '^src/' <<<"$sources")
    echo "clang-tidy on $(debian_release): ${sources//$'\n'/ }; the tests and benchmarks are Debian 12's"
  fi
  xargs -P "$JOBS" -n 1 clang-tidy -p out/clang-tidy --quiet <<<"$sources"
}

# The compilation database of the tree $1, configured with
# -DCMAKE_UNITY_BUILD=OFF for clang-tidy, names each unit test source, not
# one unity source.
expect_each_unit_test_source() {
  local file
  for file in "${unit_test_sources[@]}"; do
    if ! grep -q "\"file\": \".*/tests/$file\"" "$1/compile_commands.json"; then
      echo "$1/compile_commands.json does not name tests/$file"
      return 1
    fi
  done
}

# The tests' tables are aggregates whose every member each row sets, which
# cppcheck 2.18 takes for members without an initializer. cppcheck 2.13 and
# later say, as a finding, that they limit the branches they follow in a
# long function; that is how they are meant to run.
static_analysis() {
  cppcheck --error-exitcode=1 --enable=warning,performance,portability --std=c++20 --language=c++ \
    --library=googletest --inline-suppr --quiet --suppress='uninitMemberVarNoCtor:tests/*' \
    --suppress=normalCheckLevelMaxBranches -I src src/ tests/ bench/
}

# Every shell file that git tracks, checked with the -x that follows what
# each sources, at shellcheck's default severity, its notes and style
# findings too: a script by its #! line, and a file without one, which a
# script sources (.ci/*.sh), by the shell that its first line declares
# (# shellcheck shell=bash). Any finding fails, and so does a comment that
# turns one off, or a sourced file that declares no shell.
shell_check() {
  local tracked file first scripts=() sourced=()
  tracked=$(git ls-files)
  while IFS= read -r file; do
    first=$(head -n 1 "$file")
    if [[ $first =~ ^'#!'.*/(env\ )?(ba)?sh$ ]]; then
      scripts+=("$file")
    elif [[ $file == *.sh ]]; then
      sourced+=("$file")
    fi
  done <<<"$tracked"
  if ((${#scripts[@]} == 0 || ${#sourced[@]} == 0)); then
    echo "git tracks ${#scripts[@]} shell scripts and ${#sourced[@]} sourced shell files; it must track both"
    return 1
  fi
  # Nor is a finding turned off where it stands.
  if grep -nE '^[[:space:]]*#[[:space:]]*shellcheck[[:space:]]+disable=' "${scripts[@]}" "${sourced[@]}"; then
    echo "a shell file turns a shellcheck finding off"
    return 1
  fi
  local undeclared=()
  for file in "${sourced[@]}"; do
    [[ $(head -n 1 "$file") == '# shellcheck shell=bash' ]] || undeclared+=("$file")
  done
  if ((${#undeclared[@]} > 0)); then
    echo "these sourced files do not begin with '# shellcheck shell=bash': ${undeclared[*]}"
    return 1
  fi
  echo "$(shellcheck --version | sed -n 's/^version: //p'), at its default severity"
  shellcheck -x "${scripts[@]}" "${sourced[@]}"
  # The release command runs in its source tarball, which has no .ci/: no
  # file of packaging/ sources, runs or reads one of the CI's.
  expect_no_match "packaging/ names files of .ci/, which its source tarball does not have" -n -F '.ci/' -- packaging/
  echo "shellcheck, no finding: ${scripts[*]} ${sourced[*]}; packaging/ names no file of .ci/"
}

format() {
  local files
  files=$(git ls-files '*.cpp' '*.hpp')
  if [[ -z $files ]]; then
    echo "git ls-files finds no C++ file to check"
    return 1
  fi
  xargs clang-format --dry-run -Werror <<<"$files"
}

benchmarks() {
  # The benchmarks alone: the readme gate runs the tests of a Release
  # build.
  cmake --preset release -DBUILD_TESTING=OFF
  cmake --build --preset release
  # Google Benchmark 1.8 and newer want a unit on the minimum time, and say
  # so when it has none; 1.7 (Debian 12) takes a plain number of seconds.
  local bench=out/release/bench/arithmetic_mean_bench min_time=0.01 help
  help=$("$bench" --help)
  if grep -qF '<float>s' <<<"$help"; then
    min_time=0.01s
  fi
  "$bench" --benchmark_min_time="$min_time" 2>&1 | tee out/release/bench.log
  if grep -F -- '--benchmark_min_time' out/release/bench.log; then
    echo "the benchmarks did not take --benchmark_min_time=$min_time as it is"
    return 1
  fi
}

# Run as the ordinary user, in the tree $1 of the README's test command:
# INSTALL.md's install to ~/.local, whose program must print the report,
# then the README's package and the archive, under umask 0002.
package_as_user() {
  umask 0002
  cd "$1" || return 1
  # Installed first, as INSTALL.md shows, so that the package is seen to
  # be made in a tree that has been installed from.
  local install_command
  read -r install_command <<'EOF'
cmake --install build --prefix "$HOME/.local"
EOF
  run_as_shown_in INSTALL.md "$install_command" build out/readme
  "$HOME/.local/bin/mean_report" > "$HOME/installed.out"
  expect_report "$HOME/installed.out"
  run_as_readme_shows "(cd build && cpack)" build out/readme
  cd out/readme || return 1
  lintian --pedantic --display-info --fail-on error,warning,info,pedantic mean-report_*_*.deb
  cpack -G TGZ
  local listing
  listing=$(tar --list --verbose --numeric-owner --gzip --file mean_report-*.tar.gz)
  echo "$listing"
  if grep -qv '^[^ ]* 0/0 ' <<<"$listing"; then
    echo "the archive made by $(id -un) does not name root as the owner of each file"
    return 1
  fi
  echo "as $(id -un) with umask $(umask): packaged, lintian clean, archived owned by root"
}

# The README's package, made as the README shows it by the user who ran its
# test command, in that tree and with that umask, after INSTALL.md's
# install without a package: plain cpack, under
# lintian --pedantic, and cpack -G TGZ, whose archive must name root as
# the owner of every file, whoever made it.
ordinary_user() {
  as_ordinary_user "${readme_root:?}" bash -euo pipefail -c \
    "$(declare -f package_as_user run_as_shown_in run_as_readme_shows with_path expect_report); package_as_user \"\$@\"" \
    bash "$readme_root/source"
  # Why INSTALL.md installs as the tree's owner: root's cmake --install
  # leaves build/install_manifest.txt root's, which the owner's cpack then
  # cannot write. Seen where this runs as root, and the file then removed.
  if [[ $(id -u) -eq 0 ]]; then
    local tree=$readme_root/source/out/readme log=$RUN_DIR/root-install.log status=0
    # Made anew, as in a tree that no one has installed from: a file that
    # is there keeps its owner.
    rm -f "$tree/install_manifest.txt"
    cmake --install "$tree" --prefix "$RUN_DIR/root-install" > /dev/null
    (cd "$tree" && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$readme_root" cpack -G DEB) \
      > "$log" 2>&1 || status=$?
    rm "$tree/install_manifest.txt"
    if ((status == 0)) || ! grep -q 'install_manifest.txt' "$log" || ! grep -q 'Permission denied' "$log"; then
      cat "$log"
      echo "cpack, as the tree's owner, did not fail on the install_manifest.txt that root's cmake --install left, as INSTALL.md says"
      return 1
    fi
    echo "as INSTALL.md says, root's cmake --install left install_manifest.txt that the owner's cpack cannot write"
  fi
}
