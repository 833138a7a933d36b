# cmake -DREPORT=expected_report.txt "-DDOCUMENTS=file|file..."
#       -DROOT=source-tree "-DEXCLUDE=path|path..." -P expect_documents.cmake
#
# The documents (Markdown, plain text or a manual page) show the report
# that the file REPORT holds, the program's whole output where a line ends
# in a line feed:
# - every "xm: <number>" in them is REPORT's first line;
# - where the line feeds follow it as escapes, as "\n\n", "\r\n\r\n" or
#   the manual page's "\en\en", it and they are the whole of REPORT, or,
#   with each "\r\n", REPORT with each line feed made CR LF, as Windows
#   writes it;
# - every number that begins as the report's does, to its second decimal,
#   is the report's number, as the report prints it;
# - every count of decimals ("<count> decimals" or "<count> digits after",
#   in digits or in words) is that of the report's number;
# - every "<count> bytes" or "<count>-byte" is REPORT's length, or, in a
#   paragraph that names CR LF or Windows, the length of its CR LF form.
# Each document must show the report at least once.
#
# Every other file of ROOT's tree is held to the same rules, but that it
# need not show the report, and that a count of bytes is checked only where
# its line, or the line before, names the report. So a file that quotes
# the report, its number as printed, its length or its decimals in those
# forms goes stale in sight. A number of an older mean, a count of bytes
# further from the word "report" and a printf conversion are not read.
# The tree's files are those that git tracks, where ROOT is a git
# checkout, or else every file but those of a CMake build tree in it. The
# changelogs' past entries, and the files of EXCLUDE, which other tests
# hold to the report, are left out.
cmake_minimum_required(VERSION 3.22)
file(READ ${REPORT} report)
string(FIND "${report}" "\n" line_end)
if(line_end LESS 1)
  message(FATAL_ERROR "${REPORT} holds no line that ends in a line feed: '${report}'")
endif()
string(SUBSTRING "${report}" 0 ${line_end} report_line)
string(REPLACE "\n" "\r\n" windows_report "${report}")
string(LENGTH "${report}" report_length)
string(LENGTH "${windows_report}" windows_length)

# `text` with the escapes of a line feed and a carriage return, in
# Markdown's and plain text's form (\n) or the manual page's (\en), made
# the bytes they stand for.
function(unescape text result)
  string(REPLACE "\\e" "\\" text "${text}")
  string(REPLACE "\\r" "\r" text "${text}")
  string(REPLACE "\\n" "\n" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The bytes of `text` with each CR and LF spelled out, for the messages.
function(shown text result)
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

shown("${report}" report_shown)
shown("${windows_report}" windows_shown)
# The report's number as it prints it, and what it begins with, to its
# second decimal.
string(REGEX REPLACE "^xm: " "" report_number "${report_line}")
if(NOT report_number MATCHES "^[-+]?[0-9]+\\.[0-9][0-9]")
  message(FATAL_ERROR "${REPORT}: '${report_line}' is not the line 'xm: ' and a number of the form d.dd or longer")
endif()
set(number_start "${CMAKE_MATCH_0}")
string(REGEX REPLACE "^[^.]*\\." "" decimals "${report_number}")
string(LENGTH "${decimals}" report_decimals)
# Counts in words, from one: a text may say how many decimals it shows.
set(count_words one two three four five six seven eight nine ten eleven twelve)
string(REGEX REPLACE "([.+])" "\\\\\\1" number_start_pattern "${number_start}")

# Adds to `faults` where the text `text` of the file `name` breaks the
# rules above. `must_show`: it is a document, which must show the report,
# and whose every count of bytes is the report's; otherwise a count is one
# only in a paragraph that names the report.
function(check_text name text must_show)
  set(found ${faults})
  # The lines as a CMake list: a semicolon would split a line in two, a
  # bracket keep two together, and a backslash at a line's end join it to
  # the next; none is in what is checked.
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\\\n" "\\ \n" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(shows_report FALSE)
  set(paragraph "")
  set(paragraph_counts "")
  set(previous_line "")
  set(paragraph_start 0)
  set(line_number 0)
  # One line past the last ends the last paragraph.
  list(APPEND lines "")
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(REGEX MATCHALL [=[xm: [-+]?[0-9.]*[0-9](\\e?[rn])*]=] shows "${line}")
    foreach(match IN LISTS shows)
      set(shows_report TRUE)
      string(REGEX MATCH [=[^xm: [-+]?[0-9.]*[0-9]]=] line_shown "${match}")
      string(LENGTH "${line_shown}" length)
      string(SUBSTRING "${match}" ${length} -1 escapes)
      if(NOT line_shown STREQUAL report_line)
        list(APPEND found "${name}:${line_number}: '${line_shown}' is not the report line '${report_line}'")
      elseif(NOT escapes STREQUAL "")
        unescape("${line_shown}${escapes}" bytes)
        if(escapes MATCHES "r")
          set(expected "${windows_report}")
          set(expected_shown "${windows_shown}")
        else()
          set(expected "${report}")
          set(expected_shown "${report_shown}")
        endif()
        if(NOT bytes STREQUAL expected)
          list(APPEND found "${name}:${line_number}: '${match}' is not the report '${expected_shown}'")
        endif()
      endif()
    endforeach()
    string(REGEX MATCHALL "[A-Za-z0-9]+ (decimals|decimal places|decimal digits|digits after)"
           decimal_counts "${line}")
    foreach(said IN LISTS decimal_counts)
      string(REGEX REPLACE " .*" "" count "${said}")
      string(TOLOWER "${count}" word)
      list(FIND count_words "${word}" index)
      if(NOT index EQUAL -1)
        math(EXPR count "${index} + 1")
      endif()
      if(count MATCHES "^[0-9]+$" AND NOT count EQUAL report_decimals)
        list(APPEND found "${name}:${line_number}: '${said}', but the report's number has ${report_decimals}")
      endif()
    endforeach()
    # A number of its own, not one of an "xm: " line, checked above.
    string(REGEX REPLACE [=[xm: [-+]?[0-9.]*[0-9]]=] "" rest "${line}")
    string(REGEX MATCHALL "[0-9.]*[0-9]" numbers "${rest}")
    foreach(number IN LISTS numbers)
      string(FIND "${number}" "${number_start}" position)
      if(position EQUAL 0 AND NOT number STREQUAL report_number)
        list(APPEND found "${name}:${line_number}: '${number}' is not the report's number '${report_number}'")
      endif()
    endforeach()

    # A paragraph ends at an empty line, and in a manual page at a request
    # that breaks the text, such as .PP or .SH.
    if(line MATCHES [=[^ *$|^\.(PP|LP|P|SH|SS|TP|IP|RS|RE|EX|EE)( |$)]=])
      foreach(count IN LISTS paragraph_counts)
        string(REGEX MATCH "^[0-9]+" count "${count}")
        if(paragraph MATCHES "CR LF|Windows")
          set(expected ${windows_length})
          set(form "the report with CR LF line ends, '${windows_shown}'")
        else()
          set(expected ${report_length})
          set(form "the report, '${report_shown}'")
        endif()
        if(NOT count EQUAL expected)
          list(APPEND found "${name}:${paragraph_start}: the paragraph says ${count} bytes, but \
${form}, is ${expected}")
        endif()
      endforeach()
      set(paragraph "")
      set(paragraph_counts "")
    else()
      if(paragraph STREQUAL "")
        set(paragraph_start ${line_number})
      endif()
      string(APPEND paragraph " ${line}")
      # Another file's count is the report's where its line, or the one
      # before, names the report.
      string(REGEX MATCHALL [=[[0-9]+[ -]bytes?]=] counts "${line}")
      if(must_show OR "${previous_line} ${line}" MATCHES "(^|[^A-Za-z_])[Rr]eports?([^A-Za-z_]|$)")
        list(APPEND paragraph_counts ${counts})
      endif()
    endif()
    set(previous_line "${line}")
  endforeach()
  if(must_show AND NOT shows_report)
    list(APPEND found "${name} shows no 'xm: <number>' line")
  endif()
  set(faults ${found} PARENT_SCOPE)
endfunction()

set(faults "")
string(REPLACE "|" ";" documents "${DOCUMENTS}")
string(REPLACE "|" ";" excluded "${EXCLUDE}")
if(NOT documents OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "no DOCUMENTS to check, or no ROOT")
endif()
foreach(document IN LISTS documents)
  file(READ ${ROOT}/${document} text)
  check_text(${document} "${text}" TRUE)
endforeach()

# The files of the tree, but the documents and those excluded.
find_program(GIT git)
if(GIT AND EXISTS ${ROOT}/.git)
  execute_process(COMMAND ${GIT} ls-files WORKING_DIRECTORY ${ROOT}
                  OUTPUT_VARIABLE files COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" files "${files}")
  string(REPLACE "\n" ";" files "${files}")
else()
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/*)
  file(GLOB_RECURSE caches RELATIVE ${ROOT} ${ROOT}/CMakeCache.txt)
  foreach(cache IN LISTS caches)
    get_filename_component(tree "${cache}" DIRECTORY)
    list(FILTER files EXCLUDE REGEX "^${tree}/")
  endforeach()
endif()
list(REMOVE_ITEM files ${documents} ${excluded})
set(swept 0)
foreach(file IN LISTS files)
  if(NOT EXISTS ${ROOT}/${file} OR IS_DIRECTORY ${ROOT}/${file})
    continue()
  endif()
  file(READ ${ROOT}/${file} text)
  if(file MATCHES "^(CHANGELOG|packaging/debian/changelog)$")
    # A changelog's newest entry alone, up to its signature line: the past
    # ones tell what the report was.
    string(FIND "${text}" "\n -- " entry_end)
    string(SUBSTRING "${text}" 0 ${entry_end} text)
  endif()
  math(EXPR swept "${swept} + 1")
  # Most files quote nothing of the report; they need no reading by line.
  if(text MATCHES "xm: |${number_start_pattern}|[0-9][ -]byte| (decimals|decimal places|decimal digits|digits after)")
    check_text(${file} "${text}" FALSE)
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "The documents do not show the report of ${REPORT}:\n  ${faults}")
endif()
list(LENGTH documents count)
message("${count} documents show the report '${report_shown}' (${report_length} bytes; \
${windows_length} with CR LF), and no other of the ${swept} files of the tree quotes it otherwise")
