# SPDX-License-Identifier: MIT
# What an installed zandrel brings to the desktop and the shell besides its program and library
# (the file type of saved reports, the software-centre metainfo, the manual page, the bash
# completion, the copyright and changelog), and how cpack cuts the install components into
# Debian packages: `zandrel` (component "program"), `libzandrel-report1` ("runtime") and
# `libzandrel-report-dev` ("development"). scripts/package builds them.
include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)

# The office that ships the program puts its own address here; example.org is a placeholder.
set(ZANDREL_HOMEPAGE "https://zandrel.example.org/" CACHE STRING "The program's home page, ending in /")
set(ZANDREL_APPSTREAM_ID "org.example.zandrel" CACHE STRING "The program's AppStream id (reverse domain)")
set(ZANDREL_MAINTAINER "The Zandrel maintainers <maintainers@users.noreply.c-seed-2883ae4c.example>"
    CACHE STRING "Who the packages name as their maintainer")

set(zandrel_changelog ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zandrel_changelog} ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
zandrel_read_changelog(${zandrel_changelog})
list(GET ZANDREL_RELEASES 0 zandrel_latest_release)
if(NOT zandrel_latest_release VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest release is ${zandrel_latest_release}, the project's version "
                      "${PROJECT_VERSION}: give the new version its heading in CHANGELOG.md")
endif()

set(zandrel_generated ${CMAKE_CURRENT_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${zandrel_generated})

# Saved reports as a file type, and the software-centre listing.
install(FILES app/resources/zandrel.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT program)
zandrel_appstream_releases(ZANDREL_APPSTREAM_RELEASES)
configure_file(app/resources/zandrel.metainfo.xml.in ${zandrel_generated}/${ZANDREL_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${zandrel_generated}/${ZANDREL_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)

# The manual page and the bash completion come from the program's own table of commands and
# options, printed by the program each time it is linked.
target_compile_definitions(zapp PRIVATE ZANDREL_RELEASE_DATE="${ZANDREL_RELEASE_${PROJECT_VERSION}_DATE}")
add_custom_command(TARGET zandrel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DZANDREL=$<TARGET_FILE:zandrel> -DOUT=${zandrel_generated}
          -P ${CMAKE_CURRENT_LIST_DIR}/ProgramDocuments.cmake
  BYPRODUCTS ${zandrel_generated}/zandrel.1 ${zandrel_generated}/zandrel.1.gz ${zandrel_generated}/zandrel.bash-completion
  COMMENT "Writing the manual page and the bash completion" VERBATIM)
install(FILES ${zandrel_generated}/zandrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${zandrel_generated}/zandrel.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zandrel COMPONENT program)

# The copyright file of each package, in Debian's machine-readable form, and the changelog.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE zandrel_license)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" zandrel_license "${zandrel_license}")
string(REGEX REPLACE "\n+$" "" zandrel_license "${zandrel_license}")
string(REGEX REPLACE "\n\n" "\n.\n" zandrel_license "${zandrel_license}")
string(REGEX REPLACE "\n" "\n " zandrel_license " ${zandrel_license}")
zandrel_debian_changelog(zandrel "${ZANDREL_MAINTAINER}" zandrel_debian_changelog_text)
file(WRITE ${zandrel_generated}/changelog "${zandrel_debian_changelog_text}")
# Without a name or time in its header the file is the same from build to build.
execute_process(COMMAND gzip -9nf ${zandrel_generated}/changelog RESULT_VARIABLE zandrel_gzip_result)
if(NOT zandrel_gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${zandrel_generated}/changelog")
endif()

function(zandrel_package_documents component package comment)
  set(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
           "Upstream-Name: zandrel\nSource: ${ZANDREL_HOMEPAGE}\n")
  if(comment)
    string(REGEX REPLACE "\n" "\n " comment "${comment}")
    string(APPEND text "Comment: ${comment}\n")
  endif()
  string(APPEND text "\nFiles: *\nCopyright: 2026-2027 The Zandrel maintainers\nLicense: Expat\n"
                     "${zandrel_license}\n")
  file(WRITE ${zandrel_generated}/${package}/copyright "${text}")
  install(FILES ${zandrel_generated}/${package}/copyright ${zandrel_generated}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

# The library's soname version names its package, as Debian names library packages.
set(zandrel_library_package libzandrel-report${PROJECT_VERSION_MAJOR})
zandrel_package_documents(program zandrel
  "The program zandrel links pxlib, which is licensed under the GNU General Public License,
version 2 or later (/usr/share/common-licenses/GPL-2). A copy of the program as a whole is
therefore distributed under the terms of that licence; its sources, and the report library,
which does not link pxlib, are under the MIT (Expat) licence below.")
zandrel_package_documents(runtime ${zandrel_library_package} "")
zandrel_package_documents(development libzandrel-report-dev "")

# The dynamic linker's cache is brought up to date when the library comes or goes by a trigger,
# as debhelper sets up for every library package. (cpack also calls ldconfig from the maintainer
# scripts it writes for a package with a library: harmless, and not to be switched off.)
file(WRITE ${zandrel_generated}/triggers "activate-noawait ldconfig\n")

# A stripped install (as cpack makes) strips the static library of its debugging sections too,
# as Debian's packages do: they would make the development package twenty times its size.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug --remove-section=.comment --remove-section=.note
      --enable-deterministic-archives
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:zandrel-report-static>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT development)

# The packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VENDOR "The Zandrel maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZANDREL_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${ZANDREL_HOMEPAGE})
# The libraries go to the multiarch folder that GNUInstallDirs chose for the prefix /usr, so
# the build must be configured for that prefix too (scripts/package does).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program's own library is found in the build; the package that brings it is named by the
# component dependency below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# A package that another of these needs is named in its Depends with this exact version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME zandrel)
set(CPACK_COMPONENT_PROGRAM_DEPENDS runtime)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION misc)
# The report names Arial and Times New Roman: the metric-compatible fonts stand in for them, and
# without any TrueType font a PDF cannot be written.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core")
# xdg-open opens an export after it is written, when the export's settings ask for it.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
"extract the contacts of insurers' quotes and save them as a report
Zandrel is a desktop program for an insurance-brokerage office. It reads the
office's password-protected Paradox tables and copies the name, telephone, fax,
cell and e-mail of every quote placed with the insurers a user picks into one
table, Extract_Table.DB.
.
It prints that table as a landscape A4 report with a preview, and saves the
report as a PDF 1.3 document, an Excel workbook (.xlsx or Excel 5.0/95 .xls) or
an RTF document.
Every step also runs from the command line, without windows.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${zandrel_library_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "fonts-liberation2")
# The shlibs file tells dpkg-shlibdeps of programs built against the library which package
# brings it: a 1.x program needs at least the 1.x it was built with.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${zandrel_generated}/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"report engine with PDF, Excel (.xlsx, .xls) and RTF export
The report library of Zandrel: a report engine with bands, labels, data texts,
shapes, images and rich text, its print pass and preview, and writers that save
a report as a PDF 1.3 document (fonts embedded, compressed, optionally
encrypted), an Excel workbook (.xlsx or Excel 5.0/95 .xls) or an RTF document,
with their setup dialogs.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzandrel-report-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
# What the headers include (Qt), and what a program linking the static library or asking
# pkg-config (which wants every module the file names) needs besides: the Debian package of
# every module the pkg-config file requires, so the two cannot drift apart.
set(zandrel_pc_module_packages
    Qt6Core=qt6-base-dev Qt6Gui=qt6-base-dev Qt6Widgets=qt6-base-dev Qt6PrintSupport=qt6-base-dev
    fontconfig=libfontconfig-dev zlib=zlib1g-dev libjpeg=libjpeg-dev libdeflate=libdeflate-dev
    libcrypto=libssl-dev xlsxwriter=libxlsxwriter-dev)
file(STRINGS cmake/zandrel-report.pc.in zandrel_pc_requires REGEX "^Requires(\\.private)?:")
set(zandrel_dev_depends)
foreach(line IN LISTS zandrel_pc_requires)
  string(REGEX REPLACE "^[^:]*: *" "" line "${line}")
  string(REGEX REPLACE "[ ,]+" ";" modules "${line}")
  foreach(module IN LISTS modules)
    set(package)
    foreach(pair IN LISTS zandrel_pc_module_packages)
      if(pair MATCHES "^${module}=(.*)$")
        set(package ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT package)
      message(FATAL_ERROR "cmake/zandrel-report.pc.in requires ${module}: name its Debian package in "
                          "zandrel_pc_module_packages (cmake/Package.cmake)")
    endif()
    list(APPEND zandrel_dev_depends ${package})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES zandrel_dev_depends)
list(JOIN zandrel_dev_depends ", " CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"report engine with PDF, Excel (.xlsx, .xls) and RTF export (development files)
The report library of Zandrel: a report engine with bands, labels, data texts,
shapes, images and rich text, its print pass and preview, and writers that save
a report as a PDF 1.3 document, an Excel workbook (.xlsx or Excel 5.0/95 .xls)
or an RTF document.
.
This package holds the headers, the static library, the CMake package
(find_package(Zandrel)) and the pkg-config file (zandrel-report).")

include(CPack)
