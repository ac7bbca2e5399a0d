// Path queries on hostile input, in two modes chosen by the first byte:
// - even: the rest is a path, run by every query over a fixed response-shaped
//   document with the variables the system binds;
// - odd: the rest is a document, read into a tree and queried with the
//   system's own paths.
// Every handed-out node and value is released again, so leaks show.
#include <cstdint>
#include <cstring>
#include <string>

#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr const char* kDocument = R"(<ALBUM ID="9">
<CREDIT ID="1"><NAME TYPE="official" LANG="eng"><DISPLAY>Ann</DISPLAY></NAME></CREDIT>
<CREDIT ID="2"><ROLE ID="5" BILLING="lead"/><NAME><DISPLAY>Bob</DISPLAY></NAME></CREDIT>
<CREDIT ID="3"><PARTICIPATION ID="7"/><NAME TYPE="alias"><DISPLAY>Cy</DISPLAY></NAME></CREDIT>
<GENRE PRIMARY="N" ID="10"/><GENRE PRIMARY="Y" ID="11"/><GENRE VERSION="1">Rock</GENRE>
<TRACK_MATCHED>2</TRACK_MATCHED>
<TRACK><ORD>1</ORD><TUI><ID>t1</ID></TUI></TRACK><TRACK><ORD>2</ORD><TUI TYPE="x"><ID>t2</ID></TUI></TRACK>
<TITLE LANG="eng"><DISPLAY>E</DISPLAY></TITLE><TITLE><DISPLAY>N</DISPLAY></TITLE>
<XID DATASOURCE="qv-content"><IDSTR>x1</IDSTR></XID><DURATION UNITS="ms">100</DURATION>
</ALBUM>)";

// The system's paths, a few of each kind.
constexpr const char* kPaths[] = {
    "CREDIT[PARTICIPATION/@ID=\"7\"]/NAME/$DISPLAY",
    "GENRE[@PRIMARY=\"Y\"][[!@VERSION]|[@VERSION=\"1\"]]/@ID",
    "CREDIT[![PARTICIPATION|ROLE]]",
    "CREDIT[![PARTICIPATION|ROLE]]/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY",
    "XID(%ORD)/$IDSTR",
    "TRACK[$ORD=/$TRACK_MATCHED(%ORD)]",
    "MEDIA_OBJECT[@TYPE=%MEDIA_TYPE][TUI/$ID=%MATCH_TUI]",
    "/ALBUM",
    "TITLE[@LANG=%LANG][@TYPE=%TYPE][$DISPLAY]",
    "PARTICIPATION|ROLE/@ID",
    "ROLE(%ORD)/@BILLING",
    "$DURATION/@UNITS",
    "IDRELATION[$OBJECT_TYPE='SEASON']",
    "REV/$LEVEL",
    "ITEM",
    "ITEM/@ID",
    "RANGE/$START",
};

hdo_node* g_document = nullptr;
hdo_node* g_variables = nullptr;

void query_all(hdo_node* root, const char* path) {
    uint32_t count = 0;
    const qvsl_error_code counted = qvsl_hdo_qpath_count(root, path, g_variables, &count);
    check(counted == 0 || QVSL_IS_ERROR(counted));
    for (uint32_t index = 0; index < 3; ++index) {
        const char* text = nullptr;
        const qvsl_error_code code = qvsl_hdo_qpath_get_text(root, path, g_variables, index, &text);
        if (code == 0 && text != nullptr) check(std::strlen(text) < (1u << 30));
        hdo_node* node = nullptr;
        if (qvsl_hdo_qpath_get_node(root, path, g_variables, index, &node) == 0) check(qvsl_hdo_release(node) == 0);
        hdo_value* value = nullptr;
        if (qvsl_hdo_qpath_get_value(root, path, g_variables, index, &value) == 0) {
            check(qvsl_hdo_value_release(value) == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check(qvsl_hdo_initialize() == 0);
    check(qvsl_hdo_from_xml(kDocument, &g_document, nullptr) == 0);
    check(qvsl_hdo_create(&g_variables) == 0);
    const char* bound[][2] = {{"ORD", "2"}, {"LANG", "*"}, {"SPOKEN_LANG", "*"}, {"TYPE", "*"},
                              {"MEDIA_TYPE", "AV_WORK"}, {"MATCH_TUI", "t2"}, {"IDENT", "1"}};
    for (const auto& pair : bound) check(qvsl_hdo_value_add_text(g_variables, pair[0], pair[1], 0, nullptr) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);  // stops at a NUL when read
    if ((data[0] & 1) == 0) {
        query_all(g_document, rest.c_str());
        return 0;
    }
    hdo_node* root = nullptr;
    if (qvsl_hdo_from_xml(rest.c_str(), &root, nullptr) != 0) return 0;
    for (const char* path : kPaths) query_all(root, path);
    check(qvsl_hdo_release(root) == 0);
    return 0;
}
