$null = & shutdown.exe /s /t 30
'shutting down in 30 seconds (shutdown /a cancels)'
