# vlm_windows_version_resources(): gives every program and library of a Windows build a
# VERSIONINFO resource, so that Explorer, the file's properties and deployment tools show the
# suite's product and version instead of a bare file. The version is the project's one
# (project(... VERSION) at the top of CMakeLists.txt), the one `setup --version` prints.
#
# Call it once, at the end of the top-level CMakeLists.txt, when every target exists. A
# target's FileDescription is its property VLM_DESCRIPTION, or its file name.

# The programs and libraries of `dir` and every directory below it.
function(_vlm_collect_binaries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _vlm_collect_binaries(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vlm_windows_version_resources)
  if(NOT WIN32)
    return()
  endif()
  # 1.0 -> 1,0,0,0: the binary version has four parts.
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
      ${PROJECT_VERSION_TWEAK})
  set(numbers)
  foreach(part IN LISTS parts)
    if(part STREQUAL "")
      set(part 0)
    endif()
    list(APPEND numbers ${part})
  endforeach()
  list(JOIN numbers "," binary_version)

  _vlm_collect_binaries(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(file_type VFT_APP)
    else()
      set(file_type VFT_DLL)
    endif()
    get_target_property(description ${target} VLM_DESCRIPTION)
    if(NOT description)
      set(description "$<TARGET_FILE_BASE_NAME:${target}>")
    endif()
    set(rc ${CMAKE_BINARY_DIR}/version-resources/${target}_version.rc)
    file(GENERATE OUTPUT ${rc} CONTENT "#include <winver.h>
VS_VERSION_INFO VERSIONINFO
FILEVERSION ${binary_version}
PRODUCTVERSION ${binary_version}
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE ${file_type}
FILESUBTYPE 0
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"040904B0\"
    BEGIN
      VALUE \"CompanyName\", \"Velmora\"
      VALUE \"FileDescription\", \"${description}\"
      VALUE \"FileVersion\", \"${PROJECT_VERSION}\"
      VALUE \"InternalName\", \"$<TARGET_FILE_BASE_NAME:${target}>\"
      VALUE \"OriginalFilename\", \"$<TARGET_FILE_NAME:${target}>\"
      VALUE \"ProductName\", \"Velmora\"
      VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x409, 1200
  END
END
")
    target_sources(${target} PRIVATE ${rc})
  endforeach()
endfunction()
