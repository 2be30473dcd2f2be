$p = Resolve-OvPath $env:OV_PATH
$item = Get-Item -LiteralPath $p
if ($item.PSIsContainer) { throw 'this is a folder' }
if ($item.Length -gt 2097152) { throw 'file is larger than 2 MB' }
[IO.File]::ReadAllText($item.FullName, [Text.Encoding]::UTF8)
