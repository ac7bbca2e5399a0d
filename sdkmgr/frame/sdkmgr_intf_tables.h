// The interface tables the library hands out: each a fresh heap copy owned by
// the caller, whose slot 0 frees it.
#ifndef SDKMGR_INTF_TABLES_H
#define SDKMGR_INTF_TABLES_H

#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"

QVSDK_EXTERN_C_BEGIN

// Slot 0 of every table handed out.
qvsl_error_code _sdkmgr_interface_free(void* table);

QVSDK_EXTERN_C_END

namespace sdkmgr {

// A fresh heap copy of one of the library's interface tables.
template <typename Table>
inline qvsl_error_code hand_out(const Table& prototype, void** out_table, uint32_t line, const char* source) {
    if (out_table == nullptr) return qvsl::report(line, source, kInvalidArg);
    auto* copy = static_cast<Table*>(qvsl_memory_alloc(sizeof(Table)));
    if (copy == nullptr) return qvsl::report(line, source, kNoMemory);
    *copy = prototype;
    copy->free = _sdkmgr_interface_free;
    *out_table = copy;
    return QVSL_SUCCESS;
}

}  // namespace sdkmgr

#endif
