$p = Resolve-OvPath $env:OV_FOLDER
if (-not (Test-Path -LiteralPath $p -PathType Container)) { throw "folder not found: $p" }
$items = @(Get-ChildItem -LiteralPath $p -ErrorAction SilentlyContinue | Sort-Object LastWriteTime -Descending)
"$p ($($items.Count) items)"
$items | Select-Object -First 100 | ForEach-Object { Format-OvItem $_ }
