// Text shaped like the service's responses: nested elements with repeated
// names and varying values, the kind of body qv-zip and the envelope carry.
#ifndef QVSDK_BENCH_RESPONSE_XML_H
#define QVSDK_BENCH_RESPONSE_XML_H

#include <cstdint>
#include <string>
#include <vector>

namespace qvsdk_bench {

inline std::vector<uint8_t> response_xml(size_t size) {
    std::string text = "<?xml version=\"1.0\"?><RESPONSES><RESPONSE STATUS=\"OK\" IDENT=\"1\">";
    uint32_t seed = 12345;
    for (int i = 0; text.size() < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += "<ALBUM ORD=\"" + std::to_string(i) + "\"><QV_ID>" + std::to_string(seed) +
                "</QV_ID><ARTIST>Artist " + std::to_string(seed % 977) + "</ARTIST><TITLE>Album title " +
                std::to_string(seed % 4099) + "</TITLE><DATE>" + std::to_string(1960 + seed % 60) +
                "</DATE><GENRE NUM=\"" + std::to_string(seed % 61) + "\">Genre</GENRE><TRACK_COUNT>" +
                std::to_string(8 + seed % 12) + "</TRACK_COUNT></ALBUM>";
    }
    text.resize(size);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The sizes every format benchmark runs: 1 KB, 100 KB and 5 MB.
inline const std::vector<size_t>& response_sizes() {
    static const std::vector<size_t> sizes = {size_t{1} << 10, size_t{100} << 10, size_t{5} << 20};
    return sizes;
}

}  // namespace qvsdk_bench

#endif
