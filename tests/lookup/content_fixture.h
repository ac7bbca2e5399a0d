// What the content tests share: the library with the SQLite storage provider
// (behind the fault-injecting wrapper) registered as a sibling registers it,
// the local service as the content service, a client whose content host
// option points at it, and the content interface from the SDK manager handle.
#ifndef QVSDK_TESTS_LOOKUP_CONTENT_FIXTURE_H
#define QVSDK_TESTS_LOOKUP_CONTENT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frame_fixture.h"
#include "local_service.h"
#include "qvsl_cds.h"
#include "qvsl_hdo.h"
#include "qvsl_time.h"
#include "sdkmgr_content.h"
#include "sdkmgr_content_cache.h"
#include "sqlite_storage.h"
#include "storage_fault.h"
#include "storage_fixture.h"

namespace content_test {

constexpr qvsl_error_code kCdsNotFound = QVSL_CDS_WARNING_NOT_FOUND;  // the content service has no such item

// A request node with the three values that name an item.
inline hdo_node* make_request(const char* cls, const char* id, const char* tag) {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_create(&node), 0u);
    EXPECT_EQ(qvsl_hdo_value_add_text(node, "class", cls, 0, nullptr), 0u);
    EXPECT_EQ(qvsl_hdo_value_add_text(node, "id", id, 0, nullptr), 0u);
    EXPECT_EQ(qvsl_hdo_value_add_text(node, "tag", tag, 0, nullptr), 0u);
    return node;
}

// The cache key of a request node, as the cache makes it.
inline std::string key_of(hdo_node* node) {
    sdkmgr_cds_request request{};
    request.request = node;
    char* key = nullptr;
    EXPECT_EQ(_sdkmgr_cds_cache_key_make(&request, &key), 0u);
    const std::string text = key != nullptr ? key : "";
    qvsl_memory_free(key);
    return text;
}

// The packed time `seconds` ago (minutes are the packed time's unit).
inline uint32_t packed_ago(int64_t seconds) {
    qvsl_packed_time now = 0;
    int64_t count = 0;
    qvsl_packed_time then = 0;
    EXPECT_EQ(qvsl_time_packed_now(&now), 0u);
    EXPECT_EQ(qvsl_time_packed_diff(0, now, &count), 0u);
    EXPECT_EQ(qvsl_time_packed_from_seconds(static_cast<uint64_t>(count - seconds), &then), 0u);
    return then;
}

class Content : public storage_test::Storage {
protected:
    void SetUp() override {
        try {
            service_ = std::make_unique<qvsl_peer::local_service>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        library_start();
    }
    void TearDown() override {
        storage_fault::disarm();
        library_stop();
        service_.reset();
    }

    // The library with the storage provider, a client for the local service
    // and the content interface; and their end.
    void library_start() {
        start(0, storage_fault::wrap(sqlite_storage::provider()));
        frame_test::fake_provider<1>::register_it();
        ASSERT_EQ(qvsdk_sdkmanager_client_create("1234567", "0123456789abcdef", "1.0", &client_), 0u);
        option(QVSDK_OPTION_CDS_HOST, service_->base().c_str());
        void* table = nullptr;
        ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_CONTENT, &table), 0u);
        c_ = static_cast<sdkmgr_content_interface*>(table);
    }
    void library_stop() {
        if (c_ != nullptr) {
            EXPECT_EQ(c_->free(c_), 0u);
        }
        c_ = nullptr;
        if (client_ != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_client_release(client_), 0u);
        }
        client_ = nullptr;
        stop();
    }

    void option(const char* key, const char* value) {
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, key, value), 0u);
    }

    // One fetch through a content handle of its own; the bytes in `out`.
    qvsl_error_code fetch(hdo_node* node, std::string& out, uint8_t decode = 0) {
        sdkmgr_content* content = nullptr;
        qvsl_error_code code = c_->create(client_, node, nullptr, nullptr, &content);
        if (code != 0) return code;
        void* data = nullptr;
        uint32_t size = 0;
        code = c_->fetch(content, decode, &data, &size);
        if (code == 0) {
            out.assign(static_cast<const char*>(data), size);
            EXPECT_EQ(c_->free_data(content, data), 0u);
        }
        EXPECT_EQ(c_->release(content), 0u);
        return code;
    }

    // The built-in provider's first use opens the content cache.
    void open_cache() {
        void* table = nullptr;
        ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_CONTENT_PROVIDER, &table), 0u);
        EXPECT_EQ(static_cast<sdkmgr_content_provider*>(table)->free(table), 0u);
        ASSERT_EQ(_sdkmgr_cds_cache_is_open(), 1u);
    }

    // The content cache's storage, opened apart from the cache.
    sdkmgr_storage* cache_storage() {
        sdkmgr_storage* storage = nullptr;
        EXPECT_EQ(s_->storage_open(SDKMGR_CDS_CACHE_STORAGE, &storage), 0u);
        return storage;
    }

    std::unique_ptr<qvsl_peer::local_service> service_;
    sdkmgr_client* client_ = nullptr;
    sdkmgr_content_interface* c_ = nullptr;
};

}  // namespace content_test

#endif
