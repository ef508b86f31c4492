# Cross-compiles for another Linux processor with Debian's cross compilers
# (g++-TRIPLE), set by the toolchain file that includes this one. i686 runs
# here natively against the cross compiler's own libraries; other processors
# run under qemu-user, which needs no binfmt_misc when it is named as the
# launcher.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${ZEVLIST_TRIPLE}")
set(CMAKE_C_COMPILER ${ZEVLIST_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZEVLIST_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZEVLIST_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(sysroot_libraries /usr/${ZEVLIST_TRIPLE}/lib)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
    set(CMAKE_EXE_LINKER_FLAGS_INIT
        "-Wl,--dynamic-linker=${sysroot_libraries}/ld-linux.so.2 -Wl,-rpath,${sysroot_libraries}")
    set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath,${sysroot_libraries}")
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${ZEVLIST_TRIPLE})
endif()
