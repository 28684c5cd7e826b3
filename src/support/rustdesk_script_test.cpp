#include "support/rustdesk_script.h"

#include <gtest/gtest.h>

#include <string>

namespace brisko {
namespace {

const RelaySettings kRelay{"relay.example.nl",
                           "S2V5T2ZUaGVSZWxheVNlcnZlcjAwMDAwMDAwMDAwMDA=", "=0nI0N3boJye"};

TEST(RustDeskScript, QuotesEveryValueWithItsApostrophesDoubled) {
    const struct {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"", "''"},
        {"C:\\Brisko", "'C:\\Brisko'"},
        {"Anne d'Arc", "'Anne d''Arc'"},
        {"''", "''''''"},
        {"'; Remove-Item C:\\ -Recurse; '", "'''; Remove-Item C:\\ -Recurse; '''"},
        {"$env:x `n \"y\"", "'$env:x `n \"y\"'"},  // no expansion in single quotes
        // PowerShell ends the string at each of the four typographic single quotes as well.
        {"C:\\Users\\O\u2019Brien", "'C:\\Users\\O\u2019\u2019Brien'"},
        {"\u2018a\u2019", "'\u2018\u2018a\u2019\u2019'"},
        {"\u201A\u201B", "'\u201A\u201A\u201B\u201B'"},
        {"x\u2019; Remove-Item C:\\ -Recurse; \u2018",
         "'x\u2019\u2019; Remove-Item C:\\ -Recurse; \u2018\u2018'"},
        // Their neighbours and the double quotes stay single; a cut sequence goes byte by byte.
        {"\u2017\u201C\u201D\u2032", "'\u2017\u201C\u201D\u2032'"},
        {"\xE2\x80", "'\xE2\x80'"},
    };
    for (const auto& c : cases) EXPECT_EQ(ps_quote(c.value), c.quoted) << c.value;
}

TEST(RustDeskScript, ServiceConfigurationLines) {
    EXPECT_EQ(rustdesk_toml(kRelay),
              "rendezvous_server = 'relay.example.nl:21116'\n"
              "nat_type = 1\n"
              "serial = 0\n"
              "\n"
              "[options]\n"
              "custom-rendezvous-server = 'relay.example.nl'\n"
              "relay-server = 'relay.example.nl'\n"
              "api-server = ''\n"
              "key = 'S2V5T2ZUaGVSZWxheVNlcnZlcjAwMDAwMDAwMDAwMDA='");
}

// The whole script, byte for byte: a user folder with an apostrophe reaches it whole.
TEST(RustDeskScript, WholeScriptText) {
    const ScriptPaths paths{"C:\\Brisko\\rustdesk-log.txt", "C:\\Brisko\\RustDesk_Setup.exe",
                            "C:\\Users\\Anne d'Arc\\AppData\\Roaming\\RustDesk\\config",
                            "C:\\Brisko\\rustdesk_id.txt", "C:\\Brisko\\rustdesk_server.txt"};
    const std::string expected = R"ps($ErrorActionPreference = 'Continue'
Start-Transcript -LiteralPath 'C:\Brisko\rustdesk-log.txt' -Force | Out-Null
$installer = 'C:\Brisko\RustDesk_Setup.exe'
$relay = 'relay.example.nl'
$key = 'S2V5T2ZUaGVSZWxheVNlcnZlcjAwMDAwMDAwMDAwMDA='
$userConfig = 'C:\Users\Anne d''Arc\AppData\Roaming\RustDesk\config'
$rustdeskConfig = '=0nI0N3boJye'
$idFile = 'C:\Brisko\rustdesk_id.txt'
$serverFile = 'C:\Brisko\rustdesk_server.txt'
$marker = 'custom-rendezvous-server = ''relay.example.nl'''
$toml = @('rendezvous_server = ''relay.example.nl:21116''', 'nat_type = 1', 'serial = 0', '', '[options]', 'custom-rendezvous-server = ''relay.example.nl''', 'relay-server = ''relay.example.nl''', 'api-server = ''''', 'key = ''S2V5T2ZUaGVSZWxheVNlcnZlcjAwMDAwMDAwMDAwMDA=''') -join "`n"
$exe = Join-Path $env:ProgramFiles 'RustDesk\rustdesk.exe'
$configFolders = @((Join-Path $env:WINDIR 'ServiceProfiles\LocalService\AppData\Roaming\RustDesk\config'), (Join-Path $env:WINDIR 'System32\config\systemprofile\AppData\Roaming\RustDesk\config'), $userConfig)
function Stop-RustDesk {
    Stop-Service -Name 'RustDesk' -Force -ErrorAction SilentlyContinue
    Get-Process -Name 'rustdesk' -ErrorAction SilentlyContinue | Stop-Process -Force -ErrorAction SilentlyContinue
    Start-Sleep -Seconds 2
}
function Write-RustDeskConfig {
    foreach ($folder in $configFolders) {
        [void][System.IO.Directory]::CreateDirectory($folder)
        [System.IO.File]::WriteAllText((Join-Path $folder 'RustDesk2.toml'), $toml, (New-Object System.Text.UTF8Encoding $false))
    }
}
function Test-Relay {
    (Test-Path -LiteralPath $serviceFile) -and [bool](Select-String -LiteralPath $serviceFile -SimpleMatch -Pattern $marker -Quiet)
}
function Wait-Service {
    for ($i = 0; $i -lt 60 -and -not (Get-Service -Name 'RustDesk' -ErrorAction SilentlyContinue); $i++) { Start-Sleep -Seconds 1 }
}
if (-not (Test-Path -LiteralPath $exe)) {
    $setup = Start-Process -FilePath $installer -ArgumentList '--silent-install' -PassThru
    if ($setup) { [void]$setup.WaitForExit(180000) }
    for ($i = 0; $i -lt 120 -and -not (Test-Path -LiteralPath $exe); $i++) { Start-Sleep -Seconds 1 }
    Write-Output ('RustDesk geinstalleerd: ' + (Test-Path -LiteralPath $exe))
}
Wait-Service
Start-Sleep -Seconds 15
if (-not (Get-Service -Name 'RustDesk' -ErrorAction SilentlyContinue)) {
    $service = Start-Process -FilePath $exe -ArgumentList '--install-service' -PassThru
    if ($service) { [void]$service.WaitForExit(60000) }
    Wait-Service
    Start-Sleep -Seconds 10
}
Stop-RustDesk
Write-RustDeskConfig
Start-Service -Name 'RustDesk' -ErrorAction SilentlyContinue
Start-Sleep -Seconds 8
$apply = Start-Process -FilePath $exe -ArgumentList @('--config', $rustdeskConfig) -WindowStyle Hidden -PassThru
if ($apply) { [void]$apply.WaitForExit(30000) }
Start-Sleep -Seconds 3
$serviceFile = Join-Path $configFolders[0] 'RustDesk2.toml'
Start-Sleep -Seconds 10
if (-not (Test-Relay)) {
    Write-Output 'Instelling overschreven door RustDesk; opnieuw zetten'
    Stop-RustDesk
    Write-RustDeskConfig
    Start-Service -Name 'RustDesk' -ErrorAction SilentlyContinue
    Start-Sleep -Seconds 10
}
$idSource = Join-Path $configFolders[0] 'RustDesk.toml'
$id = ''
for ($i = 0; $i -lt 30 -and $id -eq ''; $i++) {
    if (Test-Path -LiteralPath $idSource) {
        $found = Select-String -LiteralPath $idSource -Pattern '^id\s*=\s*''(\d+)''' | Select-Object -First 1
        if ($found) { $id = $found.Matches[0].Groups[1].Value }
    }
    if ($id -eq '') { Start-Sleep -Seconds 1 }
}
if ($id -eq '') {
    $id = ((& $exe --get-id) | Out-String).Trim()
    Write-Output ('ID via --get-id: ' + $id)
} else {
    Write-Output ('ID van de service: ' + $id)
}
Set-Content -LiteralPath $idFile -Value $id -Encoding ASCII
if (Test-Relay) {
    Set-Content -LiteralPath $serverFile -Value $relay -Encoding ASCII
    Write-Output ('OK: service staat op ' + $relay + ', ID ' + $id)
} else {
    Write-Output ('FOUT: serverinstelling niet gevonden in ' + $serviceFile)
}
Stop-Transcript | Out-Null
)ps";
    EXPECT_EQ(rustdesk_script(paths, kRelay), expected);
}

TEST(RustDeskScript, ElevatedLaunchQuotesTheScriptPath) {
    EXPECT_EQ(
        elevated_launch_command("C:\\Brisko's\\rustdesk-instellen.ps1"),
        R"ps($p = Start-Process -FilePath 'powershell' -Verb RunAs -WindowStyle Hidden -ArgumentList '-NoProfile -ExecutionPolicy Bypass -File "C:\Brisko''s\rustdesk-instellen.ps1"' -PassThru -ErrorAction Stop; if ($p) { [void]$p.WaitForExit(600000) })ps");
}

}  // namespace
}  // namespace brisko
