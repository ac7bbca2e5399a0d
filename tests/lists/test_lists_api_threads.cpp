// Lists retrieved by many threads at once, and read (through the exports, the
// lists interface and a result object's list-backed values) while updates
// replace their content.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lists_api_fixture.h"

namespace lists_api_test {
namespace {

// The second test derives its number of readers from this too: 8 / 2 + 1 gives 5, one for each
// branch of its switch. A smaller value would leave branches without a thread.
constexpr int kThreads = 8;
constexpr int kRounds = 40;  // enough retrievals to overlap the first download

TEST_F(ListsApi, ManyThreadsRetrieveOneList) {
    // Threads only count their failures; the main thread checks the total once, after the join.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                sdkmgr_list* list = nullptr;
                // Odd rounds ask by "eng" and even rounds by "1". Both must lead to the same
                // cached list, or the reference count at the end would not cover all retrievals.
                if (qvsdk_sdkmanager_list_retrieve(kGenres, round % 2 ? "eng" : "1", kUs, kDetailed, client_, user_,
                                                   nullptr, nullptr, &list) != 0) {
                    ++failures;
                    continue;
                }
                const char* text = nullptr;
                // The text is compared before the release, while this thread still holds the list.
                // The || keeps std::string from being built from a null pointer when the call
                // fails.
                if (qvsdk_sdkmanager_list_get_display_string_by_id(list, 3, 0, &text) != 0 ||
                    std::string(text) != "Soft Rock")
                    ++failures;
                if (qvsdk_sdkmanager_list_release(list) != 0) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    sdkmgr_list* cached = nullptr;
    // The lookup takes a reference of its own, so 2 means the cache's plus this one. A higher
    // count would mean that some retrieval's reference was never dropped.
    ASSERT_EQ(_sdkmgr_list_cache_find(kGenresName, "1", &cached), 0u);
    EXPECT_EQ(references(cached), 2u) << "every retrieval's reference dropped again";
    EXPECT_EQ(_sdkmgr_list_release_ref(cached), 0u);
}

TEST_F(ListsApi, ReadersKeepReadingWhileUpdatesReplaceTheList) {
    sdkmgr_list* list = retrieve();
    ASSERT_NE(list, nullptr);
    void* table = nullptr;
    // The table obtained here is given back through its own free at the end, after the readers
    // that call it have finished.
    ASSERT_EQ(_sdkmgr_handle_block()->get_interface(QVSDK_INTERFACE_LISTMANAGER, &table), 0u);
    auto* lists = static_cast<sdkmgr_listmanager_interface*>(table);
    // A result object whose genre the cached list shows.
    auto make_album = [] {
        hdo_node* node = nullptr;
        sdkmgr_mdo* mdo = nullptr;
        qvsp_map_result_record* record = nullptr;
        // The last test is != 0, so the body runs only when the final step fails. If an earlier
        // step fails, the chain stops with mdo still null, so null means failure either way.
        if (qvsl_hdo_from_xml("<ALBUM><GENRE ID=\"1\" PRIMARY=\"Y\" VERSION=\"2\"/></ALBUM>", &node, nullptr) == 0 &&
            qvsp_map_wrap_child(&record, "qvsdk_ctx_album", node, nullptr, nullptr) == 0 &&
            _sdkmgr_mdo_create(record, &qvsp_map_provider_table, 0, &mdo) != 0)
            mdo = nullptr;
        (void)qvsl_hdo_release(node);  // the record holds its own reference; NULL is accepted
        return mdo;
    };
    sdkmgr_mdo* album = make_album();
    ASSERT_NE(album, nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    // A reader may meet the content from before or after an update, so either name for genre 1 is
    // right; anything else, or null, is a failure.
    auto is_rock = [](const char* text) {
        return text != nullptr && (std::string(text) == "Rock" || std::string(text) == "Rock & Roll");
    };
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads / 2 + 1; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        readers.emplace_back([&, t] {
            while (!done) {
                const char* text = nullptr;
                sdkmgr_list_element* element = nullptr;
                switch (t) {
                case 0:  // the exports, under the list's lock
                    // An update may fall between these two calls, so the element must stay
                    // readable after the list's content has been replaced.
                    if (qvsdk_sdkmanager_list_get_element_by_id(list, 1, &element) != 0 ||
                        qvsdk_sdkmanager_list_element_get_display_string(element, &text) != 0 || !is_rock(text))
                        ++failures;
                    break;
                case 1:  // the interface, without it
                    if (lists->list_get_display_string_by_id(list, 1, 0, &text) != 0 || !is_rock(text)) ++failures;
                    break;
                case 2:  // by result object: the id before the list
                    if (qvsdk_sdkmanager_list_get_display_string_by_mdo(list, album, 1, 0, &text) != 0 ||
                        !is_rock(text))
                        ++failures;
                    break;
                case 4: {  // a fresh result object's list-backed value reads the cached list
                    // A new object on each pass, so that no value kept from an earlier pass can
                    // answer in place of the cached list.
                    sdkmgr_mdo* mdo = make_album();
                    if (mdo == nullptr || qvsdk_sdkmanager_mdo_set_locale(mdo, "eng", kUs, kDetailed) != 0 ||
                        qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_list_genre", 1, &text) != 0 || !is_rock(text))
                        ++failures;
                    if (mdo != nullptr && qvsdk_sdkmanager_mdo_release(mdo) != 0) ++failures;
                    break;
                }
                // Reached by t == 3. The caller owns the serialized string and frees it on each
                // pass.
                default: {  // a serialization takes the list's tree
                    const char* serialized = nullptr;
                    if (qvsdk_sdkmanager_list_serialize(list, &serialized) != 0 ||
                        qvsdk_sdkmanager_string_free(serialized) != 0)
                        ++failures;
                }
                }
            }
        });
    }
    // Even rounds serve genres.xml and odd rounds genres_rev4.xml. With 40 rounds the last is 39,
    // so revision 4 stays in place for the check on element 4; an odd kRounds would end on the
    // other document.
    for (int round = 0; round < kRounds; ++round) {
        list_service::set_document(kGenresName, read_data(round % 2 ? "genres_rev4.xml" : "genres.xml"));
        uint8_t updated = 0;
        // EXPECT and not ASSERT: an early return here would destroy threads that are still
        // joinable, which ends the process.
        EXPECT_EQ(qvsdk_sdkmanager_list_update(list, client_, user_, nullptr, nullptr, &updated), 0u);
        EXPECT_EQ(updated, 1);
    }
    // Must come before the joins, since the readers loop until they see it.
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(display(list, 4), "Glam Rock") << "the last update's content";
    // Album, list and interface table are given back only now, as the readers used all three until
    // they were joined.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(album), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);
    EXPECT_EQ(lists->free(table), 0u);
}

}  // namespace
}  // namespace lists_api_test
