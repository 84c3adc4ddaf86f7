# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the -posix
# compilers: std::thread and std::mutex need the winpthreads flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OLNK5_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OLNK5_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OLNK5_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OLNK5_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${OLNK5_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${OLNK5_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Libraries and headers come only from the MinGW sysroot and the folders given
# in CMAKE_PREFIX_PATH / CMAKE_FIND_ROOT_PATH; programs (moc, rcc, uic) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${OLNK5_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
