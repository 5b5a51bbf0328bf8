# Installs the libraries, their headers and a CMake package, so that a
# program can say find_package(wirecore) and link wirecore::wirecore.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS wirecore_third_party wirecore_platform wirecore_logging wirecore_messaging
                wirecore_wirecore
  EXPORT wirecoreTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set_target_properties(wirecore_third_party PROPERTIES EXPORT_NAME third_party)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/wirecore/"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wirecore
  FILES_MATCHING PATTERN "*.h")
install(EXPORT wirecoreTargets
  NAMESPACE wirecore::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wirecore)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/wirecoreConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/wirecoreConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wirecore)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/wirecoreConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/wirecoreConfig.cmake"
              "${PROJECT_BINARY_DIR}/wirecoreConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wirecore)

# A tiny consumer is configured, built and run against the installed package.
# (Not for sanitized builds: the consumer is built without the sanitizer runtime.)
if(WIRECORE_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  set(_prefix "${PROJECT_BINARY_DIR}/consumer-prefix")
  add_test(NAME package.install
    COMMAND "${CMAKE_COMMAND}" --install "${PROJECT_BINARY_DIR}" --prefix "${_prefix}")
  add_test(NAME package.consumer
    COMMAND "${CMAKE_CTEST_COMMAND}"
      --build-and-test "${PROJECT_SOURCE_DIR}/cmake/consumer" "${PROJECT_BINARY_DIR}/consumer"
      --build-generator Ninja
      --build-options "-DCMAKE_PREFIX_PATH=${_prefix}" "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
        "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
      --test-command consumer)
  set_tests_properties(package.install PROPERTIES FIXTURES_SETUP wirecore_package)
  set_tests_properties(package.consumer PROPERTIES FIXTURES_REQUIRED wirecore_package)
endif()
