#pragma once
// Stand-in for the owners of the lists behind the toolbar area's list bands (favourites: the
// side bars; snippets; tools and macros: the macro engine; plug-ins; AI prompts): until they
// land every list reads through the owners' list stand-ins (lists.h, stand_ins.h, ai.h), so the
// bands are empty, and whatever would store, run or add an entry refuses in words through
// refuse (toolbar_lists.cpp; each owner answers its part through IOVToolbarLists, and the last
// deletes both files).

#include "app/commands/toolbar/toolbar_lists.h"

#include <functional>
#include <string>

class COVPendingToolbarLists : public IOVToolbarLists {
public:
    /// refuse shows the words of a refusal (the status bar of the area's window).
    explicit COVPendingToolbarLists(std::function<void(const std::string&)> refuse) : m_refuse(std::move(refuse)) {}

    std::vector<COVToolbarFavorite> Favorites() override;
    bool StoreFavorites(const std::vector<COVToolbarFavorite>&) override;
    bool AddFavorite(const std::string&, int64_t, int64_t) override;
    bool OpenFavorite(const COVToolbarFavorite&) override;
    bool AIItemsEnabled() override;
    std::vector<COVToolbarListEntry> Prompts() override { return {}; }
    bool StorePrompts(const std::vector<COVToolbarListEntry>&) override { return Refuse(Ai); }
    bool RunPrompt(int64_t, uint64_t) override { return Refuse(Ai); }
    bool NewPromptFrom(int64_t) override { return Refuse(Ai); }
    bool CustomizePrompt(int64_t) override { return Refuse(Ai); }
    std::vector<COVToolbarListEntry> Snippets() override;
    bool SnipEnabled(int64_t, uint64_t) override { return false; }
    bool InsertSnip(int64_t, uint64_t) override { return Refuse(Snips); }
    bool MoveSnip(int64_t, int64_t) override { return Refuse(Snips); }
    bool AddSnipText(const std::string&, int64_t) override { return Refuse(Snips); }
    bool RemoveSnip(int64_t) override { return Refuse(Snips); }
    bool CustomizeSnip(int64_t) override { return Refuse(Snips); }
    std::vector<COVToolbarListEntry> Tools() override;
    bool RunTool(int64_t, uint64_t) override { return Refuse(ToolsText); }
    bool MoveTool(int64_t, int64_t) override { return Refuse(ToolsText); }
    COVToolCommandKind ToolCommandKind(const std::string&) override { return {}; }
    bool ShowToolProperties(int64_t) override { return Refuse(ToolsText); }
    std::vector<COVToolbarListEntry> Macros() override;
    bool MacroStatus(const std::string&, bool& checked) override
    {
        checked = false;
        return false;
    }
    bool MacroIdle() override { return true; }
    bool MacroRunning() override { return false; }
    bool RunMacro(int64_t) override { return Refuse(MacrosText); }
    bool MoveMacro(int64_t, int64_t) override { return Refuse(MacrosText); }
    bool InsertMacros(const std::vector<std::string>&, int64_t) override { return Refuse(MacrosText); }
    bool RemoveMacro(int64_t) override { return Refuse(MacrosText); }
    bool SetCurrentMacro(const std::string&) override { return Refuse(MacrosText); }
    bool PlugInStatus(const std::string&, bool& checked) override
    {
        checked = false;
        return false;
    }
    bool RunPlugIn(const std::string&) override { return Refuse(PlugIns); }

private:
    static constexpr const char* Favourites = "Favorites are not available yet.";
    static constexpr const char* Ai = "AI prompts are not available yet.";
    static constexpr const char* Snips = "Snippets are not available yet.";
    static constexpr const char* ToolsText = "External tools are not available yet.";
    static constexpr const char* MacrosText = "My Macros are not available yet.";
    static constexpr const char* PlugIns = "Plug-ins are not available yet.";
    bool Refuse(const char* words);
    std::function<void(const std::string&)> m_refuse;
};
