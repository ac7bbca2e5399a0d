// The built-in lookup provider against the local service: HELLO and
// REGISTER on the wire, request and option errors, lookups read back as
// result objects, and the service's refusals and transport failures as the
// caller sees them.
#include <cstring>

#include "provider_fixture.h"
#include "qvsl_stringmap.h"
#include "qvsl_string.h"
#include "sdkmgr_api_user.h"
#include "sdkmgr_serial.h"

namespace {

using namespace provider_test;

// The match is case-sensitive, and an empty part is found in any text, so callers handle "" on
// their own before they ask.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- HELLO ------------------------------------------------------------------

struct location_case {
    const char* location;  // "" leaves the option unset
    const char* field;     // the FIELD the HELLO carries, "" for none
};

class Hello : public Provider, public ::testing::WithParamInterface<location_case> {};

TEST_P(Hello, CarriesTheClientTheUserAndWhereTheUserIs) {
    const location_case& c = GetParam();
    if (c.location[0] != '\0') {
        // The location goes to the client before the test first asks for lookup(), so it is in
        // place when the request set sends its HELLO.
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_LOCATION_ID, c.location), 0u);
    }
    // The HELLO is not added here: the set brings its own, and the test adds just the album
    // request that travels with it.
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "1", "mgr", 0), 0u);
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "1", "qvsdk_lookup_data_toc", kToc, 1), 0u);
    ASSERT_EQ(_sdkmgr_lookup_execute(lookup()), 0u);

    const std::string sent = last_requests();
    // The expected text is one unbroken run. It therefore pins the order of the elements, CLIENT
    // before USER, and the lack of white space between them as well as the values; a HELLO with
    // the same values in another order fails.
    const std::string hello = std::string("<CLIENT><IDENT>") + kClientId + "</IDENT><IDENT_TAG>" + kClientTag +
                              "</IDENT_TAG><APP_VER>" + kAppVersion + "</APP_VER></CLIENT><USER><IDENT>" +
                              kServiceUser + "</IDENT><IDENT_TAG>0123456789ABCDEF0123456789ABCDEF</IDENT_TAG></USER>";
    EXPECT_TRUE(contains(sent, "CMD=\"HELLO\"")) << sent;
    EXPECT_TRUE(contains(sent, hello)) << sent;
    // Without a location no FIELD may appear under any key, so an empty FIELD or one with a
    // default country would fail too.
    if (c.field[0] == '\0') {
        EXPECT_FALSE(contains(sent, "<FIELD>")) << sent;
    } else {
        // Key and value are searched as one piece, so the right value under the wrong key does not
        // pass.
        EXPECT_TRUE(contains(sent, std::string("<FIELD><KEY>") + c.field + "</KEY><VALUE>" + c.location +
                                       "</VALUE></FIELD>"))
            << sent;
    }
    EXPECT_TRUE(contains(sent, "<OFFSETS>" + std::string(kToc) + "</OFFSETS>")) << sent;
}

INSTANTIATE_TEST_SUITE_P(Locations, Hello,
                         ::testing::Values(location_case{"10.1.2.3", "USER_IP_ADDRESS"},
                                           location_case{"US", "COUNTRY"}, location_case{"12345", "COUNTRY"},
                                           location_case{"0.1.2.3", "COUNTRY"}, location_case{"", ""}));

// ---- Requests and options ---------------------------------------------------

TEST_F(Provider, AddRequestRefusesRepeatsUnknownTypesAndEmptyTexts) {
    // This accepted request is the baseline: the refusals below must leave its content and the
    // pending count as they are.
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "1", "mgr", 0), 0u);
    // The ident alone makes a repeat. The type differs from the first request's and the call is
    // refused all the same.
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_text", "1", "mgr", 0), kIncorrectUsage);
    // The set's own HELLO already holds its ident.
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "HELLO", "mgr", 0), kIncorrectUsage);
    // A refused add must not have written its album type into the request that already owns the
    // ident.
    EXPECT_FALSE(contains(request_xml("HELLO"), "ALBUM")) << request_xml("HELLO");
    EXPECT_TRUE(contains(request_xml("1"), "TYPE=\"ALBUM\"")) << "the first request stays as it was";
    // The count leaves out the HELLO: the set holds the HELLO and "1" at this point, and pending
    // is 1.
    EXPECT_EQ(set()->pending, 1u);
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_no_such", "2", "mgr", 0), kIncorrectUsage);
    // The upper-case spelling gets the answer of an unknown type, so type names have to be given
    // in exact case.
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup(), "QVSDK_LOOKUP_TYPE_ALBUM_TOC", "3", "mgr", 0), kIncorrectUsage);
    // Empty texts have a code of their own, apart from that of unknown names. Each of the three
    // texts is emptied in turn while the other two stay usable.
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup(), "", "4", "mgr", 0), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "", "mgr", 0), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "5", "", 0), kInvalidArg);
    // An empty text from request_xml means that no request has this ident, so the refused type
    // left no half-made request behind.
    EXPECT_EQ(request_xml("2"), "");
    EXPECT_EQ(set()->pending, 1u);
    // Data and options need a request of that ident.
    EXPECT_EQ(_sdkmgr_lookup_set_data(lookup(), "9", "qvsdk_lookup_data_toc", kToc, 1), kIncorrectUsage);
    void* data = nullptr;
    const qvsdk_mdo_provider* table = nullptr;
    // An ident that was never added is a usage error, while a known ident without an answer is
    // "not found". The two codes let a caller tell a wrong ident from a lookup that has not run.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_get_response(set(), "9", &data, &table), kIncorrectUsage);
    // Before any execute there is no answer at all.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_get_response(set(), "1", &data, &table), QVSDK_ERR_NOT_FOUND);
}

TEST_F(Provider, KeptDataStaysOutOfTheRequest) {
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_tui", "1", "mgr", 0), 0u);
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "1", "qvsdk_lookup_data_track_matched", "3", 1), 0u);
    // Setting a key again replaces its value: after "3" and then "4" the map gives back "4".
    ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "1", "qvsdk_lookup_data_track_matched", "4", 1), 0u);
    const char* kept = nullptr;
    // The data was set under a lower-case key and is read here in upper case, so the kept value
    // must be found whatever the case of the key.
    ASSERT_EQ(qvsl_stringmap_get(set()->kept_data, "QVSDK_LOOKUP_DATA_TRACK_MATCHED", &kept), 0u);
    EXPECT_STREQ(kept, "4");
    // The search is for the bare digit. It works because nothing else in this request holds a 4;
    // an ident such as "4" would make it fail for the wrong reason.
    EXPECT_FALSE(contains(request_xml("1"), "4")) << request_xml("1");
}

struct option_case {
    const char* name;
    const char* key;
    const char* value;
    qvsl_error_code answer;
    const char* written;  // what the REQUEST then holds, "" for nothing
};

class Options : public Provider, public ::testing::WithParamInterface<option_case> {};

// An accepted option must show up in the REQUEST; a refused one must leave the REQUEST exactly as
// it was, with no element begun.
TEST_P(Options, WriteTheirElementOrRefuse) {
    const option_case& c = GetParam();
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), "qvsdk_lookup_type_album_text", "1", "mgr", 0), 0u);
    // The snapshot is taken after the request was added, so a difference can come from the option
    // alone.
    const std::string before = request_xml("1");
    EXPECT_EQ(_sdkmgr_lookup_set_option(lookup(), "1", c.key, c.value), c.answer);
    const std::string after = request_xml("1");
    // The table's rows with nothing written are its refusals, and the whole text is compared for
    // them. The other rows look for a fragment, because the REQUEST also holds what the add wrote.
    if (c.written[0] == '\0') {
        EXPECT_EQ(after, before);
    } else {
        EXPECT_TRUE(contains(after, c.written)) << after;
    }
}

// The framework builds test names from this text, so the names in the table must be unique and
// hold letters, digits and underscores.
std::string option_name(const ::testing::TestParamInfo<option_case>& info) { return info.param.name; }

// Adjacent string literals are joined at compile time, so the suffix must be a literal and not a
// variable.
#define OPT(suffix) "qvsdk_lookup_option_" suffix
// The numeric rows sit on the limits: queryresultlimit takes 100 and refuses 0 and 101, nolowpop
// takes 99 and refuses 100. Some values are translated: "TRUE" becomes 1 in any case of letters
// tried here, "yes" becomes Y. Others count by their presence: aggressive with "0" still writes 1.
// "false" for perfect is refused as unsupported and not written as 0. Most options become an
// OPTION element, but preset has its own element and output is an attribute.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(
        option_case{"perfect_true", OPT("perfect"), "TRUE", 0, "<OPTION><PARAMETER>PERFECT_MATCHING</PARAMETER><VALUE>1</VALUE></OPTION>"},
        option_case{"perfect_false", OPT("perfect"), "false", kUnsupported, ""},
        option_case{"limit_100", OPT("queryresultlimit"), "100", 0, "<PARAMETER>LIMIT</PARAMETER><VALUE>100</VALUE>"},
        option_case{"limit_101", OPT("queryresultlimit"), "101", kInvalidArg, ""},
        option_case{"limit_0", OPT("queryresultlimit"), "0", kInvalidArg, ""},
        option_case{"nolowpop_99", OPT("nolowpop"), "99", 0, "<PARAMETER>IGNORE_LOW_POPULARITY</PARAMETER><VALUE>99</VALUE>"},
        option_case{"nolowpop_100", OPT("nolowpop"), "100", kInvalidArg, ""},
        option_case{"aborttoomany_5", OPT("aborttoomany"), "5", 0, "<PARAMETER>ABORT_TOO_MANY</PARAMETER><VALUE>5</VALUE>"},
        option_case{"chain_yes", OPT("chain_partials"), "yes", 0, "<PARAMETER>ALLOW_MULTIPLE</PARAMETER><VALUE>Y</VALUE>"},
        option_case{"chain_no", OPT("chain_partials"), "no", 0, "<PARAMETER>ALLOW_MULTIPLE</PARAMETER><VALUE>N</VALUE>"},
        option_case{"aggressive_any", OPT("aggressive"), "0", 0, "<PARAMETER>AGGRESSIVE_MATCHING</PARAMETER><VALUE>1</VALUE>"},
        option_case{"stream", OPT("stream"), "x", 0, "<PARAMETER>STREAM</PARAMETER><VALUE>1</VALUE>"},
        option_case{"test_mode", OPT("test_mode"), "dry", 0, "<PARAMETER>SUBMIT_MODE</PARAMETER><VALUE>dry</VALUE>"},
        option_case{"sort", OPT("sortalgorithm"), "pop", 0, "<PARAMETER>SORT_ALGORITHM</PARAMETER><VALUE>pop</VALUE>"},
        option_case{"preset", OPT("preset"), "P-1", 0, "<PRESET>P-1</PRESET>"},
        option_case{"output", OPT("output"), "ALBUM/SHORT", 0, "OUTPUT=\"ALBUM/SHORT\""},
        option_case{"unknown", OPT("no_such"), "1", kUnsupported, ""},
        option_case{"key_case", "QVSDK_LOOKUP_OPTION_STREAM", "1", kUnsupported, ""},
        option_case{"empty_language", OPT("language"), "", kInvalidArg, ""}),
    option_name);
#undef OPT

TEST_F(Provider, OptionsWithoutARequestAndTheEnvelopeLanguage) {
    ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "1", "mgr", 0), 0u);
    // The finder's own answer for a missing request, unmapped.
    hdo_node* none = nullptr;
    const qvsl_error_code missing = qvsl_qvsp_request_find(set()->connection, "9", &none);
    // Without this check a finder that answered 0 would make the comparison below pass for an
    // option that was accepted.
    ASSERT_NE(missing, 0u);
    EXPECT_EQ(_sdkmgr_lookup_set_option(lookup(), "9", "qvsdk_lookup_option_stream", "1"), missing);
    // A null ident addresses the whole set. The stream option belongs to a single request and is
    // refused there, while nocache is a setting of the set and is accepted.
    EXPECT_NE(_sdkmgr_lookup_set_option(lookup(), nullptr, "qvsdk_lookup_option_stream", "1"), 0u);
    EXPECT_EQ(_sdkmgr_lookup_set_option(lookup(), nullptr, "qvsdk_lookup_option_nocache", "true"), 0u);
    EXPECT_EQ(set()->nocache, 1u);
    // A language code goes through the language map; an id is used as it is.
    for (const char* language : {"eng", "7"}) {
        // Both rounds use the same set, so the second also shows that a later language replaces
        // the earlier one: "eng" reads back as "1", then "7" as "7".
        ASSERT_EQ(_sdkmgr_lookup_set_option(lookup(), nullptr, "qvsdk_lookup_option_language", language), 0u);
        const char* lang = nullptr;
        const char* encoding = nullptr;
        ASSERT_EQ(qvsl_qvsp_get_format(set()->connection, &lang, &encoding), 0u);
        EXPECT_STREQ(lang, language[0] == 'e' ? "1" : "7");
    }
    // A text that is neither a known code nor an id is refused; the exact error is left open.
    EXPECT_NE(_sdkmgr_lookup_set_option(lookup(), nullptr, "qvsdk_lookup_option_language", "no-such-language"), 0u);
}

// ---- Client options -----------------------------------------------------------

TEST_F(Provider, ClientOptionsAreKeptUnderTheProtocolsNames) {
    void* context = nullptr;
    // The context is made directly and not taken from the fixture's client, so it holds no options
    // but those set here.
    ASSERT_EQ(_sdkmgr_lookup_qvsp_client_create("id", "tag", "1.0", &context), 0u);
    const char* value = "untouched";
    // A known key that was never set answers with a warning. An unknown key, further down, answers
    // 0 and delivers nothing, so a caller cannot take 0 as proof that the pointer was filled.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_client_option_get(context, QVSDK_OPTION_CHUNK_SIZE, &value), kNotFoundWarning);
    struct row {
        const char* key;
        const char* value;
        const char* stored_under;
        const char* stored;
    };
    // Two rows keep their key, the others are stored under the protocol's name for it. For the
    // crypt type the value changes as well: "qvsdk_crypt_4v2" is kept as "qvsp_option_crypt_4v2".
    const row rows[] = {
        {QVSDK_OPTION_LOCATION_ID, "US", QVSDK_OPTION_LOCATION_ID, "US"},
        {QVSDK_OPTION_CACHE_EXPIRATION, "100", QVSDK_OPTION_CACHE_EXPIRATION, "100"},
        {QVSDK_OPTION_PROXY_HOST, "http://proxy", QVSP_OPTION_PROXY_HOST, "http://proxy"},
        {QVSDK_OPTION_PROXY_USERNAME, "ann", QVSP_OPTION_PROXY_USER, "ann"},
        {QVSDK_OPTION_PROXY_PASSWORD, "secret", QVSP_OPTION_PROXY_PASS, "secret"},
        {QVSDK_OPTION_NETWORK_TIMEOUT, "900", QVSP_OPTION_TIMEOUT, "900"},
        {QVSDK_OPTION_NETWORK_LOADBALANCE, "yes", QVSP_NETWORK_LOADBALANCE, "yes"},
        {QVSDK_OPTION_MAX_REDIRECTS, "2", QVSP_OPTION_MAX_REDIRECTS, "2"},
        {QVSDK_OPTION_MAX_RETRIES, "0", QVSP_OPTION_MAX_RETRIES, "0"},
        {"qvsdk_crypt_type", "qvsdk_crypt_4v2", "qvsp_option_crypt_type", "qvsp_option_crypt_4v2"},
        {QVSDK_OPTION_SERVICE_URL, "http://s/q", QVSP_OPTION_OVERRIDE_URL, "http://s/q"},
        {QVSDK_OPTION_CHUNK_SIZE, "64", QVSP_OPTION_CHUNK_SIZE, "64"},
        {"qvsdk_debug_lookup_dir", "logs", QVSP_OPTION_TRANSACTION_LOG_DIR, "logs"},
    };
    auto* client = static_cast<sdkmgr_qvsp_client*>(context);
    for (const row& r : rows) {
        ASSERT_EQ(_sdkmgr_lookup_qvsp_client_option_set(context, r.key, r.value), 0u) << r.key;
        const char* stored = nullptr;
        // The map is read directly because the getter translates the key itself and so could not
        // show the name the value is stored under.
        ASSERT_EQ(qvsl_stringmap_get(client->options, r.stored_under, &stored), 0u) << r.key;
        EXPECT_STREQ(stored, r.stored) << r.key;
        const char* read = nullptr;
        // The getter takes the caller's key but returns the stored text, so a translated crypt
        // type does not read back as it was given.
        ASSERT_EQ(_sdkmgr_lookup_qvsp_client_option_get(context, r.key, &read), 0u) << r.key;
        EXPECT_STREQ(read, r.stored) << r.key;
    }
    // Another crypt type is kept as given; keys outside the table are ignored.
    ASSERT_EQ(_sdkmgr_lookup_qvsp_client_option_set(context, "qvsdk_crypt_type", "qvsdk_crypt_9"), 0u);
    ASSERT_EQ(_sdkmgr_lookup_qvsp_client_option_get(context, "qvsdk_crypt_type", &value), 0u);
    // The new value replaces the translated one from the table and keeps its own prefix, since
    // only the known crypt type is rewritten.
    EXPECT_STREQ(value, "qvsdk_crypt_9");
    EXPECT_EQ(_sdkmgr_lookup_qvsp_client_option_set(context, "qvsdk_no_such_key", "1"), 0u);
    // The pointer still holds the crypt type from the read above, so it is reset to show that the
    // next call leaves it alone.
    value = "untouched";
    EXPECT_EQ(_sdkmgr_lookup_qvsp_client_option_get(context, "qvsdk_no_such_key", &value), 0u);
    EXPECT_STREQ(value, "untouched");
    EXPECT_EQ(_sdkmgr_lookup_qvsp_client_option_set(context, "QVSDK_CHUNK_SIZE", "1"), 0u);  // keys are exact
    EXPECT_EQ(_sdkmgr_lookup_qvsp_client_release(context), 0u);
}


// ---- Users --------------------------------------------------------------------

TEST_F(Provider, UsersRegisterWithTheServiceAndTravelAsSerializedText) {
    // The registration that SetUp made reached the service in this shape.
    bool registered = false;
    // The whole log is searched because the registration need not be the last entry. The three
    // parts must stand in the same entry, so pieces spread over several requests do not add up to
    // a match.
    for (const qvsl_peer::logged_request& r : service_->log())
        registered |= contains(r.xml, std::string("CMD=\"REGISTER\"")) && contains(r.xml, "OUTPUT=\"USER_ID\"") &&
                      contains(r.xml, std::string("<CLIENT><IDENT>") + kClientId + "</IDENT><IDENT_TAG>" + kClientTag +
                                          "</IDENT_TAG><APP_VER>" + kAppVersion + "</APP_VER></CLIENT>");
    EXPECT_TRUE(registered);
    const char* id = nullptr;
    ASSERT_EQ(_sdkmgr_user_field_get(user_, 0, &id), 0u);
    EXPECT_STREQ(id, kServiceUser);

    const char* text = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_serialize(user_, &text), 0u);
    sdkmgr_user* restored = nullptr;
    // A null tag tells the function that the first argument is serialized text; with a tag it is
    // taken as an id.
    ASSERT_EQ(qvsdk_sdkmanager_user_deserialize(text, nullptr, &restored), 0u);
    // The text is freed before any field is read, so the restored user must hold its own copies of
    // the id and the tag.
    EXPECT_EQ(qvsdk_sdkmanager_string_free(text), 0u);
    const char* restored_id = nullptr;
    const char* restored_tag = nullptr;
    ASSERT_EQ(_sdkmgr_user_field_get(restored, 0, &restored_id), 0u);
    ASSERT_EQ(_sdkmgr_user_field_get(restored, 1, &restored_tag), 0u);
    EXPECT_STREQ(restored_id, kServiceUser);
    EXPECT_STREQ(restored_tag, "0123456789ABCDEF0123456789ABCDEF");
    const char* untouched = "untouched";
    // Field 0 is the id and 1 the tag. Another number answers 0 without touching the pointer, so a
    // caller has to give it a starting value.
    EXPECT_EQ(_sdkmgr_user_field_get(restored, 2, &untouched), 0u);
    EXPECT_STREQ(untouched, "untouched");
    EXPECT_EQ(qvsdk_sdkmanager_user_release(restored), 0u);
}

TEST_F(Provider, UsersMadeFromAnIdAndTagOrFromText) {
    struct made_case {
        const char* text;
        const char* tag;
        qvsl_error_code answer;
    };
    // The encoder's text belongs to the caller, so it is copied and then freed here. The check is
    // an EXPECT because ASSERT returns without a value, which a function returning a string does
    // not allow.
    auto serialized = [](const char* xml) {
        char* text = nullptr;
        EXPECT_EQ(_sdkmgr_serial_encode(xml, &text), 0u);
        std::string out = text != nullptr ? text : "";
        qvsl_string_free(text);
        return out;
    };
    // The cases below keep pointers into these two strings, so both must live until the loop is
    // done. The lower-case root is accepted as a USER, and its tag shows that two digits are
    // enough.
    const std::string lower_root = serialized("<user><IDENT>u-7</IDENT><IDENT_TAG>ab</IDENT_TAG></user>");
    const std::string client_root = serialized("<CLIENT><IDENT>u-7</IDENT></CLIENT>");
    // Blanks around a tag do not count: the first tag has 34 characters but 32 digits, in mixed
    // case, and is accepted. One digit more is refused, and so is a text that is not hexadecimal.
    const made_case cases[] = {
        {"u-7", " 0123456789abcdef0123456789ABCDEF ", 0},
        {"u-7", "0123456789abcdef0123456789ABCDEF0", kInvalidArg},  // 33 digits
        {"u-7", "xyz", kInvalidArg},
        {lower_root.c_str(), nullptr, 0},
        {client_root.c_str(), nullptr, kInvalidArg},
        {"not serialized text", nullptr, QVSDK_ERR_DATAENCODE},
    };
    for (const made_case& c : cases) {
        // A fresh null pointer for each case keeps a user released in an earlier round from being
        // read again.
        sdkmgr_user* user = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_user_deserialize(c.text, c.tag, &user), c.answer) << c.text;
        // A refused case yields no user, so there is nothing to read or release.
        if (user == nullptr) continue;
        const char* id = nullptr;
        EXPECT_EQ(_sdkmgr_user_field_get(user, 0, &id), 0u);
        EXPECT_STREQ(id, "u-7");
        EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);
    }
    void* context = nullptr;
    // The tag alone would do, as "ab" was accepted above, so the refusal comes from the empty id.
    // The context stays null and needs no release.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_user_create("", "ab", &context), kInvalidArg);
    EXPECT_EQ(context, nullptr);
}

TEST_F(Provider, ARefusedRegistrationIsRecordedOnTheClientWithTheServicesMessage) {
    // The fixture's own registration has already succeeded by now, so this answer meets the new
    // registration made below.
    add_fixture("REGISTER", "", "", "50005", "<ERROR><MESSAGE>Unknown client id</MESSAGE></ERROR>");
    sdkmgr_user* user = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_user_register_new(client_, 0, &user), QVSDK_ERR_INVALID_CLIENT_ID);
    EXPECT_EQ(user, nullptr);
    // The record is read from the client because a refused registration leaves no user that could
    // carry it.
    const sdkmgr_error_record* record = qvsdk_sdkmanager_error_extended_info(client_);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->code, QVSDK_ERR_INVALID_CLIENT_ID);
    EXPECT_STREQ(record->extended_text, "Unknown client id");
}

}  // namespace
