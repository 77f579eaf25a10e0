# vlm_windows_manifest(TARGET LEVEL): embeds an application manifest in a Windows program.
# LEVEL is requireAdministrator for the programs that write HKEY_LOCAL_MACHINE and the
# Windows directory (setup, vlmuinst), asInvoker for the others. The manifest also declares
# the Windows versions the program knows, so that the version calls tell the truth.
#
# A program has one manifest: a front end that needs more in it (common controls 6, DPI
# awareness) extends cmake/manifests/*.manifest rather than adding a second one.
function(vlm_windows_manifest target level)
  if(NOT WIN32)
    return()
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  file(WRITE ${rc} "1 24 \"${PROJECT_SOURCE_DIR}/cmake/manifests/${level}.manifest\"\n")
  target_sources(${target} PRIVATE ${rc})
endfunction()
