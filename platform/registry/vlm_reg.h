/* The machine's registry for plug-in libraries: a small C stand-in for the Windows registry
 * calls, over the same store the installer uses, plus the mapping of a machine path to the
 * host path where a plug-in can open the file.
 *
 * Texts are NUL-terminated code page 1251 strings, as plug-ins speak them (a letter that
 * code page cannot hold comes back as '?', as from the A calls). Results are Windows error codes
 * (VLM_REG_OK = 0 on success); vlm_reg_error_text() gives the last failure's message for
 * the calling thread. Every function is safe to call from several threads; each change is
 * committed at once (one transaction), so other processes see it immediately.
 *
 * Value data is laid out as RegSetValueEx / RegQueryValueEx lay it out: REG_SZ and
 * REG_EXPAND_SZ as a NUL-terminated string, REG_MULTI_SZ as NUL-terminated strings followed
 * by one more NUL, REG_DWORD as 4 bytes little-endian, everything else as raw bytes.
 */
#ifndef VLM_PLATFORM_REGISTRY_VLM_REG_H
#define VLM_PLATFORM_REGISTRY_VLM_REG_H

#include <stdint.h>

#ifdef __cplusplus
#define VLM_REG_API extern "C" __attribute__((visibility("default")))
#else
#define VLM_REG_API __attribute__((visibility("default")))
#endif

typedef struct VlmRegKeyHandle* VlmRegKey;

/* The two predefined keys, usable wherever a parent key is expected. They are never
 * closed. */
#define VLM_HKEY_CURRENT_USER ((VlmRegKey)(uintptr_t)0x80000001u)
#define VLM_HKEY_LOCAL_MACHINE ((VlmRegKey)(uintptr_t)0x80000002u)

/* Value types, with the Windows numbers. */
#define VLM_REG_NONE 0u
#define VLM_REG_SZ 1u
#define VLM_REG_EXPAND_SZ 2u
#define VLM_REG_BINARY 3u
#define VLM_REG_DWORD 4u
#define VLM_REG_MULTI_SZ 7u

/* Results. */
#define VLM_REG_OK 0                  /* ERROR_SUCCESS */
#define VLM_REG_NOT_FOUND 2           /* ERROR_FILE_NOT_FOUND: no such key or value */
#define VLM_REG_INVALID_HANDLE 6      /* ERROR_INVALID_HANDLE */
#define VLM_REG_INVALID_PARAMETER 87  /* ERROR_INVALID_PARAMETER: bad name, type or size */
#define VLM_REG_MORE_DATA 234         /* ERROR_MORE_DATA: the buffer is too small */
#define VLM_REG_BADDB 1009            /* ERROR_BADDB: damaged, locked or unusable database */
#define VLM_REG_KEY_DELETED 1018      /* ERROR_KEY_DELETED: the open key was deleted */

/* Opens `subkey` below `parent` (a predefined key or an open one); "" or NULL opens
 * `parent` itself again. With `create` non-zero, missing keys are created
 * (RegCreateKeyEx); otherwise a missing key gives VLM_REG_NOT_FOUND (RegOpenKeyEx).
 * On success *result must be closed with vlm_reg_close_key. `create` is a Boolean byte, the
 * same type as VlmBool of the plug-in interface header. */
VLM_REG_API int32_t vlm_reg_open_key(VlmRegKey parent, const char* subkey, uint8_t create,
                                     VlmRegKey* result);
VLM_REG_API int32_t vlm_reg_close_key(VlmRegKey key);

/* `name` "" or NULL is the key's default value. */
VLM_REG_API int32_t vlm_reg_set_value(VlmRegKey key, const char* name, uint32_t type,
                                      const void* data, uint32_t size);
/* As RegQueryValueEx: `type` and `data` may be NULL; *size gives the buffer's size and
 * receives the value's size. With data NULL the size alone is returned; a buffer that is too
 * small gives VLM_REG_MORE_DATA with the size needed. */
VLM_REG_API int32_t vlm_reg_query_value(VlmRegKey key, const char* name, uint32_t* type,
                                        void* data, uint32_t* size);
VLM_REG_API int32_t vlm_reg_delete_value(VlmRegKey key, const char* name);
/* Deletes `subkey` of `parent` with all its subkeys and values (RegDeleteTree). */
VLM_REG_API int32_t vlm_reg_delete_key(VlmRegKey parent, const char* subkey);

/* The message of the calling thread's last failure; "" after a success. Valid until the
 * thread's next call. */
VLM_REG_API const char* vlm_reg_error_text(void);

/* The host path (UTF-8) of a machine path such as "C:\Velmora\SYSTEM\data.ini", written to
 * `buffer` with its NUL; *size gives the buffer's size and receives the size needed, NUL
 * included. VLM_REG_MORE_DATA when the buffer is too small; VLM_REG_NOT_FOUND when the path
 * lies on no drive of the machine. */
VLM_REG_API int32_t vlm_machine_host_path(const char* machine_path, char* buffer,
                                          uint32_t* size);

#endif /* VLM_PLATFORM_REGISTRY_VLM_REG_H */
