# cmake -DSOURCE_DIR=<the source tree> -DCHECK=lists|names
#       [-DSCAN=<file or folder>;...] [-DDPKG_TABLES=/usr/share/dpkg]
#       -P expect_targets.cmake
#
# The targets have one list: the rows of cmake/toolchains/releases.txt,
# each with its toolchain file, and amd64, every release's build machine;
# the Windows toolchains are the rows of cmake/toolchains/windows/releases.txt.
#
# lists: every other list of the targets agrees with that one, as a
# dropped or added target must change them all:
# - the toolchain files, one a row;
# - the architecture table of docs/architectures.md, row by row, with the
#   cross compiler package that the toolchain file's triplet names;
# - cmake/toolchains/static-pie.txt, a row for each release, of targets
#   that the release builds;
# - the static link's table of docs/architectures.md: for each release,
#   the static PIEs of static-pie.txt, and as plain static programs the
#   other targets that it builds, but those whose static link configure
#   refuses (refusing_static, of packaging/targets.sh);
# - docs/downloads.md: the architectures of the Debian packages and of the
#   static archives, which the release makes on Debian 12, and its uname -m
#   table, whose rows name each archive's target and its processor, as the
#   toolchain file names it;
# - tests/no_stack_protector.txt and the rows of the stack protector in the
#   hardening table of docs/architectures.md.
#
# names: no file of SCAN names an architecture that is no target. An
# architecture's names are those of dpkg's tables (DPKG_TABLES): each Debian
# architecture, CPU and GNU CPU, and each word that a CPU's pattern takes, as
# uname -m prints it. A word names a target where it is one of that
# target's names, or names its Debian CPU. A target's names are its Debian
# architecture and those of its toolchain file: its triplet's processor,
# its CMAKE_SYSTEM_PROCESSOR, its qemu-user program, and the architecture
# words of its first line, such as a family's name. The uname -m names of
# its rows in docs/downloads.md are its names too. So a dropped target's
# every mention is named, with its file and line. A folder of SCAN is read
# whole; a file named changelog or CHANGELOG is left out, as an entry
# stays true of its version.
cmake_minimum_required(VERSION 3.22)
if(NOT CHECK MATCHES "^(lists|names)$")
  message(FATAL_ERROR "CHECK must be lists or names, not '${CHECK}'")
endif()
if(NOT DPKG_TABLES)
  set(DPKG_TABLES /usr/share/dpkg)
endif()
set(toolchain_dir ${SOURCE_DIR}/cmake/toolchains)
set(release_table ${toolchain_dir}/releases.txt)
set(faults "")
# Adds the fault `text` to the faults, each on its own lines, with the
# items of its lists shown apart by spaces.
macro(add_fault text)
  string(REPLACE ";" " " fault_text "${text}")
  string(APPEND faults "\n${fault_text}\n")
endmacro()

# Reads the table `file` of targets by release: sets `prefix`_releases to
# its columns' releases, `prefix`_rows to its targets, and
# `prefix`_kinds_<target> to that target's column values.
function(read_release_table file header prefix)
  file(STRINGS ${file} lines)
  set(rows "")
  set(columns "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^# ${header}[ \t]+(.*)$")
      string(REGEX REPLACE "[ \t]+" ";" columns "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[a-z0-9]")
      string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
      list(POP_FRONT fields row)
      list(APPEND rows ${row})
      set(${prefix}_kinds_${row} ${fields} PARENT_SCOPE)
    endif()
  endforeach()
  if(NOT rows OR NOT columns)
    message(FATAL_ERROR "${file} has no rows, or no '# ${header}' line that names its columns")
  endif()
  set(${prefix}_releases ${columns} PARENT_SCOPE)
  set(${prefix}_rows ${rows} PARENT_SCOPE)
endfunction()
read_release_table(${release_table} target linux)
read_release_table(${toolchain_dir}/windows/releases.txt toolchain windows)
set(targets ${linux_rows})
set(releases ${linux_releases})

# The toolchain files of a folder, but the part that they share.
function(toolchain_files folder shared result)
  file(GLOB files RELATIVE ${folder} ${folder}/*.cmake)
  list(REMOVE_ITEM files ${shared}.cmake)
  list(TRANSFORM files REPLACE "\\.cmake$" "")
  set(${result} ${files} PARENT_SCOPE)
endfunction()
toolchain_files(${toolchain_dir} debian-cross linux_files)
toolchain_files(${toolchain_dir}/windows mingw windows_files)

# Reads what the toolchain file `file` sets: `prefix`_triplet,
# `prefix`_processor and `prefix`_qemu, and its first line,
# `prefix`_description.
function(read_toolchain file prefix)
  file(STRINGS ${file} lines)
  list(GET lines 0 description)
  set(${prefix}_description "${description}" PARENT_SCOPE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^set\\(MEAN_REPORT_TRIPLET ([^)]+)\\)$")
      set(${prefix}_triplet ${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(line MATCHES "^set\\(CMAKE_SYSTEM_PROCESSOR ([^)]+)\\)$")
      set(${prefix}_processor ${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(line MATCHES "^set\\(MEAN_REPORT_QEMU qemu-([^)]+)\\)$")
      set(${prefix}_qemu ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
foreach(target IN LISTS targets)
  if(EXISTS ${toolchain_dir}/${target}.cmake)
    read_toolchain(${toolchain_dir}/${target}.cmake ${target})
  endif()
endforeach()
# amd64 has no toolchain file: it is the build machine, whose processor
# uname -m names x86_64.
set(amd64_processor x86_64)
foreach(toolchain IN LISTS windows_rows)
  if(EXISTS ${toolchain_dir}/windows/${toolchain}.cmake)
    read_toolchain(${toolchain_dir}/windows/${toolchain}.cmake windows_${toolchain})
  endif()
endforeach()

# The words of a shell list `name`=(...) of packaging/targets.sh.
file(STRINGS ${SOURCE_DIR}/packaging/targets.sh shell_lists REGEX "^[a-z_]+=\\([^)]*\\)$")
foreach(line IN LISTS shell_lists)
  string(REGEX MATCH "^([a-z_]+)=\\(([^)]*)\\)$" line "${line}")
  set(name ${CMAKE_MATCH_1})
  string(REGEX REPLACE " +" ";" words "${CMAKE_MATCH_2}")
  set(shell_${name} ${words})
endforeach()
foreach(name refusing refusing_static)
  if(NOT DEFINED shell_${name})
    message(FATAL_ERROR "packaging/targets.sh has no list ${name}=(...) on a line of its own")
  endif()
endforeach()

# The targets that `release` builds, in the table's order: those it
# verifies, but those on which configure refuses.
function(built_on release result)
  list(FIND releases ${release} column)
  set(built "")
  foreach(target IN LISTS targets)
    list(GET linux_kinds_${target} ${column} kind)
    if(NOT kind STREQUAL "-" AND NOT target IN_LIST shell_refusing)
      list(APPEND built ${target})
    endif()
  endforeach()
  set(${result} ${built} PARENT_SCOPE)
endfunction()

# The release is made on Debian 12 (packaging/release.sh): a Debian package
# of each target that it builds, amd64 first, the archive's architectures
# before the ports; and a static archive of each but refusing_static.
built_on(debian-12 release_built)
set(release_architectures amd64)
set(release_ports "")
foreach(target IN LISTS release_built)
  list(GET linux_kinds_${target} 0 kind)
  if(kind STREQUAL "port")
    list(APPEND release_ports ${target})
  else()
    list(APPEND release_architectures ${target})
  endif()
endforeach()
set(release_debs ${release_architectures} ${release_ports})
set(release_archives ${release_debs})
list(REMOVE_ITEM release_archives ${shell_refusing_static})

# The cells of a Markdown table's row `row`, trimmed.
function(table_cells row result)
  string(REGEX REPLACE "^\\| *| *\\|$" "" row "${row}")
  string(REGEX REPLACE " *\\| *" ";" cells "${row}")
  set(${result} "${cells}" PARENT_SCOPE)
endfunction()

# The rows of the table of `file` whose header row is `header`, but its
# delimiter row.
function(table_rows file header result)
  file(STRINGS ${file} lines)
  set(inside FALSE)
  set(rows "")
  foreach(line IN LISTS lines)
    if(line STREQUAL header)
      set(inside TRUE)
    elseif(inside AND NOT line MATCHES "^\\|")
      break()
    elseif(inside AND NOT line MATCHES "^\\| -")
      string(REPLACE ";" "," line "${line}")
      list(APPEND rows "${line}")
    endif()
  endforeach()
  if(NOT inside)
    message(FATAL_ERROR "${file} has no table headed '${header}'")
  endif()
  set(${result} "${rows}" PARENT_SCOPE)
endfunction()

# The words between backquotes in `text`.
function(quoted_words text result)
  string(REGEX MATCHALL "`[^`]+`" words "${text}")
  list(TRANSFORM words REPLACE "`" "")
  set(${result} ${words} PARENT_SCOPE)
endfunction()

# The uname -m table of docs/downloads.md: the processors of each archive
# target, uname_of_<target>.
set(downloads ${SOURCE_DIR}/docs/downloads.md)
table_rows(${downloads} "| `uname -m` | the architecture in the file's name |" uname_rows)
set(uname_targets "")
foreach(row IN LISTS uname_rows)
  table_cells("${row}" cells)
  list(GET cells 0 processors)
  list(GET cells 1 architectures)
  quoted_words("${processors}" processors)
  quoted_words("${architectures}" architectures)
  foreach(target IN LISTS architectures)
    list(APPEND uname_targets ${target})
    list(APPEND uname_of_${target} ${processors})
  endforeach()
endforeach()

if(CHECK STREQUAL "lists")
  # The toolchain files and the rows.
  set(sorted_targets ${targets})
  list(SORT sorted_targets)
  if(NOT sorted_targets STREQUAL linux_files)
    set(rows_alone ${targets})
    list(REMOVE_ITEM rows_alone ${linux_files})
    set(files_alone ${linux_files})
    list(REMOVE_ITEM files_alone ${targets})
    if(rows_alone)
      add_fault("cmake/toolchains/releases.txt has rows with no toolchain file: ${rows_alone}")
    endif()
    if(files_alone)
      add_fault("cmake/toolchains has toolchain files with no row in releases.txt: ${files_alone}")
    endif()
  endif()

  # The architecture table.
  set(architectures_page ${SOURCE_DIR}/docs/architectures.md)
  table_rows(${architectures_page}
             "| target | Debian 12 | Debian 13 | Debian testing | cross compiler package | notes |"
             architecture_rows)
  set(shown "")
  foreach(row IN LISTS architecture_rows)
    table_cells("${row}" cells)
    list(SUBLIST cells 0 5 cells)
    list(JOIN cells " | " cells)
    list(APPEND shown "${cells}")
  endforeach()
  set(expected "")
  foreach(target IN LISTS targets)
    list(JOIN linux_kinds_${target} " | " kinds)
    list(APPEND expected "${target} | ${kinds} | `g++-${${target}_triplet}`")
  endforeach()
  if(NOT shown STREQUAL expected)
    set(shown_alone ${shown})
    list(REMOVE_ITEM shown_alone ${expected})
    set(expected_alone ${expected})
    list(REMOVE_ITEM expected_alone ${shown})
    list(JOIN shown_alone "\n    " shown_alone)
    list(JOIN expected_alone "\n    " expected_alone)
    add_fault("docs/architectures.md: the architecture table's rows are not those that \
cmake/toolchains/releases.txt and the toolchain files give, in their order. It has these \
that they do not give:\n    ${shown_alone}\n  It lacks these:\n    ${expected_alone}")
  endif()

  # static-pie.txt and the static link's table, release by release.
  file(STRINGS ${toolchain_dir}/static-pie.txt pie_lines REGEX "^[a-z]")
  set(pie_releases "")
  foreach(line IN LISTS pie_lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields release)
    list(APPEND pie_releases ${release})
    set(pie_of_${release} ${fields})
  endforeach()
  if(NOT pie_releases STREQUAL releases)
    add_fault("cmake/toolchains/static-pie.txt has rows for ${pie_releases}, not for each \
release of cmake/toolchains/releases.txt: ${releases}")
  endif()
  table_rows(${architectures_page} "| release | a static PIE | a plain static program |" static_rows)
  foreach(release IN LISTS releases)
    built_on(${release} built)
    set(not_built ${pie_of_${release}})
    list(REMOVE_ITEM not_built ${built})
    if(not_built)
      add_fault("cmake/toolchains/static-pie.txt gives ${release} ${not_built}, which \
cmake/toolchains/releases.txt and the refusing list of packaging/targets.sh do not build there")
    endif()
    set(pie "")
    set(plain "")
    foreach(target IN LISTS built)
      if(target IN_LIST pie_of_${release})
        list(APPEND pie ${target})
      elseif(NOT target IN_LIST shell_refusing_static)
        list(APPEND plain ${target})
      endif()
    endforeach()
    foreach(list pie plain)
      if(NOT ${list})
        set(${list} none)
      endif()
      list(JOIN ${list} ", " ${list})
    endforeach()
    string(REPLACE "debian-" "Debian " title ${release})
    set(expected "| ${title} | ${pie} | ${plain} |")
    if(NOT expected IN_LIST static_rows)
      add_fault("docs/architectures.md: the static link's table has no row\n    ${expected}\n  \
which cmake/toolchains/static-pie.txt, cmake/toolchains/releases.txt and packaging/targets.sh give")
    endif()
  endforeach()
  list(LENGTH releases release_count)
  list(LENGTH static_rows static_count)
  if(NOT static_count EQUAL release_count)
    add_fault("docs/architectures.md: the static link's table has ${static_count} rows, \
not one for each of ${releases}")
  endif()

  # What the release makes, as docs/downloads.md names it.
  function(spoken words result)
    list(POP_BACK words last)
    if(words)
      list(JOIN words ", " most)
      set(last "${most} and ${last}")
    endif()
    set(${result} "${last}" PARENT_SCOPE)
  endfunction()
  file(READ ${downloads} downloads_text)
  # Adds a fault where docs/downloads.md does not say `said` in `what`, as
  # `source` gives it.
  function(expect_downloads_say what said source)
    string(FIND "${downloads_text}" "${said}" at)
    if(at EQUAL -1)
      add_fault("docs/downloads.md: ${what} does not say '${said}', as ${source} gives")
      set(faults "${faults}" PARENT_SCOPE)
    endif()
  endfunction()
  spoken("${release_architectures}" said)
  if(release_ports)
    spoken("${release_ports}" ports_said)
    string(APPEND said ", and the ports ${ports_said}")
  endif()
  expect_downloads_say("the Debian packages' row" "for ${said} |"
                       "cmake/toolchains/releases.txt for Debian 12")
  set(refused ${release_debs})
  list(REMOVE_ITEM refused ${release_archives})
  set(said "")
  if(refused)
    spoken("${refused}" said)
    set(said " but ${said}")
  endif()
  expect_downloads_say("the static archives' row" "| any Linux system of those architectures${said},"
                       "refusing_static of packaging/targets.sh")
  set(unknown ${uname_targets})
  list(REMOVE_ITEM unknown ${release_archives})
  set(missing ${release_archives})
  list(REMOVE_ITEM missing ${uname_targets})
  if(unknown)
    add_fault("docs/downloads.md: the uname -m table names ${unknown}, of which the release \
has no static archive. It has those of ${release_archives}")
  endif()
  if(missing)
    add_fault("docs/downloads.md: the uname -m table has no row for ${missing}, of which the \
release has a static archive")
  endif()
  foreach(target IN LISTS release_archives)
    if(DEFINED ${target}_processor AND NOT ${target}_processor IN_LIST uname_of_${target})
      add_fault("docs/downloads.md: the uname -m table does not give ${target} for \
${${target}_processor}, its toolchain file's processor")
    endif()
  endforeach()

  # The targets whose GCC has no stack protector.
  file(STRINGS ${SOURCE_DIR}/tests/no_stack_protector.txt unprotected REGEX "^[a-z]")
  set(unknown ${unprotected})
  list(REMOVE_ITEM unknown ${targets})
  if(unknown)
    add_fault("tests/no_stack_protector.txt lists ${unknown}, which \
cmake/toolchains/releases.txt does not")
  endif()
  table_rows(${architectures_page} "| target | left out | why |" hardening_rows)
  set(shown "")
  foreach(row IN LISTS hardening_rows)
    table_cells("${row}" cells)
    list(GET cells 0 target)
    list(GET cells 1 left_out)
    if(left_out STREQUAL "the stack protector")
      list(APPEND shown ${target})
    endif()
  endforeach()
  if(NOT shown STREQUAL unprotected)
    add_fault("docs/architectures.md: the hardening table leaves the stack protector out \
on ${shown}, but tests/no_stack_protector.txt lists ${unprotected}")
  endif()

  # The Windows toolchains.
  set(sorted_toolchains ${windows_rows})
  list(SORT sorted_toolchains)
  if(NOT sorted_toolchains STREQUAL windows_files)
    add_fault("cmake/toolchains/windows/releases.txt has the rows ${sorted_toolchains}, \
but the toolchain files are ${windows_files}")
  endif()

  if(faults)
    message(FATAL_ERROR "${faults}")
  endif()
  list(JOIN targets " " targets)
  message(STATUS "the targets ${targets}: every list agrees with cmake/toolchains/releases.txt")
  return()
endif()

# dpkg's tables: each CPU's pattern of names, cpu_pattern_<cpu>, and the
# Debian architectures that are not a CPU's plain one, arch_cpu_<arch>.
if(NOT EXISTS ${DPKG_TABLES}/cputable OR NOT EXISTS ${DPKG_TABLES}/tupletable)
  message("SKIPPED: no cputable and tupletable of dpkg in ${DPKG_TABLES}, which name every \
architecture; on Debian, dpkg has them")
  return()
endif()
file(STRINGS ${DPKG_TABLES}/cputable cpu_lines REGEX "^[a-z0-9]+[ \t]+[a-z0-9_]+[ \t]+[^ \t]+[ \t]+[0-9]+[ \t]+[a-z]+$")
set(cpus "")
set(vocabulary "")
foreach(line IN LISTS cpu_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 cpu)
  list(GET fields 1 gnu_cpu)
  list(GET fields 2 pattern)
  list(APPEND cpus ${cpu})
  set(cpu_pattern_${cpu} "^(${cpu}|${gnu_cpu}|${pattern})$")
  list(APPEND vocabulary "${cpu}|${gnu_cpu}|${pattern}")
endforeach()
file(STRINGS ${DPKG_TABLES}/tupletable tuple_lines REGEX "^[a-z0-9<>-]+[ \t]+[a-z0-9<>-]+$")
set(arches "")
foreach(line IN LISTS tuple_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 tuple)
  list(GET fields 1 arch)
  if(arch MATCHES "^[a-z0-9]+$" AND tuple MATCHES "-linux-([a-z0-9]+)$")
    list(APPEND arches ${arch})
    set(arch_cpu_${arch} ${CMAKE_MATCH_1})
    list(APPEND vocabulary ${arch})
  endif()
endforeach()
list(JOIN vocabulary "|" vocabulary)
set(vocabulary "^(${vocabulary})$")

# The architecture words of `text`, lowercase, each once.
function(architecture_words text result)
  string(TOLOWER "${text}" text)
  string(REGEX MATCHALL "[a-z0-9_]+" words "${text}")
  list(REMOVE_DUPLICATES words)
  list(FILTER words INCLUDE REGEX "${vocabulary}")
  set(${result} ${words} PARENT_SCOPE)
endfunction()

# Each target's names, and the Debian CPUs of the targets.
set(names amd64)
set(target_cpus amd64)
foreach(target IN LISTS targets)
  list(APPEND names ${target})
  if(DEFINED arch_cpu_${target})
    list(APPEND target_cpus ${arch_cpu_${target}})
  else()
    list(APPEND target_cpus ${target})
  endif()
endforeach()
foreach(prefix IN LISTS targets ITEMS amd64)
  list(APPEND names ${uname_of_${prefix}})
endforeach()
list(TRANSFORM windows_rows PREPEND windows_ OUTPUT_VARIABLE windows_prefixes)
foreach(prefix IN LISTS targets windows_prefixes)
  string(REGEX REPLACE "-.*" "" triplet_processor "${${prefix}_triplet}")
  architecture_words("${triplet_processor} ${${prefix}_processor} ${${prefix}_qemu} \
${${prefix}_description}" words)
  list(APPEND names ${words})
endforeach()
string(REPLACE "-" " " windows_words "${windows_rows}")
architecture_words("${windows_words}" words)
list(APPEND names ${words})
list(TRANSFORM names TOLOWER)
# Named but no target: docs/architectures.md says why x32 is verified
# nowhere.
set(not_targets x32)

# Whether `word`, an architecture word, names a target: it is a target's
# name, or it names a CPU, not an architecture of its own, that is a
# target's.
function(names_target word result)
  set(${result} TRUE PARENT_SCOPE)
  if(word IN_LIST names OR word IN_LIST not_targets)
    return()
  endif()
  if(NOT word IN_LIST arches)
    foreach(cpu IN LISTS target_cpus)
      if(DEFINED cpu_pattern_${cpu} AND word MATCHES "${cpu_pattern_${cpu}}")
        return()
      endif()
    endforeach()
  endif()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

set(files "")
foreach(entry IN LISTS SCAN)
  if(IS_DIRECTORY ${SOURCE_DIR}/${entry})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${entry}/*)
    list(APPEND files ${found})
  elseif(EXISTS ${SOURCE_DIR}/${entry})
    list(APPEND files ${entry})
  else()
    message(FATAL_ERROR "${SOURCE_DIR} has no ${entry} to read")
  endif()
endforeach()
list(FILTER files EXCLUDE REGEX "(^|/)(changelog|CHANGELOG)$")
# Semicolons, brackets and backslashes, which would split or join a CMake
# list's items, have stand-ins while a file's lines are a list.
string(ASCII 28 semicolon)
string(ASCII 29 open_bracket)
string(ASCII 30 close_bracket)
string(ASCII 31 backslash)
set(words_seen "")
set(stale_lines "")
foreach(file IN LISTS files)
  file(READ ${SOURCE_DIR}/${file} text)
  architecture_words("${text}" words)
  list(APPEND words_seen ${words})
  set(stale "")
  foreach(word IN LISTS words)
    names_target(${word} named)
    if(NOT named)
      list(APPEND stale ${word})
    endif()
  endforeach()
  if(NOT stale)
    continue()
  endif()
  string(REPLACE "\\" "${backslash}" text "${text}")
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    architecture_words("${line}" words)
    set(named_here "")
    foreach(word IN LISTS words)
      if(word IN_LIST stale)
        list(APPEND named_here ${word})
      endif()
    endforeach()
    if(named_here)
      string(REPLACE "${semicolon}" ";" line "${line}")
      string(REPLACE "${open_bracket}" "[" line "${line}")
      string(REPLACE "${close_bracket}" "]" line "${line}")
      string(REPLACE "${backslash}" "\\" line "${line}")
      list(JOIN named_here ", " named_here)
      string(APPEND stale_lines "\n${file}:${number}: ${named_here}: ${line}")
    endif()
  endforeach()
endforeach()
if(stale_lines)
  message(FATAL_ERROR "These lines name architectures that are no target of \
cmake/toolchains/releases.txt, cmake/toolchains/windows/releases.txt or amd64, nor one of \
their names:${stale_lines}")
endif()
list(REMOVE_DUPLICATES words_seen)
list(SORT words_seen)
list(LENGTH files count)
list(JOIN words_seen " " words_seen)
message(STATUS "${count} files name the architectures ${words_seen}, each a target or one of its names")
