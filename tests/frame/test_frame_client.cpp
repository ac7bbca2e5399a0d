// Clients, their options, the global options and the client side of
// _qvsdk_clientuser_interface.
#include "frame_fixture.h"
#include "sdkmgr_client.h"
#include "sdkmgr_impl_qvsp_provider.h"

using namespace frame_test;

namespace {

using Clients = Frame;

// Looks into the fake provider's own client context instead of asking the library, so it shows
// what really reached the provider. A missing key gives "<unset>", which can't be mistaken for an
// empty value. The cast holds only for clients made by fake_provider<1>.
std::string provider_option(sdkmgr_client* client, const char* key) {
    auto* context = static_cast<fake_provider<1>::client_context*>(_sdkmgr_client_provider_context(client));
    auto it = context->options.find(key);
    return it == context->options.end() ? "<unset>" : it->second;
}

}  // namespace

TEST_F(Clients, IdTagRules) {
    struct tag_case {
        const char* tag;
        bool good;
    };
    // Spaces around a tag are accepted but a space inside it is not, and digits may be of either
    // case. "0x89abcdef" fails because x is no hex digit, just as the g in "12g4" does.
    const tag_case cases[] = {
        {"0123456789abcdef0123456789ABCDEF", true},   // 32 digits
        {"0123456789abcdef0123456789ABCDEF0", false},  // 33
        {" 89abcdef ", true},
        {"89ab cdef", false},
        {"0x89abcdef", false},
        {"", false},
        {"  ", false},
        {nullptr, false},
        {"12g4", false},
    };
    for (const tag_case& c : cases) {
        sdkmgr_client* client = nullptr;
        const qvsl_error_code code = qvsdk_sdkmanager_client_create("id", c.tag, "1.0", &client);
        EXPECT_EQ(code, c.good ? 0u : kInvalidArg) << (c.tag ? c.tag : "NULL");
        // Only a successful create hands out a client, so only then is there one to release.
        if (code == 0) {
            EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
        }
    }
    // Each call below has one bad argument and is otherwise valid, so the refusal can only come
    // from that argument. The tag "0a" is good in all of them.
    sdkmgr_client* client = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_client_create("", "0a", "1.0", &client), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_client_create("id", "0a", nullptr, &client), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_client_create("id", "0a", "1.0", nullptr), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_client_create("\xFF", "0a", "1.0", &client), kInvalidArg);  // not UTF-8
}

TEST_F(Clients, OptionsOnTheClientAndGlobally) {
    // A null client addresses the global options. This one is set before the client is made and
    // the next one after it, because a client takes its copy of the global options at creation.
    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(nullptr, QVSDK_OPTION_CHUNK_SIZE, "4096"), 0u);
    sdkmgr_client* client = make_client();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(nullptr, QVSDK_OPTION_MAX_RETRIES, "3"), 0u);
    EXPECT_EQ(provider_option(client, QVSDK_OPTION_CHUNK_SIZE), "4096");  // set before: copied
    EXPECT_EQ(provider_option(client, QVSDK_OPTION_MAX_RETRIES), "<unset>");  // set after: not seen

    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client, QVSDK_OPTION_CHUNK_SIZE, "512"), 0u);
    const char* value = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_client_option_get(client, QVSDK_OPTION_CHUNK_SIZE, &value), 0u);
    EXPECT_STREQ(value, "512");  // read back from the provider
    // The client's 512 must not have changed the global 4096: after creation the two values are
    // independent.
    ASSERT_EQ(qvsdk_sdkmanager_client_option_get(nullptr, QVSDK_OPTION_CHUNK_SIZE, &value), 0u);
    EXPECT_STREQ(value, "4096");
    // Global options exist here but this key is not among them, hence kContainerNotFound. Before
    // any global option is set the answer is kNotFound instead, as NoGlobalOptionsYet checks.
    EXPECT_EQ(qvsdk_sdkmanager_client_option_get(nullptr, QVSDK_OPTION_PROXY_HOST, &value), kContainerNotFound);
    EXPECT_EQ(qvsdk_sdkmanager_client_option_get(client, QVSDK_OPTION_CHUNK_SIZE, nullptr), kInvalidArg);

    // An unknown key is refused and recorded; the next success clears it.
    EXPECT_EQ(qvsdk_sdkmanager_client_option_set(client, "qvsdk_crypt_type", "qvsdk_crypt_4v1"), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(client)->code, kInvalidArg);
    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client, QVSDK_OPTION_MAX_REDIRECTS, "2"), 0u);
    EXPECT_STREQ(qvsdk_sdkmanager_error_extended_info(client)->extended_text, "No error set for this handle");
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
}

// Runs without the fixture and does its own initialize and shutdown, so that no provider is
// registered and no global option has been set when the first read happens.
TEST(ClientsGlobal, NoGlobalOptionsYet) {
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    const char* value = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_client_option_get(nullptr, QVSDK_OPTION_CHUNK_SIZE, &value), kNotFound);
    // With no sibling's provider the built-in one makes the client.
    sdkmgr_client* client = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_client_create("id", "0a", "1.0", &client), 0u);
    // Comparing the function's address tells which provider was chosen, since the client keeps a
    // pointer to its provider's table.
    EXPECT_EQ(client->provider->client_create, &_sdkmgr_lookup_qvsp_client_create);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
}

TEST_F(Clients, ReleaseChecksTheHandle) {
    EXPECT_EQ(qvsdk_sdkmanager_client_release(nullptr), 0u);
    // This object holds nothing but a magic. It is registered, so the calls below must refuse it
    // by type, before they use any field that a real client would have.
    struct {
        uint32_t magic = QVSDK_MAGIC_MDO;
    } mdo;
    ASSERT_EQ(_sdkmgr_handle_add(&mdo, 1), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(reinterpret_cast<sdkmgr_client*>(&mdo)), kWrongHandle);
    EXPECT_EQ(qvsdk_sdkmanager_client_option_set(reinterpret_cast<sdkmgr_client*>(&mdo), QVSDK_OPTION_CHUNK_SIZE, "1"),
              kWrongHandle);
    EXPECT_EQ(_sdkmgr_handle_release(&mdo), 0u);
    // Never registered, so the answer is kInvalidHandle. The registered object of another type
    // above gives kWrongHandle.
    int stranger = 0;
    EXPECT_EQ(qvsdk_sdkmanager_client_release(reinterpret_cast<sdkmgr_client*>(&stranger)), kInvalidHandle);
}

TEST_F(Clients, ProviderFailureAndOutOfMemoryLeaveNothing) {
    // The provider's code comes back moved into package 0x80 with its low digits kept: 0x90160165
    // becomes 0x90800165.
    fake_provider<1>::create_answer = 0x90160165u;  // the service's invalid client id
    sdkmgr_client* client = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_client_create("id", "0a", "1.0", &client), 0x90800165u);
    // The answer is shared static state. Left at the failure code, it would keep the loop below
    // from ever reaching a successful create.
    fake_provider<1>::create_answer = 0;
    // With a global option present, creating a client also has to copy it, so the loop covers a
    // failure during that copy too.
    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(nullptr, QVSDK_OPTION_CHUNK_SIZE, "1"), 0u);
    // Lets 0 allocations succeed, then 1, then 2, and so on, so that each allocation made by the
    // create call fails once. The loop ends at the first count that is enough for the whole call.
    for (int32_t successes = 0;; ++successes) {
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = qvsdk_sdkmanager_client_create("id", "0a", "1.0", &client);
        // Turned off before the checks, so that only the create call runs with failing
        // allocations.
        qvsl_memory_fail_after(-1);
        if (code == 0) break;
        EXPECT_EQ(code, kNoMemory) << successes;
        // A client context that the provider had already made must be released again when a later
        // allocation fails.
        EXPECT_EQ(fake_provider<1>::live_clients, 0) << successes;
        // Bounds the loop in case the create call never succeeds.
        ASSERT_LT(successes, 100);
    }
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
}

TEST_F(Clients, ClientUserInterface) {
    void* table = nullptr;
    ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_CLIENTUSER, &table), 0u);
    auto* cu = static_cast<sdkmgr_clientuser_interface*>(table);
    sdkmgr_client* client = make_client("the-client");
    // Brings the count to two. The public release below drops one and the table's client_release
    // drops the last, which shows that both work on the same count.
    ASSERT_EQ(cu->client_addref(client), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);  // one reference left
    const char *id = nullptr, *tag = nullptr, *version = nullptr;
    ASSERT_EQ(cu->client_get_info(client, &id, &tag, &version), 0u);
    EXPECT_STREQ(id, "the-client");
    EXPECT_STREQ(tag, "0123456789abcdef");
    EXPECT_STREQ(version, "1.0");
    // The tag pointer is required even when the caller wants only the other two, while a null
    // client in the next call is accepted.
    EXPECT_EQ(cu->client_get_info(client, &id, nullptr, &version), kInvalidArg);
    EXPECT_EQ(cu->client_get_info(nullptr, &id, &tag, &version), 0u);
    EXPECT_EQ(cu->client_addref(nullptr), kInvalidArg);
    EXPECT_EQ(cu->client_release(nullptr), 0u);
    // The handle is registered, but as a client, so the user function must reject it by its magic.
    EXPECT_EQ(cu->user_addref(reinterpret_cast<sdkmgr_user*>(client)), kWrongHandle);
    EXPECT_EQ(cu->client_release(client), 0u);
    EXPECT_EQ(cu->client_release(client), kInvalidHandle);  // gone
    EXPECT_EQ(cu->free(cu), 0u);
}
