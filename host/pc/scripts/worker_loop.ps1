# The long-lived worker: one JSON request per input line, one JSON reply per output line. The
# reply line starts with a mark, so whatever a script writes to the console on its own (Write-Host,
# warnings) is skipped by the host instead of being taken for the reply.
$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$ovUtf8 = New-Object System.Text.UTF8Encoding $false
[Console]::InputEncoding = $ovUtf8
[Console]::OutputEncoding = $ovUtf8
$ovMark = [string][char]0x1E + 'orvo-reply' + [char]0x1E
while ($true) {
    $ovLine = [Console]::In.ReadLine()
    if ($null -eq $ovLine) { break }
    $ovSet = New-Object System.Collections.Generic.List[string]
    # The reply is made inside the try: anything that fails on the way, turning the output into
    # JSON included, answers this request as a failure instead of ending the worker.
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
        $ovReply = $ovMark + (New-Object PSObject -Property @{ ok = $true; out = [string]$ovText } | ConvertTo-Json -Compress)
    } catch {
        $ovReply = $ovMark + (New-Object PSObject -Property @{ ok = $false; out = [string]$_.Exception.Message } | ConvertTo-Json -Compress)
    } finally {
        foreach ($ovName in $ovSet) { [Environment]::SetEnvironmentVariable($ovName, $null) }
    }
    [Console]::Out.WriteLine($ovReply)
    [Console]::Out.Flush()
}
