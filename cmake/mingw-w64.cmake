# The product's target: 64-bit Windows, built with MinGW-w64 (POSIX threads
# model, for std::thread) and linked statically, so that the executables need
# nothing beside Windows' own DLLs. Programs built here run under Wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The static libraries from scripts/build-windows-deps.sh. Checks compiled
# during configuration read this file again and need the prefix too.
if(NOT VELMORA_DEPS_PREFIX)
  set(VELMORA_DEPS_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build/deps/windows)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VELMORA_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(GTest_ROOT ${VELMORA_DEPS_PREFIX})

# Without this, FindZLIB picks the import library and the executables need
# zlib1.dll, -static or not.
set(ZLIB_USE_STATIC_LIBS ON)
# libgcc, libstdc++ and winpthread inside the executables.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Test programs run under Wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/run.sh
                                  ${CMAKE_BINARY_DIR}/wine)
