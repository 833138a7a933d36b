# The gate that follows the user's documents on a fresh system, as a user
# would; sourced by .ci/run.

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

# Run as the user in the system: runs the blocks 1.sh, 2.sh, ... of the
# folder $1 in this one shell, in order, as they are printed, each with its
# output in N.out and N.err there, and "y" for apt-get's questions on its
# standard input; after each, the check that fits what it did. $2 is the
# file of the report's expected bytes, and $3 the document's name.
follow_blocks='
  folder=$1 report=$2 document=$3 index=1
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
        if ! grep -q "^100% tests passed" "$out" || grep -qE "tests did not run|Not Run" "$out"; then
          cat "$out"
          echo "$document: block $index did not run and pass every test"
          exit 1
        fi ;;
      "man "*)
        grep -q mean_report "$out" || { echo "$document: block $index showed no manual page"; exit 1; } ;;
      *"apt-get remove "*)
        # Not the path that the shell kept when the program last ran.
        hash -r
        ! command -v mean_report > /dev/null ||
          { echo "$document: block $index left mean_report installed"; exit 1; } ;;
    esac
    index=$((index + 1))
  done
  echo "$document: the $((index - 1)) blocks ran as printed"
'

# Follows the section $2 of the document $1 in the fresh system $3 as its
# user "user", who has sudo, from that user's home, which holds the
# source tarball $4 alone.
follow_document() {
  local document=$1 section=$2 tree=$3 tarball=$4
  local home=$tree/home/user blocks=$tree/home/user/.blocks
  mkdir "$blocks"
  write_shell_blocks "$document" "$section" "$blocks"
  cp tests/expected_report.txt "$blocks/report"
  printf '%s\n' "$follow_blocks" > "$blocks/follow"
  cp "$tarball" "$home/"
  chown -R --reference="$home" "$home"
  in_system "$tree" su --login user --command \
    "bash -uo pipefail ~/.blocks/follow ~/.blocks ~/.blocks/report $document"
}

# The README's build and INSTALL.md's Debian package, each followed as
# printed, by an ordinary user with sudo, on a fresh minimal system of this
# release of its own, from the release's source tarball of HEAD alone.
as_printed() {
  local root=$RUN_DIR/as-printed tarball
  mkdir -p "$root"
  tarball=$(packaging/source-tarball.sh "$root")
  local first=$root/readme-system
  # useradd, which passwd brings, makes the user; a minimal Debian 13 or
  # testing system has it no more.
  make_system "$(debian_suite)" "$first" sudo passwd
  in_system "$first" bash -euo pipefail -c '
    rm -rf /root/source
    # A machine knows its own name, or sudo says that it cannot find it.
    echo "127.0.1.1 $(hostname)" >> /etc/hosts
    useradd --create-home --shell /bin/bash user
    echo "user ALL=(ALL) NOPASSWD: ALL" > /etc/sudoers.d/user
    # apt asks nothing where the front end is noninteractive, where a user
    # at a terminal would answer its questions.
    echo "Defaults env_keep += \"DEBIAN_FRONTEND\"" >> /etc/sudoers.d/user
    echo "export DEBIAN_FRONTEND=noninteractive" >> /home/user/.profile
  '
  local second=$root/install-system status=0
  cp -a "$first" "$second"
  follow_document README.md "Build and install" "$first" "$tarball" || status=$?
  remove_system "$first"
  if ((status == 0)); then
    follow_document INSTALL.md "The Debian package" "$second" "$tarball" || status=$?
  fi
  remove_system "$second"
  return "$status"
}
