Add-Type -AssemblyName System.Windows.Forms
$null = [System.Windows.Forms.Application]::SetSuspendState([System.Windows.Forms.PowerState]::Suspend, $false, $false)
'sleeping'
