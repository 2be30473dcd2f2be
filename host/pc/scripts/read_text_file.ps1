$p = Resolve-OvPath $env:OV_PATH
# -Force: a hidden file (such as .env) exists and is read like any other.
$item = Get-Item -LiteralPath $p -Force
if ($item.PSIsContainer) { throw 'this is a folder' }
if ($item.Length -gt 2097152) { throw 'file is larger than 2 MB' }
[IO.File]::ReadAllText($item.FullName, [Text.Encoding]::UTF8)
