// Objects over one shared response read from many threads at once: the
// values the handlers compute and cache on the tree are made once, and every
// thread reads the same stored text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lists.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_intf_mdo.h"

namespace {

// Enough threads to meet on the check-then-add of each cached value.
constexpr int kThreads = 8;

TEST(ResponseMapThreads, CachedValuesAreMadeOnceUnderReaders) {
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    // The language map: started here only where the library's own
    // initialize does not start the lists package yet.
    const bool lists_started = qvsl_lists_init_count() == 0;
    if (lists_started) {
        ASSERT_EQ(qvsl_lists_initialize(), 0u);
    }
    qvsp_map_build_once();
    std::ifstream in(QVSL_TEST_DATA_DIR "/qvsp_map/response_album.xml");
    std::stringstream xml;
    xml << in.rdbuf();
    hdo_node* root = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml(xml.str().c_str(), &root, nullptr), 0u);
    hdo_node* album = nullptr;
    ASSERT_EQ(qvsl_hdo_qpath_get_node(root, "ALBUM", nullptr, 0, &album), 0u);

    std::vector<std::string> extdata(kThreads), xid(kThreads), product(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // One object per thread, all over the same element.
            qvsp_map_result_record* record = nullptr;
            ASSERT_EQ(qvsp_map_wrap_child(&record, "qvsdk_ctx_album", album, nullptr, nullptr), 0u);
            sdkmgr_mdo* mdo = nullptr;
            ASSERT_EQ(_sdkmgr_mdo_create(record, &qvsp_map_provider_table, 0, &mdo), 0u);
            const char* text = nullptr;
            if (qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_extdata", 1, &text) == 0) extdata[t] = text;
            if (qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_xid_val", 1, &text) == 0) xid[t] = text;
            if (qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_productid", 1, &text) == 0) product[t] = text;
            EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_FALSE(extdata[t].empty());
        EXPECT_EQ(extdata[t], extdata[0]);
        EXPECT_EQ(xid[t], xid[0]);
        EXPECT_EQ(product[t], product[0]);
    }
    for (const char* path : {"$qvsdk_val_extdata", "$qvsdk_val_xid_val_1", "TUI/$TAGID"}) {
        uint32_t count = 0;
        EXPECT_EQ(qvsl_hdo_qpath_count(album, path, nullptr, &count), 0u);
        EXPECT_EQ(count, 1u) << path;
    }
    EXPECT_EQ(qvsl_hdo_release(album), 0u);
    EXPECT_EQ(qvsl_hdo_release(root), 0u);
    _sdkmgr_lookup_qvsp_map_shutdown();
    if (lists_started) {
        EXPECT_EQ(qvsl_lists_shutdown(), 0u);
    }
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
}

}  // namespace
