Start-Process $env:OV_URL
'opened'
