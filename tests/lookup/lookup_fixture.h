// What the lookup interface's tests share: fake lookup providers with the
// eighteen slots (the frame's fake clients and users, and lookup slots that
// record what reached them), a fake result-object layer, and a fixture that
// registers provider 1 and makes a client and a user through it.
#ifndef SDKMGR_TEST_LOOKUP_FIXTURE_H
#define SDKMGR_TEST_LOOKUP_FIXTURE_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "sdkmgr_intf_lookup.h"
#include "sdkmgr_lookup_status.h"

namespace lookup_test {

using namespace frame_test;

// The protocol's abort code, as a provider over the query protocol answers it.
constexpr qvsl_error_code kProtocolAborted = 0x901601A0u;

// A result object's provider table: 11 slots, of which the fake fills
// release (slot 10) only.
using mdo_slot = void (*)();
struct fake_mdo_table {
    mdo_slot slots[11];
};

inline std::atomic<int>& mdo_data_live() {
    static std::atomic<int> live{0};
    return live;
}
inline qvsl_error_code mdo_data_release(void* data) {
    delete static_cast<int*>(data);
    --mdo_data_live();
    return 0;
}
inline const qvsdk_mdo_provider* mdo_table() {
    static const fake_mdo_table table = [] {
        fake_mdo_table t{};
        t.slots[10] = reinterpret_cast<mdo_slot>(&mdo_data_release);
        return t;
    }();
    return reinterpret_cast<const qvsdk_mdo_provider*>(&table);
}

// The fake result-object layer: an object is a block that holds the data.
struct fake_mdo {
    uint32_t magic = QVSDK_MAGIC_MDO;
    void* data;
    const qvsdk_mdo_provider* table;
    uint32_t flags;
};
inline std::atomic<qvsl_error_code>& mdo_create_answer() {
    static std::atomic<qvsl_error_code> answer{0};
    return answer;
}
inline qvsl_error_code fake_mdo_create(void* data, const qvsdk_mdo_provider* table, uint32_t flags,
                                       sdkmgr_mdo** out) {
    if (const qvsl_error_code code = mdo_create_answer().load()) return code;
    *out = reinterpret_cast<sdkmgr_mdo*>(new fake_mdo{QVSDK_MAGIC_MDO, data, table, flags});
    return 0;
}
inline void fake_mdo_release(sdkmgr_mdo* mdo) {
    auto* object = reinterpret_cast<fake_mdo*>(mdo);
    EXPECT_EQ(mdo_data_release(object->data), 0);
    delete object;
}

template <int N>
struct lookup_slots {
    struct context {
        int provider = N;
        void* client;
        void* user;
        sdkmgr_status_callback callback;
        void* data;
    };
    static inline std::atomic<int> live{0};
    static inline std::atomic<qvsl_error_code> create_answer{0};
    static inline std::atomic<qvsl_error_code> answer{0};  // of the forwarded slots
    static inline std::atomic<qvsl_error_code> release_answer{0};
    static inline std::atomic<bool> recording{true};
    static inline std::mutex calls_lock;
    static inline std::vector<std::string> calls;

    static void record(const std::string& call) {
        if (!recording) return;
        std::lock_guard<std::mutex> guard(calls_lock);
        calls.push_back(call);
    }
    static std::string text(const char* s) { return s != nullptr ? s : "(null)"; }
    static context* of(void* lookup) {
        auto* c = static_cast<context*>(lookup);
        EXPECT_EQ(c->provider, N) << "another provider's lookup context";
        return c;
    }
    static uint8_t send(context* c, uint32_t status, uint32_t current = 0, uint32_t total = 0) {
        const sdkmgr::status_event_record record = sdkmgr::status_record_of(status, current, total);
        uint8_t abort = 0xEE;  // the adapter must overwrite it
        c->callback(c->data, record.head(), &abort);
        EXPECT_NE(abort, 0xEE);
        return abort;
    }

    static qvsl_error_code create(void* client, void* user, sdkmgr_status_callback callback, void* data,
                                  void** out) {
        EXPECT_EQ(static_cast<typename fake_provider<N>::client_context*>(client)->provider, N);
        EXPECT_EQ(static_cast<typename fake_provider<N>::user_context*>(user)->provider, N);
        if (const qvsl_error_code code = create_answer.load()) return code;
        auto* c = new context{N, client, user, callback, data};
        (void)send(c, QVSDK_STATUS_CONNECTION_CREATED);  // only a send can be aborted
        ++live;
        *out = c;
        return 0;
    }
    static qvsl_error_code add_request(void* lookup, const char* type, const char* ident, const char* label,
                                       uint8_t flag) {
        (void)send(of(lookup), QVSDK_STATUS_REQUEST_ADDED);  // only a send can be aborted
        record("add_request " + text(type) + " " + text(ident) + " " + text(label) + " " + std::to_string(flag));
        return answer;
    }
    static qvsl_error_code set_data(void* lookup, const char* ident, const char* key, const char* value,
                                    uint32_t ordinal) {
        (void)of(lookup);  // only its check of the context
        record("set_data " + text(ident) + " " + text(key) + " " + text(value) + " " + std::to_string(ordinal));
        return answer;
    }
    static qvsl_error_code add_mdo(void* lookup, const char* ident, const char* kind, sdkmgr_mdo* mdo,
                                   uint32_t options) {
        (void)of(lookup);  // only its check of the context
        record("add_mdo " + text(ident) + " " + text(kind) + " " + (mdo != nullptr ? "mdo" : "(null)") + " " +
               std::to_string(options));
        return answer;
    }
    static qvsl_error_code set_option(void* lookup, const char* ident, const char* key, const char* value) {
        (void)of(lookup);  // only its check of the context
        record("set_option " + text(ident) + " " + text(key) + " " + text(value));
        return answer;
    }
    // Sends the progress of a send; an abort stops it with the protocol's
    // abort code, after an error record.
    static qvsl_error_code execute(void* lookup) {
        context* c = of(lookup);
        record("execute");
        if (send(c, QVSDK_STATUS_SENDING, 50, 100) == 1) {
            sdkmgr::status_send_error(c->callback, c->data, kProtocolAborted, "Request", "");
            return kProtocolAborted;
        }
        (void)send(c, QVSDK_STATUS_EXECUTED);  // too late to abort
        return answer;
    }
    // "none" has no answer; any other ident answers fresh provider data.
    static qvsl_error_code get_response(void* lookup, const char* ident, void** out_data,
                                        const qvsdk_mdo_provider** out_table) {
        (void)of(lookup);  // only its check of the context
        record("get_response " + text(ident));
        if (text(ident) == "none") return kNotFoundWarning;
        *out_data = new int(N);
        ++mdo_data_live();
        *out_table = mdo_table();
        return 0;
    }
    static qvsl_error_code release(void* lookup) {
        context* c = of(lookup);
        (void)send(c, QVSDK_STATUS_CONNECTION_DESTROYED);  // too late to abort
        record("release");
        delete c;
        --live;
        return release_answer;
    }

    static sdkmgr_lookup_provider table() {
        sdkmgr_lookup_provider t = fake_provider<N>::table();
        t.lookup_create = create;
        t.lookup_add_request = add_request;
        t.lookup_set_data = set_data;
        t.lookup_add_mdo = add_mdo;
        t.lookup_set_option = set_option;
        t.lookup_execute = execute;
        t.lookup_get_response = get_response;
        t.lookup_release = release;
        return t;
    }
    static void register_it() {
        const sdkmgr_lookup_provider t = table();
        ASSERT_EQ(_sdkmgr_export_provider_register(QVSDK_INTERFACE_LOOKUP_PROVIDER, &t), 0u);
    }
    static void reset() {
        create_answer = 0;
        answer = 0;
        release_answer = 0;
        recording = true;
        std::lock_guard<std::mutex> guard(calls_lock);
        calls.clear();
    }
};

// One status record as a callback saw it.
struct seen_status {
    uint32_t size, status, current, total;
    qvsl_error_code code;
    std::string api, message;
    bool operator==(const seen_status&) const = default;
};

class Lookups : public Frame {
protected:
    void SetUp() override {
        Frame::SetUp();
        lookup_slots<1>::reset();
        lookup_slots<2>::reset();
        lookup_slots<1>::register_it();
        _sdkmgr_lookup_mdo_create_set(fake_mdo_create);
        mdo_create_answer() = 0;
        client_ = make_client();
        ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client_, 0, &user_), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(qvsdk_sdkmanager_user_release(user_), 0u);
        EXPECT_EQ(qvsdk_sdkmanager_client_release(client_), 0u);
        _sdkmgr_lookup_mdo_create_set(nullptr);
        EXPECT_EQ(lookup_slots<1>::live, 0);
        EXPECT_EQ(lookup_slots<2>::live, 0);
        EXPECT_EQ(mdo_data_live(), 0);
        Frame::TearDown();
    }

    // A status callback that keeps what it saw and answers `abort_on`'s status with 1.
    static void remember(void* data, const sdkmgr_status_record* record, uint8_t* abort) {
        auto* self = static_cast<Lookups*>(data);
        seen_status seen{record->size, record->status, 0, 0, 0, "", ""};
        if (const sdkmgr_status_progress* p = sdkmgr::status_progress_of(record)) {
            seen.current = p->current;
            seen.total = p->total;
        }
        if (const sdkmgr_status_error* e = sdkmgr::status_error_of(record)) {
            seen.code = e->code;
            seen.api = e->api_name;
            seen.message = e->message != nullptr ? e->message : "(null)";
        }
        self->seen_.push_back(seen);
        if (record->status == self->abort_on_) *abort = 1;
    }

    sdkmgr_lookup* create(sdkmgr_status_callback callback = remember) {
        sdkmgr_lookup* lookup = nullptr;
        EXPECT_EQ(_sdkmgr_lookup_create(client_, user_, callback, this, &lookup), 0u);
        return lookup;
    }

    sdkmgr_client* client_ = nullptr;
    sdkmgr_user* user_ = nullptr;
    std::vector<seen_status> seen_;
    uint32_t abort_on_ = 0xFFFFFFFFu;
};

}  // namespace lookup_test

#endif
