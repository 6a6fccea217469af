# The Debian package of the three programs and their data (`cpack -G DEB` in the build folder).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvo-client)
set(CPACK_PACKAGE_VENDOR "Norvo Client")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop chat client for the Norvo community")
# Under the summary line; CPack indents it and marks the empty line as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Norvo Client joins the community's public channels, holds private dialogs,
keeps a friends list with online notices and browses the list of channels
with favourites; channel operators get moderation tools, automatic rules
and flood protection.

The package also holds norvo-cli, the chat engine driven by JSON lines, and
norvo-localserver, a self-contained community server for development, demos
and tests.")
# A placeholder address (the reserved .invalid domain) until the package has a maintainer.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Norvo Client developers <norvo-client@maintainer.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link come from dpkg-shlibdeps; what Qt only loads at run time is
# named here: the SVG icon engine that draws the desktop theme's scalable icons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# The icon theme the application icon goes into, Qt's German texts, Wayland sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, qt6-translations-l10n, qt6-wayland")
# A keyring for the saved passwords (without one they are kept scrambled in the profile).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring | kwalletmanager")
include(CPack)
