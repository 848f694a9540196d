# SPDX-License-Identifier: MIT
# The test that every declaration of the public headers has a comment: runs Doxygen over them
# and fails with the list of what it found undocumented.
#   cmake -DDOXYGEN=... -DDOXYFILE=... -DLOG=... -P CheckDocumentation.cmake
file(REMOVE ${LOG})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "doxygen failed: ${errors}")
endif()
file(STRINGS ${LOG} warnings REGEX "is not documented")
list(REMOVE_DUPLICATES warnings)
list(LENGTH warnings count)
if(count GREATER 0)
  list(JOIN warnings "\n" text)
  message(FATAL_ERROR "${count} public declarations have no comment:\n${text}")
endif()
message(STATUS "every public declaration has a comment")
