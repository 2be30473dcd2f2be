$null = & rundll32.exe 'user32.dll,LockWorkStation'
'locked'
