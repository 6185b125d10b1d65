#!/usr/bin/env bash
# msi.sh WXS VERSION OUT: builds the Windows installer OUT for halvecote-check VERSION from WXS
# (packaging/halvecote-check.wxs.in as CMake configured it) with wixl, completes it with
# msibuild where wixl falls short, and signs it with sign.sh when a key is given (see there).
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 WXS VERSION OUT" >&2
  exit 2
fi
wxs=$1
version=$2
out=$3
for tool in wixl msibuild msiinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing; on Debian: apt-get install wixl msitools" >&2
    exit 1
  fi
done

work=$(mktemp -d "$(dirname "$out")/.msi.XXXXXX")
work=$(cd "$work" && pwd)
trap 'rm -rf "$work"' EXIT
msi=$work/$(basename "$out")
# The .wxs names its files relative to its own folder: this wixl finds no absolute path.
(cd "$(dirname "$wxs")" && wixl --arch x64 --define Version="$version" --output "$msi" \
  "$(basename "$wxs")")

# The policy folder, as the .wxs names it, without its last separator.
folder=$(msiinfo export "$msi" Property | tr -d '\r' |
  awk -F '\t' '$1 == "PolicyFolderPath" { print $2 }')
folder=${folder%\\}
if [ -z "$folder" ]; then
  echo "$0: $wxs sets no property PolicyFolderPath" >&2
  exit 1
fi
# wixl has no DirectorySearch, so the search that tells whether the policy folder exists
# before the install is added as rows: AppSearch sets POLICYFOLDERFOUND to the folder when
# it exists, and the folder's ACL is set only when it did not. Nor does it know Permanent:
# the component that creates the folder gets msidbComponentAttributesPermanent (16) on top of
# its 64-bit flag (256), so no uninstall removes the folder, even an empty one that an
# administrator made and set the permissions of.
msibuild "$msi" \
  -q "CREATE TABLE \`DrLocator\` (\`Signature_\` CHAR(72) NOT NULL, \`Parent\` CHAR(72),
      \`Path\` CHAR(255), \`Depth\` SHORT PRIMARY KEY \`Signature_\`, \`Parent\`, \`Path\`)" \
  -q "INSERT INTO \`DrLocator\` (\`Signature_\`, \`Path\`, \`Depth\`)
      VALUES ('PolicyFolderSearch', '$folder', 0)" \
  -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`)
      VALUES ('POLICYFOLDERFOUND', 'PolicyFolderSearch')" \
  -q "UPDATE \`Component\` SET \`Attributes\` = 272 WHERE \`Component\` = 'PolicyFolder'"

# Every build has a new ProductCode, so a rebuilt or re-signed MSI of the installed version is
# another product: the upgrade's range includes its upper bound, the version itself
# (msidbUpgradeAttributesVersionMaxInclusive, 512, beside MigrateFeatures, 1), so that it
# replaces the installed one instead of being listed beside it. The downgrade's lower bound
# stays exclusive: the same version is no downgrade. SECUREPOLICYFOLDER joins the secure
# properties, which a managed install passes on to the service that runs the script.
# Attributes is part of the Upgrade table's key, so the row is replaced rather than updated.
secure=$(msiinfo export "$msi" Property | tr -d '\r' |
  awk -F '\t' '$1 == "SecureCustomProperties" { print $2 }')
read -r upgrade_code upgrade_max < <(msiinfo export "$msi" Upgrade | tr -d '\r' |
  awk -F '\t' '$7 == "WIX_UPGRADE_DETECTED" && $2 == "" && $5 == 1 { print $1, $3 }')
if [ -z "${upgrade_max:-}" ]; then
  echo "$0: $wxs gives no major upgrade up to its version" >&2
  exit 1
fi
msibuild "$msi" \
  -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
      VALUES ('$upgrade_code', '$upgrade_max', 513, 'WIX_UPGRADE_DETECTED')" \
  -q "UPDATE \`Property\` SET \`Value\` = '${secure:+$secure;}SECUREPOLICYFOLDER'
      WHERE \`Property\` = 'SecureCustomProperties'"

# Nor does it know a key removed whole: the event source's key, whose values the program's
# component writes, is removed with them and anything added to it since (name "-"), so that
# no uninstall leaves a source whose message file is gone.
event_source='SYSTEM\CurrentControlSet\Services\EventLog\Application\halvecote-check'
msibuild "$msi" -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Component_\`)
    VALUES ('EventSourceKey', 2, '$event_source', '-', 'Program')"

# The program's File row carries its version, as its version resource does (four numbers,
# FILEVERSION): installers compare it with the file on disk, and a detection rule that reads
# the installed file's version finds what the MSI says.
file_version=$version
while [ "$(tr -cd . <<<"$file_version" | wc -c)" -lt 3 ]; do
  file_version=$file_version.0
done
msibuild "$msi" -q "UPDATE \`File\` SET \`Version\` = '$file_version' WHERE \`File\` = 'Program'"

bash "$(dirname "$0")/sign.sh" "$msi" "$out"
