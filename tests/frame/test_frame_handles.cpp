// The handle registry, error records and the mapping into package 0x80.
#include <vector>

#include "error_capture.h"
#include "frame_fixture.h"

using namespace frame_test;

namespace {

struct object {
    uint32_t magic;
    uint32_t payload;
};

using Handles = Frame;

}  // namespace

TEST_F(Handles, OwnedAndSharedRegistrations) {
    object client{QVSDK_MAGIC_CLIENT, 0};
    object list{QVSDK_MAGIC_LIST, 0};
    ASSERT_EQ(_sdkmgr_handle_add(&client, 1), 0u);
    EXPECT_EQ(_sdkmgr_handle_add(&client, 1), kIncorrectUsage);  // an owned handle once
    EXPECT_EQ(_sdkmgr_handle_validate(&client, QVSDK_MAGIC_CLIENT), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(&client, 0), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(&client, QVSDK_MAGIC_USER), kWrongHandle);
    EXPECT_EQ(_sdkmgr_handle_release(&client), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(&client, 0), kInvalidHandle);  // kept one entry, now gone

    // Three shared references need three releases.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(_sdkmgr_handle_add(&list, 0), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(_sdkmgr_handle_validate(&list, QVSDK_MAGIC_LIST), 0u) << i;
        EXPECT_EQ(_sdkmgr_handle_release(&list), 0u);
    }
    EXPECT_EQ(_sdkmgr_handle_validate(&list, 0), kInvalidHandle);
    EXPECT_EQ(_sdkmgr_handle_release(&list), kContainerNotFound);

    for (auto code : {_sdkmgr_handle_add(nullptr, 1), _sdkmgr_handle_release(nullptr),
                      _sdkmgr_handle_validate(nullptr, 0)})
        EXPECT_EQ(code, kInvalidArg);
}

TEST_F(Handles, TypedValidationOfTheLibrarysObjectsReadsNoObject) {
    // The library's own objects have their magic read when they are
    // registered; a sibling module's handle is read at each validation.
    object own{QVSDK_MAGIC_CLIENT, 0}, sibling{QVSDK_MAGIC_CLIENT, 0};
    ASSERT_EQ(_sdkmgr_handle_add_kind(&own, 1, SDKMGR_HANDLE_OBJECT), 0u);
    ASSERT_EQ(_sdkmgr_handle_add(&sibling, 1), 0u);
    own.magic = sibling.magic = QVSDK_MAGIC_USER;
    EXPECT_EQ(_sdkmgr_handle_validate(&own, QVSDK_MAGIC_CLIENT), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(&own, QVSDK_MAGIC_USER), kWrongHandle);
    EXPECT_EQ(_sdkmgr_handle_validate(&sibling, QVSDK_MAGIC_USER), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(&sibling, QVSDK_MAGIC_CLIENT), kWrongHandle);
    EXPECT_EQ(_sdkmgr_handle_release(&own), 0u);
    EXPECT_EQ(_sdkmgr_handle_release(&sibling), 0u);
}

TEST_F(Handles, ManyHandlesStayFindableAcrossGrowthAndRemoval) {
    // Enough to grow every shard several times.
    constexpr size_t kCount = 20000;
    std::vector<object> objects(kCount, object{QVSDK_MAGIC_MDO, 0});
    for (auto& o : objects) ASSERT_EQ(_sdkmgr_handle_add_kind(&o, 1, SDKMGR_HANDLE_OBJECT), 0u);
    for (size_t i = 0; i < kCount; i += 2) ASSERT_EQ(_sdkmgr_handle_release(&objects[i]), 0u);
    for (size_t i = 0; i < kCount; ++i) {
        const qvsl_error_code expected = i % 2 == 0 ? kInvalidHandle : 0u;
        ASSERT_EQ(_sdkmgr_handle_validate(&objects[i], QVSDK_MAGIC_MDO), expected) << i;
    }
    for (size_t i = 1; i < kCount; i += 2) ASSERT_EQ(_sdkmgr_handle_release(&objects[i]), 0u);
}

TEST_F(Handles, StringsAreKnownByKind) {
    // A text of one byte: reading a magic from it would overrun it.
    char* text = qvsl_string_dup("");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(_sdkmgr_handle_add_string(text), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(text, 0), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(text, QVSDK_MAGIC_CLIENT), kWrongHandle);

    // string_free frees strings only: not the SDK handle, not a client.
    sdkmgr_client* client = make_client();
    EXPECT_EQ(qvsdk_sdkmanager_string_free(reinterpret_cast<const char*>(handle_)), kWrongHandle);
    EXPECT_EQ(qvsdk_sdkmanager_string_free(reinterpret_cast<const char*>(client)), kWrongHandle);
    EXPECT_EQ(_sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(handle_, QVSDK_MAGIC_SDKMGR), 0u);

    EXPECT_EQ(qvsdk_sdkmanager_string_free(text), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_string_free(text), kInvalidHandle);  // already freed: never read again
    EXPECT_EQ(qvsdk_sdkmanager_string_free(nullptr), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
}

TEST_F(Handles, ErrorRecordsPerHandle) {
    object a{QVSDK_MAGIC_CLIENT, 0}, b{QVSDK_MAGIC_CLIENT, 0};
    ASSERT_EQ(_sdkmgr_handle_add(&a, 1), 0u);
    ASSERT_EQ(_sdkmgr_handle_add(&b, 1), 0u);
    qvsl_error_code code = 0;
    const char* text = nullptr;
    EXPECT_EQ(_sdkmgr_error_get(&a, &code, &text), kNotFound);  // no record anywhere yet

    ASSERT_EQ(_sdkmgr_error_set(&a, kInvalidArg, "bad %s %d", "key", 7), 0u);
    EXPECT_EQ(_sdkmgr_error_get(&b, &code, &text), kContainerNotFound);  // records exist, none for b
    ASSERT_EQ(_sdkmgr_error_get(&a, &code, &text), 0u);
    EXPECT_EQ(code, kInvalidArg);
    EXPECT_STREQ(text, "bad key 7");

    // The same code with an empty detail keeps the detail; NULL drops it.
    ASSERT_EQ(_sdkmgr_error_set(&a, kInvalidArg, ""), 0u);
    const sdkmgr_error_record* record = qvsdk_sdkmanager_error_extended_info(&a);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->code, kInvalidArg);
    EXPECT_STREQ(record->code_text, qvsdk_sdkmanager_error_string(kInvalidArg));
    EXPECT_STREQ(record->extended_text, "bad key 7");
    ASSERT_EQ(_sdkmgr_error_set(&a, kNoMemory, nullptr), 0u);
    record = qvsdk_sdkmanager_error_extended_info(&a);
    EXPECT_EQ(record->code, kNoMemory);
    EXPECT_EQ(record->extended_text, nullptr);

    // No record: the no-error record.
    record = qvsdk_sdkmanager_error_extended_info(&b);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->code, 0u);
    EXPECT_STREQ(record->extended_text, "No error set for this handle");

    // A success clears; a release clears too.
    ASSERT_EQ(_sdkmgr_error_set(&a, 0, nullptr), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(&a)->code, 0u);
    ASSERT_EQ(_sdkmgr_error_set(&b, kNoMemory, nullptr), 0u);
    EXPECT_EQ(_sdkmgr_handle_release(&b), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(&b), nullptr);  // not registered
    ASSERT_EQ(_sdkmgr_handle_add(&b, 1), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(&b)->code, 0u);

    // Unregistered handles keep no records.
    object stranger{QVSDK_MAGIC_CLIENT, 0};
    EXPECT_EQ(_sdkmgr_error_set(&stranger, kNoMemory, nullptr), kInvalidHandle);
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(nullptr), nullptr);
    EXPECT_EQ(_sdkmgr_error_get(&a, nullptr, &text), kInvalidArg);
    EXPECT_EQ(_sdkmgr_handle_release(&a), 0u);
    EXPECT_EQ(_sdkmgr_handle_release(&b), 0u);
}

TEST_F(Handles, OutOfMemoryLeavesNoRecord) {
    object a{QVSDK_MAGIC_CLIENT, 0};
    ASSERT_EQ(_sdkmgr_handle_add(&a, 1), 0u);
    // Each allocation of a first record in turn.
    for (int32_t successes = 0;; ++successes) {
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = _sdkmgr_error_set(&a, kInvalidArg, "detail");
        qvsl_memory_fail_after(-1);
        if (code == 0) break;
        EXPECT_EQ(code, kNoMemory) << successes;
        EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(&a)->code, 0u) << successes;
        ASSERT_LT(successes, 10);
    }
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(&a)->code, kInvalidArg);
    EXPECT_EQ(_sdkmgr_handle_release(&a), 0u);
}

TEST(ErrorMap, EveryRow) {
    struct row {
        qvsl_error_code in, out;
    };
    constexpr row rows[] = {
        {0, 0},
        {0x90800321u, 0x90800321u},  // package 0x80 stays
        {0x10800003u, 0x10800003u},
        {0x90050002u, 0x90800002u},  // out of memory, any package
        {0x10160003u, 0x10800003u},  // not found keeps its error bit
        {0x90140003u, 0x90800003u},
        {0x901702D3u, 0x908002D3u},  // locale not loaded
        {0x90160089u, 0x90800162u}, {0x901600C1u, 0x90800162u}, {0x90160120u, 0x90800162u},
        {0x90160121u, 0x90800162u}, {0x90160162u, 0x90800162u},
        {0x90160165u, 0x90800165u}, {0x90160166u, 0x90800166u}, {0x90160167u, 0x90800167u},
        {0x90160084u, 0x90800401u},  // any other query code
        {0x90040084u, 0x90800400u}, {0x90140084u, 0x90800400u},
        {0x90070009u, 0x90800404u},
        {0x900C0009u, 0x90800162u},
        {0x900E0005u, 0x90800405u},
        {0x90100009u, 0x90800403u},
        {0x90150084u, 0x90800402u},
        {0x00000007u, 0x90800007u},  // the bare answers of the life cycle
        {0x0000000Au, 0x9080000Au},
        {0x100D0361u, 0x90800361u},  // other warnings become errors
        {0x90010001u, 0x90800001u},
    };
    for (const row& r : rows) EXPECT_EQ(_sdkmgr_error_map(r.in), r.out) << std::hex << r.in;
}

TEST(ErrorExports, BeforeInitialize) {
    EXPECT_EQ(qvsdk_sdkmanager_error_string(kInvalidArg), nullptr);
    int anything = 0;
    EXPECT_EQ(qvsdk_sdkmanager_error_extended_info(&anything), nullptr);
}

TEST_F(Handles, LeakReportCountsByKind) {
    temp_folder folder;
    const std::string log = folder.file("leak.log");
    // A second reference keeps the library up while the report is read.
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(log.c_str(), QVSDK_LOG_PACKAGE_SDKMGR, QVSDK_LOG_LEVEL_ERROR, 0, 0, 0),
              0u);
    sdkmgr_client* client = make_client();
    ASSERT_NE(client, nullptr);
    char* strings[4];
    for (char*& s : strings) {
        s = qvsl_string_dup("x");
        ASSERT_EQ(_sdkmgr_handle_add_string(s), 0u);
    }
    ASSERT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    EXPECT_EQ(fake_provider<1>::live_clients, 1);  // leaked with its context
    const std::string text = read_file(log);
    EXPECT_NE(text.find("LEAK REPORT: 5 handles not properly released before shutdown"), std::string::npos) << text;
    EXPECT_NE(text.find("     LEAKED: 1 Client handle(s)"), std::string::npos);
    EXPECT_NE(text.find("     LEAKED: 4 other handle(s) - (possibly strings, see qvsdk_sdkmanager_string_free())"),
              std::string::npos);
    EXPECT_EQ(text.find("SDKManager handle"), std::string::npos);  // the SDK handle is shared
    for (char* s : strings) qvsl_string_free(s);
    _sdkmgr_client_destroy(client);  // what the leak left behind
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);  // for TearDown's shutdown
    fake_provider<1>::register_it();
}
