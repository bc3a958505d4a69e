# Installation under /usr and the Debian package (cmake --build <dir> --target package).
include(GNUInstallDirs)

install(TARGETS varelo varelo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The shipped data: the program finds it in ../share/varelo beside its binary.
install(DIRECTORY ${VARELO_SHARE_DIR}/db ${VARELO_SHARE_DIR}/templates ${VARELO_SHARE_DIR}/help
        DESTINATION ${CMAKE_INSTALL_DATADIR}/varelo)
install(FILES ${VARELO_SHARE_DIR}/right.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/varelo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/varelo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/varelo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Varelo <varelo@localhost>")
set(CPACK_PACKAGE_VENDOR "Varelo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Stock, purchasing, sales and cash for a small trading or manufacturing company")
set(CPACK_PACKAGE_INSTALL_DIRECTORY varelo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# Declared by hand: the SQL drivers, the CJK font and Qt's translations are loaded at run time
# and no library scan would find them.
set(_varelo_depends
    "libc6, libstdc++6, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4)"
    "libqt6printsupport6 (>= 6.4), libqt6charts6 (>= 6.4), libqt6sql6 (>= 6.4), libqt6sql6-sqlite, libqt6sql6-psql"
    "libsodium23, libxlsxwriter4, libminizip1, libexpat1, libsqlite3-0, fonts-wqy-microhei, qt6-translations-l10n")
find_package(Qt6Keychain QUIET)
if(Qt6Keychain_FOUND)
    list(APPEND _varelo_depends "libqt6keychain1")
endif()
list(JOIN _varelo_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Varelo 进销存: stock, purchasing, sales and cash for a small company.\nBills change nothing until audited; an audit posts stock at moving-average cost,\ncounterparty balances and money balances in one transaction. The books live\nin an embedded SQLite file or on a PostgreSQL server.")
include(CPack)
