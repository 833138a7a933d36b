# The gate that checks the GitLab CI file, .gitlab-ci.yml, with a real
# client of it; sourced by .ci/gate.

# Checks .gitlab-ci.yml, as the working tree has it, with gitlab-ci-local
# 4.52.2, the last that runs on Debian 12's Node.js 18, installed from npm
# in the run's folder: its schema must validate, its jobs must be those of
# .ci/run --jobs, in that order, and each job's one script line must be
# bash .ci/run JOB, in the image of JOB's release (debian:12 for
# debian-12). gitlab-ci-local runs in a copy of the file in the run's
# folder, with a HOME there, so that its state and the variables of a
# contributor's own HOME stay out of it.
pipeline() {
  local root=$RUN_DIR/pipeline version=4.52.2
  install_missing nodejs rsync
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
  local list=$root/list.txt said=$root/list.log
  (cd "$root/copy" && "$client" --home "$root/home" --list) > "$list" 2> "$said" ||
    { cat "$said" "$list"; echo "gitlab-ci-local --list failed"; return 1; }
  if ! grep -q 'json schema validated' "$said"; then
    cat "$said"
    echo "gitlab-ci-local --list did not say that .gitlab-ci.yml's schema validated"
    return 1
  fi
  local listed jobs names
  listed=$(bash .ci/run --jobs)
  mapfile -t jobs <<<"$listed"
  # The first word of each row of the table under its heading line.
  names=$(sed -n '/^name  *description  *stage /,$p' "$list" | sed '1d; s/ .*//')
  if ! diff -u --label .gitlab-ci.yml --label '.ci/run --jobs' <(echo "$names") <(echo "$listed"); then
    cat "$list"
    echo ".gitlab-ci.yml's jobs, as gitlab-ci-local lists them, are not .ci/run --jobs"
    return 1
  fi
  # Each job as gitlab-ci-local expands it, with its extends: name, image
  # and script, read with the YAML parser that gitlab-ci-local brings.
  local preview shown expected=
  preview=$(cd "$root/copy" && "$client" --home "$root/home" --preview 2> /dev/null) ||
    { echo "gitlab-ci-local --preview failed"; return 1; }
  shown=$(NODE_PATH=$root/tool/node_modules node -e '
    const doc = require("js-yaml").load(require("fs").readFileSync(0, "utf8"));
    for (const name of process.argv.slice(1)) {
      const image = doc[name].image;
      console.log([name, image && (image.name || image), JSON.stringify(doc[name].script)].join(" | "));
    }' "${jobs[@]}" <<<"$preview") || return 1
  local job
  for job in "${jobs[@]}"; do
    expected+="$job | $(job_image "$job") | [\"bash .ci/run $job\"]"$'\n'
  done
  if ! diff -u --label .gitlab-ci.yml --label expected <(echo "$shown") <(printf '%s' "$expected"); then
    echo ".gitlab-ci.yml: each job must be bash .ci/run JOB, its one script line, in its release's image"
    return 1
  fi
  echo ".gitlab-ci.yml: the schema validated, and the ${#jobs[@]} jobs of .ci/run --jobs, each bash .ci/run JOB in its release's image"
}
