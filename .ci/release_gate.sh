# shellcheck shell=bash
# The gate of the release command, packaging/release.sh, which is made on
# Debian 12 alone; sourced by .ci/gate.


# The build trees of the release gate's tested run, which the
# architectures, cross-packages and windows gates of Debian 12 read
# instead of building the same targets again: their jobs unpack them from
# the release job's artifacts.
release_builds() {
  echo "${RUN_DIR:?}/release/builds"
}

# Whether this gate reads the release gate's builds: on Debian 12, where
# the release is made and each gate that reads it needs the release gate.
made_by_release() {
  [[ $(debian_release) == debian-12 ]] || return 1
  if [[ ! -d $(release_builds) ]]; then
    echo "the release gate's builds are not in $(release_builds): the job needs the release's" >&2
    exit 1
  fi
}

# The release made twice, from two clones of HEAD at two paths, under
# umask 0022 and 0002, must be the same files, byte for byte, but for the
# signature, which holds the time it was made. Its sums and its signature,
# by a key made for the run, must verify, and the source tarball must
# configure, build and pass its tests where there is no git.
release_artifacts() {
  if [[ $(debian_release) != debian-12 ]]; then
    echo "the release is made on Debian 12 alone, not on $(debian_release)"
    return 1
  fi
  # What the release command says that it needs.
  local listed packages
  listed=$(packaging/release.sh --list-packages)
  mapfile -t packages <<<"$listed"
  install_missing "${packages[@]}"
  local root=$RUN_DIR/release
  local first=$root/first second=$root/second-at-a-longer-path
  mkdir -p "$root"
  export GNUPGHOME=$root/gnupg
  mkdir -m 0700 "$GNUPGHOME"
  gpg --batch --passphrase '' --quick-gen-key 'mean_report CI <ci@invalid>' default default never \
    2> "$root/gpg.log" || { cat "$root/gpg.log"; return 1; }
  local key
  key=$(gpg --batch --with-colons --list-secret-keys 'mean_report CI <ci@invalid>' | awk -F: '$1 == "fpr" { print $10; exit }')
  # The commit under test lists no key of the run's: the release command
  # refuses to sign with it.
  local refusal status=0
  refusal=$(bash packaging/release.sh --sign "$key" "$root/refused" 2>&1) || status=$?
  if ((status == 0)) || [[ $refusal != *"is not one that packaging/release-keys.txt lists"* ]]; then
    echo "$refusal"
    echo "packaging/release.sh signed with a key that packaging/release-keys.txt does not list"
    return 1
  fi
  echo "refused, as it must: $refusal"
  # The work runs apart, in the background, so that its every failure ends
  # it (errexit holds there) and the key is still thrown away after.
  release_twice "$first" "$second" "$key" &
  local status=0
  wait $! || status=$?
  gpgconf --kill gpg-agent
  rm -rf "$GNUPGHOME"
  unset GNUPGHOME
  ((status == 0)) || return 1
  source_tarball_without_git "$first/release/mean_report-$VERSION.tar.gz" "$root/no-git"
  # The first run's clone, its release and its build trees, for the jobs
  # that check them, which unpack them at these same paths.
  mkdir -p "$ARTIFACTS"
  tar --create --file "$ARTIFACTS/release.tar" --directory "$RUN_DIR" release/first release/builds
  echo "for the jobs that read the release: $(du -h "$ARTIFACTS/release.tar" | cut -f1) in ci-artifacts/release.tar"
}

# Makes the release in $1 and $2, signed with the key $3, and compares
# them, both of a commit on HEAD that lists the key in
# packaging/release-keys.txt. The first, from a clone of it, builds and tests each target and
# keeps its trees for the gates that read them. The second runs in its own
# source tarball, made from a second clone under umask 0002 and unpacked,
# which has no .ci/, with no git on PATH: so the release needs nothing of
# the CI's or of git's. It leaves the tests out, as its bytes must be the
# first's, which shows that it ships what the first tested.
release_twice() {
  local first=$1 second=$2 key=$3 signed=${1%/*}/signed
  # The commit under test, with the run's key among the keys that may sign,
  # as a maintainer's commit lists a real one: both releases are of it.
  git clone --quiet . "$signed"
  echo "$key" >> "$signed/packaging/release-keys.txt"
  git -C "$signed" -c user.name='mean_report CI' -c user.email=ci@invalid \
    commit --quiet --all --message "The run's key may sign the release"
  # The second's source tree first, so that one with .ci/ fails before any
  # build.
  git clone --quiet "$signed" "$second/source"
  local tarball=$second/tarball/mean_report-$VERSION.tar.gz tree=$second/mean_report-$VERSION
  (
    umask 0002
    "$second/source/packaging/source-tarball.sh" "$second/tarball" > /dev/null
    tar --extract --gzip --file "$tarball" --directory "$second"
  )
  if [[ -e $tree/.ci ]]; then
    echo "$tree, unpacked from the source tarball, has .ci/"
    return 1
  fi
  git clone --quiet "$signed" "$first/source"
  (
    umask 0022
    bash "$first/source/packaging/release.sh" --sign "$key" --builds "$(release_builds)" "$first/release"
  ) > "$first/release.log" 2>&1 || { tail -n 80 "$first/release.log"; return 1; }
  show_release_log "$first/release.log"
  local no_git
  no_git=$(path_without_git "$second/bin")
  (
    umask 0002
    PATH=$no_git bash "$tree/packaging/release.sh" --sign "$key" --untested --source-tarball "$tarball" \
      "$second/release"
  ) > "$second/release.log" 2>&1 || { tail -n 80 "$second/release.log"; return 1; }
  show_release_log "$second/release.log"
  same_release "$first/release" "$second/release"
  (cd "$first/release" && sha256sum --strict -c SHA256SUMS)
  sums_cover_release "$first/release"
  downloads_page_lists_release "$first/release"
  gpg --batch --verify "$first/release/SHA256SUMS.asc" "$first/release/SHA256SUMS"
  verify_as_downloads_page_says "$first/release" "$key"
}

# Shows the end of the release's log $1, from its list of the files made.
show_release_log() {
  tail -n "+$(grep -n '^The release of' "$1" | cut -d: -f1)" "$1"
}

# Verifies the release $1 as docs/downloads.md tells a user to, in the folder of
# the files, with a keyring that holds nothing but the key the release
# ships: its signature, whose key's fingerprint must be $2, the run's,
# and then the sums.
verify_as_downloads_page_says() {
  local page=$PWD/docs/downloads.md output said
  (
    cd "$1" || exit 1
    GNUPGHOME=$(mktemp -d)
    export GNUPGHOME
    trap 'rm -rf "$GNUPGHOME"' EXIT
    run_as_shown_in "$page" 'gpg --import mean_report-signing-key.asc'
    output=$(run_as_shown_in "$page" 'gpg --verify SHA256SUMS.asc SHA256SUMS' 2>&1)
    printf '%s\n' "$output"
    said=$(sed -n 's/^Primary key fingerprint: //p' <<<"$output" | tr -d ' ')
    if [[ $said != "$2" ]]; then
      echo "gpg names the primary key '$said', not the release's $2"
      exit 1
    fi
    run_as_shown_in "$page" 'sha256sum -c --ignore-missing SHA256SUMS'
    echo "verified as docs/downloads.md says, with the key the release ships alone: $2"
  )
}

# The folders $1 and $2 hold the same files, byte for byte, but for the
# signature; each one that differs is named.
same_release() {
  local names_first names_second file differ=()
  names_first=$(cd "$1" && find . -type f ! -name SHA256SUMS.asc -printf '%P\n' | sort)
  names_second=$(cd "$2" && find . -type f ! -name SHA256SUMS.asc -printf '%P\n' | sort)
  if [[ $names_first != "$names_second" ]]; then
    echo "the two releases have different files (< $1, > $2):"
    diff <(echo "$names_first") <(echo "$names_second") || true
    return 1
  fi
  local files
  mapfile -t files <<<"$names_first"
  for file in "${files[@]}"; do
    cmp --quiet "$1/$file" "$2/$file" || differ+=("$file")
  done
  if ((${#differ[@]} > 0)); then
    echo "the two releases differ in: ${differ[*]}"
    for file in "${differ[@]}"; do
      cmp "$1/$file" "$2/$file" || true
    done
    return 1
  fi
  echo "the two releases are the same, byte for byte: $(wc -l <<<"$names_first") files"
}

# SHA256SUMS in the release $1 names every other file of it but the
# signature, sorted by name.
sums_cover_release() {
  local listed present
  listed=$(awk '{ print $2 }' "$1/SHA256SUMS")
  present=$(cd "$1" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc -printf '%f\n' |
              LC_ALL=C sort)
  if [[ $listed != "$present" ]]; then
    echo "$1/SHA256SUMS does not list the release's other files, sorted by name (< listed, > present):"
    diff <(echo "$listed") <(echo "$present") || true
    return 1
  fi
}

# The table of downloads of docs/downloads.md names the architectures of the Debian
# packages in the release $1, the release architectures of Debian 12 and
# then its ports, as cmake/toolchains/releases.txt has them; the static
# archives are of the same but refusing_static, of packaging/targets.sh,
# as the README's test target_lists checks that the page says.
downloads_page_lists_release() {
  local arch kind rows debs=() statics=() archs=() ports=()
  rows=$(target_rows)
  for arch in amd64 $(awk '{ print $1 }' <<<"$rows"); do
    [[ -f $1/mean-report_${VERSION}_$arch.deb ]] || continue
    debs+=("$arch")
    [[ -f $1/mean_report-$VERSION-$arch-linux.tar.gz ]] && statics+=("$arch")
    kind=$(awk -v a="$arch" '$1 == a { print $2 }' <<<"$rows")
    if [[ $kind == port ]]; then ports+=("$arch"); else archs+=("$arch"); fi
  done
  local expected
  expected="for $(spoken_list "${archs[@]}"), and the ports $(spoken_list "${ports[@]}") |"
  if ! grep -F -- "$expected" docs/downloads.md > /dev/null; then
    echo "docs/downloads.md: the Debian packages' row of the downloads does not say: $expected"
    return 1
  fi
  local static_expected=()
  for arch in "${debs[@]}"; do
    refuses_static "$arch" || static_expected+=("$arch")
  done
  if [[ ${statics[*]} != "${static_expected[*]}" ]]; then
    echo "the release has static archives of ${statics[*]}, not of ${static_expected[*]}: each package's architecture but those whose static link configure refuses"
    return 1
  fi
  # And every file of the release, with its version and architecture as
  # the table writes them.
  local file pattern missing=()
  for file in "$1"/*; do
    pattern=${file##*/}
    pattern=${pattern//$VERSION/<version>}
    [[ ! $pattern =~ ^(mean-report_<version>_)[a-z0-9]+(\.deb)$ ]] ||
      pattern=${BASH_REMATCH[1]}'<architecture>'${BASH_REMATCH[2]}
    [[ ! $pattern =~ ^(mean_report-<version>-)[a-z0-9]+(-linux\.tar\.gz)$ ]] ||
      pattern=${BASH_REMATCH[1]}'<architecture>'${BASH_REMATCH[2]}
    grep -qF -- "\`$pattern\`" docs/downloads.md || missing+=("$pattern")
  done
  if ((${#missing[@]} > 0)); then
    echo "docs/downloads.md's downloads do not name ${missing[*]}"
    return 1
  fi
  echo "docs/downloads.md names the architectures of the release's packages and archives, and every file of it"
}

# The words $@ as a list in prose: "a", "a and b", "a, b and c".
spoken_list() {
  if (($# == 1)); then
    echo "$1"
  else
    local IFS=,
    local most="${*:1:$#-1}"
    echo "${most//,/, } and ${!#}"
  fi
}

# Configures, builds and tests the source tarball $1 unpacked in $2, with a
# PATH on which there is every command of this one but git
# (path_without_git), so that a command of the build that runs git from
# PATH fails here. The tests of configure, which configure fresh trees of
# the same source and read nothing of this build, are the readme gate's.
source_tarball_without_git() {
  local tarball=$1 root=$2 bin
  bin=$(path_without_git "$root/bin")
  tar --extract --gzip --file "$tarball" --directory "$root"
  local source_dir=$root/mean_report-$VERSION
  PATH=$bin cmake -S "$source_dir" -B "$root/build" -DMEAN_REPORT_CONFIGURE_TESTS=OFF \
    > "$root/configure.log" 2>&1 ||
    { cat "$root/configure.log"; return 1; }
  PATH=$bin cmake --build "$root/build" > "$root/build.log" 2>&1 || { tail -n 40 "$root/build.log"; return 1; }
  PATH=$bin quiet_ctest "$root/build"
  echo "$(basename "$tarball"): configured, built and tested with no git on PATH"
}
