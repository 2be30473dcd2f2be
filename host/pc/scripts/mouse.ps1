# click, move_mouse and scroll. Positions come on a 0..1000 grid of the primary screen.
if ($env:OV_X) {
    $inv = [Globalization.CultureInfo]::InvariantCulture
    $x = [double]::Parse($env:OV_X, $inv)
    $y = [double]::Parse($env:OV_Y, $inv)
    $px = [int][Math]::Round($x * ($W - 1) / 1000)
    $py = [int][Math]::Round($y * ($H - 1) / 1000)
    $null = [OvUser32]::SetCursorPos($px, $py)
    Start-Sleep -Milliseconds 80
}
switch ($env:OV_ACT) {
    'click' {
        if ($env:OV_BUTTON -eq 'right') { $down = 0x0008; $up = 0x0010 } else { $down = 0x0002; $up = 0x0004 }
        $times = 1
        if ($env:OV_DOUBLE -eq '1') { $times = 2 }
        for ($i = 0; $i -lt $times; $i++) {
            [OvUser32]::mouse_event($down, 0, 0, 0, [UIntPtr]::Zero)
            Start-Sleep -Milliseconds 30
            [OvUser32]::mouse_event($up, 0, 0, 0, [UIntPtr]::Zero)
            Start-Sleep -Milliseconds 90
        }
        "clicked at $($env:OV_X),$($env:OV_Y)"
    }
    'scroll' {
        [OvUser32]::mouse_event(0x0800, 0, 0, [int]$env:OV_WHEEL, [UIntPtr]::Zero)
        'scrolled'
    }
    default {
        "moved to $($env:OV_X),$($env:OV_Y)"
    }
}
