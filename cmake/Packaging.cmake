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
# The dictionary's source is NAIST-jdic, whose licence asks for its notice to travel with it.
install(FILES /usr/share/doc/mecab-naist-jdic-eucjp/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovanel RENAME naist-jdic.copyright OPTIONAL)
# The commonness file's word weights come from EDICT (the Electronic Dictionary Research and
# Development Group's licence: its notice travels with the data) and libkkc-data (GPL-3+).
install(FILES /usr/share/doc/edict/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovanel RENAME edict.copyright OPTIONAL)
install(FILES /usr/share/doc/libkkc-data/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovanel RENAME libkkc-data.copyright OPTIONAL)

install(FILES ${PROJECT_SOURCE_DIR}/data/man/tovanel-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TOVANEL_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/data/tovanel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/org.tovanel.Tovanel.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/data/man/tovanel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
set(CPACK_PACKAGE_CONTACT "Tovanel maintainers <maintainers@tovanel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find Japanese words by reading and rhyme, for song lyrics")
set(CPACK_PACKAGE_DESCRIPTION
    "Tovanel searches a Japanese word dictionary (NAIST-jdic, about 480,000 entries) by
reading. In a pattern the capital letters A, I, U, E and O stand for any kana with that
vowel, so words that rhyme with そうめん are found with OUEん. It comes as a Qt 6 desktop
program, tovanel, and a command-line tool, tovanel-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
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
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic, qt6-wayland")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fcitx5-mozc, fcitx5-frontend-qt6")
endif()
include(CPack)
