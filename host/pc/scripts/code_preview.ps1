# Starts a web project's dev server in a minimized window and opens it in the browser.
$clock = [Diagnostics.Stopwatch]::StartNew()
$p = Resolve-OvPath $env:OV_FOLDER
$manifest = Join-Path $p 'package.json'
if (-not (Test-Path -LiteralPath $manifest -PathType Leaf)) { throw "no web project (package.json) in $p" }
$pkg = [IO.File]::ReadAllText($manifest, [Text.Encoding]::UTF8) | ConvertFrom-Json
if (-not ($pkg.scripts -and $pkg.scripts.dev)) { throw 'this project has no dev script' }
$deps = @()
foreach ($section in @($pkg.dependencies, $pkg.devDependencies)) {
    if ($section) { $deps += @($section.PSObject.Properties | ForEach-Object { $_.Name }) }
}
$port = 3000
if ($deps -contains 'next') { $port = 3000 } elseif ($deps -contains 'vite') { $port = 5173 }
$run = 'npm install && npm run dev'
if (Test-Path -LiteralPath (Join-Path $p 'node_modules') -PathType Container) { $run = 'npm run dev' }
Start-Process cmd.exe -ArgumentList @('/k', $run) -WorkingDirectory $p -WindowStyle Minimized
$url = 'http://localhost:' + $port
# One round takes at most about 5 s (a pause and a 3 s request). Stopping at 135 s leaves time to
# open the browser before the 150 s limit ends the script, however late the server is.
for ($i = 0; $i -lt 60 -and $clock.Elapsed.TotalSeconds -lt 135; $i++) {
    Start-Sleep -Seconds 2
    try {
        $null = Invoke-WebRequest -Uri $url -UseBasicParsing -TimeoutSec 3
        break
    } catch [System.Net.WebException] {
        # An error status is still an answer: the server is up.
        if ($_.Exception.Response) { break }
    } catch {
    }
}
Start-Process $url
"preview opened at $url (the dev server runs in a minimized window; close it to stop)"
