// The local service as a program: serves on an ephemeral loopback port,
// prints "port N" on its first line, and stops when its standard input ends.
//   qvsdk_local_service [--catalog] [--content CLASS ID TAG TEXT]... [--fixture CMD TYPE CODE INNER_XML]...
// --catalog serves the small catalog of local_service_catalog.h after the
// fixtures given before it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "local_service.h"
#include "local_service_catalog.h"

int main(int argc, char** argv) {
    try {
        qvsl_peer::local_service service;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--catalog") == 0) {
                qvsl_peer::add_catalog(service);
            } else if (std::strcmp(argv[i], "--content") == 0 && i + 4 < argc) {
                service.add_content(argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4], false);
                i += 4;
            } else if (std::strcmp(argv[i], "--fixture") == 0 && i + 4 < argc) {
                qvsl_peer::fixture f;
                f.cmd = argv[i + 1];
                f.type = argv[i + 2];
                f.code = argv[i + 3];
                f.inner_xml = argv[i + 4];
                service.add_fixture(f);
                i += 4;
            } else {
                std::fprintf(stderr, "qvsdk_local_service: unknown argument '%s'\n", argv[i]);
                return 2;
            }
        }
        std::printf("port %u\n", static_cast<unsigned>(service.port()));
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        service.stop();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvsdk_local_service: %s\n", e.what());
        return 1;
    }
}
