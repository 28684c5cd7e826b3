/*
 * Checks the text generators behind the RustDesk setup: single-quoted PowerShell values, the
 * service configuration, the whole installation script and the elevated launch command. Two tests
 * pin whole texts byte for byte, so any change to a generator's output must be matched here. The
 * other tests read the output back with testing::quoted_after to show that values with
 * apostrophes, typographic quotes or non-ASCII letters return whole and that the statement around
 * them goes on as written. Every script and configuration test uses the one relay, kRelay.
 */
#include "support/rustdesk_script.h"

#include <gtest/gtest.h>

#include <string>

#include "support/powershell_quotes.h"

namespace brisko {
namespace {

// The host reaches the configuration twice bare and once with ":21116" appended; the second value
// becomes the key line and $key; the third reaches the script only as $rustdeskConfig.
const RelaySettings kRelay{"relay.example.nl",
                           "S2V5T2ZUaGVSZWxheVNlcnZlcjAwMDAwMDAwMDAwMDA=", "=0nI0N3boJye"};

// Worked case: "''" gives six quotes, one opening, each of the two doubled to make four, one
// closing. The empty value still gives a complete string, two quotes.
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
    // Streaming the value names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(ps_quote(c.value), c.quoted) << c.value;
}

TEST(RustDeskScript, ServiceConfigurationLines) {
    // Exactly nine lines with no line feed after the last; the empty api-server comes out as ''
    // and the key ends the text.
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
    // user_config holds an apostrophe so the expected text shows it doubled in $userConfig; the
    // other paths hold no quote and come back as written.
    const ScriptPaths paths{"C:\\Brisko\\rustdesk-log.txt",
                            "C:\\Users\\Anne d'Arc\\AppData\\Roaming\\RustDesk\\config",
                            "C:\\Brisko\\rustdesk_id.txt", "C:\\Brisko\\rustdesk_server.txt"};
    // The three bytes before the raw string are the UTF-8 byte-order mark. The ps delimiter lets
    // the script's quotes, backticks and parentheses stand unescaped, and the text ends with a
    // line feed after Stop-Transcript. Each configuration line sits in the @() array with its own
    // quotes doubled, and $marker is the custom-rendezvous-server line that Test-Relay looks for
    // in the service's RustDesk2.toml.
    const std::string expected =
        "\xEF\xBB\xBF"
        R"ps($ErrorActionPreference = 'Continue'
Start-Transcript -LiteralPath 'C:\Brisko\rustdesk-log.txt' -Force | Out-Null
$installer = Join-Path (Split-Path -Parent $MyInvocation.MyCommand.Path) 'RustDesk_Setup.exe'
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
    // A single differing byte fails here, a carriage return too, since the script uses line feeds
    // only.
    EXPECT_EQ(rustdesk_script(paths, kRelay), expected);
}

// Windows PowerShell reads a script without a byte-order mark in the ANSI code page, where the
// 0x82 in the UTF-8 of "ł" and the 0x91 and 0x92 of "Ñ" and "Ò" are quotes that end a value: with
// the mark it reads UTF-8, and every value comes back whole, crafted ones too.
TEST(RustDeskScript, ValuesComeBackWholeAsPowerShellReadsThem) {
    // The first two values carry non-ASCII letters; the last two try to close the string with an
    // ASCII or typographic quote and append a command.
    const std::string values[] = {
        "C:\\Users\\Micha\xC5\x82\\AppData\\Roaming\\RustDesk\\config",
        "C:\\Users\\\xC3\x91\xC3\x92\xC3\xA9\\AppData\\Roaming\\RustDesk\\config",
        "C:\\Users\\x'; Remove-Item C:\\ -Recurse; '",
        "C:\\Users\\O\u2019Brien\u2018; Remove-Item C:\\ -Recurse; \u201A\u201B",
    };
    for (const std::string& value : values) {
        // One value with a distinct suffix per path lets each assignment be found and compared on
        // its own.
        const std::string script = rustdesk_script(
            {value + "\\log.txt", value, value + "\\id.txt", value + "\\server.txt"}, kRelay);
        // The mark must come first, directly followed by the first statement, or PowerShell would
        // not read the file as UTF-8.
        EXPECT_TRUE(script.starts_with("\xEF\xBB\xBF$ErrorActionPreference")) << value;
        // Each row gives the text in front of the string, the value expected after unquoting, and
        // the text that must follow the closing quote.
        const struct {
            std::string marker;
            std::string value;
            std::string after;  // what follows the string: the statement goes on as written
        } expected[] = {
            {"Start-Transcript -LiteralPath ", value + "\\log.txt", " -Force | Out-Null\n"},
            {"$userConfig = ", value, "\n$rustdeskConfig = "},
            {"$idFile = ", value + "\\id.txt", "\n$serverFile = "},
            {"$serverFile = ", value + "\\server.txt", "\n$marker = "},
        };
        for (const auto& e : expected) {
            // quoted_after parses the single-quoted string after the marker; the test uses its
            // unquoted value and the offset just past the closing quote.
            const auto quoted = testing::quoted_after(script, e.marker);
            ASSERT_TRUE(quoted) << e.marker << value;
            EXPECT_EQ(quoted->value, e.value) << e.marker;
            // Text matching right after the closing quote shows the string ended there and not at
            // a quote inside the value.
            EXPECT_TRUE(script.substr(quoted->end).starts_with(e.after)) << e.marker << value;
        }
    }
}

// The elevated PowerShell takes the files over only as written: a new folder under the Windows
// folder's Temp that only the Administrators and the system may change, the files read once and
// copied there when their digests match, the script run from there, the folder removed.
TEST(RustDeskScript, ElevatedLaunchWholeText) {
    // Sixty-four characters is the length of a SHA-256 digest in hexadecimal; the repeated letter
    // makes it easy to spot in the text.
    const std::string digest(64, 'a');
    // Without an installer digest only the script is copied and checked. The inner command sits
    // inside the single-quoted ArgumentList, so each of its quotes appears doubled: ''Stop''
    // reaches the elevated PowerShell as 'Stop'. WaitForExit(600000) is ten minutes in
    // milliseconds.
    EXPECT_EQ(
        elevated_launch_command({"C:\\Brisko", digest, std::nullopt}),
        R"ps($p = Start-Process -FilePath 'powershell' -Verb RunAs -WindowStyle Hidden -ArgumentList '-NoProfile -ExecutionPolicy Bypass -Command "$ErrorActionPreference = ''Stop''; $source = ''C:\Brisko''; $run = Join-Path ([Environment]::GetFolderPath(''Windows'')) (''Temp\brisko-'' + [Guid]::NewGuid().ToString(''N'')); $admins = New-Object System.Security.Principal.SecurityIdentifier ''S-1-5-32-544''; $list = New-Object System.Security.AccessControl.DirectorySecurity; $list.SetOwner($admins); $list.SetAccessRuleProtection($true, $false); foreach ($entry in @(''S-1-5-32-544'', ''FullControl''), @(''S-1-5-18'', ''FullControl''), @(''S-1-3-4'', ''ReadAndExecute'')) { $list.AddAccessRule((New-Object System.Security.AccessControl.FileSystemAccessRule (New-Object System.Security.Principal.SecurityIdentifier $entry[0]), $entry[1], ''ContainerInherit, ObjectInherit'', ''None'', ''Allow'')) }; [void][System.IO.Directory]::CreateDirectory($run, $list); function Copy-Checked($name, $digest) { $bytes = [System.IO.File]::ReadAllBytes((Join-Path $source $name)); $hash = [BitConverter]::ToString([System.Security.Cryptography.SHA256]::Create().ComputeHash($bytes)).Replace(''-'', ''''); if ($hash -ne $digest) { throw (''Gewijzigd na het schrijven: '' + $name) }; [System.IO.File]::WriteAllBytes((Join-Path $run $name), $bytes) }; try { Copy-Checked ''rustdesk-instellen.ps1'' ''aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa''; & (Join-Path $run ''rustdesk-instellen.ps1'') } finally { Remove-Item -LiteralPath $run -Recurse -Force -ErrorAction SilentlyContinue }"' -PassThru -ErrorAction Stop; if ($p) { [void]$p.WaitForExit(600000) })ps");
}

// The data folder reaches the elevated PowerShell whole through both levels of quoting, inside
// one double-quoted argument; the installer is taken over only when one was downloaded.
TEST(RustDeskScript, ElevatedLaunchCarriesTheFolderAndTheDigests) {
    // Different letters for the two digests keep the script's and the installer's Copy-Checked
    // arguments apart.
    const std::string script_digest(64, 'a');
    const std::string installer_digest(64, 'b');
    // A plain folder; one with non-ASCII letters, an apostrophe and a trailing backslash; one that
    // tries to break out with a typographic and an ASCII quote.
    const std::string folders[] = {
        "C:\\Brisko",
        "C:\\Users\\Micha\xC5\x82\\Kassa d'Arc \xC3\x91\xC3\x92\\",
        "C:\\x\u2019; Remove-Item C:\\ -Recurse; '",
    };
    for (const std::string& folder : folders) {
        // Each folder is run both without and with an installer digest.
        for (const bool installer : {false, true}) {
            const std::string command = elevated_launch_command(
                {folder, script_digest,
                 installer ? std::optional<std::string>(installer_digest) : std::nullopt});
            // The outer level: the whole argument string is one single-quoted value, and
            // quoted_after undoes its doubling.
            const auto arguments = testing::quoted_after(command, "-ArgumentList ");
            ASSERT_TRUE(arguments) << folder;
            EXPECT_TRUE(
                command.substr(arguments->end).starts_with(" -PassThru -ErrorAction Stop;"));
            // What remains must be the fixed switches followed by one double-quoted -Command
            // argument.
            const std::string_view args = arguments->value;
            const std::string_view head = "-NoProfile -ExecutionPolicy Bypass -Command \"";
            ASSERT_TRUE(args.starts_with(head) && args.ends_with("\"")) << args;
            // steps is the inner command without its surrounding double quotes.
            const std::string_view steps = args.substr(head.size(), args.size() - head.size() - 1);
            // No double quote may appear inside, since one would end the -Command argument early.
            EXPECT_EQ(steps.find('"'), std::string_view::npos);

            // The inner level: the folder is again single-quoted and must come back unchanged
            // after the second unquoting.
            const auto source = testing::quoted_after(steps, "$source = ");
            ASSERT_TRUE(source);
            EXPECT_EQ(source->value, folder);
            // The statement after $source follows directly, so the folder's own quotes did not end
            // the string early.
            EXPECT_TRUE(steps.substr(source->end).starts_with("; $run = "));
            // The script is always copied and checked against its digest.
            const auto script =
                testing::quoted_after(steps, "Copy-Checked 'rustdesk-instellen.ps1' ");
            ASSERT_TRUE(script);
            EXPECT_EQ(script->value, script_digest);
            const auto setup = testing::quoted_after(steps, "Copy-Checked 'RustDesk_Setup.exe' ");
            // The installer's Copy-Checked appears exactly when an installer digest was given.
            EXPECT_EQ(setup.has_value(), installer);
            if (setup) {
                EXPECT_EQ(setup->value, installer_digest);
            }
            // The script runs from the copied folder inside try, and the finally block that
            // removes that folder follows at once.
            EXPECT_NE(steps.find("; & (Join-Path $run 'rustdesk-instellen.ps1') } finally { "),
                      std::string_view::npos);
        }
    }
}

}  // namespace
}  // namespace brisko
