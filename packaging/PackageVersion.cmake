# The Debian package's version: the project's version, "+" and the number of commits up to the source's
# HEAD, so a package built from any later commit upgrades one built before it (dpkg compares 1.0+41 after
# 1.0+40, and after plain 1.0). Also the commit's time, the date of the package's changelog and release.
#
# In a build: include() it and call ventrola_package_version(). On its own it prints the version:
#   cmake -DSOURCE=DIR -DPROJECT_VERSION=1.0 -P PackageVersion.cmake

# Sets <version_var>, <epoch_var> (the commit's time, seconds since 1970) and <commit_var> (its hash,
# shortened).
# A version given in `override` is taken as it stands; the time still comes from the commit where there
# is one.
function(ventrola_package_version source project_version override version_var epoch_var commit_var)
    find_package(Git QUIET)
    set(count "")
    set(epoch "")
    set(commit "")
    set(error "git was not found")
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} rev-parse --is-shallow-repository
            OUTPUT_VARIABLE shallow ERROR_VARIABLE error RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT failed AND shallow STREQUAL "true")
            set(failed 1)
            set(error "${source} is a shallow clone, which counts fewer commits than there are; fetch its \
whole history first (git fetch --unshallow)")
        endif()
        if(NOT failed)
            execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} log -1 --format=%ct%n%H
                OUTPUT_VARIABLE lines ERROR_VARIABLE error RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
        endif()
        if(NOT failed)
            string(REPLACE "\n" ";" lines "${lines}")
            list(GET lines 0 epoch)
            list(GET lines 1 commit)
            string(SUBSTRING ${commit} 0 12 commit)
            execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} rev-list --count HEAD
                OUTPUT_VARIABLE count ERROR_VARIABLE error RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
        endif()
        if(failed)
            set(count "")
            set(epoch "")
            set(commit "")
        endif()
    endif()

    if(override)
        set(version ${override})
    elseif(count MATCHES "^[0-9]+$")
        set(version ${project_version}+${count})
    else()
        string(STRIP "${error}" error)
        message(FATAL_ERROR "The package's version is taken from the commits of ${source}, but: ${error}\n"
                            "Build from a clone of the repository, or give the version with "
                            "-DVENTROLA_PACKAGE_VERSION=${project_version}+N.")
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        string(TIMESTAMP epoch "%s" UTC)
        set(commit "unknown")
    endif()
    set(${version_var} ${version} PARENT_SCOPE)
    set(${epoch_var} ${epoch} PARENT_SCOPE)
    set(${commit_var} ${commit} PARENT_SCOPE)
endfunction()

# Formats the time `epoch` (seconds since 1970, UTC) with string(TIMESTAMP)'s `format`.
function(ventrola_format_epoch epoch format out_var)
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP text "${format}" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    ventrola_package_version("${SOURCE}" "${PROJECT_VERSION}" "" version epoch commit)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}")
endif()
