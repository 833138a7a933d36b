# The tests of what packaging/ holds, beside it: included by the build
# where it has its tests, after tests/, whose expected report they read.
# The documents that show a user the report show the one the tests hold
# the program to; the Debian package's description is also the one cpack
# gives its packages (cmake/package_text.cmake).
# Every other file of the tree that quotes the report, its number or its
# length quotes it right, but the formatter's table of tests/report_test.cpp,
# which the unit tests hold to it.
set(report_documents README.md man/mean_report.1 docs/windows.md packaging/debian/control
                     packaging/linux/README.txt packaging/windows/README.txt)
list(JOIN report_documents "|" report_documents)
add_test(NAME documents_show_the_report
         COMMAND ${CMAKE_COMMAND} -DREPORT=${mean_report_expected_report}
                 "-DDOCUMENTS=${report_documents}" -DROOT=${PROJECT_SOURCE_DIR}
                 -DEXCLUDE=tests/report_test.cpp
                 -P ${PROJECT_SOURCE_DIR}/tests/expect_documents.cmake)
# The Debian packaging's newest entry is this version's, which the source
# package of this version's tarball needs: read where the test runs.
add_test(NAME debian_changelog
         COMMAND ${CMAKE_COMMAND} -DDEBIAN_CHANGELOG=packaging/debian/changelog
                 -P cmake/changelog_version.cmake
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
# The targets have one list, cmake/toolchains/releases.txt: each other list
# of them agrees with it, and no file names an architecture that is no
# target, as a dropped one leaves behind. The readme gate reads the CI's
# files too, which the source tarball has not.
add_test(NAME target_lists
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCHECK=lists
                 -P ${PROJECT_SOURCE_DIR}/packaging/expect_targets.cmake)
set(target_documents README.md INSTALL.md CONTRIBUTING.md CMakeLists.txt CMakePresets.json man docs
                     cmake tests packaging bench src)
add_test(NAME target_names
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCHECK=names
                 "-DSCAN=${target_documents}"
                 -P ${PROJECT_SOURCE_DIR}/packaging/expect_targets.cmake)
set_tests_properties(target_names PROPERTIES SKIP_REGULAR_EXPRESSION "^SKIPPED:")
