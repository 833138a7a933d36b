# The warnings that the program's own code and its tests build with.
add_library(mean_report_warnings INTERFACE)
target_compile_options(mean_report_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
