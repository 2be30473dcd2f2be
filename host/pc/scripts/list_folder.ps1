$p = Resolve-OvPath $env:OV_FOLDER
if (-not (Test-Path -LiteralPath $p -PathType Container)) { throw "folder not found: $p" }
# A folder that cannot be read at all says why; entries inside it that cannot be read are skipped.
try {
    $null = [IO.Directory]::EnumerateFileSystemEntries($p).GetEnumerator().MoveNext()
} catch {
    # The .NET call's own exception, not PowerShell's wrapper around it.
    $ovError = $_.Exception
    if ($ovError -is [System.Management.Automation.MethodInvocationException] -and $ovError.InnerException) {
        $ovError = $ovError.InnerException
    }
    throw $ovError.Message
}
$items = @(Get-ChildItem -LiteralPath $p -ErrorAction SilentlyContinue | Sort-Object LastWriteTime -Descending)
"$p ($($items.Count) items)"
$items | Select-Object -First 100 | ForEach-Object { Format-OvItem $_ }
