#!/usr/bin/env bash
# msi.sh MSI WXS VERSION PREFIX: the Windows installer as an administrator meets it.
#   1. Its tables (msiinfo): product, upgrade, files, folders, the policy folder's search and
#      ACL action, the event source's registry values, and its files the same as those the
#      build made.
#   2. Under wine, in a fresh scratch prefix PREFIX with a wine server of its own: a first
#      install, which creates C:\Halvecote\ and sets its ACL, and the installed program run;
#      the same version rebuilt (a new ProductCode), which replaces it (one entry left); an
#      upgrade to a higher version built from WXS (one product left, the new version, the
#      policy folder's files untouched and its ACL not set again); a refused downgrade; an
#      uninstall that leaves C:\Halvecote\ and its files; an install over an existing, empty
#      C:\Halvecote\, which leaves its ACL alone, and its uninstall, which leaves the folder; an
#      install over it with SECUREPOLICYFOLDER=1, which sets its ACL. Each install registers
#      the event source, with the installed program as its message file, and each uninstall
#      removes it.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 MSI WXS VERSION PREFIX" >&2
  exit 2
fi
msi=$1
wxs=$2
version=$3
prefix=$(realpath -m "$4") # wine takes no relative prefix
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
windows_build=$(dirname "$msi")

fail() {
  echo "msi test: $*" >&2
  exit 1
}

[ -f "$msi" ] ||
  fail "no $msi: build it first with cmake --build --preset windows --target msi"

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

# 1. The tables.
tables=$(msiinfo tables "$msi")
for table in Property Upgrade LaunchCondition Directory Component File CreateFolder CustomAction \
  InstallExecuteSequence AppSearch DrLocator Registry; do
  grep -qx "$table" <<<"$tables" || fail "no table $table"
done
template=$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')
[ "$template" = "x64;1033" ] || fail "summary information: template '$template', not x64;1033"

# The program's version resource has four numbers.
file_version=$version
while [ "$(tr -cd . <<<"$file_version" | wc -c)" -lt 3 ]; do
  file_version=$file_version.0
done

# Rows that must be there, exactly: table, then the row's columns separated by '|'.
upgrade_code='{CCDC5AB9-BC8F-4CD3-9165-9FDBD6B1EA57}'
# The Add/Remove Programs entry's contact and link, as the build configured them.
contact=$(sed -n 's/^HALVECOTE_PACKAGE_MAINTAINER:STRING=//p' "$windows_build/CMakeCache.txt")
help_link=$(sed -n 's/^HALVECOTE_PACKAGE_HELP_URL:STRING=//p' "$windows_build/CMakeCache.txt")
[ -n "$contact" ] && [ -n "$help_link" ] ||
  fail "$windows_build/CMakeCache.txt names no maintainer or help link"
acl_arguments='"C:\Halvecote" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX'
while IFS='|' read -r table row; do
  row=${row//|/$'\t'}
  msiinfo export "$msi" "$table" | tr -d '\r' | grep -qxF "$row" ||
    fail "table $table has no row '${row//$'\t'/|}'"
done <<EOF
Property|ProductName|halvecote-check
Property|ProductVersion|$version
Property|Manufacturer|halvecote-check maintainers
Property|UpgradeCode|$upgrade_code
Property|ALLUSERS|1
Property|ARPNOMODIFY|1
Property|PolicyFolderPath|C:\\Halvecote\\
Property|ARPCONTACT|$contact
Property|ARPHELPLINK|$help_link
Property|ARPURLINFOABOUT|$help_link
Property|SecureCustomProperties|WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;SECUREPOLICYFOLDER
Upgrade|$upgrade_code||$version||513||WIX_UPGRADE_DETECTED
File|Program|Program|halvecote-check.exe|$(stat -c %s "$windows_build/shipped/halvecote-check.exe")|$file_version||512|1
Upgrade|$upgrade_code|$version|||2||WIX_DOWNGRADE_DETECTED
LaunchCondition|NOT WIX_DOWNGRADE_DETECTED|A newer version of halvecote-check is already installed.
Directory|ProgramFiles64Folder|TARGETDIR|.
Directory|INSTALLDIR|ProgramFiles64Folder|halvecote-check
Directory|EXAMPLES|INSTALLDIR|examples
Directory|PolicyFolderPath|TARGETDIR|.
CreateFolder|PolicyFolderPath|PolicyFolder
DrLocator|PolicyFolderSearch||C:\\Halvecote|0
AppSearch|POLICYFOLDERFOUND|PolicyFolderSearch
CustomAction|SetIcaclsPath|51|IcaclsPath|[System64Folder]icacls.exe|
CustomAction|RestrictPolicyFolder|3122|IcaclsPath|$acl_arguments|
CustomAction|SetArpInstallLocation|51|ARPINSTALLLOCATION|[INSTALLDIR]|
EOF
msiinfo export "$msi" Property | tr -d '\r' | grep -q "^ARPCOMMENTS"$'\t'"." ||
  fail "no property ARPCOMMENTS"

# The event source: its message file the installed program, all three types, the key removed
# whole on uninstall ("-"), all in the program's component; nothing else in the registry. The
# rows' own names are the tool's.
event_source='SYSTEM\CurrentControlSet\Services\EventLog\Application\halvecote-check'
expected_registry="2|$event_source|-||Program
2|$event_source|EventMessageFile|[INSTALLDIR]halvecote-check.exe|Program
2|$event_source|TypesSupported|#7|Program"
actual_registry=$(msiinfo export "$msi" Registry | tr -d '\r' | tail -n +4 | cut -f 2- |
  tr '\t' '|' | sort)
[ "$actual_registry" = "$expected_registry" ] ||
  fail "the Registry table differs:$(diff <(echo "$expected_registry") <(echo "$actual_registry"))"

# Every component is 64-bit (256); the policy folder's is permanent (16) as well, and every
# other one is not.
while IFS=$'\t' read -r component _ directory attributes _; do
  case $component in
    PolicyFolder) want=272 ;;
    *) want=256 ;;
  esac
  [ "$attributes" = "$want" ] ||
    fail "component $component in $directory has attributes $attributes, not $want"
done < <(msiinfo export "$msi" Component | tr -d '\r' | tail -n +4)

# The actions' order: the ACL right after the folder is created, before any file, and only
# when the folder was not found; the immediate actions that set the properties it and the
# Add/Remove Programs entry read, before the script is written.
sequence=$(msiinfo export "$msi" InstallExecuteSequence | tr -d '\r' | tail -n +4)
place() {
  awk -F '\t' -v action="$1" '$1 == action { print $3 }' <<<"$sequence"
}
condition=$(awk -F '\t' '$1 == "RestrictPolicyFolder" { print $2 }' <<<"$sequence")
[ "$condition" = '(NOT POLICYFOLDERFOUND OR SECUREPOLICYFOLDER="1") AND REMOVE<>"ALL"' ] ||
  fail "RestrictPolicyFolder runs on the condition '$condition'"
for pair in AppSearch:CostFinalize SetIcaclsPath:InstallInitialize \
  SetArpInstallLocation:InstallInitialize InstallValidate:RemoveExistingProducts \
  CreateFolders:RestrictPolicyFolder RestrictPolicyFolder:InstallFiles \
  InstallFiles:InstallFinalize; do
  first=$(place "${pair%:*}")
  second=$(place "${pair#*:}")
  if [ -z "$first" ] || [ -z "$second" ] || [ "$first" -ge "$second" ]; then
    fail "${pair%:*} ($first) does not come before ${pair#*:} ($second)"
  fi
done

# The files: those of the ZIP, each the one the build made (the program the shipped, signed
# copy, not the linker's).
expected_files="halvecote-check/README.txt
halvecote-check/check.cmd
halvecote-check/examples/Brenmoor.cfg
halvecote-check/examples/Brenmoor.txt
halvecote-check/examples/Vantorel.cfg
halvecote-check/halvecote-alerts.yml
halvecote-check/halvecote-check-task.xml
halvecote-check/halvecote-check.exe
halvecote-check/halvecote-compliance-setting.ps1
halvecote-check/halvecote-dump.ps1"
actual_files=$(msiextract --list "$msi" | sort)
[ "$actual_files" = "$expected_files" ] ||
  fail "the MSI's files differ:$(diff <(echo "$expected_files") <(echo "$actual_files"))"
contents=$scratch/contents
mkdir "$contents"
msiextract --directory "$contents" "$msi" >/dev/null
for pair in halvecote-check.exe:"$windows_build/shipped/halvecote-check.exe" \
  README.txt:"$windows_build/generated/README.txt" \
  halvecote-alerts.yml:"$source_dir/packaging/halvecote-alerts.yml" \
  halvecote-compliance-setting.ps1:"$windows_build/shipped/halvecote-compliance-setting.ps1" \
  examples/Vantorel.cfg:"$windows_build/generated/examples/Vantorel.cfg" \
  examples/Brenmoor.cfg:"$source_dir/examples/Brenmoor.cfg" \
  examples/Brenmoor.txt:"$source_dir/examples/Brenmoor.txt" \
  check.cmd:"$windows_build/generated/check.cmd" \
  halvecote-check-task.xml:"$windows_build/generated/halvecote-check-task.xml" \
  halvecote-dump.ps1:"$windows_build/shipped/halvecote-dump.ps1"; do
  cmp -s "$contents/halvecote-check/${pair%%:*}" "${pair#*:}" ||
    fail "${pair%%:*} in the MSI is not ${pair#*:}"
done

# The daily task's files in the File table, each in a component of the program's folder, with
# the size of the file the build made.
while IFS=: read -r name built; do
  component=""
  read -r component size < <(msiinfo export "$msi" File | tr -d '\r' |
    awk -F '\t' -v name="$name" '$3 == name || $3 ~ ("[|]" name "$") { print $2, $4 }') || true
  [ -n "$component" ] || fail "the File table has no $name"
  directory=$(msiinfo export "$msi" Component | tr -d '\r' |
    awk -F '\t' -v component="$component" '$1 == component { print $3 }')
  [ "$directory" = INSTALLDIR ] || fail "$name is installed in $directory, not INSTALLDIR"
  [ "$size" = "$(stat -c %s "$built")" ] ||
    fail "the File table gives $name $size bytes, not the $(stat -c %s "$built") of $built"
done <<EOF
check.cmd:$windows_build/generated/check.cmd
halvecote-check-task.xml:$windows_build/generated/halvecote-check-task.xml
halvecote-dump.ps1:$windows_build/shipped/halvecote-dump.ps1
halvecote-compliance-setting.ps1:$windows_build/shipped/halvecote-compliance-setting.ps1
EOF

# 2. Under wine. A fresh prefix, so that the first install finds no C:\Halvecote\ and no
# earlier product.
bash "$here/wine_server.sh" stop "$prefix"
rm -rf "$prefix"
mkdir -p "$prefix"
server=yes
bash "$here/wine_server.sh" start "$prefix" ||
  fail "wine did not start in $prefix: see $(dirname "$prefix")/wineboot.log"
drive_c=$prefix/drive_c
installed=$drive_c/Program\ Files/halvecote-check
policy=$drive_c/Halvecote

# The same version rebuilt, as a re-signing or a second build makes it: a new ProductCode.
rebuilt_msi=$scratch/rebuilt/halvecote-check-$version-x64.msi
mkdir "$scratch/rebuilt"
env -u HALVECOTE_SIGN_PKCS12 bash "$source_dir/packaging/msi.sh" "$wxs" "$version" \
  "$rebuilt_msi" >/dev/null
product_code() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }'
}
[ "$(product_code "$rebuilt_msi")" != "$(product_code "$msi")" ] ||
  fail "the rebuilt MSI has the ProductCode of the first"

# The upgrade's MSI: the same .wxs built as the next patch version, unsigned.
IFS=. read -r major minor patch _ <<<"$version"
next_version=$major.$minor.$((patch + 1))
next_msi=$scratch/halvecote-check-$next_version-x64.msi
env -u HALVECOTE_SIGN_PKCS12 bash "$source_dir/packaging/msi.sh" "$wxs" "$next_version" \
  "$next_msi" >/dev/null

# Runs msiexec with the arguments, the package's path given as a Unix path first; its standard
# error goes to $scratch/msiexec.err. Wine's icacls only says that it was run, with which
# arguments, on the channel that WINEDEBUG opens here: the one trace of the ACL action under
# wine.
msiexec() {
  local option=$1 package=$2
  shift 2
  WINEDEBUG=-all,fixme+icacls wine msiexec "$option" "Z:${package//\//\\}" "$@" \
    2>"$scratch/msiexec.err"
}
acl_runs() {
  grep -c 'stub: "C:\\\\windows\\\\system32\\\\icacls.exe" "C:\\\\Halvecote" "/inheritance:r" "/grant:r" "\*S-1-5-32-544:(OI)(CI)F" "\*S-1-5-18:(OI)(CI)F" "\*S-1-5-32-545:(OI)(CI)RX"$' \
    "$scratch/msiexec.err" || true
}
# The Add/Remove Programs entries of halvecote-check, one line each: version, publisher and
# install location; links() gives their contact and links.
entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk -v fields="${1:-}" '
      function flush() {
        if (name == "halvecote-check")
          print (fields == "links" ? contact "|" help "|" about : version "|" publisher "|" location)
        name = version = publisher = location = contact = help = about = ""
      }
      function value(line) {
        sub(/^ +[^ ]+ +REG_[A-Z_]+ */, "", line)
        return line
      }
      /^HKEY_/ { flush() }
      $1 == "DisplayName" { name = value($0) }
      $1 == "DisplayVersion" { version = value($0) }
      $1 == "Publisher" { publisher = value($0) }
      $1 == "InstallLocation" { location = value($0) }
      $1 == "Contact" { contact = value($0) }
      $1 == "HelpLink" { help = value($0) }
      $1 == "URLInfoAbout" { about = value($0) }
      END { flush() }'
}
expect_entry() {
  local want="$1|halvecote-check maintainers|C:\\Program Files\\halvecote-check\\"
  local actual
  actual=$(entries)
  [ "$actual" = "$want" ] || fail "$2: Add/Remove Programs shows '$actual', not '$want'"
}
expected_report='Unknown Record: ProductLabel
                  Attribute Name             Desired Value              Actual Value
------ Non Compliant / Older Version ------
            ScannerEngineVersion              1.1.24090.11               1.1.24080.9
                  RealTimeShield                        On                       Off
                QuarantinedItems                        10                        12'
# The event source as the registry holds it: its values, one a line, or nothing when the key
# is gone.
event_source_values() {
  wine reg query "HKLM\\$event_source" 2>/dev/null | tr -d '\r' |
    awk '$2 ~ /^REG_/ { name = $1; type = $2; sub(/^ +[^ ]+ +REG_[A-Z_]+ +/, ""); print name "|" type "|" $0 }'
}
expect_event_source() {
  local want="EventMessageFile|REG_SZ|C:\\Program Files\\halvecote-check\\halvecote-check.exe
TypesSupported|REG_DWORD|0x7"
  local actual
  actual=$(event_source_values)
  [ "$actual" = "$want" ] || fail "$1: the event source's values are '$actual', not '$want'"
}
expect_no_event_source() {
  [ -z "$(event_source_values)" ] || fail "$1 left the event source: $(event_source_values)"
  if wine reg query "HKLM\\$event_source" >/dev/null 2>&1; then
    fail "$1 left the event source's key"
  fi
}

# The installed program runs from C:\Program Files\halvecote-check\ and checks the installed
# examples as the README shows.
expect_program() {
  local exe='C:\Program Files\halvecote-check\halvecote-check.exe'
  local out status=0
  out=$(wine "$exe" --version | tr -d '\r')
  [ "$out" = "halvecote-check $version" ] || fail "$1: --version printed '$out'"
  out=$(wine "$exe" '--data-dir=C:\Program Files\halvecote-check\examples' | tr -d '\r') ||
    status=$?
  [ "$status" -eq 3 ] || fail "$1: the check of the installed examples exited with $status"
  [ "$out" = "$expected_report" ] ||
    fail "$1: the installed examples gave:$(diff <(echo "$expected_report") <(echo "$out"))"
  [ -z "$(diff -r "$contents/halvecote-check" "$installed")" ] ||
    fail "$1: the installed files differ:$(diff -r "$contents/halvecote-check" "$installed")"
}

# A first install creates the policy folder and sets its ACL, once.
[ ! -e "$policy" ] || fail "the fresh prefix has a C:\\Halvecote"
msiexec /i "$msi" /qn || fail "the first install failed: $(cat "$scratch/msiexec.err")"
if [ ! -d "$policy" ] || [ -n "$(ls -A "$policy")" ]; then
  fail "the first install made no empty C:\\Halvecote"
fi
[ "$(acl_runs)" -eq 1 ] || fail "the first install ran icacls $(acl_runs) times, not once"
expect_entry "$version" "after the first install"
expect_program "after the first install"
expect_event_source "after the first install"
[ "$(entries links)" = "$contact|$help_link|$help_link" ] ||
  fail "the Add/Remove Programs entry's contact and links are '$(entries links)'"

# The same version rebuilt replaces the installed product: one entry, and the policy folder's
# permissions, set already, are left alone.
msiexec /i "$rebuilt_msi" /qn || fail "the rebuilt install failed: $(cat "$scratch/msiexec.err")"
[ "$(acl_runs)" -eq 0 ] || fail "the rebuilt install set the ACL of the existing C:\\Halvecote"
expect_entry "$version" "after installing the same version rebuilt"
expect_program "after installing the same version rebuilt"

# An upgrade leaves the policy folder's files and permissions alone.
printf 'Mine 1 0 0\r\n' >"$policy/Vantorel.cfg"
msiexec /i "$next_msi" /qn || fail "the upgrade failed: $(cat "$scratch/msiexec.err")"
[ "$(acl_runs)" -eq 0 ] || fail "the upgrade set the ACL of the existing C:\\Halvecote"
expect_entry "$next_version" "after the upgrade"
expect_program "after the upgrade"
expect_event_source "after the upgrade"
[ "$(cat "$policy/Vantorel.cfg")" = $'Mine 1 0 0\r' ] ||
  fail "the upgrade changed C:\\Halvecote\\Vantorel.cfg"

# An older version does not replace a newer one.
if msiexec /i "$msi" /qn; then
  fail "installing $version over $next_version succeeded"
fi
expect_entry "$next_version" "after the refused downgrade"

# Uninstalling removes the program and leaves the policy folder and its files.
msiexec /x "$next_msi" /qn || fail "the uninstall failed: $(cat "$scratch/msiexec.err")"
[ ! -e "$installed" ] || fail "the uninstall left $(find "$installed")"
[ -z "$(entries)" ] || fail "the uninstall left Add/Remove Programs entries: $(entries)"
expect_no_event_source "the uninstall"
[ "$(cat "$policy/Vantorel.cfg")" = $'Mine 1 0 0\r' ] ||
  fail "the uninstall changed or removed C:\\Halvecote\\Vantorel.cfg"

# An administrator's own, empty C:\Halvecote keeps its permissions, and outlives an uninstall.
rm "$policy/Vantorel.cfg"
msiexec /i "$msi" /qn || fail "the install over an empty C:\\Halvecote failed"
[ "$(acl_runs)" -eq 0 ] || fail "the install set the ACL of the existing C:\\Halvecote"
expect_entry "$version" "after the install over an existing C:\\Halvecote"
msiexec /x "$msi" /qn || fail "the second uninstall failed: $(cat "$scratch/msiexec.err")"
[ ! -e "$installed" ] || fail "the second uninstall left $(find "$installed")"
[ -d "$policy" ] || fail "the uninstall removed the empty C:\\Halvecote it had not made"
expect_no_event_source "the second uninstall"

# Asked to, the install gives an existing C:\Halvecote the ACL of a new one, once.
msiexec /i "$msi" /qn SECUREPOLICYFOLDER=1 ||
  fail "the install with SECUREPOLICYFOLDER=1 failed: $(cat "$scratch/msiexec.err")"
[ "$(acl_runs)" -eq 1 ] ||
  fail "the install with SECUREPOLICYFOLDER=1 ran icacls $(acl_runs) times, not once"
expect_entry "$version" "after the install with SECUREPOLICYFOLDER=1"
msiexec /x "$msi" /qn || fail "the third uninstall failed: $(cat "$scratch/msiexec.err")"

echo "msi test: install, same-version rebuild, upgrade to $next_version, refused downgrade," \
  "uninstalls and SECUREPOLICYFOLDER are fine"
