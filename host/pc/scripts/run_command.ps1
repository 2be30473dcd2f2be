Invoke-Expression $env:OV_CMD 2>&1 | Out-String -Width 200
