#pragma once

// Exact comparison of conversion records row by row, for the tests and the fuzz targets (no test
// framework needed).

#include "conversion/record/CvtParFields.h"
#include "conversion/record/CvtParsTable.h"
#include "conversion/record/LCvtPars.h"

#include <cmath>
#include <cstddef>
#include <vector>

/// True when row `i` holds the same value in both records: doubles bit for bit (NaN equal to
/// NaN), strings byte for byte.
inline bool SameValue(const LCvtPars& a, const LCvtPars& b, std::size_t i) {
    const CvtParField& f = CvtParFields[i];
    switch (CvtParsTable[i].kind) {
    case CvtParKind::Bool:
        return a.*f.boolField == b.*f.boolField;
    case CvtParKind::Int:
        return a.*f.intField == b.*f.intField;
    case CvtParKind::Double: {
        const double x = a.*f.doubleField;
        const double y = b.*f.doubleField;
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case CvtParKind::String:
        return a.*f.stringField == b.*f.stringField;
    }
    return false;
}

/// The rows (record numbers - 1) in which the two records differ.
inline std::vector<std::size_t> DifferingRows(const LCvtPars& a, const LCvtPars& b) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        if (!SameValue(a, b, i)) {
            rows.push_back(i);
        }
    }
    return rows;
}
