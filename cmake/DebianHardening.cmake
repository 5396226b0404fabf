# Debian's hardening flags, as dpkg-buildflags gives them with every
# hardening feature on: the stack protector, _FORTIFY_SOURCE, read-only
# relocations and immediate binding (relro, bind-now), and
# position-independent executables. For the program's own code, which the
# packages hold: tessar_hardening_begin() before its folders are added,
# tessar_hardening_end() after (the tests, the benchmarks and the tools keep
# the plain flags). scripts/package.sh switches them on (TESSAR_HARDENING).
if(TESSAR_SANITIZE OR TESSAR_TSAN)
  message(FATAL_ERROR "TESSAR_HARDENING is for the package build, not the sanitizer builds")
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(tessar_dpkg_buildflags name out)
  # Run from the source folder: -ffile-prefix-map then maps it to ".".
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tessar_dpkg_buildflags(CPPFLAGS hardening_cppflags)
tessar_dpkg_buildflags(CXXFLAGS hardening_cxxflags)
tessar_dpkg_buildflags(LDFLAGS hardening_ldflags)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
message(STATUS "Hardening: ${hardening_cppflags} ${hardening_cxxflags} ${hardening_ldflags} PIE")

# Macros: they change the calling folder's options.
macro(tessar_hardening_begin)
  get_directory_property(tessar_plain_compile_options COMPILE_OPTIONS)
  get_directory_property(tessar_plain_link_options LINK_OPTIONS)
  add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
  add_link_options(${hardening_ldflags})
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endmacro()

macro(tessar_hardening_end)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${tessar_plain_compile_options}"
                                      LINK_OPTIONS "${tessar_plain_link_options}")
  unset(CMAKE_POSITION_INDEPENDENT_CODE)
endmacro()
