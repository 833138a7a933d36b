# shellcheck shell=bash
# The gate that checks the GitLab CI file, .gitlab-ci.yml, with a real
# client of it, against the gates and docs/ci.md; sourced by .ci/gate.

# Checks .gitlab-ci.yml with gitlab-ci-local 4.52.2, the last that runs on
# Debian 12's Node.js 18, installed from npm in the run's folder:
# - its schema must validate, and its jobs must be those of .ci/run --list;
# - each job runs in the image of the release that its name ends with, on
#   the privileged runner, and its one script line is bash .ci/gate GATE...,
#   of gates that .ci/gate --list gives for that release;
# - each gate runs once on each of its releases;
# - docs/ci.md's table of the gates gives, for each gate and release, the
#   job that runs it.
# gitlab-ci-local runs in a copy of the file in the run's folder, with a
# HOME there, so that its state and the variables of a contributor's own
# HOME stay out of it.
pipeline() {
  local root=$RUN_DIR/pipeline version=4.52.2
  # NodeSource's nodejs, which has npm in it, conflicts with Debian's npm.
  if ! command -v npm > /dev/null; then
    install_missing npm
  fi
  mkdir -p "$root/copy" "$root/home"
  npm install --prefix "$root/tool" --cache "$root/npm-cache" --ignore-scripts --no-audit --no-fund \
    "gitlab-ci-local@$version" > "$root/npm.log" 2>&1 ||
    { cat "$root/npm.log"; echo "npm could not install gitlab-ci-local $version"; return 1; }
  local client=$root/tool/node_modules/.bin/gitlab-ci-local
  echo "gitlab-ci-local $("$client" --version) on Node.js $(node --version)"
  cp .gitlab-ci.yml "$root/copy/"
  (cd "$root/copy" && git init --quiet && git add .gitlab-ci.yml)
  local list=$root/list.txt said=$root/list.log
  (cd "$root/copy" && "$client" --home "$root/home" --list) > "$list" 2> "$said" ||
    { cat "$said" "$list"; echo "gitlab-ci-local --list failed"; return 1; }
  if ! grep -q 'json schema validated' "$said"; then
    cat "$said"
    echo "gitlab-ci-local --list did not say that .gitlab-ci.yml's schema validated"
    return 1
  fi
  local listed names
  listed=$(bash .ci/run --list)
  # The first word of each row of the table under its heading line.
  names=$(sed -n '/^name  *description  *stage /,$p' "$list" | sed '1d; s/ .*//')
  if ! diff -u --label 'gitlab-ci-local --list' --label '.ci/run --list' <(sort <<<"$names") <(sort <<<"$listed"); then
    cat "$list"
    echo ".gitlab-ci.yml's jobs, as gitlab-ci-local lists them, are not those that .ci/run --list reads"
    return 1
  fi
  # Each job as gitlab-ci-local expands it, with its extends, read with the
  # YAML parser that gitlab-ci-local brings.
  local preview
  preview=$(cd "$root/copy" && "$client" --home "$root/home" --preview 2> /dev/null) ||
    { echo "gitlab-ci-local --preview failed"; return 1; }
  local gates table
  gates=$(bash .ci/gate --list)
  table=$(sed -n '/^| gate | what it checks | Debian 12 | Debian 13 | Debian testing |$/,/^$/p' docs/ci.md)
  NODE_PATH=$root/tool/node_modules node .ci/pipeline_check.js "$listed" "$gates" "$table" <<<"$preview"
}
