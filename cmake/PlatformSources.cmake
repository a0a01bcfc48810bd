# Sources of one folder. A facility with platform variants keeps them beside
# its header as Name_posix.cpp and Name_win.cpp; only the host's variant builds.
function(aw_sources out_var dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
