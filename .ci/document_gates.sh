# shellcheck shell=bash
# The gates that follow the user's documents on a fresh machine, the job's
# container, as a user would; sourced by .ci/gate.

# Writes each shell block (```sh) of the section headed "## $2" of the
# Markdown file $1 to a file of its own in the folder $3, numbered in their
# order from 1; fails where the section has none.
write_shell_blocks() {
  awk -v heading="## $2" -v folder="$3" '
    /^## / { inside = ($0 == heading) }
    inside && /^```sh$/ { count++; file = folder "/" count ".sh"; printf "" > file; next }
    inside && file != "" && /^```$/ { close(file); file = ""; next }
    inside && file != "" { print >> file }
    END { exit count == 0 }
  ' "$1" || { echo "$1 has no shell block in its section $2"; return 1; }
}

# Run as the user, from a file of its own: runs the blocks 1.sh, 2.sh, ...
# of the folder $1 in this one shell, in order, as they are printed, each with its
# output in N.out and N.err there, and "y" for apt-get's questions on its
# standard input; after each, the check that fits what it did. $2 is the
# file of the report's expected bytes, $3 the document's name, and $4, if
# given, the file of the fingerprints of the keys that may sign a release.
# Where the ctest of the block $1, whose output is $2, skipped tests, each
# is a row of the flag table for another compiler, which says so: every
# tool that the README names is installed, so nothing else may be skipped.
only_other_compilers_skipped() {
  local tree log name skipped
  [[ $1 =~ --test-dir\ ([^ ]+) ]] || { echo "the block '$1' names no --test-dir"; return 1; }
  tree=${BASH_REMATCH[1]}
  log=$tree/Testing/Temporary/LastTest.log
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \([A-Za-z0-9_.]*\) (Skipped)$/\1/p' "$2")
  for name in $skipped; do
    if ! grep -qF -- "SKIPPED: $name: a case for " "$log"; then
      echo "ctest skipped $name, which is no case for another compiler ($log)"
      return 1
    fi
  done
}

follow_blocks() {
  local folder=$1 report=$2 document=$3 keys=${4:-} index=1 block out
  yes y | head -n 100 > "$folder/answers"
  while [[ -f $folder/$index.sh ]]; do
    block=$(< "$folder/$index.sh")
    out=$folder/$index.out
    printf "+ %s\n" "$block"
    eval "$block" < "$folder/answers" > "$out" 2> "$folder/$index.err" ||
      { cat "$out" "$folder/$index.err"; echo "$document: block $index failed as printed"; exit 1; }
    case $block in
      mean_report)
        cmp "$out" "$report" || { echo "$document: block $index did not print the report"; exit 1; } ;;
      */mean_report)
        tail -c "$(wc -c < "$report")" "$out" | cmp - "$report" ||
          { echo "$document: block $index did not end with the report"; exit 1; } ;;
      *"ctest "*)
        if ! grep -q "^100% tests passed" "$out" || grep -q "Not Run" "$out"; then
          cat "$out"
          echo "$document: block $index did not run and pass every test"
          exit 1
        fi
        only_other_compilers_skipped "$block" "$out" || exit 1 ;;
      "man "*)
        grep -q mean_report "$out" || { echo "$document: block $index showed no manual page"; exit 1; } ;;
      "gpg --verify "*)
        if ! grep -q "^gpg: Good signature from" "$folder/$index.err" ||
           ! grep -q "is not certified with a trusted signature" "$folder/$index.err"; then
          cat "$folder/$index.err"
          echo "$document: block $index did not say what the page says that gpg says"
          exit 1
        fi ;;
      *"--show-keys"*)
        if [[ -z $keys ]] || ! grep -qxF -- "$(< "$out")" "$keys"; then
          echo "$document: block $index printed $(< "$out"), which the keys that may sign do not list"
          exit 1
        fi ;;
      "sha256sum -c "*)
        if ! grep -q ": OK$" "$out" || grep -qv ": OK$" "$out"; then
          cat "$out"
          echo "$document: block $index did not say that each file is OK"
          exit 1
        fi ;;
      *"apt-get remove "*)
        # Not the path that the shell kept when the program last ran.
        hash -r
        ! command -v mean_report > /dev/null ||
          { echo "$document: block $index left mean_report installed"; exit 1; } ;;
    esac
    index=$((index + 1))
  done
  echo "$document: the $((index - 1)) blocks ran as printed"
}

# The tarball that the source-tarball job left in ARTIFACTS: the release's
# source tarball of HEAD, made on Debian 12, as a user downloads it.
artifact_tarball() {
  local tarballs
  tarballs=("$ARTIFACTS"/mean_report-*.tar.gz)
  if ((${#tarballs[@]} != 1)) || [[ ! -f ${tarballs[0]} ]]; then
    echo "$ARTIFACTS holds no one source tarball, which the source-tarball job leaves: ${tarballs[*]}" >&2
    return 1
  fi
  echo "${tarballs[0]}"
}

# The gate of the source-tarball job: the release's source tarball of
# HEAD, in ARTIFACTS, for the jobs that follow the documents on a fresh
# machine, which has no git to make it.
source_tarball_artifact() {
  packaging/source-tarball.sh "$ARTIFACTS"
}

# Makes on this fresh machine, as root, the ordinary user "user", who has
# sudo, as a user of Debian's installer has, with the files $@ alone in
# that user's home.
make_sudo_user() {
  # useradd, which passwd brings, makes the user; a minimal Debian 13 or
  # testing system has it no more.
  install_missing sudo passwd
  useradd --create-home --shell /bin/bash user
  echo "user ALL=(ALL) NOPASSWD: ALL" > /etc/sudoers.d/user
  # apt asks nothing where the front end is noninteractive, where a user
  # at a terminal would answer its questions.
  echo 'Defaults env_keep += "DEBIAN_FRONTEND"' >> /etc/sudoers.d/user
  echo "export DEBIAN_FRONTEND=noninteractive" >> /home/user/.profile
  # A machine knows its own name, or sudo says that it cannot find it.
  grep -q "[[:space:]]$(hostname)\$" /etc/hosts || echo "127.0.1.1 $(hostname)" >> /etc/hosts
  cp "$@" /home/user/
  chown -R user: /home/user
}

# Writes the blocks of the section $2 of the document $1 to the folder
# ~/.blocks/$3 of the user "user", with what the user runs them with.
write_user_blocks() {
  local blocks=/home/user/.blocks/$3
  mkdir -p "$blocks"
  write_shell_blocks "$1" "$2" "$blocks"
  cp tests/expected_report.txt /home/user/.blocks/report
  { declare -f follow_blocks only_other_compilers_skipped; echo 'follow_blocks "$@"'; } > /home/user/.blocks/follow
  chown -R user: /home/user/.blocks
}

# Runs the blocks of ~/.blocks/$2, from the document $3, as the user
# "user", in a login shell that starts in the folder $1 of that user's
# home; $4, if given, is the file of the keys that may sign a release.
follow_user_blocks() {
  su --login user --command \
    "cd $1 && bash -uo pipefail ~/.blocks/follow ~/.blocks/$2 ~/.blocks/report $3 ${4:-}"
}

# The README's build and install, then INSTALL.md's Debian package, each
# followed as printed, by an ordinary user with sudo, from the folder
# that holds the source tarball of HEAD, one after the other: so INSTALL.md
# is seen to work where the README has been followed.
as_printed() {
  local tarball
  tarball=$(artifact_tarball)
  make_sudo_user "$tarball"
  write_user_blocks README.md "Build and install" readme
  follow_user_blocks . readme README.md
  write_user_blocks INSTALL.md "The Debian package" debian-package
  follow_user_blocks . debian-package INSTALL.md
}

# What the user's home holds, every entry's type and path, but for the
# tree unpacked from the tarball and the blocks.
home_contents() {
  (cd /home/user && find . -path './mean_report-*' -prune -o -path ./.blocks -prune -o -printf '%y %p\n' | sort)
}

# The README's build, then INSTALL.md's install to a prefix, the program
# run from there, and its removal, as printed, by an ordinary user with
# sudo, in the tree unpacked from the source tarball of HEAD: the removal
# must leave the user's home as it was before the install, with every
# folder that the install made gone too.
prefix_install() {
  local tarball blocks=/home/user/.blocks/readme-build index=1
  tarball=$(artifact_tarball)
  make_sudo_user "$tarball"
  # The README's blocks up to its build, which the install needs.
  write_user_blocks README.md "Build and install" readme-build
  while [[ -f $blocks/$index.sh ]] && ! grep -qF './build/mean_report' "$blocks/$index.sh"; do
    index=$((index + 1))
  done
  if [[ ! -f $blocks/$index.sh ]]; then
    echo "README.md's Build and install has no block that builds and runs ./build/mean_report"
    return 1
  fi
  for ((index++; ; index++)); do
    [[ -f $blocks/$index.sh ]] || break
    rm "$blocks/$index.sh"
  done
  follow_user_blocks . readme-build README.md
  local before after path_before path_after last
  before=$(home_contents)
  path_before=$(su --login user --command 'printenv PATH')
  # INSTALL.md's blocks, the removal, its last, apart: between them, a
  # login finds the program by name, as the page says, where the shell that
  # ran the install, whose PATH is that of an earlier login, does not.
  write_user_blocks INSTALL.md "Installing without a package" prefix
  last=$(find /home/user/.blocks/prefix -name '*.sh' | wc -l)
  mkdir /home/user/.blocks/prefix-removal
  mv "/home/user/.blocks/prefix/$last.sh" /home/user/.blocks/prefix-removal/1.sh
  chown -R user: /home/user/.blocks/prefix-removal
  follow_user_blocks 'mean_report-*/' prefix INSTALL.md
  path_after=$(su --login user --command 'printenv PATH')
  if [[ :$path_before: == *:/home/user/.local/bin:* || :$path_after: != *:/home/user/.local/bin:* ]]; then
    echo "a login's PATH was '$path_before' before the install and '$path_after' after it:"
    echo "INSTALL.md says that ~/.local/bin joins it at the next login"
    return 1
  fi
  echo "/home/user/.local/bin joined PATH at the login after the install, not before: $path_after"
  follow_user_blocks 'mean_report-*/' prefix-removal INSTALL.md
  after=$(home_contents)
  if [[ $after != "$before" ]]; then
    diff <(echo "$before") <(echo "$after") || :
    echo "INSTALL.md's removal left the user's home other than it was before the install"
    return 1
  fi
  echo "INSTALL.md's install to a prefix ran, and its removal left the home as it was"
}

# docs/downloads.md followed as printed, by an ordinary user with sudo on a
# fresh machine, which has no gpg until the page installs it, in a folder
# that holds the release's files alone, as the release job made them:
# their signature and sums verified, the key's fingerprint found in the
# list of the keys that may sign, which the release job's commit has, the
# package installed, run and removed, and the static archive unpacked and
# run. sha256sum must fail, as the page says, where the folder holds none
# of the files.
downloads() {
  local release=$RUN_DIR/release/first keys
  if [[ ! -f $ARTIFACTS/release.tar ]]; then
    echo "$ARTIFACTS holds no release.tar, which the release job leaves"
    return 1
  fi
  tar --extract --file "$ARTIFACTS/release.tar" --directory "$RUN_DIR" release/first/release \
    release/first/source/packaging/release-keys.txt
  if command -v gpg > /dev/null; then
    echo "the machine has gpg before docs/downloads.md installs it"
    return 1
  fi
  make_sudo_user "$release"/release/*
  keys=/home/user/.blocks/release-keys.txt
  write_user_blocks docs/downloads.md "Verifying the files" verify
  cp "$release/source/packaging/release-keys.txt" "$keys"
  chown user: "$keys"
  follow_user_blocks . verify docs/downloads.md "$keys"
  write_user_blocks docs/downloads.md "Installing what you verified" install
  follow_user_blocks . install docs/downloads.md
  local said status=0
  said=$(su --login user --command 'mkdir empty && cd empty && cp ../SHA256SUMS . && sha256sum -c --ignore-missing SHA256SUMS' 2>&1) ||
    status=$?
  if ((status != 1)) || [[ $said != *"no file was verified"* ]]; then
    echo "$said"
    echo "sha256sum -c --ignore-missing in a folder with none of the files did not fail saying no file was verified"
    return 1
  fi
  echo "docs/downloads.md ran as printed; with none of the files, sha256sum says: $said"
}

