// What every module of the SDK manager frame shares: the codes it answers in
// its own package and the log packages it writes under. Each module declares
// its operations in a header of its own.
#ifndef SDKMGR_FRAME_H
#define SDKMGR_FRAME_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

namespace sdkmgr {

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotFound = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kNotFoundWarning = QVSL_MAKE_WARNING(QVSL_PKG_SDKMGR, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kInitFailed = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INIT_FAILED);
constexpr qvsl_error_code kUnsupported = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNSUPPORTED);
constexpr qvsl_error_code kIncorrectUsage = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INCORRECT_USAGE);
constexpr qvsl_error_code kInvalidHandle = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INVALID_HANDLE);
constexpr qvsl_error_code kWrongHandle = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_WRONG_HANDLE_TYPE);
// The containers' own not-found warning, which some operations answer unmapped.
constexpr qvsl_error_code kContainerNotFound = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);

constexpr uint32_t kPackageValidation = 34;
constexpr uint32_t kPackageSubmitTest = 35;

// Written in place of a secret in a log line; it says nothing of its length.
constexpr char kMask[] = "********";

}  // namespace sdkmgr

#endif
