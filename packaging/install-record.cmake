# The install's record, PREFIX/share/doc/zevlist/installed-files, which
# scripts/uninstall reads: each line "file PATH" or "dir PATH", relative to
# the prefix, the deepest directories first. Run by install(SCRIPT) twice,
# with zevlist_record_step "start" before the install's files (which of the
# directories it will make are new) and "finish" after them (the record).
# packaging.cmake sets zevlist_record (the record's path in the prefix) and
# zevlist_record_dirs (the directories the install makes there).

# A relative prefix names a place in the current directory, as for
# cmake --install itself. CMake notes each file it installs without DESTDIR.
get_filename_component(zevlist_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(zevlist_root "$ENV{DESTDIR}${zevlist_prefix}")

if(zevlist_record_step STREQUAL "start")
    set(zevlist_new_dirs "")
    foreach(dir ${zevlist_record_dirs})
        if(NOT IS_DIRECTORY "${zevlist_root}/${dir}")
            list(APPEND zevlist_new_dirs ${dir})
        endif()
    endforeach()
    # A second install into the same prefix keeps what the first made.
    if(EXISTS "${zevlist_root}/${zevlist_record}")
        file(STRINGS "${zevlist_root}/${zevlist_record}" zevlist_old REGEX "^dir ")
        list(TRANSFORM zevlist_old REPLACE "^dir " "")
        list(APPEND zevlist_new_dirs ${zevlist_old})
    endif()
    return()
endif()

set(zevlist_lines "")
foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
    get_filename_component(file "${file}" ABSOLUTE)
    file(RELATIVE_PATH file "${zevlist_prefix}" "${file}")
    list(APPEND zevlist_lines "file ${file}")
endforeach()
list(APPEND zevlist_lines "file ${zevlist_record}")
list(REMOVE_DUPLICATES zevlist_new_dirs)
list(SORT zevlist_new_dirs ORDER DESCENDING)
foreach(dir ${zevlist_new_dirs})
    list(APPEND zevlist_lines "dir ${dir}")
endforeach()
list(REMOVE_DUPLICATES zevlist_lines)
list(JOIN zevlist_lines "\n" zevlist_text)
file(WRITE "${zevlist_root}/${zevlist_record}" "${zevlist_text}\n")
message(STATUS "Installing: ${zevlist_root}/${zevlist_record} (scripts/uninstall reads it)")
