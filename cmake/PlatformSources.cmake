# Sources of one folder. A facility with platform variants keeps them beside
# its header as Name_posix.cpp and Name_win.cpp; only the target's variant builds.
function(aw_sources out_var dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# The sources of every folder directly under dir, each picked as aw_sources does.
function(aw_folder_sources out_var dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${dir}/*")
  set(all_sources "")
  foreach(child ${children})
    if(IS_DIRECTORY "${child}")
      aw_sources(folder_sources "${child}")
      list(APPEND all_sources ${folder_sources})
    endif()
  endforeach()
  set(${out_var} ${all_sources} PARENT_SCOPE)
endfunction()
