#pragma once
// The shared lists whose entries the toolbar area's list bands show (favourites, AI prompts,
// snippets, external tools, macros, plug-ins), as the area's clicks, menus and drops use them.
// Every list is read afresh from its owner; an entry is named by its place and by what it is
// (its identity), so that an action on a list that changed meanwhile finds the same entry or
// none. The application answers through the owners' stand-ins until they land
// (app/commands/pending/toolbar_lists.h); tests give a list host of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// One favourite: its path, line and column (its identity), whether it is a folder.
struct COVToolbarFavorite {
    std::string path;
    int64_t line = 0, column = 0;
    bool folder = false;
    bool operator==(const COVToolbarFavorite& o) const
    {
        return path == o.path && line == o.line && column == o.column;
    }
};

/// One entry of the other lists: its identity (a snippet's serial, a tool's, prompt's or
/// plug-in's name, a macro's file) and its title; a tool's command line.
struct COVToolbarListEntry {
    std::string identity;
    std::string title;
    std::string command;
    bool operator==(const COVToolbarListEntry&) const = default;
};

/// What a tool's command line gives without a document: the kind (0 not recognised, 1 a
/// program, 2 a file or folder, 3 a web address) and the path of a file it names ("" none).
struct COVToolCommandKind {
    int kind = 0;
    std::string filePath;
};

/// The owners of the lists. A method that runs, stores or shows something answers false
/// when its owner refused (the owner told the user why).
class IOVToolbarLists {
public:
    virtual ~IOVToolbarLists() = default;

    // Favourites (the side bars' owner).
    virtual std::vector<COVToolbarFavorite> Favorites() = 0;
    /// Stores the list (the caller stores only a changed one).
    virtual bool StoreFavorites(const std::vector<COVToolbarFavorite>& favorites) = 0;
    /// Adds a file at line and column unless it is a favourite already; whether it was added.
    virtual bool AddFavorite(const std::string& path, int64_t line, int64_t column) = 0;
    virtual bool OpenFavorite(const COVToolbarFavorite& favorite) = 0;

    // AI prompts.
    virtual bool AIItemsEnabled() = 0;
    virtual std::vector<COVToolbarListEntry> Prompts() = 0;
    virtual bool StorePrompts(const std::vector<COVToolbarListEntry>& prompts) = 0;
    virtual bool RunPrompt(int64_t index, uint64_t document) = 0;
    virtual bool NewPromptFrom(int64_t index) = 0;
    virtual bool CustomizePrompt(int64_t index) = 0;  ///< -1: the prompt page

    // Snippets.
    virtual std::vector<COVToolbarListEntry> Snippets() = 0;
    virtual bool SnipEnabled(int64_t index, uint64_t document) = 0;
    virtual bool InsertSnip(int64_t index, uint64_t document) = 0;
    virtual bool MoveSnip(int64_t from, int64_t to) = 0;
    virtual bool AddSnipText(const std::string& text, int64_t at) = 0;
    virtual bool RemoveSnip(int64_t index) = 0;
    virtual bool CustomizeSnip(int64_t index) = 0;  ///< -1: the snippet page

    // External tools.
    virtual std::vector<COVToolbarListEntry> Tools() = 0;
    virtual bool RunTool(int64_t index, uint64_t document) = 0;
    virtual bool MoveTool(int64_t from, int64_t to) = 0;
    /// The tool's command expanded without a document and classified.
    virtual COVToolCommandKind ToolCommandKind(const std::string& command) = 0;
    virtual bool ShowToolProperties(int64_t index) = 0;

    // Macros (My Macros: a list of files).
    virtual std::vector<COVToolbarListEntry> Macros() = 0;
    /// Whether the macro command may run now, and its check state.
    virtual bool MacroStatus(const std::string& command, bool& checked) = 0;
    /// Whether nothing is being recorded or run.
    virtual bool MacroIdle() = 0;
    virtual bool MacroRunning() = 0;
    virtual bool RunMacro(int64_t index) = 0;
    virtual bool MoveMacro(int64_t from, int64_t to) = 0;
    virtual bool InsertMacros(const std::vector<std::string>& files, int64_t at) = 0;
    virtual bool RemoveMacro(int64_t index) = 0;
    virtual bool SetCurrentMacro(const std::string& file) = 0;

    // Plug-ins.
    virtual bool PlugInStatus(const std::string& name, bool& checked) = 0;
    virtual bool RunPlugIn(const std::string& name) = 0;
};

/// The entry's index in entries by identity, -1 when it is gone.
int64_t OVToolbarIndexOfIdentity(const std::vector<COVToolbarListEntry>& entries, const std::string& identity);
