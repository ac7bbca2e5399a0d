// The lookup interface over fake lookup providers: its checks, what reaches
// the provider, the status records on their way to the caller, the result
// objects made of answers, and which provider a lookup keeps.
#include "lookup_fixture.h"

namespace {

using namespace lookup_test;

constexpr qvsl_error_code kProtocolTimeout = 0x90160084u;  // a provider's own code, passed on unmapped
// The size word in a record's head tells its form: 8 bytes for the short one, 16 with progress,
// and 20 or 32 with an error, depending on the pointer width.
constexpr uint32_t kShortSize = sizeof(sdkmgr_status_record);
constexpr uint32_t kProgressSize = sizeof(sdkmgr_status_progress);
constexpr uint32_t kErrorSize = sizeof(sdkmgr_status_error);

TEST_F(Lookups, InterfaceIsHandedOutByName) {
    void* table = nullptr;
    // The table comes by two routes, by name through the handle and from the export directly. Each
    // call hands out a table of its own, which the caller gives back with free.
    ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_LOOKUP, &table), 0u);
    void* second = nullptr;
    ASSERT_EQ(_sdkmgr_lookup_interface_get(&second), 0u);
    ASSERT_NE(table, second);
    auto* lookups = static_cast<sdkmgr_lookup_interface*>(table);
    EXPECT_EQ(lookups->free(second), 0u);  // the other copy stays usable

    // From here the calls go through the table's members instead of the exports, so a member wired
    // to the wrong function shows up in the recorded calls at the end.
    sdkmgr_lookup* lookup = nullptr;
    ASSERT_EQ(lookups->create(client_, user_, nullptr, nullptr, &lookup), 0u);
    EXPECT_EQ(lookups->add_request(lookup, "qvsdk_lookup_type_album_toc", "1", "mgr", 0), 0u);
    EXPECT_EQ(lookups->set_data(lookup, "1", "qvsdk_lookup_data_toc", "150 300", 1), 0u);
    EXPECT_EQ(lookups->set_option(lookup, "1", "qvsdk_lookup_option_nocache", "yes"), 0u);
    EXPECT_EQ(lookups->add_mdo(lookup, "1", "ALBUM", nullptr, 7), 0u);
    EXPECT_EQ(lookups->execute(lookup), 0u);
    sdkmgr_mdo* mdo = nullptr;
    EXPECT_EQ(lookups->get_response(lookup, "1", &mdo), 0u);
    fake_mdo_release(mdo);
    EXPECT_EQ(lookups->release(lookup), 0u);
    EXPECT_EQ(lookups->free(table), 0u);
    // The provider's log has each call's arguments in the order given, with a null id written as
    // "(null)". Creating the lookup leaves no entry.
    EXPECT_EQ(lookup_slots<1>::calls,
              (std::vector<std::string>{"add_request qvsdk_lookup_type_album_toc 1 mgr 0",
                                        "set_data 1 qvsdk_lookup_data_toc 150 300 1",
                                        "set_option 1 qvsdk_lookup_option_nocache yes", "add_mdo 1 ALBUM (null) 7",
                                        "execute", "get_response 1", "release"}));

    EXPECT_EQ(_sdkmgr_lookup_interface_get(nullptr), kInvalidArg);
    // The lookup interface can be fetched but not replaced through set_interface, unlike the
    // provider interface, which that call accepts.
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_LOOKUP, &table), kUnsupported);
}

// Three refusals are kept apart: a null argument gives kInvalidArg, a live handle of another kind
// kWrongHandle, and something that is no live handle kInvalidHandle.
TEST_F(Lookups, CreateChecksItsArgumentsAndLeavesNothingWhenItFails) {
    sdkmgr_lookup* lookup = nullptr;
    EXPECT_EQ(_sdkmgr_lookup_create(client_, user_, nullptr, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lookup_create(nullptr, user_, nullptr, nullptr, &lookup), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lookup_create(reinterpret_cast<sdkmgr_client*>(user_), user_, nullptr, nullptr, &lookup),
              kWrongHandle);
    // A plain local word with the client magic in it. The magic matches, so the refusal shows that
    // a matching magic alone does not make a handle valid.
    uint32_t stranger = QVSDK_MAGIC_CLIENT;
    EXPECT_EQ(_sdkmgr_lookup_create(reinterpret_cast<sdkmgr_client*>(&stranger), user_, nullptr, nullptr, &lookup),
              kInvalidHandle);
    EXPECT_EQ(_sdkmgr_lookup_create(client_, nullptr, nullptr, nullptr, &lookup), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lookup_create(client_, reinterpret_cast<sdkmgr_user*>(client_), nullptr, nullptr, &lookup),
              kWrongHandle);
    lookup_slots<1>::create_answer = kProtocolTimeout;
    EXPECT_EQ(_sdkmgr_lookup_create(client_, user_, nullptr, nullptr, &lookup), kProtocolTimeout);
    // No create so far has succeeded, so this null also shows that none of the refused calls wrote
    // the out pointer.
    EXPECT_EQ(lookup, nullptr);
    EXPECT_EQ(lookup_slots<1>::live, 0);
    // The failed create took no reference: the client goes with its last release.
    sdkmgr_client* other = make_client("other");
    lookup_slots<1>::create_answer = 0;
    sdkmgr_user* user = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_register_new(other, 0, &user), 0u);
    // Client and user are both valid this time, so create gets past its argument checks and fails
    // only at the provider, after which it must hold on to neither.
    lookup_slots<1>::create_answer = kProtocolTimeout;
    EXPECT_EQ(_sdkmgr_lookup_create(other, user, nullptr, nullptr, &lookup), kProtocolTimeout);
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(other), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(other, 0), kInvalidHandle);
}

TEST_F(Lookups, ForwardersCheckTheLookupAndPassAnswersUnmapped) {
    sdkmgr_lookup* lookup = create();
    lookup_slots<1>::answer = kProtocolTimeout;
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup, "t", "i", "l", 1), kProtocolTimeout);
    // Only the lookup handle is checked before forwarding. The null id and null value go through
    // to the provider, which is why this call counts among the five below.
    EXPECT_EQ(_sdkmgr_lookup_set_data(lookup, nullptr, "k", nullptr, 0), kProtocolTimeout);
    EXPECT_EQ(_sdkmgr_lookup_set_option(lookup, "i", "k", "v"), kProtocolTimeout);
    EXPECT_EQ(_sdkmgr_lookup_add_mdo(lookup, "i", "TRACK", nullptr, 0), kProtocolTimeout);
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup), kProtocolTimeout);
    EXPECT_EQ(lookup_slots<1>::calls.size(), 5u);

    auto* client_as_lookup = reinterpret_cast<sdkmgr_lookup*>(client_);
    // Null and a live client handle are the two bad lookups: the first is an invalid argument, the
    // second a handle of the wrong kind.
    for (sdkmgr_lookup* bad : {static_cast<sdkmgr_lookup*>(nullptr), client_as_lookup}) {
        const qvsl_error_code expected = bad == nullptr ? kInvalidArg : kWrongHandle;
        EXPECT_EQ(_sdkmgr_lookup_add_request(bad, "t", "i", "l", 0), expected);
        EXPECT_EQ(_sdkmgr_lookup_set_data(bad, "i", "k", "v", 1), expected);
        EXPECT_EQ(_sdkmgr_lookup_add_mdo(bad, "i", "ALBUM", nullptr, 0), expected);
        EXPECT_EQ(_sdkmgr_lookup_set_option(bad, "i", "k", "v"), expected);
        EXPECT_EQ(_sdkmgr_lookup_execute(bad), expected);
        sdkmgr_mdo* mdo = nullptr;
        EXPECT_EQ(_sdkmgr_lookup_get_response(bad, "i", &mdo), expected);
        // Release is the exception for null: it succeeds and does nothing, so callers can release
        // without a check. A handle of another kind is still refused.
        EXPECT_EQ(_sdkmgr_lookup_release(bad), bad == nullptr ? 0u : kWrongHandle);
    }
    // Fourteen refused calls, seven for each bad handle, leave the count at the five made before
    // the loop.
    EXPECT_EQ(lookup_slots<1>::calls.size(), 5u);  // none reached the provider
    lookup_slots<1>::answer = 0;
    EXPECT_EQ(_sdkmgr_lookup_release(lookup), 0u);
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup), kInvalidHandle);  // gone
}

TEST_F(Lookups, StatusRecordsReachTheCallbackAndItsAbortComesBack) {
    sdkmgr_lookup* lookup = create();
    EXPECT_EQ(_sdkmgr_lookup_add_request(lookup, "t", "1", "l", 0), 0u);
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup), 0u);
    // Set only after the first execute, so one run goes through to EXECUTED and the next is
    // stopped by the callback at SENDING.
    abort_on_ = QVSDK_STATUS_SENDING;
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup), kProtocolAborted);
    EXPECT_EQ(_sdkmgr_lookup_release(lookup), 0u);
    // In order: one record from create, one from add_request, two from the full run, two from the
    // aborted run, one from release. The aborted run has no EXECUTED; its error record carries the
    // same code that execute returned.
    const std::vector<seen_status> expected = {
        {kShortSize, QVSDK_STATUS_CONNECTION_CREATED, 0, 0, 0, "", ""},
        {kShortSize, QVSDK_STATUS_REQUEST_ADDED, 0, 0, 0, "", ""},
        {kProgressSize, QVSDK_STATUS_SENDING, 50, 100, 0, "", ""},
        {kShortSize, QVSDK_STATUS_EXECUTED, 0, 0, 0, "", ""},
        {kProgressSize, QVSDK_STATUS_SENDING, 50, 100, 0, "", ""},
        {kErrorSize, QVSDK_STATUS_ERROR, 0, 0, kProtocolAborted, "Request", ""},
        {kShortSize, QVSDK_STATUS_CONNECTION_DESTROYED, 0, 0, 0, "", ""},
    };
    EXPECT_EQ(seen_, expected);

    // Without a callback every abort answer is 0.
    lookup = create(nullptr);
    // abort_on_ still names SENDING here, so the success comes from the missing callback and not
    // from a changed setting.
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup), 0u);
    EXPECT_EQ(_sdkmgr_lookup_release(lookup), 0u);
}

TEST_F(Lookups, GetResponseMakesAResultObjectOrGivesTheAnswerBack) {
    sdkmgr_lookup* lookup = create();
    EXPECT_EQ(_sdkmgr_lookup_get_response(nullptr, "1", nullptr), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lookup_get_response(lookup, "1", nullptr), kInvalidArg);

    // A warning of the provider comes back as it is, and no object.
    auto* untouched = reinterpret_cast<sdkmgr_mdo*>(&seen_);
    sdkmgr_mdo* mdo = untouched;
    EXPECT_EQ(_sdkmgr_lookup_get_response(lookup, "none", &mdo), kNotFoundWarning);
    EXPECT_EQ(mdo, untouched);

    ASSERT_EQ(_sdkmgr_lookup_get_response(lookup, "1", &mdo), 0u);
    // The object carries the provider's data pointer together with the provider's table, because
    // that table is what later releases the data.
    const auto* made = reinterpret_cast<fake_mdo*>(mdo);
    EXPECT_EQ(*static_cast<int*>(made->data), 1);
    EXPECT_EQ(made->table, mdo_table());
    EXPECT_EQ(made->flags, 0u);
    // This object has to go before the counts below, which expect no provider data left alive.
    fake_mdo_release(mdo);

    // The object cannot be made: the provider's data goes back through its table.
    mdo_create_answer() = kNoMemory;
    mdo = untouched;
    EXPECT_EQ(_sdkmgr_lookup_get_response(lookup, "2", &mdo), kNoMemory);
    EXPECT_EQ(mdo, untouched);
    EXPECT_EQ(mdo_data_live(), 0);
    // With no function set to make result objects, the answer is kUnsupported. The count of 0 must
    // hold here too: no provider data may be left without an owner.
    _sdkmgr_lookup_mdo_create_set(nullptr);
    EXPECT_EQ(_sdkmgr_lookup_get_response(lookup, "3", &mdo), kUnsupported);
    EXPECT_EQ(mdo_data_live(), 0);
    EXPECT_EQ(_sdkmgr_lookup_release(lookup), 0u);
}

// A failing provider release is reported, yet the handle is gone afterwards, so the caller must
// not release it a second time.
TEST_F(Lookups, ReleaseGivesEverythingBackAndAnswersTheFirstFailure) {
    EXPECT_EQ(_sdkmgr_lookup_release(nullptr), 0u);
    sdkmgr_lookup* lookup = create();
    lookup_slots<1>::release_answer = kProtocolTimeout;
    EXPECT_EQ(_sdkmgr_lookup_release(lookup), kProtocolTimeout);
    EXPECT_EQ(lookup_slots<1>::live, 0);
    EXPECT_EQ(_sdkmgr_handle_validate(lookup, 0), kInvalidHandle);
}

// A lookup holds its client and user: the application may release them first.
TEST_F(Lookups, LookupOutlivesItsClientAndUser) {
    // The test uses a client and user of its own, so that it can drop the application's references
    // while the fixture's client_ and user_ stay as they are.
    sdkmgr_client* client = make_client("short-lived");
    sdkmgr_user* user = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client, 0, &user), 0u);
    sdkmgr_lookup* lookup = nullptr;
    ASSERT_EQ(_sdkmgr_lookup_create(client, user, nullptr, nullptr, &lookup), 0u);
    // The count is taken as a starting point instead of a fixed number, because the fixture's
    // client may be in it as well. It must stay level after both releases and drop by one when the
    // lookup goes.
    const int clients = fake_provider<1>::live_clients;
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
    EXPECT_EQ(fake_provider<1>::live_clients, clients);
    EXPECT_EQ(_sdkmgr_lookup_execute(lookup), 0u);  // the provider checks its contexts
    EXPECT_EQ(_sdkmgr_lookup_release(lookup), 0u);
    EXPECT_EQ(fake_provider<1>::live_clients, clients - 1);
    EXPECT_EQ(_sdkmgr_handle_validate(client, 0), kInvalidHandle);
}

TEST_F(Lookups, LookupKeepsItsClientsProviderWhateverTheSlotHoldsLater) {
    sdkmgr_lookup* first = create();
    // Provider 2 takes the slot while the fixture's client already belongs to provider 1. Only
    // clients made after this point get provider 2.
    lookup_slots<2>::register_it();
    EXPECT_EQ(_sdkmgr_lookup_execute(first), 0u);  // provider 1 checks it gets its own context
    sdkmgr_lookup* second = create();  // the client's provider, not the slot's
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(_sdkmgr_lookup_execute(second), 0u);
    // Null is refused by the register export but accepted by set_interface. The lookups made
    // earlier keep working after both.
    EXPECT_EQ(_sdkmgr_export_provider_register(QVSDK_INTERFACE_LOOKUP_PROVIDER, nullptr), kInvalidArg);
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_LOOKUP_PROVIDER, nullptr), 0u);
    EXPECT_EQ(_sdkmgr_lookup_execute(first), 0u);
    EXPECT_EQ(_sdkmgr_lookup_release(first), 0u);
    EXPECT_EQ(_sdkmgr_lookup_release(second), 0u);
    EXPECT_EQ(lookup_slots<2>::calls.size(), 0u);
    // Three executes and two releases, all at provider 1, although one lookup was created after
    // provider 2 had taken the slot.
    EXPECT_EQ(lookup_slots<1>::calls.size(), 5u);
}

TEST_F(Lookups, UserOfAnotherProviderIsRefused) {
    // Registering comes before make_client, since a client takes its provider when it is made.
    // This gives one client and user at each provider.
    lookup_slots<2>::register_it();
    sdkmgr_client* other = make_client("provider-2");
    sdkmgr_user* other_user = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_register_new(other, 0, &other_user), 0u);
    sdkmgr_lookup* lookup = nullptr;
    // Both crossed pairs are refused. Otherwise one provider would be handed a context that the
    // other one made.
    EXPECT_EQ(_sdkmgr_lookup_create(other, user_, nullptr, nullptr, &lookup), kIncorrectUsage);
    EXPECT_EQ(_sdkmgr_lookup_create(client_, other_user, nullptr, nullptr, &lookup), kIncorrectUsage);
    EXPECT_EQ(lookup, nullptr);
    // The same client and user are accepted as a pair, so the refusals above were about the mix
    // and not about either handle.
    ASSERT_EQ(_sdkmgr_lookup_create(other, other_user, nullptr, nullptr, &lookup), 0u);
    EXPECT_EQ(_sdkmgr_lookup_release(lookup), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_user_release(other_user), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(other), 0u);
    // No other client or user here belongs to provider 2, so zero shows that the refused creates
    // left no reference behind.
    EXPECT_EQ(fake_provider<2>::live_clients, 0);
    EXPECT_EQ(fake_provider<2>::live_users, 0);
}

// ---- The status records themselves -----------------------------------------

TEST(StatusRecords, EventsOfBothClientsTakeTheirStatusAndForm) {
    struct event_case {
        uint32_t event, protocol_status, content_status;
    };
    // Each row holds an event and the status expected for the protocol and the content client. The
    // numbers follow no fixed offset: event 4 gives 8 and 10, while protocol events 9 and 10 give
    // 14 and 13. Events without a status give 0, as 10 to 14 do for content and 15, 19 and the
    // largest value do for both.
    const event_case cases[] = {
        {0, 0, 0},   {1, 1, 1},   {2, 2, 8},   {3, 3, 9},   {4, 8, 10},  {5, 9, 12},   {6, 10, 14},
        {7, 11, 13}, {8, 12, 16}, {9, 14, 18}, {10, 13, 0}, {11, 15, 0}, {12, 16, 0},  {13, 17, 0},
        {14, 18, 0}, {15, 0, 0},  {19, 0, 0},  {0xFFFFFFFFu, 0, 0},
    };
    for (const event_case& c : cases) {
        EXPECT_EQ(_sdkmgr_status_of_protocol_event(c.event), c.protocol_status) << c.event;
        EXPECT_EQ(_sdkmgr_status_of_content_event(c.event), c.content_status) << c.event;
    }
    for (uint32_t status = 0; status <= QVSDK_STATUS_CONNECTION_DESTROYED; ++status) {
        const sdkmgr::status_event_record record = sdkmgr::status_record_of(status, 3, 4);
        // The progress form belongs to one unbroken range of statuses, both ends included, so a
        // status added inside that range would be expected to carry progress too.
        const bool progress = status >= QVSDK_STATUS_SENDING_STARTED && status <= QVSDK_STATUS_RECEIVING;
        EXPECT_EQ(record.head()->size, progress ? kProgressSize : kShortSize) << status;
        EXPECT_EQ(record.head()->status, status);
        const sdkmgr_status_progress* p = sdkmgr::status_progress_of(record.head());
        ASSERT_EQ(p != nullptr, progress) << status;
        if (p != nullptr) {
            // Checks both values and their order at once: 3 * 10 + 4 is 34, while swapped values
            // would give 43.
            EXPECT_EQ(p->current * 10 + p->total, 34u);
        }
    }
}

// A reader goes by size and status together: it returns null unless the status calls for its form
// and the size word covers it.
TEST(StatusRecords, ReadersReadNothingBeyondTheSizeWord) {
    static_assert(sizeof(sdkmgr_status_record) == 8 && sizeof(sdkmgr_status_progress) == 16);
    // The error form holds two pointers: 20 bytes on 32-bit, more on 64-bit.
    EXPECT_EQ(kErrorSize, 3 * sizeof(uint32_t) + (sizeof(void*) == 8 ? 4 : 0) + 2 * sizeof(void*));
    // The status alone would promise progress values, but the record ends after 8 bytes, so
    // reading them would run past its end.
    const sdkmgr_status_record brief = {kShortSize, QVSDK_STATUS_SENDING};  // a progress status, short form
    EXPECT_EQ(sdkmgr::status_progress_of(&brief), nullptr);
    const sdkmgr_status_record short_error = {kShortSize, QVSDK_STATUS_ERROR};
    EXPECT_EQ(sdkmgr::status_error_of(&short_error), nullptr);
    // An error status in a 16-byte record: too short for the error form, and the wrong status for
    // the progress form, so both readers must refuse it.
    const sdkmgr_status_progress wrong = {kProgressSize, QVSDK_STATUS_ERROR, 1, 2};
    EXPECT_EQ(sdkmgr::status_error_of(reinterpret_cast<const sdkmgr_status_record*>(&wrong)), nullptr);
    EXPECT_EQ(sdkmgr::status_progress_of(reinterpret_cast<const sdkmgr_status_record*>(&wrong)), nullptr);
    EXPECT_EQ(sdkmgr::status_progress_of(nullptr), nullptr);
}

TEST(StatusRecords, AdapterHandsTheRecordOnUnchanged) {
    struct capture {
        const sdkmgr_status_record* record = nullptr;
        void* data = nullptr;
        // Holds the abort byte as the callback finds it on entry; answer is what the callback then
        // writes there.
        uint8_t preset = 0xEE;
        uint8_t answer = 0;
    };
    // Static because the callback below is a lambda without captures, as a plain function pointer
    // requires, and so cannot reach a local. It is reset at once, since its contents outlast a
    // single run of the test.
    static capture seen;
    seen = capture{};
    sdkmgr_lookup handle{};
    handle.magic = QVSDK_MAGIC_LOOKUP;
    // The handle's own address serves as callback data, an easily recognised value to compare when
    // the callback gets it back.
    handle.callback_data = &handle;
    const sdkmgr_status_record record = {kShortSize, QVSDK_STATUS_PASS_STARTED};
    // 0xEE is none of the answers used here, so a 0 afterwards proves that the adapter wrote the
    // byte itself.
    uint8_t abort = 0xEE;
    _sdkmgr_status_adapter(&handle, &record, &abort);  // no callback
    EXPECT_EQ(abort, 0u);
    handle.status_callback = [](void* data, const sdkmgr_status_record* r, uint8_t* a) {
        seen.record = r;
        seen.data = data;
        seen.preset = *a;
        *a = seen.answer;
    };
    // The value 7 shows that the answer is passed on whole and not reduced to 0 or 1.
    for (uint8_t answer : {uint8_t{1}, uint8_t{0}, uint8_t{7}}) {
        seen.answer = answer;
        abort = 0xEE;
        _sdkmgr_status_adapter(&handle, &record, &abort);
        // Addresses are compared, not contents: the callback must get the caller's record itself
        // and not a copy.
        EXPECT_EQ(seen.record, &record);
        EXPECT_EQ(seen.data, &handle);
        // The adapter clears the byte before calling, so a callback that leaves it alone does not
        // abort.
        EXPECT_EQ(seen.preset, 0u);
        EXPECT_EQ(abort, answer);
    }
}

}  // namespace
