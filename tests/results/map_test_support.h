// What the response map's tests share: the packages the map stands on, the
// tables it builds at start-up, and response trees read from XML.
#ifndef TESTS_RESULTS_MAP_TEST_SUPPORT_H
#define TESTS_RESULTS_MAP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lists.h"
#include "qvsl_utils.h"
#include "qvsp_map_common.h"
#include "qvsp_map_lexovo.h"

namespace map_test {

struct node_release {
    void operator()(hdo_node* node) const { (void)qvsl_hdo_release(node); }
};
using node_ptr = std::unique_ptr<hdo_node, node_release>;

inline node_ptr parse(const std::string& xml) {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_from_xml(xml.c_str(), &node, nullptr), 0u) << xml;
    return node_ptr(node);
}

inline std::string read_fixture(const char* name) {
    std::ifstream in(std::string(QVSL_TEST_DATA_DIR "/qvsp_map/") + name);
    EXPECT_TRUE(in.good()) << "cannot open the fixture " << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The n-th (0-based) node a path finds, with its own reference.
inline node_ptr find(hdo_node* root, const char* path, uint32_t index = 0) {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_qpath_get_node(root, path, nullptr, index, &node), 0u) << path;
    return node_ptr(node);
}

inline uint32_t count(hdo_node* node, const char* path) {
    uint32_t n = 0;
    EXPECT_EQ(qvsl_hdo_qpath_count(node, path, nullptr, &n), 0u) << path;
    return n;
}

// The packages under the map, and the map's start-up tables.
class map_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_lists_initialize(), 0u);
        ASSERT_EQ(qvsl_utils_initialize(), 0u);
        ASSERT_EQ(_sdkmgr_lexovo_init(), 0u);
    }
    void TearDown() override {
        _sdkmgr_lexovo_shutdown();
        EXPECT_EQ(qvsl_utils_shutdown(), 0u);
        EXPECT_EQ(qvsl_lists_shutdown(), 0u);
    }
};

}  // namespace map_test

#endif
