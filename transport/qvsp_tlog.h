// Transaction log files of the query protocol: every request body (before
// compression) and every final response body, one file each, in the folder
// that the transaction-log option names.
#ifndef QVSP_TLOG_H
#define QVSP_TLOG_H

#include <cstdint>

// Writes nothing when the folder is null, empty or missing, or the file
// cannot be made: the log never changes the transaction's outcome. The name
// part after the folder holds only [A-Za-z0-9._-]; the file is new (an
// existing file or link of the name is left alone) and its owner's only;
// IDENT_TAG texts are masked.
void qvsp_tlog_write(const char* folder, const char* client_id, const char* host_words, bool response,
                     const uint8_t* data, uint32_t size);

// The masked copy itself, for tests: a new text (qvsl_memory_free) or null.
char* qvsp_tlog_mask(const uint8_t* data, uint32_t size);

#endif
