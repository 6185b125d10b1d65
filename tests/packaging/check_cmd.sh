#!/usr/bin/env bash
# check_cmd.sh CHECK_CMD EXE POWERSHELL_DOUBLE PREFIX: runs the shipped check.cmd under wine,
# beside the shipped program in a folder whose path has a space, as the task runs it from
# C:\Program Files\, in a fresh scratch prefix PREFIX with a wine server of its own. The user's
# date and time formats are set to a language's own layout, which %DATE% and %TIME% follow. For
# each case the exit status, the report and the lines that the run added to
# C:\Halvecote\check.log: each starts with the moment of the run in ISO 8601 with the offset of
# the time zone the run had. Wine's powershell.exe prints nothing, so that moment comes from
# WMI; then POWERSHELL_DOUBLE (powershell_double_windows.c) takes its place, to see the command
# lines that check.cmd gives PowerShell, the moment taken from it, and the dump step's failure
# logged. The dump script itself does not run here.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 CHECK_CMD EXE POWERSHELL_DOUBLE PREFIX" >&2
  exit 2
fi
check_cmd=$1
exe=$2
powershell_double=$3
prefix=$(realpath -m "$4") # wine takes no relative prefix
here=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$(dirname "$here")

fail() {
  echo "check.cmd test: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all LC_ALL=C.UTF-8
server=no
cleanup() {
  if [ "$server" = yes ]; then
    bash "$here/wine_server.sh" stop "$prefix"
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

bash "$here/wine_server.sh" stop "$prefix"
rm -rf "$prefix"
mkdir -p "$prefix"
server=yes
bash "$here/wine_server.sh" start "$prefix" ||
  fail "wine did not start in $prefix: see $(dirname "$prefix")/wineboot.log"

program="$scratch/Program Files/halvecote-check"
mkdir -p "$program"
cp "$check_cmd" "$exe" "$program/"
windows_check_cmd="Z:${program//\//\\}\\check.cmd"
data=$prefix/drive_c/Halvecote

international='HKCU\Control Panel\International'
wine reg add "$international" /v sShortDate /t REG_SZ /d dd.MM.yyyy /f >/dev/null
wine reg add "$international" /v sTimeFormat /t REG_SZ /d HH.mm.ss /f >/dev/null
shown=$(wine cmd /c 'echo %DATE%' | tr -d '\r')
[[ $shown =~ ^[0-9]{2}\.[0-9]{2}\.[0-9]{4}$ ]] ||
  fail "the date format was not set: %DATE% is '$shown', not dd.MM.yyyy"

expected_report='Unknown Record: ProductLabel
                  Attribute Name             Desired Value              Actual Value
------ Non Compliant / Older Version ------
            ScannerEngineVersion              1.1.24090.11               1.1.24080.9
                  RealTimeShield                        On                       Off
                QuarantinedItems                        10                        12'
missing_definitions='halvecote-check: C:\Halvecote\Vantorel.cfg: No such file or directory'
missing_references='halvecote-check: C:\Halvecote\Brenmoor.cfg: No such file or directory'

# run_case NAME ZONE MISSING STATUS REPORT LOG [ARGUMENT [MOMENT]]: check.cmd run in the time
# zone ZONE on the examples without the files MISSING, with ARGUMENT if given, exits with
# STATUS, leaves the report REPORT and adds the lines LOG to the log, each after the moment: the
# moment MOMENT when given, else one of today in ZONE.
run_case() {
  local name=$1 zone=$2 missing=$3 want_status=$4 want_report=$5 want_log=$6
  local argument=${7:-} want_moment=${8:-}
  rm -rf "$data"
  mkdir -p "$data"
  cp "$source_dir/examples/Vantorel.cfg" "$source_dir/examples/Brenmoor.cfg" \
    "$source_dir/examples/Brenmoor.txt" "$data/"
  local file
  for file in $missing; do
    rm "$data/$file"
  done
  # A line of an earlier run, which the log keeps.
  printf 'earlier run\r\n' >"$data/check.log"

  local before after status=0
  before=$(TZ=$zone date +%F)
  local command=(wine cmd /c "$windows_check_cmd")
  if [ -n "$argument" ]; then
    command+=("$argument")
  fi
  TZ=$zone "${command[@]}" >"$scratch/out" 2>&1 || status=$?
  after=$(TZ=$zone date +%F)
  [ "$status" = "$want_status" ] ||
    fail "$name: exit status $status, not $want_status: $(cat "$scratch/out")"
  local report
  report=$(tr -d '\r' <"$data/report.txt")
  [ "$report" = "$want_report" ] ||
    fail "$name: the report differs:$(diff <(echo "$want_report") <(echo "$report"))"
  [ ! -e "$data/check.err" ] || fail "$name: check.cmd left check.err behind"

  ! grep -qv $'\r$' "$data/check.log" || fail "$name: check.log has a line without CR LF"
  local lines want_lines
  mapfile -t lines < <(tr -d '\r' <"$data/check.log")
  [ "${lines[0]}" = "earlier run" ] || fail "$name: the log lost its earlier line"
  mapfile -t want_lines <<<"$want_log"
  [ "${#lines[@]}" -eq $((${#want_lines[@]} + 1)) ] ||
    fail "$name: the log has $((${#lines[@]} - 1)) new lines, not ${#want_lines[@]}:" \
      "$(printf '\n%s' "${lines[@]}")"
  local offset i line moment day
  offset=$(TZ=$zone date +%:z)
  for i in "${!want_lines[@]}"; do
    line=${lines[$((i + 1))]}
    moment=${line%% *}
    if [ -n "$want_moment" ]; then
      [ "$moment" = "$want_moment" ] || fail "$name: '$line' is not dated $want_moment"
    fi
    [[ $moment =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}([+-][0-9]{2}:[0-9]{2})$ ]] ||
      fail "$name: '$line' does not start with an ISO 8601 moment"
    if [ -z "$want_moment" ]; then
      [ "${BASH_REMATCH[1]}" = "$offset" ] ||
        fail "$name: '$line' has the offset ${BASH_REMATCH[1]}, not $offset of $zone"
      day=${moment%%T*}
      [ "$day" = "$before" ] || [ "$day" = "$after" ] ||
        fail "$name: '$line' is dated $day, not $before"
    fi
    [ "$moment" = "${lines[1]%% *}" ] || fail "$name: the lines of one run have two moments"
    [ "${line#* }" = "${want_lines[$i]}" ] ||
      fail "$name: log line '${line#* }', not '${want_lines[$i]}'"
  done
}

# Offsets ahead of UTC by a fraction of an hour, behind it, and none.
run_case "the examples" Asia/Kolkata "" 3 "$expected_report" \
  "exit status 3: 3 attributes not compliant, see report.txt"
run_case "no definitions" America/New_York Vantorel.cfg 66 \
  "Error Reading Vantorel.cfg
$missing_definitions" \
  "$missing_definitions
exit status 66: an input file could not be read, nothing checked: see report.txt"
# The engine row has no reference version to compare with.
run_case "no reference versions" UTC Brenmoor.cfg 2 \
  "Error Reading Brenmoor.cfg
$(grep -v ScannerEngineVersion <<<"$expected_report")
$missing_references" \
  "$missing_references
exit status 2: 2 attributes not compliant, see report.txt"

# PowerShell, played by the double, where the task runs it.
powershell=$prefix/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe
[ -f "$powershell" ] || fail "wine has no $powershell to stand in for"
cp "$powershell_double" "$powershell"
export HALVECOTE_POWERSHELL_LOG='C:\powershell.log' HALVECOTE_POWERSHELL_MOMENT=2031-05-06T07:08:09+02:00
export WINEDLLOVERRIDES=powershell.exe=n # the double, not wine's built-in program
powershell_log=$prefix/drive_c/powershell.log
moment_command="$(printf '%s' "C:\windows\System32\WindowsPowerShell\v1.0\powershell.exe" \
  " -NoProfile -NonInteractive -Command \"[DateTimeOffset]::Now.ToString('yyyy-MM-ddTHH:mm:sszzz'," \
  " [Globalization.CultureInfo]::InvariantCulture)\"")"
dump_command="\"C:\windows\System32\WindowsPowerShell\v1.0\powershell.exe\" -NoProfile -NonInteractive -ExecutionPolicy RemoteSigned -File \"${windows_check_cmd%\\check.cmd}\\halvecote-dump.ps1\" -StatusCommand \"Get-ProductStatus\""
# powershell_calls CASE LINE...: PowerShell was started with these command lines, in order.
powershell_calls() {
  local name=$1 want actual
  shift
  want=$(printf '%s\n' "$@")
  # cmd leaves the space before a redirection on the command line.
  actual=$(tr -d '\r' <"$powershell_log" | sed 's/ *$//')
  [ "$actual" = "$want" ] ||
    fail "$name: PowerShell's command lines differ:$(diff <(echo "$want") <(echo "$actual"))"
  rm "$powershell_log"
}

run_case "PowerShell's moment" America/New_York "" 3 "$expected_report" \
  "exit status 3: 3 attributes not compliant, see report.txt" "" "$HALVECOTE_POWERSHELL_MOMENT"
powershell_calls "PowerShell's moment" "$moment_command"

run_case "the dump written" UTC "" 3 "$expected_report" \
  "exit status 3: 3 attributes not compliant, see report.txt" "Get-ProductStatus" \
  "$HALVECOTE_POWERSHELL_MOMENT"
powershell_calls "the dump written" "$dump_command" "$moment_command"

dump_error='halvecote-dump: The term Get-ProductStatus is not recognized'
HALVECOTE_POWERSHELL_EXIT=1 HALVECOTE_POWERSHELL_ERROR=$dump_error \
  run_case "the dump not written" UTC "" 3 "$expected_report
$dump_error" \
  "$dump_error
the status dump was not written, exit status 1: the check read the one that was there
exit status 3: 3 attributes not compliant, see report.txt" "Get-ProductStatus" \
  "$HALVECOTE_POWERSHELL_MOMENT"
powershell_calls "the dump not written" "$dump_command" "$moment_command"

echo "check.cmd test: exit statuses, reports and log lines dated in ISO 8601 are right," \
  "with and without PowerShell"
