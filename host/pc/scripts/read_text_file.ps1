$p = Resolve-OvPath $env:OV_PATH
# -Force: a hidden file (such as .env) exists and is read like any other.
$item = Get-Item -LiteralPath $p -Force
if ($item.PSIsContainer) { throw 'this is a folder' }
# A link counts as what it leads to: its size and its kind are the target's.
if ($item.LinkType -and $item.PSObject.Methods['ResolveLinkTarget']) {
    $target = $item.ResolveLinkTarget($true)
    if ($target) { $item = Get-Item -LiteralPath $target.FullName -Force }
    if ($item.PSIsContainer) { throw 'this is a folder' }
}
# A device or a named pipe has no size to check and may never end (or never start) its data.
if ($item.UnixStat -and [string]$item.UnixStat.ItemType -ne 'File') { throw 'this is not a regular file' }
if ($item.Length -gt 2097152) { throw 'file is larger than 2 MB' }
# Reads at most one byte past the limit, whatever the file has become since it was measured.
$limit = 2097152
$bytes = New-Object byte[] ($limit + 1)
$got = 0
$stream = [IO.File]::Open($item.FullName, [IO.FileMode]::Open, [IO.FileAccess]::Read, [IO.FileShare]::ReadWrite)
try {
    while ($got -lt $bytes.Length) {
        $n = $stream.Read($bytes, $got, $bytes.Length - $got)
        if ($n -le 0) { break }
        $got += $n
    }
} finally {
    $stream.Dispose()
}
if ($got -gt $limit) { throw 'file is larger than 2 MB' }
# As File.ReadAllText reads UTF-8: a byte-order mark is not part of the text.
$reader = New-Object IO.StreamReader((New-Object IO.MemoryStream($bytes, 0, $got)), [Text.Encoding]::UTF8, $true)
try { $reader.ReadToEnd() } finally { $reader.Dispose() }
