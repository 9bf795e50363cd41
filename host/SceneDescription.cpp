#include "host/SceneDescription.h"

#include "host/HostModifiers.h"
#include "host/Primitives.h"
#include "host/RendererSettings.h"
#include "host/SceneImport.h"
#include "platform/host/Camera.h"
#include "platform/host/ClassDesc.h"
#include "platform/host/Interface.h"
#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/TriObject.h"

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
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace host {
namespace {

/// The largest description the host reads.
constexpr std::uintmax_t kMaxDescriptionBytes = 16u << 20;
/// The largest index a face, vertex or edge list may name.
constexpr long kMaxListIndex = (1L << 24) - 1;

/// The most attaches in a row: a node's pipeline evaluates the next node's within its own, one
/// call level each.
constexpr int kMaxAttachNesting = 64;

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

struct Failure {
    std::string text;
};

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
    for (const auto& [mark, name] : kWideMarks) {
        if (text.starts_with(mark)) {
            const std::string_view encoding(name);
            const size_t width = encoding.starts_with("UTF-32") ? 4 : 2;
            return {name, mark.size(), width, encoding.ends_with("LE") ? 0 : width - 1};
        }
    }
    if (text.size() < 4) {
        return {};
    }
    const auto nul = [&text](size_t i) { return text[i] == '\0'; };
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
    for (size_t i = wide.mark; i + wide.width <= text.size(); i += wide.width) {
        bool ascii = static_cast<unsigned char>(text[i + wide.low]) < 0x80;
        for (size_t k = 0; k < wide.width; ++k) {
            ascii = ascii && (k == wide.low || text[i + k] == '\0');
        }
        narrow += ascii ? text[i + wide.low] : '?';
    }
    return narrow;
}

/// `word` for a message: bytes that do not show (control characters, a byte-order mark) as
/// \xNN, so that the message says what the file holds.
std::string Visible(const std::string& word) {
    std::string shown;
    for (size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        const bool mark = std::string_view(word).substr(i).starts_with(kByteOrderMark);
        if (c < 0x20 || c == 0x7F || mark) {
            for (size_t k = 0; k < (mark ? kByteOrderMark.size() : 1); ++k) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(word[i + k]));
                shown += hex;
            }
            i += mark ? kByteOrderMark.size() - 1 : 0;
        } else {
            shown += word[i];
        }
    }
    return shown;
}

/// Throws Failure when `word`, which names a file or a folder (`what`), holds a byte no file
/// name may take as the scene means it: a NUL (which would cut the name short) or another
/// control byte.
void CheckFileNameWord(const std::string& word, const char* what) {
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            throw Failure{std::string(what) + " '" + Visible(word) +
                          "' holds a control byte, which no file name here may hold"};
        }
    }
}

/// One word of a statement.
struct Token {
    std::string text;
    bool quoted = false;
};

/// One statement: its line and its words, the keyword first.
struct Statement {
    int line = 0;
    std::vector<Token> words;
};

/// Splits the text into statements, one per line with words; '#' outside quotes starts a
/// comment. Throws Failure (with the line in `failedLine`) for an unterminated quote or a bad
/// escape.
std::vector<Statement> Tokenize(std::string_view text, int& failedLine) {
    std::vector<Statement> statements;
    Statement current;
    int line = 1;
    size_t i = 0;
    const auto endLine = [&]() {
        if (!current.words.empty()) {
            current.line = line;
            statements.push_back(std::move(current));
        }
        current = Statement();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            endLine();
            ++line;
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"') {
            Token token;
            token.quoted = true;
            ++i;
            bool closed = false;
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
                    ++i;
                }
                token.text += text[i++];
            }
            if (!closed) {
                failedLine = line;
                throw Failure{"a quoted word is not closed on its line"};
            }
            current.words.push_back(std::move(token));
        } else {
            Token token;
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
                   text[i] != '"' && text[i] != '#') {
                token.text += text[i++];
            }
            current.words.push_back(std::move(token));
        }
    }
    endLine();
    return statements;
}

/// The words of a statement after its keyword, read in order.
class Args {
public:
    explicit Args(const Statement& statement) : words(statement.words), at(1) {}

    bool More() const { return at < words.size(); }
    /// Whether the next word is `keyword` (an unquoted word); takes it when it is.
    bool Accept(const char* keyword) {
        if (More() && !words[at].quoted && words[at].text == keyword) {
            ++at;
            return true;
        }
        return false;
    }
    /// Whether the next word is quoted (without taking it).
    bool NextIsQuoted() const { return More() && words[at].quoted; }
    /// Whether the next word reads as a number (without taking it).
    bool NextIsNumber() const {
        return More() && !words[at].quoted && ParseNumber(words[at].text, nullptr);
    }

    std::string Name(const char* what) {
        if (!More()) {
            throw Failure{std::string("expected ") + what};
        }
        return words[at++].text;
    }
    std::string Word(const char* what) {
        if (!More() || words[at].quoted) {
            throw Failure{std::string("expected ") + what};
        }
        return words[at++].text;
    }
    double Number(const char* what) {
        double value = 0.0;
        if (!More() || words[at].quoted || !ParseNumber(words[at].text, &value)) {
            throw Failure{std::string("expected ") + what + " (a number)" + Seen()};
        }
        ++at;
        return value;
    }
    float Float(const char* what) {
        const double value = Number(what);
        if (std::fabs(value) > std::numeric_limits<float>::max()) {
            throw Failure{std::string(what) + " is too large"};
        }
        return static_cast<float>(value);
    }
    float Positive(const char* what) {
        const float value = Float(what);
        if (!(value > 0.0f)) {
            throw Failure{std::string(what) + " must be above 0"};
        }
        return value;
    }
    long Integer(const char* what, long low, long high) {
        if (!More() || words[at].quoted) {
            throw Failure{std::string("expected ") + what};
        }
        const std::string& text = words[at].text;
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
            throw Failure{std::string("expected ") + what + " (a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high) + ")" + Seen()};
        }
        ++at;
        return value;
    }
    Point3 Point(const char* what) {
        const float x = Float(what);
        const float y = Float(what);
        const float z = Float(what);
        return Point3(x, y, z);
    }
    bool OnOff(const char* what) {
        const std::string word = Word(what);
        if (word == "on" || word == "true" || word == "yes" || word == "1") {
            return true;
        }
        if (word == "off" || word == "false" || word == "no" || word == "0") {
            return false;
        }
        throw Failure{std::string("expected on or off for ") + what + ", not '" + word + "'"};
    }
    /// Fails when words are left.
    void End() const {
        if (More()) {
            throw Failure{"unexpected '" + words[at].text + "'"};
        }
    }
    [[noreturn]] void Unexpected() const {
        throw Failure{More() ? "unexpected '" + words[at].text + "'" : "unexpected end of line"};
    }

private:
    static bool ParseNumber(const std::string& text, double* out) {
        if (text.empty()) {
            return false;
        }
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) {
            return false;
        }
        if (out) {
            *out = value;
        }
        return true;
    }
    std::string Seen() const { return More() ? ", not '" + words[at].text + "'" : ""; }

    const std::vector<Token>& words;
    size_t at;
};

/// Where a node stands: what its transform is made of.
struct Placement {
    Point3 at;
    Point3 rotate; ///< degrees about x, then y, then z
    Point3 scale = Point3(1, 1, 1);
    bool hasTarget = false;
    Point3 target;
    Point3 up = Point3(0, 0, 1); ///< the direction that stays up when looking at the target
};

Matrix3 Rotation(int axis, double degrees) {
    const float c = static_cast<float>(std::cos(degrees * std::numbers::pi / 180.0));
    const float s = static_cast<float>(std::sin(degrees * std::numbers::pi / 180.0));
    switch (axis) {
    case 0:
        return Matrix3(Point3(1, 0, 0), Point3(0, c, s), Point3(0, -s, c), Point3());
    case 1:
        return Matrix3(Point3(c, 0, -s), Point3(0, 1, 0), Point3(s, 0, c), Point3());
    default:
        return Matrix3(Point3(c, s, 0), Point3(-s, c, 0), Point3(0, 0, 1), Point3());
    }
}

/// The rotation that turns the negative z axis towards `direction`, keeping `up` up where it
/// can (when the two are parallel, y or x is up instead).
Matrix3 LookAlong(const Point3& direction, const Point3& up) {
    Point3 z = Normalize(-direction);
    if (z == Point3()) {
        return Matrix3();
    }
    Point3 x = Normalize(CrossProd(up, z));
    if (x == Point3()) {
        x = Normalize(CrossProd(Point3(0, 1, 0), z));
    }
    if (x == Point3()) {
        x = Normalize(CrossProd(Point3(1, 0, 0), z));
    }
    return Matrix3(x, CrossProd(z, x), z, Point3());
}

Matrix3 Transform(const Placement& p) {
    const Matrix3 scale(Point3(p.scale.x, 0, 0), Point3(0, p.scale.y, 0), Point3(0, 0, p.scale.z),
                        Point3());
    Matrix3 turn =
        p.hasTarget ? LookAlong(p.target - p.at, p.up)
                    : Rotation(0, p.rotate.x) * Rotation(1, p.rotate.y) * Rotation(2, p.rotate.z);
    Matrix3 tm = scale * turn;
    tm.SetTrans(p.at);
    return tm;
}

/// Applies statements to a scene.
class Builder {
public:
    Builder(HostScene& scene, const DescriptionOptions& options, const std::string& path)
        : scene(scene), options(options), folder(std::filesystem::path(path).parent_path()) {}

    void Apply(const Statement& statement) {
        Args args(statement);
        const std::string& keyword = statement.words[0].text;
        if (statement.words[0].quoted) {
            throw Failure{"a statement starts with a keyword, not a quoted word"};
        }
        const auto found = Handlers().find(keyword);
        if (found == Handlers().end()) {
            throw Failure{"unknown statement '" + Visible(keyword) + "'"};
        }
        (this->*found->second)(args);
    }

    /// Whether `word` is the keyword of a statement.
    static bool IsKeyword(const std::string& word) { return Handlers().contains(word); }

private:
    using Handler = void (Builder::*)(Args&);

    /// The statements by their keywords.
    static const std::map<std::string, Handler>& Handlers() {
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

    // --- Time and settings ---

    /// A frame number at the frame rate in force: its time in ticks must fit 32 bits, so the
    /// limit falls as the rate does (13421772 at 30 frames a second, 2147483647 at 4800).
    static TimeValue Frames(Args& args, const char* what) {
        const long limit = std::numeric_limits<TimeValue>::max() / GetTicksPerFrame();
        try {
            return static_cast<TimeValue>(args.Integer(what, -limit, limit) * GetTicksPerFrame());
        } catch (Failure& failure) {
            if (!args.More() || args.NextIsQuoted()) {
                throw; // no number at all
            }
            failure.text += " (at " + std::to_string(GetFrameRate()) + " frames a second: times " +
                            "are counted in ticks, " + std::to_string(TIME_TICKSPERSEC) +
                            " a second, in 32 bits)";
            throw;
        }
    }

    void Fps(Args& args) {
        const long rate = args.Integer("the frame rate", 1, TIME_TICKSPERSEC);
        args.End();
        SetFrameRate(static_cast<int>(rate));
    }

    void Range(Args& args) {
        const TimeValue start = Frames(args, "the first frame");
        const TimeValue end = Frames(args, "the last frame");
        args.End();
        if (end < start) {
            throw Failure{"the range ends before it starts"};
        }
        GetCOREInterface()->SetAnimRange(Interval(start, end));
    }

    void Time(Args& args) {
        const TimeValue t = Frames(args, "the frame");
        args.End();
        GetCOREInterface()->SetTime(t, FALSE);
    }

    void Ambient(Args& args) {
        const Point3 colour = args.Point("the ambient colour");
        args.End();
        GetCOREInterface()->SetAmbient(0, colour);
    }

    void Render(Args& args) {
        Interface* core = GetCOREInterface();
        RenderSetup& render = scene.render;
        while (args.More()) {
            if (args.Accept("size")) {
                const long w = args.Integer("the width", 1, 16384);
                const long h = args.Integer("the height", 1, 16384);
                core->SetRendSize(static_cast<int>(w), static_cast<int>(h));
                render.sizeGiven = true;
            } else if (args.Accept("type")) {
                static const std::map<std::string, int> types = {{"normal", RENDTYPE_NORMAL},
                                                                 {"region", RENDTYPE_REGION},
                                                                 {"blowup", RENDTYPE_BLOWUP},
                                                                 {"selection", RENDTYPE_SELECT},
                                                                 {"crop", RENDTYPE_REGIONCROP}};
                const std::string word = args.Word("a render type");
                const auto found = types.find(word);
                if (found == types.end()) {
                    throw Failure{"unknown render type '" + word +
                                  "' (normal, region, blowup, selection, crop)"};
                }
                render.type = found->second;
            } else if (args.Accept("region")) {
                for (int& value : render.region) {
                    value = static_cast<int>(args.Integer("a region corner", 0, 16383));
                }
                if (render.region[2] < render.region[0] || render.region[3] < render.region[1]) {
                    throw Failure{"the region's second corner lies before its first"};
                }
            } else if (args.Accept("blowup")) {
                const float x = args.Float("the blow-up centre");
                const float y = args.Float("the blow-up centre");
                render.blowupCenter = Point2(x, y);
                const float fx = args.Positive("the blow-up factor");
                const float fy = args.Positive("the blow-up factor");
                render.blowupFactor = Point2(fx, fy);
            } else if (args.Accept("nth")) {
                core->SetRendNThFrame(static_cast<int>(args.Integer("the frame step", 1, 100000)));
            } else if (args.Accept("hidden")) {
                render.hidden = args.OnOff("hidden");
            } else if (args.Accept("frames")) {
                if (args.Accept("current")) {
                    core->SetRendTimeType(REND_TIMESINGLE);
                } else if (args.Accept("range")) {
                    core->SetRendTimeType(REND_TIMESEGMENT);
                } else {
                    const TimeValue start = Frames(args, "current, range or the first frame");
                    const TimeValue end = Frames(args, "the last frame");
                    if (end < start) {
                        throw Failure{"the frames end before they start"};
                    }
                    core->SetRendTimeType(REND_TIMERANGE);
                    core->SetRendStart(start);
                    core->SetRendEnd(end);
                }
            } else {
                args.Unexpected();
            }
        }
    }

    void View(Args& args) {
        if (args.Accept("camera")) {
            const std::string name = args.Name("a camera's name");
            if (!HoldsClass(scene.FindNode(name), CAMERA_CLASS_ID)) {
                throw Failure{"node '" + name + "' holds no camera"};
            }
            scene.render.camera = name;
            scene.render.viewport = -1;
        } else if (args.Accept("viewport")) {
            scene.render.viewport = static_cast<int>(args.Integer("a viewport (1 to 4)", 1, 4)) - 1;
            scene.render.camera.clear();
        } else {
            throw Failure{"expected camera NAME or viewport N"};
        }
        args.End();
    }

    void Viewport(Args& args) {
        Interface* core = GetCOREInterface();
        if (args.Accept("layout")) {
            const long layout = args.Integer("the layout (1 or 4)", 1, 4);
            if (layout != 1 && layout != 4) {
                throw Failure{"the layout shows 1 or 4 viewports"};
            }
            core->SetViewportLayout(layout == 1 ? VP_LAYOUT_1 : VP_LAYOUT_4);
            args.End();
            return;
        }
        const int index = static_cast<int>(args.Integer("layout or a viewport (1 to 4)", 1, 4)) - 1;
        const std::string label = "viewport " + std::to_string(index + 1);
        scene.viewportsDescribed[static_cast<size_t>(index)] = true;
        ViewExp* viewport = core->GetViewExp(index);
        static const std::map<std::string, int> types = {
            {"top", VIEW_TOP},       {"bottom", VIEW_BOTTOM},
            {"front", VIEW_FRONT},   {"back", VIEW_BACK},
            {"left", VIEW_LEFT},     {"right", VIEW_RIGHT},
            {"user", VIEW_ISO_USER}, {"perspective", VIEW_PERSP_USER},
            {"camera", VIEW_CAMERA}, {"spot", VIEW_SPOT}};
        const std::string word = args.Word("a view type");
        const auto type = types.find(word);
        if (type == types.end()) {
            throw Failure{"unknown view type '" + word + "'"};
        }
        INode* node = nullptr;
        if (type->second == VIEW_CAMERA || type->second == VIEW_SPOT) {
            const std::string name = args.Name("the node it looks through");
            node = scene.FindNode(name);
            if (!HoldsClass(node, type->second == VIEW_CAMERA ? CAMERA_CLASS_ID : LIGHT_CLASS_ID)) {
                throw Failure{"node '" + name + "' holds no " +
                              (type->second == VIEW_CAMERA ? "camera" : "light")};
            }
        }
        viewport->SetView(type->second, node);
        bool hasFrom = false;
        bool hasTo = false;
        Point3 from;
        Point3 to;
        while (args.More()) {
            if (args.Accept("fov")) {
                const double degrees = args.Number("the field of view");
                if (!(degrees > 0.0 && degrees < 180.0)) {
                    throw Failure{label + ": a field of view of " + Text(degrees) +
                                  " degrees is outside (0, 180)"};
                }
                viewport->SetFOV(static_cast<float>(degrees * std::numbers::pi / 180.0));
            } else if (args.Accept("zoom")) {
                const double zoom = args.Number("the zoom");
                if (!(zoom > 0.0) || zoom > 1e30) {
                    throw Failure{label + ": a zoom of " + Text(zoom) + " is not above 0"};
                }
                viewport->SetWidth(static_cast<float>(zoom * 400.0));
            } else if (args.Accept("from")) {
                from = args.Point("the eye");
                hasFrom = true;
            } else if (args.Accept("to")) {
                to = args.Point("the point looked at");
                hasTo = true;
            } else if (args.Accept("size")) {
                const long w = args.Integer("the width", 1, 16384);
                const long h = args.Integer("the height", 1, 16384);
                viewport->getGW()->SetSize(static_cast<int>(w), static_cast<int>(h));
            } else if (args.Accept("active")) {
                core->SetActiveViewport(index);
            } else if (args.Accept("safeframe")) {
                viewport->SetSFDisplay(args.OnOff("safeframe") ? TRUE : FALSE);
            } else {
                args.Unexpected();
            }
        }
        if (hasFrom || hasTo) {
            if (node != nullptr) {
                throw Failure{label + ": a camera or spot view looks through its node"};
            }
            Matrix3 eye = LookAlong(to - from, Point3(0, 0, 1));
            eye.SetTrans(from);
            viewport->SetAffineTM(Inverse(eye));
        }
    }

    void Env(Args& args) {
        const std::string name = args.Name("a variable's name");
        const std::string value = args.Name("its value");
        args.End();
        if (name.empty() || name.find('=') != std::string::npos) {
            throw Failure{"'" + name + "' cannot name an environment variable"};
        }
        // The renderer's variables name files and folders.
        CheckFileNameWord(value, "the value");
        scene.environment.emplace_back(name, value);
    }

    /// `renderer FIELD=VALUE ...`; a quoted value follows its `FIELD=` as a word of its own.
    void RendererSettings(Args& args) {
        if (!args.More()) {
            throw Failure{"expected FIELD=VALUE"};
        }
        while (args.More()) {
            const std::string word = args.Word("FIELD=VALUE");
            const size_t equals = word.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw Failure{"expected FIELD=VALUE, not '" + word + "'"};
            }
            std::string value = word.substr(equals + 1);
            if (value.empty() && args.NextIsQuoted()) {
                value = args.Name("a value");
            }
            if (word.substr(0, equals).ends_with("File")) {
                CheckFileNameWord(value, "the file name");
            }
            std::string error;
            if (!SetRendererSetting(word.substr(0, equals), value, scene.rendererChunks, error,
                                    scene.environment)) {
                throw Failure{error};
            }
        }
    }

    void Import(Args& args) {
        const std::string name = args.Name("a file to import");
        CheckFileNameWord(name, "the file name");
        ImportOptions import = options.import;
        while (args.More()) {
            if (args.Accept("smoothing")) {
                const double degrees = args.Number("the smoothing angle");
                if (!(degrees >= 0.0 && degrees <= 180.0)) {
                    throw Failure{"a smoothing angle of " + Text(degrees) +
                                  " degrees is outside [0, 180]"};
                }
                import.smoothingDegrees = degrees;
            } else if (args.Accept("axes")) {
                // "host": a +Y-up file turned to the host's +Z (the default); "file": as it is.
                if (args.Accept("file")) {
                    import.upAxis = UpAxis::kAsInFile;
                } else if (args.Accept("host")) {
                    import.upAxis = UpAxis::kTurnToZ;
                } else {
                    throw Failure{"expected host or file after axes"};
                }
            } else {
                args.Unexpected();
            }
        }
        if (!options.allowImport) {
            throw Failure{"import is not allowed here"};
        }
        std::filesystem::path file(name);
        if (file.is_relative()) {
            file = folder / file;
        }
        ImportSummary summary;
        std::string error;
        scene.imported.push_back(file.string());
        if (!ImportScene(file.string(), scene.Root(), summary, error, import)) {
            throw Failure{error};
        }
        if (!scene.NoteNames() || !scene.NoteCameraAspects(summary.cameraAspects)) {
            throw std::bad_alloc();
        }
        if (!summary.animation.Empty()) {
            GetCOREInterface()->SetAnimRange(summary.animation);
        }
    }

    // --- Materials ---

    void Material(Args& args) {
        const std::string name = args.Name("a material's name");
        if (materials.count(name) != 0) {
            throw Failure{"material '" + name + "' is defined already"};
        }
        if (args.Accept("multi")) {
            std::vector<Mtl*> subs;
            while (args.More()) {
                subs.push_back(FindMaterial(args.Name("a material")));
            }
            auto* multi = new MultiMtl();
            Keep(multi);
            if (!multi->SetNumSubMtls(static_cast<int>(subs.size()))) {
                throw std::bad_alloc();
            }
            for (size_t i = 0; i < subs.size(); ++i) {
                multi->SetSubMtl(static_cast<int>(i), subs[i]);
            }
            materials[name] = multi;
            return;
        }
        auto* mtl = new StdMtl();
        Keep(mtl);
        while (args.More()) {
            if (args.Accept("diffuse")) {
                mtl->diffuse = ToColor(args.Point("the diffuse colour"));
            } else if (args.Accept("ambient")) {
                mtl->ambient = ToColor(args.Point("the ambient colour"));
            } else if (args.Accept("specular")) {
                mtl->specular = ToColor(args.Point("the specular colour"));
            } else if (args.Accept("shininess")) {
                const float s = args.Float("the shininess");
                if (s < 0.0f || s > 1.0f) {
                    throw Failure{"the shininess lies in [0, 1]"};
                }
                mtl->shininess = s;
            } else {
                args.Unexpected();
            }
        }
        materials[name] = mtl;
    }

    // --- Nodes ---

    void Box(Args& args) {
        const std::string name = NewName(args);
        const float w = args.Positive("the width");
        const float l = args.Positive("the length");
        const float h = args.Positive("the height");
        Mesh mesh;
        if (!BuildBox(mesh, w, l, h)) {
            throw std::bad_alloc();
        }
        AddMesh(name, std::move(mesh), args);
    }

    void Sphere(Args& args) {
        const std::string name = NewName(args);
        const float r = args.Positive("the radius");
        int segments = 16;
        if (args.Accept("segments")) {
            segments = static_cast<int>(args.Integer("the segments", kMinSegments, kMaxSegments));
        }
        Mesh mesh;
        if (!BuildSphere(mesh, r, segments)) {
            throw std::bad_alloc();
        }
        AddMesh(name, std::move(mesh), args);
    }

    void Plane(Args& args) {
        const std::string name = NewName(args);
        const float w = args.Positive("the width");
        const float l = args.Positive("the length");
        int a = 1;
        int b = 1;
        if (args.Accept("segments")) {
            a = static_cast<int>(args.Integer("the segments", 1, kMaxSegments));
            b = static_cast<int>(args.Integer("the segments", 1, kMaxSegments));
        }
        Mesh mesh;
        if (!BuildPlane(mesh, w, l, a, b)) {
            throw std::bad_alloc();
        }
        AddMesh(name, std::move(mesh), args);
    }

    void Torus(Args& args) {
        const std::string name = NewName(args);
        const float r1 = args.Positive("the radius");
        const float r2 = args.Positive("the tube's radius");
        int a = 24;
        int b = 12;
        if (args.Accept("segments")) {
            a = static_cast<int>(args.Integer("the segments", kMinSegments, kMaxSegments));
            b = static_cast<int>(args.Integer("the sides", kMinSegments, kMaxSegments));
        }
        Mesh mesh;
        if (!BuildTorus(mesh, r1, r2, a, b)) {
            throw std::bad_alloc();
        }
        AddMesh(name, std::move(mesh), args);
    }

    void Rect(Args& args) {
        const std::string name = NewName(args);
        const float w = args.Positive("the width");
        const float l = args.Positive("the length");
        auto* shape = new PolylineShape();
        Keep(shape);
        if (args.Accept("thickness")) {
            shape->SetThickness(args.Positive("the thickness"));
        }
        if (!BuildRect(*shape, w, l)) {
            throw std::bad_alloc();
        }
        NodeOptions(MakeNode(name, shape), args);
    }

    void Camera(Args& args) {
        const std::string name = NewName(args);
        auto* camera = new StdCamera();
        Keep(camera);
        CameraState& state = camera->settings;
        INode* node = MakeNode(name, camera);
        float width = 0.0f;
        NodeOptions(node, args, [&](Args& more) {
            if (more.Accept("fov")) {
                const double degrees = more.Number("the field of view");
                if (!(degrees > 0.0 && degrees < 180.0)) {
                    throw Failure{"camera '" + name + "': a field of view of " + Text(degrees) +
                                  " degrees is outside (0, 180)"};
                }
                state.fov = static_cast<float>(degrees * std::numbers::pi / 180.0);
            } else if (more.Accept("ortho")) {
                state.isOrtho = TRUE;
            } else if (more.Accept("width")) {
                width = more.Positive("the orthographic width");
            } else if (more.Accept("clip")) {
                const float hither = more.Positive("the near distance");
                const float yon = more.Positive("the far distance");
                if (yon <= hither) {
                    throw Failure{"camera '" + name + "': the far distance lies before the near"};
                }
                state.manualClip = TRUE;
                state.hither = hither;
                state.yon = yon;
            } else {
                return false;
            }
            return true;
        });
        // The width an orthographic view shows is the one its perspective view shows at the
        // target distance, 2 tdist tan(fov / 2): `width` sets it, else a target's distance.
        const Placement& placement = placements[node];
        if (width > 0.0f) {
            state.tdist = static_cast<float>(width / (2.0 * std::tan(state.fov * 0.5)));
        } else if (placement.hasTarget && Length(placement.target - placement.at) > 0.0f) {
            state.tdist = Length(placement.target - placement.at);
        }
    }

    void Light(Args& args) {
        const std::string name = NewName(args);
        int type = OMNI_LGT;
        if (args.Accept("spot")) {
            type = SPOT_LGT;
        } else if (args.Accept("direct")) {
            type = DIRECT_LGT;
        } else if (!args.Accept("omni")) {
            throw Failure{"expected the light's type: omni, spot or direct"};
        }
        auto* light = new StdLight(type);
        Keep(light);
        LightState& state = light->settings;
        INode* node = MakeNode(name, light);
        NodeOptions(node, args, [&](Args& more) {
            if (more.Accept("color")) {
                state.color = ToColor(more.Point("the light's colour"));
            } else if (more.Accept("intensity")) {
                state.intens = more.Float("the intensity");
            } else if (more.Accept("hotspot")) {
                state.hotsize = Cone(more, "the hot spot");
            } else if (more.Accept("falloff")) {
                state.fallsize = Cone(more, "the fall-off");
            } else if (more.Accept("off")) {
                state.on = FALSE;
            } else if (more.Accept("shadow")) {
                state.shadow = TRUE;
            } else if (more.Accept("exclude")) {
                const std::string other = more.Name("a node to exclude");
                INode* excluded = FindNode(other);
                if (excluded == nullptr) {
                    throw Failure{"no node named '" + other + "'"};
                }
                if (light->GetExclList().AddNode(excluded) < 0) {
                    throw std::bad_alloc();
                }
            } else {
                return false;
            }
            return true;
        });
        state.hotsize = std::min(state.hotsize, state.fallsize);
    }

    void Node(Args& args) {
        const std::string name = args.Name("a node's name");
        INode* node = scene.FindNode(name);
        if (node == nullptr) {
            node = MakeNode(name, nullptr);
        }
        NodeOptions(node, args);
    }

    void Key(Args& args) {
        const std::string name = args.Name("a node's name");
        INode* node = FindNode(name);
        const TimeValue t = Frames(args, "the key's frame");
        if (args.Accept("modifier")) {
            const auto& list = pluginModifiers[node];
            if (list.empty()) {
                throw Failure{"node '" + name + "' has no plug-in modifier"};
            }
            size_t which = list.size() - 1;
            if (args.NextIsNumber()) {
                which = static_cast<size_t>(
                    args.Integer("the modifier's number", 1, static_cast<long>(list.size())) - 1);
            }
            if (!args.More()) {
                throw Failure{"expected a parameter and its value"};
            }
            AnimateOn();
            try {
                SetParameters(list[which], args, t);
            } catch (...) {
                AnimateOff();
                throw;
            }
            AnimateOff();
            return;
        }
        Placement placement = placements[node];
        bool moved = false;
        while (args.More()) {
            if (args.Accept("visibility")) {
                const float v = args.Float("the visibility");
                if (v < 0.0f || v > 1.0f) {
                    throw Failure{"the visibility lies in [0, 1]"};
                }
                if (!node->SetVisibilityKey(t, v)) {
                    throw std::bad_alloc();
                }
            } else if (PlacementOption(args, placement)) {
                moved = true;
            } else {
                args.Unexpected();
            }
        }
        if (moved && !node->SetTransformKey(t, Transform(placement))) {
            throw std::bad_alloc();
        }
    }

    // --- Pipeline steps ---

    void Select(Args& args) {
        INode* node = MeshNode(args);
        DWORD level = MESH_FACE;
        if (args.Accept("vertices")) {
            level = MESH_VERTEX;
        } else if (args.Accept("edges")) {
            level = MESH_EDGE;
        } else if (!args.Accept("faces")) {
            throw Failure{"expected faces, vertices or edges"};
        }
        AddStep(node, new SelectModifier(level, List(args, true)));
    }

    void DeleteFaces(Args& args) {
        INode* node = MeshNode(args);
        AddStep(node, new DeleteFacesModifier(List(args, false)));
    }

    void CloneFaces(Args& args) {
        INode* node = MeshNode(args);
        AddStep(node, new CloneFacesModifier(List(args, false)));
    }

    void Attach(Args& args) {
        INode* node = MeshNode(args);
        const std::string name = args.Name("the node to attach");
        INode* other = FindNode(name);
        args.End();
        // Refused when the other node's mesh would take this one's: an attach to itself, or
        // one that closes a cycle of attaches.
        std::vector<INode*> pending{other};
        std::set<INode*> seen;
        while (!pending.empty()) {
            INode* next = pending.back();
            pending.pop_back();
            if (next == node) {
                throw Failure{"attaching '" + name + "' to '" + node->GetName() +
                              "' would attach '" + node->GetName() + "' to itself"};
            }
            if (seen.insert(next).second) {
                for (INode* further : attaches[next]) {
                    pending.push_back(further);
                }
            }
        }
        // Each attach evaluates the other node's pipeline within this one's: the longest run of
        // attaches through the new one is how deep they nest.
        const int nesting = LongestRun(attachedBy, node) + 1 + LongestRun(attaches, other);
        if (nesting > kMaxAttachNesting) {
            throw Failure{"attaching '" + name + "' to '" + node->GetName() +
                          "' would nest attaches " + std::to_string(nesting) + " deep (at most " +
                          std::to_string(kMaxAttachNesting) + ")"};
        }
        attaches[node].push_back(other);
        attachedBy[other].push_back(node);
        AddStep(node, new AttachModifier(other));
    }

    /// The most attaches in a row that start at `from` and follow `graph` (each node to the nodes
    /// it takes meshes from, or to those that take its mesh); 0 when none does. The graph has no
    /// cycle; each node is gone through once, without recursion.
    static int LongestRun(const std::map<INode*, std::vector<INode*>>& graph, INode* from) {
        struct Step {
            INode* node;
            size_t next;
        };
        std::map<INode*, int> longest;
        std::vector<Step> pending{{from, 0}};
        while (!pending.empty()) {
            Step& step = pending.back();
            const auto edges = graph.find(step.node);
            if (edges != graph.end() && step.next < edges->second.size()) {
                INode* next = edges->second[step.next++];
                if (longest.count(next) == 0) {
                    pending.push_back({next, 0});
                }
                continue;
            }
            int best = 0;
            if (edges != graph.end()) {
                for (INode* next : edges->second) {
                    best = std::max(best, 1 + longest[next]);
                }
            }
            longest[step.node] = best;
            pending.pop_back();
        }
        return longest[from];
    }

    void Modifier(Args& args) {
        const std::string nodeName = args.Name("a node's name");
        INode* node = FindNode(nodeName);
        const std::string className = args.Name("a plug-in class");
        ClassDesc* desc = options.classes ? options.classes(className) : nullptr;
        if (desc == nullptr) {
            throw Failure{"the plug-in has no class named '" + className + "'"};
        }
        if (desc->SuperClassID() != OSM_CLASS_ID) {
            throw Failure{"class '" + className + "' is not a modifier"};
        }
        auto* made = static_cast<Animatable*>(desc->Create(FALSE));
        ::Modifier* modifier = made ? dynamic_cast<::Modifier*>(made) : nullptr;
        if (modifier == nullptr) {
            if (made) {
                made->DeleteThis();
            }
            throw Failure{"class '" + className + "' made no modifier"};
        }
        Keep(modifier);
        SetParameters(modifier, args, 0);
        if (!node->AddModifier(modifier)) {
            throw std::bad_alloc();
        }
        pluginModifiers[node].push_back(modifier);
    }

    /// Sets the parameters NAME VALUE... of a plug-in modifier at t.
    void SetParameters(::Modifier* modifier, Args& args, TimeValue t) {
        while (args.More()) {
            const std::string name = args.Name("a parameter's name");
            IParamBlock2* block = nullptr;
            const ParamDef* def = nullptr;
            for (int i = 0; i < modifier->NumParamBlocks() && def == nullptr; ++i) {
                block = modifier->GetParamBlock(i);
                def = block ? block->GetDesc()->GetParamDefByName(name.c_str()) : nullptr;
            }
            if (def == nullptr) {
                throw Failure{"the modifier has no parameter '" + name + "'"};
            }
            BOOL set = FALSE;
            switch (def->type) {
            case TYPE_BOOL:
                set = block->SetValue(def->id, t, args.OnOff(def->internalName) ? 1 : 0);
                break;
            case TYPE_INT:
                set = block->SetValue(def->id, t, ChoiceOrInteger(*def, args));
                break;
            case TYPE_FLOAT: {
                const float value = args.Float(def->internalName);
                if (def->hasRange && (value < def->range.low || value > def->range.high)) {
                    throw Failure{std::string(def->internalName) + " " + Exact(value) +
                                  " is outside its range " + Exact(def->range.low) + " to " +
                                  Exact(def->range.high)};
                }
                set = block->SetValue(def->id, t, value);
                break;
            }
            case TYPE_POINT3:
                set = block->SetValue(def->id, t, args.Point(def->internalName));
                break;
            case TYPE_RGBA: {
                const Point3 colour = args.Point(def->internalName);
                for (int i = 0; i < 3; ++i) {
                    if (!(colour[i] >= 0.0f && colour[i] <= 1.0f)) {
                        throw Failure{std::string(def->internalName) + " " + Exact(colour.x) + " " +
                                      Exact(colour.y) + " " + Exact(colour.z) +
                                      " is outside its range: red, green and blue from 0 to 1"};
                    }
                }
                set = block->SetValue(def->id, t, colour);
                break;
            }
            }
            if (!set) {
                throw Failure{"parameter '" + name + "' could not be set"};
            }
        }
    }

    /// A value of the integer parameter `def` in the range its controls keep: its spinner's, from
    /// the least to the greatest value of its radio buttons (the colour source's 4, the
    /// controller palette, is set by the palette entry and by scenes, not by a button), or an
    /// entry of its combo box. A value outside is refused, not clamped where nobody sees it.
    static int ChoiceOrInteger(const ParamDef& def, Args& args) {
        const ParamUI& ui = def.ui;
        long low = INT32_MIN;
        long high = INT32_MAX;
        if (def.hasRange) {
            low = static_cast<long>(def.range.low);
            high = static_cast<long>(def.range.high);
        } else if (ui.control == CONTROL_RADIO && !ui.values.empty()) {
            low = *std::min_element(ui.values.begin(), ui.values.end());
            high = *std::max_element(ui.values.begin(), ui.values.end());
        } else if (ui.control == CONTROL_COMBOBOX && !ui.values.empty()) {
            // One entry per string, 0 for the first.
            low = 0;
            high = static_cast<long>(ui.values.size()) - 1;
        }
        return static_cast<int>(args.Integer(def.internalName, low, high));
    }

    // --- Helpers ---

    static std::string Text(double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }

    /// `value` with every digit it needs, without an exponent up to ten digits: 1000000.
    static std::string Exact(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", value);
        return text;
    }

    static Color ToColor(const Point3& p) { return Color(p.x, p.y, p.z); }

    static float Cone(Args& args, const char* what) {
        const float degrees = args.Float(what);
        if (!(degrees > 0.0f && degrees < 180.0f)) {
            throw Failure{std::string(what) + " lies in (0, 180) degrees"};
        }
        return degrees;
    }

    static bool HoldsClass(INode* node, SClass_ID kind) {
        return node != nullptr && node->GetObjectRef() != nullptr &&
               node->GetObjectRef()->SuperClassID() == kind;
    }

    INode* FindNode(const std::string& name) const {
        INode* node = scene.FindNode(name);
        if (node == nullptr) {
            throw Failure{"no node named '" + name + "'"};
        }
        return node;
    }

    INode* MeshNode(Args& args) {
        const std::string name = args.Name("a node's name");
        INode* node = FindNode(name);
        Object* object = node->GetObjectRef();
        if (object == nullptr || !object->IsSubClassOf(triObjectClassID)) {
            throw Failure{"node '" + name + "' holds no mesh"};
        }
        return node;
    }

    std::string NewName(Args& args) const {
        const std::string name = args.Name("a node's name");
        if (scene.FindNode(name) != nullptr) {
            throw Failure{"a node named '" + name + "' exists already"};
        }
        return name;
    }

    Mtl* FindMaterial(const std::string& name) const {
        const auto found = materials.find(name);
        if (found == materials.end()) {
            throw Failure{"no material named '" + name + "'"};
        }
        return found->second;
    }

    void Keep(ReferenceTarget* target) {
        if (!scene.Hold(target)) {
            throw std::bad_alloc();
        }
    }

    INode* MakeNode(const std::string& name, Object* object) {
        auto owned = std::make_unique<INode>();
        owned->SetName(name.c_str());
        if ((object != nullptr && !owned->SetObjectRef(object)) ||
            !owned->SetTransformKey(0, Matrix3()) || !scene.Root()->AttachChild(owned.get())) {
            throw std::bad_alloc();
        }
        INode* node = owned.release();
        if (!scene.NoteName(node)) {
            throw std::bad_alloc();
        }
        placements[node] = Placement();
        return node;
    }

    void AddMesh(const std::string& name, Mesh mesh, Args& args) {
        auto* object = new TriObject();
        Keep(object);
        object->GetMesh() = std::move(mesh);
        NodeOptions(MakeNode(name, object), args);
    }

    /// Reads an option of the node's transform into `placement`; false when the next words are
    /// none.
    static bool PlacementOption(Args& args, Placement& placement) {
        if (args.Accept("at")) {
            placement.at = args.Point("the position");
        } else if (args.Accept("rotate")) {
            placement.rotate = args.Point("the rotation");
            placement.hasTarget = false;
        } else if (args.Accept("scale")) {
            const float first = args.Float("the scale");
            if (args.NextIsNumber()) {
                const float y = args.Float("the scale");
                const float z = args.Float("the scale");
                placement.scale = Point3(first, y, z);
            } else {
                placement.scale = Point3(first, first, first);
            }
        } else if (args.Accept("target")) {
            placement.target = args.Point("the target");
            placement.hasTarget = true;
        } else if (args.Accept("up")) {
            placement.up = args.Point("the up direction");
        } else {
            return false;
        }
        return true;
    }

    /// Reads the node options (and those `extra` takes) to the end of the statement.
    template <class Extra>
    void NodeOptions(INode* node, Args& args, Extra extra) {
        Placement& placement = placements[node];
        while (args.More()) {
            if (PlacementOption(args, placement) || extra(args)) {
                continue;
            }
            if (args.Accept("parent")) {
                const std::string name = args.Name("the parent's name");
                if (!FindNode(name)->AttachChild(node)) {
                    throw Failure{"node '" + name + "' cannot be the parent of '" +
                                  node->GetName() + "'"};
                }
            } else if (args.Accept("material")) {
                if (!node->SetMtl(FindMaterial(args.Name("a material")))) {
                    throw std::bad_alloc();
                }
            } else if (args.Accept("hidden")) {
                node->Hide(TRUE);
            } else if (args.Accept("renderable")) {
                node->SetRenderable(args.OnOff("renderable") ? TRUE : FALSE);
            } else if (args.Accept("selected")) {
                node->SetSelected(TRUE);
            } else {
                args.Unexpected();
            }
        }
        if (!node->SetTransformKey(0, Transform(placement))) {
            throw std::bad_alloc();
        }
    }

    void NodeOptions(INode* node, Args& args) {
        NodeOptions(node, args, [](Args&) { return false; });
    }

    /// A list of indices and ranges A-B to the end of the statement (none: an empty list,
    /// unless `required`).
    static BitArray List(Args& args, bool required) {
        std::vector<std::pair<long, long>> ranges;
        long highest = -1;
        while (args.More()) {
            const std::string word = args.Word("an index or a range A-B");
            const size_t dash = word.find('-', 1);
            const auto number = [&word](const std::string& text) {
                errno = 0;
                char* end = nullptr;
                const long value = std::strtol(text.c_str(), &end, 10);
                if (text.empty() || *end != '\0' || errno != 0 || value < 0 ||
                    value > kMaxListIndex) {
                    throw Failure{"'" + word + "' is no index or range (indices run from 0 to " +
                                  std::to_string(kMaxListIndex) + ")"};
                }
                return value;
            };
            const long first = number(word.substr(0, dash));
            const long last = dash == std::string::npos ? first : number(word.substr(dash + 1));
            if (last < first) {
                throw Failure{"the range '" + word + "' ends before it starts"};
            }
            ranges.emplace_back(first, last);
            highest = std::max(highest, last);
        }
        if (required && ranges.empty()) {
            throw Failure{"expected the indices"};
        }
        BitArray bits(static_cast<int>(highest + 1));
        for (const auto& [first, last] : ranges) {
            for (long i = first; i <= last; ++i) {
                bits.Set(static_cast<int>(i));
            }
        }
        return bits;
    }

    void AddStep(INode* node, ::Modifier* step) {
        Keep(step);
        if (!node->AddModifier(step)) {
            throw std::bad_alloc();
        }
    }

    HostScene& scene;
    const DescriptionOptions& options;
    std::filesystem::path folder;
    std::map<std::string, Mtl*> materials;
    std::map<INode*, Placement> placements;
    std::map<INode*, std::vector<::Modifier*>> pluginModifiers;
    std::map<INode*, std::vector<INode*>> attaches;
    std::map<INode*, std::vector<INode*>> attachedBy;
};

} // namespace

bool ReadSceneDescription(const std::string& text, const std::string& path, HostScene& scene,
                          const DescriptionOptions& options, std::string& error) {
    if (const WideText wide = FindWideEncoding(text); wide.encoding != nullptr) {
        error = path + ": the file is in " + wide.encoding +
                "; scene descriptions are read in UTF-8 (or ASCII): save it as UTF-8";
        return false;
    }
    int line = 0;
    try {
        const std::vector<Statement> statements = Tokenize(WithoutByteOrderMark(text), line);
        Builder builder(scene, options, path);
        for (const Statement& statement : statements) {
            line = statement.line;
            builder.Apply(statement);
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

bool LoadSceneDescription(const std::string& path, HostScene& scene,
                          const DescriptionOptions& options, std::string& error) {
    std::error_code failure;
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
    std::string text(static_cast<size_t>(size), '\0');
    if (!file || !file.read(text.data(), static_cast<std::streamsize>(size))) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return ReadSceneDescription(text, path, scene, options, error);
}

bool LooksLikeSceneDescription(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string start(static_cast<size_t>(kRecognitionBytes), '\0');
    file.read(start.data(), kRecognitionBytes);
    start.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    // Only whole lines: the last one read may be cut.
    const size_t lastBreak = start.rfind('\n');
    if (static_cast<std::streamsize>(start.size()) == kRecognitionBytes) {
        start.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
    }
    // A description saved in a wide encoding is one still: reading it says so.
    if (const WideText wide = FindWideEncoding(start); wide.encoding != nullptr) {
        start = NarrowStart(start, wide);
    }
    if (start.find('\0') != std::string::npos) {
        return false;
    }
    int line = 0;
    try {
        const std::vector<Statement> statements = Tokenize(WithoutByteOrderMark(start), line);
        return !statements.empty() && !statements[0].words[0].quoted &&
               Builder::IsKeyword(statements[0].words[0].text);
    } catch (const Failure&) {
        return false;
    }
}

} // namespace host
