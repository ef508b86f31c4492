# What an install puts where, and the release bundles CPack makes of it: the
# Debian package, a zip for Windows, a zip for DOS and the source tarball.

include(GNUInstallDirs)
# Whoever makes a package signs it: there is no built-in maintainer.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(zevlist_maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(ZEVLIST_MAINTAINER "${zevlist_maintainer_default}" CACHE STRING
    "The packages' maintainer, as \"name <address>\"; DEBFULLNAME and DEBEMAIL give the default")

# The manual and the changelog take the version from project().
configure_file(man/zevlist.1.in ${PROJECT_BINARY_DIR}/zevlist.1 @ONLY)
configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)

if(WIN32 OR ZEVLIST_DOS)
    # One folder: the program, its manual as plain text, the README and the
    # licence.
    find_program(ZEVLIST_GROFF groff REQUIRED)
    add_custom_command(OUTPUT zevlist.txt
        COMMAND ${ZEVLIST_GROFF} -man -Tascii -P-cbou ${PROJECT_BINARY_DIR}/zevlist.1 > zevlist.txt
        DEPENDS ${PROJECT_BINARY_DIR}/zevlist.1)
    add_custom_target(zevlist_manual_text ALL DEPENDS zevlist.txt)
    install(TARGETS zevlist RUNTIME DESTINATION .)
    install(FILES README.md LICENSE ${PROJECT_BINARY_DIR}/zevlist.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    if(ZEVLIST_DOS)
        set(CPACK_PACKAGE_FILE_NAME zevlist-${PROJECT_VERSION}-dos)
    else()
        set(CPACK_PACKAGE_FILE_NAME zevlist-${PROJECT_VERSION}-win64)
    endif()
else()
    # Debian wants the manual and the changelog gzipped without a time stamp,
    # and the licence as a machine-readable copyright file.
    foreach(file zevlist.1 changelog)
        add_custom_command(OUTPUT ${file}.gz
            COMMAND gzip -9n < ${PROJECT_BINARY_DIR}/${file} > ${file}.gz
            DEPENDS ${PROJECT_BINARY_DIR}/${file})
    endforeach()
    add_custom_target(zevlist_compressed_docs ALL DEPENDS zevlist.1.gz changelog.gz)
    install(TARGETS zevlist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/zevlist.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
    # A stripped program keeps sections that nothing reads at run time.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zevlist\" COMMAND_ERROR_IS_FATAL ANY)
        endif()")
    set(CPACK_GENERATOR DEB)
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
# The .COM is a flat image, with nothing to strip.
if(NOT ZEVLIST_DOS)
    set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME zevlist-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/zevtext\\\\.lst$")
include(CPack)
