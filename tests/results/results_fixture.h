// What the result-object tests share: one initialize reference per test, a
// fake provider whose objects are plain C++ maps of values and children, and
// helpers to read objects through the exports.
#ifndef SDKMGR_TEST_RESULTS_FIXTURE_H
#define SDKMGR_TEST_RESULTS_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_memory.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_mdo.h"

namespace results_test {

constexpr qvsl_error_code kInvalidArg = QVSDK_ERR_INVALID_ARG;
constexpr qvsl_error_code kNoMemory = QVSDK_ERR_NO_MEMORY;
constexpr qvsl_error_code kNotFoundWarning = QVSDK_WARN_NOT_FOUND;
constexpr qvsl_error_code kNotInitialized = QVSDK_ERR_NOT_INITIALIZED;
constexpr qvsl_error_code kUnsupported = QVSDK_ERR_UNSUPPORTED;
constexpr qvsl_error_code kIncorrectUsage = QVSDK_ERR_INCORRECT_USAGE;
constexpr qvsl_error_code kInvalidHandle = QVSDK_ERR_INVALID_HANDLE;
constexpr qvsl_error_code kWrongHandle = QVSDK_ERR_WRONG_HANDLE_TYPE;
constexpr qvsl_error_code kTagIdError = QVSDK_ERR_TAG_ID;
constexpr qvsl_error_code kDataEncode = QVSDK_ERR_DATAENCODE;

// A result object of the fake provider: values and children by key, and
// whatever the locale slots stored.
struct fake_object {
    std::string context;
    // Texts sit in ordinal order: ordinal 1 reads element 0. A key that is absent counts as 0
    // values.
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, std::vector<std::shared_ptr<fake_object>>> children;
    // Read by a 0-based index, unlike the 1-based ordinals of values and children. A vector keeps
    // the order and allows the same name twice.
    std::vector<std::pair<std::string, std::string>> extra_pairs;
    std::string language, region, descriptor, transcription;

    // Replaces the whole list of the key, while child() appends one object per call. Both return
    // the object itself, so a test can chain them.
    fake_object& value(const std::string& key, std::vector<std::string> texts) {
        values[key] = std::move(texts);
        return *this;
    }
    fake_object& child(const std::string& key, std::shared_ptr<fake_object> object) {
        children[key].push_back(std::move(object));
        return *this;
    }
};

inline std::shared_ptr<fake_object> object(const std::string& context) {
    auto made = std::make_shared<fake_object>();
    made->context = context;
    return made;
}

// The provider data: a reference to a shared fake object.
struct fake_data {
    // Several handles may share one object, so a locale set through one handle is seen through the
    // others, and a test that keeps its own pointer can inspect it afterwards.
    std::shared_ptr<fake_object> object;
};

struct fake_provider {
    // Runs on from test to test, since the fixture does not reset it: compare it with a value read
    // beforehand.
    static inline std::atomic<int> releases{0};
    // Raised by make and lowered by release; the fixture's TearDown expects it back at 0.
    static inline std::atomic<int> live{0};

    // The pointer must come from make and not yet be released, as the cast checks nothing.
    static fake_object& of(void* data) { return *static_cast<fake_data*>(data)->object; }

    // The text is borrowed from the fake object: it stays valid only while that object lives and
    // the string is unchanged. The other text getters lend their pointers the same way.
    static qvsl_error_code get_context(void* data, const char** out) {
        *out = of(data).context.c_str();
        return 0;
    }
    static qvsl_error_code child_count(void* data, const char* key, uint32_t* out) {
        auto it = of(data).children.find(key);
        *out = it == of(data).children.end() ? 0 : static_cast<uint32_t>(it->second.size());
        return 0;
    }
    static qvsl_error_code child_get(void* data, const char* key, uint32_t ordinal, uint8_t, void** out_data,
                                     const qvsdk_mdo_provider** out_table) {
        auto it = of(data).children.find(key);
        // Ordinals start at 1: with two children, 1 and 2 are found and 3 gives the not-found
        // warning. The child found gets a new fake_data of its own, which needs its own release
        // whatever happens to the parent.
        if (it == of(data).children.end() || ordinal > it->second.size()) return kNotFoundWarning;
        *out_data = make(it->second[ordinal - 1]);
        *out_table = table();
        return 0;
    }
    static qvsl_error_code value_count(void* data, const char* key, uint32_t* out) {
        auto it = of(data).values.find(key);
        *out = it == of(data).values.end() ? 0 : static_cast<uint32_t>(it->second.size());
        return 0;
    }
    static qvsl_error_code value_get(void* data, const char* key, uint32_t ordinal, const char** out) {
        auto it = of(data).values.find(key);
        // Tells an unknown key and an ordinal past the end apart from success only by the warning;
        // the output is left as it was.
        if (it == of(data).values.end() || ordinal > it->second.size()) return kNotFoundWarning;
        *out = it->second[ordinal - 1].c_str();
        return 0;
    }
    static qvsl_error_code extra_pair_get(void* data, uint32_t index, const char** name, const char** value) {
        const auto& pairs = of(data).extra_pairs;
        if (index >= pairs.size()) return kNotFoundWarning;
        *name = pairs[index].first.c_str();
        *value = pairs[index].second.c_str();
        return 0;
    }
    static qvsl_error_code set_locale(void* data, const char* language, const char* region, const char* descriptor) {
        // Copied into std::string, so none of the three texts may be null; an empty one is fine.
        of(data).language = language;
        of(data).region = region;
        of(data).descriptor = descriptor;
        return 0;
    }
    static qvsl_error_code get_locale(void* data, const char** language, const char** region,
                                      const char** descriptor) {
        *language = of(data).language.c_str();
        *region = of(data).region.c_str();
        *descriptor = of(data).descriptor.c_str();
        return 0;
    }
    static qvsl_error_code set_transcription_lang(void* data, const char* language) {
        of(data).transcription = language;
        return 0;
    }
    static qvsl_error_code release(void* data) {
        // Frees only this reference. The fake object itself goes when the last shared_ptr to it
        // does, be it a test's, a parent's or another handle's.
        delete static_cast<fake_data*>(data);
        ++releases;
        --live;
        return 0;
    }

    // Hands out an owning raw pointer, to be given to release exactly once.
    static void* make(std::shared_ptr<fake_object> object) {
        ++live;
        return new fake_data{std::move(object)};
    }
    static const qvsdk_mdo_provider* table() {
        // Static, so the table outlives every handle that points to it. The entries are positional
        // and must follow the slot order of qvsdk_mdo_provider.
        static constexpr qvsdk_mdo_provider kTable = {
            nullptr,    get_context, child_count,    child_get,  value_count, value_get, extra_pair_get,
            set_locale, get_locale,  set_transcription_lang, release,
        };
        return &kTable;
    }
    // The table with only get_context, the reads and release: no locale, no
    // transcription, no extra pairs.
    static const qvsdk_mdo_provider* bare_table() {
        // Applies to the object it is given for, not to its descendants: child_get hands out
        // table(), so children of a bare object have the full set of slots.
        static constexpr qvsdk_mdo_provider kTable = {
            nullptr, get_context, child_count, child_get, value_count, value_get,
            nullptr, nullptr,     nullptr,     nullptr,   release,
        };
        return &kTable;
    }
};

// A result-object handle over a fake object.
inline sdkmgr_mdo* make_mdo(std::shared_ptr<fake_object> object, uint32_t flags = 0,
                            const qvsdk_mdo_provider* table = fake_provider::table()) {
    sdkmgr_mdo* mdo = nullptr;
    void* data = fake_provider::make(std::move(object));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The test goes on after a failure, so the returned handle may be null.
    EXPECT_EQ(_sdkmgr_mdo_create(data, table, flags, &mdo), 0u);
    return mdo;
}

// Folds the outcome into one string to compare: the text on success, otherwise the code in decimal
// between angle brackets. "<0>" means the call succeeded but gave a null text.
inline std::string value_of(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal = 1) {
    const char* text = nullptr;
    const qvsl_error_code code = qvsdk_sdkmanager_mdo_value_get(mdo, key, ordinal, &text);
    return code == 0 && text != nullptr ? text : "<" + std::to_string(code) + ">";
}

// A file of this machine, as a Windows program under wine names it.
inline std::string host_path(const std::string& path) {
#ifdef _WIN32
    // Wine maps drive Z: to the host's root by default, so "/tmp/a" becomes "Z:/tmp/a". The path
    // must be absolute.
    return "Z:" + path;
#else
    return path;
#endif
}

// One initialize reference for each test; no provider object left behind.
class Results : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsdk_sdkmanager_initialize(&handle_), 0u); }
    void TearDown() override {
        // Comes first so that an allocation-failure setting left by a test does not reach the
        // shutdown or the next test.
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
        // Checked after the shutdown, so that provider data let go during it is already counted as
        // released.
        EXPECT_EQ(fake_provider::live, 0);
    }
    const sdkmgr_handle_block* handle_ = nullptr;
};

}  // namespace results_test

#endif
