# One coding job: feeds the task to Claude Code in the job's folder and keeps its report.
param([string]$Id)
$ErrorActionPreference = 'Stop'
$utf8 = New-Object System.Text.UTF8Encoding $false
$OutputEncoding = $utf8
[Console]::OutputEncoding = $utf8
# LOCALAPPDATA is Windows' own name for the folder; elsewhere .NET knows where it is.
$localData = $env:LOCALAPPDATA
if (-not $localData) { $localData = [Environment]::GetFolderPath('LocalApplicationData') }
$jobs = Join-Path $localData 'OrvoAgent\code'
$outFile = Join-Path $jobs ($Id + '.out.txt')
$doneFile = Join-Path $jobs ($Id + '.done')
try {
    $job = [IO.File]::ReadAllText((Join-Path $jobs ($Id + '.job.json')), [Text.Encoding]::UTF8) | ConvertFrom-Json
    $task = [IO.File]::ReadAllText((Join-Path $jobs ($Id + '.task.txt')), [Text.Encoding]::UTF8)
    Set-Location -LiteralPath $job.folder
    $allowed = 'Read,Edit,Write,Glob,Grep,WebSearch,WebFetch,Bash(git status:*),Bash(git diff:*),Bash(git log:*),Bash(git branch:*),Bash(npm:*),Bash(npx:*),Bash(node:*),Bash(pnpm:*),Bash(python:*),Bash(py:*),Bash(pip:*),Bash(ffmpeg:*),Bash(ffprobe:*),Bash(magick:*),Bash(curl:*),Bash(ls:*),Bash(dir:*)'
    if ([string]$job.push -eq '1') {
        $allowed += ',Bash(git add:*),Bash(git commit:*),Bash(git push:*),Bash(git pull:*)'
    }
    $note = "`n`n(Asked by voice through Orvo Agent, usually for automation or content work: writing posts, captions or video scripts, making or editing images and videos, organising files, preparing data, calling the owner's n8n webhooks, research. Work in this folder only and save what you make here with clear names. Never post publicly, message anyone, buy anything or spend money. Reply at the end in simple Bangla: what you made, the file names, and what the owner should check.)"
    # Error output of the CLI is collected, not treated as a failure of this script.
    $ErrorActionPreference = 'Continue'
    $lines = ($task + $note) | & $job.claude -p --output-format json --permission-mode acceptEdits --allowedTools $allowed 2>&1 | ForEach-Object { [string]$_ }
    $report = @($lines) -join "`n"
} catch {
    $report = 'failed: ' + $_.Exception.Message
}
[IO.File]::WriteAllText($outFile, $report, $utf8)
[IO.File]::WriteAllText($doneFile, 'done', $utf8)
