# The rooms of src/ as libraries.  Each links PRIVATE to the rooms below it
# and sees only its own headers and theirs: its include directory holds a
# single link, named as the room, to the room's folder, so "room/x.h" is
# found for the rooms it may use and for no other, and an include that runs
# the wrong way fails the build.

# The rooms from the bottom up, and what each may use.  The scanners are a
# room of their own inside text/: the text room uses them, and they use
# only base, so code compiled for one instruction set shares nothing with
# the rest by accident.
set(RUX_ROOMS base platform table files scanners text driver)
set(RUX_ROOM_USES_base)
set(RUX_ROOM_USES_platform base)
set(RUX_ROOM_USES_table base platform)
set(RUX_ROOM_USES_files base platform)
set(RUX_ROOM_USES_scanners base)
set(RUX_ROOM_USES_text base platform table scanners)
set(RUX_ROOM_USES_driver base platform table files scanners text)

# The folder of each room under src/.
foreach(room IN LISTS RUX_ROOMS)
  set(RUX_ROOM_FOLDER_${room} ${room})
endforeach()
set(RUX_ROOM_FOLDER_scanners text/scanners)

# The platform room alone differs between the systems: each of its parts
# has a Linux and a Win32 file side by side, and Windows has a few of its
# own (the shared Win32 helpers, the fault hook of the test build).
if(WIN32)
  set(RUX_SYSTEM win32)
else()
  set(RUX_SYSTEM linux)
endif()
set(RUX_ROOM_SOURCES_platform
  src/platform/text_stream.cc
  src/platform/program_path.cc
  src/platform/error_report.cc
  src/platform/console_output.cc
  src/platform/write_behind.cc
)
foreach(part raw_file failure_description program_path text_stream message_name interrupts
    program_arguments file_status standard_handles durable_files console_output root_entry
    cp932_encoding thread_signal)
  list(APPEND RUX_ROOM_SOURCES_platform src/platform/${part}_${RUX_SYSTEM}.cc)
endforeach()
if(WIN32)
  list(APPEND RUX_ROOM_SOURCES_platform
    src/platform/win32_support.cc
    src/platform/fault_hook_win32.cc
  )
endif()

set(RUX_ROOM_SOURCES_base
  src/base/run_settings.cc
  src/base/text_sniff.cc
)
set(RUX_ROOM_SOURCES_table
  src/table/conversion_table.cc
  src/table/table_header.cc
  src/table/table_loader.cc
)
set(RUX_ROOM_SOURCES_files
  src/files/work_files.cc
  src/files/finish_batch.cc
)
# The scanners: the portable road everywhere; on x86 (the Windows build
# too) also the SSE2 and AVX2 roads, each file compiled with its own
# instruction set, and the choice among them asks the processor.
set(RUX_ROOM_SOURCES_scanners src/text/scanners/portable.cc)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  list(APPEND RUX_ROOM_SOURCES_scanners
    src/text/scanners/sse2.cc
    src/text/scanners/avx2.cc
    src/text/scanners/roads_x86.cc
  )
  set_source_files_properties(src/text/scanners/sse2.cc PROPERTIES COMPILE_OPTIONS "-msse2")
  set_source_files_properties(src/text/scanners/avx2.cc PROPERTIES
    COMPILE_OPTIONS "-mavx2;-mbmi;-mbmi2")
else()
  list(APPEND RUX_ROOM_SOURCES_scanners src/text/scanners/roads_portable.cc)
endif()

set(RUX_ROOM_SOURCES_text
  src/text/plain_run.cc
  src/text/format_stream.cc
  src/text/line_reader.cc
  src/text/line_writer.cc
  src/text/dependent_check.cc
  src/text/kinsoku.cc
  src/text/utf8_input.cc
)
set(RUX_ROOM_SOURCES_driver
  src/driver/command_line.cc
  src/driver/usage.cc
  src/driver/run.cc
)

# Each room's include directory, with its one link.
foreach(room IN LISTS RUX_ROOMS)
  set(folder ${RUX_ROOM_FOLDER_${room}})
  set(link ${CMAKE_BINARY_DIR}/rooms/${room}/${folder})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${link})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/src/${folder} ${link} SYMBOLIC)
  endif()
endforeach()

# rux_add_rooms(<prefix> [PUBLIC_OPTIONS ...] [PRIVATE_OPTIONS ...] [DEFINITIONS ...])
# Makes the room libraries <prefix>_base ... <prefix>_driver, and
# <prefix>_rooms, which brings them all (for main, the tests and the fuzz
# targets, which may see every room).  The options and definitions are the
# set's own: the fuzz targets' copy is built for coverage, the Windows fault
# build with its hook.
function(rux_add_rooms prefix)
  cmake_parse_arguments(SET "" "" "PUBLIC_OPTIONS;PRIVATE_OPTIONS;DEFINITIONS" ${ARGN})
  add_library(${prefix}_rooms INTERFACE)
  foreach(room IN LISTS RUX_ROOMS)
    set(library ${prefix}_${room})
    add_library(${library} STATIC ${RUX_ROOM_SOURCES_${room}})
    target_include_directories(${library} PUBLIC ${CMAKE_BINARY_DIR}/rooms/${room})
    target_compile_options(${library} PUBLIC ${SET_PUBLIC_OPTIONS} PRIVATE ${SET_PRIVATE_OPTIONS})
    target_compile_definitions(${library} PUBLIC ${SET_DEFINITIONS})
    foreach(below IN LISTS RUX_ROOM_USES_${room})
      target_link_libraries(${library} PRIVATE ${prefix}_${below})
    endforeach()
    target_link_libraries(${prefix}_rooms INTERFACE ${library})
  endforeach()
endfunction()
