// The key tree of a hive and its text form.
//
// The text form, one line per item (LF or CR LF; blanks and tabs around a line are ignored):
//
//     vorPane registry 1                       first line: the format and its version
//     ; anything                               a comment
//     [Software\Ostravel\DizoDI]               a key: its path below the hive's root ("[]": root)
//     "LaserDevice" = sz "ZDV 1"               a value of the key above: name, type, data
//
// A type is "sz" (REG_SZ), "binary" (REG_BINARY), "dword" (REG_DWORD) or any type as a decimal
// number. The data is one of three forms, whatever the type:
//     "text"         the bytes of the text and a terminating NUL;
//     4294967295     a decimal number up to 2^32 - 1: four bytes, little-endian;
//     <01 02 ff>     the bytes in hexadecimal, blanks between them optional ("<>": no bytes).
// In key names, value names and texts, "%HH" stands for the byte 0xHH; the writer uses it for
// '%', '"', the control codes and every byte from 0x7F on, so a text in any code page comes back
// unchanged and the file stays plain ASCII. The writer gives a REG_SZ that ends in its NUL the
// text form and a REG_DWORD of four bytes the number form, and writes everything else in
// hexadecimal. An empty text is the empty file: no keys below the root, no values.

#include "platform/win/RegistryTree.h"

#include "platform/win/HexDigit.h"
#include "platform/win/LastError.h"
#include "platform/win/PathInternal.h"
#include "platform/win/Registry.h"

#include <new>

namespace win32_registry {

namespace {

constexpr std::string_view kFormatLine = "vorPane registry 1";
constexpr char kHexDigits[] = "0123456789ABCDEF";

struct TypeName {
    DWORD type;
    std::string_view name;
};
constexpr TypeName kTypeNames[] = {{REG_SZ, "sz"}, {REG_BINARY, "binary"}, {REG_DWORD, "dword"}};

// Calls `visit` with each component of a path; stops and returns false when `visit` does.
template <class Visit>
bool ForEachComponent(std::string_view path, Visit&& visit) {
    while (!path.empty()) {
        const size_t end = path.find('\\');
        if (!visit(path.substr(0, end))) {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        path.remove_prefix(end + 1);
    }
    return true;
}

bool NeedsEscape(unsigned char c) noexcept {
    return c < 0x20 || c >= 0x7F || c == '%' || c == '"';
}

void AppendEscaped(std::string_view text, std::string& out) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
        } else {
            out += ch;
        }
    }
}

void AppendQuoted(std::string_view text, std::string& out) {
    out += '"';
    AppendEscaped(text, out);
    out += '"';
}

void AppendValue(std::string_view name, const RegistryValue& value, std::string& out) {
    AppendQuoted(name, out);
    out += " = ";
    bool named = false;
    for (const TypeName& t : kTypeNames) {
        if (t.type == value.type) {
            out += t.name;
            named = true;
        }
    }
    if (!named) {
        out += std::to_string(value.type);
    }
    out += ' ';
    const std::string_view data = value.data;
    if (value.type == REG_SZ && !data.empty() && data.back() == '\0') {
        AppendQuoted(data.substr(0, data.size() - 1), out);
    } else if (value.type == REG_DWORD && data.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i) {
            number = number << 8 | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
        }
        out += std::to_string(number);
    } else {
        out += '<';
        for (size_t i = 0; i < data.size(); ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
            if (i > 0) {
                out += ' ';
            }
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
        }
        out += '>';
    }
    out += '\n';
}

// Writes the section of `key`, whose escaped path is `path`, then those of its subkeys. The root
// gets a section only when it holds values.
void AppendKey(const RegistryKey& key, std::string& path, bool root, std::string& out) {
    if (!root || !key.values.empty()) {
        out += "\n[";
        out += path;
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            AppendValue(name, value, out);
        }
    }
    for (const auto& [name, subkey] : key.subkeys) {
        const size_t length = path.size();
        if (!root) {
            path += '\\';
        }
        AppendEscaped(name, path);
        AppendKey(*subkey, path, false, out);
        path.resize(length);
    }
}

bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) noexcept {
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A decimal number 0 to 2^32 - 1 with no sign; false for anything else.
bool ParseNumber(std::string_view digits, uint32_t& number) noexcept {
    if (digits.empty() || digits.size() > 10) {
        return false;
    }
    uint64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > UINT32_MAX) {
        return false;
    }
    number = static_cast<uint32_t>(n);
    return true;
}

// Appends the bytes that `text` stands for to `out`; false, naming the fault in `error`, on a
// '%' without two hexadecimal digits or on a raw '"'.
bool Unescape(std::string_view text, std::string& out, const char*& error) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            error = "a quote inside a name or text";
            return false;
        }
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            error = "'%' without two hexadecimal digits";
            return false;
        }
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return true;
}

// Reads the parts of a value line from left to right; every failure names its cause in `error`.
class LineReader {
public:
    explicit LineReader(std::string_view line) noexcept : m_rest(line) {}

    [[nodiscard]] bool AtEnd() const noexcept { return m_rest.empty(); }

    void SkipBlanks() noexcept {
        while (!m_rest.empty() && IsBlank(m_rest.front())) {
            m_rest.remove_prefix(1);
        }
    }

    [[nodiscard]] bool Take(char c) noexcept {
        if (m_rest.empty() || m_rest.front() != c) {
            return false;
        }
        m_rest.remove_prefix(1);
        return true;
    }

    /// A quoted text, unescaped, appended to `out`.
    [[nodiscard]] bool Quoted(std::string& out, const char*& error) {
        if (!Take('"')) {
            error = "a quoted name or text was expected";
            return false;
        }
        const size_t end = m_rest.find('"');
        if (end == std::string_view::npos) {
            error = "a quoted name or text is not closed";
            return false;
        }
        const std::string_view text = m_rest.substr(0, end);
        m_rest.remove_prefix(end + 1);
        return Unescape(text, out, error);
    }

    /// A run of lower-case letters and digits.
    [[nodiscard]] std::string_view Word() noexcept {
        size_t n = 0;
        while (n < m_rest.size() &&
               ((m_rest[n] >= 'a' && m_rest[n] <= 'z') || (m_rest[n] >= '0' && m_rest[n] <= '9'))) {
            ++n;
        }
        const std::string_view word = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return word;
    }

    /// The data of a value in one of its three forms, appended to `out`.
    [[nodiscard]] bool Data(std::string& out, const char*& error) {
        if (!m_rest.empty() && m_rest.front() == '"') {
            if (!Quoted(out, error)) {
                return false;
            }
            out += '\0';
            return true;
        }
        if (Take('<')) {
            return HexBytes(out, error);
        }
        uint32_t number = 0;
        if (!ParseNumber(Word(), number)) {
            error = "the data is not a text, a number up to 4294967295 or <bytes>";
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>(number >> (8 * i) & 0xFF);
        }
        return true;
    }

private:
    // Bytes in hexadecimal up to '>', the '<' already read.
    bool HexBytes(std::string& out, const char*& error) {
        for (;;) {
            SkipBlanks();
            if (Take('>')) {
                return true;
            }
            const int high = m_rest.size() >= 2 ? HexDigitValue(m_rest[0]) : -1;
            const int low = m_rest.size() >= 2 ? HexDigitValue(m_rest[1]) : -1;
            if (high < 0 || low < 0) {
                error = "bad hexadecimal byte";
                return false;
            }
            out += static_cast<char>(high << 4 | low);
            m_rest.remove_prefix(2);
        }
    }

    std::string_view m_rest;
};

bool ParseType(std::string_view word, DWORD& type) noexcept {
    for (const TypeName& t : kTypeNames) {
        if (t.name == word) {
            type = t.type;
            return true;
        }
    }
    return ParseNumber(word, type);
}

// Reads a key line "[path]" and creates its key in `tree`.
bool ParseKeyLine(std::string_view line, RegistryTree& tree, RegistryKey*& key,
                  const char*& error) {
    if (line.back() != ']') {
        error = "a key line does not end with ']'";
        return false;
    }
    std::string path;
    if (!Unescape(line.substr(1, line.size() - 2), path, error)) {
        return false;
    }
    if (CheckKeyPath(path) != ERROR_SUCCESS) {
        error = "a key path with an empty or too long name, or too deep";
        return false;
    }
    bool created = false;
    key = &tree.Create(path, created);
    return true;
}

// Reads a value line into `key`.
bool ParseValueLine(std::string_view line, RegistryKey& key, const char*& error) {
    LineReader reader(line);
    std::string name;
    if (!reader.Quoted(name, error)) {
        return false;
    }
    reader.SkipBlanks();
    if (!reader.Take('=')) {
        error = "'=' was expected after the value's name";
        return false;
    }
    reader.SkipBlanks();
    RegistryValue value;
    if (!ParseType(reader.Word(), value.type)) {
        error = "the type is not sz, binary, dword or a number up to 4294967295";
        return false;
    }
    reader.SkipBlanks();
    if (!reader.Data(value.data, error)) {
        return false;
    }
    reader.SkipBlanks();
    if (!reader.AtEnd()) {
        error = "text after the value's data";
        return false;
    }
    // A name given twice keeps its first spelling and its last data.
    const auto found = key.values.find(name);
    if (found != key.values.end()) {
        found->second = std::move(value);
    } else {
        key.values.emplace(std::move(name), std::move(value));
    }
    return true;
}

} // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const noexcept {
    return win32_path::CompareAnsiNoCase(a, b) < 0;
}

const char* HiveName(RegistryHive hive) noexcept {
    switch (hive) {
    case RegistryHive::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case RegistryHive::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RegistryHive::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    }
    return "";
}

DWORD CheckKeyPath(std::string_view path) noexcept {
    size_t depth = 0;
    while (!path.empty()) {
        const size_t end = path.find('\\');
        const size_t length = end == std::string_view::npos ? path.size() : end;
        if (length == 0) {
            return ERROR_BAD_PATHNAME;
        }
        if (length > kMaxKeyNameLength || ++depth > kMaxKeyDepth) {
            return ERROR_INVALID_PARAMETER;
        }
        if (end == std::string_view::npos) {
            break;
        }
        path.remove_prefix(end + 1);
        if (path.empty()) {
            return ERROR_BAD_PATHNAME;
        }
    }
    return ERROR_SUCCESS;
}

DWORD CopyValue(const RegistryValue* value, DWORD& type, std::string& data) noexcept {
    if (value == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    try {
        data = value->data;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    type = value->type;
    return ERROR_SUCCESS;
}

const RegistryKey* RegistryTree::Find(std::string_view path) const {
    const RegistryKey* key = &m_root;
    ForEachComponent(path, [&key](std::string_view name) {
        const auto found = key->subkeys.find(name);
        key = found != key->subkeys.end() ? found->second.get() : nullptr;
        return key != nullptr;
    });
    return key;
}

const RegistryValue* RegistryTree::FindValue(std::string_view path, std::string_view name) const {
    const RegistryKey* key = Find(path);
    if (key == nullptr) {
        return nullptr;
    }
    const auto found = key->values.find(name);
    return found != key->values.end() ? &found->second : nullptr;
}

RegistryKey& RegistryTree::Create(std::string_view path, bool& created) {
    RegistryKey* key = &m_root;
    created = false;
    ForEachComponent(path, [&key, &created](std::string_view name) {
        auto found = key->subkeys.find(name);
        if (found == key->subkeys.end()) {
            found = key->subkeys.emplace(std::string(name), std::make_unique<RegistryKey>()).first;
            created = true;
        } else {
            created = false;
        }
        key = found->second.get();
        return true;
    });
    return *key;
}

bool RegistryTree::Set(std::string_view path, std::string_view name, DWORD type,
                       std::string_view data) {
    bool created = false;
    RegistryKey& key = Create(path, created);
    const auto found = key.values.find(name);
    if (found != key.values.end()) {
        if (found->second.type == type && found->second.data == data) {
            return false;
        }
        found->second.data.assign(data);
        found->second.type = type;
        return true;
    }
    key.values.emplace(std::string(name), RegistryValue{type, std::string(data)});
    return true;
}

std::string RegistryTree::ToText(const char* hiveName) const {
    std::string out(kFormatLine);
    out += "\n; ";
    out += hiveName;
    out += ". One [key] per section, one value per line: \"name\" = type data.\n"
           "; Types: sz, binary, dword or a number. Data: \"text\" (its bytes and a NUL), a "
           "number\n"
           "; (4 bytes, little-endian) or <hexadecimal bytes>. %HH is the byte HH in names and "
           "texts.\n";
    std::string path;
    AppendKey(m_root, path, true, out);
    return out;
}

bool RegistryTree::FromText(std::string_view text, std::string& error) {
    RegistryTree tree;
    RegistryKey* key = nullptr;
    size_t lineNumber = 0;
    const char* fault = nullptr;
    while (!text.empty() && fault == nullptr) {
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view line = TrimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.find('\0') != std::string_view::npos) {
            fault = "a NUL byte";
        } else if (lineNumber == 1) {
            if (line != kFormatLine) {
                fault = "the first line is not \"vorPane registry 1\"";
            }
        } else if (line.empty() || line.front() == ';') {
            continue;
        } else if (line.front() == '[') {
            static_cast<void>(ParseKeyLine(line, tree, key, fault));
        } else if (key == nullptr) {
            fault = "a value before the first key";
        } else {
            static_cast<void>(ParseValueLine(line, *key, fault));
        }
    }
    if (fault != nullptr) {
        error = "line " + std::to_string(lineNumber) + ": " + fault;
        return false;
    }
    m_root = std::move(tree.m_root);
    return true;
}

} // namespace win32_registry
