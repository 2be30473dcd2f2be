# The long-lived worker: one JSON request per input line, one JSON reply per output line.
$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$ovUtf8 = New-Object System.Text.UTF8Encoding $false
[Console]::InputEncoding = $ovUtf8
[Console]::OutputEncoding = $ovUtf8
while ($true) {
    $ovLine = [Console]::In.ReadLine()
    if ($null -eq $ovLine) { break }
    $ovOk = $true
    $ovText = ''
    $ovSet = New-Object System.Collections.Generic.List[string]
    try {
        $ovRequest = $ovLine | ConvertFrom-Json
        if ($null -ne $ovRequest.env) {
            foreach ($ovVar in $ovRequest.env.PSObject.Properties) {
                $ovSet.Add($ovVar.Name)
                [Environment]::SetEnvironmentVariable($ovVar.Name, [string]$ovVar.Value)
            }
        }
        $ovCode = [Text.Encoding]::UTF8.GetString([Convert]::FromBase64String([string]$ovRequest.script))
        $ovBlock = [ScriptBlock]::Create($ovCode)
        $ovPieces = foreach ($ovItem in (& $ovBlock)) {
            if ($ovItem -is [string]) { $ovItem } else { ($ovItem | Out-String -Width 200).TrimEnd() }
        }
        $ovText = @($ovPieces) -join "`n"
    } catch {
        $ovOk = $false
        $ovText = $_.Exception.Message
    } finally {
        foreach ($ovName in $ovSet) { [Environment]::SetEnvironmentVariable($ovName, $null) }
    }
    $ovReply = New-Object PSObject -Property @{ ok = $ovOk; out = [string]$ovText }
    [Console]::Out.WriteLine(($ovReply | ConvertTo-Json -Compress))
    [Console]::Out.Flush()
}
