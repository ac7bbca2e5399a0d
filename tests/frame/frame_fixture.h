// What the frame's tests share: a fixture that holds one initialize reference,
// a fake lookup provider registered as a sibling module would register one,
// and a temporary folder for log files.
#ifndef SDKMGR_TEST_FRAME_FIXTURE_H
#define SDKMGR_TEST_FRAME_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "os_support.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_md5.h"
#include "qvsl_string.h"
#include "sdkmgr_api_client.h"
#include "sdkmgr_api_logging.h"
#include "sdkmgr_api_user.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_front.h"
#include "sdkmgr_interfaces.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_serialization.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"

namespace frame_test {

// Gives each test a running library whose lookup provider works in memory. Calls made through the
// library's public functions reach the fake's static functions through the registered table, and
// the contexts they allocate come back as void pointers until a release call deletes them. Live
// counters shared by all tests of one N follow those allocations, and the fixture checks them
// after its shutdown, so a test must leave no client or user of provider 1 behind. The folder and
// file helpers at the end stand apart from this and serve tests that read files back.
constexpr qvsl_error_code kInvalidArg = QVSDK_ERR_INVALID_ARG;
constexpr qvsl_error_code kNoMemory = QVSDK_ERR_NO_MEMORY;
constexpr qvsl_error_code kNotFound = QVSDK_ERR_NOT_FOUND;
constexpr qvsl_error_code kNotFoundWarning = QVSDK_WARN_NOT_FOUND;
constexpr qvsl_error_code kContainerNotFound = 0x100D0003u;  // the containers' own warning
constexpr qvsl_error_code kNotInitialized = QVSDK_ERR_NOT_INITIALIZED;
constexpr qvsl_error_code kInitFailed = QVSDK_ERR_INIT_FAILED;
constexpr qvsl_error_code kUnsupported = QVSDK_ERR_UNSUPPORTED;
constexpr qvsl_error_code kIncorrectUsage = QVSDK_ERR_INCORRECT_USAGE;
constexpr qvsl_error_code kInvalidHandle = QVSDK_ERR_INVALID_HANDLE;
constexpr qvsl_error_code kWrongHandle = QVSDK_ERR_WRONG_HANDLE_TYPE;

// A fake lookup provider; N tells two fakes apart, so a test sees which one
// a call reached.
template <int N>
struct fake_provider {
    struct client_context {
        // Contexts travel as void pointers and are cast without a check, so this number is what
        // shows that a context came from the fake with another N.
        int provider = N;
        std::string id;
        std::map<std::string, std::string> options;
    };
    struct user_context {
        int provider = N;
        std::string id, tag;
    };
    // Counts up for the whole process and is not reset between tests, so the number in a new
    // user's id depends on earlier registrations. Compare ids with each other, not with a fixed
    // "user-1".
    static inline int registered_users = 0;
    static inline int live_clients = 0;
    static inline int live_users = 0;
    // Any nonzero code makes client_create fail before it allocates or counts anything. The
    // fixture does not reset it, so a test that sets it must put 0 back.
    static inline qvsl_error_code create_answer = 0;
    // When set, user_register fails with it after recording this detail on
    // the client, as a provider that read the service's message does.
    static inline qvsl_error_code register_answer = 0;
    // Goes to a "%s" format when register_answer is nonzero, so set both together.
    static inline const char* register_detail = nullptr;

    static qvsl_error_code client_create(const char* id, const char*, const char*, void** out) {
        if (create_answer != 0) return create_answer;
        auto* c = new client_context;
        c->id = id;
        *out = c;
        ++live_clients;
        return 0;
    }
    // A null value removes the option, while an empty string is stored as a set value.
    static qvsl_error_code option_set(void* context, const char* key, const char* value) {
        auto* c = static_cast<client_context*>(context);
        EXPECT_EQ(c->provider, N);
        if (value == nullptr) {
            c->options.erase(key);
        } else {
            c->options[key] = value;
        }
        return 0;
    }
    // An unset key still answers 0, with a null value. A returned text belongs to the map, so it
    // holds only until that option is changed or removed or the client is released.
    static qvsl_error_code option_get(void* context, const char* key, const char** out) {
        auto* c = static_cast<client_context*>(context);
        auto it = c->options.find(key);
        *out = it == c->options.end() ? nullptr : it->second.c_str();
        return 0;
    }
    static qvsl_error_code client_release(void* context) {
        EXPECT_EQ(static_cast<client_context*>(context)->provider, N);
        delete static_cast<client_context*>(context);
        --live_clients;
        return 0;
    }
    static qvsl_error_code user_register(void* client, uint32_t, void** out, sdkmgr_client* handle) {
        EXPECT_EQ(static_cast<client_context*>(client)->provider, N) << "another provider's client context";
        if (register_answer != 0) {
            // The detail is recorded under the mapped code, but the caller gets the unmapped one.
            // This path returns before a user is allocated, so neither the id number nor the live
            // count moves.
            EXPECT_EQ(_sdkmgr_error_set(handle, _sdkmgr_error_map(register_answer), "%s", register_detail), 0u);
            return register_answer;
        }
        auto* u = new user_context;
        u->id = "user-" + std::to_string(++registered_users);
        u->tag = "0123abcd";
        *out = u;
        ++live_users;
        return 0;
    }
    // "USER id tag", through the serialized-text encoding.
    static qvsl_error_code user_serialize(void* context, char** out) {
        auto* u = static_cast<user_context*>(context);
        const std::string plain = "USER " + u->id + " " + u->tag;
        // The size includes the terminating zero, because user_create reads the decoded block as a
        // C string. "USER user-1 0123abcd" is 20 characters, so 21 bytes are encoded.
        return _sdkmgr_serialization_encode(plain.c_str(), static_cast<uint32_t>(plain.size() + 1), out);
    }
    // Takes two forms of input: with a tag, the text is the id itself and the tag must pass the
    // hex check; without one, the text must be what user_serialize produced. Every failure returns
    // before the user is allocated, so the live count stays right.
    static qvsl_error_code user_create(const char* text, const char* tag, void** out) {
        std::string id, user_tag;
        if (tag != nullptr) {
            if (!qvsl_md5_is_hex(tag)) return kInvalidArg;
            id = text;
            user_tag = tag;
        } else {
            void* data = nullptr;
            uint32_t size = 0;
            if (const qvsl_error_code code = _sdkmgr_serialization_decode(text, &data, &size)) return code;
            // The stream keeps its own copy of the text, so the decoded block can be freed before
            // parsing, and the early return below leaks nothing.
            std::istringstream in(static_cast<const char*>(data));
            (void)_sdkmgr_serialization_free_data(data);  // the decoder's own block: nothing to act on
            std::string root;
            in >> root >> id >> user_tag;
            // Extraction splits at whitespace, so this format only carries ids and tags without
            // spaces.
            if (!qvsl_string_equal(root.c_str(), "USER", 1)) return kInvalidArg;
        }
        auto* u = new user_context;
        u->id = id;
        u->tag = user_tag;
        *out = u;
        ++live_users;
        return 0;
    }
    // Field 0 is the id and 1 the tag. The text points into the context and ends with
    // user_release.
    static qvsl_error_code user_get_field(void* context, uint32_t field, const char** out) {
        auto* u = static_cast<user_context*>(context);
        if (field > 1) return kInvalidArg;
        *out = field == 0 ? u->id.c_str() : u->tag.c_str();
        return 0;
    }
    static qvsl_error_code user_release(void* context) {
        EXPECT_EQ(static_cast<user_context*>(context)->provider, N) << "another provider's user context";
        delete static_cast<user_context*>(context);
        --live_users;
        return 0;
    }
    static qvsl_error_code not_ours(void*) { return kUnsupported; }

    static sdkmgr_lookup_provider table() {
        // Zeroed first, so a slot not assigned below stays null.
        sdkmgr_lookup_provider t{};
        t.free = not_ours;  // the registry puts its own free here
        t.client_create = client_create;
        t.client_option_set = option_set;
        t.client_option_get = option_get;
        t.client_release = client_release;
        t.user_register = user_register;
        t.user_serialize = user_serialize;
        t.user_create = user_create;
        t.user_get_field = user_get_field;
        t.user_release = user_release;
        return t;
    }
    static void register_it() {
        // The table is a local and ends with this call; the functions it points to are static and
        // outlive it.
        const sdkmgr_lookup_provider t = table();
        ASSERT_EQ(_sdkmgr_export_provider_register(QVSDK_INTERFACE_LOOKUP_PROVIDER, &t), 0u);
    }
};

// One initialize reference for each test, and the fake provider registered.
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsdk_sdkmanager_initialize(&handle_), 0u);
        fake_provider<1>::register_it();
    }
    void TearDown() override {
        EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
        // Holds only if the fixture's reference was the last one, so a test that initializes again
        // must shut down as often itself.
        EXPECT_EQ(_sdkmgr_is_initialized(), 0u);
        // Checked after the shutdown, so contexts released during it count as released too.
        EXPECT_EQ(fake_provider<1>::live_clients, 0);
        EXPECT_EQ(fake_provider<1>::live_users, 0);
    }

    // The check is not fatal, so a test continues after a failed creation. The caller releases the
    // client before the test ends.
    sdkmgr_client* make_client(const char* id = "12345-ABCDEF") {
        sdkmgr_client* client = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_client_create(id, "0123456789abcdef", "1.0", &client), 0u);
        return client;
    }

    const sdkmgr_handle_block* handle_ = nullptr;
};

// A folder of its own under the system's temporary folder, removed at the end.
class temp_folder {
public:
    temp_folder() {
        // The process id keeps parallel runs apart and the counter keeps folders within one
        // process apart: process 4242 gets "qvsdk_frame_4242_1", then "qvsdk_frame_4242_2".
        path_ = std::filesystem::temp_directory_path() /
                ("qvsdk_frame_" + std::to_string(qvsl_test::process_id()) + "_" + std::to_string(++counter()));
        std::filesystem::create_directories(path_);
    }
    ~temp_folder() {
        // The overload with an error code does not throw when removal fails, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Only builds the UTF-8 path; the file is not created.
    std::string file(const std::string& name) const { return qvsl_test::utf8(path_ / name); }
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

// Takes a UTF-8 path, as file() returns it. Binary mode keeps line endings as written, and a file
// that cannot be opened reads as an empty string.
inline std::string read_file(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace frame_test

#endif
