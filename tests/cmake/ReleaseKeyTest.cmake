# The configure step's choice of the trusted key (cmake/ReleaseKey.cmake), run
# with `cmake -DAW_SOURCE_DIR=<checkout> -DAW_PROBE_DIR=<empty folder> -P`.
# Each row runs the choice in a cmake of its own, since a refusal ends it, and
# compares the outcome. The last rows configure the real tree in a fresh
# folder to show that it makes the same choice; without a key it stops before
# looking for any library.

set(development "BWtPRKnp2VnmyMFJqrPhN2azpgDoSFhj37KIWqi31tI=")
set(release "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=")
set(how "Pass -DAW_RELEASE_PUBLIC_KEY=<44 characters of base64> (the Ed25519 public key that signs the channel files), or -DAW_DEVELOPMENT_KEY=ON for a development build that trusts the key in tests/support/keys.")

# Runs `command` and checks that it ends with `expected_result` (0 or 1) and
# that its output holds `expected_text`.
function(expect name expected_result expected_text)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  # Messages come wrapped and indented; compare them as one line.
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  if(result EQUAL 0)
    set(ended 0)
  else()
    set(ended 1)
  endif()
  string(FIND "${flat}" "${expected_text}" found)
  if(NOT ended EQUAL expected_result OR found EQUAL -1)
    # Reported, and the rows after it still run; the script then fails.
    message(SEND_ERROR "${name}: expected exit ${expected_result} and \"${expected_text}\", "
                       "got exit ${result}:\n${output}")
  endif()
endfunction()

# The choice alone: a script that includes cmake/ReleaseKey.cmake and prints it.
set(probe "${AW_PROBE_DIR}/choose.cmake")
file(WRITE "${probe}" "
include(\"${AW_SOURCE_DIR}/cmake/ReleaseKey.cmake\")
aw_choose_release_key(\"\${KEY}\" \"\${DEVELOPMENT}\" key development)
message(\"chose \${key} development=\${development}\")
")
function(choose name key development expected_result expected_text)
  expect("${name}" ${expected_result} "${expected_text}"
         "${CMAKE_COMMAND}" "-DKEY=${key}" "-DDEVELOPMENT=${development}" -P "${probe}")
endfunction()

choose("no key" "" OFF 1 "No release key: this build would trust no channel file. ${how}")
choose("a release key" "${release}" OFF 0 "chose ${release} development=OFF")
choose("the development key by name" "" ON 0 "chose ${development} development=ON")
choose("the development key by name, also cached as the release key" "${development}" ON 0
       "chose ${development} development=ON")
choose("the development key given as the release key" "${development}" OFF 1
       "AW_RELEASE_PUBLIC_KEY is the development key, whose private half is in the repository. ${how}")
choose("both keys" "${release}" ON 1
       "AW_RELEASE_PUBLIC_KEY and AW_DEVELOPMENT_KEY=ON both name a key; give one of them. ${how}")
foreach(bad "short=" "${release}x" "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURp=" "11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo=")
  choose("release key ${bad}" "${bad}" OFF 1
         "AW_RELEASE_PUBLIC_KEY must be 44 characters of base64. ${how}")
endforeach()

# The real tree, in a fresh build folder each time.
function(configure name expected_result expected_text)
  file(REMOVE_RECURSE "${AW_PROBE_DIR}/tree")
  expect("${name}" ${expected_result} "${expected_text}"
         "${CMAKE_COMMAND}" -S "${AW_SOURCE_DIR}" -B "${AW_PROBE_DIR}/tree" -G Ninja ${ARGN})
endfunction()
configure("the tree without a key" 1 "No release key: this build would trust no channel file.")
configure("the tree with both keys" 1 "both name a key"
          "-DAW_RELEASE_PUBLIC_KEY=${release}" -DAW_DEVELOPMENT_KEY=ON)
