<#
.SYNOPSIS
  The discovery script of a Configuration Manager compliance setting: checks this computer's
  anti-malware status with halvecote-check and prints one value.

.DESCRIPTION
  Runs halvecote-check --format=intune, whose one line of settings holds every verdict of the
  check, and prints one line:

    Compliant
        the check was made, every attribute is compliant and the policy has no problems;
    Not checked: <why>
        the check could not be made, as in "Not checked: cannot read
        C:\Halvecote\Brenmoor.txt: The system cannot find the file specified.";
    Not compliant: <setting>: <what is wrong>; ...
        the attributes that are not compliant, and the policy's problems, as in "Not
        compliant: RealTimeShield: Off, not On; QuarantinedItems: 12, above the maximum 10".

  It always exits with 0: Configuration Manager takes any other exit status for a discovery
  that failed, and would report the computer's script as broken rather than the computer as
  not compliant.

  In the console: Assets and Compliance > Compliance Settings > Configuration Items > Create
  Configuration Item; add a setting of type Script, data type String, with this file as its
  Windows PowerShell discovery script and no remediation script; add a compliance rule of type
  Value: the value returned by the script equals Compliant, reporting noncompliance. A signed
  build signs this file: clients whose "PowerShell execution policy" client setting is
  AllSigned run it when they trust the signer; otherwise set that setting to Bypass. Signed or
  not, paste it whole: a changed script no longer matches its signature.

.PARAMETER Program
  The program to run; by default halvecote-check.exe in the folder the installer puts it in,
  C:\Program Files\halvecote-check\.

.PARAMETER Arguments
  More arguments for the program, as in @('--max-age=26h'): Configuration Manager passes none,
  so change the default here.
#>
param(
  [string] $Program = (Join-Path $(if ($env:ProgramW6432) { $env:ProgramW6432 } else { $env:ProgramFiles }) 'halvecote-check\halvecote-check.exe'),
  [string[]] $Arguments = @()
)

# The value Configuration Manager compares; anything that goes wrong is a value too.
function Get-HalvecoteValue {
  if (-not (Test-Path -LiteralPath $Program -PathType Leaf)) {
    return "Not checked: $Program is not installed"
  }
  # The program writes its settings in ASCII, so no console code page can change them.
  $line = & $Program --format=intune @Arguments 2>&1
  $status = $LASTEXITCODE
  if ($status -ne 0) {
    return "Not checked: halvecote-check exited with $status`: $($line -join ' ')"
  }
  $settings = ($line -join '') | ConvertFrom-Json
  if ($settings.CheckProblem -cne 'None') {
    return "Not checked: $($settings.CheckProblem)"
  }
  $wrong = @()
  foreach ($setting in $settings.PSObject.Properties) {
    $passes = if ($setting.Name -ceq 'CheckProblem' -or $setting.Name -ceq 'PolicyProblems') {
      'None'
    } else {
      'Compliant'
    }
    if ($setting.Value -cne $passes) {
      $wrong += "$($setting.Name): $($setting.Value)"
    }
  }
  if ($wrong.Count -eq 0) {
    return 'Compliant'
  }
  return "Not compliant: $($wrong -join '; ')"
}

try {
  Write-Output (Get-HalvecoteValue)
} catch {
  Write-Output "Not checked: $($_.Exception.Message)"
}
exit 0
