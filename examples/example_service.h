/* The local service that the lookup example talks to when no service is
 * named: it stands in for the online service, on a loopback port, serving a
 * small catalog. */
#ifndef EXAMPLE_SERVICE_H
#define EXAMPLE_SERVICE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the service; writes its protocol URL into url. 0 on success. */
int example_service_start(char* url, size_t size);
void example_service_stop(void);

#ifdef __cplusplus
}
#endif

#endif
