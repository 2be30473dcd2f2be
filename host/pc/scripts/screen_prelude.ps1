# user32 functions for the screen and input tools; compiled once per PowerShell process.
# Only Windows has them: elsewhere the tools say so instead of failing deep inside .NET.
if ([Environment]::OSVersion.Platform -ne [PlatformID]::Win32NT) { throw 'the screen and input tools need Windows' }
if (-not ('OvUser32' -as [type])) {
    Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;
public static class OvUser32 {
    [DllImport("user32.dll")] public static extern bool SetProcessDPIAware();
    [DllImport("user32.dll")] public static extern bool SetCursorPos(int x, int y);
    [DllImport("user32.dll")] public static extern void mouse_event(uint f, uint dx, uint dy, int data, UIntPtr extra);
    [DllImport("user32.dll")] public static extern void keybd_event(byte vk, byte scan, uint f, UIntPtr extra);
    [DllImport("user32.dll")] public static extern int GetSystemMetrics(int i);
    [DllImport("user32.dll")] public static extern bool ShowWindow(IntPtr h, int cmd);
    [DllImport("user32.dll")] public static extern bool IsIconic(IntPtr h);
    [DllImport("user32.dll")] public static extern bool SetForegroundWindow(IntPtr h);
}
'@
}
$null = [OvUser32]::SetProcessDPIAware()
$W = [OvUser32]::GetSystemMetrics(0)
$H = [OvUser32]::GetSystemMetrics(1)
