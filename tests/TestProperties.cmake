# SPDX-License-Identifier: MIT
# Read by ctest after the discovered tests, so every test gets these whatever discovery passed
# on (a list given to discovery as a property value loses all but its first element).
# - The environment: Qt's offscreen platform and a UTF-8 locale that is not the user's.
# - A time limit: a test that waits on a window nothing closes, or loops, fails at the limit
#   instead of holding the suite for ever.
# - Every test whose name says "Interop" opens our files in another program (qpdf, poppler,
#   xlrd, LibreOffice) and carries the label "interop", so `ctest -L interop` runs them and
#   `ctest -LE interop` leaves them out.
foreach(program IN LISTS ZANDREL_TEST_PROGRAMS)
  foreach(test IN LISTS ${program}_TESTS)
    set_tests_properties("${test}" PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
      TIMEOUT ${ZANDREL_TEST_TIMEOUT})
    if(test MATCHES "Interop")
      set_tests_properties("${test}" PROPERTIES LABELS interop)
    endif()
  endforeach()
endforeach()
