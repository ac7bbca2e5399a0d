/* Export and calling-convention macros shared by every public declaration. */
#ifndef QVSDK_API_H
#define QVSDK_API_H

#if defined(_WIN32)
#  if defined(QVSDK_BUILDING_LIBRARY)
#    define QVSDK_API __declspec(dllexport)
#  elif defined(QVSDK_STATIC)
#    define QVSDK_API
#  else
/* Users of a static build must define QVSDK_STATIC, or their calls look for DLL imports. */
#    define QVSDK_API __declspec(dllimport)
#  endif
#else
/* Keeps the symbol exported even when the library is compiled with hidden visibility. */
#  define QVSDK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define QVSDK_EXTERN_C_BEGIN extern "C" {
#  define QVSDK_EXTERN_C_END }
#else
#  define QVSDK_EXTERN_C_BEGIN
#  define QVSDK_EXTERN_C_END
#endif

#endif
