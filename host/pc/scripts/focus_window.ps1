# Brings the first matching app window to the front (never this program's own).
$name = $env:OV_NAME
$pattern = '*' + [Management.Automation.WildcardPattern]::Escape($name) + '*'
$proc = Get-Process | Where-Object {
    $_.MainWindowHandle -ne [IntPtr]::Zero -and $_.ProcessName -notlike 'orvo-agent*' -and
    ($_.ProcessName -like $pattern -or $_.MainWindowTitle -like $pattern)
} | Select-Object -First 1
if (-not $proc) { throw "no open window for $name" }
$h = $proc.MainWindowHandle
if ([OvUser32]::IsIconic($h)) { $null = [OvUser32]::ShowWindow($h, 9) }
# A tap of Alt lets the next call take the foreground.
[OvUser32]::keybd_event(0x12, 0, 0, [UIntPtr]::Zero)
[OvUser32]::keybd_event(0x12, 0, 2, [UIntPtr]::Zero)
$null = [OvUser32]::SetForegroundWindow($h)
"focused $($proc.MainWindowTitle)"
