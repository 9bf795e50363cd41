#include "conversion/binding/CvtParPath.h"

XAString<char> GetCvtParPath(const XAString<char>& name,
                             const XAString<char>& /*typeText*/) noexcept {
    if (name.IsEmpty()) {
        return XAString<char>("Converter");
    }
    // LeftPadded pads a one-character name with a blank, which never reads as the prefix.
    const XAString<char> words =
        name.LeftPadded(2) == "o_" ? name.SubString(2, name.GetLength()) : name;
    return XAString<char>("Converter.") + words.Replace("_", ".");
}

const char* GetCvtParTypeText(CvtParKind kind) noexcept {
    switch (kind) {
    case CvtParKind::Bool:
        return "bool--";
    case CvtParKind::Int:
        return "int---";
    case CvtParKind::Double:
        return "double";
    case CvtParKind::String:
        return "string";
    }
    return "";
}
