# What the win-x64 build (cmake/MinGW.cmake) adds to the common tree.

# Every program is one self-contained file: no C++, threads or library DLLs
# beside it. A launcher build archive holds flat files, and a self-update
# moves one file aside.
add_link_options(-static)

# The version information, icon and manifest of the executables.
enable_language(RC)
