// The request data writers on hostile keys, values and ordinals. The first
// byte picks the lookup type; each further line is "key<TAB>value<TAB>ordinal"
// (a key without a leading '!' gets the lookup-data prefix). Every call must
// answer success or the invalid-argument code, and the REQUEST must then
// render as XML that reads back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qvsl_hdo.h"
#include "sdkmgr_impl_qvsp_requests.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr qvsl_error_code kInvalidArg = 0x90800001u;
constexpr size_t kMaxCalls = 64;  // enough to revisit every element a writer makes

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = qvsl_hdo_initialize() == 0;
    check(started);
    if (size == 0) return 0;
    const sdkmgr::lookup_request_row& row = sdkmgr::kLookupRequestRows[data[0] % sdkmgr::kLookupRequestRowCount];
    hdo_node* request = nullptr;
    check(_sdkmgr_qvsp_request_for_type(row.lookup_type, &request) == 0);

    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    for (size_t calls = 0; at < input.size() && calls < kMaxCalls; ++calls) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        std::string key = line.substr(0, tab1);
        const std::string value =
            tab1 == std::string::npos ? std::string() : line.substr(tab1 + 1, tab2 == std::string::npos ? tab2 : tab2 - tab1 - 1);
        const uint32_t ordinal =
            tab2 == std::string::npos ? 1u : static_cast<uint32_t>(std::strtoul(line.c_str() + tab2 + 1, nullptr, 10));
        key = !key.empty() && key[0] == '!' ? key.substr(1) : "qvsdk_lookup_data_" + key;
        const qvsl_error_code code =
            _sdkmgr_qvsp_request_set_data(request, row.lookup_type, key.c_str(), value.c_str(), ordinal);
        check(code == 0 || code == kInvalidArg);
    }

    char* xml = nullptr;
    check(qvsl_hdo_to_xml(request, "REQUEST", 0, 0, &xml) == 0);
    hdo_node* back = nullptr;
    check(qvsl_hdo_from_xml(xml, &back, nullptr) == 0);
    check(qvsl_hdo_release(back) == 0);
    check(qvsl_hdo_free_text(xml) == 0);
    check(qvsl_hdo_release(request) == 0);
    return 0;
}
