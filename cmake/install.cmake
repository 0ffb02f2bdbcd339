# Install rules and the exported CMake package: an app's build either embeds
# the sources (add_subdirectory, target tavrel::tavrel) or finds an installed
# copy with find_package(tavrel CONFIG) and links the same imported target.
# Installed: lib/libtavrel.so, the bridge's classes (share/tavrel/tavrel.jar,
# native builds) with their keep rules, the licence, and the package files;
# off Android also the host stand-ins of the platform libraries.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
install(TARGETS tavrel EXPORT tavrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
# Off Android the host stand-ins of the platform libraries go beside it, in
# their own folder (lib/tavrel/platform), for a host program that links it.
if(NOT ANDROID)
  install(TARGETS tav_standin_jnigraphics tav_standin_log
    LIBRARY DESTINATION ${TAV_PLATFORM_STANDIN_INSTALL_DIR} COMPONENT standin)
endif()
if(TARGET tavrel_jar)
  install(FILES ${PROJECT_BINARY_DIR}/tavrel.jar DESTINATION ${CMAKE_INSTALL_DATADIR}/tavrel COMPONENT runtime OPTIONAL)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/java/proguard-rules.pro ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tavrel COMPONENT runtime)
set(TAV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavrel)
install(EXPORT tavrelTargets NAMESPACE tavrel:: DESTINATION ${TAV_CMAKE_DIR} COMPONENT runtime)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tavrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tavrelConfig.cmake INSTALL_DESTINATION ${TAV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tavrelConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tavrelConfig.cmake ${PROJECT_BINARY_DIR}/tavrelConfigVersion.cmake
  DESTINATION ${TAV_CMAKE_DIR} COMPONENT runtime)
