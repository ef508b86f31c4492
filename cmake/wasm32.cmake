# The browser's build: a WebAssembly module with no C or C++ library, built
# with Debian's clang and wasm-ld (packages clang and lld). The few standard
# headers the core includes come from src/wasm/include, the C functions it
# calls from src/wasm/runtime.cpp. Bulk memory makes copies and fills single
# instructions; every current browser has it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-unknown-unknown)
# -fbuiltin undoes what -ffreestanding implies: fixed-size copies become a
# few loads and stores rather than calls.
set(CMAKE_CXX_FLAGS_INIT "-ffreestanding -fbuiltin -fno-exceptions -fno-rtti -fno-threadsafe-statics -mbulk-memory")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -fuse-ld=lld -Wl,--no-entry -Wl,-z,stack-size=65536")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(ZEVLIST_WASM ON)
