# What an install puts where: the usual tree on Linux, a folder of the
# program and DOS text files for Windows, and the FreeDOS package tree for
# DOS. scripts/make-packages makes the release bundles of them; CPack makes
# the Debian package. Each holds the sample and its listing, to try first.

include(GNUInstallDirs)
# Whoever makes a package signs it: there is no built-in maintainer.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(zevlist_maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(ZEVLIST_MAINTAINER "${zevlist_maintainer_default}" CACHE STRING
    "The Debian package's maintainer, as \"name <address>\"; DEBFULLNAME and DEBEMAIL give the default")

# The manual takes the version from project().
configure_file(man/zevlist.1.in ${PROJECT_BINARY_DIR}/zevlist.1 @ONLY)

# A text file for DOS or Windows: CR LF line ends, and plain ASCII where
# DOS shows it.
function(zevlist_text_file in out)
    cmake_parse_arguments(PARSE_ARGV 2 arg "ASCII" "" "")
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DASCII=${arg_ASCII}
            -P ${PROJECT_SOURCE_DIR}/packaging/text-file.cmake
        DEPENDS ${in} ${PROJECT_SOURCE_DIR}/packaging/text-file.cmake)
endfunction()

# One of the README's recipes for many files (2 listall.cmd, 3 LISTALL.BAT)
# as a file of its own, CR LF: the text that tests/readme-recipes runs.
function(zevlist_recipe block out)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DBLOCK=${block} -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/packaging/recipe.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/recipe.cmake)
endfunction()

if(WIN32 OR ZEVLIST_DOS)
    # The manual as plain text needs groff, which only a bundle needs: the
    # program builds without it.
    find_program(ZEVLIST_GROFF groff)
    if(ZEVLIST_GROFF)
        # Each with the examples of its own system (ZS: 1 Windows, 2 DOS).
        if(ZEVLIST_DOS)
            set(zevlist_examples -rZS=2)
        else()
            set(zevlist_examples -rZS=1)
        endif()
        add_custom_command(OUTPUT zevlist-manual.txt
            COMMAND ${ZEVLIST_GROFF} -man -Tascii -P-cbou ${zevlist_examples} ${PROJECT_BINARY_DIR}/zevlist.1 > zevlist-manual.txt
            DEPENDS ${PROJECT_BINARY_DIR}/zevlist.1)
        set(zevlist_manual ${PROJECT_BINARY_DIR}/zevlist-manual.txt)
    else()
        message(STATUS "No groff: the install leaves out the manual as text (Debian: groff-base)")
    endif()
endif()

if(ZEVLIST_DOS)
    # The FreeDOS package tree: every name 8.3 and upper case, every text
    # plain ASCII with CR LF. The source goes in as SOURCE/ZEVLIST/SOURCES.ZIP,
    # made from the commit by scripts/make-packages.
    string(TIMESTAMP ZEVLIST_ENTERED_DATE "%Y-%m-%d" UTC)
    configure_file(packaging/dos/zevlist.lsm.in zevlist-lsm.txt @ONLY)
    zevlist_text_file(${PROJECT_BINARY_DIR}/zevlist-lsm.txt ZEVLIST.LSM ASCII)
    zevlist_text_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.TXT ASCII)
    zevlist_recipe(3 LISTALL.BAT)
    set(zevlist_texts ZEVLIST.LSM LICENSE.TXT LISTALL.BAT)
    if(zevlist_manual)
        zevlist_text_file(${zevlist_manual} ZEVLIST.TXT ASCII)
        list(APPEND zevlist_texts ZEVLIST.TXT)
        install(FILES ${PROJECT_BINARY_DIR}/ZEVLIST.TXT DESTINATION DOC/ZEVLIST)
    endif()
    add_custom_target(zevlist_texts ALL DEPENDS ${zevlist_texts})
    install(PROGRAMS ${ZEVLIST_DOS_PROGRAM} DESTINATION BIN RENAME ZEVLIST.COM)
    install(FILES ${PROJECT_BINARY_DIR}/LISTALL.BAT DESTINATION BIN)
    install(FILES ${PROJECT_BINARY_DIR}/ZEVLIST.LSM DESTINATION APPINFO)
    install(FILES ${PROJECT_BINARY_DIR}/LICENSE.TXT DESTINATION DOC/ZEVLIST)
    install(FILES examples/sample.zev DESTINATION DOC/ZEVLIST RENAME SAMPLE.ZEV)
    install(FILES examples/sample.lst DESTINATION DOC/ZEVLIST RENAME SAMPLE.LST)
elseif(WIN32)
    # One folder: the program, listall.cmd, and its manual, readme and
    # licence as text with CR LF line ends.
    zevlist_text_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt)
    zevlist_recipe(2 listall.cmd)
    zevlist_text_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
    set(zevlist_texts README.txt LICENSE.txt listall.cmd)
    if(zevlist_manual)
        zevlist_text_file(${zevlist_manual} zevlist.txt)
        list(APPEND zevlist_texts zevlist.txt)
        install(FILES ${PROJECT_BINARY_DIR}/zevlist.txt DESTINATION .)
    endif()
    add_custom_target(zevlist_texts ALL DEPENDS ${zevlist_texts})
    install(TARGETS zevlist RUNTIME DESTINATION .)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
        ${PROJECT_BINARY_DIR}/listall.cmd DESTINATION .)
    install(FILES examples/sample.zev examples/sample.lst DESTINATION .)
else()
    option(ZEVLIST_INSTALL_MANIFEST "Install the list of what the install made, which scripts/uninstall reads" ON)
    set(zevlist_manifest ${CMAKE_INSTALL_DOCDIR}/installed-files)
    if(ZEVLIST_INSTALL_MANIFEST)
        # The directories this install will make, noted before it makes them,
        # so that an uninstall removes those and no other.
        set(zevlist_dirs .)
        foreach(dir ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR}/examples)
            while(NOT dir STREQUAL "" AND NOT dir STREQUAL "." AND NOT IS_ABSOLUTE "${dir}")
                list(APPEND zevlist_dirs ${dir})
                get_filename_component(dir ${dir} DIRECTORY)
            endwhile()
        endforeach()
        list(REMOVE_DUPLICATES zevlist_dirs)
        install(CODE "set(zevlist_record ${zevlist_manifest})
            set(zevlist_record_dirs ${zevlist_dirs})
            set(zevlist_record_step start)")
        install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/install-record.cmake)
    endif()

    # Debian wants the manual and the changelog gzipped without a time stamp,
    # and the licence as a machine-readable copyright file.
    set(zevlist_compressed zevlist.1)
    install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES examples/sample.zev examples/sample.lst DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    # The changelog is signed by whoever makes the package; an install
    # without a maintainer has none, rather than an unsigned one.
    if(ZEVLIST_MAINTAINER)
        configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
        list(APPEND zevlist_compressed changelog)
        install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
    endif()
    foreach(file ${zevlist_compressed})
        add_custom_command(OUTPUT ${file}.gz
            COMMAND gzip -9n < ${PROJECT_BINARY_DIR}/${file} > ${file}.gz
            DEPENDS ${PROJECT_BINARY_DIR}/${file})
        list(APPEND zevlist_compressed_files ${file}.gz)
    endforeach()
    add_custom_target(zevlist_compressed_docs ALL DEPENDS ${zevlist_compressed_files})
    install(TARGETS zevlist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/zevlist.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # A stripped program keeps sections that nothing reads at run time.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zevlist\" COMMAND_ERROR_IS_FATAL ANY)
        endif()")

    if(ZEVLIST_INSTALL_MANIFEST)
        install(CODE "set(zevlist_record_step finish)")
        install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/install-record.cmake)
    endif()

    set(CPACK_PACKAGE_NAME zevlist)
    set(CPACK_PACKAGE_VENDOR "the zevlist authors")
    set(CPACK_PACKAGE_CONTACT "${ZEVLIST_MAINTAINER}")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list ZEV text files as numbered DOS-text lines")
    # Debian shows the description as it stands: lines of at most 80 columns.
    set(CPACK_PACKAGE_DESCRIPTION "zevlist reads a ZEV text file, a file of fixed 80-byte records of a code
character and space-filled text, and writes the listing ZEVTEXT.LST in the
current directory: one numbered line per record, without trailing spaces,
with CR LF line ends. It reports every failure by a message and its exit
status.")
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    include(CPack)
endif()
