# shellcheck shell=bash
# The checks of a Windows build: its program's PE headers, its report
# under Wine and its zip, and the Wine prefix that the runs need. Sourced
# from the top of the source tree.

# The DLLs of Windows itself, as an extended regular expression: KERNEL32,
# ADVAPI32 (for the stack protector's random value) and the C runtime.
windows_system_dlls='(KERNEL32|ADVAPI32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll'

# Checks the Windows program $1, built for $2 (AMD64 or x86), unstripped:
# it imports no DLL but those of the system, is loaded at a random address
# (with relocations to move it, and above 4 GiB too where it is 64-bit),
# keeps its data non-executable, and calls the stack protector. No
# fortified call is looked for: MinGW-w64's are checks inlined into the
# caller, which call __chk_fail only where the size is not known when
# compiling, and built with Debian 12's MinGW-w64 the program has none.
check_pe() {
  local program=$1 processor=$2 headers symbols missing=()
  headers=$(x86_64-w64-mingw32-objdump -p "$program") &&
    symbols=$(x86_64-w64-mingw32-objdump -t "$program") || return 1
  local imports dll foreign=()
  imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u | tr '\n' ' ')
  for dll in $imports; do
    grep -q -i -E -x "$windows_system_dlls" <<<"$dll" || foreign+=("$dll")
  done
  if ((${#foreign[@]} > 0)); then
    echo "$program imports DLLs that Windows does not have: ${foreign[*]}"
    return 1
  fi
  local characteristic
  local wanted=(DYNAMIC_BASE NX_COMPAT)
  [[ $processor == AMD64 ]] && wanted+=(HIGH_ENTROPY_VA)
  for characteristic in "${wanted[@]}"; do
    grep -qx "[[:space:]]*$characteristic" <<<"$headers" || missing+=("$characteristic")
  done
  # The data directory's entry for the relocations, of a size above 0.
  grep -Eq '^Entry 5 [0-9a-f]+ [0-9a-f]*[1-9a-f][0-9a-f]* Base Relocation Directory' <<<"$headers" ||
    missing+=(relocations)
  grep -q '__stack_chk_fail' <<<"$symbols" || missing+=(__stack_chk_fail)
  if ((${#missing[@]} > 0)); then
    echo "$program lacks: ${missing[*]}"
    return 1
  fi
  echo "$program: imports $imports; ${wanted[*]}, relocations, __stack_chk_fail"
}

# Runs the Windows program $1 under Wine and checks its bytes: the report
# that the tests expect, tests/expected_report.txt, with each line feed
# made CR LF, and nothing on standard error.
expect_windows_report() {
  local out=$1.out err=$1.err
  env WINEDEBUG=-all wine "$1" > "$out" 2> "$err"
  sed 's/$/\r/' tests/expected_report.txt | cmp - "$out"
  [[ ! -s $err ]] || { cat "$err"; echo "$1 wrote to standard error"; return 1; }
}

# Checks the zip that cpack made in the Windows build tree $1: its files,
# its program, stripped, which must print the report, and its readme's CR
# LF line ends. Prints the zip's path.
check_windows_zip() {
  local dir=$1 zip name listing
  zip=$(cd "$dir" && ls "$PWD"/mean_report-*.zip)
  name=$(basename "$zip" .zip)
  listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
  local expected="$name/LICENSE.txt $name/README.txt $name/RUNTIME-LICENSES.txt $name/mean_report.exe "
  [[ $listing == "$expected" ]] || { echo "$zip holds $listing, not $expected" >&2; return 1; }
  rm -rf "$dir/unpacked" && mkdir "$dir/unpacked"
  (cd "$dir/unpacked" && cmake -E tar xf "$zip")
  local packed_symbols
  packed_symbols=$(x86_64-w64-mingw32-objdump -t "$dir/unpacked/$name/mean_report.exe")
  if grep -q '__stack_chk_fail' <<<"$packed_symbols"; then
    echo "the zip's mean_report.exe is not stripped" >&2
    return 1
  fi
  expect_windows_report "$dir/unpacked/$name/mean_report.exe" >&2
  grep -q $'\r$' "$dir/unpacked/$name/README.txt" ||
    { echo "README.txt has no CR LF line ends" >&2; return 1; }
  echo "$zip"
}

# Runs the command $2... with a Wine prefix of its own in the folder $1,
# which it removes after. One Wine prefix, made once, and then one
# persistent server for every run. A server needs its prefix to exist, and
# the one that makes the prefix ends a moment after it; the persistent
# one's standard streams are not the caller's, or the first program's pipes
# would stay open as long as the server runs.
windows_runs() {
  local folder=$1
  shift
  export WINEPREFIX=$folder/wine XDG_RUNTIME_DIR=$folder/wine-runtime WINEDEBUG=-all
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  wineboot --init > "$folder/wineboot.log" 2>&1 || { cat "$folder/wineboot.log"; return 1; }
  wineserver --wait
  # In the foreground, where it would otherwise leave for a session of its
  # own, so that it stays this shell's child and its processor time is
  # counted; in a session of its own all the same, so that a Ctrl-C to the
  # terminal's process group does not end it before the Wine processes it
  # serves: the prefix's services leave that group, and only the server
  # ends them. A signal that stops the work ends them all with it; in CI,
  # the gate's PID namespace ends them in any case.
  setsid wineserver --persistent --foreground < /dev/null > /dev/null 2>&1 &
  trap 'wineserver --kill || :; exit 130' INT
  trap 'wineserver --kill || :; exit 143' TERM
  # The prefix's services (services.exe, winedevice.exe and the rest) start
  # with the first program and live as long as the server. Started by a
  # program whose output is a pipe, they would hold that pipe open, and
  # whatever reads it, as ctest reads a test program's listing of its
  # tests, would wait for them; wineboot starts them here, with streams of
  # their own.
  wineboot < /dev/null > "$folder/services.log" 2>&1 || { cat "$folder/services.log"; return 1; }
  # The work runs apart, in the background, so that its every failure ends
  # it (errexit holds there) and the server is still stopped after.
  "$@" &
  local status=0
  wait $! || status=$?
  # The server's own status says nothing of the work.
  wineserver --kill || true
  wait
  trap - INT TERM
  rm -rf --one-file-system "$WINEPREFIX" "$XDG_RUNTIME_DIR"
  return "$status"
}
