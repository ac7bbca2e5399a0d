/* The query protocol's error envelope (QEMP): an XML document whose text
 * values CODE, RETRY, HEADER and MESSAGE describe why the service refused a
 * request. Reading one always answers an error code. */
#ifndef QVSP_QEMP_H
#define QVSP_QEMP_H

#include "qvsl_hdo.h"

QVSDK_EXTERN_C_BEGIN

#define QVSP_ERROR_QEMP_NO_CODE 0x901600C1u
#define QVSP_ERROR_WRONG_CLIENT_KEY 0x90160161u
#define QVSP_ERROR_INVALID_CLIENT_ID 0x90160165u
#define QVSP_ERROR_CLIENT_COMPRESSION 0x90160203u
#define QVSP_ERROR_CLIENT_ENCRYPTION 0x90160204u
#define QVSP_ERROR_QEMP 0x90160205u

/* The status node (may be null) gets the envelope as its child
 * "qvsl_qvsp_qemp_xml"; the retry flag (may be null) the reading of RETRY. */
QVSL_MUST_USE qvsl_error_code qvsp_qemp_parse(hdo_node* envelope, hdo_node* status, uint8_t* out_retry);

QVSDK_EXTERN_C_END

#endif
