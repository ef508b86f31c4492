# A real-mode MS-DOS .COM program (tiny model), built with Debian's i686
# cross compiler: -m16 makes code for real mode that needs a 386.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# Nothing links against the program, so its calls may pass arguments and
# small structs in registers and keep the stack at the 4 bytes a 386 uses.
# -fbuiltin undoes what -ffreestanding implies: fixed-size copies become a
# few moves rather than calls. A section per function and per object, so
# that the link drops what nothing calls (the tests' own functions of the
# core, the runtime's unused ones).
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -mregparm=3 -freg-struct-return -mpreferred-stack-boundary=2 \
-fomit-frame-pointer -ffreestanding -fbuiltin -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables \
-fno-threadsafe-statics -fno-pic -fno-stack-protector -fcf-protection=none -fno-tree-loop-distribute-patterns \
-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--gc-sections \
-Wl,--no-warn-rwx-segments")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(ZEVLIST_DOS ON)
