# Loads Debian's JUCE package with its modules taken from a copy in the build
# tree that carries the project's own patches (juce-patches/*.patch).
#
# A few faults of the framework are reached by bytes no caller can filter: a
# file name read inside the framework's own folder listing, a dropped path
# unescaped by its drag-and-drop code. Those are mended once, in the framework
# every target compiles, instead of being worked around in each caller. Only
# the modules the project uses (and what they depend on) are copied; nothing is
# downloaded. The copy is made again when a patch is added, changed or removed,
# or when Debian's modules change; a file whose text then differs from the
# copy's gets a new time, so every object compiled from it is rebuilt, and the
# others keep theirs.

# The modules named and every module they depend on, as the modules' own
# headers declare it.
function(_tarnwhistle_module_closure modules_dir out_var)
    set(pending ${ARGN})
    set(found)
    while(pending)
        list(POP_FRONT pending module)
        if(module IN_LIST found)
            continue()
        endif()
        set(header "${modules_dir}/${module}/${module}.h")
        if(NOT EXISTS "${header}")
            message(FATAL_ERROR "The framework module ${module} is not in ${modules_dir}")
        endif()
        list(APPEND found ${module})
        file(STRINGS "${header}" declared REGEX "^[ \t]*dependencies:")
        string(REGEX MATCHALL "juce_[a-z0-9_]+" declared "${declared}")
        list(APPEND pending ${declared})
    endwhile()
    list(SORT found)
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Replaces exactly one known piece of Debian's package file, or stops: a
# package whose file no longer has that piece needs this helper looked at.
function(_tarnwhistle_replace_in text_var what with)
    string(FIND "${${text_var}}" "${what}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "Debian's JUCE package file no longer holds \"${what}\"; cmake/PatchedFramework.cmake needs updating")
    endif()
    string(REPLACE "${what}" "${with}" replaced "${${text_var}}")
    set(${text_var} "${replaced}" PARENT_SCOPE)
endfunction()

# tarnwhistle_find_patched_juce(<version> PATCHES <folder> MODULES <module>...)
macro(tarnwhistle_find_patched_juce version)
    cmake_parse_arguments(_tw_juce "" "PATCHES" "MODULES" ${ARGN})
    _tarnwhistle_find_patched_juce_impl("${version}" "${_tw_juce_PATCHES}" ${_tw_juce_MODULES})
    # The package file that was written defines the targets and functions at
    # this scope, as find_package always does. A build folder configured before
    # may still remember Debian's own package file.
    set(JUCE_DIR "${CMAKE_CURRENT_BINARY_DIR}/juce/package" CACHE PATH "The patched framework's package file" FORCE)
    find_package(JUCE ${version} CONFIG REQUIRED PATHS "${CMAKE_CURRENT_BINARY_DIR}/juce/package" NO_DEFAULT_PATH)
endmacro()

# Makes <copy_dir> hold exactly what <staging_dir> holds. A file whose text is
# the same keeps its time, so a change of patches rebuilds only what it
# touched; a changed or new file is written anew and so is newer than any
# object compiled from it. file(COPY) would keep Debian's old times instead, and
# a file taken back to Debian's text would look older than its objects.
function(_tarnwhistle_sync_copy staging_dir copy_dir)
    file(GLOB_RECURSE staged RELATIVE "${staging_dir}" LIST_DIRECTORIES FALSE "${staging_dir}/*")
    file(GLOB_RECURSE held RELATIVE "${copy_dir}" LIST_DIRECTORIES FALSE "${copy_dir}/*")
    list(REMOVE_ITEM held ${staged})
    foreach(stale IN LISTS held)
        file(REMOVE "${copy_dir}/${stale}")
    endforeach()
    foreach(file IN LISTS staged)
        get_filename_component(folder "${copy_dir}/${file}" DIRECTORY)
        if(NOT IS_DIRECTORY "${folder}")
            file(MAKE_DIRECTORY "${folder}")
        endif()
        file(COPY_FILE "${staging_dir}/${file}" "${copy_dir}/${file}" ONLY_IF_DIFFERENT RESULT failed)
        if(failed)
            message(FATAL_ERROR "Could not copy the patched framework file ${file} into ${copy_dir}: ${failed}")
        endif()
    endforeach()
endfunction()

function(_tarnwhistle_find_patched_juce_impl version patches_dir)
    get_filename_component(patches_dir "${patches_dir}" ABSOLUTE)
    find_path(TARNWHISTLE_JUCE_PACKAGE_DIR JUCEConfig.cmake
        PATH_SUFFIXES "lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${version}" "lib/cmake/JUCE-${version}"
        DOC "Where Debian's JUCE package files are")
    if(NOT TARNWHISTLE_JUCE_PACKAGE_DIR)
        message(FATAL_ERROR "JUCE ${version} was not found: install Debian's juce-modules-source (scripts/deps.sh)")
    endif()
    set(package_dir "${TARNWHISTLE_JUCE_PACKAGE_DIR}")
    file(READ "${package_dir}/JUCEConfig.cmake" config)
    if(NOT config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
        message(FATAL_ERROR "${package_dir}/JUCEConfig.cmake names no modules folder")
    endif()
    set(source_dir "${CMAKE_MATCH_1}")

    _tarnwhistle_module_closure("${source_dir}" modules ${ARGN})

    # The glob itself is checked before every build, so a patch added to or
    # removed from the folder configures again; a changed one does through
    # the configure dependency on each file.
    file(GLOB patches LIST_DIRECTORIES FALSE CONFIGURE_DEPENDS "${patches_dir}/*.patch")
    if(NOT patches)
        message(FATAL_ERROR "No framework patch was found in ${patches_dir}; the framework must not be built without them")
    endif()
    list(SORT patches)
    set_property(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    # What the copy is made from: the modules, the package's own files and the
    # patches. A Debian update rewrites the module headers.
    set(key "${version};${source_dir};${modules}")
    foreach(module IN LISTS modules)
        file(TIMESTAMP "${source_dir}/${module}/${module}.h" stamp "%s" UTC)
        string(APPEND key ";${module}@${stamp}")
    endforeach()
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" digest)
        get_filename_component(name "${patch}" NAME)
        string(APPEND key ";${name}@${digest}")
    endforeach()
    string(SHA256 key "${key}")

    set(copy_dir "${CMAKE_CURRENT_BINARY_DIR}/juce/modules")
    set(staging_dir "${CMAKE_CURRENT_BINARY_DIR}/juce/staging")
    set(stamp_file "${CMAKE_CURRENT_BINARY_DIR}/juce/modules.stamp")
    set(made "")
    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" made)
    endif()

    if(NOT made STREQUAL key OR NOT EXISTS "${copy_dir}")
        file(REMOVE "${stamp_file}")
        file(REMOVE_RECURSE "${staging_dir}")
        file(MAKE_DIRECTORY "${staging_dir}")
        foreach(module IN LISTS modules)
            file(COPY "${source_dir}/${module}" DESTINATION "${staging_dir}")
        endforeach()

        find_program(TARNWHISTLE_PATCH patch)
        if(NOT TARNWHISTLE_PATCH)
            message(FATAL_ERROR "The framework's patches need the patch program (Debian's package patch)")
        endif()
        foreach(patch IN LISTS patches)
            get_filename_component(name "${patch}" NAME)
            # No fuzz and no partial result: a patch that does not apply exactly
            # is one whose reason has to be looked at again. The copy the last
            # build compiled stays as it was until every patch has applied.
            execute_process(
                COMMAND "${TARNWHISTLE_PATCH}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                        --reject-file=- -d "${staging_dir}" -i "${patch}"
                RESULT_VARIABLE failed
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
            if(failed)
                file(REMOVE_RECURSE "${staging_dir}")
                message(FATAL_ERROR "The framework patch ${name} no longer applies to ${source_dir}:\n${output}")
            endif()
            message(STATUS "Framework patch applied: ${name}")
        endforeach()
        file(MAKE_DIRECTORY "${copy_dir}")
        _tarnwhistle_sync_copy("${staging_dir}" "${copy_dir}")
        file(REMOVE_RECURSE "${staging_dir}")
        file(WRITE "${stamp_file}" "${key}")
    endif()

    # Debian's package file, pointed at the copy and at the copied modules only.
    string(REPLACE ";" "\n    " module_lines "${modules}")
    _tarnwhistle_replace_in(config "\${CMAKE_CURRENT_LIST_DIR}" "${package_dir}")
    _tarnwhistle_replace_in(config "\"${source_dir}" "\"${copy_dir}")
    if(NOT config MATCHES "\nset\\(_juce_modules[^)]*\\)")
        message(FATAL_ERROR "${package_dir}/JUCEConfig.cmake lists its modules in a form this helper does not know")
    endif()
    string(REGEX REPLACE "\nset\\(_juce_modules[^)]*\\)" "\nset(_juce_modules\n    ${module_lines})" config "${config}")
    set(package "${CMAKE_CURRENT_BINARY_DIR}/juce/package")
    file(WRITE "${package}/JUCEConfig.cmake" "${config}")
    configure_file("${package_dir}/JUCEConfigVersion.cmake" "${package}/JUCEConfigVersion.cmake" COPYONLY)
endfunction()
