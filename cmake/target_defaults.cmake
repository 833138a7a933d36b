# Whether the generator builds several configurations in one tree, read
# once for the build and the tests.
get_property(mean_report_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)

# What every target of the project is built as, set once, before any
# target: standard C++ without GNU extensions, and position-independent
# code, which the program's PIE and the hardening need.
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# The sanitizers that the asan preset builds with, as options of every
# target of the project, GoogleTest's too: never in CMAKE_CXX_FLAGS, which
# stays the packager's.
set(MEAN_REPORT_SANITIZERS "" CACHE STRING
    "Sanitizers to build every target with, as -fsanitize names them: address;undefined, say")
if(MEAN_REPORT_SANITIZERS)
  list(JOIN MEAN_REPORT_SANITIZERS "," mean_report_sanitizers)
  add_compile_options(-fsanitize=${mean_report_sanitizers} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${mean_report_sanitizers})
endif()
