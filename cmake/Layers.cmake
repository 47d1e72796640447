# The program is built in layers that point one way:
#   core (files ← settings, records ← faxlist) ← widgets ← dialogs ← mainwindow ← main.cpp
# Each layer is one folder and one static library. A layer's headers are reachable only through an
# include root of its own (build/layers/<folder>/<folder> links to the sources), which a library sees
# only when it links that layer. So "#include "mainwindow/Form1.h"" in a lower layer fails to compile.

set(VENTROLA_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH VENTROLA_SOURCE_DIR)

if(NOT TARGET ventrola_warnings)
    add_library(ventrola_warnings INTERFACE)
endif()

# ventrola_layer(<target> <folder> SOURCES <files in the folder> [LINKS <targets>])
function(ventrola_layer target folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/layers/${folder})
    file(MAKE_DIRECTORY ${root})
    if(NOT EXISTS ${root}/${folder})
        file(CREATE_LINK ${VENTROLA_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    list(TRANSFORM ARG_SOURCES PREPEND ${VENTROLA_SOURCE_DIR}/${folder}/)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE ventrola_warnings)
endfunction()
