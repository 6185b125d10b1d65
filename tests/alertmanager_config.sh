#!/usr/bin/env bash
# alertmanager_config.sh CONFIG: amtool's check of the shipped Alertmanager configuration, then
# its inhibit rules at work: an Alertmanager started on CONFIG is handed alerts of several
# causes, and exactly those that a firing cause should quiet must be suppressed. Exits 77,
# which ctest counts as skipped, when amtool is not installed; without the Alertmanager
# itself only the check is made.
set -euo pipefail
config=$1
if ! command -v amtool >/dev/null; then
  echo "amtool is not installed"
  exit 77
fi
amtool check-config "$config"
if ! command -v prometheus-alertmanager >/dev/null; then
  echo "prometheus-alertmanager is not installed: the inhibit rules are not tried"
  exit 0
fi

scratch=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "alertmanager: $*" >&2
  exit 1
}

# A port nobody answers on; another program may still take it before the server does, and the
# next is tried then.
url=
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    continue
  fi
  prometheus-alertmanager "--config.file=$config" "--storage.path=$scratch/data$attempt" \
    "--web.listen-address=127.0.0.1:$port" --cluster.listen-address= >"$scratch/log" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    if amtool --alertmanager.url="http://127.0.0.1:$port" alert query >/dev/null 2>&1; then
      url=http://127.0.0.1:$port
      break 2
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
done
[ -n "$url" ] || fail "the server never answered: $(cat "$scratch/log")"

# id, whether it is to be quiet, and its labels. Each scrape target has one cause of others'
# quiet, or none; a cause that another quiets still quiets its own.
alerts="policy         no  alertname=HalvecotePolicyProblems instance=hub output=a.prom
not-compliant  yes alertname=HalvecoteNotCompliant instance=hub machine=WS-1 result=older
check-failed   yes alertname=HalvecoteCheckFailed instance=hub machine=WS-2 reason=status_unreadable
stale-dump     no  alertname=HalvecoteStatusDumpStale instance=hub machine=WS-3
elsewhere      no  alertname=HalvecoteNotCompliant instance=ws1 result=older
unreadable     no  alertname=HalvecotePolicyFileUnreadable instance=hub4 output=a.prom file=references
unreadable-nc  yes alertname=HalvecoteNotCompliant instance=hub4 machine=WS-1 result=older
run            no  alertname=HalvecoteFleetRunNotRefreshed instance=hub2 output=b.prom
run-nc         yes alertname=HalvecoteNotCompliant instance=hub2 machine=B-1 result=older
run-failed     yes alertname=HalvecoteCheckFailed instance=hub2 machine=B-2 reason=status_empty
run-stale      yes alertname=HalvecoteStatusDumpStale instance=hub2 machine=B-3
run5           no  alertname=HalvecoteFleetRunNotRefreshed instance=hub5 output=e.prom
run5-dumps     yes alertname=HalvecoteFleetDumpsStale instance=hub5
run5-policy    no  alertname=HalvecotePolicyProblems instance=hub5 output=e.prom
dumps          no  alertname=HalvecoteFleetDumpsStale instance=hub3
dumps-stale    yes alertname=HalvecoteStatusDumpStale instance=hub3 machine=C-1
dumps-nc       no  alertname=HalvecoteNotCompliant instance=hub3 machine=C-2 result=older
absent         no  alertname=HalvecoteMetricsAbsent
gone           yes alertname=HalvecoteMetricsGone instance=ws9"
expected=
while read -r id quiet labels; do
  # The labels are meant to split into words.
  # shellcheck disable=SC2086
  amtool --alertmanager.url="$url" alert add "id=$id" $labels
  if [ "$quiet" = yes ]; then
    expected+="$id"$'\n'
  fi
done <<<"$alerts"
expected=$(sort <<<"$expected" | sed '/^$/d')

# The server weighs each alert against the others as they come in: ask until it has.
quiet=
for _ in $(seq 100); do
  quiet=$(amtool --alertmanager.url="$url" alert query --inhibited -o json |
    grep -o '"id":"[^"]*"' | sed 's/"id":"\(.*\)"/\1/' | sort)
  [ "$quiet" = "$expected" ] && exit 0
  sleep 0.1
done
fail "quiet alerts differ (- should be quiet, + should not):$(diff <(echo "$expected") <(echo "$quiet"))"
