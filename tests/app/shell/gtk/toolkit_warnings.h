#pragma once
// The warnings and criticals GLib and the toolkit log while a scope lasts, recorded instead of
// printed: a signal reaching a freed window shows there first ("invalid unclassed pointer in
// cast to 'GtkWindow'"). The domains are those of GLib, GObject, GTK and GDK unless given;
// GIO's stay printed (an application ended outside g_application_run says so at every end).

#include <glib.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class CToolkitWarnings {
public:
    explicit CToolkitWarnings(std::initializer_list<const char*> domains = {"GLib-GObject", "GLib", "Gtk", "Gdk"})
    {
        const GLogFunc collect = [](const gchar* domain, GLogLevelFlags, const gchar* message, gpointer data) {
            static_cast<std::vector<std::string>*>(data)->push_back(std::string(domain ? domain : "") + ": " + message);
        };
        for (const char* domain : domains)
            m_handlers.emplace_back(domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                                              collect, &m_texts));
    }
    ~CToolkitWarnings() { Stop(); }
    CToolkitWarnings(const CToolkitWarnings&) = delete;
    CToolkitWarnings& operator=(const CToolkitWarnings&) = delete;
    /// Prints again from here on (the texts stay).
    void Stop()
    {
        for (const auto& [domain, handler] : std::exchange(m_handlers, {}))
            g_log_remove_handler(domain, handler);
    }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    std::vector<std::string> m_texts;
    std::vector<std::pair<const char*, guint>> m_handlers;
};
