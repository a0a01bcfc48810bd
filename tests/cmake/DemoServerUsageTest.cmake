# The demo server's command line, run with
# `cmake -DAW_DEMO_SERVER=<program> -DAW_PROBE_DIR=<empty folder> -P`: asking
# for help and every usage error end at once, with the usage, and make no
# folder (the server would otherwise serve until it is stopped).

set(usage "usage: aw_demo_server <state folder> [--slow] [--windows-launcher <exe> <version>]")

file(REMOVE_RECURSE "${AW_PROBE_DIR}")
file(MAKE_DIRECTORY "${AW_PROBE_DIR}")

# Runs the server with the arguments after `expected_result` in the probe
# folder and checks its exit code, its standard output and standard error.
function(expect name expected_result expected_output expected_error)
  execute_process(COMMAND "${AW_DEMO_SERVER}" ${ARGN} WORKING_DIRECTORY "${AW_PROBE_DIR}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error
                  TIMEOUT 20)
  file(GLOB made RELATIVE "${AW_PROBE_DIR}" "${AW_PROBE_DIR}/*")
  if(NOT result STREQUAL expected_result OR NOT output STREQUAL expected_output
     OR NOT error STREQUAL expected_error OR made)
    # Reported, and the rows after it still run; the script then fails.
    message(SEND_ERROR "${name}: expected exit ${expected_result}, output \"${expected_output}\" "
                       "and error \"${expected_error}\"; got exit ${result}, output \"${output}\", "
                       "error \"${error}\" and the entries \"${made}\"")
  endif()
endfunction()

expect("--help" 0 "${usage}\n" "" --help)
expect("-h" 0 "${usage}\n" "" -h)
expect("--help after a folder" 0 "${usage}\n" "" state --help)
expect("an unknown option" 2 "" "aw_demo_server: unknown option --fast\n${usage}\n" state --fast)
expect("an unknown option alone" 2 "" "aw_demo_server: unknown option -x\n${usage}\n" -x)
expect("no folder" 2 "" "${usage}\n")
expect("only --slow" 2 "" "${usage}\n" --slow)
expect("two folders" 2 "" "${usage}\n" one two)
