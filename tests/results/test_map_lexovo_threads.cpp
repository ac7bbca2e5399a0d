// Objects over one response tree prepare an element's transcriptions at the
// same time: the element is mapped once, whoever comes first.
#include <atomic>
#include <thread>
#include <vector>

#include "map_test_support.h"

namespace {

using map_test::node_ptr;

class LexovoThreads : public map_test::map_fixture {};

TEST_F(LexovoThreads, ConcurrentPreparationsMapAnElementOnce) {
    const std::string xml = map_test::read_fixture("phonetic.xml");
    const char* spoken = nullptr;
    ASSERT_EQ(_sdkmgr_lexovo_lang_id_get("BRA_por", &spoken), 0u);
    // Rounds enough for the threads to meet inside a preparation.
    for (int round = 0; round < 200; ++round) {
        node_ptr tree = map_test::parse(xml);
        node_ptr name = map_test::find(tree.get(), "NAME[@ID=\"portuguese\"]");
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        std::vector<qvsl_error_code> codes(8, 1);
        std::vector<uint8_t> has(8, 0);
        for (size_t i = 0; i < codes.size(); ++i) {
            threads.emplace_back([&, i] {
                const qvsp_lexovo_target target{name.get(), "BRA_por", spoken};
                while (!go.load()) std::this_thread::yield();
                codes[i] = _sdkmgr_lexovo_count(&target, nullptr, &has[i]);
            });
        }
        go.store(true);
        for (std::thread& thread : threads) thread.join();
        for (size_t i = 0; i < codes.size(); ++i) {
            EXPECT_EQ(codes[i], 0u);
            EXPECT_EQ(has[i], 1);
        }
        uint32_t transcriptions = 0;
        ASSERT_EQ(qvsl_hdo_value_count(name.get(), "TRANSCRIPTION", &transcriptions), 0u);
        ASSERT_EQ(transcriptions, 2u) << "round " << round;
    }
}

}  // namespace
