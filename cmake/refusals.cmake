# The messages with which the build refuses to compile, each written once:
# in the source that refuses, or, for the link, which no source can
# refuse, in cmake/arithmetic.cmake. A comment on the line above each,
# "refusal <name>", gives the name by which configure, the tests and the
# gates read it; the message is the first string on the line below, with
# no quote, backslash or semicolon in it.
#
# Included, this defines the functions below. Run as a script, it prints
# the message of one name, or the x87 mend, or each message with its
# file, a tab between them, one a line:
#   cmake -P cmake/refusals.cmake <name>|x87-mend|all

include_guard(GLOBAL)
# The project's policies, for a run as a script too; an include keeps them
# to this file.
cmake_policy(VERSION 3.24)

set(mean_report_refusal_files src/arithmetic_mean.cpp src/main.cpp cmake/arithmetic.cmake)

# Reads the marked messages, once: sets mean_report_refusal_names to their
# names in the files' order, and mean_report_refusal_file_<name> and
# mean_report_refusal_message_<name> to each one's file and text. A name
# that marks two messages stops here.
function(mean_report_read_refusals)
  set(names "")
  foreach(file IN LISTS mean_report_refusal_files)
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../${file} text)
    # A checkout may end its lines in CR LF.
    string(REPLACE "\r" "" text "${text}")
    string(REGEX MATCHALL "(//|#) refusal [a-z0-9-]+\n[^\n\"]*\"[^\"]*\"" marked "${text}")
    foreach(match IN LISTS marked)
      string(REGEX REPLACE "^[^\n]* refusal ([a-z0-9-]+)\n.*$" "\\1" name "${match}")
      if(name IN_LIST names)
        message(FATAL_ERROR "${file}: 'refusal ${name}' marks a second message, after one of "
                            "${file_of_${name}}")
      endif()
      string(REGEX REPLACE "^[^\n]*\n[^\n\"]*\"([^\"]*)\"$" "\\1" message "${match}")
      set(file_of_${name} ${file})
      set(mean_report_refusal_file_${name} ${file} PARENT_SCOPE)
      set(mean_report_refusal_message_${name} "${message}" PARENT_SCOPE)
      list(APPEND names ${name})
    endforeach()
  endforeach()
  set(mean_report_refusal_names ${names} PARENT_SCOPE)
endfunction()
mean_report_read_refusals()

# Sets `message` to the message named `name`; stops where no message has
# that name.
function(mean_report_refusal message name)
  if(NOT name IN_LIST mean_report_refusal_names)
    string(JOIN ", " said ${mean_report_refusal_files})
    message(FATAL_ERROR "${said}: no message is marked 'refusal ${name}'")
  endif()
  set(${message} "${mean_report_refusal_message_${name}}" PARENT_SCOPE)
endfunction()

# Sets `source` to the name of the file of src/ that refuses with the
# message named `name`, without its suffix, or to "-" where configure
# refuses.
function(mean_report_refusal_source source name)
  mean_report_refusal(message ${name})
  if(mean_report_refusal_file_${name} MATCHES "^src/(.*)\\.cpp$")
    set(${source} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${source} - PARENT_SCOPE)
  endif()
endfunction()

# Sets `mend` to the list of flags that the x87 refusal names, after its
# "build with", which configure adds where it mends x87 arithmetic.
function(mean_report_x87_mend mend)
  mean_report_refusal(message x87)
  if(NOT message MATCHES ": build with (-[^.]*)\\.$")
    message(FATAL_ERROR "The x87 refusal names no flags to build with: '${message}'")
  endif()
  separate_arguments(flags UNIX_COMMAND "${CMAKE_MATCH_1}")
  set(${mend} ${flags} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT CMAKE_ARGC EQUAL 4)
    message(FATAL_ERROR "usage: cmake -P cmake/refusals.cmake <name>|x87-mend|all")
  endif()
  if(CMAKE_ARGV3 STREQUAL "x87-mend")
    mean_report_x87_mend(flags)
    string(JOIN " " said ${flags})
  elseif(CMAKE_ARGV3 STREQUAL "all")
    set(lines "")
    foreach(name IN LISTS mean_report_refusal_names)
      list(APPEND lines "${mean_report_refusal_file_${name}}\t${mean_report_refusal_message_${name}}")
    endforeach()
    string(JOIN "\n" said ${lines})
  else()
    mean_report_refusal(said ${CMAKE_ARGV3})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${said}")
endif()
