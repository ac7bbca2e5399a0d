// Every list export's argument and handle checks, one row a case; each row
// also answers QVSDK_ERR_NOT_INITIALIZED while the library is down.
#include <functional>

#include "lists_api_fixture.h"

namespace lists_api_test {
namespace {

// Expected from every row's second call, whatever code the row names for its first.
constexpr qvsl_error_code kLibraryDown = QVSDK_ERR_NOT_INITIALIZED;

// The handles a row may pass, made by the fixture.
struct handles {
    // Live only for a row's first call. The test releases the list and the mdo before the second
    // call, so by then these members hold old addresses.
    sdkmgr_list* list;
    sdkmgr_list_element* element;
    sdkmgr_client* client;
    sdkmgr_user* user;
    sdkmgr_mdo* mdo;
    sdkmgr_list* unregistered;  // carries the list magic, never registered
    // Points at a zeroed uint32_t[4] and not at a real element, so a row may hand it only to an
    // export that is expected to refuse it.
    sdkmgr_list_element* unregistered_element;
};

// One row of kCases. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores, as GoogleTest demands.
struct arg_case {
    const char* name;
    // Runs twice per test, with the library up and then down, so it must not depend on state left
    // by an earlier call. The handles come in as a parameter because the table is built before any
    // fixture has made them.
    std::function<qvsl_error_code(const handles&)> call;
    qvsl_error_code expected;
};

// These three change only the pointer's type, never the address, so a row can pass a handle of one
// kind where another is expected. Taking const void* lets any object pointer convert without a
// cast at the call.
auto as_list(const void* handle) { return static_cast<sdkmgr_list*>(const_cast<void*>(handle)); }
auto as_mdo(const void* handle) { return static_cast<sdkmgr_mdo*>(const_cast<void*>(handle)); }
auto as_element(const void* handle) { return static_cast<sdkmgr_list_element*>(const_cast<void*>(handle)); }

// Shared targets for the out parameters. No test here reads them; they give a call a valid
// address, so that a missing out pointer is not what gets it refused. Being at namespace scope,
// they can be used by lambdas that capture nothing.
const char* text_out;
uint32_t number_out;
uint8_t byte_out;
sdkmgr_list* list_out;
sdkmgr_list_element* element_out;

// A new row should spoil one argument and keep the others usable; with two bad arguments the
// result would depend on the order in which the export checks them. Null, empty, or zero where
// numbering starts at 1, expects kInvalidArg; a live handle of another kind expects kWrongHandle;
// an object that was never registered expects kInvalidHandle.
const arg_case kCases[] = {
    {"RetrieveEmptyType",
     [](const handles& h) {
         // The two nullptr arguments before the out parameter are also passed by retrievals that
         // succeed, so they are not the reason for a refusal in these rows.
         return qvsdk_sdkmanager_list_retrieve("", "eng", kUs, kDetailed, h.client, h.user, nullptr, nullptr,
                                               &list_out);
     },
     kInvalidArg},
    {"RetrieveNoOut",
     [](const handles& h) {
         return qvsdk_sdkmanager_list_retrieve(kGenres, "eng", kUs, kDetailed, h.client, h.user, nullptr, nullptr,
                                               nullptr);
     },
     kInvalidArg},
    {"RetrieveNoClient",
     [](const handles& h) {
         // A null handle counts as a bad argument, not as a handle of the wrong kind, hence
         // kInvalidArg here and kWrongHandle for RetrieveUserAsClient.
         return qvsdk_sdkmanager_list_retrieve(kGenres, "eng", kUs, kDetailed, nullptr, h.user, nullptr, nullptr,
                                               &list_out);
     },
     kInvalidArg},
    {"RetrieveNoUser",
     [](const handles& h) {
         return qvsdk_sdkmanager_list_retrieve(kGenres, "eng", kUs, kDetailed, h.client, nullptr, nullptr, nullptr,
                                               &list_out);
     },
     kInvalidArg},
    {"RetrieveUserAsClient",
     [](const handles& h) {
         // The user handle is live and valid in its own right, so only a check of the handle's
         // kind can tell that it is no client. It is passed correctly as the user as well, which
         // leaves the client as the one fault.
         return qvsdk_sdkmanager_list_retrieve(kGenres, "eng", kUs, kDetailed, reinterpret_cast<sdkmgr_client*>(h.user),
                                               h.user, nullptr, nullptr, &list_out);
     },
     kWrongHandle},
    {"UpdateNoList",
     [](const handles& h) {
         // A null list is refused here, while the release export accepts one and returns 0, as the
         // last test in this file shows. That is why the table has no release row for null.
         return qvsdk_sdkmanager_list_update(nullptr, h.client, h.user, nullptr, nullptr, &byte_out);
     },
     kInvalidArg},
    {"UpdateNoClient",
     [](const handles& h) {
         return qvsdk_sdkmanager_list_update(h.list, nullptr, h.user, nullptr, nullptr, &byte_out);
     },
     kInvalidArg},
    {"UpdateNoUser",
     [](const handles& h) {
         return qvsdk_sdkmanager_list_update(h.list, h.client, nullptr, nullptr, nullptr, &byte_out);
     },
     kInvalidArg},
    {"UpdateNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_update(h.list, h.client, h.user, nullptr, nullptr, nullptr); },
     kInvalidArg},
    {"UpdateClientAsList",
     [](const handles& h) {
         // Compare with the next row: this handle is registered but is no list, the next one
         // carries the list magic but is not registered. The two must give different codes.
         return qvsdk_sdkmanager_list_update(as_list(h.client), h.client, h.user, nullptr, nullptr, &byte_out);
     },
     kWrongHandle},
    {"UpdateUnregistered",
     [](const handles& h) {
         return qvsdk_sdkmanager_list_update(h.unregistered, h.client, h.user, nullptr, nullptr, &byte_out);
     },
     kInvalidHandle},
    {"ReleaseClientAsList", [](const handles& h) { return qvsdk_sdkmanager_list_release(as_list(h.client)); },
     kWrongHandle},
    {"ReleaseUnregistered", [](const handles& h) { return qvsdk_sdkmanager_list_release(h.unregistered); },
     kInvalidHandle},
    {"SerializeNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_serialize(h.list, nullptr); }, kInvalidArg},
    {"SerializeMdoAsList", [](const handles& h) { return qvsdk_sdkmanager_list_serialize(as_list(h.mdo), &text_out); },
     kWrongHandle},
    {"DeserializeEmpty", [](const handles&) { return qvsdk_sdkmanager_list_deserialize("", &list_out); }, kInvalidArg},
    {"DeserializeNoOut", [](const handles&) { return qvsdk_sdkmanager_list_deserialize("text", nullptr); },
     kInvalidArg},
    {"RenderLevelZero", [](const handles& h) { return qvsdk_sdkmanager_list_render_to_xml(h.list, 0, 0, &text_out); },
     kInvalidArg},
    {"RenderNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_render_to_xml(h.list, 1, 0, nullptr); },
     kInvalidArg},
    {"TypeNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_get_type(h.list, nullptr); }, kInvalidArg},
    {"TypeNoList", [](const handles&) { return qvsdk_sdkmanager_list_get_type(nullptr, &text_out); }, kInvalidArg},
    {"LanguageNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_get_language(h.list, nullptr); },
     kInvalidArg},
    {"RegionNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_get_region(h.list, nullptr); }, kInvalidArg},
    {"DescriptorUnregistered",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_descriptor(h.unregistered, &text_out); }, kInvalidHandle},
    {"LevelCountNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_get_level_count(h.list, nullptr); },
     kInvalidArg},
    {"ElementCountLevelZero",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_element_count(h.list, 0, &number_out); }, kInvalidArg},
    {"ElementCountNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_get_element_count(h.list, 1, nullptr); },
     kInvalidArg},
    {"ElementLevelZero", [](const handles& h) { return qvsdk_sdkmanager_list_get_element(h.list, 0, 0, &element_out); },
     kInvalidArg},
    {"ElementNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_get_element(h.list, 1, 0, nullptr); },
     kInvalidArg},
    {"ElementByIdZero",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_element_by_id(h.list, 0, &element_out); }, kInvalidArg},
    {"ElementByIdNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_get_element_by_id(h.list, 1, nullptr); },
     kInvalidArg},
    {"ElementByMdoNoMdo",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_element_by_mdo(h.list, nullptr, 1, 0, &element_out); },
     kInvalidArg},
    {"ElementByMdoOrdinalZero",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_element_by_mdo(h.list, h.mdo, 0, 0, &element_out); },
     kInvalidArg},
    {"ElementByMdoNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_element_by_mdo(h.list, h.mdo, 1, 0, nullptr); },
     kInvalidArg},
    {"ElementByMdoListAsMdo",
     [](const handles& h) {
         // The same list is valid as the first argument and wrong as the second, so kWrongHandle
         // can only come from the check on the mdo.
         return qvsdk_sdkmanager_list_get_element_by_mdo(h.list, as_mdo(h.list), 1, 0, &element_out);
     },
     kWrongHandle},
    {"DisplayByIdZero",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_display_string_by_id(h.list, 0, 0, &text_out); },
     kInvalidArg},
    {"DisplayByIdNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_display_string_by_id(h.list, 1, 0, nullptr); },
     kInvalidArg},
    {"DisplayByMdoNoMdo",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_display_string_by_mdo(h.list, nullptr, 1, 0, &text_out); },
     kInvalidArg},
    {"DisplayByMdoOrdinalZero",
     [](const handles& h) { return qvsdk_sdkmanager_list_get_display_string_by_mdo(h.list, h.mdo, 0, 0, &text_out); },
     kInvalidArg},
    {"ElementDisplayNoElement",
     [](const handles&) { return qvsdk_sdkmanager_list_element_get_display_string(nullptr, &text_out); }, kInvalidArg},
    {"ElementDisplayNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_display_string(h.element, nullptr); },
     kInvalidArg},
    {"ElementDisplayUnregistered",
     [](const handles& h) {
         // The memory behind this handle is all zero and so does not carry another kind's magic;
         // the expected answer is kInvalidHandle, as for the unregistered list.
         return qvsdk_sdkmanager_list_element_get_display_string(h.unregistered_element, &text_out);
     },
     kInvalidHandle},
    {"ElementIdNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_element_get_id(h.element, nullptr); },
     kInvalidArg},
    {"ElementIdUnregistered",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_id(h.unregistered_element, &number_out); },
     kInvalidHandle},
    {"ElementSubmitIdNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_id_for_submit(h.element, nullptr); }, kInvalidArg},
    {"ElementValueEmptyKey",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_value(h.element, "", &text_out); }, kInvalidArg},
    {"ElementValueNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_value(h.element, QVSDK_LIST_KEY_DESC, nullptr); },
     kInvalidArg},
    {"ElementParentNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_parent(h.element, nullptr); }, kInvalidArg},
    {"ElementLevelNoOut", [](const handles& h) { return qvsdk_sdkmanager_list_element_get_level(h.element, nullptr); },
     kInvalidArg},
    {"ElementChildCountNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_child_count(h.element, nullptr); }, kInvalidArg},
    {"ElementChildNoOut",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_child(h.element, 0, nullptr); }, kInvalidArg},
    {"ElementChildUnregistered",
     [](const handles& h) { return qvsdk_sdkmanager_list_element_get_child(h.unregistered_element, 0, &element_out); },
     kInvalidHandle},
};

// ListsApi is already a GoogleTest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class ListExportArguments : public ListsApi, public ::testing::WithParamInterface<arg_case> {};

// Sets up one valid object of each kind, makes the row's call, checks that it downloaded nothing,
// gives the objects back, and then repeats the call with the library stopped.
TEST_P(ListExportArguments, AreCheckedBeforeAnyWork) {
    const arg_case& c = GetParam();
    sdkmgr_list* list = retrieve();
    ASSERT_NE(list, nullptr);
    sdkmgr_list_element* element = nullptr;
    // The element is reached through the list and is not released separately here, so the list
    // must stay held until the first call has been made.
    ASSERT_EQ(qvsdk_sdkmanager_list_get_element_by_id(list, 1, &element), 0u);
    sdkmgr_mdo* mdo = nullptr;
    // Asserted because a null mdo would hide a fault: ElementByMdoOrdinalZero would still get its
    // kInvalidArg, but for the missing mdo and not for the ordinal 0.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_create_from_id("123456789", "0123456789abcdef0123456789abcdef",
                                                  QVSDK_ID_SOURCE_ALBUM, &mdo),
              0u);
    // Has the right magic, so a look at the magic alone would accept it; only the check for
    // registration can refuse it. It lives on the stack and must never reach a release that
    // succeeds.
    sdkmgr_list fake{QVSDK_MAGIC_LIST, nullptr, 1, {nullptr}, nullptr, nullptr, nullptr};
    uint32_t fake_element[4] = {};
    const handles h{list, element, client_, user_, mdo, &fake, as_element(fake_element)};
    // Taken after retrieve(), which may itself download, so that the comparison below covers the
    // row's call alone.
    const int downloads = list_service::downloads;
    EXPECT_EQ(c.call(h), c.expected);
    EXPECT_EQ(list_service::downloads, downloads) << "nothing downloaded";
    // Both releases must still succeed, which also shows that the refused call did not use up the
    // caller's hold on either object.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);

    // With the library down nothing is looked at.
    stop();
    // h still holds the list and mdo released above, so this call is sound only if the export
    // tests for the library being up before it touches a handle.
    EXPECT_EQ(c.call(h), kLibraryDown);
    // Leaves the library running again, as the test found it.
    start();
}

// The generator turns a row into a test such as
// Exports/ListExportArguments.AreCheckedBeforeAnyWork/UpdateNoList, so a failure names its row and
// one row can be run by filter.
INSTANTIATE_TEST_SUITE_P(Exports, ListExportArguments, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListsApi, ReleaseOfNoListSucceedsAndEachReleaseDropsOneRegistration) {
    EXPECT_EQ(qvsdk_sdkmanager_list_release(nullptr), 0u);
    sdkmgr_list* list = retrieve();
    // The second retrieval returns the same object from the cache but counts as a registration of
    // its own, so two releases are owed.
    EXPECT_EQ(retrieve(), list);
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);
    // Both callers' references are gone, and the one left is the cache's.
    EXPECT_EQ(references(list), 1u);
    EXPECT_EQ(_sdkmgr_handle_validate(list, QVSDK_MAGIC_LIST), 0u) << "the cache's object stays registered";
    // The handle still validates, so the refusal is for incorrect usage and not for an invalid
    // handle: no caller's registration is left to drop.
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), QVSDK_ERR_INCORRECT_USAGE) << "released more often than retrieved";
    EXPECT_EQ(references(list), 1u) << "the cache's reference is not the caller's to drop";
    EXPECT_EQ(retrieve(), list) << "still cached";
    // Three retrievals have run by now, and only the first had to download anything.
    EXPECT_EQ(list_service::downloads, 2) << "the list and the genre mapping, once";
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);
}

}  // namespace
}  // namespace lists_api_test
