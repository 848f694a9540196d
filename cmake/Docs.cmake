# SPDX-License-Identifier: MIT
# The report library's reference documentation, made by Doxygen from the headers' comments
# (docs/doxygen-filter reads them) and the pages in docs/:
#   cmake --build build --target docs      ->  build/docs/html/index.html
# Every installed header is the library's public face: every declaration in them has a comment,
# which a test checks.
set(ZANDREL_PUBLIC_HEADERS ${CMAKE_CURRENT_BINARY_DIR}/include/zandrel/Version.h ${zandrel_report_headers})
set(zandrel_doc_pages ${CMAKE_CURRENT_SOURCE_DIR}/docs/using-the-library.md)

find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()
function(zandrel_doxyfile name output extractAll html)
  set(ZANDREL_DOCS_OUTPUT ${output})
  set(ZANDREL_DOCS_EXTRACT_ALL ${extractAll})
  set(ZANDREL_DOCS_HTML ${html})
  list(JOIN ARGN " " ZANDREL_DOCS_INPUT)
  file(MAKE_DIRECTORY ${output})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/Doxyfile.in ${output}/${name} @ONLY)
endfunction()

# The reference shows every installed header, the public ones with all their comments.
zandrel_doxyfile(Doxyfile ${CMAKE_CURRENT_BINARY_DIR}/docs YES YES
  ${zandrel_doc_pages} ${CMAKE_CURRENT_BINARY_DIR}/include/zandrel/Version.h ${zandrel_report_headers})
add_custom_target(docs
  COMMAND ${DOXYGEN_EXECUTABLE} ${CMAKE_CURRENT_BINARY_DIR}/docs/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E echo "The reference is in ${CMAKE_CURRENT_BINARY_DIR}/docs/html/index.html"
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} VERBATIM)
# The check reads only the public headers and lists what it finds without a comment.
zandrel_doxyfile(Doxyfile-check ${CMAKE_CURRENT_BINARY_DIR}/docs-check NO NO ${ZANDREL_PUBLIC_HEADERS})
