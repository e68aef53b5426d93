#include "desktop/Base/MenuResources.h"

namespace {

MenuEntry Command(unsigned id, unsigned text) { return {MenuEntry::Kind::Command, id, text, {}}; }
MenuEntry Separator() { return {}; }
MenuEntry Popup(unsigned text, std::vector<MenuEntry> items) {
    return {MenuEntry::Kind::Popup, 0, text, std::move(items)};
}
// A placeholder a list control replaces with its generated entries.
MenuEntry List(unsigned id, unsigned text) { return {MenuEntry::Kind::List, id, text, {}}; }

// The popups the Actions menu and the list's context menu share.
MenuEntry RankingPopup() {
    return Popup(40023, {
        Command(32829, 40024),
        Separator(),
        Command(32830, 40025),
        Command(32831, 40026),
        Command(32832, 40027),
        Command(32833, 40028),
        Command(32834, 40029),
        Command(32835, 40030),
        Command(32836, 40031),
        Command(32837, 40032),
        Command(32838, 40033),
        Command(32839, 40034),
    });
}
MenuEntry RatingPopup() {
    return Popup(40035, {
        Command(32920, 40036),
        Separator(),
        List(32919, 40035),
    });
}
MenuEntry PlayToPopup() { return Popup(40043, {List(32806, 40043)}); }
MenuEntry SubtitlesPopup() { return Popup(40045, {Command(32878, 40046), Command(32879, 40047)}); }
MenuEntry ReloadPopup() {
    return Popup(40049, {
        Command(32909, 40050),
        Command(32873, 40051),
        Command(32874, 40045),
        Command(32881, 40052),
        Command(32902, 40053),
    });
}
std::vector<MenuEntry> DiskCommands() {
    return {Command(32895, 40054), Command(32908, 40055), Command(32910, 40056), Command(32934, 40057)};
}
// Ranking, rating, the play counts and Delete, as both menus group them.
std::vector<MenuEntry> RatingsAndDelete() {
    return {RankingPopup(), RatingPopup(), Command(32848, 40037), Command(32935, 40038), Separator(),
            Command(32779, 40039), Separator()};
}
std::vector<MenuEntry> Joined(std::initializer_list<std::vector<MenuEntry>> parts) {
    std::vector<MenuEntry> joined;
    for (const std::vector<MenuEntry>& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

}  // namespace

const std::vector<MenuEntry>& MenuResources::MainMenu() {
    static const std::vector<MenuEntry> menu{
        Popup(40000, {
            Popup(40001, {
                Command(32905, 40002),
                Command(32907, 40003),
            }),
            Separator(),
            Command(32789, 40004),
        }),
        Popup(40005, {
            Command(32773, 40006),
            Separator(),
            Command(32777, 40007),
            Separator(),
            Command(32810, 40008),
            Command(32811, 40009),
            Command(32884, 40010),
            Command(59393, 40011),
            Separator(),
            Popup(40012, {
                List(32861, 40012),
            }),
        }),
        Popup(40013, {
            Command(32771, 40014),
            Command(32780, 40015),
            Command(32794, 40016),
            Command(32852, 40017),
            Command(32772, 40018),
            Command(32860, 40019),
            Command(32913, 40020),
        }),
        Popup(40021, Joined({{
            Command(32802, 40022),
            Separator(),
        }, RatingsAndDelete(), {
            Command(32786, 40040),
            Command(32870, 40041),
            Separator(),
            Command(32805, 40042),
            PlayToPopup(),
            Separator(),
            Command(32818, 40044),
            SubtitlesPopup(),
            Command(32851, 40048),
            Separator(),
            ReloadPopup(),
            Separator(),
        }, DiskCommands()})),
        Popup(40058, {
            Command(32784, 40059),
            Command(32785, 40060),
        }),
        Popup(40061, {
            Command(32823, 40062),
            Command(32824, 40063),
            Command(32827, 40064),
            Separator(),
            Command(32825, 40065),
            Separator(),
            Command(32880, 40066),
        }),
        Popup(40067, {
            Command(32867, 40068),
            Command(32885, 40069),
            Command(32886, 40070),
            Separator(),
            Command(32891, 40071),
            Command(32864, 40072),
            Command(32894, 40073),
            Separator(),
            Command(32893, 40074),
            Command(32892, 40075),
            Separator(),
            Command(32882, 40076),
            Separator(),
            Command(32888, 40077),
            Command(32889, 40078),
            Command(32890, 40079),
            Command(32901, 40080),
            Separator(),
            Command(32898, 40065),
        }),
        Popup(40081, {
            Command(32787, 40082),
            Popup(40083, {
                Command(32788, 40084),
                Separator(),
                Command(32876, 40085),
                Command(32900, 40086),
                Command(32911, 40087),
            }),
            Separator(),
            Command(32817, 40088),
            Command(32912, 40089),
            Separator(),
            Command(32778, 40090),
        }),
        Popup(40091, {
            Command(32796, 40092),
            Separator(),
            Command(32797, 40093),
            Command(32798, 40094),
            Command(32897, 40095),
            Command(32799, 40096),
            Command(32800, 40097),
            Separator(),
            Command(32792, 40098),
            Separator(),
            Command(57664, 40099),
        }),
    };
    return menu;
}

const std::vector<MenuEntry>& MenuResources::TrayMenu() {
    static const std::vector<MenuEntry> menu{
        Command(32784, 40059),
        Command(32785, 40060),
        Separator(),
        Command(32791, 40100),
        Separator(),
        Command(32853, 40004),
    };
    return menu;
}

const std::vector<MenuEntry>& MenuResources::AddMenu() {
    // The toolbar's Add drop-down holds what the menu bar's Add popup holds.
    static const std::vector<MenuEntry>& menu = MainMenu()[kAddPopup].children;
    return menu;
}

const std::vector<MenuEntry>& MenuResources::PlayToMenu() {
    static const std::vector<MenuEntry> menu{
        List(32806, 40043),
    };
    return menu;
}

const std::vector<MenuEntry>& MenuResources::ListMenu() {
    static const std::vector<MenuEntry> menu = Joined({{
        Command(32802, 40022),
        Command(32781, 40116),
        Separator(),
    }, RatingsAndDelete(), {
        Command(32805, 40042),
        PlayToPopup(),
        Command(32867, 61712),
        Separator(),
        Command(32818, 40044),
        SubtitlesPopup(),
        Separator(),
        ReloadPopup(),
        Separator(),
    }, DiskCommands()});
    return menu;
}

const std::vector<MenuEntry>& MenuResources::PictureMenu() {
    static const std::vector<MenuEntry> menu{
        Command(32815, 40114),
        Command(32816, 40115),
    };
    return menu;
}

const std::vector<ToolBarEntry>& MenuResources::MainToolBar() {
    static const std::vector<ToolBarEntry> bar{
        {32807, 40101, 32807}, {},  {32802, 40102, 0}, {32779, 40103, 0}, {32786, 40104, 0}, {},
        {32905, 40105, 0},     {32907, 40106, 0},      {},                {32805, 40107, 0}, {241, 40108, 241},
        {},                    {32818, 40109, 0},      {},                {kServerButton, 604, 0}, {},
        {kQuickFilter, kQuickFilterHint, 0},
    };
    return bar;
}

const std::vector<Accelerator>& MenuResources::Accelerators() {
    static const std::vector<Accelerator> table{
        {32779, "Del"}, {32802, "F3"}, {32796, "F1"}, {32771, "F2"}, {32773, "F5"},
    };
    return table;
}
