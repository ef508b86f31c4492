# The page (web/) and the core built for it. build-web/page/ is the page as
# it is served: index.html, its script and style, and zevlist-wasm.js, the
# module in base64, so that the page runs from file:// too, where a browser
# fetches nothing. zevlist.wasm beside it is the same module, for those who
# look at what they run.
add_executable(zevlist_wasm src/trim.cpp src/listing.cpp src/wasm/runtime.cpp src/wasm/entry.cpp)
target_include_directories(zevlist_wasm SYSTEM BEFORE PRIVATE src/wasm/include)
target_include_directories(zevlist_wasm PRIVATE src)
target_compile_features(zevlist_wasm PRIVATE cxx_std_20)
target_link_libraries(zevlist_wasm PRIVATE zevlist_warnings)
# Only the headers of src/wasm/include, never the host's. 128-bit SIMD gives
# the core its fast form (src/simd.h); it is set here, not with the
# toolchain's first flags, which a build directory made before keeps.
target_compile_options(zevlist_wasm PRIVATE -nostdinc++ -msimd128)
target_link_options(zevlist_wasm PRIVATE -Wl,--strip-all)
set(zevlist_page ${PROJECT_BINARY_DIR}/page)
set_target_properties(zevlist_wasm PROPERTIES OUTPUT_NAME zevlist SUFFIX .wasm
    RUNTIME_OUTPUT_DIRECTORY ${zevlist_page})

foreach(file index.html zevlist.js style.css)
    configure_file(web/${file} ${zevlist_page}/${file} COPYONLY)
endforeach()
add_custom_command(OUTPUT ${zevlist_page}/zevlist-wasm.js
    COMMAND ${CMAKE_COMMAND} -DWASM=$<TARGET_FILE:zevlist_wasm> -DSCRIPT=${zevlist_page}/zevlist-wasm.js
        -P ${PROJECT_SOURCE_DIR}/web/embed.cmake
    DEPENDS zevlist_wasm web/embed.cmake
    VERBATIM)
add_custom_target(zevlist_page ALL DEPENDS ${zevlist_page}/zevlist-wasm.js)
