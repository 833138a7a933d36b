// The pipeline gate's check of .gitlab-ci.yml, as gitlab-ci-local expands it
// (its --preview, on standard input), against .ci/gate --list and the table
// of gates of docs/ci.md. Arguments: the jobs (.ci/run --list), the gates
// with their releases (.ci/gate --list), and that table.
const fs = require("fs");
const doc = require("js-yaml").load(fs.readFileSync(0, "utf8"));
const [jobsText, gatesText, tableText] = process.argv.slice(2);
const releases = ["12", "13", "testing"];
const headings = new Map();
const gates = new Map(gatesText.trim().split("\n").map((line) => {
  const [name, on, ...heading] = line.split(" ");
  headings.set(name, heading.join(" "));
  return [name, on === "all" ? releases : on.split(",")];
}));
const faults = [];
const runs = new Map();
for (const job of jobsText.trim().split("\n")) {
  const definition = doc[job];
  const release = job.slice(job.lastIndexOf("-") + 1);
  if (!releases.includes(release)) { faults.push(`${job}: its name does not end with a release`); continue; }
  const image = definition.image && (definition.image.name || definition.image);
  if (image !== `debian:${release}`) faults.push(`${job}: the image is ${image}, not debian:${release}`);
  if (!(definition.tags || []).includes("privileged")) faults.push(`${job}: not tagged privileged`);
  if ((definition.variables || {}).THROWAWAY_MACHINE !== "yes") faults.push(`${job}: THROWAWAY_MACHINE is not yes`);
  if (!definition.retry || !definition.timeout) faults.push(`${job}: no retry or no timeout`);
  const script = definition.script || [];
  const words = script.length === 1 ? script[0].split(" ") : [];
  if (words[0] !== "bash" || words[1] !== ".ci/gate" || words.length < 3) {
    faults.push(`${job}: the script is not one line bash .ci/gate GATE...: ${JSON.stringify(script)}`);
    continue;
  }
  for (const gate of words.slice(2)) {
    if (!gates.has(gate)) faults.push(`${job}: runs ${gate}, which .ci/gate --list does not give`);
    else if (!gates.get(gate).includes(release)) faults.push(`${job}: runs ${gate}, which is not for Debian ${release}`);
    const key = `${gate} ${release}`;
    if (runs.has(key)) faults.push(`${gate} runs on Debian ${release} in ${runs.get(key)} and ${job}`);
    runs.set(key, job);
  }
}
for (const [gate, on] of gates) {
  for (const release of on) {
    if (!runs.has(`${gate} ${release}`)) faults.push(`no job runs ${gate} on Debian ${release}`);
  }
}
// docs/ci.md: a row for each gate, in the order of .ci/gate --list, with
// what it checks and the job of each release, or "-" where it does not run
// there.
const rows = tableText.trim().split("\n").slice(2).map((row) => row.split("|").slice(1, -1).map((cell) => cell.trim()));
const expected = [...gates.keys()].map((gate) => [gate, headings.get(gate), ...releases.map((release) => runs.get(`${gate} ${release}`) || "-")]);
const shown = rows.map((cells) => cells.map((cell, column) => column === 1 ? cell : cell.replace(/`/g, "")));
if (JSON.stringify(shown) !== JSON.stringify(expected)) {
  faults.push("docs/ci.md: the table of gates is not the one of the pipeline, which is:\n" +
    expected.map((cells) => "| " + cells.map((cell, column) => cell === "-" || column === 1 ? cell : "`" + cell + "`").join(" | ") + " |").join("\n"));
}
if (faults.length > 0) {
  console.log(faults.join("\n"));
  process.exit(1);
}
console.log(`.gitlab-ci.yml: ${jobsText.trim().split("\n").length} jobs, each bash .ci/gate in its release image; every gate on each of its releases once, as docs/ci.md gives them`);
