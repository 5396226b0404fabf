# Proves that cmake/CheckCoreIncludes.cmake catches an include against the
# folder order: run on the fixture tree FIXTURE, the check must fail and name
# exactly the faults in EXPECTED (a list), no more, no fewer.
# Run with -DCHECK=<check script> -DFIXTURE=<tree> -DEXPECTED=<fault;...>.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with includes against the order:\n${output}")
endif()

string(REGEX MATCHALL "src/core/[^\n]*" found "${output}")
list(SORT found)
set(wanted ${EXPECTED})
list(SORT wanted)
if(NOT found STREQUAL wanted)
  list(JOIN found "\n  " shown)
  list(JOIN wanted "\n  " expected)
  message(FATAL_ERROR "The check named\n  ${shown}\ninstead of\n  ${expected}\nIts output:\n${output}")
endif()
