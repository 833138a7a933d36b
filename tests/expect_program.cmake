# cmake -DPROGRAM=... -DREADELF=... -DLINK=static-cxx|static|shared
#       -DHARDENING=ON|OFF [-DCANARY=ON] [-DFORTIFIED=ON] [-DBRANCH_PROTECTION=ON]
#       [-DVERSION=X.Y.Z]
#       -P expect_program.cmake
#
# Reads the ELF program PROGRAM as the loader will see it, with readelf,
# which reads the programs of every architecture:
#
# - its link, as LINK makes it: static, with no loader (PT_INTERP) and no
#   NEEDED library; static-cxx, with a loader and the C library alone; or
#   shared, with the C++ library as well;
# - position-independent (ELF type DYN), unless a static program of a C
#   library without static-PIE start files;
# - with HARDENING, where the link is dynamic: its relocations read-only
#   (GNU_RELRO) and bound at start (BIND_NOW), a call to the stack
#   protector where CANARY, and to a fortified printf where FORTIFIED (the
#   tests set it where the compiler fortifies a printf call), and, where
#   BRANCH_PROTECTION, the marking of an arm64 program for branch target
#   identification and pointer authentication;
# - where VERSION is given, its package metadata note (.note.package), a
#   JSON object whose "version" is VERSION;
# - no memory both writable and executable: a GNU_STACK header, without
#   which a kernel may make the stack executable, that is not executable,
#   and no LOAD segment that is both writable and executable. The one
#   exception is a procedure linkage table that the target's ABI puts in
#   the data segment, writable and executable, which SPARC's and PA-RISC's
#   do (docs/hardening.md gives the sources): then that segment's writable
#   executable sections must be that table alone, .plt or .iplt.
cmake_minimum_required(VERSION 3.22)
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "there is no program ${PROGRAM} to read")
endif()
execute_process(COMMAND ${READELF} -hlSdnW --dyn-syms ${PROGRAM}
                RESULT_VARIABLE status OUTPUT_VARIABLE headers ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot read ${PROGRAM}:\n${errors}")
endif()
set(faults "")
set(found "")

string(REGEX MATCH "Machine: +[^\n]*" machine "${headers}")
string(REGEX REPLACE "Machine: +" "" machine "${machine}")
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${headers}")
list(TRANSFORM needed REPLACE ".*\\[([^]]+)\\]$" "\\1")
set(has_interpreter FALSE)
if(headers MATCHES "\n +INTERP ")
  set(has_interpreter TRUE)
endif()

# The link.
if(LINK STREQUAL "static")
  if(has_interpreter OR needed)
    list(APPEND faults "a loader or shared libraries (${needed}), but the static link has none")
  else()
    list(APPEND found "static: no PT_INTERP, no NEEDED")
  endif()
elseif(LINK STREQUAL "static-cxx" OR LINK STREQUAL "shared")
  set(c_library "")
  set(cxx_library "")
  set(others "")
  foreach(library IN LISTS needed)
    # The C library is libc.so.6.1 on alpha; its loader may be needed too.
    if(library MATCHES "^libc\\.so\\.")
      set(c_library ${library})
    elseif(library MATCHES "^libstdc\\+\\+\\.so\\.|^libc\\+\\+\\.so\\.")
      set(cxx_library ${library})
    elseif(NOT library MATCHES "^ld[-.0-9a-z_]*\\.so\\.")
      list(APPEND others ${library})
    endif()
  endforeach()
  if(NOT has_interpreter OR NOT c_library)
    list(APPEND faults "no loader or no C library, but the ${LINK} link needs both")
  elseif(LINK STREQUAL "static-cxx" AND (cxx_library OR others))
    list(APPEND faults "shared libraries besides the C library (${needed}), which the static-cxx \
link links in")
  elseif(LINK STREQUAL "shared" AND NOT cxx_library)
    list(APPEND faults "no shared C++ library (${needed}), which the shared link needs")
  else()
    list(APPEND found "linked ${LINK}, needs ${needed}")
  endif()
else()
  message(FATAL_ERROR "LINK must be static-cxx, static or shared, not '${LINK}'")
endif()

# Position-independent, but where a static program has no static-PIE
# start files to begin from, which it then says in having no dynamic
# section at all.
if(headers MATCHES "Type: +DYN ")
  list(APPEND found "PIE")
elseif(NOT (LINK STREQUAL "static" AND NOT headers MATCHES "\n +DYNAMIC "))
  list(APPEND faults "not position-independent (ELF type DYN)")
endif()

if(HARDENING AND NOT LINK STREQUAL "static")
  if(headers MATCHES "\n +GNU_RELRO ")
    list(APPEND found GNU_RELRO)
  else()
    list(APPEND faults "no GNU_RELRO")
  endif()
  if(headers MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]* NOW")
    list(APPEND found BIND_NOW)
  else()
    list(APPEND faults "no BIND_NOW")
  endif()
  if(CANARY AND headers MATCHES " UND __stack_chk_fail@")
    list(APPEND found __stack_chk_fail)
  elseif(CANARY)
    list(APPEND faults "no call to the stack protector, __stack_chk_fail")
  endif()
  # Where long double is IEEE 128-bit (ppc64el from GCC 16 on), the
  # fortified calls have that in their names, as __fprintf_chkieee128.
  if(BRANCH_PROTECTION AND headers MATCHES "AArch64 feature: BTI, PAC")
    list(APPEND found "marked BTI and PAC")
  elseif(BRANCH_PROTECTION)
    list(APPEND faults "no AArch64 feature marking BTI, PAC")
  endif()
  if(FORTIFIED AND headers MATCHES " UND __[a-z]*printf_chk(ieee128)?@")
    list(APPEND found "a fortified printf")
  elseif(FORTIFIED)
    list(APPEND faults "no call to a fortified printf, as __snprintf_chk")
  endif()
endif()

if(VERSION)
  # Read from the file itself, where the section table puts the notes, as
  # readelf of LLVM shows not their JSON but their bytes. Each note is its
  # name's size, its description's, its type, in the program's byte
  # order, then its name and its description, each padded to 4 bytes. The
  # section may hold notes of other packages too, as Debian 13's cross
  # C libraries' start files bring theirs: the program's is the one that
  # names mean-report.
  set(notes "")
  if(headers MATCHES "\\] \\.note\\.package +NOTE +[0-9a-f]+ ([0-9a-f]+) ([0-9a-f]+) ")
    math(EXPR offset "0x${CMAKE_MATCH_1}")
    math(EXPR size "0x${CMAKE_MATCH_2}")
    file(READ ${PROGRAM} bytes OFFSET ${offset} LIMIT ${size} HEX)
    string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${bytes}")
    set(position 0)
    while(position LESS size)
      set(words "")
      foreach(word RANGE 0 2)
        set(value "")
        foreach(index RANGE 0 3)
          math(EXPR at "${position} + ${word} * 4 + ${index}")
          list(GET bytes ${at} byte)
          if(headers MATCHES "Data: +[^\n]*big endian")
            string(APPEND value "${byte}")
          else()
            string(PREPEND value "${byte}")
          endif()
        endforeach()
        math(EXPR value "0x${value}")
        list(APPEND words ${value})
      endforeach()
      list(GET words 0 name_size)
      list(GET words 1 description_size)
      math(EXPR description "${position} + 12 + (${name_size} + 3) / 4 * 4")
      set(note "")
      math(EXPR last "${description} + ${description_size} - 1")
      foreach(at RANGE ${description} ${last})
        list(GET bytes ${at} byte)
        if(byte STREQUAL "00")
          break()
        endif()
        math(EXPR code "0x${byte}")
        string(ASCII ${code} character)
        string(APPEND note "${character}")
      endforeach()
      list(APPEND notes "${note}")
      math(EXPR position "${description} + (${description_size} + 3) / 4 * 4")
    endwhile()
  endif()
  set(note "")
  foreach(candidate IN LISTS notes)
    string(JSON name ERROR_VARIABLE json_error GET "${candidate}" name)
    if(name STREQUAL "mean-report")
      set(note "${candidate}")
    endif()
  endforeach()
  if(NOT note)
    list(APPEND faults "no package metadata note (.note.package) of mean-report, which names the version (notes: ${notes})")
  else()
    string(JSON noted ERROR_VARIABLE json_error GET "${note}" version)
    if(NOT noted STREQUAL VERSION)
      list(APPEND faults "a package metadata note whose version is '${noted}', not ${VERSION}: ${note}")
    else()
      list(APPEND found "the version ${VERSION} in its package note")
    endif()
  endif()
endif()

# No memory both writable and executable.
string(REGEX MATCH "\n +GNU_STACK [^\n]*" stack "${headers}")
if(NOT stack)
  list(APPEND faults "no GNU_STACK header, without which a kernel may make the stack executable")
elseif(stack MATCHES " RWE ")
  list(APPEND faults "an executable stack:${stack}")
else()
  list(APPEND found "GNU_STACK not executable")
endif()
string(REGEX MATCHALL "\n +LOAD [^\n]* RWE [^\n]*" writable_code "${headers}")
if(writable_code)
  # The sections whose flags are W, A and X, by name.
  string(REGEX MATCHALL "\\] [.a-zA-Z0-9_]+ +[A-Z_]+ +[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ +WAX "
         names "${headers}")
  list(TRANSFORM names REPLACE "^\\] ([^ ]+) .*" "\\1")
  set(table_alone TRUE)
  foreach(name IN LISTS names)
    if(NOT name MATCHES "^\\.i?plt$")
      set(table_alone FALSE)
    endif()
  endforeach()
  if(table_alone AND names AND machine MATCHES "^(Sparc|SPARC|HPPA)")
    list(APPEND found "writable and executable: ${names} alone, as the ABI of ${machine} makes it")
  else()
    list(APPEND faults "a LOAD segment both writable and executable, with the sections ${names}:\
${writable_code}")
  endif()
else()
  list(APPEND found "no LOAD segment both writable and executable")
endif()

if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "${PROGRAM} (${machine}) has:\n  ${faults}\n\n${headers}")
endif()
list(JOIN found ", " found)
message(STATUS "${PROGRAM} (${machine}): ${found}")
