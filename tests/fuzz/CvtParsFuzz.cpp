// Fuzz target: the tagged archive form of the conversion parameters (LCvtPars::Read) from a
// memory archive, and the settings file reader (LoadFromFile) over the same bytes.
//
// Input: one byte of settings (bit 0: reset first; bit 1: read through a file), then the data.
// Checked: no double parameter is ever NaN or infinite, and after an error the record holds the
// defaults.

#include "conversion/CvtParFields.h"
#include "conversion/LCvtPars.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/FuzzFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void CheckFinite(const LCvtPars& pars) {
    for (size_t i = 0; i < CvtParFields.size(); ++i) {
        if (CvtParsTable[i].kind == CvtParKind::Double) {
            fuzz::Check(std::isfinite(pars.*CvtParFields[i].doubleField));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    const bool reset = (data[0] & 1) != 0;
    static const LCvtPars defaults;
    LCvtPars pars;
    pars.o_zdv_addr_or_name = "kept unless an error";
    CError error;
    if ((data[0] & 2) != 0) {
        const std::string& path = fuzz::WriteInputFile(data + 1, size - 1, "settings.cvt");
        error = pars.LoadFromFile(path.c_str(), reset);
    } else {
        LArchiveXString<XAString<char>> archive(data + 1, static_cast<int32_t>(size - 1), false);
        pars.Read(archive, reset);
        error = archive.GetError();
    }
    CheckFinite(pars);
    if (error.IsError()) {
        fuzz::Check(pars.Equals(defaults, LCvtPars::AllGroups));
    }
    return 0;
}
