/*
 * A plug-in library for the loader's tests, built against the public header alone.
 *
 * Its behaviour is set by its subsystem's Parameter text, "key=value;key=value":
 *   tree=N      result of SetTreePointer (default 1)
 *   param=N     result of SetExternalParameter (default 1)
 *   regim=N     result of SetIUGRegim (default 1)
 *   ask=N       result of AskQuestions (default 1; any byte)
 *   perform=N   result of Perform (default 1; any byte)
 *   select=A,B  Perform sets SelectedFlag in the records with these ShortNames ("*": every
 *               record below the top one)
 *   deselect=A  Perform clears SelectedFlag in the named records
 *   corrupt=K   Perform damages the buffer: childcount (top ChildCount + 1), ownsize (top
 *               OwnSize huge), childrest (first child's RestSize huge)
 *   steps=N     Perform reports progress N times, 2 ms apart, stopping when the callback
 *               answers 0; "wait" reports until it does. UserSuspendThread holds the steps
 *               until UserResumeThread.
 * The Parameter is read from the tree record in SetTreePointer, so that its result can be
 * chosen too, and again from SetExternalParameter.
 *
 * Every call is appended as "NAME Export [argument]" to the file named by the environment
 * variable VLM_TEST_PLUGIN_LOG, NAME being this copy's file name (A.DLL). Copies of one
 * build under different file names are separate libraries with separate state.
 *
 * Variants: VLM_TEST_PLUGIN_BARE exports nothing; VLM_TEST_PLUGIN_NO_TREE has no
 * SetTreePointer.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "setup/plugins/vlm_plugin.h"

static char g_parameter[1024];
static uint8_t* g_tree;
static VlmProgressCallBack g_progress;
static VlmLogCallBack g_log;
static pthread_mutex_t g_gate = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_resumed = PTHREAD_COND_INITIALIZER;
static int g_suspended;

/* This copy's file name, found from the address of one of its own objects. */
static const char* OwnName(void) {
  static char name[256];
  if (name[0] == 0) {
    Dl_info info;
    const char* path = "?";
    if (dladdr((void*)&g_parameter, &info) && info.dli_fname) path = info.dli_fname;
    const char* slash = strrchr(path, '/');
    snprintf(name, sizeof name, "%s", slash ? slash + 1 : path);
  }
  return name;
}

static void Record(const char* export_name, const char* argument) {
  const char* file = getenv("VLM_TEST_PLUGIN_LOG");
  if (file == NULL) return;
  char line[2048];
  int n = snprintf(line, sizeof line, "%s %s%s%s\n", OwnName(), export_name,
                   argument ? " " : "", argument ? argument : "");
  if (n < 0) return;
  if (n >= (int)sizeof line) n = (int)sizeof line - 1;
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line, (size_t)n); /* one write: lines of threads never mix */
  (void)written;
  close(fd);
}

static void RecordNumber(const char* export_name, long value) {
  char text[32];
  snprintf(text, sizeof text, "%ld", value);
  Record(export_name, text);
}

static void SetParameter(const char* text, size_t length) {
  if (length >= sizeof g_parameter) length = sizeof g_parameter - 1;
  memcpy(g_parameter, text, length);
  g_parameter[length] = 0;
}

/* The value of `key` in the Parameter text, copied into `out`; 0 when absent. */
static int Value(const char* key, char* out, size_t size) {
  size_t key_length = strlen(key);
  const char* at = g_parameter;
  while (*at) {
    const char* end = strchr(at, ';');
    if (end == NULL) end = at + strlen(at);
    if ((size_t)(end - at) > key_length && strncmp(at, key, key_length) == 0 &&
        at[key_length] == '=') {
      size_t length = (size_t)(end - at) - key_length - 1;
      if (length >= size) length = size - 1;
      memcpy(out, at + key_length + 1, length);
      out[length] = 0;
      return 1;
    }
    at = *end ? end + 1 : end;
  }
  return 0;
}

static long Number(const char* key, long fallback) {
  char text[64];
  return Value(key, text, sizeof text) ? strtol(text, NULL, 10) : fallback;
}

static void Put32(uint8_t* at, uint32_t value) {
  at[0] = (uint8_t)value;
  at[1] = (uint8_t)(value >> 8);
  at[2] = (uint8_t)(value >> 16);
  at[3] = (uint8_t)(value >> 24);
}

/* Is `name` one of the comma-separated names in `list` ("*" names every record)? */
static int Listed(const char* list, const char* name, uint32_t length) {
  if (strcmp(list, "*") == 0) return 1;
  const char* at = list;
  while (*at) {
    const char* end = strchr(at, ',');
    if (end == NULL) end = at + strlen(at);
    if ((uint32_t)(end - at) == length && memcmp(at, name, length) == 0) return 1;
    at = *end ? end + 1 : end;
  }
  return 0;
}

/* Sets the flag of every listed record below `record` to `flag`. */
static void MarkChildren(uint8_t* record, const char* list, uint8_t flag) {
  uint32_t count = VlmTreeChildCount(record);
  uint8_t* child = (uint8_t*)VlmTreeFirstChild(record);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length;
    const char* name = VlmTreeText(child, 2, &length);
    if (Listed(list, name, length)) *VlmTreeSelectedFlag(child) = flag;
    MarkChildren(child, list, flag);
    child = (uint8_t*)VlmTreeNextSibling(child);
  }
}

static void ChangeTree(void) {
  char list[512];
  if (g_tree == NULL) return;
  if (Value("select", list, sizeof list)) MarkChildren(g_tree, list, 1);
  if (Value("deselect", list, sizeof list)) MarkChildren(g_tree, list, 0);
  if (!Value("corrupt", list, sizeof list)) return;
  uint32_t own = VlmTreeGet32(g_tree + VLM_TREE_OWN_SIZE_OFFSET);
  if (strcmp(list, "childcount") == 0) {
    Put32(g_tree + 8 + own, VlmTreeChildCount(g_tree) + 1);
  } else if (strcmp(list, "ownsize") == 0) {
    Put32(g_tree + VLM_TREE_OWN_SIZE_OFFSET, 0x7FFFFFF0u);
  } else if (strcmp(list, "childrest") == 0 && VlmTreeChildCount(g_tree) > 0) {
    Put32((uint8_t*)VlmTreeFirstChild(g_tree), 0xFFFFFFF0u);
  }
}

/* Reports progress behind the suspend gate; 0 once the callback asked to stop. */
static int Step(int position) {
  pthread_mutex_lock(&g_gate);
  while (g_suspended) pthread_cond_wait(&g_resumed, &g_gate);
  int go_on = g_progress ? g_progress(position, "working", 0) != 0 : 1;
  pthread_mutex_unlock(&g_gate);
  struct timespec pause = {0, 2 * 1000 * 1000};
  nanosleep(&pause, NULL);
  return go_on;
}

static void Work(void) {
  char steps[32];
  if (!Value("steps", steps, sizeof steps)) return;
  if (strcmp(steps, "wait") == 0) {
    for (int i = 0; i < 15000; ++i) { /* 30 s at most: a test that forgets to cancel ends */
      if (!Step(i % 101)) return;
    }
    return;
  }
  long count = strtol(steps, NULL, 10);
  for (long i = 0; i < count; ++i) {
    if (!Step((int)(i * 100 / count))) return;
  }
}

#ifndef VLM_TEST_PLUGIN_BARE

VLM_EXPORT void VLM_CALL SetLogCallBack(VlmLogCallBack log) {
  g_log = log;
  Record("SetLogCallBack", NULL);
}

#ifndef VLM_TEST_PLUGIN_NO_TREE
VLM_EXPORT VlmBool VLM_CALL SetTreePointer(void* buffer) {
  g_tree = (uint8_t*)buffer;
  RecordNumber("SetTreePointer", (long)VlmTreeRecordSize(buffer));
  uint32_t length;
  const char* parameter = VlmTreeText(buffer, 1, &length);
  SetParameter(parameter, length);
  return (VlmBool)Number("tree", 1);
}
#endif

VLM_EXPORT VlmBool VLM_CALL SetExternalParameter(const char* parameter) {
  Record("SetExternalParameter", parameter);
  SetParameter(parameter, strlen(parameter));
  return (VlmBool)Number("param", 1);
}

VLM_EXPORT VlmBool VLM_CALL SetIUGRegim(uint8_t regim) {
  RecordNumber("SetIUGRegim", regim);
  return (VlmBool)Number("regim", 1);
}

VLM_EXPORT VlmBool VLM_CALL SetQuestionsLevel(uint8_t level) {
  RecordNumber("SetQuestionsLevel", level);
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetPath(const char* install_directory) {
  Record("SetPath", install_directory);
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetClientNumber(int32_t number) {
  RecordNumber("SetClientNumber", number);
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetProgressCallBack(VlmProgressCallBack progress) {
  g_progress = progress;
  Record("SetProgressCallBack", NULL);
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetSessionName(const char* session) {
  Record("SetSessionName", session);
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetHideProgressCallBack(VlmHideProgressCallBack hide) {
  Record("SetHideProgressCallBack", NULL);
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetShowProgressCallBack(VlmShowProgressCallBack show) {
  Record("SetShowProgressCallBack", NULL);
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL AskQuestions(void) {
  Record("AskQuestions", NULL);
  return (VlmBool)Number("ask", 1);
}

VLM_EXPORT VlmBool VLM_CALL Perform(void) {
  Record("Perform", NULL);
  if (g_log) g_log("performing");
  Work();
  ChangeTree();
  Record("Perform done", NULL);
  return (VlmBool)Number("perform", 1);
}

VLM_EXPORT void VLM_CALL UserAbort(void) { Record("UserAbort", NULL); }

VLM_EXPORT void VLM_CALL UserSuspendThread(void) {
  pthread_mutex_lock(&g_gate); /* waits for a progress report in flight */
  g_suspended = 1;
  pthread_mutex_unlock(&g_gate);
  Record("UserSuspendThread", NULL);
}

VLM_EXPORT void VLM_CALL UserResumeThread(void) {
  pthread_mutex_lock(&g_gate);
  g_suspended = 0;
  pthread_cond_broadcast(&g_resumed);
  pthread_mutex_unlock(&g_gate);
  Record("UserResumeThread", NULL);
}

#else

/* The bare variant keeps one visible symbol so that it is a well-formed library, but no
 * export of the interface. */
__attribute__((visibility("default"))) int vlm_test_plugin_bare(void) {
  (void)Record;
  (void)Work;
  (void)ChangeTree;
  (void)SetParameter;
  (void)RecordNumber;
  (void)Number;
  (void)g_log;
  return 0;
}

#endif
