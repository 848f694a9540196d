# Read by ctest after the discovered tests: every test whose name says "Interop" opens our files
# in another program (qpdf, poppler, xlrd, LibreOffice) and carries the label "interop", so
# `ctest -L interop` runs them and `ctest -LE interop` leaves them out.
foreach(program IN LISTS ZANDREL_TEST_PROGRAMS)
  foreach(test IN LISTS ${program}_TESTS)
    if(test MATCHES "Interop")
      set_tests_properties("${test}" PROPERTIES LABELS interop)
    endif()
  endforeach()
endforeach()
