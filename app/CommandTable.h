#pragma once
// Every command of the program in one table: its number, where it sits in the menu bar, its menu
// text and shortcut key, its status-bar prompt, when it is enabled and what runs it. A front end
// builds its menus, shortcut keys and prompts from this table and runs every command, from a
// menu, a key or the logo, through RunCommand.

#include "AppState.h"

#include <span>
#include <string>

class CCreditDocument;

// A shortcut key as a virtual-key code: a letter is its capital ('N'), F6 is kKeyF6.
struct KeyChord {
    unsigned key = 0; // 0: no shortcut
    bool ctrl = false;
    bool shift = false;
};
inline constexpr unsigned kKeyF6 = 0x75;

// When a command may run, from the document-state flags.
enum class EnableRule {
    Always,
    Never,
    HasData,            // the store holds records
    HasDataAndFileName, // ... and a native file name is known (Save)
};

// Where a command shows.
enum class CommandPlace {
    Menu,    // an item of the menu `menu`
    Logo,    // the picture at the right end of the menu bar
    KeyOnly, // only a shortcut key
};

// The menu-bar titles in order; Command::menu indexes this list.
std::span<const char* const> MenuTitles();

struct Command {
    unsigned id; // CommandId
    CommandPlace place;
    int menu;             // CommandPlace::Menu: index into MenuTitles()
    bool separatorBefore; // a separator line above the item
    const char* menuText; // with its shortcut after a tab: "&New\tCtrl+N"; "" when not in a menu
    KeyChord key;
    unsigned promptId; // the string-table id of the status-bar prompt (CommandPrompt)
    EnableRule rule;
    // What runs the command; null when nothing handles it (F6 and Shift+F6 do nothing).
    void (*handler)(CCreditDocument& document);
};

// Every command, in menu order, then the logo and the keys without a menu item.
std::span<const Command> Commands();

// The command with this number, or null.
const Command* FindCommand(unsigned commandId);

bool IsEnabled(EnableRule rule, const CAppState& state);
// Whether the command may run now; false for an unknown number.
bool IsCommandEnabled(unsigned commandId, const CAppState& state);

// The status-bar prompt of a command.
std::string PromptOf(const Command& command);

// A menu item's text before the tab that sets off its shortcut: "&New" of "&New\tCtrl+N".
std::string MenuLabel(const Command& command);
// What assistive technology calls a command's item: its label without the mnemonic mark
// ("New"); the logo, which opens the About box, is called as the About item is.
std::string CommandName(const Command& command);

// Runs a command if its rule allows it now. An error that escapes the command (a FileError, out
// of memory, any other exception) is reported in a box of the program's own, owned by the main
// window, and the program carries on. False when the command was not run.
bool RunCommand(CCreditDocument& document, unsigned commandId);

// What a window asks before it closes, however it is closed (Exit, Ctrl+X, Alt+F4, its close
// box): the unsaved-data question. False keeps the window open; an error that escapes the save
// is reported as RunCommand reports it, and keeps it open too.
bool QueryClose(CCreditDocument& document);
