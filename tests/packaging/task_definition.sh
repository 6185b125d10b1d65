#!/usr/bin/env bash
# task_definition.sh WINDOWS_BUILD: the task definition that the Windows build WINDOWS_BUILD
# ships is UTF-16 little-endian with a byte order mark and CR LF line ends, as Task Scheduler
# writes and reads it; well-formed; valid against task_definition.xsd beside this script; and
# says what the README promises: check.cmd from C:\Program Files\halvecote-check\, in the
# build's policy folder, as SYSTEM, daily at 06:30 local time, started as soon as it can be
# when the machine was off then, within a time limit.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 WINDOWS_BUILD" >&2
  exit 2
fi
xml=$1/generated/halvecote-check-task.xml
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "task definition test: $*" >&2
  exit 1
}
[ -f "$xml" ] || fail "no $xml: build it first with cmake --build --preset windows"
# The policy folder, without its last separator, as the build configured it.
data_folder=$(sed -n 's/^HALVECOTE_DATA_DIR:STRING=//p' "$1/CMakeCache.txt")
data_folder=${data_folder%\\}
[ -n "$data_folder" ] || fail "$1/CMakeCache.txt names no HALVECOTE_DATA_DIR"
command -v xmllint >/dev/null || fail "xmllint is missing; on Debian: apt-get install libxml2-utils"

[ "$(head -c 2 "$xml" | od -An -tx1 | tr -d ' ')" = fffe ] ||
  fail "$xml does not start with the byte order mark of UTF-16 little-endian"
text=$(tail -c +3 "$xml" | iconv -f UTF-16LE -t UTF-8) ||
  fail "$xml is no UTF-16 little-endian text"
[[ $text == '<?xml version="1.0" encoding="UTF-16"?>'* ]] ||
  fail "$xml does not declare its encoding UTF-16"
! grep -qv $'\r$' <<<"$text" || fail "$xml has a line without CR LF"

out=$(xmllint --noout "$xml" 2>&1) || fail "$xml is not well-formed: $out"
out=$(xmllint --noout --schema "$here/task_definition.xsd" "$xml" 2>&1) ||
  fail "$xml is not valid against task_definition.xsd: $out"

task_namespace=http://schemas.microsoft.com/windows/2004/02/mit/task
# The XPath of a path of the task format's elements, Task/Settings/..., in its namespace; a
# step * is any element.
xpath_of() {
  local step path=""
  IFS=/ read -ra steps <<<"$1"
  for step in "${steps[@]}"; do
    if [ "$step" = "*" ]; then
      path="$path/*"
    else
      path="$path/*[local-name()='$step' and namespace-uri()='$task_namespace']"
    fi
  done
  printf '%s' "$path"
}

# Each row: a path, then the pattern (bash regular expression) its text must match whole, or
# count= and the number of such elements.
while IFS='|' read -r path want; do
  if [[ $want == count=* ]]; then
    actual=$(xmllint --xpath "count($(xpath_of "$path"))" "$xml")
    [ "$actual" = "${want#count=}" ] || fail "$path: $actual elements, not ${want#count=}"
  else
    actual=$(xmllint --xpath "string($(xpath_of "$path"))" "$xml")
    [[ $actual =~ ^$want$ ]] || fail "$path: '$actual' does not match '$want'"
  fi
done <<EOF
Task|count=1
Task/Principals/Principal|count=1
Task/Principals/Principal/UserId|S-1-5-18
Task/Principals/Principal/RunLevel|HighestAvailable
Task/Triggers/*|count=1
Task/Triggers/CalendarTrigger|count=1
Task/Triggers/CalendarTrigger/StartBoundary|[0-9]{4}-[0-9]{2}-[0-9]{2}T06:30:00
Task/Triggers/CalendarTrigger/Enabled|true
Task/Triggers/CalendarTrigger/ScheduleByDay/DaysInterval|1
Task/Settings/StartWhenAvailable|true
Task/Settings/DisallowStartIfOnBatteries|false
Task/Settings/StopIfGoingOnBatteries|false
Task/Settings/ExecutionTimeLimit|PT([1-9][0-9]?M|1H)
Task/Settings/Enabled|true
Task/Actions/Exec|count=1
Task/Actions/Exec/Command|"C:\\\\Program Files\\\\halvecote-check\\\\check\\.cmd"
Task/Actions/Exec/WorkingDirectory|${data_folder//\\/\\\\}
Task/Actions/Exec/Arguments|count=0
EOF

# The actions run as the principal that names SYSTEM.
context=$(xmllint --xpath "string($(xpath_of Task/Actions)/@Context)" "$xml")
principal=$(xmllint --xpath "string($(xpath_of Task/Principals/Principal)/@id)" "$xml")
[ -n "$context" ] && [ "$context" = "$principal" ] ||
  fail "the actions run in the context '$context', not the principal '$principal'"

echo "task definition test: $xml is a daily task as SYSTEM that starts when available"
