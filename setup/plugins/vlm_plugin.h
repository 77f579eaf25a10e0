/*
 * The binary interface between setup and a subsystem's plug-in library.
 *
 * This header is all a library author needs. setup loads the library named by the
 * subsystem's "Library" key, looks each export up by its exact name (a missing export is
 * skipped, none is required) and calls them in this order, from these threads:
 *
 *   worker thread   SetLogCallBack, SetTreePointer,
 *                   SetExternalParameter, SetIUGRegim, SetQuestionsLevel, SetPath,
 *                   SetClientNumber, SetProgressCallBack, SetSessionName,
 *                   SetHideProgressCallBack, SetShowProgressCallBack
 *   window thread   AskQuestions          (the library may show windows here)
 *   worker thread   Perform
 *   worker thread   UserAbort             (only when the stage is abandoned)
 *   window thread   UserSuspendThread, UserResumeThread, at any time, typically while
 *                   Perform runs on the worker: the user is being asked whether to cancel
 *
 * A subsystem keeps its "done" mark through the stage only when its library exports
 * AskQuestions and Perform and both return VLM_RESULT_OK. SetTreePointer,
 * SetExternalParameter and SetIUGRegim refuse the subsystem by returning 0.
 *
 * Texts are zero-terminated, code page 1251, owned by setup, and stay unchanged until the
 * library is unloaded; so does the tree buffer, which the library may change in place. The
 * texts the library passes back (log lines, progress captions) are code page 1251 as well.
 *
 * Code page 1251 is this interface's encoding, whatever the ANSI code page of the system the
 * library runs on: convert a text from 1251 to UTF-16 yourself (a table of the code page, or
 * MultiByteToWideChar with code page 1251) and open files and keys with the W functions
 * (CreateFileW, _wfopen, RegOpenKeyExW), never with the A functions or fopen, which read
 * the bytes in the system's ANSI code page and fail or open another file wherever that is not
 * 1251. The installation directory given to SetPath holds no letter outside 1251: where its
 * name has one, setup hands over its short (8.3) form, and where there is none it stops the
 * stage before it calls any library. Names and parameters (tree records,
 * SetExternalParameter, SetSessionName) show a letter that 1251 cannot hold as '?'.
 *
 * A library that asks its own question in AskQuestions asks it as setup's boxes are shown:
 * in the run's language, which the environment variable VLM_LANGUAGE holds meanwhile
 * ("Russian" or "English"), with an empty title (a blank one where the toolkit would fill an
 * empty title in), task-modal, Yes and No.
 *
 * On 32-bit Windows every export and callback is stdcall; export the functions under their
 * plain names (a module-definition file), since they are looked up undecorated.
 */
#ifndef VLM_PLUGIN_H
#define VLM_PLUGIN_H

#include <stdint.h>

/* The environment variable that holds the run's language while AskQuestions runs. */
#define VLM_LANGUAGE_VARIABLE "VLM_LANGUAGE"

/* Every Boolean and three-valued result is one byte. Any non-zero byte reads as true; the
 * three-valued results of AskQuestions and Perform are compared with 0, 1 and 2 exactly. */
typedef uint8_t VlmBool;

/* Results of AskQuestions and Perform. Any other value counts as neither: the subsystem is
 * simply not done. */
#define VLM_RESULT_FAILED 0 /* not ready / failed: the user is asked whether to abort */
#define VLM_RESULT_OK 1     /* ready to perform / done */
#define VLM_RESULT_ABORT 2  /* abort the whole stage */

/* Values of SetIUGRegim. */
#define VLM_REGIM_INSTALL 1
#define VLM_REGIM_UNINSTALL 2
#define VLM_REGIM_GENERATION 3

/* Values of SetQuestionsLevel. */
#define VLM_QUESTIONS_DEFAULTS 1 /* install with default parameters */
#define VLM_QUESTIONS_DETAILED 2

#if defined(_WIN32) && !defined(_WIN64)
#define VLM_CALL __stdcall
#else
#define VLM_CALL
#endif

#ifdef __cplusplus
#define VLM_EXTERN_C extern "C"
#else
#define VLM_EXTERN_C
#endif

#if defined(_WIN32)
#define VLM_EXPORT VLM_EXTERN_C __declspec(dllexport)
#else
#define VLM_EXPORT VLM_EXTERN_C __attribute__((visibility("default")))
#endif

/* ---- Callbacks setup hands to the library ----------------------------------------- */

/* Progress: position in percent (0..100), a text for the progress window, a reserved value
 * (pass 0). Returns 0 once the installation has been cancelled: stop the work then.
 * May be called from any thread. */
typedef VlmBool(VLM_CALL* VlmProgressCallBack)(int32_t position, const char* text,
                                                int32_t reserved);
/* Adds one line to the installation log. */
typedef void(VLM_CALL* VlmLogCallBack)(const char* text);
/* Hide and show setup's progress window (run on the window thread; they wait for it). */
typedef void(VLM_CALL* VlmHideProgressCallBack)(void);
typedef void(VLM_CALL* VlmShowProgressCallBack)(void);

/* ---- Exports: names and pointer types ---------------------------------------------- */

#define VLM_EXPORT_SET_LOG_CALL_BACK "SetLogCallBack"
#define VLM_EXPORT_SET_TREE_POINTER "SetTreePointer"
#define VLM_EXPORT_SET_EXTERNAL_PARAMETER "SetExternalParameter"
#define VLM_EXPORT_SET_IUG_REGIM "SetIUGRegim"
#define VLM_EXPORT_SET_QUESTIONS_LEVEL "SetQuestionsLevel"
#define VLM_EXPORT_SET_PATH "SetPath"
#define VLM_EXPORT_SET_CLIENT_NUMBER "SetClientNumber"
#define VLM_EXPORT_SET_PROGRESS_CALL_BACK "SetProgressCallBack"
#define VLM_EXPORT_SET_SESSION_NAME "SetSessionName"
#define VLM_EXPORT_SET_HIDE_PROGRESS_CALL_BACK "SetHideProgressCallBack"
#define VLM_EXPORT_SET_SHOW_PROGRESS_CALL_BACK "SetShowProgressCallBack"
#define VLM_EXPORT_ASK_QUESTIONS "AskQuestions"
#define VLM_EXPORT_PERFORM "Perform"
#define VLM_EXPORT_USER_ABORT "UserAbort"
#define VLM_EXPORT_USER_SUSPEND_THREAD "UserSuspendThread"
#define VLM_EXPORT_USER_RESUME_THREAD "UserResumeThread"

/* Results marked "ignored" are declared all the same, so that every library returns a
 * byte and setup never depends on what a library leaves in the result register. */
typedef void(VLM_CALL* VlmSetLogCallBackProc)(VlmLogCallBack log);
/* buffer: one SubsystemTreeRecord (below). 0 refuses the subsystem. */
typedef VlmBool(VLM_CALL* VlmSetTreePointerProc)(void* buffer);
/* the subsystem's "Parameter". 0 refuses the subsystem. */
typedef VlmBool(VLM_CALL* VlmSetExternalParameterProc)(const char* parameter);
/* VLM_REGIM_*. 0: the library has no such mode; the subsystem is refused. */
typedef VlmBool(VLM_CALL* VlmSetIUGRegimProc)(uint8_t regim);
typedef VlmBool(VLM_CALL* VlmSetQuestionsLevelProc)(uint8_t level);       /* ignored */
typedef VlmBool(VLM_CALL* VlmSetPathProc)(const char* install_directory); /* ignored */
typedef VlmBool(VLM_CALL* VlmSetClientNumberProc)(int32_t number);        /* ignored */
typedef VlmBool(VLM_CALL* VlmSetProgressCallBackProc)(VlmProgressCallBack progress);
typedef VlmBool(VLM_CALL* VlmSetSessionNameProc)(const char* session);    /* ignored */
typedef VlmBool(VLM_CALL* VlmSetHideProgressCallBackProc)(VlmHideProgressCallBack hide);
typedef VlmBool(VLM_CALL* VlmSetShowProgressCallBackProc)(VlmShowProgressCallBack show);
/* VLM_RESULT_*; called on the window thread. */
typedef VlmBool(VLM_CALL* VlmAskQuestionsProc)(void);
/* VLM_RESULT_*; called on the worker thread. */
typedef VlmBool(VLM_CALL* VlmPerformProc)(void);
typedef void(VLM_CALL* VlmUserAbortProc)(void);
typedef void(VLM_CALL* VlmUserSuspendThreadProc)(void);
typedef void(VLM_CALL* VlmUserResumeThreadProc)(void);

/* Prototypes for a library's own definitions (define only the ones you offer). setup
 * itself defines VLM_PLUGIN_HOST and sees the pointer types only. */
#ifndef VLM_PLUGIN_HOST
VLM_EXPORT void VLM_CALL SetLogCallBack(VlmLogCallBack log);
VLM_EXPORT VlmBool VLM_CALL SetTreePointer(void* buffer);
VLM_EXPORT VlmBool VLM_CALL SetExternalParameter(const char* parameter);
VLM_EXPORT VlmBool VLM_CALL SetIUGRegim(uint8_t regim);
VLM_EXPORT VlmBool VLM_CALL SetQuestionsLevel(uint8_t level);
VLM_EXPORT VlmBool VLM_CALL SetPath(const char* install_directory);
VLM_EXPORT VlmBool VLM_CALL SetClientNumber(int32_t number);
VLM_EXPORT VlmBool VLM_CALL SetProgressCallBack(VlmProgressCallBack progress);
VLM_EXPORT VlmBool VLM_CALL SetSessionName(const char* session);
VLM_EXPORT VlmBool VLM_CALL SetHideProgressCallBack(VlmHideProgressCallBack hide);
VLM_EXPORT VlmBool VLM_CALL SetShowProgressCallBack(VlmShowProgressCallBack show);
VLM_EXPORT VlmBool VLM_CALL AskQuestions(void);
VLM_EXPORT VlmBool VLM_CALL Perform(void);
VLM_EXPORT void VLM_CALL UserAbort(void);
VLM_EXPORT void VLM_CALL UserSuspendThread(void);
VLM_EXPORT void VLM_CALL UserResumeThread(void);
#endif

/* ---- SubsystemTreeRecord ------------------------------------------------------------
 *
 * The buffer given to SetTreePointer holds exactly one record, that of the library's
 * top-level subsystem, with its whole subtree nested in it; the buffer is RestSize + 4
 * bytes long. Integers are 32-bit little-endian, unaligned; texts are code page 1251
 * bytes without a terminating zero. Offsets from the start of a record:
 *
 *   offset      size   field
 *   0           4      RestSize      bytes of this record after this field: OwnSize, the own
 *                                    data, ChildCount and all child records
 *   4           4      OwnSize       bytes from offset 8 to the end of ShortName;
 *                                    14 + n + p + s
 *   8           1      SelectedFlag  1: the subsystem is done. Set it in a child's record
 *                                    when your library completes that child; setup reads it
 *                                    back after the stage for every record below the top one
 *   9           1      SelectedCopy  the same value at hand-over; never read back
 *   10          4      n             length of Library
 *   14          n      Library
 *   14+n        4      p             length of Parameter
 *   18+n        p      Parameter
 *   18+n+p      4      s             length of ShortName
 *   22+n+p      s      ShortName
 *   8+OwnSize   4      ChildCount    number of child records that follow
 *   12+OwnSize  ...    children      one complete record per child, in the subsystem's
 *                                    child order; each next one starts RestSize + 4 bytes
 *                                    after the previous one
 *
 * So a childless node with Library "x.dll", an empty Parameter and ShortName "A" is 32
 * bytes: RestSize 28, OwnSize 20. Do not change the sizes or counts: setup checks them
 * when reading back, and a record it cannot place is not read.
 */
#define VLM_TREE_REST_SIZE_OFFSET 0
#define VLM_TREE_OWN_SIZE_OFFSET 4
#define VLM_TREE_SELECTED_FLAG_OFFSET 8
#define VLM_TREE_SELECTED_COPY_OFFSET 9
#define VLM_TREE_TEXTS_OFFSET 10
#define VLM_TREE_FIXED_OWN_SIZE 14 /* OwnSize of a record with three empty texts */
#define VLM_TREE_FIXED_SIZE 12     /* RestSize, OwnSize and ChildCount themselves */

/* Helpers for walking a record. They trust the buffer, as a library may. */
static inline uint32_t VlmTreeGet32(const void* at) {
  const uint8_t* b = (const uint8_t*)at;
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) |
         ((uint32_t)b[3] << 24);
}
static inline uint32_t VlmTreeRecordSize(const void* record) {
  return VlmTreeGet32(record) + 4;
}
static inline uint8_t* VlmTreeSelectedFlag(void* record) {
  return (uint8_t*)record + VLM_TREE_SELECTED_FLAG_OFFSET;
}
/* Text number `which` (0 Library, 1 Parameter, 2 ShortName): its bytes and length. */
static inline const char* VlmTreeText(const void* record, int which, uint32_t* length) {
  const uint8_t* at = (const uint8_t*)record + VLM_TREE_TEXTS_OFFSET;
  for (int i = 0; i < which; ++i) at += 4 + VlmTreeGet32(at);
  *length = VlmTreeGet32(at);
  return (const char*)(at + 4);
}
static inline uint32_t VlmTreeChildCount(const void* record) {
  return VlmTreeGet32((const uint8_t*)record + 8 + VlmTreeGet32((const uint8_t*)record + 4));
}
static inline void* VlmTreeFirstChild(void* record) {
  return (uint8_t*)record + 12 + VlmTreeGet32((const uint8_t*)record + 4);
}
static inline void* VlmTreeNextSibling(void* record) {
  return (uint8_t*)record + VlmTreeRecordSize(record);
}

#endif /* VLM_PLUGIN_H */
