/*
 * Reads the text of a scene description and applies it to a scene, one statement a line. The text
 * is first checked for a wide encoding, then split whole into statements by Tokenize; each goes to
 * a Builder, which finds the handler of its first word and hands it an Args, a cursor that takes
 * the words in turn and checks their form. Anything wrong is thrown as a Failure, which
 * ApplyStatements turns into "path:line: reason", so handlers need not know their line. Statements
 * applied before a failing one stay in the scene. The same tokenizer and keyword table also decide
 * whether a file looks like a description at all.
 */
#include "host/SceneDescription.h"

#include "host/SceneDescriptionInternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace host {
namespace {

using description::Builder;
using description::Failure;
using description::Statement;
using description::Token;

/// The largest description the host reads.
constexpr std::uintmax_t kMaxDescriptionBytes = 16u << 20;

/// The UTF-8 byte-order mark some editors write at the start of a text file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// The byte-order marks of the wide encodings, the four-byte ones first (UTF-32LE's starts as
/// UTF-16LE's).
constexpr std::pair<std::string_view, const char*> kWideMarks[] = {
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
    {std::string_view("\xFF\xFE", 2), "UTF-16LE"},
    {std::string_view("\xFE\xFF", 2), "UTF-16BE"},
};

/// How much of a file's start LooksLikeSceneDescription reads.
constexpr std::streamsize kRecognitionBytes = 4096;

/// `text` without the byte-order mark it may start with.
std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    return text;
}

/// A text in a wide encoding: its name and the bytes of its characters.
struct WideText {
    const char* encoding = nullptr; ///< null: a text of 8-bit characters
    size_t mark = 0;                ///< the length of its byte-order mark (0: none)
    size_t width = 1;               ///< bytes a character
    size_t low = 0;                 ///< where in a character its low byte lies
};

/// The wide encoding `text` is in, by its byte-order mark, else by where the NUL bytes of its
/// first characters lie (a description starts with ASCII: "b\0o\0" is UTF-16LE).
WideText FindWideEncoding(std::string_view text) {
    // The first mark that fits decides, so the table's order counts. The low byte comes first in a
    // character of an LE encoding and last in one of a BE encoding: UTF-32BE gets width 4 and low
    // 3, UTF-16BE width 2 and low 1.
    for (const auto& [mark, name] : kWideMarks) {
        if (text.starts_with(mark)) {
            const std::string_view encoding(name);
            const size_t width = encoding.starts_with("UTF-32") ? 4 : 2;
            return {name, mark.size(), width, encoding.ends_with("LE") ? 0 : width - 1};
        }
    }
    // The guess below needs four bytes: one character of UTF-32 or two of UTF-16. A shorter text
    // without a mark counts as 8-bit.
    if (text.size() < 4) {
        return {};
    }
    const auto nul = [&text](size_t i) { return text[i] == '\0'; };
    // The four patterns exclude one another, so their order does not matter. The UTF-16 ones need
    // two ASCII characters at the start; one followed by a character with a high byte that is not
    // NUL is not recognised.
    if (!nul(0) && nul(1) && nul(2) && nul(3)) {
        return {"UTF-32LE", 0, 4, 0};
    }
    if (nul(0) && nul(1) && nul(2) && !nul(3)) {
        return {"UTF-32BE", 0, 4, 3};
    }
    if (!nul(0) && nul(1) && !nul(2) && nul(3)) {
        return {"UTF-16LE", 0, 2, 0};
    }
    if (nul(0) && !nul(1) && nul(2) && !nul(3)) {
        return {"UTF-16BE", 0, 2, 1};
    }
    return {};
}

/// The ASCII characters of a text in the wide encoding `wide` as 8-bit text (a character above
/// ASCII becomes '?'): enough to tell whether it starts as a description.
std::string NarrowStart(std::string_view text, const WideText& wide) {
    std::string narrow;
    // Steps by whole characters; bytes left over at the end that make no full character are
    // dropped.
    for (size_t i = wide.mark; i + wide.width <= text.size(); i += wide.width) {
        bool ascii = static_cast<unsigned char>(text[i + wide.low]) < 0x80;
        for (size_t k = 0; k < wide.width; ++k) {
            // A low byte below 0x80 is not enough: in UTF-16LE the bytes 41 01 have the low byte
            // of 'A' but a high byte of 1, so the character becomes '?'.
            ascii = ascii && (k == wide.low || text[i + k] == '\0');
        }
        narrow += ascii ? text[i + wide.low] : '?';
    }
    return narrow;
}

/// Splits the text into statements, one per line with words; '#' outside quotes starts a
/// comment. Throws Failure (with the line in `failedLine`) for an unterminated quote or a bad
/// escape.
std::vector<Statement> Tokenize(std::string_view text, int& failedLine) {
    std::vector<Statement> statements;
    Statement current;
    int line = 1;
    size_t i = 0;
    // Ends the line's statement. A blank line or one with only a comment has no words and gives no
    // statement, so each statement handed on has a words[0], on which the callers rely.
    const auto endLine = [&]() {
        if (!current.words.empty()) {
            current.line = line;
            statements.push_back(std::move(current));
        }
        // Resets after the move too, as a moved-from statement need not be empty.
        current = Statement();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            // Must come before the line is counted, so that the statement gets the number of the
            // line it stands on.
            endLine();
            ++line;
            ++i;
        } else if (c == '#') {
            // Stops before the line break, which the branch above must still see to end the
            // statement and count the line.
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            // Takes the '\r' of a CRLF line end as well, so such files need no handling of their
            // own.
            ++i;
        } else if (c == '"') {
            Token token;
            token.quoted = true;
            ++i;
            bool closed = false;
            // A quoted word ends at its line's end at the latest, so a forgotten quote is reported
            // on its own line and does not swallow the following ones.
            while (i < text.size() && text[i] != '\n') {
                if (text[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (text[i] == '\\') {
                    if (i + 1 >= text.size() || (text[i + 1] != '"' && text[i + 1] != '\\')) {
                        failedLine = line;
                        throw Failure{"a backslash in quotes must be followed by \" or \\"};
                    }
                    // Skips the backslash, and the line below then adds the character after it
                    // untested; that is how \" gets into the word without closing it.
                    ++i;
                }
                token.text += text[i++];
            }
            if (!closed) {
                failedLine = line;
                throw Failure{"a quoted word is not closed on its line"};
            }
            // An empty pair of quotes still gives a word, with empty text, unlike anything outside
            // quotes.
            current.words.push_back(std::move(token));
        } else {
            Token token;
            // The first character is known to be none of those that stop the loop, so each pass
            // moves on. A quote ends a bare word without a blank: A="b c" gives two words, the
            // bare A= and the quoted b c.
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
                   text[i] != '"' && text[i] != '#') {
                token.text += text[i++];
            }
            current.words.push_back(std::move(token));
        }
    }
    // The last line may have no line break to end it.
    endLine();
    return statements;
}

} // namespace

namespace description {

// Makes bytes that would not show in a message readable: a tab becomes \x09, and a byte-order mark
// inside the text, where Tokenize keeps it as part of a word, becomes \xEF\xBB\xBF. Other bytes,
// those of UTF-8 letters among them, pass as they are.
std::string Visible(const std::string& word) {
    std::string shown;
    for (size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        const bool mark = std::string_view(word).substr(i).starts_with(kByteOrderMark);
        if (c < 0x20 || c == 0x7F || mark) {
            for (size_t k = 0; k < (mark ? kByteOrderMark.size() : 1); ++k) {
                char hex[5];
                // Without the cast a byte from 0x80 up could be widened as a negative int and
                // print as FFFFFFEF, of which the buffer would keep only the start.
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(word[i + k]));
                shown += hex;
            }
            // Two of the mark's three bytes are skipped here, the third by the loop's own step.
            i += mark ? kByteOrderMark.size() - 1 : 0;
        } else {
            shown += word[i];
        }
    }
    return shown;
}

// Bytes from 0x80 up pass, so UTF-8 names are accepted. `what` opens the message, and the name is
// shown through Visible since it holds a byte that would not print.
void CheckFileNameWord(const std::string& word, const char* what) {
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            throw Failure{std::string(what) + " '" + Visible(word) +
                          "' holds a control byte, which no file name here may hold"};
        }
    }
}

Color ToColor(const Point3& p) {
    return Color(p.x, p.y, p.z);
}

// The stream's default keeps six significant digits: 1234567 becomes "1.23457e+06". ExactText is
// for values where that loses too much.
std::string NumberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Keeps up to ten significant digits, without trailing zeros: 1234567 stays "1234567" and 0.5 is
// "0.5". A value with more digits is still rounded.
std::string ExactText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Moves on only when the word matches, so a handler can try one keyword after another. A quoted
// word never matches, which lets a name spelled like a keyword be given in quotes.
bool Args::Accept(const char* keyword) {
    if (More() && !words[at].quoted && words[at].text == keyword) {
        ++at;
        return true;
    }
    return false;
}

bool Args::NextIsNumber() const {
    return More() && !words[at].quoted && ParseNumber(words[at].text, nullptr);
}

// Takes a word quoted or not, where Word and the number readers refuse a quoted one.
std::string Args::Name(const char* what) {
    if (!More()) {
        throw Failure{std::string("expected ") + what};
    }
    return words[at++].text;
}
std::string Args::Word(const char* what) {
    if (!More() || words[at].quoted) {
        throw Failure{std::string("expected ") + what};
    }
    return words[at++].text;
}
// The cursor moves only once the number is good, so that Seen still finds the refused word for the
// message.
double Args::Number(const char* what) {
    double value = 0.0;
    if (!More() || words[at].quoted || !ParseNumber(words[at].text, &value)) {
        throw Failure{std::string("expected ") + what + " (a number)" + Seen()};
    }
    ++at;
    return value;
}
float Args::Float(const char* what) {
    const double value = Number(what);
    // Checked before the conversion, whose result is undefined for a value outside float's range:
    // 1e39 is a good double but is refused here.
    if (std::fabs(value) > std::numeric_limits<float>::max()) {
        throw Failure{std::string(what) + " is too large"};
    }
    return static_cast<float>(value);
}
float Args::Positive(const char* what) {
    const float value = Float(what);
    // Tests the float, not the double read: 1e-50 is above 0 as a double but becomes 0 as a float,
    // and is refused.
    if (!(value > 0.0f)) {
        throw Failure{std::string(what) + " must be above 0"};
    }
    return value;
}
long Args::Integer(const char* what, long low, long high) {
    if (!More() || words[at].quoted) {
        throw Failure{std::string("expected ") + what};
    }
    const std::string& text = words[at].text;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole word must be used up, so "1.0" and "1e3" are refused though Number takes them.
    // Base 10 reads "010" as ten. Both `low` and `high` are allowed values.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        throw Failure{std::string("expected ") + what + " (a whole number from " +
                      std::to_string(low) + " to " + std::to_string(high) + ")" + Seen()};
    }
    ++at;
    return value;
}
Point3 Args::Point(const char* what) {
    // Read in separate statements because the order in which a call's arguments are evaluated is
    // not fixed; inside the constructor call x, y and z could be swapped.
    const float x = Float(what);
    const float y = Float(what);
    const float z = Float(what);
    return Point3(x, y, z);
}
bool Args::OnOff(const char* what) {
    const std::string word = Word(what);
    if (word == "on" || word == "true" || word == "yes" || word == "1") {
        return true;
    }
    if (word == "off" || word == "false" || word == "no" || word == "0") {
        return false;
    }
    // Word has already moved past the refused word, so the message uses the copy and not Seen,
    // which would show the next one. The words are compared with regard to case.
    throw Failure{std::string("expected on or off for ") + what + ", not '" + word + "'"};
}
void Args::End() const {
    if (More()) {
        throw Failure{"unexpected '" + words[at].text + "'"};
    }
}
// Throws whatever is left on the line, naming the next word or saying that the line ended too
// early.
void Args::Unexpected() const {
    throw Failure{More() ? "unexpected '" + words[at].text + "'" : "unexpected end of line"};
}

// Tells whether the whole of `text` is a finite decimal number. `out` may be null to test only, as
// NextIsNumber does, and is left alone when the answer is false.
bool Args::ParseNumber(const std::string& text, double* out) {
    // Decimal only: strtod would take hexadecimal ("0x10", "0x1p3") too.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The character test lets through words such as "1.2.3" or "--5"; strtod stops early in them,
    // so `end` is not at the NUL. "1e999" fails by its range.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        return false;
    }
    if (out) {
        *out = value;
    }
    return true;
}
std::string Args::Seen() const {
    return More() ? ", not '" + words[at].text + "'" : "";
}

// `folder` is empty when `path` is a bare file name.
Builder::Builder(HostScene& scene, const DescriptionOptions& options, const std::string& path)
    : scene(scene), options(options), folder(std::filesystem::path(path).parent_path()) {}

void Builder::Apply(const Statement& statement) {
    Args args(statement);
    const std::string& keyword = statement.words[0].text;
    if (statement.words[0].quoted) {
        throw Failure{"a statement starts with a keyword, not a quoted word"};
    }
    // The keyword must match exactly, case included. Visible in the message below shows a stray
    // byte-order mark or control byte that would make a known keyword look unknown for no reason.
    const auto found = Handlers().find(keyword);
    if (found == Handlers().end()) {
        throw Failure{"unknown statement '" + Visible(keyword) + "'"};
    }
    (this->*found->second)(args);
}

bool Builder::IsKeyword(const std::string& word) {
    return Handlers().contains(word);
}

const std::map<std::string, Builder::Handler>& Builder::Handlers() {
    // Built once, at the first call. Apply and IsKeyword both use it, so a statement added here is
    // run and also recognised at the start of a file by LooksLikeSceneDescription.
    static const std::map<std::string, Handler> handlers = {
        {"ambient", &Builder::Ambient},
        {"attach", &Builder::Attach},
        {"box", &Builder::Box},
        {"camera", &Builder::Camera},
        {"clonefaces", &Builder::CloneFaces},
        {"deletefaces", &Builder::DeleteFaces},
        {"env", &Builder::Env},
        {"fps", &Builder::Fps},
        {"import", &Builder::Import},
        {"key", &Builder::Key},
        {"light", &Builder::Light},
        {"material", &Builder::Material},
        {"modifier", &Builder::Modifier},
        {"node", &Builder::Node},
        {"plane", &Builder::Plane},
        {"range", &Builder::Range},
        {"rect", &Builder::Rect},
        {"render", &Builder::Render},
        {"renderer", &Builder::RendererSettings},
        {"select", &Builder::Select},
        {"sphere", &Builder::Sphere},
        {"time", &Builder::Time},
        {"torus", &Builder::Torus},
        {"view", &Builder::View},
        {"viewport", &Builder::Viewport},
    };
    return handlers;
}

bool Builder::HoldsClass(INode* node, SClass_ID kind) {
    return node != nullptr && node->GetObjectRef() != nullptr &&
           node->GetObjectRef()->SuperClassID() == kind;
}

// Throws rather than returning null, so callers use the node without a test; ApplyStatements adds
// the line to the message.
INode* Builder::FindNode(const std::string& name) const {
    INode* node = scene.FindNode(name);
    if (node == nullptr) {
        throw Failure{"no node named '" + name + "'"};
    }
    return node;
}

INode* Builder::MeshNode(Args& args) {
    const std::string name = args.Name("a node's name");
    INode* node = FindNode(name);
    Object* object = node->GetObjectRef();
    // The node's object must be a mesh already: it is only tested, not converted, and a node
    // without an object is refused alike.
    if (object == nullptr || !object->IsSubClassOf(triObjectClassID)) {
        throw Failure{"node '" + name + "' holds no mesh"};
    }
    return node;
}

// Refuses a name in use, since later statements find nodes by name alone.
std::string Builder::NewName(Args& args) const {
    const std::string name = args.Name("a node's name");
    if (scene.FindNode(name) != nullptr) {
        throw Failure{"a node named '" + name + "' exists already"};
    }
    return name;
}

Mtl* Builder::FindMaterial(const std::string& name) const {
    const auto found = materials.find(name);
    if (found == materials.end()) {
        throw Failure{"no material named '" + name + "'"};
    }
    return found->second;
}

// Hold's failure is passed on as bad_alloc, which ApplyStatements reports as "out of memory" with
// the statement's line.
void Builder::Keep(ReferenceTarget* target) {
    if (!scene.Hold(target)) {
        throw std::bad_alloc();
    }
}

} // namespace description

namespace {

// Which statements of a description ApplyStatements applies: all, or its settings alone (its
// `env` and `renderer` statements).
enum class Statements { All, Settings };

// Applies the `which` statements of the description `text`, read from `path`, to `scene` as
// ReadSceneDescription does.
bool ApplyStatements(const std::string& text, const std::string& path, HostScene& scene,
                     const DescriptionOptions& options, Statements which, std::string& error) {
    // Comes before the split, which works on single bytes and would report the NULs of a wide text
    // as odd words instead of naming the cause.
    if (const WideText wide = FindWideEncoding(text); wide.encoding != nullptr) {
        error = path + ": the file is in " + wide.encoding +
                "; scene descriptions are read in UTF-8 (or ASCII): save it as UTF-8";
        return false;
    }
    int line = 0;
    try {
        // The whole text is split before anything is applied, so a bad quote on the last line
        // leaves the scene untouched. Tokenize sets `line` itself when it fails; afterwards the
        // loop does.
        const std::vector<Statement> statements = Tokenize(WithoutByteOrderMark(text), line);
        // One builder serves all the statements, so that a later one finds what an earlier one
        // defined, such as a material by its name.
        Builder builder(scene, options, path);
        for (const Statement& statement : statements) {
            line = statement.line;
            const Token& keyword = statement.words[0];
            // With Settings the other statements are skipped unchecked, so an unknown keyword
            // among them is not reported here; a quoting error anywhere in the text still is.
            if (which == Statements::All ||
                (!keyword.quoted && (keyword.text == "env" || keyword.text == "renderer"))) {
                builder.Apply(statement);
            }
        }
    } catch (const Failure& failure) {
        error = path + ":" + std::to_string(line) + ": " + failure.text;
        return false;
    } catch (const std::bad_alloc&) {
        error = path + ":" + std::to_string(line) + ": out of memory";
        return false;
    }
    return true;
}

// The text of the description at `path`: false with `error` set when it cannot be read or is
// larger than a description can be.
bool ReadDescriptionText(const std::string& path, std::string& text, std::string& error) {
    std::error_code failure;
    // The size is taken first so that a huge file is refused before memory is set aside for it. A
    // file of exactly 16 MiB is still read.
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) {
        error = "cannot read '" + path + "': " + failure.message();
        return false;
    }
    if (size > kMaxDescriptionBytes) {
        error = "cannot read '" + path + "': a description of more than 16 MiB";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    text.assign(static_cast<size_t>(size), '\0');
    // Fails when fewer bytes arrive than the size promised. An empty file reads zero bytes, which
    // succeeds and gives an empty description.
    if (!file || !file.read(text.data(), static_cast<std::streamsize>(size))) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

} // namespace

// `path` is not opened here: it serves the messages and gives the builder its folder.
bool ReadSceneDescription(const std::string& text, const std::string& path, HostScene& scene,
                          const DescriptionOptions& options, std::string& error) {
    return ApplyStatements(text, path, scene, options, Statements::All, error);
}

bool ReadDescriptionSettings(const std::string& path, HostScene& scene, std::string& error) {
    std::string text;
    const DescriptionOptions options;
    return ReadDescriptionText(path, text, error) &&
           ApplyStatements(text, path, scene, options, Statements::Settings, error);
}

bool LoadSceneDescription(const std::string& path, HostScene& scene,
                          const DescriptionOptions& options, std::string& error) {
    std::string text;
    return ReadDescriptionText(path, text, error) &&
           ReadSceneDescription(text, path, scene, options, error);
}

bool LooksLikeSceneDescription(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string start(static_cast<size_t>(kRecognitionBytes), '\0');
    file.read(start.data(), kRecognitionBytes);
    // Keeps only what was read. A file that cannot be opened leaves nothing, which yields no
    // statements and so the answer false.
    start.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    // Only whole lines: the last one read may be cut.
    const size_t lastBreak = start.rfind('\n');
    // A full buffer means the file may go on. Without any line break in it nothing is kept, and
    // the file is not taken for a description.
    if (static_cast<std::streamsize>(start.size()) == kRecognitionBytes) {
        start.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
    }
    // A description saved in a wide encoding is one still: reading it says so.
    if (const WideText wide = FindWideEncoding(start); wide.encoding != nullptr) {
        // The cut above falls right after the byte '\n', which in UTF-16LE splits the line break
        // in two; NarrowStart drops the half, and Tokenize ends the last statement at the text's
        // end.
        start = NarrowStart(start, wide);
    }
    // Wide texts have been narrowed by now, so a NUL left here marks data that is no text.
    if (start.find('\0') != std::string::npos) {
        return false;
    }
    int line = 0;
    try {
        const std::vector<Statement> statements = Tokenize(WithoutByteOrderMark(start), line);
        // Only the first statement's keyword decides, but all the whole lines read must split
        // without error: an unclosed quote in any of them makes the answer false.
        return !statements.empty() && !statements[0].words[0].quoted &&
               Builder::IsKeyword(statements[0].words[0].text);
    } catch (const Failure&) {
        return false;
    }
}

} // namespace host
