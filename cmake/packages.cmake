# Debian packages made by CPack (cpack -G DEB in the build folder): `corvandel`, the desktop
# program with its desktop entry and icon, and `corvandel-service`, the Service API with a
# systemd unit that runs it as its own user (files in packaging/).
include(GNUInstallDirs)

install(TARGETS corvandel RUNTIME DESTINATION bin COMPONENT desktop)
install(FILES packaging/corvandel.desktop DESTINATION share/applications COMPONENT desktop)
install(FILES icons/corvandel-128.png DESTINATION share/icons/hicolor/128x128/apps
        RENAME corvandel.png COMPONENT desktop)

install(TARGETS corvandel-service RUNTIME DESTINATION bin COMPONENT service)
install(FILES packaging/service/corvandel-service.service DESTINATION lib/systemd/system COMPONENT service)
install(FILES packaging/service/service.conf DESTINATION /etc/corvandel COMPONENT service)
install(DIRECTORY frontend/dist/ DESTINATION share/corvandel/web COMPONENT service)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop service)
set(CPACK_PACKAGE_NAME corvandel)
set(CPACK_PACKAGE_VENDOR Nostrafin)
set(CPACK_PACKAGE_CONTACT "Nostrafin <support@nostrafin.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME corvandel)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "Corvandel desktop program\n Billing, stock, GST and books for pharmaceutical distributors.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME corvandel-service)
set(CPACK_DEBIAN_SERVICE_DESCRIPTION "Corvandel Service API\n The service the Corvandel desktop and web clients work against, run by systemd as its own user.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/service/postinst
    ${CMAKE_SOURCE_DIR}/packaging/service/prerm
    ${CMAKE_SOURCE_DIR}/packaging/service/postrm
    ${CMAKE_SOURCE_DIR}/packaging/service/conffiles)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
