# The configure step's choice of the trusted key (cmake/ReleaseKey.cmake), run
# with `cmake -DAW_SOURCE_DIR=<checkout> -DAW_PROBE_DIR=<empty folder> -P`.
# Each row runs the choice in a cmake of its own, since a refusal ends it, and
# compares the outcome. Later rows configure the real tree in a fresh folder
# to show that it makes the same choice, and without a key stops before
# looking for any library; and run scripts/build-windows, which makes the
# choice before it builds anything.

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

# scripts/build-windows makes the same choice before anything else: its first
# run builds the libraries for tens of minutes before it configures. A
# refusal ends it with exit 1 and leaves the library cache (an empty folder)
# and the build folder as they were. A key that passes goes on to the
# libraries, which then fail at once on a cache folder that cannot be made.
# `cached` is the build folder's CMakeCache.txt, if any; `options` the
# script's options after the folder.
set(past_the_key "Not a directory")
file(WRITE "${AW_PROBE_DIR}/a-file" "")
function(build_windows name cached options expected_text)
  set(folder "${AW_PROBE_DIR}/windows")
  set(empty_cache "${AW_PROBE_DIR}/windows-deps")
  file(REMOVE_RECURSE "${folder}" "${empty_cache}")
  file(MAKE_DIRECTORY "${empty_cache}")
  set(deps_cache "${empty_cache}")
  if(expected_text STREQUAL past_the_key)
    set(deps_cache "${AW_PROBE_DIR}/a-file/windows-deps")
  endif()
  if(NOT cached STREQUAL "")
    file(WRITE "${folder}/CMakeCache.txt" "${cached}\n")
  endif()
  file(GLOB_RECURSE before LIST_DIRECTORIES true "${folder}/*")
  # Should the choice let a build through where it must not, the libraries'
  # build stops before it starts: it finds no folder for its temporary files.
  expect("build-windows: ${name}" 1 "${expected_text}"
         "${CMAKE_COMMAND}" -E env "AW_WINDOWS_DEPS_CACHE=${deps_cache}"
         "TMPDIR=${AW_PROBE_DIR}/no-such-folder" LC_ALL=C
         "${AW_SOURCE_DIR}/scripts/build-windows" "${folder}" ${options})
  file(GLOB_RECURSE made LIST_DIRECTORIES true "${folder}/*" "${empty_cache}/*")
  if(before)
    list(REMOVE_ITEM made ${before})
  endif()
  if(made)
    message(SEND_ERROR "build-windows: ${name}: made ${made}")
  endif()
endfunction()

set(no_key "No release key: this build would trust no channel file. ${how}")
build_windows("no key, a new build folder" "" "" "${no_key}")
build_windows("the development key in the build folder" "AW_DEVELOPMENT_KEY:BOOL=ON" ""
              "${past_the_key}")
build_windows("a release key in the build folder" "AW_RELEASE_PUBLIC_KEY:STRING=${release}" ""
              "${past_the_key}")
build_windows("the development key by name, its value apart" "" "-D;AW_DEVELOPMENT_KEY=ON"
              "${past_the_key}")
build_windows("a release key with its type" "" "-DAW_RELEASE_PUBLIC_KEY:STRING=${release}"
              "${past_the_key}")
build_windows("a release key beside the development key in the build folder"
              "AW_DEVELOPMENT_KEY:BOOL=ON" "-DAW_RELEASE_PUBLIC_KEY=${release}"
              "AW_RELEASE_PUBLIC_KEY and AW_DEVELOPMENT_KEY=ON both name a key")
build_windows("an empty release key over the one in the build folder"
              "AW_RELEASE_PUBLIC_KEY:STRING=${release}" "-DAW_RELEASE_PUBLIC_KEY=" "${no_key}")
build_windows("a fresh configure, which forgets the build folder's key"
              "AW_DEVELOPMENT_KEY:BOOL=ON" "--fresh" "${no_key}")
build_windows("the development key given as the release key" ""
              "-DAW_RELEASE_PUBLIC_KEY=${development}" "AW_RELEASE_PUBLIC_KEY is the development key")
