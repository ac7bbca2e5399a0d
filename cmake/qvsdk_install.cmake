# The installed package: the shared library with its SONAME links, the public
# headers, a pkg-config file and a CMake package giving the imported target
# qvsdk_sdkmanager::qvsdk_sdkmanager.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS qvsdk_sdkmanager EXPORT qvsdk_sdkmanager_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/include/qvsdk/qvsdk_api.h
  ${PROJECT_SOURCE_DIR}/include/qvsdk/qvsdk_sdkmanager.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qvsdk)

set(QVSDK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qvsdk_sdkmanager)
install(EXPORT qvsdk_sdkmanager_targets
  NAMESPACE qvsdk_sdkmanager::
  FILE qvsdk_sdkmanagerTargets.cmake
  DESTINATION ${QVSDK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qvsdk_sdkmanagerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qvsdk_sdkmanagerConfig.cmake
  INSTALL_DESTINATION ${QVSDK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qvsdk_sdkmanagerConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/qvsdk_sdkmanagerConfig.cmake
  ${PROJECT_BINARY_DIR}/qvsdk_sdkmanagerConfigVersion.cmake
  DESTINATION ${QVSDK_CMAKE_DIR})

# Relative to the file's own place, so that the prefix can move.
file(RELATIVE_PATH QVSDK_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${PROJECT_SOURCE_DIR}/cmake/qvsdk_sdkmanager.pc.in ${PROJECT_BINARY_DIR}/qvsdk_sdkmanager.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qvsdk_sdkmanager.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
