// What the response normalisers' tests share: answers read from XML and
// read back by path, and a fixture with one initialize reference, the
// response map (the submit rewrite renders a result object) and a request
// set whose kept data the tests fill.
#ifndef SDKMGR_TEST_NORMALIZE_FIXTURE_H
#define SDKMGR_TEST_NORMALIZE_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lists.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_impl_qvsp_normalize.h"
#include "sdkmgr_intf_mdo.h"

namespace normalize_test {

constexpr qvsl_error_code kInvalidArg = QVSDK_ERR_INVALID_ARG;
constexpr qvsl_error_code kQueryError = QVSDK_ERR_QUERY;
constexpr qvsl_error_code kNoAlbumKey = QVSDK_ERR_RENDER;
constexpr qvsl_error_code kNoTrack = QVSDK_WARN_NOT_FOUND;

constexpr char kTrackMatched[] = "qvsdk_lookup_data_track_matched";
constexpr char kMatchLocator[] = "qvsdk_lookup_data_vid_match_locator";
constexpr char kAspectRatio[] = "qvsdk_lookup_data_vid_aspect_ratio";

inline bool is_not_found(qvsl_error_code code) { return !QVSL_IS_ERROR(code) && QVSL_CODE_PART(code) == 3; }

struct node_release {
    void operator()(hdo_node* node) const { EXPECT_EQ(qvsl_hdo_release(node), 0u); }
};
using node_ptr = std::unique_ptr<hdo_node, node_release>;

inline node_ptr parse(const std::string& xml) {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_from_xml(xml.c_str(), &node, nullptr), 0u) << xml;
    return node_ptr(node);
}

inline std::string render(hdo_node* node) {
    char* xml = nullptr;
    EXPECT_EQ(qvsl_hdo_to_xml(node, "RESPONSE", 0, 0, &xml), 0u);
    std::string out = xml != nullptr ? xml : "";
    EXPECT_EQ(qvsl_hdo_free_text(xml), 0u);
    return out;
}

inline std::string text(hdo_node* node, const char* path) {
    const char* found = nullptr;
    if (qvsl_hdo_qpath_get_text(node, path, nullptr, 0, &found) != 0 || found == nullptr) return "(none)";
    return found;
}

inline uint32_t count(hdo_node* node, const char* path) {
    uint32_t n = 0;
    EXPECT_EQ(qvsl_hdo_qpath_count(node, path, nullptr, &n), 0u) << path;
    return n;
}

// A count below the node a path finds (a count cannot pass an ordinal step).
inline uint32_t count_below(hdo_node* node, const char* path, const char* below) {
    hdo_node* found = nullptr;
    EXPECT_EQ(qvsl_hdo_qpath_get_node(node, path, nullptr, 0, &found), 0u) << path;
    node_ptr owner(found);
    return found != nullptr ? count(found, below) : 0;
}

// A path and the text it must read ("(none)": it finds nothing).
struct expect_text {
    const char* path;
    const char* text;
};
inline void check_texts(hdo_node* node, const std::vector<expect_text>& expected) {
    for (const expect_text& e : expected) EXPECT_EQ(text(node, e.path), e.text) << e.path << "\n" << render(node);
}

// One initialize reference, the response map (the submit rewrite renders
// a result object) and a request set whose kept data the tests fill.
class Normalize : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
        if (qvsl_lists_init_count() == 0) {
            ASSERT_EQ(qvsl_lists_initialize(), 0u);
            lists_started_ = true;
        }
        qvsp_map_build_once();
        ASSERT_EQ(qvsl_stringmap_create(&set_.kept_data, 16, 0), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(qvsl_stringmap_delete(set_.kept_data), 0u);
        if (set_.connection != nullptr) {
            EXPECT_EQ(qvsl_qvsp_release(set_.connection), 0u);
        }
        if (set_.kept_album != nullptr) {
            EXPECT_EQ(_sdkmgr_mdo_release(set_.kept_album), 0u);
        }
        _sdkmgr_lookup_qvsp_map_shutdown();
        if (lists_started_) {
            EXPECT_EQ(qvsl_lists_shutdown(), 0u);
        }
        EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    }

    void keep(const char* key, const char* value) {
        if (value != nullptr) {
            ASSERT_EQ(qvsl_stringmap_set(set_.kept_data, key, value), 0u);
        }
    }
    // A connection holding one REQUEST under the ident.
    void add_request(const char* ident, const char* xml) {
        if (set_.connection == nullptr) {
            ASSERT_EQ(qvsl_qvsp_create(&set_.connection, "client", nullptr, nullptr, nullptr), 0u);
        }
        node_ptr request = parse(xml);
        ASSERT_EQ(qvsl_qvsp_request_add_with_ident(set_.connection, request.get(), ident, "mgr", 0), 0u);
    }

    sdkmgr_lookup_request_set set_{};
    bool lists_started_ = false;
};

}  // namespace normalize_test

#endif
