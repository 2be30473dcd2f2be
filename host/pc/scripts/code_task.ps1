# Writes the job files and starts the job runner in a hidden PowerShell; does not wait for it.
if ($env:OV_FOLDER) {
    $p = Resolve-OvPath $env:OV_FOLDER
} else {
    $p = Join-Path ([Environment]::GetFolderPath('MyDocuments')) 'Orvo Work'
    $null = [IO.Directory]::CreateDirectory($p)
}
if (-not (Test-Path -LiteralPath $p -PathType Container)) { throw "folder not found: $p" }
$claude = $null
$found = Get-Command claude -ErrorAction SilentlyContinue | Select-Object -First 1
if ($found -and $found.Source) {
    $claude = $found.Source
} else {
    $local = Join-Path ([Environment]::GetFolderPath('UserProfile')) '.local\bin\claude.exe'
    if (Test-Path -LiteralPath $local -PathType Leaf) { $claude = $local }
}
if (-not $claude) { throw "Claude Code is not installed on this PC (see Orvo's help: install it and sign in once)" }
# LOCALAPPDATA is Windows' own name for the folder; elsewhere .NET knows where it is.
$localData = $env:LOCALAPPDATA
if (-not $localData) { $localData = [Environment]::GetFolderPath('LocalApplicationData') }
$jobs = Join-Path $localData 'OrvoAgent\code'
$null = [IO.Directory]::CreateDirectory($jobs)
$id = $env:OV_ID
$runner = Join-Path $jobs 'runner.ps1'
Set-Content -LiteralPath $runner -Value $env:OV_RUNNER -Encoding UTF8
Set-Content -LiteralPath (Join-Path $jobs ($id + '.task.txt')) -Value $env:OV_TASK -Encoding UTF8
$job = New-Object PSObject -Property ([ordered]@{ folder = $p; push = $env:OV_PUSH; claude = $claude })
Set-Content -LiteralPath (Join-Path $jobs ($id + '.job.json')) -Value ($job | ConvertTo-Json -Compress) -Encoding UTF8
# Start-Process joins the arguments with spaces, so the runner's path is quoted here. The job runs
# in the same PowerShell program as this script, by its full path: a bare name would be looked up
# in the current folder first. (The program's own file is not always this process's: PowerShell 7
# installed as a .NET tool runs inside dotnet.)
$shell = Join-Path $PSHOME 'powershell.exe'
if ($PSVersionTable.PSEdition -eq 'Core') {
    $shell = Join-Path $PSHOME 'pwsh'
    if ($IsWindows) { $shell += '.exe' }
}
$start = @{
    FilePath = $shell
    ArgumentList = @('-NoProfile', '-ExecutionPolicy', 'Bypass', '-File', ('"' + $runner + '"'), $id)
}
# Only Windows has a window to hide; elsewhere the runner must not read this PowerShell's input.
if ([Environment]::OSVersion.Platform -eq [PlatformID]::Win32NT) {
    $start.WindowStyle = 'Hidden'
} else {
    $start.RedirectStandardInput = '/dev/null'
}
Start-Process @start
"started id $id in $p"
