# Cross build for 32-bit x86 Windows with mingw-w64, the POSIX thread model
# (std::thread and std::mutex in the C++ library).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QVSDK_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QVSDK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QVSDK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QVSDK_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QVSDK_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QVSDK_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Headers and libraries of the target only: the mingw sysroot, and the
# libraries that the build makes for it (QVSDK_WINDOWS_DEPS, under build/).
set(CMAKE_FIND_ROOT_PATH /usr/${QVSDK_MINGW_TRIPLET} ${QVSDK_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Pass the deps folder on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QVSDK_WINDOWS_DEPS)

# The DLL and the programs carry their C and C++ runtimes and winpthreads
# inside: they need no DLL beyond the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# pkg-config reads the target's .pc files only.
if(QVSDK_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${QVSDK_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
