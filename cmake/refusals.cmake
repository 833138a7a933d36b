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

set(mean_report_refusal_files src/arithmetic_mean.cpp src/main.cpp cmake/arithmetic.cmake)

# Sets `files`, `names` and `messages` to the lists of every marked
# message's file, name and text, in the same order.
function(mean_report_marked_refusals files names messages)
  set(found_files "")
  set(found_names "")
  set(found_messages "")
  foreach(file IN LISTS mean_report_refusal_files)
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../${file} text)
    # A checkout may end its lines in CR LF.
    string(REPLACE "\r" "" text "${text}")
    string(REGEX MATCHALL "(//|#) refusal [a-z0-9-]+\n[^\n\"]*\"[^\"]*\"" marked "${text}")
    foreach(match IN LISTS marked)
      string(REGEX REPLACE "^[^\n]* refusal ([a-z0-9-]+)\n.*$" "\\1" name "${match}")
      string(REGEX REPLACE "^[^\n]*\n[^\n\"]*\"([^\"]*)\"$" "\\1" message "${match}")
      list(APPEND found_files ${file})
      list(APPEND found_names ${name})
      list(APPEND found_messages "${message}")
    endforeach()
  endforeach()
  set(${files} ${found_files} PARENT_SCOPE)
  set(${names} ${found_names} PARENT_SCOPE)
  set(${messages} "${found_messages}" PARENT_SCOPE)
endfunction()

# Sets `message` to the message named `name`, and `source` to the name of
# the file of src/ that refuses with it, without its suffix, or to "-"
# where configure refuses. Stops where the name is not marked once.
function(mean_report_refusal message source name)
  mean_report_marked_refusals(files names messages)
  set(marked ${names})
  list(FILTER marked INCLUDE REGEX "^${name}$")
  list(LENGTH marked count)
  list(FIND names ${name} index)
  if(NOT count EQUAL 1)
    string(JOIN ", " said ${mean_report_refusal_files})
    message(FATAL_ERROR "${said}: 'refusal ${name}' does not mark exactly one message")
  endif()
  list(GET files ${index} file)
  list(GET messages ${index} text)
  if(file MATCHES "^src/(.*)\\.cpp$")
    set(from ${CMAKE_MATCH_1})
  else()
    set(from -)
  endif()
  set(${message} "${text}" PARENT_SCOPE)
  set(${source} ${from} PARENT_SCOPE)
endfunction()

# Sets `mend` to the list of flags that the x87 refusal names, after its
# "build with", which configure adds where it mends x87 arithmetic.
function(mean_report_x87_mend mend)
  mean_report_refusal(message source x87)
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
    mean_report_marked_refusals(files names messages)
    set(lines "")
    foreach(file message IN ZIP_LISTS files messages)
      list(APPEND lines "${file}\t${message}")
    endforeach()
    string(JOIN "\n" said ${lines})
  else()
    mean_report_refusal(said source ${CMAKE_ARGV3})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${said}")
endif()
