# LOCALAPPDATA is Windows' own name for the folder; elsewhere .NET knows where it is.
$localData = $env:LOCALAPPDATA
if (-not $localData) { $localData = [Environment]::GetFolderPath('LocalApplicationData') }
$jobs = Join-Path $localData 'OrvoAgent\code'
$id = $env:OV_ID
if (-not (Test-Path -LiteralPath (Join-Path $jobs ($id + '.job.json')))) { throw 'no such code task' }
if (-not (Test-Path -LiteralPath (Join-Path $jobs ($id + '.done')))) {
    'running'
    return
}
$text = [IO.File]::ReadAllText((Join-Path $jobs ($id + '.out.txt')), [Text.Encoding]::UTF8)
$parsed = $true
$report = $null
try { $report = $text | ConvertFrom-Json } catch { $parsed = $false }
if ($parsed) {
    $line = 'done: ' + [string]$report.result
    if ($report.is_error -eq $true) { $line += ' (error)' }
    $line
} else {
    'done: ' + $text
}
