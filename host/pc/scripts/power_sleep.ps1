# SetSuspendState returns only after the PC wakes up, long after this call's time limit; a late
# answer would have the script run again and the PC sleep twice. So a PowerShell of its own
# suspends the PC and this script answers at once. Loading the assembly here first makes a PC
# without it fail now, with the reason.
Add-Type -AssemblyName System.Windows.Forms
$suspend = 'Add-Type -AssemblyName System.Windows.Forms; $null = [System.Windows.Forms.Application]::SetSuspendState([System.Windows.Forms.PowerState]::Suspend, $false, $false)'
$encoded = [Convert]::ToBase64String([Text.Encoding]::Unicode.GetBytes($suspend))
# Windows PowerShell by its full path in its own folder: a bare name would be looked up in the
# current folder first.
$shell = Join-Path $PSHOME 'powershell.exe'
$null = Start-Process -FilePath $shell -WindowStyle Hidden -ArgumentList @('-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass', '-EncodedCommand', $encoded)
'sleeping'
