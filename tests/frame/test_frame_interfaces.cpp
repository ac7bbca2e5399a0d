// The interface registry, the provider slots, ordinals 13 and 14 and the
// frame's own interface tables.
#include "frame_fixture.h"
#include "qvsl_http.h"
#include "qvsl_http_impl.h"
#include "sdkmgr_impl_qvsp_provider.h"

using namespace frame_test;

namespace {

using Interfaces = Frame;

// An invalid argument in the HTTP client's package 0x14. Getting this value back shows that the
// answer was not mapped into package 0x80 like the library's other errors.
constexpr qvsl_error_code kHttpInvalidArg = 0x90140001u;

// Fetches a table by name and casts it unchecked, so the type must be the one that belongs to the
// name. A failed fetch is recorded without stopping the test and gives back null. The caller frees
// the table.
template <typename Table>
Table* get(const sdkmgr_handle_block* handle, const char* name) {
    void* table = nullptr;
    EXPECT_EQ(handle->get_interface(name, &table), 0u) << name;
    return static_cast<Table*>(table);
}

int g_dsp_made = 0;
// Counts its calls and hands out the counter's own address as the table, so that a test can
// recognise the pointer. Nothing is allocated, so there is nothing to free.
qvsl_error_code dsp_make(void** out_table) {
    ++g_dsp_made;
    *out_table = &g_dsp_made;
    return 0;
}

}  // namespace

TEST_F(Interfaces, ProviderCopiesAreIndependent) {
    auto* first = get<sdkmgr_lookup_provider>(handle_, QVSDK_INTERFACE_LOOKUP_PROVIDER);
    auto* second = get<sdkmgr_lookup_provider>(handle_, QVSDK_INTERFACE_LOOKUP_PROVIDER);
    ASSERT_NE(first, nullptr);
    // Two fetches of the same interface must give two separate tables.
    ASSERT_NE(first, second);
    EXPECT_EQ(first->free, &_sdkmgr_interface_free);  // whatever slot 0 the module gave
    EXPECT_EQ(first->client_create, &fake_provider<1>::client_create);
    EXPECT_EQ(first->free(first), 0u);
    // Read after the first copy was freed, so the second can't share its memory.
    EXPECT_EQ(second->user_release, &fake_provider<1>::user_release);  // still usable
    EXPECT_EQ(second->free(second), 0u);

    // Replaced, then cleared: the cleared slot hands out the built-in provider.
    fake_provider<2>::register_it();
    auto* replaced = get<sdkmgr_lookup_provider>(handle_, QVSDK_INTERFACE_LOOKUP_PROVIDER);
    EXPECT_EQ(replaced->client_create, &fake_provider<2>::client_create);
    EXPECT_EQ(replaced->free(replaced), 0u);
    // A null table clears the slot, and the built-in provider takes over again.
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_LOOKUP_PROVIDER, nullptr), 0u);
    auto* builtin = get<sdkmgr_lookup_provider>(handle_, QVSDK_INTERFACE_LOOKUP_PROVIDER);
    EXPECT_EQ(builtin->client_create, &_sdkmgr_lookup_qvsp_client_create);
    EXPECT_EQ(builtin->lookup_release, &_sdkmgr_lookup_qvsp_release);
    EXPECT_EQ(builtin->free(builtin), 0u);
}

TEST_F(Interfaces, NamesAndRowsWithoutAGetterOrSetter) {
    void* table = nullptr;
    struct get_case {
        const char* name;
        qvsl_error_code answer;
    };
    // kUnsupported is for names the registry knows but won't hand out. kNotFoundWarning covers
    // both unknown names and known ones with nothing behind them yet.
    const get_case gets[] = {
        {QVSDK_INTERFACE_DSP_PROVIDER, kUnsupported},
        {QVSDK_INTERFACE_HTTP_PROVIDER, kUnsupported},
        {QVSDK_INTERFACE_STORAGE_PROVIDER, kNotFoundWarning},  // none registered
        {QVSDK_INTERFACE_DSP, kNotFoundWarning},
        {"_QVSDK_LOOKUP_INTERFACE", kNotFoundWarning},  // names differ by case
        {"_qvsdk_no_such_interface", kNotFoundWarning},
        {nullptr, kNotFoundWarning},
    };
    for (const get_case& c : gets)
        EXPECT_EQ(handle_->get_interface(c.name, &table), c.answer) << (c.name ? c.name : "NULL");
    EXPECT_EQ(handle_->get_interface(QVSDK_INTERFACE_CLIENTUSER, nullptr), kInvalidArg);

    // The address of the local serves only as a non-null table. A known name without a setter
    // gives kUnsupported and an unknown name gives kNotFound, where get_interface answers the same
    // unknown name with a warning.
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_LOOKUP, &table), kUnsupported);
    EXPECT_EQ(handle_->set_interface("_qvsdk_no_such_interface", &table), kNotFound);
    // Registering needs a table. Clearing with null is left to set_interface.
    EXPECT_EQ(_sdkmgr_export_provider_register(QVSDK_INTERFACE_DSP_PROVIDER, nullptr), kInvalidArg);

    // This export serves only the storage interface: another known name is unsupported, while an
    // empty or null name, or a null output, is an invalid argument.
    EXPECT_EQ(_sdkmgr_export_storage_interface_get(QVSDK_INTERFACE_LOOKUP, &table), kUnsupported);
    EXPECT_EQ(_sdkmgr_export_storage_interface_get("", &table), kInvalidArg);
    EXPECT_EQ(_sdkmgr_export_storage_interface_get(nullptr, &table), kInvalidArg);
    EXPECT_EQ(_sdkmgr_export_storage_interface_get(QVSDK_INTERFACE_STORAGE, nullptr), kInvalidArg);
}

TEST_F(Interfaces, DspProviderMakesTheDspInterface) {
    using make_fn = qvsl_error_code (*)(void**);
    // A DSP provider is a table whose first slot makes the interface, so an array of one function
    // is enough.
    const make_fn provider[1] = {dsp_make};
    ASSERT_EQ(_sdkmgr_export_provider_register(QVSDK_INTERFACE_DSP_PROVIDER, provider), 0u);
    void* table = nullptr;
    ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_DSP, &table), 0u);
    // The provider's pointer is passed through as it is, not copied, and one fetch makes one call
    // to the provider.
    EXPECT_EQ(table, &g_dsp_made);
    EXPECT_EQ(g_dsp_made, 1);
    EXPECT_EQ(_sdkmgr_dsp_interface_get(nullptr), kInvalidArg);
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_DSP_PROVIDER, nullptr), 0u);
    // The interface depends on its provider, so it goes away as soon as the slot is cleared.
    EXPECT_EQ(handle_->get_interface(QVSDK_INTERFACE_DSP, &table), kNotFoundWarning);
}

TEST_F(Interfaces, StorageAndHttpSlots) {
    // Clearing an empty slot touches nothing; a stored provider starts the
    // storage layer, and the storage interface wraps it.
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, nullptr), 0u);
    // All slots are null. The storage provider is accepted like this, whereas the HTTP provider
    // with the same array is refused below.
    void* slots[26] = {};
    void* table = nullptr;
    EXPECT_EQ(handle_->get_interface(QVSDK_INTERFACE_STORAGE, &table), kNotFoundWarning);
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, slots), 0u);
    for (const char* name : {QVSDK_INTERFACE_STORAGE_PROVIDER, QVSDK_INTERFACE_STORAGE}) {
        ASSERT_EQ(handle_->get_interface(name, &table), 0u) << name;
        // The first slot of both tables is the function that frees them, and it takes the table
        // itself, so one cast serves both types.
        EXPECT_EQ(static_cast<sdkmgr_table_free_fn*>(table)[0](table), 0u);
    }
    EXPECT_EQ(_sdkmgr_export_storage_interface_get(QVSDK_INTERFACE_STORAGE, &table), 0u);
    EXPECT_EQ(static_cast<sdkmgr_table_free_fn*>(table)[0](table), 0u);
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, nullptr), 0u);
    // Clearing a second time finds the slot already empty and still succeeds.
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, nullptr), 0u);
    EXPECT_EQ(handle_->get_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, &table), kNotFoundWarning);
    EXPECT_EQ(handle_->get_interface(QVSDK_INTERFACE_STORAGE, &table), kNotFoundWarning);
    // The HTTP client answers in its own package, unchanged; the query
    // protocol started with the library holds it running.
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_HTTP_PROVIDER, nullptr), 0u);
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_HTTP_PROVIDER, slots), kHttpInvalidArg);
    // Takes a reference of the test's own on the HTTP client, given back by the shutdown below.
    // The empty slots are refused with and without it.
    ASSERT_EQ(qvsl_http_initialize(), 0u);
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_HTTP_PROVIDER, slots), kHttpInvalidArg);  // empty slots
    // A copy of the built-in transport has its slots filled, so it is accepted where the empty
    // array was not. The slot is cleared again before the reference is given back.
    qvsl_http_provider transport = *qvsl_http_impl_provider();
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_HTTP_PROVIDER, &transport), 0u);
    EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_HTTP_PROVIDER, nullptr), 0u);
    ASSERT_EQ(qvsl_http_shutdown(), 0u);
    // The content interface, the built-in content provider and the lists
    // interface: a fresh table of their own each time.
    for (const char* name : {QVSDK_INTERFACE_CONTENT, QVSDK_INTERFACE_CONTENT_PROVIDER, QVSDK_INTERFACE_LISTMANAGER}) {
        ASSERT_EQ(handle_->get_interface(name, &table), 0u) << name;
        EXPECT_EQ(static_cast<sdkmgr_table_free_fn*>(table)[0](table), 0u);
    }
}

TEST_F(Interfaces, HandleManagerAndErrorInfoTables) {
    auto* handles = get<sdkmgr_handlemanager_interface>(handle_, QVSDK_INTERFACE_HANDLEMANAGER);
    auto* errors = get<sdkmgr_errorinfo_interface>(handle_, QVSDK_INTERFACE_ERRORINFO);
    ASSERT_NE(handles, nullptr);
    ASSERT_NE(errors, nullptr);
    // The magic is all that the typed checks need, so these objects hold nothing else. They live
    // on the stack and must be released before the test ends, because the registry knows them by
    // address.
    struct object {
        uint32_t magic;
    };
    object mdo{QVSDK_MAGIC_MDO}, list{QVSDK_MAGIC_LIST};
    ASSERT_EQ(handles->handle_add(&mdo), 0u);
    ASSERT_EQ(handles->handle_add(&list), 0u);
    EXPECT_EQ(handles->validate_mdo(&mdo), 0u);
    EXPECT_EQ(handles->validate_list(&list), 0u);
    EXPECT_EQ(handles->validate_list(&mdo), kWrongHandle);
    EXPECT_EQ(handles->validate_sdkmgr(handle_), 0u);
    // The SDK handle is itself registered, so asking for a client gives kWrongHandle rather than
    // kInvalidHandle.
    EXPECT_EQ(handles->validate_client(handle_), kWrongHandle);
    EXPECT_EQ(handles->validate_user(&mdo), kWrongHandle);
    // A magic of 0 asks only whether the handle is registered, whatever its type.
    EXPECT_EQ(handles->handle_validate(&mdo, 0), 0u);

    // The detail is a printf-style format, so the stored text is "network down". The record can be
    // set only while the handle is registered.
    ASSERT_EQ(errors->error_set(&mdo, 0x90800400u, "network %s", "down"), 0u);
    qvsl_error_code code = 0;
    const char* text = nullptr;
    ASSERT_EQ(errors->error_get(&mdo, &code, &text), 0u);
    EXPECT_EQ(code, 0x90800400u);
    EXPECT_STREQ(text, "network down");
    EXPECT_EQ(handles->handle_release(&mdo), 0u);
    EXPECT_EQ(handles->handle_validate(&mdo, 0), kInvalidHandle);
    EXPECT_EQ(handles->handle_release(&list), 0u);
    // Both tables are the caller's own copies, and each is freed through its own first function.
    EXPECT_EQ(handles->free(handles), 0u);
    EXPECT_EQ(errors->free(errors), 0u);
}
