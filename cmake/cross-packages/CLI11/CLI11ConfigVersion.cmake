# The version is that of Debian's package.
include(/usr/share/cmake/CLI11/CLI11ConfigVersion.cmake)
