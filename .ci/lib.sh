# shellcheck shell=bash
# Helpers shared by the CI gates; sourced by .ci/gate.

# JOBS, the system this runs on, its packages, run_parallel and the checks
# of a program's report, build log and ELF headers are those of the release
# command, which reads nothing of the CI.
source packaging/lib.sh
# apt_get, apt_update and install_missing.
source .ci/apt.sh

# The state that the gate files share is named in capitals, here, and is
# set here or where said:
#   JOBS         how many run at once: set by packaging/lib.sh
#   VERSION      the version of the CHANGELOG's newest entry, X.Y.Z
#   DEBIAN_VERSION
#                the version of the newest entry of the Debian packaging's
#                own changelog, packaging/debian/changelog: VERSION and a
#                Debian revision, as X.Y.Z-1: both set below
#   RUN_DIR      the run's own folder, the same path in every job: set by
#                .ci/gate
#   ARTIFACTS    ci-artifacts/ of the checkout, where a gate leaves what a
#                later job reads: set by .ci/gate
#   APT_LOCK_TIMEOUT
#                how long, in seconds, apt waits for another apt on the
#                machine: set by .ci/apt.sh
#   THROWAWAY_MACHINE
#                yes where the machine is a CI job's fresh container, thrown
#                away after the job: set by .gitlab-ci.yml, and required by
#                .ci/gate
#   README_BUILD the tree in which the readme gate runs the README's test
#                command, which the gates that need it read: set by
#                .ci/build_gates.sh
#   WINDOWS_PACKAGES
#                the Debian packages that each Windows toolchain file
#                needs, by the file's name: set by packaging/targets.sh
#   WINDOWS_ONLY_SOURCE
#                the source that only a Windows build compiles, and only
#                its Clang build can give clang-tidy to read: set by
#                .ci/windows_gates.sh
# Anything else passes as arguments.
RUN_DIR=${RUN_DIR:-}

# The build's one reader of the changelogs reads DEBIAN_VERSION, which it
# refuses where it is not the CHANGELOG's version and a Debian revision, so
# that VERSION is what comes before the revision. It needs cmake, which
# .ci/gate installed.
DEBIAN_VERSION=$(cmake -DDEBIAN_CHANGELOG=packaging/debian/changelog -P cmake/changelog_version.cmake) ||
  exit 2
VERSION=${DEBIAN_VERSION%-*}

# This file is sourced at the top of the source tree; the gates read the
# refusals from there wherever they run.
refusals_script=$PWD/cmake/refusals.cmake

# The message with which the source or configure refuses, by its name in
# cmake/refusals.cmake, or the flags of the x87 mend (x87-mend).
refusal_message() {
  cmake -P "$refusals_script" "$1"
}

# What configure says where it mends x87 arithmetic with SSE2.
sse2_mended() {
  local mend
  mend=$(refusal_message x87-mend) || return 1
  echo "strict binary64 arithmetic - with $mend"
}

# No tracked file but the two changelogs names VERSION: the build and the
# scripts read it from those, and the documents write <version>, so that a
# new version is written in the changelogs alone.
version_named_once() {
  expect_no_match "tracked files name the version $VERSION, which only CHANGELOG and packaging/debian/changelog may write" \
    -lF "$VERSION" -- . ':!CHANGELOG' ':!packaging/debian/changelog'
  echo "of the tracked files, only CHANGELOG and packaging/debian/changelog name the version $VERSION"
}

# Fails where git grep with the arguments $2... finds anything in the
# tracked files, printing what it found and then the message $1; and where
# git grep itself fails, rather than taking that for nothing found.
expect_no_match() {
  local message=$1 found status=0
  shift
  found=$(git grep "$@") || status=$?
  if ((status > 1)); then
    echo "git grep $* failed"
    return 1
  fi
  if [[ -n $found ]]; then
    echo "$found"
    echo "$message"
    return 1
  fi
}

# Runs the command $2... as an ordinary user, with the folder $1, which it
# is given, for HOME: the caller, or, when the caller is root, as CI runs,
# nobody, who can then reach the run's folder.
as_ordinary_user() {
  local dir=$1
  shift
  if [[ $(id -u) -eq 0 ]]; then
    chmod o+x "$RUN_DIR"
    chown -R nobody: "$dir"
    setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$dir" "$@"
  else
    env HOME="$dir" "$@"
  fi
}

# Runs the command $2, which the document $1 must show on a line of its
# own, as a user would copy it from there, but with its every path word $3
# made $4, $5 made $6, and so on: the gate's own trees, so that the
# contributor's (the README's build/, say) are left as they are.
run_as_shown_in() {
  local document=$1 command=$2
  if ! grep -qxF "$command" "$document"; then
    echo "$document does not show the command: $command"
    return 1
  fi
  shift 2
  while (($# > 0)); do
    command=$(with_path "$command" "$1" "$2") || return 1
    shift 2
  done
  echo "+ $command"
  eval "$command"
}

# Runs the command $1 as README.md shows it, with the path words $2... of
# it made others as run_as_shown_in makes them.
run_as_readme_shows() {
  run_as_shown_in README.md "$@"
}

# Prints the command $1 with its every path word $2 made $3. A path word is
# $2 whole, between characters that none of the file names here has: build
# is one in "-B build" and "build/mean_report", but not in "--build" or
# "build-windows". Fails if $1 has none.
with_path() {
  local rest=$1 from=$2 to=$3 done_part=
  while [[ $rest =~ ^(.*[^[:alnum:]_.-])?"$from"([^[:alnum:]_.-].*)?$ ]]; do
    done_part=$to${BASH_REMATCH[2]}$done_part
    rest=${BASH_REMATCH[1]}
  done
  if [[ -z $done_part ]]; then
    echo "the command has no path $from to make $to: $1" >&2
    return 1
  fi
  echo "$rest$done_part"
}

# The Debian suite this runs on, as apt names it: the release's code name,
# or testing.
debian_suite() {
  if [[ -n $(os_release VERSION_ID) ]]; then os_release VERSION_CODENAME; else echo testing; fi
}

# Reads the branch protection marking of $1, an arm64 program. Where this
# release's dpkg-buildflags gives -mbranch-protection=standard, its C
# library and runtime are built for it, and the program must be marked for
# branch target identification and pointer authentication, perhaps more
# (GCS, the guarded control stack, on testing). Elsewhere the
# linker drops the marking, which every object linked in must have.
check_branch_protection() {
  local notes marking flags
  notes=$(readelf -nW "$1") || return 1
  marking=$(grep -o 'AArch64 feature: .*' <<<"$notes") || marking='no AArch64 feature marking'
  flags=$(hardening_flags +all arm64 CXXFLAGS) || { echo "dpkg-buildflags failed for arm64"; return 1; }
  if grep -qx -- '-mbranch-protection=standard' <<<"$flags" &&
     [[ ! $marking =~ ^'AArch64 feature: BTI, PAC'(, .*)?$ ]]; then
    echo "$1 is not marked BTI and PAC: $marking"
    return 1
  fi
  echo "$1: $marking"
}

# The hardening flags that this release's dpkg-buildflags gives, with
# hardening=+all, for the Debian architecture $2: those of +all that -all
# lacks. Each must be on the compile or the link line of the program in
# the build tree $1, as the Makefiles there run them. Where the compiler
# does not default to PIE, dpkg turns it on with its pie-compile and
# pie-link option files; -fPIE and -pie do the same. There is always one
# such flag at least: -Wformat, which no architecture lacks.
check_build_flags() {
  local dir=$1 arch=$2 kind flag line all none added missing=() checked=0
  local compile link
  compile=$(cat "$dir"/CMakeFiles/mean_report{,_lib}.dir/flags.make | tr '\n' ' ') &&
    link=$(tr '\n' ' ' < "$dir/CMakeFiles/mean_report.dir/link.txt") || return 1
  for kind in CPPFLAGS CXXFLAGS LDFLAGS; do
    line=$compile
    [[ $kind != LDFLAGS ]] || line=$link
    if ! all=$(hardening_flags +all "$arch" "$kind") || ! none=$(hardening_flags -all "$arch" "$kind"); then
      echo "dpkg-buildflags failed for $arch ($kind)"
      return 1
    fi
    added=$(comm -23 <(echo "$all") <(echo "$none")) || return 1
    for flag in $added; do
      case $flag in
        -specs=*/pie-compile.specs) flag=-fPIE ;;
        -specs=*/pie-link.specs) flag=-pie ;;
      esac
      checked=$((checked + 1))
      [[ " $line " == *" $flag "* ]] || missing+=("$flag ($kind)")
    done
  done
  if ((checked == 0)); then
    echo "dpkg-buildflags for $arch gives no flag with hardening=+all that it does not give with -all"
    return 1
  fi
  if ((${#missing[@]} > 0)); then
    echo "$dir: dpkg-buildflags for $arch gives these, which the build lacks: ${missing[*]}"
    return 1
  fi
  echo "$dir: every hardening flag of dpkg-buildflags for $arch"
}

# dpkg-buildflags --get $3 for the Debian architecture $2 with the hardening
# setting $1, one flag a line, sorted.
hardening_flags() {
  DEB_HOST_ARCH=$2 DEB_BUILD_MAINT_OPTIONS=hardening=$1 dpkg-buildflags --get "$3" | tr ' ' '\n' | sort
}

# Makes the folder $1 of links to every command on PATH but git's, and
# prints it: a PATH on which a command that runs git fails. CMake's
# find_program would still find /usr/bin/git; the debian-qa gate's sbuild
# systems, which have no git at all, show that nothing looks for it.
path_without_git() {
  local bin=$1 dir file search
  mkdir -p "$bin"
  IFS=: read -r -a search <<<"$PATH"
  for dir in "${search[@]}"; do
    [[ -d $dir ]] || continue
    for file in "$dir"/*; do
      [[ -x $file && ! -d $file ]] || continue
      [[ ${file##*/} != git* && ! -e $bin/${file##*/} ]] || continue
      ln -s "$file" "$bin/${file##*/}"
    done
  done
  if PATH=$bin command -v git > /dev/null; then
    echo "$bin still has git" >&2
    return 1
  fi
  echo "$bin"
}
