$null = & shutdown.exe /a
'cancelled'
