# Asks an app's windows to close (the app may ask to save). Never this program or this PowerShell.
$name = $env:OV_NAME
$procs = @(Get-Process -Name $name -ErrorAction SilentlyContinue | Where-Object { $_.MainWindowHandle -ne [IntPtr]::Zero })
if ($procs.Count -eq 0) {
    $pattern = '*' + [Management.Automation.WildcardPattern]::Escape($name) + '*'
    $procs = @(Get-Process | Where-Object { $_.MainWindowTitle -like $pattern })
}
$procs = @($procs | Where-Object { $_.Id -ne $PID -and $_.ProcessName -notlike 'orvo-agent*' })
if ($procs.Count -eq 0) { throw "no open window for $name" }
foreach ($proc in $procs) { $null = $proc.CloseMainWindow() }
"asked $($procs.Count) window(s) to close"
