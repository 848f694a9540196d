# SPDX-License-Identifier: MIT
# Writes what zandrel prints from its own table of commands and options into OUT: the manual
# page (zandrel.1, and zandrel.1.gz as it is installed) and the bash completion. Run after each
# link of the program (cmake -DZANDREL=... -DOUT=... -P ProgramDocuments.cmake).
foreach(document IN ITEMS "manual-page;zandrel.1" "bash-completion;zandrel.bash-completion")
  list(GET document 0 command)
  list(GET document 1 file)
  # Without windows or a display; a sanitized build's leak report has no place here.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
                          ${ZANDREL} ${command}
                  OUTPUT_FILE ${OUT}/${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "'zandrel ${command}' failed (${result}); ${OUT}/${file} is not made")
  endif()
endforeach()
# Without a name or time in its header the file is the same from build to build.
execute_process(COMMAND gzip -9nkf ${OUT}/zandrel.1 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUT}/zandrel.1")
endif()
