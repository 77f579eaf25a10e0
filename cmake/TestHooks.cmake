# The tests' hooks in the programs (platform/test_hooks.h): VLM_TEST_WINDOWS_VERSION,
# VLM_TEST_RESTART and VLM_TEST_HOLD. A program reads them only when it links the hooks'
# object, vlm_test_hooks; this option decides it for the programs of a build. The tests link
# the object whatever the option says.
#
# On by default on Linux, where the build is the test bed; off for the Windows builds, whose
# bin/ holds the programs users get: there a hook would let an environment variable make a
# workstation take the Windows 98 branches (edit C:\autoexec.bat and restart) or hold an
# installation half-way. The scripts that drive a Windows program through a hook use its
# twin with the hooks, built into test-programs/ (vlm_test_hooks_twin).
if(WIN32)
  set(vlm_test_hooks_default OFF)
else()
  set(vlm_test_hooks_default ON)
endif()
option(VLM_TEST_HOOKS "The programs read the tests' VLM_TEST_* hooks (never for users)"
       ${vlm_test_hooks_default})

# vlm_test_hooks(TARGET): a program of this build; it gets the hooks when the build has them.
function(vlm_test_hooks target)
  if(VLM_TEST_HOOKS)
    target_link_libraries(${target} PRIVATE vlm_test_hooks)
  endif()
endfunction()

# The directory of the programs' twins with the hooks, in a build without them.
set(VLM_TEST_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/test-programs)
