$null = & shutdown.exe /r /t 30
'restarting in 30 seconds (shutdown /a cancels)'
