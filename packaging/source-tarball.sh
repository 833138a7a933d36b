#!/usr/bin/env bash
# usage: packaging/source-tarball.sh OUTDIR
#
# Writes OUTDIR/mean_report-<version>.tar.gz, the release's source tarball,
# and prints its path: the commit at HEAD, under mean_report-<version>/,
# less what .gitattributes marks export-ignore. <version> is that of the
# newest entry of HEAD's CHANGELOG. The tarball is the same byte for byte
# on every run of the same commit, whoever makes it, wherever and under
# whatever umask:
# - every file's time is the committer time of HEAD, which git archive
#   gives the files of a commit (of a bare tree it would give the time of
#   the run), and the pax header names the commit;
# - the owner is root, the modes are git's (0644 and 0755, directories
#   0755 with tar.umask 0022), whatever the user's umask or git config;
# - the attributes are those of the commit's .gitattributes alone, not of
#   the user's or the system's attribute files, and a checkout whose own
#   (.git/info/attributes) has any is refused; line ends are the commit's,
#   whatever core.autocrlf and core.eol say;
# - gzip -n leaves the name and time of the run out of its header.
set -euo pipefail
# A command substitution stops at its first failing command too.
shopt -s inherit_errexit

if (($# != 1)); then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
mkdir -p "$1"
outdir=$(cd "$1" && pwd)
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The version of HEAD's CHANGELOG, which the checkout's may not be, as the
# build's one reader of it reads it.
head_changelog=$(mktemp)
git show HEAD:CHANGELOG > "$head_changelog"
if ! version=$(cmake -DCHANGELOG="$head_changelog" -P cmake/changelog_version.cmake); then
  rm -f "$head_changelog"
  echo "$0: HEAD's CHANGELOG names no version" >&2
  exit 1
fi
rm -f "$head_changelog"
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "$0: the checkout has uncommitted changes, which the tarball of HEAD leaves out" >&2
fi

name=mean_report-$version
tarball=$outdir/$name.tar.gz
partial=$(mktemp "$outdir/.$name.tar.gz.XXXXXX")
trap 'rm -f "$partial"' EXIT
# The checkout's own attributes file would change what git archive leaves
# out or how it writes line ends, as the user's core.autocrlf and core.eol
# would.
info_attributes=$(git rev-parse --git-path info/attributes)
if [[ -s $info_attributes ]]; then
  echo "$0: $info_attributes gives attributes that the commit does not, which would change the tarball" >&2
  exit 1
fi
GIT_ATTR_NOSYSTEM=1 git -c core.attributesFile=/dev/null -c core.autocrlf=false -c core.eol=lf \
  -c tar.umask=0022 archive --format=tar --prefix="$name/" HEAD | gzip -9n > "$partial"
# mktemp makes the file 0600; the tarball is as readable as any file made
# under the user's umask.
chmod "$(printf '%o' $((0666 & ~$(umask))))" "$partial"
mv "$partial" "$tarball"
trap - EXIT
echo "${1%/}/$name.tar.gz"
