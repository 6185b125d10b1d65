#!/usr/bin/env bash
# sign.sh [--strip STRIP] IN OUT: makes OUT from IN (a Windows program or installer, or a
# PowerShell script, which OUT's extension .ps1 tells), stripped with the program STRIP when
# given, and signs it with osslsigncode when HALVECOTE_SIGN_PKCS12 names a code-signing key: a
# PKCS#12 file, whose password is HALVECOTE_SIGN_PASSWORD (unset or empty: none), timestamped by
# the RFC 3161 server that HALVECOTE_SIGN_TIMESTAMP_URL names, if any. Without a key OUT is
# unsigned, and one line says so.
#
# The build runs this every time; OUT is made again only when IN, the stripping, the key file or
# the timestamp server changed, so that a key given after an unsigned build signs the program
# without relinking it, and a build without changes neither signs nor asks a server again.
set -euo pipefail

strip=""
if [ "${1:-}" = --strip ]; then
  strip=$2
  shift 2
fi
if [ $# -ne 2 ]; then
  echo "usage: $0 [--strip STRIP] IN OUT" >&2
  exit 2
fi
in=$1
out=$2
key=${HALVECOTE_SIGN_PKCS12:-}
timestamp_url=${HALVECOTE_SIGN_TIMESTAMP_URL:-}

state="input $(sha256sum <"$in" | cut -d' ' -f1) strip ${strip:+yes}"
if [ -n "$key" ]; then
  if [ ! -f "$key" ]; then
    echo "$0: HALVECOTE_SIGN_PKCS12 names $key, which is no file" >&2
    exit 1
  fi
  state="$state key $(sha256sum <"$key" | cut -d' ' -f1) timestamp $timestamp_url"
fi
stamp=$out.state
if [ -f "$out" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$state" ]; then
  exit 0
fi
rm -f "$stamp"

# The work happens beside OUT, so that the finished file replaces it in one rename; the password
# goes to a file of its own in the system's temporary folder, readable by this user alone, for
# osslsigncode's -readpass: on its command line, ps and build logs would show it.
work=$(mktemp -d "$(dirname "$out")/.sign.XXXXXX")
secret=""
cleanup() {
  rm -rf "$work"
  if [ -n "$secret" ]; then
    rm -rf "$secret"
  fi
}
trap cleanup EXIT

name=$(basename "$out")
# osslsigncode knows a script by its extension alone.
extension=""
case $name in
  *.*) extension=.${name##*.} ;;
esac
input=$work/input$extension
output=$work/output$extension
cp "$in" "$input"
if [ -n "$strip" ]; then
  "$strip" "$input"
fi
if [ -z "$key" ]; then
  echo "$name: not signed: HALVECOTE_SIGN_PKCS12 names no code-signing key"
  mv "$input" "$output"
else
  arguments=(sign -pkcs12 "$key" -h sha256 -n halvecote-check -in "$input" -out "$output")
  if [ -n "${HALVECOTE_SIGN_PASSWORD:-}" ]; then
    secret=$(mktemp -d)
    (
      umask 077
      # printf is a shell builtin: the password is on no process's command line.
      printf '%s' "$HALVECOTE_SIGN_PASSWORD" >"$secret/password"
    )
    arguments+=(-readpass "$secret/password")
  fi
  if [ -n "$timestamp_url" ]; then
    arguments+=(-ts "$timestamp_url")
  fi
  if ! osslsigncode "${arguments[@]}" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "$0: osslsigncode could not sign $name with $key" >&2
    exit 1
  fi
  echo "$name: signed with $key${timestamp_url:+, timestamped by $timestamp_url}"
fi
mv -f "$output" "$out"
printf '%s\n' "$state" >"$stamp"
