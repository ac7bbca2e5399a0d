// A small catalog for the local service: a user registration, answers to
// album lookups by TOC, by TUI and by text, a track and a contributor by TUI,
// and a genre list with its mapping of older genre ids, enough for an
// application's first lookups (the example program serves it when no service
// is named).
#ifndef QVSL_PEER_LOCAL_SERVICE_CATALOG_H
#define QVSL_PEER_LOCAL_SERVICE_CATALOG_H

#include "local_service.h"

namespace qvsl_peer {

// The TOC that the catalog's album answers, as a lookup writes it.
constexpr const char* kCatalogAlbumToc = "150 14112 25007 41402 54705 69327 87335 98800";

// Adds the catalog's fixtures after those already added (the first match wins).
void add_catalog(local_service& service);

}  // namespace qvsl_peer

#endif
