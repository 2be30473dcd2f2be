# Picture of the primary screen as a JPEG data URL, at most 1280 pixels wide.
Add-Type -AssemblyName System.Drawing
$full = New-Object System.Drawing.Bitmap $W, $H
try {
    $g = [System.Drawing.Graphics]::FromImage($full)
    try { $g.CopyFromScreen(0, 0, 0, 0, $full.Size) } finally { $g.Dispose() }
    $tw = [Math]::Min(1280, $W)
    $th = [int][Math]::Round($H * $tw / $W)
    $small = New-Object System.Drawing.Bitmap $full, $tw, $th
    try {
        $codec = [System.Drawing.Imaging.ImageCodecInfo]::GetImageEncoders() | Where-Object { $_.MimeType -eq 'image/jpeg' } | Select-Object -First 1
        if (-not $codec) { throw 'no JPEG encoder' }
        $params = New-Object System.Drawing.Imaging.EncoderParameters 1
        $params.Param[0] = New-Object System.Drawing.Imaging.EncoderParameter ([System.Drawing.Imaging.Encoder]::Quality, [long]60)
        $stream = New-Object System.IO.MemoryStream
        $small.Save($stream, $codec, $params)
        'data:image/jpeg;base64,' + [Convert]::ToBase64String($stream.ToArray())
    } finally {
        $small.Dispose()
    }
} finally {
    $full.Dispose()
}
