# PowerShell 7 writes its errors over several lines and in colour; the host takes the first line
# of plain text, as Windows PowerShell writes it.
$ErrorView = 'NormalView'
if ($PSStyle) {
    $PSStyle.OutputRendering = 'PlainText'
    $PSStyle.Formatting.Error = ''
    $PSStyle.Formatting.ErrorAccent = ''
}

# Turns what a person or a model calls a place into a full path.
function Resolve-OvPath([string]$Path) {
    if ([string]::IsNullOrEmpty($Path)) { return $Path }
    $p = $Path.Trim().Trim('"')
    if ($p -match '^[A-Za-z]:\\' -or $p.StartsWith('\\')) { return $p }
    # Where the separator is a slash (PowerShell 7 off Windows), a full path starts with one.
    if ([IO.Path]::DirectorySeparatorChar -eq '/' -and $p.StartsWith('/')) { return $p }
    $p = $p -replace '^~[\\/]*', ''
    $profileDir = [Environment]::GetFolderPath('UserProfile')
    if ($p -eq '') { return $profileDir }
    $cut = $p.IndexOfAny([char[]]@('\', '/'))
    if ($cut -ge 0) {
        $head = $p.Substring(0, $cut)
        $rest = $p.Substring($cut).TrimStart([char[]]@('\', '/'))
    } else {
        $head = $p
        $rest = ''
    }
    $known = switch ($head.ToLowerInvariant()) {
        'desktop' { [Environment]::GetFolderPath('Desktop') }
        'documents' { [Environment]::GetFolderPath('MyDocuments') }
        'pictures' { [Environment]::GetFolderPath('MyPictures') }
        'videos' { [Environment]::GetFolderPath('MyVideos') }
        'music' { [Environment]::GetFolderPath('MyMusic') }
        'downloads' { Join-Path $profileDir 'Downloads' }
        default { $null }
    }
    if ($known) {
        if ($rest -ne '') { return (Join-Path $known $rest) }
        return $known
    }
    return (Join-Path $profileDir $p)
}

# One line per file-system entry: full path, size in KB (or "folder"), last write time.
function Format-OvItem($Item) {
    if ($Item.PSIsContainer) {
        $size = 'folder'
    } else {
        $kb = [Math]::Ceiling($Item.Length / 1024)
        $size = $kb.ToString('N0', [Globalization.CultureInfo]::CurrentCulture) + ' KB'
    }
    $when = $Item.LastWriteTime.ToString('yyyy-MM-dd HH:mm', [Globalization.CultureInfo]::InvariantCulture)
    $Item.FullName + "`t" + $size + "`t" + $when
}
