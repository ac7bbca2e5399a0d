/*
 * Runs one local_service for C callers: start builds it, adds the catalog and copies its protocol
 * URL into the caller's buffer; stop shuts down and destroys that same file-level instance.
 */
#include "example_service.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "local_service.h"
#include "local_service_catalog.h"

namespace {

std::unique_ptr<qvsl_peer::local_service> service;

}  // namespace

extern "C" int example_service_start(char* url, size_t size) {
    try {
        service = std::make_unique<qvsl_peer::local_service>();
        qvsl_peer::add_catalog(*service);
        const std::string text = service->protocol_url();
        // The terminating NUL needs a byte too, hence >= and not >.
        if (text.size() >= size) return 1;
        std::snprintf(url, size, "%s", text.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "local service: %s\n", e.what());
        return 1;
    }
}

extern "C" void example_service_stop(void) {
    if (service != nullptr) service->stop();
    service.reset();
}
