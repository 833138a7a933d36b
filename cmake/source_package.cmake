# The source package, `cpack --config CPackSourceConfig.cmake` in a build
# tree: a tarball of the source tree that configures, builds and tests as
# the checkout does, without what building and packaging leave in it.
#
# CPack matches each pattern against a file's full path, so each is
# anchored at the source tree: a checkout that is itself in a directory
# named build or out keeps its files.

string(REGEX REPLACE "([][.*+?^$()|{}\\\\])" "\\\\\\1" source_pattern "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([][.*+?^$()|{}\\\\])" "\\\\\\1" binary_pattern "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
# Every CPACK_ variable, of this package and the binary ones, reaches cpack
# as it is set, the patterns' backslashes included; else cpack would read
# each value once more as CMake code.
set(CPACK_VERBATIM_VARIABLES ON)
# Named apart from the release's source tarball, mean_report-<version>.tar.gz
# of packaging/source-tarball.sh, which leaves out what only a checkout
# uses: this one is the whole tree, the CI included.
set(CPACK_SOURCE_PACKAGE_FILE_NAME mean_report-${PROJECT_VERSION}-tree)
set(CPACK_SOURCE_IGNORE_FILES
    # Git's own (a worktree's .git is a file), and the build trees of the
    # README (build-debian/ its Debian package's) and the presets.
    "^${source_pattern}/\\.git(/|$)"
    "^${source_pattern}/(build|build-[^/]*|out)(/|$)"
    "^${binary_pattern}(/|$)"
    # debian/ is a copy of packaging/debian that a packager makes in the
    # checkout, obj-<triplet>/ debhelper's build there.
    "^${source_pattern}/(debian|obj-[^/]*)(/|$)"
    # Editors' backups and locks.
    "~$" "\\.swp$" "/\\.#" "/#[^/]*#$")
