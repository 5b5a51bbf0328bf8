# Third-party libraries. Everything comes from Debian's packages; the Windows
# cross build reads the same headers through a folder of symlinks, so that
# glibc's headers in /usr/include never reach the MinGW compiler.
find_package(Threads REQUIRED)

if(CMAKE_CROSSCOMPILING AND WIN32)
  set(_host_include "${PROJECT_BINARY_DIR}/host-include")
  file(MAKE_DIRECTORY "${_host_include}")
  foreach(_dir boost fmt)
    if(NOT EXISTS "${_host_include}/${_dir}")
      file(CREATE_LINK "/usr/include/${_dir}" "${_host_include}/${_dir}" SYMBOLIC)
    endif()
  endforeach()
  add_library(wirecore_third_party INTERFACE)
  # Only while building: a cross-built package's user points the MinGW
  # compiler at fmt and Boost in their own way.
  target_include_directories(wirecore_third_party SYSTEM INTERFACE
    "$<BUILD_INTERFACE:${_host_include}>")
  target_compile_definitions(wirecore_third_party INTERFACE FMT_HEADER_ONLY)
  set(WIRECORE_FMT_TARGET wirecore_third_party)
else()
  # The public headers include fmt's and Boost's (JSON and Describe, header
  # only), so both reach a user through the exported targets;
  # cmake/wirecoreConfig.cmake.in finds the same versions.
  find_package(fmt 9 REQUIRED)
  find_package(Boost 1.81 REQUIRED)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  add_library(wirecore_third_party INTERFACE)
  target_link_libraries(wirecore_third_party INTERFACE fmt::fmt Boost::headers)
endif()

if(WIN32)
  target_compile_definitions(wirecore_third_party INTERFACE
    _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
