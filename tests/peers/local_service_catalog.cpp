/*
 * Fills a local service with canned answers about one album, its live version, their artist and
 * two genre lists. The XML fragments are constants; add_catalog joins them with locator elements
 * into response bodies and hands them over as fixtures built by make. Ids tie the fragments
 * together, so a locator, a genre reference or a mapping is right only while the fragment it
 * points at keeps its id. The service takes the first fixture that matches, which makes the order
 * of the calls in add_catalog part of the data.
 */
#include "local_service_catalog.h"

#include <string>
#include <utility>

namespace qvsl_peer {

namespace {

constexpr const char* kUser = "<USER><IDENT>5517208-4C1FA3E9D0B2</IDENT><IDENT_TAG>0E6F2B7C91D4A358</IDENT_TAG></USER>";

// The locators in add_catalog repeat these ids: 77001 for the album and 77003 for its second
// track. GENRE 25 is the Rock item of kGenres.
constexpr const char* kHarborLights = R"(<ALBUM>
<TUI><ID>77001</ID><TAG>5F0C2D</TAG></TUI>
<REV><LEVEL>2</LEVEL><TAG>R2</TAG></REV>
<TITLE><DISPLAY>Harbor Lights</DISPLAY></TITLE>
<CREDIT><NAME><DISPLAY>June Avenue</DISPLAY></NAME></CREDIT>
<GENRE ID="25" PRIMARY="Y" VERSION="2"/>
<DATE TYPE="album">2004</DATE>
<TRACK><ORD>1</ORD><TUI><ID>77002</ID><TAG>A1</TAG></TUI><TITLE><DISPLAY>Low Tide</DISPLAY></TITLE></TRACK>
<TRACK><ORD>2</ORD><TUI><ID>77003</ID><TAG>A2</TAG></TUI><TITLE><DISPLAY>Lantern Row</DISPLAY></TITLE></TRACK>
<TRACK><ORD>3</ORD><TUI><ID>77004</ID><TAG>A3</TAG></TUI><TITLE><DISPLAY>North Pier</DISPLAY></TITLE></TRACK>
</ALBUM>)";

// Served only as the second search match; its ids start at 77101, apart from those of the studio
// album.
constexpr const char* kHarborLightsLive = R"(<ALBUM>
<TUI><ID>77101</ID><TAG>5F0C3E</TAG></TUI>
<TITLE><DISPLAY>Harbor Lights (Live)</DISPLAY></TITLE>
<CREDIT><NAME><DISPLAY>June Avenue</DISPLAY></NAME></CREDIT>
<DATE TYPE="album">2006</DATE>
<TRACK><ORD>1</ORD><TUI><ID>77102</ID><TAG>B1</TAG></TUI><TITLE><DISPLAY>Low Tide (Live)</DISPLAY></TITLE></TRACK>
</ALBUM>)";

constexpr const char* kJuneAvenue = R"(<CONTRIBUTOR>
<TUI><ID>88001</ID><TAG>C1</TAG></TUI>
<NAME><DISPLAY>June Avenue</DISPLAY></NAME>
</CONTRIBUTOR>)";

// A genre list and the mapping of older genre ids to it: list documents,
// each inside the LIST element of its answer.
constexpr const char* kGenres = R"(<LIST><LIST NAME="GENRES-US-DETAILED" LANG="eng">
<REV><LEVEL>3</LEVEL><TAG>A1B2</TAG></REV>
<ITEM ID="25"><DISPLAY>Rock</DISPLAY><DESC>Guitars first</DESC></ITEM>
<ITEM ID="26"><PARENT_ID>25</PARENT_ID><DISPLAY>Indie Rock</DISPLAY></ITEM>
<ITEM ID="27"><PARENT_ID>25</PARENT_ID><DISPLAY>Folk Rock</DISPLAY></ITEM>
<ITEM ID="31"><DISPLAY>Jazz</DISPLAY></ITEM>
<ITEM ID="32"><PARENT_ID>31</PARENT_ID><DISPLAY>Cool Jazz</DISPLAY></ITEM>
</LIST></LIST>)";

// Each MASTER_ID must be an ITEM of kGenres: 7 leads to 25 (Rock) and 8 to 31 (Jazz).
constexpr const char* kGenresV1ToV2 = R"(<LIST><LIST NAME="GENRES-V1-TO-V2" LANG="eng">
<REV><LEVEL>1</LEVEL><TAG>V1</TAG></REV>
<ITEM ID="7"><MASTER_ID>25</MASTER_ID><DISPLAY>Rock</DISPLAY></ITEM>
<ITEM ID="8"><MASTER_ID>31</MASTER_ID><DISPLAY>Jazz</DISPLAY></ITEM>
</LIST></LIST>)";

// The pointers must not be null, since they are assigned to strings; an empty text for type or
// input matches any request.
fixture make(const char* cmd, const char* type, const char* input, const char* code, std::string inner) {
    fixture f;
    f.cmd = cmd;
    f.type = type;
    f.input = input;
    f.code = code;
    f.inner_xml = std::move(inner);
    return f;
}

}  // namespace

void add_catalog(local_service& service) {
    service.add_fixture(make("REGISTER", "", "", "10000", kUser));
    // A lookup by TOC and one by TUI get the same answer; a track's TUI gets
    // its album, with the locator naming the track.
    const std::string album_match =
        std::string(R"(<ALBUM_MATCH><ALBUM_LOCATOR RANK="1"><TUI><ID>77001</ID></TUI>)"
                    R"(</ALBUM_LOCATOR></ALBUM_MATCH>)") +
        kHarborLights;
    const std::string track_match =
        std::string(R"(<ALBUM_MATCH><ALBUM_LOCATOR RANK="1"><TUI><ID>77003</ID></TUI>)"
                    R"(</ALBUM_LOCATOR></ALBUM_MATCH>)") +
        kHarborLights;
    service.add_fixture(make("LOOKUP", "ALBUM", "INPUT=\"TOC\"", "10001", album_match));
    // Must stay ahead of the general TUI answer below: a lookup of track 77003 by TUI holds
    // INPUT="TUI_ID" as well, and the first match wins. Any other id, such as 77004, falls through
    // to the album's own locator.
    service.add_fixture(make("LOOKUP", "ALBUM", "77003", "10001", track_match));
    service.add_fixture(make("LOOKUP", "ALBUM", "INPUT=\"TUI_ID\"", "10001", album_match));
    service.add_fixture(make("LOOKUP", "CONTRIBUTOR", "INPUT=\"TUI_ID\"", "10001",
                             std::string(R"(<MATCH><MATCH_LOCATOR RANK="1"><TUI><ID>88001</ID></TUI>)"
                                         R"(</MATCH_LOCATOR></MATCH>)") +
                                 kJuneAvenue));
    // The RANGE counts have to agree with the locators and albums that follow: 1 to 2 of 2, in
    // rank order.
    service.add_fixture(make("SEARCH", "", "<OBJECTNAME>ALBUM</OBJECTNAME>", "10000",
                             std::string(R"(<RANGE><START>1</START><END>2</END><COUNT>2</COUNT></RANGE>)"
                                         R"(<SEARCH_MATCH>)"
                                         R"(<MATCH_LOCATOR RANK="1"><TUI><ID>77001</ID></TUI></MATCH_LOCATOR>)"
                                         R"(<MATCH_LOCATOR RANK="2"><TUI><ID>77101</ID></TUI></MATCH_LOCATOR>)"
                                         R"(</SEARCH_MATCH>)") +
                                 kHarborLights + kHarborLightsLive));
    service.add_fixture(make("LIST", "GENRES-US-DETAILED", "", "10000", kGenres));
    service.add_fixture(make("LIST", "GENRES-V1-TO-V2", "", "10000", kGenresV1ToV2));
}

}  // namespace qvsl_peer
