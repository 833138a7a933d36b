# Included by the configure tests, which configure SOURCE_DIR in trees of
# their own below WORK with GENERATOR, MAKE_PROGRAM (its program, where
# CMake must be told) and COMPILER: sets fresh_tree_options to what
# configures a fresh tree so, and empties WORK. Where the generator needs
# ninja and it is not installed, the case prints "SKIPPED:", which the
# test takes for a skip, and fresh_tree_skipped is TRUE.
set(fresh_tree_skipped FALSE)
if(GENERATOR MATCHES "^Ninja" AND NOT MAKE_PROGRAM)
  message("SKIPPED: ${GENERATOR} needs ninja, which is not installed (Debian: ninja-build)")
  set(fresh_tree_skipped TRUE)
endif()
file(REMOVE_RECURSE ${WORK})
set(fresh_tree_options -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${COMPILER} -DBUILD_TESTING=OFF)
if(MAKE_PROGRAM)
  list(APPEND fresh_tree_options -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
