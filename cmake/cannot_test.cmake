# cmake -DREASON=... -P cannot_test.cmake
#
# Stands in for the tests of a build that cannot run them: a test run must
# fail and say why, never pass having run nothing.
message(FATAL_ERROR "${REASON}")
