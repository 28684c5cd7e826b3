# The Windows build (mingw-w64, ./x build-win): everything without Qt. Debian's headers serve
# mingw through folders that hold only the wanted library, since all of /usr/include would bring
# Linux headers in; libxml2 comes from Debian's source package, built for mingw by ./x build-win.
# Resource scripts (windres) for the test programs' manifests.
enable_language(RC)
set(BRISKO_HEADER_LINKS ${CMAKE_BINARY_DIR}/header-links)
file(MAKE_DIRECTORY ${BRISKO_HEADER_LINKS})
foreach(library boost nlohmann)
  file(CREATE_LINK /usr/include/${library} ${BRISKO_HEADER_LINKS}/${library} SYMBOLIC)
endforeach()
# A static runtime: the programs run without any DLL beside them.
add_link_options(-static -static-libgcc -static-libstdc++)
# Unicode Windows calls, and the Windows 7 API level (GetAdaptersAddresses, SetDefaultPrinterW).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

find_package(Threads REQUIRED)
set(BRISKO_LIBXML2_WIN "" CACHE PATH "Where ./x build-win installed libxml2 for Windows")
find_package(libxml2 REQUIRED CONFIG PATHS ${BRISKO_LIBXML2_WIN} NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)

add_library(brisko_system_headers INTERFACE)
target_include_directories(brisko_system_headers SYSTEM INTERFACE ${BRISKO_HEADER_LINKS})

brisko_sources(COMMON_SOURCES ${CMAKE_SOURCE_DIR}/common)
add_library(brisko_common STATIC ${COMMON_SOURCES})
target_include_directories(brisko_common PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(brisko_common PUBLIC brisko_system_headers Threads::Threads advapi32)
target_compile_definitions(brisko_common PRIVATE ${BRISKO_BUILD_DEFINITIONS})

# The device service: winspool for printers, Winsock and the IP Helper for the terminal link.
brisko_sources(AGENT_SOURCES ${CMAKE_SOURCE_DIR}/agent/src)
add_library(brisko_agent STATIC ${AGENT_SOURCES})
target_include_directories(brisko_agent PUBLIC ${CMAKE_SOURCE_DIR}/agent/src)
target_link_libraries(brisko_agent PUBLIC brisko_common LibXml2::LibXml2 Threads::Threads winspool
  iphlpapi ws2_32 mswsock)
target_compile_definitions(brisko_agent PUBLIC BOOST_ASIO_NO_DEPRECATED)

brisko_sources(DEVICE_SERVICE_SOURCES ${CMAKE_SOURCE_DIR}/agent/tools)
add_executable(brisko-device-service ${DEVICE_SERVICE_SOURCES})
target_link_libraries(brisko-device-service PRIVATE brisko_agent)

# The shell's Windows helpers that need no Qt, for their tests under Wine (the shell itself is
# not built for Windows): the default printer, the language, the message boxes, opening with the
# shell.
add_library(brisko_native_win STATIC
  ${CMAKE_SOURCE_DIR}/src/native/default_printer_win.cpp
  ${CMAKE_SOURCE_DIR}/src/native/language.cpp ${CMAKE_SOURCE_DIR}/src/native/language_win.cpp
  ${CMAKE_SOURCE_DIR}/src/native/box_content.cpp ${CMAKE_SOURCE_DIR}/src/native/native_box_win.cpp
  ${CMAKE_SOURCE_DIR}/src/native/shell_open_win.cpp)
target_link_libraries(brisko_native_win PUBLIC brisko_common winspool user32 shell32)

# The maker's-service client, self-update, status report, remote support and the touch keyboard:
# WinHTTP in place of libcurl (which the cross toolchain lacks), BCrypt for SHA-256, the program
# search under the Program Files variables, Authenticode through WinVerifyTrust, the elevated
# PowerShell launch, `reg add`, the installer started through the shell (which asks for the
# administrator rights a setup program requires).
brisko_sources(MAINTENANCE_SOURCES ${CMAKE_SOURCE_DIR}/src/maker ${CMAKE_SOURCE_DIR}/src/update
  ${CMAKE_SOURCE_DIR}/src/support)
add_library(brisko_maintenance STATIC ${MAINTENANCE_SOURCES})
target_include_directories(brisko_maintenance PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(brisko_maintenance PUBLIC ${BRISKO_BUILD_DEFINITIONS})
target_link_libraries(brisko_maintenance PUBLIC brisko_agent winhttp bcrypt wintrust shell32 ole32)

# A stand-in program that records how it was started, for the installer's and shell_open's tests.
add_executable(argument_recorder ${CMAKE_SOURCE_DIR}/tests/support/windows/argument_recorder.cpp)
target_link_options(argument_recorder PRIVATE -municode)
# A stand-in child that reports inherited handles or hangs, for the tests of starting children.
add_executable(handle_probe ${CMAKE_SOURCE_DIR}/tests/support/windows/handle_probe.cpp)
target_link_options(handle_probe PRIVATE -municode)
# A stand-in installer that records how it was started, once plain and once with a manifest that
# requires administrator rights, as setup programs have.
add_executable(installer_stand_in ${CMAKE_SOURCE_DIR}/tests/support/windows/installer_stand_in.cpp)
add_executable(installer_stand_in_admin
  ${CMAKE_SOURCE_DIR}/tests/support/windows/installer_stand_in.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/windows/require_administrator.rc)
foreach(stand_in installer_stand_in installer_stand_in_admin)
  target_link_options(${stand_in} PRIVATE -municode)
  target_link_libraries(${stand_in} PRIVATE shell32 advapi32)
endforeach()
# A stand-in for netsh and PowerShell, for the firewall tests.
add_executable(firewall_stand_in ${CMAKE_SOURCE_DIR}/tests/support/windows/firewall_stand_in.cpp)
target_link_options(firewall_stand_in PRIVATE -municode)
target_link_libraries(firewall_stand_in PRIVATE shell32)
# A program that prints the operator's language, for the language test (which starts it under
# Wine with one locale after another).
add_executable(language_probe ${CMAKE_SOURCE_DIR}/tests/support/windows/language_probe.cpp)
target_link_libraries(language_probe PRIVATE brisko_native_win)
# A program that prints the system's error texts, for the same test.
add_executable(error_text_probe ${CMAKE_SOURCE_DIR}/tests/support/windows/error_text_probe.cpp)
target_link_libraries(error_text_probe PRIVATE brisko_common)

# A program that logs, for the tests of a log that several processes write at once.
add_executable(log_writer_probe ${CMAKE_SOURCE_DIR}/tests/probes/log_writer_probe.cpp)
target_link_libraries(log_writer_probe PRIVATE brisko_common)

# GoogleTest from Debian's source package, built with the same compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The tests call setenv, unsetenv and mkdtemp as on every other system; this header gives them
# those three on Windows, for the test programs only.
set(BRISKO_WINDOWS_TEST_OPTIONS -include ${CMAKE_SOURCE_DIR}/tests/support/windows/posix_test_calls.h)

brisko_tests(UNIT_TESTS ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/agent/src)
# These two drive their sockets with BSD calls of their own (socketpair, MSG_DONTWAIT); the
# code they test is the same on both systems and runs here through the integration tests.
list(FILTER UNIT_TESTS EXCLUDE REGEX "/(http/server|opi/framing/frame)_test\\.cpp$")
add_executable(unit_tests ${UNIT_TESTS} ${CMAKE_SOURCE_DIR}/src/native/default_printer_win_test.cpp
  ${CMAKE_SOURCE_DIR}/src/native/language_id_test.cpp
  ${CMAKE_SOURCE_DIR}/src/native/shell_open_win_test.cpp)
target_compile_options(unit_tests PRIVATE ${BRISKO_WINDOWS_TEST_OPTIONS})
target_link_libraries(unit_tests PRIVATE brisko_agent brisko_native_win gtest_main)
add_dependencies(unit_tests argument_recorder language_probe firewall_stand_in log_writer_probe)

# The message boxes shown for real: they need a desktop, which Wine has only with a display, so
# the Windows leg runs them apart, on a virtual display of their own.
add_executable(dialog_tests ${CMAKE_SOURCE_DIR}/src/native/native_box_win_test.cpp)
target_link_libraries(dialog_tests PRIVATE brisko_native_win gtest_main)

# The maintenance tests: the pure tables, the digest, the client against sim/maker_service.py
# over loopback (started on the Linux side by tests/windows/sim_launcher.py) and the Windows-only
# cases. The Linux installer file's tests (file modes, fork) stay out: installer_file_win_test
# holds the Windows side.
brisko_tests(MAINTENANCE_TESTS ${CMAKE_SOURCE_DIR}/src/maker ${CMAKE_SOURCE_DIR}/src/update
  ${CMAKE_SOURCE_DIR}/src/support)
list(FILTER MAINTENANCE_TESTS EXCLUDE REGEX "/update/installer_file_test\\.cpp$")
add_executable(maintenance_tests ${MAINTENANCE_TESTS}
  ${CMAKE_SOURCE_DIR}/tests/support/windows/sim_process_win.cpp)
target_include_directories(maintenance_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(maintenance_tests PRIVATE ${BRISKO_WINDOWS_TEST_OPTIONS})
target_compile_definitions(maintenance_tests PRIVATE BRISKO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(maintenance_tests PRIVATE brisko_maintenance gtest_main ws2_32)
add_dependencies(maintenance_tests argument_recorder handle_probe installer_stand_in
  installer_stand_in_admin)
