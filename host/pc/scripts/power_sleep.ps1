# SetSuspendState returns only after the PC wakes up, long after this call's time limit; a late
# answer would have the script run again and the PC sleep twice. So a PowerShell of its own
# suspends the PC and this script answers at once. Loading the assembly here first makes a PC
# without it fail now, with the reason.
Add-Type -AssemblyName System.Windows.Forms
$suspend = 'Add-Type -AssemblyName System.Windows.Forms; $null = [System.Windows.Forms.Application]::SetSuspendState([System.Windows.Forms.PowerState]::Suspend, $false, $false)'
$encoded = [Convert]::ToBase64String([Text.Encoding]::Unicode.GetBytes($suspend))
$self = [Diagnostics.Process]::GetCurrentProcess().MainModule.FileName
$null = Start-Process -FilePath $self -WindowStyle Hidden -ArgumentList @('-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass', '-EncodedCommand', $encoded)
'sleeping'
