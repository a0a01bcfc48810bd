# Warnings judge our code only: third-party headers are included as SYSTEM.
add_library(aw_warnings INTERFACE)
target_compile_options(aw_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                             -Wimplicit-fallthrough)
if(AW_WERROR)
  target_compile_options(aw_warnings INTERFACE -Werror)
endif()
