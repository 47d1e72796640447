# The core layers: files, settings, records and the fax list. Qt6::Core only, no widgets. Also built
# by the fuzzing project with its own compiler and sanitizers.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

ventrola_layer(ventrola_files files
    SOURCES FileFaults.cpp FileFaults.h FileName.cpp FileName.h FileSystem.cpp FileSystem.h FolderCheck.cpp FolderCheck.h FolderListing.cpp FolderListing.h MountTable.cpp MountTable.h NativePath.cpp NativePath.h WholeFile.cpp WholeFile.h
    LINKS Qt6::Core)
ventrola_layer(ventrola_settings settings
    SOURCES IniFile.cpp IniFile.h ProgramPaths.cpp ProgramPaths.h SetupCheck.cpp SetupCheck.h
    LINKS ventrola_files)
ventrola_layer(ventrola_records records
    SOURCES Folders.h KeyString.cpp KeyString.h RecordFiles.cpp RecordFiles.h RecordMerge.cpp RecordMerge.h RecordReaders.cpp RecordReaders.h Repository.cpp Repository.h
    LINKS ventrola_files)
ventrola_layer(ventrola_faxlist faxlist
    SOURCES FaxFiles.cpp FaxFiles.h FaxList.cpp FaxList.h FolderStamp.cpp FolderStamp.h OwnThread.h SharedState.h Snapshot.cpp Snapshot.h TickWalk.cpp TickWalk.h
            Suggestions.cpp Suggestions.h
    LINKS ventrola_records)

add_library(ventrola_core INTERFACE)
target_link_libraries(ventrola_core INTERFACE ventrola_settings ventrola_faxlist)
