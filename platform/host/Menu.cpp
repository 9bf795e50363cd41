/*
 * Keeps the host's menus as a graph of menus and items, and saves and restores that graph as text.
 * IMenuManager owns what NewMenu and NewMenuItem make; the bar, the registered list and sub-menu
 * links are plain pointers that hold until Reset. Saving walks the graph from the bar and the
 * registered menus and writes links as numbers. Loading parses and checks the whole file first,
 * then resets the manager and turns the numbers back into pointers. Action items hold ids, so
 * their actions are looked up at the time of asking.
 */
#include "platform/host/Menu.h"

#include "platform/host/HostInternal.h"
#include "platform/host/HostMenuBar.h"
#include "platform/host/Interface.h"
#include "platform/win/RegistryBackend.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// The menu file, one statement per line:
//
//     vorpane menus 1                        the first line: format and version
//     menu <n> <role> "<title>"              a menu, numbered n >= 1; role: bar (the main menu
//                                            bar), registered (a registered menu) or sub (only
//                                            reached as a sub-menu); its items follow:
//       separator
//       action <table> <command> "<title>"   table id and command id, in decimal
//       submenu <n> "<title>"                the menu numbered n
//       item "<title>"                       an empty item
//     end                                    ends the menu's items
//
// Titles are quoted; a quote, a backslash and any byte below 0x20 are written as \", \\ and
// \xHH. Empty lines are allowed. Exactly one menu is the bar.

namespace {

constexpr const char* kFirstLine = "vorpane menus 1";

// Produces the form that LineReader::Quoted reads back. Escaping control bytes keeps a title on
// one line: a line feed, 0x0A, becomes \x0A, its digits taken from hex[0] and hex[10].
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes;
        // as unsigned values they are copied unchanged, which keeps UTF-8 titles intact.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

/// The words of one line of the menu file.
class LineReader {
public:
    explicit LineReader(const std::string& text) : line(text) {}

    bool AtEnd() {
        SkipBlanks();
        return at >= line.size();
    }

    // Stops at a blank or a quote, so a title is split off even when it directly follows a word.
    // At the end of the line, or in front of a quote, the word is empty and the result is false.
    bool Word(std::string& word) {
        SkipBlanks();
        const size_t start = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])) &&
               line[at] != '"') {
            ++at;
        }
        word = line.substr(start, at - start);
        return !word.empty();
    }

    bool Number(long long& value, long long lo, long long hi) {
        std::string word;
        if (!Word(word)) {
            return false;
        }
        // strtoll reports overflow only through errno and never clears it, so a stale value has to
        // be removed first. Checking that end reached the terminator refuses words such as 12x,
        // which would otherwise read as 12.
        errno = 0;
        char* end = nullptr;
        value = std::strtoll(word.c_str(), &end, 10);
        return errno == 0 && *end == '\0' && value >= lo && value <= hi;
    }

    // Decodes a quoted title and leaves the position just after the closing quote. A line that
    // ends before that quote, or an escape other than the three that Quote writes, makes it fail.
    bool Quoted(std::string& text) {
        SkipBlanks();
        if (at >= line.size() || line[at] != '"') {
            return false;
        }
        text.clear();
        for (++at; at < line.size(); ++at) {
            const char c = line[at];
            if (c == '"') {
                ++at;
                return true;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (++at >= line.size()) {
                return false;
            }
            if (line[at] == '"' || line[at] == '\\') {
                text += line[at];
            } else if (line[at] == 'x' && at + 2 < line.size() &&
                       std::isxdigit(static_cast<unsigned char>(line[at + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(line[at + 2]))) {
                // For \x41 the position is on the x: the two digits after it give 0x41, the letter
                // A. Moving on by 2 lands on the last digit, and the loop's own increment steps
                // past it.
                text += static_cast<char>(std::stoi(line.substr(at + 1, 2), nullptr, 16));
                at += 2;
            } else {
                return false;
            }
        }
        return false;
    }

private:
    void SkipBlanks() {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) {
            ++at;
        }
    }

    // A reference, not a copy: the string has to outlive the reader and stay unchanged while it is
    // read.
    const std::string& line;
    size_t at = 0;
};

// An item as the file states it. Its subMenu is still a file number, since the menu it names may
// come later in the file; LoadMenuFile turns it into a pointer once the menus exist.
struct ParsedItem {
    enum class Kind { Separator, Action, SubMenu, Empty } kind = Kind::Empty;
    long long table = 0;
    long long command = 0;
    long long subMenu = 0;
    std::string title;
};

struct ParsedMenu {
    std::string role;
    std::string title;
    std::vector<ParsedItem> items;
};

} // namespace

void IMenuItem::ActAsSeparator() {
    kind = Kind::Separator;
    subMenu = nullptr;
}

BOOL IMenuItem::SetActionItem(ActionItem* item) {
    if (item == nullptr) {
        kind = Kind::Empty;
        return TRUE;
    }
    // Only the ids of the table and the action are kept, so an action without a table cannot be
    // stored; the item then stays as it was.
    if (item->GetTable() == nullptr) {
        return FALSE;
    }
    SetActionIds(item->GetTable()->GetId(), item->GetId());
    return TRUE;
}

ActionItem* IMenuItem::GetActionItem() const {
    if (kind != Kind::Action) {
        return nullptr;
    }
    // Looked up on each call, so an item restored from a file can name its action before that
    // action is there to be found.
    return GetCOREInterface()->GetActionManager()->FindAction(tableId, commandId);
}

void IMenuItem::SetActionIds(ActionTableId id, int cmdId) {
    kind = Kind::Action;
    tableId = id;
    commandId = cmdId;
    subMenu = nullptr;
}

void IMenuItem::SetSubMenu(IMenu* menu) {
    kind = menu ? Kind::SubMenu : Kind::Empty;
    subMenu = menu;
}

IMenuItem* IMenu::GetItem(int i) const {
    return i >= 0 && i < NumItems() ? items[static_cast<size_t>(i)] : nullptr;
}

// Inserts before the item at position; a negative position or one past the last item appends. With
// 3 items, position 1 makes the new item the second, and 3 puts it at the end.
void IMenu::AddItem(IMenuItem* item, int position) {
    if (item == nullptr) {
        return;
    }
    try {
        if (position < 0 || position >= NumItems()) {
            items.push_back(item);
        } else {
            items.insert(items.begin() + position, item);
        }
    } catch (const std::bad_alloc&) {
        // The menu stays as it was.
    }
}

IMenuManager::IMenuManager() {
    Reset();
}

IMenuManager::~IMenuManager() = default;

BOOL IMenuManager::RegisterMenuBarContext(MenuContextId id, const char* name) {
    for (const auto& context : contexts) {
        if (context.first == id) {
            return FALSE;
        }
    }
    try {
        contexts.emplace_back(id, name ? name : "");
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

// A null title searches for an empty one. If several registered menus share a title, the one
// registered first is found.
IMenu* IMenuManager::FindMenu(const char* title) const {
    const std::string wanted = title ? title : "";
    for (IMenu* menu : registered) {
        if (wanted == menu->GetTitle()) {
            return menu;
        }
    }
    return nullptr;
}

BOOL IMenuManager::UnRegisterMenu(IMenu* menu) {
    const auto at = std::find(registered.begin(), registered.end(), menu);
    if (menu == nullptr || at == registered.end()) {
        return FALSE;
    }
    // This takes the menu off the list without deleting it: one made by NewMenu stays alive until
    // Reset, so items that open it as a sub-menu keep working.
    registered.erase(at);
    return TRUE;
}

BOOL IMenuManager::RegisterMenu(IMenu* menu, DWORD) {
    if (menu == nullptr ||
        std::find(registered.begin(), registered.end(), menu) != registered.end()) {
        return FALSE;
    }
    try {
        registered.push_back(menu);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

void IMenuManager::UpdateMenuBar() {
    ++updates;
    UpdateHostMenuBar();
}

IMenu* IMenuManager::GetRegisteredMenu(int i) const {
    return i >= 0 && i < NumRegisteredMenus() ? registered[static_cast<size_t>(i)] : nullptr;
}

// The manager keeps ownership and the caller gets a plain pointer. Each menu is allocated on its
// own, so adding more menus does not move it.
IMenu* IMenuManager::NewMenu() {
    try {
        menus.push_back(std::make_unique<IMenu>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return menus.back().get();
}

IMenuItem* IMenuManager::NewMenuItem() {
    try {
        menuItems.push_back(std::make_unique<IMenuItem>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return menuItems.back().get();
}

// Returns to a lone, empty main bar. Pointers from earlier NewMenu and NewMenuItem calls are dead
// afterwards, which is why the registered list is emptied along with the objects. Making the new
// bar can throw bad_alloc, which LoadMenuFile catches.
void IMenuManager::Reset() {
    registered.clear();
    contexts.clear();
    menuItems.clear();
    menus.clear();
    menus.push_back(std::make_unique<IMenu>());
    mainBar = menus.back().get();
    mainBar->SetTitle("Main Menu Bar");
    updates = 0;
}

std::string IMenuManager::DefaultMenuFile() {
    const std::string folder = RegistryStoreFolder();
    // Without a store folder the path is empty, which SaveMenuFile reports as an error and
    // LoadMenuFile takes as nothing to load.
    return folder.empty() ? std::string() : folder + "/menus.txt";
}

// Composes the complete text in memory before it touches the disk, so the file is replaced only
// once there is a full new content for it.
BOOL IMenuManager::SaveMenuFile(const std::string& path, std::string& error) const {
    // Number the menus in the order they are met: the bar, then the registered menus, each
    // followed by the sub-menus it reaches.
    std::map<const IMenu*, int> numbers;
    std::vector<const IMenu*> order;
    const auto visit = [&numbers, &order](const IMenu* first) {
        std::vector<const IMenu*> pending{first};
        while (!pending.empty()) {
            const IMenu* menu = pending.back();
            pending.pop_back();
            // A menu can be reached by several paths, or contain itself through its sub-menus.
            // Numbering it once gives it a single entry in the file and ends the walk on a cycle.
            if (numbers.count(menu) != 0) {
                continue;
            }
            numbers[menu] = static_cast<int>(order.size()) + 1;
            order.push_back(menu);
            // Pushed last to first because the stack pops the newest entry: with sub-menus A and
            // B, A and whatever it newly reaches are numbered before B.
            for (int i = menu->NumItems() - 1; i >= 0; --i) {
                if (const IMenu* sub = menu->GetItem(i)->GetSubMenu()) {
                    pending.push_back(sub);
                }
            }
        }
    };
    std::ostringstream out;
    try {
        if (mainBar != nullptr) {
            visit(mainBar);
        }
        for (const IMenu* menu : registered) {
            visit(menu);
        }
        out << kFirstLine << '\n';
        for (const IMenu* menu : order) {
            const bool isRegistered =
                std::find(registered.begin(), registered.end(), menu) != registered.end();
            // The bar test comes first, so a bar that is also registered is still written as the
            // bar, the role that LoadMenuFile requires exactly once.
            const char* role = menu == mainBar ? "bar" : (isRegistered ? "registered" : "sub");
            out << "menu " << numbers[menu] << ' ' << role << ' ' << Quote(menu->GetTitle())
                << '\n';
            for (int i = 0; i < menu->NumItems(); ++i) {
                const IMenuItem* item = menu->GetItem(i);
                const std::string title = Quote(item->GetTitle());
                if (item->IsSeparator()) {
                    out << "  separator\n";
                } else if (item->HasAction()) {
                    out << "  action " << item->GetActionTableId() << ' '
                        << item->GetActionCommandId() << ' ' << title << '\n';
                } else if (const IMenu* sub = item->GetSubMenu()) {
                    // An item that shows its menu's title keeps that title.
                    out << "  submenu " << numbers[sub] << ' '
                        << (*item->GetTitle() == '\0' ? Quote(sub->GetTitle()) : title) << '\n';
                } else {
                    out << "  item " << title << '\n';
                }
            }
            out << "end\n";
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory writing the menu file '" + path + "'";
        return FALSE;
    }
    if (path.empty()) {
        error = "no configuration folder for the menu file";
        return FALSE;
    }
    std::error_code failure;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A path without a folder part refers to the current directory and needs nothing created.
    if (!folder.empty() && !std::filesystem::exists(folder, failure)) {
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            error = "cannot create the folder '" + folder.string() + "': " + failure.message();
            return FALSE;
        }
        // Limits a newly created folder to its owner; a folder that already existed keeps its
        // permissions.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, failure);
    }
    const std::string text = out.str();
    return host_internal::ReplaceFile(
               path,
               [&text, &path](std::FILE* file, std::string& problem) {
                   if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
                       problem = "cannot write the menu file '" + path + "'";
                       return false;
                   }
                   return true;
               },
               error)
               ? TRUE
               : FALSE;
}

// Works in two stages: the text is parsed into plain records and checked, and only then are the
// live menus replaced, so a malformed file leaves them untouched. An empty path or a missing file
// counts as success and changes nothing.
BOOL IMenuManager::LoadMenuFile(const std::string& path, std::string& error) {
    std::error_code failure;
    if (path.empty() || !std::filesystem::exists(path, failure)) {
        return TRUE;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read";
        return FALSE;
    }
    std::map<long long, ParsedMenu> parsed;
    long long bar = 0;
    try {
        std::string line;
        int number = 0;
        // The number of the menu whose items are being read, or 0 between menus; this is why menu
        // numbers start at 1.
        long long current = 0;
        // Captures number by reference, so the message names the line reached at the time of the
        // call. It returns FALSE so that a caller can report and leave in one statement.
        const auto fail = [&error, &path, &number](const std::string& what) {
            error = path + ":" + std::to_string(number) + ": " + what;
            return FALSE;
        };
        while (std::getline(file, line)) {
            ++number;
            if (number == 1) {
                if (line != kFirstLine) {
                    return fail("not a menu file (the first line is not \"" +
                                std::string(kFirstLine) + "\")");
                }
                continue;
            }
            LineReader words(line);
            std::string word;
            if (words.AtEnd()) {
                continue;
            }
            // The result needs no check: a line that starts with a quote leaves word empty, which
            // matches no statement and is refused below.
            words.Word(word);
            ParsedItem item;
            if (current == 0) {
                long long id = 0;
                ParsedMenu menu;
                if (word != "menu" || !words.Number(id, 1, 1000000) || !words.Word(menu.role) ||
                    !words.Quoted(menu.title) || !words.AtEnd()) {
                    return fail("expected menu <number> <role> \"<title>\"");
                }
                if (menu.role != "bar" && menu.role != "registered" && menu.role != "sub") {
                    return fail("unknown menu role '" + menu.role + "'");
                }
                if (parsed.count(id) != 0) {
                    return fail("menu " + std::to_string(id) + " comes twice");
                }
                if (menu.role == "bar") {
                    if (bar != 0) {
                        return fail("a second menu bar");
                    }
                    bar = id;
                }
                parsed[id] = std::move(menu);
                current = id;
                continue;
            }
            // An end followed by more words does not close the menu; it falls through to the item
            // statements and is refused there.
            if (word == "end" && words.AtEnd()) {
                current = 0;
                continue;
            }
            bool ok = true;
            if (word == "separator") {
                item.kind = ParsedItem::Kind::Separator;
            } else if (word == "action") {
                item.kind = ParsedItem::Kind::Action;
                // The && chain reads the fields strictly in file order and stops at the first bad
                // one. The bounds on the command id let the later cast to int keep its value.
                ok = words.Number(item.table, 0, 0xFFFFFFFFLL) &&
                     words.Number(item.command, INT32_MIN, INT32_MAX) && words.Quoted(item.title);
            } else if (word == "submenu") {
                item.kind = ParsedItem::Kind::SubMenu;
                ok = words.Number(item.subMenu, 1, 1000000) && words.Quoted(item.title);
            } else if (word == "item") {
                ok = words.Quoted(item.title);
            } else {
                ok = false;
            }
            if (!ok || !words.AtEnd()) {
                return fail("expected an item (separator, action, submenu, item) or end");
            }
            parsed[current].items.push_back(std::move(item));
        }
        // The file stopped inside a menu, as a truncated one does.
        if (current != 0) {
            return fail("menu " + std::to_string(current) + " has no end");
        }
        if (bar == 0) {
            return fail("no menu bar");
        }
        // Links can be checked only now, since an item may name a menu further down the file. The
        // check also guarantees that the lookups in made below find a menu instead of inserting a
        // null one.
        for (const auto& [id, menu] : parsed) {
            for (const ParsedItem& entry : menu.items) {
                if (entry.kind == ParsedItem::Kind::SubMenu && parsed.count(entry.subMenu) == 0) {
                    error = path + ": menu " + std::to_string(id) + " names menu " +
                            std::to_string(entry.subMenu) + ", which the file does not hold";
                    return FALSE;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        error = path + ": out of memory";
        return FALSE;
    }

    // The file is whole: it replaces the menus.
    try {
        Reset();
    } catch (const std::bad_alloc&) {
        error = path + ": out of memory";
        return FALSE;
    }
    // Maps file numbers to live menus. Creating the menus before any items lets menu 1 link to
    // menu 5, or two menus link to each other.
    std::map<long long, IMenu*> made;
    for (const auto& [id, menu] : parsed) {
        // Reset has already made the main bar, so the file's bar fills that one instead of adding
        // another.
        IMenu* target = id == bar ? mainBar : NewMenu();
        if (target == nullptr) {
            error = path + ": out of memory";
            return FALSE;
        }
        target->SetTitle(menu.title.c_str());
        made[id] = target;
        if (menu.role == "registered") {
            RegisterMenu(target);
        }
    }
    for (const auto& [id, menu] : parsed) {
        for (const ParsedItem& entry : menu.items) {
            IMenuItem* item = NewMenuItem();
            if (item == nullptr) {
                error = path + ": out of memory";
                return FALSE;
            }
            item->SetTitle(entry.title.c_str());
            switch (entry.kind) {
            case ParsedItem::Kind::Separator:
                item->ActAsSeparator();
                break;
            case ParsedItem::Kind::Action:
                item->SetActionIds(static_cast<ActionTableId>(entry.table),
                                   static_cast<int>(entry.command));
                break;
            case ParsedItem::Kind::SubMenu:
                item->SetSubMenu(made[entry.subMenu]);
                // A file that lost the title (written as "") is mended from the menu's own.
                if (entry.title.empty()) {
                    item->SetTitle(made[entry.subMenu]->GetTitle());
                }
                break;
            case ParsedItem::Kind::Empty:
                break;
            }
            made[id]->AddItem(item);
        }
    }
    // The bar may have been drawn before the file was read.
    UpdateMenuBar();
    return TRUE;
}

// The menu belongs to the manager, so the caller must not delete it; null means that memory ran
// out.
IMenu* GetIMenu() {
    return GetCOREInterface()->GetMenuManager()->NewMenu();
}

// As with GetIMenu, the manager owns the item. It appears in a menu only after IMenu::AddItem.
IMenuItem* GetIMenuItem() {
    return GetCOREInterface()->GetMenuManager()->NewMenuItem();
}
