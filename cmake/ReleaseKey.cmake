# Which Ed25519 key the build trusts for channel files. Nothing falls back to
# the development key, whose private half is in the repository: a build asks
# for it by name, or passes the real release key.

# The public half of tests/support/keys/development-release-key.pem.
set(AW_DEVELOPMENT_PUBLIC_KEY "BWtPRKnp2VnmyMFJqrPhN2azpgDoSFhj37KIWqi31tI=")

# Sets `out_key` to the trusted key and `out_development` to ON or OFF from
# `release_key` (the value of AW_RELEASE_PUBLIC_KEY, may be empty) and
# `development` (AW_DEVELOPMENT_KEY). Fails the configure step, saying how to
# give a key, when there is none, when both are given, when the release key is
# not 44 characters of canonical base64, or when it is the development key
# without asking for it by name.
function(aw_choose_release_key release_key development out_key out_development)
  set(how "Pass -DAW_RELEASE_PUBLIC_KEY=<44 characters of base64> (the Ed25519 public key "
          "that signs the channel files), or -DAW_DEVELOPMENT_KEY=ON for a development build "
          "that trusts the key in tests/support/keys.")
  string(JOIN "" how ${how})
  if(development)
    # A cache that still holds the development key as the release key (an
    # older build folder) asks for the same key and is no conflict.
    if(NOT release_key STREQUAL "" AND NOT release_key STREQUAL AW_DEVELOPMENT_PUBLIC_KEY)
      message(FATAL_ERROR "AW_RELEASE_PUBLIC_KEY and AW_DEVELOPMENT_KEY=ON both name a key; "
                          "give one of them. ${how}")
    endif()
    set(key "${AW_DEVELOPMENT_PUBLIC_KEY}")
  else()
    aw_check_release_key("${release_key}" "${how}")
    set(key "${release_key}")
  endif()
  set(${out_key} "${key}" PARENT_SCOPE)
  if(development)
    set(${out_development} ON PARENT_SCOPE)
  else()
    set(${out_development} OFF PARENT_SCOPE)
  endif()
endfunction()

# Fails unless `release_key` is a release key: present, 44 characters of
# canonical base64, and not the development key. `how` ends each message.
function(aw_check_release_key release_key how)
  if(release_key STREQUAL "")
    message(FATAL_ERROR "No release key: this build would trust no channel file. ${how}")
  endif()
  # 44 characters of canonical base64 hold exactly 32 bytes: 43 symbols, the
  # last with its two unused bits zero, and one '='.
  string(LENGTH "${release_key}" length)
  if(NOT length EQUAL 44 OR NOT release_key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR "AW_RELEASE_PUBLIC_KEY must be 44 characters of base64. ${how}")
  endif()
  if(release_key STREQUAL AW_DEVELOPMENT_PUBLIC_KEY)
    message(FATAL_ERROR "AW_RELEASE_PUBLIC_KEY is the development key, whose private half is "
                        "in the repository. ${how}")
  endif()
endfunction()
