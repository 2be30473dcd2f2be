$p = Resolve-OvPath $env:OV_PATH
$dir = Split-Path -Parent $p
if ($dir -and -not (Test-Path -LiteralPath $dir)) { $null = [IO.Directory]::CreateDirectory($dir) }
Set-Content -LiteralPath $p -Value ([string]$env:OV_CONTENT) -Encoding UTF8
"saved $p"
