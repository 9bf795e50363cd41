/*
 * Describes the modifier class to the host and builds its parameter block from
 * ModifierParamsTable.def. The table is included three times under different definitions of
 * MOD_ROLLOUT and MOD_PARAM: for the id list that the compiler checks, for the rollouts, and for
 * the parameters. The MODP_ macros turn the words in its columns into host constants and
 * initialisers. The host makes modifiers through Create, which hands each one the descriptor, and
 * ModifierClassGlobals ties descriptor, dialog procedure and accessor to the block by address.
 */
#include "plugin/QXRenderModifierClassDesc.h"

#include "plugin/LKTModifier.h"
#include "plugin/ModifierParams.h"
#include "resources/StringTable.h"

#include <iterator>
#include <new>

namespace {

constexpr uint32_t kCategoryString = 1043;

// The words of ModifierParamsTable.def's columns.
#define MODP_BOOL TYPE_BOOL
#define MODP_INT TYPE_INT
#define MODP_FLOAT TYPE_FLOAT
#define MODP_RGBA TYPE_RGBA
#define MODP_DEFAULT_BOOL(value) ParamValue::Int(value)
#define MODP_DEFAULT_INT(value) ParamValue::Int(value)
#define MODP_DEFAULT_FLOAT(value) ParamValue::Float(static_cast<float>(value))
// The row gives its colour in parentheses, so (1, 0, 0) becomes the constructor call Point3 (1, 0,
// 0); the parentheses also keep the commas from splitting the macro argument.
#define MODP_DEFAULT_RGBA(value) ParamValue::Point(Point3 value)
#define MODP_ANIM (P_ANIMATABLE | P_RESET_DEFAULT)
#define MODP_RESET P_RESET_DEFAULT
// Expands to two designated initialisers, so it has to stand where ParamDef declares them, between
// the default value and the control.
#define MODP_RANGE(low, high)                                                                      \
    .hasRange = true, .range = ParamRange {                                                        \
        low, high                                                                                  \
    }
#define MODP_NO_RANGE .hasRange = false
// Drops the parentheses around a list: MODP_LIST (a, b) becomes a, b, so one macro argument can
// carry several items.
#define MODP_LIST(...) __VA_ARGS__
#define MODP_CHECKBOX(map, item)                                                                   \
    ParamUI {                                                                                      \
        CONTROL_CHECKBOX, map, {item}, {}                                                          \
    }
#define MODP_SPINNER(map, edit, spinner)                                                           \
    ParamUI {                                                                                      \
        CONTROL_SPINNER, map, {edit, spinner}, {}                                                  \
    }
#define MODP_RADIO(map, items, values)                                                             \
    ParamUI {                                                                                      \
        CONTROL_RADIO, map, {MODP_LIST items}, {                                                   \
            MODP_LIST values                                                                       \
        }                                                                                          \
    }
#define MODP_SWATCH(map, item)                                                                     \
    ParamUI {                                                                                      \
        CONTROL_COLORSWATCH, map, {item}, {}                                                       \
    }
#define MODP_COMBOBOX(map, item, strings)                                                          \
    ParamUI {                                                                                      \
        CONTROL_COMBOBOX, map, {item}, {                                                           \
            MODP_LIST strings                                                                      \
        }                                                                                          \
    }
#define MODP_NO_CONTROL                                                                            \
    ParamUI {}
#define MODP_CLOSED APPENDROLL_CLOSED
#define MODP_OPEN 0

// Every id 0..49 stands in exactly one row.
constexpr ParamID kParamIds[] = {
#define MOD_ROLLOUT(...)
#define MOD_PARAM(pid, ...) pid,
#include "plugin/ModifierParamsTable.def"
};
// A row added to or dropped from the table stops the build here until kModifierParamCount agrees.
static_assert(std::size(kParamIds) == kModifierParamCount, "ModifierParamsTable.def: 50 rows");

// With the row count checked above, 50 ids in range without a repeat must cover 0 to 49 with no
// gap. A second row with id 7 would find seen[7] set and give false.
constexpr bool EachIdOnce() {
    bool seen[kModifierParamCount] = {};
    for (const ParamID id : kParamIds) {
        if (id < 0 || id >= kModifierParamCount || seen[id]) {
            return false;
        }
        seen[id] = true;
    }
    return true;
}
static_assert(EachIdOnce(), "ModifierParamsTable.def: ids 0 to 49, each once");

} // namespace

// The conversion to Animatable* comes before the one to void*, since a void* keeps only an address
// and the host reads it back as an Animatable; with several bases that address can differ from the
// object's own.
void* QXRenderModifierClassDesc::Create(BOOL) {
    Animatable* modifier = new (std::nothrow) LKTModifier(this);
    return modifier;
}

const char* QXRenderModifierClassDesc::ClassName() {
    return StringResourceOrEmpty(kModifierClassNameString);
}

Class_ID QXRenderModifierClassDesc::ClassID() {
    return kModifierClassID;
}

const char* QXRenderModifierClassDesc::Category() {
    return StringResourceOrEmpty(kCategoryString);
}

// FALSE leaves the message to the default handling. The class adds no data of its own, so one
// object serves each rollout that names it.
INT_PTR LKTModifierDlgProc::DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The block description takes the addresses of classDesc, dlgProc and accessor, so those members
// are declared, and therefore constructed, before it. The first include makes a ParamRollout from
// each MOD_ROLLOUT row, the second a ParamDef from each MOD_PARAM row; the other macro expands to
// nothing each time. A column's word is pasted behind MODP_, so CLOSED picks MODP_CLOSED and
// USER_PROC picks &dlgProc.
ModifierClassGlobals::ModifierClassGlobals()
    : paramBlockDesc(kModifierBlockID, "vorPane max Parameters", 0, &classDesc,
                     P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, kModifierBlockRef,
                     {
#define MODP_USER_PROC &dlgProc
#define MODP_NO_PROC nullptr
#define MOD_ROLLOUT(rmap, rdialog, rtitle, rstate, rproc)                                          \
    ParamRollout{.map = rmap,                                                                      \
                 .dialog = rdialog,                                                                \
                 .title = rtitle,                                                                  \
                 .flags = MODP_##rstate,                                                           \
                 .proc = MODP_##rproc},
#define MOD_PARAM(...)
#include "plugin/ModifierParamsTable.def"
                     },
                     {
#define MODP_ACCESSOR &accessor
#define MODP_NO_ACCESSOR nullptr
#define MOD_ROLLOUT(...)
#define MOD_PARAM(pid, pname, ptype, pflags, pstring, pdefault, prange, pcontrol, paccessor)       \
    ParamDef{.id = pid,                                                                            \
             .internalName = #pname,                                                               \
             .type = MODP_##ptype,                                                                 \
             .flags = MODP_##pflags,                                                               \
             .localName = pstring,                                                                 \
             .defaultValue = MODP_DEFAULT_##ptype(pdefault),                                       \
             MODP_##prange,                                                                        \
             .ui = MODP_##pcontrol,                                                                \
             .accessor = MODP_##paccessor},
#include "plugin/ModifierParamsTable.def"
                     }) {
}
