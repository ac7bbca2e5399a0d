// Executing request sets of the built-in lookup provider against the local
// service and reading the answers as result objects; the service's refusals
// and the transport's failures as codes and status records.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "provider_fixture.h"
#include "qvsl_hashtable.h"
#include "qvsl_stringmap.h"
#include "sdkmgr_intf_errors.h"

namespace {

using namespace provider_test;

// The unnamed namespace keeps this copy private to its file. Without it, linking it with the other
// test file's function of the same name and signature would give two definitions.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A refusal whose message names the media-identifier lookup: a warning with
// the low half of the protocol's client error.
constexpr qvsl_error_code kMuiWarning = QVSL_MAKE_WARNING(QVSL_PKG_SDKMGR, QVSL_CODE_PART(QVSP_ERROR_CLIENT));
// The socket's codes for a refused connection and an address not available.
constexpr qvsl_error_code kConnectionRefused = QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, 0x88);
constexpr qvsl_error_code kAddressInvalid = QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, 0x81);

// The first value of a key of an object, or "".
std::string value_of(sdkmgr_mdo* mdo, const char* key) {
    // A failed read and a null value both end as "", so a caller cannot tell a missing key from an
    // empty value. The text is copied, which lets it outlive the object it came from.
    const char* value = nullptr;
    if (qvsdk_sdkmanager_mdo_value_get(mdo, key, 1, &value) != 0 || value == nullptr) return "";
    return value;
}

// The title of the first album of an album response.
std::string album_title(sdkmgr_mdo* response) {
    // The child comes with a reference that must be given back. When there is no album nothing was
    // handed out, and the early return has nothing to release.
    sdkmgr_mdo* album = nullptr;
    if (qvsdk_sdkmanager_mdo_child_get(response, "qvsdk_ctx_album!", 1, &album) != 0) return "";
    // The title has to be copied before the release below, since the value belongs to the album.
    std::string title = value_of(album, "qvsdk_val_title_display");
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(album), 0u);
    return title;
}

std::string context_of(sdkmgr_mdo* mdo) {
    const char* context = nullptr;
    // An EXPECT lets the function go on to its return value, so a failure still gives "" to
    // compare and the test reports both.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(mdo, &context), 0u);
    return context != nullptr ? context : "";
}

struct family_case {
    const char* name;
    const char* lookup_type;
    const char* key;
    // The same text is the lookup's data and the key of the service's fixture, so the answer is
    // found only if the value arrives unchanged.
    const char* value;
    const char* cmd;  // of the service's fixture
    const char* type;
    const char* code;
    const char* inner;
    const char* context;  // of the result object
    const char* title;    // of its first album, "" when it has none
};

class Families : public Provider, public ::testing::WithParamInterface<family_case> {};

// The service's answer is prepared first, then a lookup of the type runs through add, data,
// execute and read. The test checks the wire as well as the result, so a lookup sent under the
// wrong command is seen as such.
TEST_P(Families, AnswerAsResultObjectsOfTheirContext) {
    const family_case& c = GetParam();
    add_fixture(c.cmd, c.type, c.value, c.code, c.inner);
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), c.lookup_type, "1", "mgr", 0), 0u);
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "1", c.key, c.value, 1), 0u);
    ASSERT_EQ(_sdkmgr_lookup_execute(lookup()), 0u);
    const std::string sent = last_requests();
    EXPECT_TRUE(contains(sent, std::string("CMD=\"") + c.cmd + "\"")) << sent;
    EXPECT_TRUE(contains(sent, c.value)) << sent;

    sdkmgr_mdo* response = nullptr;
    ASSERT_EQ(_sdkmgr_lookup_get_response(lookup(), "1", &response), 0u);
    // The context follows from the type of the lookup and not from the content: the lyric lookup's
    // empty answer is still a lyric response.
    EXPECT_EQ(context_of(response), c.context);
    // An empty title skips the check; it does not prove that the response has no album.
    if (c.title[0] != '\0') {
        EXPECT_EQ(album_title(response), c.title);
    }
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
}

std::string family_name(const ::testing::TestParamInfo<family_case>& info) { return info.param.name; }

// TOC and text lookups use different commands, LOOKUP and SEARCH, yet both give an album response.
// The rows with code 10000 have an empty body and are still read with 0, so an answer without
// content is a result object and not an error.
INSTANTIATE_TEST_SUITE_P(
    Lookups, Families,
    ::testing::Values(
        family_case{"album_toc", kAlbumToc, "qvsdk_lookup_data_toc", kToc, "LOOKUP", "ALBUM", "10001", kAlbumAnswer,
                    "qvsdk_ctx_response_album", "Blue Hours"},
        family_case{"album_text", "qvsdk_lookup_type_album_text", "qvsdk_lookup_data_album_title", "Blue Hours",
                    "SEARCH", "", "10001", kAlbumAnswer, "qvsdk_ctx_response_album", "Blue Hours"},
        family_case{"lyric_text", "qvsdk_lookup_type_lyric_text", "qvsdk_lookup_data_lyric_title", "Rain", "SEARCH", "",
                    "10000", "", "qvsdk_ctx_response_lyric", ""},
        family_case{"album_link", "qvsdk_lookup_type_album_link", "qvsdk_lookup_data_tui", "5000", "LINK",
                    "ALBUMCONTENT", "10000", "", "_sdkmgr_ctx_responselink", ""},
        family_case{"video_tui", "qvsdk_lookup_type_video_tui", "qvsdk_lookup_data_tui", "7007", "LOOKUP", "DVD",
                    "10000", "", "qvsdk_ctx_response_video_product", ""},
        family_case{"list", "qvsdk_lookup_type_list", "qvsdk_lookup_data_list_name", "list_genre", "LIST",
                    "list_genre", "10000", "", "_sdkmgr_ctx_responselist", ""}),
    family_name);

TEST_F(Provider, ASecondExecuteSendsOnlyWhenSomethingWasAdded) {
    // A fatal failure inside a helper ends just the helper. The wrapper ends the test too, so the
    // steps below never run on a set that was not executed.
    ASSERT_NO_FATAL_FAILURE(execute_album_toc());
    // The count is taken after the first execute, so the comparisons below do not depend on how
    // many posts the set-up needed.
    const size_t posts = service_->keyed_passes();
    ASSERT_EQ(_sdkmgr_lookup_execute(lookup()), 0u);
    EXPECT_EQ(service_->keyed_passes(), posts) << "nothing new, nothing sent";

    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_link", "2", "mgr", 0), 0u);
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "2", "qvsdk_lookup_data_tui", "5000", 1), 0u);
    ASSERT_EQ(_sdkmgr_lookup_execute(lookup()), 0u);
    // One more pass is enough for the added request.
    EXPECT_EQ(service_->keyed_passes(), posts + 1);
    // The answer to "1" must survive the second execute, which was about "2" alone.
    for (const char* ident : {"1", "2"}) {
        sdkmgr_mdo* response = nullptr;
        ASSERT_EQ(_sdkmgr_lookup_get_response(lookup(), ident, &response), 0u) << ident;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
    }
}

TEST_F(Provider, AlbumsGoIntoSubmitsAndOtherObjectsAreRefused) {
    ASSERT_NO_FATAL_FAILURE(execute_album_toc());
    sdkmgr_mdo* response = nullptr;
    ASSERT_EQ(_sdkmgr_lookup_get_response(lookup(), "1", &response), 0u);
    sdkmgr_mdo* album = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_child_get(response, "qvsdk_ctx_album!", 1, &album), 0u);

    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_submit", "s", "mgr", 0), 0u);
    // Each refusal changes one argument of the call that succeeds further down: the name, the
    // object, the ident, and the object again. So each code can be traced to a single cause.
    EXPECT_EQ(_sdkmgr_lookup_add_mdo(lookup(), "s", "TRACK", album, 0), kUnsupported);
    EXPECT_EQ(_sdkmgr_lookup_add_mdo(lookup(), "s", "ALBUM", response, 0), kUnsupported);  // not an album
    EXPECT_EQ(_sdkmgr_lookup_add_mdo(lookup(), "none", "ALBUM", album, 0), kIncorrectUsage);
    // The address is a real one but no result object lives there, so the handle check itself has
    // to turn it down.
    int stranger = 0;
    EXPECT_EQ(_sdkmgr_lookup_add_mdo(lookup(), "s", "ALBUM", reinterpret_cast<sdkmgr_mdo*>(&stranger), 0),
              QVSDK_ERR_INVALID_HANDLE);
    // The tag is searched without its closing bracket, so an ALBUM with attributes would be
    // noticed as well. None of the four refusals may have left a part of one in the request.
    EXPECT_FALSE(contains(request_xml("s"), "<ALBUM"));
    ASSERT_EQ(_sdkmgr_lookup_add_mdo(lookup(), "s", "ALBUM", album, 0), 0u);
    EXPECT_TRUE(contains(request_xml("s"), "<ALBUM>")) << request_xml("s");
    EXPECT_EQ(set()->kept_album, album);  // the submit keeps it, with a reference of its own
    // This gives back the test's reference only; the submit's own reference keeps the album alive
    // in the set.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(album), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
}

TEST_F(Provider, TheConnectionsEventsReachTheCallerAsStatusRecords) {
    ASSERT_NO_FATAL_FAILURE(execute_album_toc());
    sdkmgr_mdo* response = nullptr;
    ASSERT_EQ(_sdkmgr_lookup_get_response(lookup(), "1", &response), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
    // The last status comes from the release itself, so the lookup is released here and not left
    // to the end of the test, when the records could no longer be checked.
    EXPECT_EQ(_sdkmgr_lookup_release(lookup_), 0u);
    // The handle is dead after the release, and clearing it keeps later code from using it.
    lookup_ = nullptr;
    std::vector<uint32_t> statuses;
    for (const seen_status& s : seen_) statuses.push_back(s.status);
    // The first occurrence counts, since a status may come more than once. A status that never
    // came gets the size of the list, one past the last valid position.
    auto position = [&](uint32_t status) {
        const auto it = std::find(statuses.begin(), statuses.end(), status);
        return it == statuses.end() ? statuses.size() : static_cast<size_t>(it - statuses.begin());
    };
    // In the order the lookup lived, the HELLO's request added first.
    const uint32_t order[] = {QVSDK_STATUS_CONNECTION_CREATED, QVSDK_STATUS_REQUEST_ADDED,
                              QVSDK_STATUS_TRANSACTION_STARTED, QVSDK_STATUS_SENDING, QVSDK_STATUS_EXECUTED,
                              QVSDK_STATUS_RESPONSE_FETCHED, QVSDK_STATUS_CONNECTION_DESTROYED};
    for (size_t i = 0; i < std::size(order); ++i) {
        // This has to come before the comparison: a missing status stands at the end of the list
        // and would pass as "later" than its predecessor.
        ASSERT_LT(position(order[i]), statuses.size()) << order[i];
        if (i > 0) {
            EXPECT_LT(position(order[i - 1]), position(order[i])) << order[i];
        }
    }
    // The loop looks at first occurrences only, so this adds that nothing follows the destruction.
    EXPECT_EQ(statuses.back(), QVSDK_STATUS_CONNECTION_DESTROYED);
}

// ---- Refusals ------------------------------------------------------------------

TEST_F(Provider, AChainedRequestWithoutItsInputIsSilentAnUnchainedOneIsNot) {
    constexpr char kNoInput[] = "<ERROR><CODE>50002</CODE><MESSAGE>QVSP: Chained input not found</MESSAGE></ERROR>";
    // Both requests get the same code and the same message, so the difference in what the caller
    // sees can come only from the type of the request.
    add_fixture("LOOKUP", "ALBUM", "CHAINED", "50002", kNoInput);
    add_fixture("LOOKUP", "ALBUM", "TUI_ID", "50002", kNoInput);
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_tui_chained", "c", "mgr", 0), 0u);
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "c", "qvsdk_lookup_data_chained_input_ident", "x", 1), 0u);
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_tui", "p", "mgr", 0), 0u);
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "p", "qvsdk_lookup_data_tui", "5000", 1), 0u);
    // Execute succeeds although the service refuses both requests. Refusals belong to their
    // request and come out when its response is read.
    ASSERT_EQ(_sdkmgr_lookup_execute(lookup()), 0u);

    sdkmgr_mdo* response = nullptr;
    // The chained request is read first, while the error list is still empty. Read after "p", its
    // silence could not be checked this simply.
    EXPECT_EQ(_sdkmgr_lookup_get_response(lookup(), "c", &response), kNotFoundWarning);
    EXPECT_EQ(response, nullptr);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(_sdkmgr_lookup_get_response(lookup(), "p", &response), QVSDK_ERR_QUERY);
    EXPECT_EQ(response, nullptr);
    // A single record after both reads confirms that the chained request added none.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].api, "Request");
    EXPECT_EQ(errors()[0].code, QVSDK_ERR_QUERY);
    EXPECT_EQ(errors()[0].message, "QVSP: Chained input not found");
}

struct refusal_case {
    const char* name;
    const char* message;  // "" for an ERROR without MESSAGE
    qvsl_error_code answer;
};

class Refusals : public Provider, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(Refusals, ReachTheCallerMappedWithTheServicesMessage) {
    const refusal_case& c = GetParam();
    // The case without a message still sends an ERROR element, with a CODE in it, so it tests a
    // missing MESSAGE and not a missing ERROR.
    const std::string inner = c.message[0] != '\0'
                                  ? std::string("<ERROR><MESSAGE>") + c.message + "</MESSAGE></ERROR>"
                                  : std::string("<ERROR><CODE>50001</CODE></ERROR>");
    add_fixture("LOOKUP", "ALBUM", "MUI_ID", "50001", inner.c_str());
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_mui", "m", "mgr", 0), 0u);
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "m", "qvsdk_lookup_data_mui", "42", 1), 0u);
    ASSERT_EQ(_sdkmgr_lookup_execute(lookup()), 0u);
    sdkmgr_mdo* response = nullptr;
    // Execute answered 0 above, and the refusal appears here: the caller gets the mapped code, and
    // the pointer stays null.
    EXPECT_EQ(_sdkmgr_lookup_get_response(lookup(), "m", &response), c.answer);
    EXPECT_EQ(response, nullptr);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].api, "Request");
    EXPECT_EQ(errors()[0].code, c.answer);
    // A missing message is reported as the literal text "(null)", not as an empty string.
    EXPECT_EQ(errors()[0].message, c.message[0] != '\0' ? c.message : "(null)");
}

std::string refusal_name(const ::testing::TestParamInfo<refusal_case>& info) { return info.param.name; }

// All four rows get code 50001, so the message alone decides. "MUI Lookup error" gives the
// warning, in lower case and with more text after it as well; "QVSP: lookup error" lacks the MUI
// and stays a query error.
INSTANTIATE_TEST_SUITE_P(
    Messages, Refusals,
    ::testing::Values(refusal_case{"mui", "QVSP: MUI Lookup error: nothing matched", kMuiWarning},
                      refusal_case{"mui_lower_case", "qvsp: mui lookup error", kMuiWarning},
                      refusal_case{"other", "QVSP: lookup error", QVSDK_ERR_QUERY},
                      refusal_case{"no_message", "", QVSDK_ERR_QUERY}),
    refusal_name);

TEST_F(Provider, ARefusedHelloIsExecutesAnswer) {
    add_fixture("HELLO", "", "", "50006", "<ERROR><MESSAGE>Unknown user</MESSAGE></ERROR>");
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "1", "mgr", 0), 0u);
    // Unlike a refused request, a refused HELLO makes execute itself fail, so there is no response
    // to read.
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup()), QVSDK_ERR_INVALID_USER_ID);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].api, "Hello");
    // The caller and the record see different codes: execute returns the mapped one, the record
    // keeps the one before mapping. For a refused request the record holds the mapped code too.
    EXPECT_EQ(errors()[0].code, QVSP_ERROR_INVALID_USER_ID);  // the protocol's own code
    EXPECT_EQ(errors()[0].message, "Unknown user");
}

TEST_F(Provider, AServiceErrorEnvelopeFailsTheTransaction) {
    service_->add_fault(qvsl_peer::qemp_fault("50005", "false", "", "The client id is not known."));
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "1", "mgr", 0), 0u);
    // The answer is kept because the record is compared with it below, after its own code has gone
    // through the same map.
    const qvsl_error_code answer = _sdkmgr_lookup_execute(lookup());
    EXPECT_EQ(answer, QVSDK_ERR_INVALID_CLIENT_ID);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].api, "Request");
    EXPECT_EQ(_sdkmgr_error_map(errors()[0].code), answer);
    // The text given to the fault does not reach the record; the code is what the caller has to go
    // by.
    EXPECT_EQ(errors()[0].message, "");
}

// ---- Transport failures ---------------------------------------------------------

TEST_F(Provider, TransportFailuresCarryTheirTexts) {
    // A service that answers after the client stopped waiting.
    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_NETWORK_TIMEOUT, "200"), 0u);
    // With retries left, a further attempt could still be answered, and the first timeout would
    // not show as the result.
    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_MAX_RETRIES, "0"), 0u);
    // The delay of 1500 is well above the timeout of 200, so the client gives up first even on a
    // slow machine.
    service_->add_fault(qvsl_peer::delay_fault(1500, 1));
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "1", "mgr", 0), 0u);
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup()), QVSDK_ERR_COMMUNICATIONS);
    ASSERT_EQ(errors().size(), 1u);
    // Only the low part of the code is checked, so the test does not fix which package reports the
    // timeout.
    EXPECT_EQ(QVSL_CODE_PART(errors()[0].code), 0x84u);
    // Comparing with the text function shows that the record carries its text unchanged; the next
    // check makes sure that this text speaks of a timeout and is not empty.
    EXPECT_EQ(errors()[0].message, _sdkmgr_lookup_qvsp_transport_text(errors()[0].code));
    EXPECT_TRUE(contains(errors()[0].message, "timed out")) << errors()[0].message;

    // A port where nothing listens any more: a refused connection has no text.
    std::string closed;
    {
        qvsl_peer::local_service gone;
        // The address is copied while the service still runs, and the copy outlives the block.
        // Stopping the service then leaves a port that was in use a moment ago and now refuses
        // connections.
        closed = gone.protocol_url();
        gone.stop();
    }
    sdkmgr_client* client = make_client(closed);
    sdkmgr_lookup* lookup = nullptr;
    // The second lookup reports to the same callback and the same test object, so its error joins
    // the list after the timeout's and is found at index 1.
    ASSERT_EQ(_sdkmgr_lookup_create(client, user_, remember, this, &lookup), 0u);
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup, kAlbumToc, "1", "mgr", 0), 0u);
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup), QVSDK_ERR_COMMUNICATIONS);
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_EQ(errors()[1].code, kConnectionRefused);
    EXPECT_EQ(errors()[1].message, "");
    // The test made these two itself and so releases them, the lookup before the client it was
    // created from.
    EXPECT_EQ(_sdkmgr_lookup_release(lookup), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);

    EXPECT_TRUE(contains(_sdkmgr_lookup_qvsp_transport_text(kAddressInvalid), "could not be connected to"));
    // The four codes share one text. They are built with the protocol's package, while the address
    // error above uses the socket's, so the function has texts for both.
    for (const uint32_t low : {0x89u, 0xC1u, 0x120u, 0x121u})
        EXPECT_TRUE(contains(_sdkmgr_lookup_qvsp_transport_text(QVSL_MAKE_ERROR(QVSL_PKG_QVSP, low)), "unusual"));
    // A code without a text gives an empty string and not null: this comparison would fail on a
    // null pointer, and callers may use the result as a string.
    EXPECT_STREQ(_sdkmgr_lookup_qvsp_transport_text(QVSP_ERROR_SERVER), "");
}

// ---- Answers kept from the query cache -------------------------------------------

struct kept_case {
    const char* name;
    const char* service_code;
    bool keyed;           // the set holds the request's cache key
    bool revision;        // the REQUEST carries the cached revision
    const char* title;    // of the answer the caller gets
};

class KeptAnswers : public Provider, public ::testing::WithParamInterface<kept_case> {};

// A cached answer beside the service's: a revalidated request takes the
// service's new revision; "no new revision", plain hits and the stored answer
// of a write collision (a key, but no revision sent) keep the cached one.
TEST_P(KeptAnswers, TakeTheServicesNewRevisionOnlyForARevalidatedRequest) {
    const kept_case& c = GetParam();
    // The service sends the "Blue Hours" album in each case, whatever its code, so the title alone
    // tells which answer the caller got.
    add_fixture("LOOKUP", "ALBUM", "TUI_ID", c.service_code, kAlbumAnswer);
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_tui", "1", "mgr", 0), 0u);
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "1", "qvsdk_lookup_data_tui", "5000", 1), 0u);

    std::string old_answer = std::string("<RESPONSE CODE=\"10001\">") + kAlbumAnswer + "</RESPONSE>";
    // Four characters are replaced by three, so "Blue Hours" becomes "Old Hours". The album answer
    // must contain "Blue", since a search without a hit would make replace throw.
    old_answer.replace(old_answer.find("Blue"), 4, "Old");
    hdo_node* cached = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml(old_answer.c_str(), &cached, nullptr), 0u);
    // The table is filled by hand to put the set in the state of a cache hit. This has to happen
    // before execute.
    ASSERT_EQ(qvsl_hashtable_create(&set()->cached_responses, 16, QVSL_HASHTABLE_CASE_SENSITIVE, nullptr), 0u);
    ASSERT_EQ(qvsl_hashtable_insert(set()->cached_responses, "1", cached, 1, 0), 0u);  // the set's reference now
    // The key table is made only for the cases that need it; in the plain hit the set has a cached
    // answer and no key.
    if (c.keyed) {
        ASSERT_EQ(qvsl_stringmap_create(&set()->cache_keys, 16, QVSL_HASHTABLE_CASE_SENSITIVE), 0u);
        ASSERT_EQ(qvsl_stringmap_set(set()->cache_keys, "1", "0123456789abcdef0123456789abcdef"), 0u);
    }
    // The revision goes in as ordinary lookup data, number and tag together, and so becomes part
    // of the REQUEST that is sent.
    if (c.revision) {
        ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "1", "qvsdk_lookup_data_rev", "3", 1), 0u);
        ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "1", "qvsdk_lookup_data_rev_tag", "r3", 1), 0u);
    }
    ASSERT_EQ(_sdkmgr_lookup_execute(lookup()), 0u);
    sdkmgr_mdo* response = nullptr;
    // The read must succeed in every case, including the refused revalidation, whose 40000 never
    // reaches the caller as an error.
    ASSERT_EQ(_sdkmgr_lookup_get_response(lookup(), "1", &response), 0u);
    EXPECT_EQ(album_title(response), c.title);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
}

std::string kept_name(const ::testing::TestParamInfo<kept_case>& info) { return info.param.name; }

// The first three rows have both key and revision, so there the code decides: 10001 brings "Blue
// Hours", 10005 and 40000 keep "Old Hours". The last two rows get 10001 as well but send no
// revision, and the cached answer stays. A key alone, as in the write collision, is therefore not
// enough to replace it.
INSTANTIATE_TEST_SUITE_P(
    Cache, KeptAnswers,
    ::testing::Values(kept_case{"new_revision", "10001", true, true, "Blue Hours"},
                      kept_case{"no_new_revision", "10005", true, true, "Old Hours"},
                      kept_case{"refused_revalidation", "40000", true, true, "Old Hours"},
                      kept_case{"plain_hit", "10001", false, false, "Old Hours"},
                      kept_case{"write_collision", "10001", true, false, "Old Hours"}),
    kept_name);

}  // namespace
