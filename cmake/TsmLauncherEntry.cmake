# Run by `cmake --install`: writes the desktop program's launcher entry into
# <datadir>/applications. Its Exec names the program where this install puts it,
# which only the install knows (cmake --install --prefix); tsm-launcher-exec quotes
# that path by the desktop-entry rules, with the start-up entry's own code.
# Set by the install code before: TSM_LAUNCHER_TEMPLATE, TSM_LAUNCHER_EXEC_TOOL,
# TSM_LAUNCHER_STAGING, TSM_LAUNCHER_BINDIR, TSM_LAUNCHER_DATADIR.
foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${TSM_LAUNCHER_${kind}}")
    set(folder_${kind} "${TSM_LAUNCHER_${kind}}")
  else()
    set(folder_${kind} "${CMAKE_INSTALL_PREFIX}/${TSM_LAUNCHER_${kind}}")
  endif()
endforeach()
execute_process(COMMAND "${TSM_LAUNCHER_EXEC_TOOL}" "${folder_BINDIR}/TesmarinMedia"
  OUTPUT_VARIABLE TSM_LAUNCHER_EXEC RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The launcher entry's Exec could not be made (${TSM_LAUNCHER_EXEC_TOOL}: ${status})")
endif()
# A staging folder per destination: installs into several prefixes may run at once
# (the tests do), and each writes an entry of its own.
string(MD5 destination "$ENV{DESTDIR}${folder_DATADIR}")
set(staged "${TSM_LAUNCHER_STAGING}/${destination}/TesmarinMedia.desktop")
configure_file("${TSM_LAUNCHER_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL "${staged}" DESTINATION "${folder_DATADIR}/applications")
