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

bash "$(dirname "$0")/sign.sh" "$msi" "$out"
