# Opens an app, file or folder by the name people use for it.
$aliases = @{
    'calculator' = 'calc'
    'ক্যালকুলেটর' = 'calc'
    'notepad' = 'notepad'
    'নোটপ্যাড' = 'notepad'
    'paint' = 'mspaint'
    'file explorer' = 'explorer'
    'explorer' = 'explorer'
    'my computer' = 'explorer'
    'this pc' = 'explorer'
    'settings' = 'ms-settings:'
    'task manager' = 'taskmgr'
    'word' = 'winword'
    'excel' = 'excel'
    'powerpoint' = 'powerpnt'
    'control panel' = 'control'
    'command prompt' = 'cmd'
    'terminal' = 'wt'
    'edge' = 'msedge'
    'google chrome' = 'chrome'
    'camera' = 'microsoft.windows.camera:'
}
$asked = $env:OV_NAME
$n = $asked
$key = $n.ToLower().Trim()
if ($aliases.ContainsKey($key)) { $n = $aliases[$key] }
$p = Resolve-OvPath $n
if ($n -match '[\\/]' -and (Test-Path -LiteralPath $p)) {
    Invoke-Item -LiteralPath $p
    "opened $p"
    return
}
$started = $true
try { Start-Process $n } catch { $started = $false }
if ($started) {
    "opened $n"
    return
}
$pattern = '*' + [Management.Automation.WildcardPattern]::Escape($asked) + '*'
$app = $null
try { $app = Get-StartApps | Where-Object { $_.Name -like $pattern } | Select-Object -First 1 } catch { $app = $null }
if ($app) {
    Start-Process explorer.exe ('shell:AppsFolder\' + $app.AppID)
    "opened $($app.Name)"
    return
}
throw "not found: $asked"
