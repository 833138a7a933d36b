# cmake -DSOURCE_DIR=... -DWORK=dir -DGENERATOR="Ninja Multi-Config"
#       -DMAKE_PROGRAM=... -DCOMPILER=... -DSTRIP=... -P expect_multi_config.cmake
#
# A Ninja Multi-Config tree, configured afresh, builds Release when no
# configuration is named, and Debug when asked; the tests of each
# configuration pass, and those of the binary start that configuration's
# own program: without the Release program, the Debug ones still pass and
# the Release ones fail. cpack -C Release packages the Release program,
# stripped as a package's is.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_tree.cmake)
if(fresh_tree_skipped)
  return()
endif()
set(tree ${WORK}/tree)

# Runs `ARGN` in the tree; stops the test where it fails, saying `what`.
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${tree}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
endfunction()

# The tests run with the project's own settings, but for those of what
# configure does, which are the same in either configuration.
list(REMOVE_ITEM fresh_tree_options -DBUILD_TESTING=OFF)
file(MAKE_DIRECTORY ${tree})
run("configuring ${GENERATOR}" ${CMAKE_COMMAND} -E env --unset=CXXFLAGS --unset=LDFLAGS
    ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${tree} ${fresh_tree_options}
    -DMEAN_REPORT_CONFIGURE_TESTS=OFF)
run("the build with no configuration named" ${CMAKE_COMMAND} --build ${tree})
if(NOT EXISTS ${tree}/Release/mean_report OR EXISTS ${tree}/Debug/mean_report)
  message(FATAL_ERROR "cmake --build ${tree} did not build Release alone")
endif()
run("the Debug build" ${CMAKE_COMMAND} --build ${tree} --config Debug)
foreach(configuration Debug Release)
  run("the ${configuration} tests" ${CMAKE_CTEST_COMMAND} -C ${configuration} --no-tests=error
      --output-on-failure)
endforeach()

# Each configuration's tests of the binary start its own program.
file(RENAME ${tree}/Release/mean_report ${tree}/Release/mean_report.away)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -C Debug --no-tests=error -R "^MeanReportBinary\\."
                WORKING_DIRECTORY ${tree} RESULT_VARIABLE debug_status OUTPUT_VARIABLE debug_output)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -C Release --no-tests=error -R "^MeanReportBinary\\."
                WORKING_DIRECTORY ${tree} RESULT_VARIABLE release_status
                OUTPUT_VARIABLE release_output ERROR_VARIABLE release_output)
file(RENAME ${tree}/Release/mean_report.away ${tree}/Release/mean_report)
if(NOT debug_status EQUAL 0)
  message(FATAL_ERROR "without the Release program, the Debug tests of the binary failed:\n"
                      "${debug_output}")
endif()
if(release_status EQUAL 0 OR NOT release_output MATCHES "tests passed, [1-9][0-9]* tests failed out of")
  message(FATAL_ERROR "without the Release program, the Release tests of the binary did not "
                      "fail:\n${release_output}")
endif()

run("cpack -C Release" ${CMAKE_CPACK_COMMAND} -C Release -G DEB -B ${WORK}/package)
file(GLOB packages ${WORK}/package/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -C Release -G DEB made ${count} packages: ${packages}")
endif()
file(MAKE_DIRECTORY ${WORK}/package/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${packages}
                WORKING_DIRECTORY ${WORK}/package/unpacked COMMAND_ERROR_IS_FATAL ANY)
file(GLOB data ${WORK}/package/unpacked/data.tar.*)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${data}
                WORKING_DIRECTORY ${WORK}/package/unpacked COMMAND_ERROR_IS_FATAL ANY)
run("stripping the Release program" ${STRIP} --remove-section=.comment --remove-section=.note
    -o ${WORK}/expected ${tree}/Release/mean_report)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/expected
                        ${WORK}/package/unpacked/usr/bin/mean_report
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the package of cpack -C Release does not hold the Release program, stripped")
endif()
message(STATUS "${GENERATOR}: Release by default, Debug on request, each tested with its own "
               "program; the package holds Release's")
