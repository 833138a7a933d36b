# cmake -DREPORT=expected_report.txt "-DDOCUMENTS=file|file..." -P expect_documents.cmake
#
# The documents (Markdown, plain text or a manual page) show the report
# that the file REPORT holds, the program's whole output where a line ends
# in a line feed:
# - every "xm: <number>" in them is REPORT's first line;
# - where the line feeds follow it as escapes, as "\n\n", "\r\n\r\n" or
#   the manual page's "\en\en", it and they are the whole of REPORT, or,
#   with each "\r\n", REPORT with each line feed made CR LF, as Windows
#   writes it;
# - every "<count> bytes" or "<count>-byte" is REPORT's length, or, in a
#   paragraph that names CR LF, the length of its CR LF form.
# Each document must show the report at least once.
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
set(faults "")
string(REPLACE "|" ";" documents "${DOCUMENTS}")
if(NOT documents)
  message(FATAL_ERROR "no DOCUMENTS to check")
endif()
foreach(document IN LISTS documents)
  file(READ ${document} text)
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
        list(APPEND faults "${document}:${line_number}: '${line_shown}' is not the report line '${report_line}'")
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
          list(APPEND faults "${document}:${line_number}: '${match}' is not the report '${expected_shown}'")
        endif()
      endif()
    endforeach()

    # A paragraph ends at an empty line, and in a manual page at a request
    # that breaks the text, such as .PP or .SH.
    if(line MATCHES [=[^ *$|^\.(PP|LP|P|SH|SS|TP|IP|RS|RE|EX|EE)( |$)]=])
      string(REGEX MATCHALL [=[[0-9]+[ -]bytes?]=] counts "${paragraph}")
      foreach(count IN LISTS counts)
        string(REGEX MATCH "^[0-9]+" count "${count}")
        if(paragraph MATCHES "CR LF")
          set(expected ${windows_length})
          set(form "the report with CR LF line ends, '${windows_shown}'")
        else()
          set(expected ${report_length})
          set(form "the report, '${report_shown}'")
        endif()
        if(NOT count EQUAL expected)
          list(APPEND faults "${document}:${paragraph_start}: the paragraph says ${count} bytes, but \
${form}, is ${expected}")
        endif()
      endforeach()
      set(paragraph "")
    else()
      if(paragraph STREQUAL "")
        set(paragraph_start ${line_number})
      endif()
      string(APPEND paragraph " ${line}")
    endif()
  endforeach()
  if(NOT shows_report)
    list(APPEND faults "${document} shows no 'xm: <number>' line")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "The documents do not show the report of ${REPORT}:\n  ${faults}")
endif()
list(LENGTH documents count)
message("${count} documents show the report '${report_shown}' (${report_length} bytes; \
${windows_length} with CR LF)")
