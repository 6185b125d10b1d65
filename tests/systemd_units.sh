#!/usr/bin/env bash
# systemd_units.sh SERVICE TIMER PROGRAM EXAMPLES: the fleet's service and timer as the
# package installs them, checked by systemd-analyze with the service's program replaced by
# PROGRAM; then the service's command line run on a fleet of the example dump, its folders
# moved into a scratch folder and the policy read from EXAMPLES. Exits 77, which ctest counts
# as skipped, without systemd-analyze.
set -euo pipefail
service=$1 timer=$2 program=$3 examples=$4
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "systemd units: $*" >&2
  exit 1
}

exec_start=$(sed -n 's/^ExecStart=//p' "$service")
[ "$(wc -l <<<"$exec_start")" -eq 1 ] || fail "the service has no single ExecStart line"
read -r -a command <<<"$exec_start"
[ "$(basename "${command[0]}")" = halvecote-check ] || fail "the service runs ${command[0]}"
mkdir "$scratch/units"
sed "s|^ExecStart=${command[0]} |ExecStart=$program |" "$service" \
  >"$scratch/units/$(basename "$service")"
cp "$timer" "$scratch/units/"
grep -qx "Unit=.*" "$timer" && fail "the timer names a unit: it starts the service of its name"
[ "$(basename "$timer" .timer)" = "$(basename "$service" .service)" ] ||
  fail "the timer does not start the service"
# The manual page is the package's, not installed here. A setting systemd cannot parse is only
# warned of, and ignored: any word from it fails the check.
said=$(systemd-analyze verify --man=no "$scratch/units/$(basename "$timer")" \
  "$scratch/units/$(basename "$service")" 2>&1) || fail "systemd-analyze: $said"
[ -z "$said" ] || fail "systemd-analyze: $said"

# The command line itself: a fleet of two dumps, one of them not compliant (exit 1, which the
# service counts as success), written where the collector reads.
success=$(sed -n 's/^SuccessExitStatus=//p' "$service")
mkdir "$scratch/dumps" "$scratch/textfiles"
cp "$examples/Brenmoor.txt" "$scratch/dumps/WS-1.txt"
cp "$examples/Brenmoor.txt" "$scratch/dumps/WS-2.txt"
args=()
for arg in "${command[@]:1}"; do
  case $arg in
    --output=*) arg=--output=$scratch/textfiles/$(basename "${arg#--output=}") ;;
    --*) ;;
    *) arg=$scratch/dumps ;;
  esac
  args+=("$arg")
done
status=0
"$program" "--data-dir=$examples/" "${args[@]}" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "the service's command exited with $status: $(cat "$scratch/err")"
[[ " $success " == *" $status "* ]] || fail "exit status $status fails the service"
prom=$(find "$scratch/textfiles" -name '*.prom')
[ -n "$prom" ] || fail "no metrics file in the textfile folder"
grep -q "^halvecote_fleet_machines{output=\"$prom\",state=\"not_compliant\"} 2$" "$prom" ||
  fail "the metrics file has no fleet counts: $(cat "$prom")"
