# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, in three components, so that packages can be cut along
# them: "program" (zandrel with its desktop entry and icons), "runtime" (the shared report
# library) and "development" (headers, the static library, the library link, the CMake package
# and the pkg-config file).
include(CMakePackageConfigHelpers)

# The program finds its library next to it wherever the tree is installed (a prefix in the
# home folder, a temporary one); a system install in /usr needs no search path.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set_target_properties(zandrel PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
install(TARGETS zandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/app/resources/zandrel.desktop)
  install(FILES app/resources/zandrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT program)
  install(FILES app/resources/zandrel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
  foreach(size ${zandrel_icon_sizes})
    install(FILES app/resources/hicolor/${size}x${size}/apps/zandrel.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT program)
  endforeach()
endif()

set(zandrel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Zandrel)
install(TARGETS zandrel-report EXPORT ZandrelReportTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS zandrel-report-static EXPORT ZandrelReportStaticTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT ZandrelReportTargets NAMESPACE Zandrel:: DESTINATION ${zandrel_cmake_dir}
        COMPONENT development)
install(EXPORT ZandrelReportStaticTargets NAMESPACE Zandrel:: DESTINATION ${zandrel_cmake_dir}
        COMPONENT development)

# The headers keep their folders below include/zandrel.
foreach(header ${zandrel_report_headers})
  file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${header})
  get_filename_component(folder ${relative} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zandrel/${folder} COMPONENT development)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/include/zandrel/Version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zandrel COMPONENT development)

configure_package_config_file(cmake/ZandrelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZandrelConfig.cmake INSTALL_DESTINATION ${zandrel_cmake_dir})
# A 1.x library serves every program built for 1.y with y <= x.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZandrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZandrelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/ZandrelConfigVersion.cmake
        DESTINATION ${zandrel_cmake_dir} COMPONENT development)

# The pkg-config file finds the prefix from where it lies, so it holds in any install prefix.
set(zandrel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH zandrel_pc_to_prefix /${zandrel_pc_dir} /)
string(REGEX REPLACE "/$" "" zandrel_pc_to_prefix "${zandrel_pc_to_prefix}")
configure_file(cmake/zandrel-report.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zandrel-report.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zandrel-report.pc DESTINATION ${zandrel_pc_dir}
        COMPONENT development)
