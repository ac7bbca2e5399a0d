// Users over a registered lookup provider, and the serialization interface.
#include <cstring>

#include "frame_fixture.h"
#include "qvsl_base64.h"
#include "qvsl_dataencode.h"
#include "sdkmgr_settings.h"

using namespace frame_test;

namespace {

using Users = Frame;

// Exercises user handles from registration through serialization to release, and the encode and
// decode slots of the serialization interface. Tests that need a registered user first make a
// client, and they release the user before that client. field reads a user's text through the
// client-user table, and with_older_key builds input that encode does not write, so that decoding
// can be checked with both keys. The fake provider's answers and counters are static and outlive a
// test, so a changed answer is set back and counts are compared with care.
std::string field(sdkmgr_clientuser_interface* cu, sdkmgr_user* user, uint32_t n) {
    const char* text = nullptr;
    EXPECT_EQ(cu->user_get_field(user, n, &text), 0u);
    return text != nullptr ? text : "";
}

// Serialized text made with the older key, as an earlier writer made it.
std::string with_older_key(const std::string& plain) {
    void* envelope = nullptr;
    uint32_t size = 0;
    constexpr char kOlder[] = QVSDK_SERIALIZATION_KEY_OLDER;
    // The size counts the terminating null, so the decoded bytes can be read as a C string. The
    // key is passed without its own null, hence sizeof kOlder - 1.
    EXPECT_EQ(qvsl_dataencode_encode(plain.c_str(), static_cast<uint32_t>(plain.size() + 1), &envelope, &size,
                                     QVSL_DATAENCODE_FLAG_ENCRYPTED | QVSL_DATAENCODE_FLAG_COMPRESSED, kOlder,
                                     sizeof kOlder - 1),
              0u);
    char* text = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(qvsl_base64_encode_standard(envelope, size, &text, &length, 1), 0u);
    // Copied before the buffer is freed, so the returned string does not depend on the library's
    // memory.
    std::string out = text;
    qvsl_dataencode_free(envelope);
    qvsl_base64_free(text);
    return out;
}

}  // namespace

TEST_F(Users, RegisterSerializeAndRestore) {
    void* table = nullptr;
    ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_CLIENTUSER, &table), 0u);
    auto* cu = static_cast<sdkmgr_clientuser_interface*>(table);
    sdkmgr_client* client = make_client();
    sdkmgr_user* user = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client, 0, &user), 0u);
    ASSERT_EQ(_sdkmgr_handle_validate(user, QVSDK_MAGIC_USER), 0u);

    const char* first = nullptr;
    const char* second = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_serialize(user, &first), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_user_serialize(user, &second), 0u);
    // Compares the pointers and not the texts: each call has to hand out its own string, because
    // both are freed separately below.
    EXPECT_NE(first, second);

    sdkmgr_user* restored = nullptr;
    // With null as the second argument the text has to be a serialized user. DeserializeRules also
    // passes a plain id together with a second string.
    ASSERT_EQ(qvsdk_sdkmanager_user_deserialize(first, nullptr, &restored), 0u);
    // field turns a null text into an empty string, so this comparison would also hold if both
    // texts were null. The literal on the next line rules that out for field 1.
    EXPECT_EQ(field(cu, restored, 0), field(cu, user, 0));
    EXPECT_EQ(field(cu, restored, 1), "0123abcd");
    EXPECT_EQ(qvsdk_sdkmanager_string_free(first), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_string_free(second), 0u);

    // Sibling references through the interface.
    ASSERT_EQ(cu->user_addref(restored), 0u);
    // The count goes from 1 to 2 with the addref, back to 1 through the export and to 0 through
    // the interface slot, so both release paths work on the same count. The third release meets a
    // dead handle and gets kInvalidHandle.
    EXPECT_EQ(qvsdk_sdkmanager_user_release(restored), 0u);
    EXPECT_EQ(cu->user_release(restored), 0u);
    EXPECT_EQ(cu->user_release(restored), kInvalidHandle);
    EXPECT_EQ(cu->user_addref(nullptr), kInvalidArg);
    // The field slot answers success for a null user with a null output, while user_addref refuses
    // null.
    EXPECT_EQ(cu->user_get_field(nullptr, 0, nullptr), 0u);

    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);
    // Releasing null counts as success, so a caller can release a user it never obtained.
    EXPECT_EQ(qvsdk_sdkmanager_user_release(nullptr), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
    EXPECT_EQ(cu->free(cu), 0u);
}

TEST_F(Users, DeserializeRules) {
    sdkmgr_user* user = nullptr;
    // The refused second argument is 33 characters long, one more than 32, while the eight
    // characters on the next line are accepted.
    EXPECT_EQ(qvsdk_sdkmanager_user_deserialize("user-id", "0123456789abcdef0123456789abcdef0", &user), kInvalidArg);
    ASSERT_EQ(qvsdk_sdkmanager_user_deserialize("user-id", "89abcdef", &user), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);

    const std::string lower = with_older_key("user old-id 1234abcd");
    ASSERT_EQ(qvsdk_sdkmanager_user_deserialize(lower.c_str(), nullptr, &user), 0u);  // older key, any case
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);
    // This text opens with the older key just like the one before it, but its first word is not
    // user in any case. The refusal therefore comes from the content and not from the envelope.
    const std::string other = with_older_key("CLIENT x y");
    EXPECT_EQ(qvsdk_sdkmanager_user_deserialize(other.c_str(), nullptr, &user), kInvalidArg);
    // The code tells the stages apart: this input gets the dataencode error, while an opened text
    // with the wrong content or an empty input gets kInvalidArg.
    EXPECT_EQ(qvsdk_sdkmanager_user_deserialize("bm90IGFuIGVudmVsb3Bl", nullptr, &user), QVSDK_ERR_DATAENCODE);
    EXPECT_EQ(qvsdk_sdkmanager_user_deserialize("", nullptr, &user), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_user_deserialize("x", nullptr, nullptr), kInvalidArg);
}

TEST_F(Users, ArgumentsAndRecords) {
    sdkmgr_client* client = make_client();
    sdkmgr_user* user = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_user_register_new(nullptr, 0, &user), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_user_register_new(client, 0, nullptr), kInvalidArg);
    // Only the second of the two calls above names this client, so the record read here comes from
    // the null output and not from the null client.
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(client)->code, kInvalidArg);  // recorded on the client
    // The casts pass a live handle of another type, which has to be refused by its type and not
    // used as a client.
    EXPECT_EQ(qvsdk_sdkmanager_user_register_new(reinterpret_cast<sdkmgr_client*>(const_cast<sdkmgr_handle_block*>(handle_)), 0,
                                                 &user),
              kWrongHandle);
    ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client, 0, &user), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_user_serialize(user, nullptr), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(user)->code, kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_user_serialize(nullptr, nullptr), kInvalidArg);
    // A client passed as a user is refused and left alone, so it can still be released as a client
    // at the end.
    EXPECT_EQ(qvsdk_sdkmanager_user_release(reinterpret_cast<sdkmgr_user*>(client)), kWrongHandle);
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
}

TEST_F(Users, TheProvidersDetailSurvivesTheExportsRecord) {
    sdkmgr_client* client = make_client();
    // The code expected below differs only in its second byte: 0x16 for the query package becomes
    // 0x80 when the export maps it, and the low part 0x0166 stays.
    fake_provider<1>::register_answer = 0x90160166u;  // invalid user id, in the query package
    fake_provider<1>::register_detail = "Invalid user ID";
    sdkmgr_user* user = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_user_register_new(client, 0, &user), 0x90800166u);
    // register_answer is static, so it is set back right after the call; otherwise later
    // registrations through this provider would fail too.
    fake_provider<1>::register_answer = 0;
    const sdkmgr_error_record* record = qvsdk_sdkmanager_error_extended_info(client);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->code, 0x90800166u);
    // The mapped code and the provider's own text stand in one record, so recording the code must
    // not wipe the text.
    EXPECT_STREQ(record->extended_text, "Invalid user ID");
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
}

TEST_F(Users, AUserStaysWithItsClientsProvider) {
    sdkmgr_client* client = make_client();  // made by provider 1
    // Provider 2 is registered after the client was made, so the user would land there if
    // registration took the latest provider and not the client's.
    fake_provider<2>::register_it();
    sdkmgr_user* user = nullptr;
    // The counter is static and can already hold registrations from other tests, so only the
    // difference is checked.
    const int before = fake_provider<1>::registered_users;
    ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client, 0, &user), 0u);
    EXPECT_EQ(fake_provider<1>::registered_users, before + 1);
    EXPECT_EQ(fake_provider<2>::registered_users, 0);
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);  // released by provider 1 (checked by the fake)
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
    EXPECT_EQ(fake_provider<2>::live_users, 0);
}

TEST_F(Users, OutOfMemoryAtEveryStep) {
    sdkmgr_client* client = make_client();
    sdkmgr_user* user = nullptr;
    // successes is the number of allocations allowed before one fails: 0 fails the first, 1 the
    // second, and so on. The loop ends with the first round in which registration gets through.
    for (int32_t successes = 0;; ++successes) {
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = qvsdk_sdkmanager_user_register_new(client, 0, &user);
        // Switched off before the result is looked at, so the forced failure covers the
        // registration call alone.
        qvsl_memory_fail_after(-1);
        if (code == 0) break;
        EXPECT_EQ(code, kNoMemory) << successes;
        // If the failure comes after the provider has made its user, the library has to give that
        // user back, or this count stays above 0.
        EXPECT_EQ(fake_provider<1>::live_users, 0) << successes;
        // The for loop has no bound of its own, so this ends the test if registration never
        // succeeds.
        ASSERT_LT(successes, 100);
    }
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
}

TEST_F(Users, SerializationInterface) {
    void* table = nullptr;
    ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_SERIALIZATION, &table), 0u);
    auto* s = static_cast<sdkmgr_serialization_interface*>(table);
    // Zero bytes at the start and in the middle show that encode goes by the given size and does
    // not stop at a null. The values above 0x7F have to survive as well.
    const unsigned char bytes[] = {0, 1, 2, 0xFF, 'x', 0, 0x80};
    char* text = nullptr;
    ASSERT_EQ(s->encode(bytes, sizeof bytes, &text), 0u);
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(s->decode(text, &data, &size), 0u);
    ASSERT_EQ(size, sizeof bytes);
    EXPECT_EQ(std::memcmp(data, bytes, sizeof bytes), 0);
    EXPECT_EQ(s->free_data(data), 0u);
    EXPECT_EQ(s->free_data(nullptr), 0u);

    // Written with the current key only: the older key does not open it.
    uint8_t* envelope = nullptr;
    uint32_t envelope_size = 0;
    // Takes off the base64 layer alone, so the envelope can be given to the lower decoder with a
    // chosen key. text is still needed here and is freed only afterwards.
    ASSERT_EQ(qvsl_base64_decode_standard(text, static_cast<uint32_t>(std::strlen(text)), &envelope, &envelope_size, 0),
              0u);
    constexpr char kOlder[] = QVSDK_SERIALIZATION_KEY_OLDER;
    void* opened = nullptr;
    uint32_t opened_size = 0;
    EXPECT_NE(qvsl_dataencode_decode(envelope, envelope_size, &opened, &opened_size, kOlder, sizeof kOlder - 1), 0u);
    qvsl_base64_free(envelope);
    EXPECT_EQ(qvsl_memory_free(text), 0u);

    const std::string older = with_older_key("older text");
    // decode accepts both keys although encode writes with one. with_older_key encoded the
    // terminating null too, which is why data can be compared as a C string.
    ASSERT_EQ(s->decode(older.c_str(), &data, &size), 0u);
    EXPECT_STREQ(static_cast<const char*>(data), "older text");
    EXPECT_EQ(s->free_data(data), 0u);

    EXPECT_EQ(s->encode(nullptr, 1, &text), kInvalidArg);
    EXPECT_EQ(s->encode(bytes, 0, &text), kInvalidArg);
    EXPECT_EQ(s->decode("", &data, &size), kInvalidArg);
    EXPECT_EQ(s->decode("AAAA", nullptr, &size), kInvalidArg);
    // Only a failure is asked for here, not a particular code, unlike in the argument checks
    // above.
    EXPECT_NE(s->decode("AAAAAAAAAAAAAAAAAAAA", &data, &size), 0u);
    EXPECT_EQ(s->free(s), 0u);
}
