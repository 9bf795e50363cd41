// The scene description's time and keys: the frame rate, the animation range, the current
// time, and keys of a node's transform, of its visibility and of its plug-in modifiers'
// parameters.

#include "host/SceneDescriptionInternal.h"
#include "platform/host/Interface.h"
#include "platform/host/Modifier.h"

#include <limits>
#include <string>

namespace host::description {

// A frame number at the frame rate in force: its time in ticks must fit 32 bits, so the
// limit falls as the rate does (13421772 at 30 frames a second, 2147483647 at 4800).
TimeValue Builder::Frames(Args& args, const char* what) {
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

void Builder::Fps(Args& args) {
    const long rate = args.Integer("the frame rate", 1, TIME_TICKSPERSEC);
    args.End();
    SetFrameRate(static_cast<int>(rate));
}

void Builder::Range(Args& args) {
    const TimeValue start = Frames(args, "the first frame");
    const TimeValue end = Frames(args, "the last frame");
    args.End();
    if (end < start) {
        throw Failure{"the range ends before it starts"};
    }
    GetCOREInterface()->SetAnimRange(Interval(start, end));
}

void Builder::Time(Args& args) {
    const TimeValue t = Frames(args, "the frame");
    args.End();
    GetCOREInterface()->SetTime(t, FALSE);
}

void Builder::Key(Args& args) {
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
    if (moved && !SetPlacementKey(*node, t, placement)) {
        throw std::bad_alloc();
    }
}

} // namespace host::description
