# Installs the link that puts rux on PATH: <bindir>/rux -> the binary in
# <libexecdir>/rux, as a relative symlink, so the installed tree can be moved
# or staged under DESTDIR.  Run at install time, when the prefix given to
# `cmake --install --prefix` is known.  Expects RUX_INSTALL_BIN_DIR and
# RUX_INSTALL_BINARY, each absolute or relative to the prefix.

set(rux_prefix "${CMAKE_INSTALL_PREFIX}")
set(rux_bin_dir "${RUX_INSTALL_BIN_DIR}")
set(rux_binary "${RUX_INSTALL_BINARY}")
cmake_path(ABSOLUTE_PATH rux_prefix NORMALIZE)
cmake_path(ABSOLUTE_PATH rux_bin_dir BASE_DIRECTORY "${rux_prefix}" NORMALIZE)
cmake_path(ABSOLUTE_PATH rux_binary BASE_DIRECTORY "${rux_prefix}" NORMALIZE)
file(RELATIVE_PATH rux_link_target "${rux_bin_dir}" "${rux_binary}")
set(rux_link "$ENV{DESTDIR}${rux_bin_dir}/rux")
message(STATUS "Installing: ${rux_link} -> ${rux_link_target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${rux_bin_dir}")
file(REMOVE "${rux_link}")
file(CREATE_LINK "${rux_link_target}" "${rux_link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${rux_link}")
