Set-Clipboard -Value $env:OV_TEXT; 'ok'
