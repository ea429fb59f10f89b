# Install rules and the Debian package: the two programs, the default dictionary (built
# into <build>/bin/dic by scripts/build-dictionary), the desktop entry, AppStream metadata,
# icons and manual pages, laid out by GNUInstallDirs. The programs find the dictionary in
# <prefix>/share/tovanel relative to their own folder (dictionary/datafolder.h).

install(TARGETS tovanel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TOVANEL_GUI)
  install(TARGETS tovanel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The whole dic/ folder: the dictionary and any companion files built beside it, without
# the hidden temporary files a running import may leave there.
set(TOVANEL_DICTIONARY_FOLDER ${CMAKE_BINARY_DIR}/bin/dic)
install(CODE "
  if(NOT EXISTS \"${TOVANEL_DICTIONARY_FOLDER}/naist-jdic_sjis.csv\")
    message(FATAL_ERROR \"${TOVANEL_DICTIONARY_FOLDER}/naist-jdic_sjis.csv is missing: \"
                        \"run scripts/build-dictionary ${CMAKE_BINARY_DIR} first\")
  endif()")
install(DIRECTORY ${TOVANEL_DICTIONARY_FOLDER}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tovanel/dic
        PATTERN ".*" EXCLUDE)
# Debian's documentation: the copyright file (Tovanel's licence and NAIST-jdic's, whose
# notice must travel with the dictionary), the changelog and the manual pages, the last two
# compressed as Debian wants them (gzip -9n: no name, no time stamp).
set(TOVANEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tovanel)
# The commonness file's word weights come from EDICT (the Electronic Dictionary Research and
# Development Group's licence: its notice travels with the data) and libkkc-data (GPL-3+).
install(FILES /usr/share/doc/edict/copyright
        DESTINATION ${TOVANEL_DOC_DIR} RENAME edict.copyright OPTIONAL)
install(FILES /usr/share/doc/libkkc-data/copyright
        DESTINATION ${TOVANEL_DOC_DIR} RENAME libkkc-data.copyright OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${TOVANEL_DOC_DIR})
# A tovanel-cli with its libraries linked in carries their code: their notices travel with it.
if(TOVANEL_LINK_IN_CLI)
  foreach(package libicu-dev libmecab-dev libpcre2-dev)
    install(FILES /usr/share/doc/${package}/copyright
            DESTINATION ${TOVANEL_DOC_DIR} RENAME ${package}.copyright)
  endforeach()
endif()
# lintian's overrides, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tovanel)
set(tovanel_compressed)
foreach(source data/debian/changelog data/man/tovanel-cli.1 data/man/tovanel.1)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
                     COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/${source}' > '${compressed}'"
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND tovanel_compressed ${compressed})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${tovanel_compressed})
install(FILES ${CMAKE_BINARY_DIR}/compressed/changelog.gz DESTINATION ${TOVANEL_DOC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/compressed/tovanel-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TOVANEL_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/data/tovanel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/org.tovanel.tovanel.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${CMAKE_BINARY_DIR}/compressed/tovanel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  foreach(size 32 48)
    install(FILES ${PROJECT_SOURCE_DIR}/src/ui/icons/tovanel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tovanel.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/tovanel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# cpack -G DEB in the build folder (scripts/package does it for the release build).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovanel)
set(CPACK_PACKAGE_VENDOR "Tovanel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The address the project's maintainers publish; a fork sets its own with -D.
set(TOVANEL_MAINTAINER "Tovanel maintainers <maintainers@users.noreply.c-seed-a632cf6b.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TOVANEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find Japanese words by reading and rhyme, for song lyrics")
# Debian wraps nothing: each line of the extended description stays within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Tovanel is a word finder for people who write Japanese song lyrics. Its
rhyme search finds words by sound: type a word, a phrase or a lyric line and
it lists words that sound alike, counted in morae, strongest rhymes and
everyday words first; a notebook keeps the ones you like.
.
It also searches a Japanese word dictionary (NAIST-jdic, about 480,000
entries) by reading, where the capital letters A, I, U, E and O stand for any
kana with that vowel: words that rhyme with そうめん are found with OUEん.
.
It comes as a Qt 6 desktop program, tovanel, and a command-line tool,
tovanel-cli, with the same searches.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StripComments.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from the binaries' own links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# MeCab's UTF-8 system dictionary reads Japanese text for rhyme queries; libmecab alone can't.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mecab-naist-jdic")
if(TOVANEL_GUI)
  # Without a Japanese font the window shows empty boxes; without qt6-wayland it runs
  # through XWayland on a Wayland desktop.
  # qt6-translations-l10n puts Qt's own dialogs (the file dialog of Ctrl+S) in Japanese.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "fonts-noto-cjk | fonts-ipafont-gothic, qt6-wayland, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fcitx5-mozc, fcitx5-frontend-qt6")
endif()
include(CPack)
