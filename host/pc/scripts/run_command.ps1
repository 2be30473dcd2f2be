# A failing command answers with its error record's own message, not with where it stood in this
# script's text.
try {
    Invoke-Expression $env:OV_CMD 2>&1 | Out-String -Width 200
} catch {
    $ovMessage = if ($_.ErrorDetails -and $_.ErrorDetails.Message) { $_.ErrorDetails.Message } else { $_.Exception.Message }
    throw $ovMessage
}
