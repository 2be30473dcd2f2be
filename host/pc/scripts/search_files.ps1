$query = $env:OV_QUERY
if ($env:OV_FOLDER) {
    $roots = @(Resolve-OvPath $env:OV_FOLDER)
} else {
    $roots = @('Desktop', 'Documents', 'Downloads', 'Pictures', 'Videos', 'Music', 'OneDrive') | ForEach-Object { Resolve-OvPath $_ }
}
$hits = New-Object System.Collections.Generic.List[object]
foreach ($root in $roots) {
    if ($hits.Count -ge 40) { break }
    if (-not (Test-Path -LiteralPath $root)) { continue }
    $found = @(Get-ChildItem -LiteralPath $root -Recurse -Depth 6 -Filter ('*' + $query + '*') -ErrorAction SilentlyContinue | Select-Object -First 40)
    foreach ($item in $found) {
        if ($hits.Count -lt 40) { $hits.Add($item) }
    }
}
if ($hits.Count -eq 0) {
    "nothing found for '$query'"
} else {
    $hits | ForEach-Object { Format-OvItem $_ }
}
