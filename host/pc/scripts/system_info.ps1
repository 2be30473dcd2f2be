$inv = [Globalization.CultureInfo]::InvariantCulture
# The weekday is in the system's language; the colon is literal so every culture shows HH:mm.
'time: ' + (Get-Date).ToString('yyyy-MM-dd HH\:mm, dddd')
$os = Get-CimInstance Win32_OperatingSystem
'windows: ' + $os.Caption
'memory free: ' + ($os.FreePhysicalMemory / 1048576).ToString('0.0', $inv) + ' GB of ' + ($os.TotalVisibleMemorySize / 1048576).ToString('0.0', $inv) + ' GB'
$battery = Get-CimInstance Win32_Battery -ErrorAction SilentlyContinue | Select-Object -First 1
if ($battery) {
    $line = 'battery: ' + $battery.EstimatedChargeRemaining + '%'
    if ($battery.BatteryStatus -eq 2) { $line += ' (charging)' }
    $line
}
Get-PSDrive -PSProvider FileSystem | Where-Object { $null -ne $_.Used } | ForEach-Object {
    'drive ' + $_.Name + ': ' + ($_.Free / 1073741824).ToString('0.0', $inv) + ' GB free of ' + (($_.Used + $_.Free) / 1073741824).ToString('0.0', $inv) + ' GB'
}
$up = (Get-Date) - $os.LastBootUpTime
'uptime: ' + $up.TotalHours.ToString('0.0', $inv) + ' hours'
