# The Debian package of Rolvega, written by CPack (bash scripts/package.sh).
# The programs, the desktop files, the samples and the manual pages come from
# the install rules of window/ and cli/; this adds the package's documents and
# says how the package is described. Included from the top CMakeLists.txt only
# with -DROLVEGA_PACKAGE=ON, so other builds are left as they are.
if(NOT ROLVEGA_WITH_QT)
  message(FATAL_ERROR "ROLVEGA_PACKAGE packages the window and rolvega-cli: it needs ROLVEGA_WITH_QT=ON")
endif()
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/cmake/install_gzipped.cmake)

set(rolvega_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/rolvega")

# The package's version is the project's; the changelog's latest entry must
# be for that version, so a release cannot ship a changelog that ends earlier.
file(STRINGS "${PROJECT_SOURCE_DIR}/share/doc/changelog" rolvega_changelog_top LIMIT_COUNT 1)
string(REGEX MATCH "^rolvega \\(([^)]*)\\)" rolvega_changelog_entry "${rolvega_changelog_top}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "share/doc/changelog: the latest entry is for version '${CMAKE_MATCH_1}', the project's "
                      "version (CMakeLists.txt) is ${PROJECT_VERSION}: add an entry for it")
endif()

rolvega_install_gzipped(share/doc/changelog "${rolvega_doc_dir}")
install(FILES ${PROJECT_SOURCE_DIR}/share/doc/copyright DESTINATION "${rolvega_doc_dir}")
rolvega_install_gzipped(README.md "${rolvega_doc_dir}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rolvega)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Rolvega developers")
set(CPACK_PACKAGE_CONTACT "Rolvega developers <developers@rolvega.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs are stripped as Debian strips them, in the staging folder
# before CPack packs it (cmake/package_strip.cmake).
set(CPACK_ROLVEGA_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package_strip.cmake")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The control file. The first line of the description is the synopsis; the
# rest is the long description, each line at most 79 characters and none
# starting with a full stop (a line of only " ." is an empty line).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test bench for a rail-vehicle physics model")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Rolvega loads rail-vehicle characteristics files (.chk) and shows at once\n"
       "whether each is valid. The first vehicle's tractive-force curves, one per\n"
       "controller notch and field-shunting step, are plotted together with the\n"
       "train's running resistance and the adhesion limit, and a train of the\n"
       "loaded vehicles can be run along a route.\n"
       "\n"
       "The package holds the window (rolvega), the command-line tool rolvega-cli\n"
       "(check, dump, plot, curves, run and diff without a window), the sample\n"
       "vehicles and routes in /usr/share/rolvega/examples, and the desktop's file\n"
       "type of .chk files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (Qt 6, the C and C++ run-time) are found by
# dpkg-shlibdeps. Qt's platform and SVG plugins come with the Qt packages it
# finds (libqt6gui6, libqt6svg6). The desktop and MIME databases are updated
# by the triggers of these two packages when the package is installed or
# removed; without them the file manager does not know .chk files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
