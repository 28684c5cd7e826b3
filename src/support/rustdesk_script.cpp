#include "support/rustdesk_script.h"

#include <array>

namespace brisko {

namespace {

// Steps shared by the first set-up and its repair: stop the service and every RustDesk
// process (the service would overwrite its file while running), write the configuration into
// all three folders, and start the service again.
constexpr std::string_view kFunctions =
    "function Stop-RustDesk {\n"
    "    Stop-Service -Name 'RustDesk' -Force -ErrorAction SilentlyContinue\n"
    "    Get-Process -Name 'rustdesk' -ErrorAction SilentlyContinue | "
    "Stop-Process -Force -ErrorAction SilentlyContinue\n"
    "    Start-Sleep -Seconds 2\n"
    "}\n"
    "function Write-RustDeskConfig {\n"
    "    foreach ($folder in $configFolders) {\n"
    "        [void][System.IO.Directory]::CreateDirectory($folder)\n"
    "        [System.IO.File]::WriteAllText((Join-Path $folder 'RustDesk2.toml'), $toml, "
    "(New-Object System.Text.UTF8Encoding $false))\n"
    "    }\n"
    "}\n"
    "function Test-Relay {\n"
    "    (Test-Path -LiteralPath $serviceFile) -and "
    "[bool](Select-String -LiteralPath $serviceFile -SimpleMatch -Pattern $marker -Quiet)\n"
    "}\n"
    "function Wait-Service {\n"
    "    for ($i = 0; $i -lt 60 -and -not (Get-Service -Name 'RustDesk' -ErrorAction "
    "SilentlyContinue); $i++) { Start-Sleep -Seconds 1 }\n"
    "}\n";

constexpr std::string_view kSteps =
    "if (-not (Test-Path -LiteralPath $exe)) {\n"
    "    $setup = Start-Process -FilePath $installer -ArgumentList '--silent-install' -PassThru\n"
    "    if ($setup) { [void]$setup.WaitForExit(180000) }\n"
    "    for ($i = 0; $i -lt 120 -and -not (Test-Path -LiteralPath $exe); $i++) "
    "{ Start-Sleep -Seconds 1 }\n"
    "    Write-Output ('RustDesk geinstalleerd: ' + (Test-Path -LiteralPath $exe))\n"
    "}\n"
    "Wait-Service\n"
    "Start-Sleep -Seconds 15\n"
    "if (-not (Get-Service -Name 'RustDesk' -ErrorAction SilentlyContinue)) {\n"
    "    $service = Start-Process -FilePath $exe -ArgumentList '--install-service' -PassThru\n"
    "    if ($service) { [void]$service.WaitForExit(60000) }\n"
    "    Wait-Service\n"
    "    Start-Sleep -Seconds 10\n"
    "}\n"
    "Stop-RustDesk\n"
    "Write-RustDeskConfig\n"
    "Start-Service -Name 'RustDesk' -ErrorAction SilentlyContinue\n"
    "Start-Sleep -Seconds 8\n"
    "$apply = Start-Process -FilePath $exe -ArgumentList @('--config', $rustdeskConfig) "
    "-WindowStyle Hidden -PassThru\n"
    "if ($apply) { [void]$apply.WaitForExit(30000) }\n"
    "Start-Sleep -Seconds 3\n"
    "$serviceFile = Join-Path $configFolders[0] 'RustDesk2.toml'\n"
    "Start-Sleep -Seconds 10\n"
    "if (-not (Test-Relay)) {\n"
    "    Write-Output 'Instelling overschreven door RustDesk; opnieuw zetten'\n"
    "    Stop-RustDesk\n"
    "    Write-RustDeskConfig\n"
    "    Start-Service -Name 'RustDesk' -ErrorAction SilentlyContinue\n"
    "    Start-Sleep -Seconds 10\n"
    "}\n"
    "$idSource = Join-Path $configFolders[0] 'RustDesk.toml'\n"
    "$id = ''\n"
    "for ($i = 0; $i -lt 30 -and $id -eq ''; $i++) {\n"
    "    if (Test-Path -LiteralPath $idSource) {\n"
    "        $found = Select-String -LiteralPath $idSource -Pattern '^id\\s*=\\s*''(\\d+)''' | "
    "Select-Object -First 1\n"
    "        if ($found) { $id = $found.Matches[0].Groups[1].Value }\n"
    "    }\n"
    "    if ($id -eq '') { Start-Sleep -Seconds 1 }\n"
    "}\n"
    "if ($id -eq '') {\n"
    "    $id = ((& $exe --get-id) | Out-String).Trim()\n"
    "    Write-Output ('ID via --get-id: ' + $id)\n"
    "} else {\n"
    "    Write-Output ('ID van de service: ' + $id)\n"
    "}\n"
    "Set-Content -LiteralPath $idFile -Value $id -Encoding ASCII\n"
    "if (Test-Relay) {\n"
    "    Set-Content -LiteralPath $serverFile -Value $relay -Encoding ASCII\n"
    "    Write-Output ('OK: service staat op ' + $relay + ', ID ' + $id)\n"
    "} else {\n"
    "    Write-Output ('FOUT: serverinstelling niet gevonden in ' + $serviceFile)\n"
    "}\n"
    "Stop-Transcript | Out-Null\n";

// PowerShell ends a single-quoted string at the ASCII apostrophe and at the four typographic
// single quotes U+2018 to U+201B alike. The length of the one that `text` starts with, in UTF-8
// bytes; 0 when it starts with another character.
std::size_t single_quote_length(std::string_view text) {
    if (text.starts_with('\'')) return 1;
    if (text.size() < 3 || !text.starts_with("\xE2\x80")) return 0;
    const auto last = static_cast<unsigned char>(text[2]);
    return last >= 0x98 && last <= 0x9B ? 3 : 0;
}

std::string assign(std::string_view name, std::string_view value) {
    return "$" + std::string(name) + " = " + ps_quote(value) + "\n";
}

}  // namespace

std::string ps_quote(std::string_view value) {
    std::string quoted = "'";
    while (!value.empty()) {
        const std::size_t length = single_quote_length(value);
        const std::string_view unit = value.substr(0, length == 0 ? 1 : length);
        quoted += unit;
        if (length != 0) quoted += unit;
        value.remove_prefix(unit.size());
    }
    quoted += '\'';
    return quoted;
}

std::string rustdesk_toml(const RelaySettings& relay) {
    const std::array<std::string, 9> lines = {
        "rendezvous_server = '" + relay.host + ":21116'",
        "nat_type = 1",
        "serial = 0",
        "",
        "[options]",
        "custom-rendezvous-server = '" + relay.host + "'",
        "relay-server = '" + relay.host + "'",
        "api-server = ''",
        "key = '" + relay.key + "'",
    };
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

std::string rustdesk_script(const ScriptPaths& paths, const RelaySettings& relay) {
    // Windows PowerShell reads a script without a byte-order mark in the ANSI code page: the
    // letters of a path outside it would be garbled, and bytes such as 0x91 and 0x92 inside
    // their UTF-8 would read as quotes that end a value early. With the mark, every PowerShell
    // reads UTF-8.
    std::string script = "\xEF\xBB\xBF";
    script += "$ErrorActionPreference = 'Continue'\n";
    script +=
        "Start-Transcript -LiteralPath " + ps_quote(paths.transcript) + " -Force | Out-Null\n";
    script += "$installer = Join-Path (Split-Path -Parent $MyInvocation.MyCommand.Path) " +
              ps_quote(kRustDeskInstallerName) + "\n";
    script += assign("relay", relay.host);
    script += assign("key", relay.key);
    script += assign("userConfig", paths.user_config);
    script += assign("rustdeskConfig", relay.config);
    script += assign("idFile", paths.id_file);
    script += assign("serverFile", paths.server_file);
    script += assign("marker", "custom-rendezvous-server = '" + relay.host + "'");
    script += "$toml = @(";
    const std::string toml = rustdesk_toml(relay);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = toml.find('\n', start);
        if (start != 0) script += ", ";
        script += ps_quote(std::string_view(toml).substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    script += ") -join \"`n\"\n";
    script += "$exe = Join-Path $env:ProgramFiles 'RustDesk\\rustdesk.exe'\n";
    script +=
        "$configFolders = @((Join-Path $env:WINDIR "
        "'ServiceProfiles\\LocalService\\AppData\\Roaming\\RustDesk\\config'), "
        "(Join-Path $env:WINDIR "
        "'System32\\config\\systemprofile\\AppData\\Roaming\\RustDesk\\config'), "
        "$userConfig)\n";
    script += kFunctions;
    script += kSteps;
    return script;
}

std::string elevated_launch_command(const ElevatedFiles& files) {
    // What the elevated PowerShell runs. The operator's own files may be changed by any program
    // of the operator's account (and the elevation may be another account's), so what runs as
    // administrator is taken only as written: copied into a new folder under the Windows
    // folder's Temp, which only the Administrators and the system can change (its owner too, and
    // the owner's implied rights taken away), each file read once and copied only when its
    // digest is the one computed when it was written. One line in single quotes only: it
    // travels as one double-quoted argument.
    std::string copies = "Copy-Checked " + ps_quote(kRustDeskScriptName) + " " +
                         ps_quote(files.script_digest) + "; ";
    if (files.installer_digest) {
        copies += "Copy-Checked " + ps_quote(kRustDeskInstallerName) + " " +
                  ps_quote(*files.installer_digest) + "; ";
    }
    const std::string steps =
        "$ErrorActionPreference = 'Stop'; $source = " + ps_quote(files.folder) +
        "; $run = Join-Path ([Environment]::GetFolderPath('Windows')) ('Temp\\brisko-' + "
        "[Guid]::NewGuid().ToString('N')); $admins = New-Object "
        "System.Security.Principal.SecurityIdentifier 'S-1-5-32-544'; $list = New-Object "
        "System.Security.AccessControl.DirectorySecurity; $list.SetOwner($admins); "
        "$list.SetAccessRuleProtection($true, $false); foreach ($entry in "
        "@('S-1-5-32-544', 'FullControl'), @('S-1-5-18', 'FullControl'), @('S-1-3-4', "
        "'ReadAndExecute')) { "
        "$list.AddAccessRule((New-Object System.Security.AccessControl.FileSystemAccessRule "
        "(New-Object System.Security.Principal.SecurityIdentifier $entry[0]), $entry[1], "
        "'ContainerInherit, ObjectInherit', 'None', 'Allow')) }; "
        "[void][System.IO.Directory]::CreateDirectory($run, $list); function Copy-Checked($name, "
        "$digest) { $bytes = [System.IO.File]::ReadAllBytes((Join-Path $source $name)); $hash = "
        "[BitConverter]::ToString([System.Security.Cryptography.SHA256]::Create()."
        "ComputeHash($bytes)).Replace('-', ''); if ($hash -ne $digest) { throw ('Gewijzigd na "
        "het schrijven: ' + $name) }; [System.IO.File]::WriteAllBytes((Join-Path $run $name), "
        "$bytes) }; try { " +
        copies + "& (Join-Path $run " + ps_quote(kRustDeskScriptName) +
        ") } finally { Remove-Item -LiteralPath $run -Recurse -Force -ErrorAction "
        "SilentlyContinue }";
    const std::string arguments = "-NoProfile -ExecutionPolicy Bypass -Command \"" + steps + "\"";
    return "$p = Start-Process -FilePath 'powershell' -Verb RunAs -WindowStyle Hidden "
           "-ArgumentList " +
           ps_quote(arguments) +
           " -PassThru -ErrorAction Stop; if ($p) { [void]$p.WaitForExit(600000) }";
}

}  // namespace brisko
