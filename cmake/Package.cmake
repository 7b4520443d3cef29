# The Debian package of an installed build (`cpack` in a build configured with CMAKE_INSTALL_PREFIX=/usr,
# as scripts/package does): everything `cmake --install` puts under the prefix, with the dependencies that
# dpkg-shlibdeps reads off the programs and the web process extension.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ostrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find and install AI Skills and prompts from the Ostrel community")
set(CPACK_PACKAGE_DESCRIPTION
    "Ostrel shows the Ostrel community site, where people share AI Skills and\n\
prompts, in native GNOME windows, and installs a chosen Skill from its public\n\
GitHub repository into the skills folder of a local AI tool, pinned to the\n\
exact commit and verified file by file. ostrel-skill does the same from the\n\
terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OSTREL_SITE_ORIGIN}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
