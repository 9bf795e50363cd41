#pragma once

// Shortcut files ("lnk") built byte by byte after the shell-link layout: the 76-byte header, an
// optional ID list, and link info with a local base path and a common path suffix.

#include <cstdint>
#include <string>
#include <vector>

namespace shell_link_fixtures {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

/// The 76-byte header with the link `flags` (0x1 ID list, 0x2 link info).
inline Bytes LinkHeader(uint32_t flags) {
    Bytes out;
    Put32(out, 0x4C);
    const uint8_t classId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    out.insert(out.end(), classId, classId + 16);
    Put32(out, flags);
    out.resize(0x4C, 0); // attributes, times, size, icon, show command, hot key, reserved
    return out;
}

/// Link info of header size 0x1C with `infoFlags` (0x1 local path): a four-byte volume record,
/// the local base path and the common path suffix.
inline Bytes LinkInfo(uint32_t infoFlags, const std::string& base, const std::string& suffix) {
    const uint32_t volume = 0x1C;
    const uint32_t baseAt = volume + 4;
    const uint32_t suffixAt = baseAt + static_cast<uint32_t>(base.size()) + 1;
    const uint32_t size = suffixAt + static_cast<uint32_t>(suffix.size()) + 1;
    Bytes out;
    Put32(out, size);
    Put32(out, 0x1C);
    Put32(out, infoFlags);
    Put32(out, volume);
    Put32(out, baseAt);
    Put32(out, 0); // no network part
    Put32(out, suffixAt);
    Put32(out, 4); // the volume record: its size only
    out.insert(out.end(), base.begin(), base.end());
    out.push_back(0);
    out.insert(out.end(), suffix.begin(), suffix.end());
    out.push_back(0);
    return out;
}

inline Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// A shortcut without an ID list to `target`.
inline Bytes Shortcut(const std::string& target) {
    return Join(LinkHeader(0x2), LinkInfo(1, target, ""));
}

} // namespace shell_link_fixtures
