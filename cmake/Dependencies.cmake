# The libraries the system is built on: libzip (over zlib) for the ZIP
# container, ISA-L for inflating, libyaml for reading settings, and on host
# libcrypto for SHA-256 (Windows has BCrypt, loaded at run time). Each ends up
# as one imported target named deps::<name>.

if(WIN32)
  # Static builds from Debian's source packages (scripts/build-windows-deps.sh);
  # the toolchain file points CMAKE_FIND_ROOT_PATH at their prefix.
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  find_package(libzip CONFIG REQUIRED)
  find_package(yaml CONFIG REQUIRED)
  find_library(ISAL_LIBRARY NAMES libisal.a isal REQUIRED)
  find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h REQUIRED)

  add_library(deps::zip INTERFACE IMPORTED)
  target_link_libraries(deps::zip INTERFACE libzip::zip ZLIB::ZLIB)
  add_library(deps::yaml INTERFACE IMPORTED)
  target_link_libraries(deps::yaml INTERFACE yaml)
  target_compile_definitions(deps::yaml INTERFACE YAML_DECLARE_STATIC)
  add_library(deps::isal UNKNOWN IMPORTED)
  set_target_properties(deps::isal PROPERTIES IMPORTED_LOCATION ${ISAL_LIBRARY}
                                              INTERFACE_INCLUDE_DIRECTORIES ${ISAL_INCLUDE_DIR})
  # Nothing to link: the backend loads what it needs of Windows (bcrypt.dll)
  # from the system directory at run time.
  add_library(deps::platform INTERFACE IMPORTED)
else()
  # Debian's libzip CMake config needs the zip tools installed; pkg-config
  # does not.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(LIBYAML REQUIRED IMPORTED_TARGET yaml-0.1)
  pkg_check_modules(LIBISAL REQUIRED IMPORTED_TARGET libisal)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(Threads REQUIRED)

  add_library(deps::zip INTERFACE IMPORTED)
  target_link_libraries(deps::zip INTERFACE PkgConfig::LIBZIP)
  add_library(deps::yaml INTERFACE IMPORTED)
  target_link_libraries(deps::yaml INTERFACE PkgConfig::LIBYAML)
  add_library(deps::isal INTERFACE IMPORTED)
  target_link_libraries(deps::isal INTERFACE PkgConfig::LIBISAL)
  add_library(deps::platform INTERFACE IMPORTED)
  target_link_libraries(deps::platform INTERFACE OpenSSL::Crypto Threads::Threads)
endif()
