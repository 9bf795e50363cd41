#pragma once

// Codec sets built from chosen symbols, and the symbol groups of coded images written and read
// in the field order the format gives, for the tests of the image codec.

#include "stream/LBitArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace codec_testing {

using Field = LLaserPreviewCodecField;

/// Coded groups: each the flags symbol followed by the fields it announces; a group {0} ends
/// an image.
using Groups = std::vector<std::vector<int32_t>>;

/// The fields after the flags, in the order they follow, with the flag that announces each.
inline constexpr std::pair<uint32_t, Field> kFieldOrder[] = {
    {0x0001, Field::Count},     {0x0008, Field::Palette},  {0x0010, Field::Color},
    {0x0020, Field::Residual},  {0x0040, Field::Residual}, {0x0200, Field::SoftBlankRates},
    {0x0400, Field::Selector},  {0x0800, Field::RateCode}, {0x1000, Field::ColorDelay},
    {0x2000, Field::DataValue}, {0x4000, Field::Duration},
};

/// Sets `quality`, counts `images` and builds the tables; false when a step fails.
inline bool CountAndBuild(LLaserPreviewCodecPars& pars, int32_t quality,
                          std::initializer_list<const LLaserPreviewImage*> images) {
    pars.SetQuality(quality);
    if (!pars.InitHistograms()) {
        return false;
    }
    for (const LLaserPreviewImage* image : images) {
        if (!image->EncodeCoded(pars, nullptr)) {
            return false;
        }
    }
    return pars.BuildTables();
}

/// Builds the set's tables from `groups` as symbols, at the set's widths; false when a step
/// fails (a symbol outside its field's range included).
inline bool BuildFromGroups(LLaserPreviewCodecPars& pars, const Groups& groups) {
    if (!pars.InitHistograms()) {
        return false;
    }
    for (const std::vector<int32_t>& group : groups) {
        if (!pars.GetHistogram(Field::Flags).Add(group[0], 1)) {
            return false;
        }
        size_t next = 1;
        for (const auto& [flag, field] : kFieldOrder) {
            if ((static_cast<uint32_t>(group[0]) & flag) != 0 &&
                (next == group.size() || !pars.GetHistogram(field).Add(group[next++], 1))) {
                return false;
            }
        }
    }
    return pars.BuildTables();
}

/// Writes `groups` with the set's tables.
inline void WriteGroups(LLaserPreviewCodecPars& pars, const Groups& groups, LBitArchive& archive) {
    for (const std::vector<int32_t>& group : groups) {
        pars.GetTable(Field::Flags).Encode(group[0], archive);
        size_t next = 1;
        for (const auto& [flag, field] : kFieldOrder) {
            if ((static_cast<uint32_t>(group[0]) & flag) != 0 && next < group.size()) {
                pars.GetTable(field).Encode(group[next++], archive);
            }
        }
    }
}

/// Reads groups with the set's tables until the group {0} (included) or an error.
inline Groups ReadGroups(const LLaserPreviewCodecPars& pars, LBitArchive& archive) {
    Groups groups;
    int32_t flags = 0;
    while (pars.GetTable(Field::Flags).Decode(flags, archive)) {
        std::vector<int32_t> group = {flags};
        for (const auto& [flag, field] : kFieldOrder) {
            int32_t symbol = 0;
            if ((static_cast<uint32_t>(flags) & flag) != 0 &&
                pars.GetTable(field).Decode(symbol, archive)) {
                group.push_back(symbol);
            }
        }
        groups.push_back(group);
        if (flags == 0) {
            break;
        }
    }
    return groups;
}

} // namespace codec_testing
