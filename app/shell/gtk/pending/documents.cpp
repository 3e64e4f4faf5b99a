// Stand-ins for the document windows (see stand_ins.h).

#include "app/shell/gtk/pending/stand_ins.h"

#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/strings.h"

#include <map>
#include <memory>

namespace ov::gtk {

namespace {

// One open document: its record, the widgets its window shows and the three signal connections
// that report back by id. MakeWindow fills it and OnDestroy erases it, so pointers to it must not
// be kept across a close.
struct CDocumentWindow {
    uint64_t id = 0;
    std::string path;
    GtkWindow* window = nullptr;  // owned by the application until closed
    GtkTextBuffer* buffer = nullptr;
    GtkLabel* status = nullptr;
    CSignalConnection modified;
    CSignalConnection closeRequest;
    CSignalConnection destroyed;
};

struct CDocuments {
    std::map<uint64_t, std::unique_ptr<CDocumentWindow>> open;
    // Counts from 1, so no document gets id 0, which OVOpenDocument returns on failure. Closing a
    // document does not free its id for reuse.
    uint64_t nextId = 1;
    COVDocumentHooks hooks;
};

CDocuments& Documents()
{
    static CDocuments documents;
    return documents;
}

CDocumentWindow* Find(uint64_t id)
{
    auto it = Documents().open.find(id);
    return it == Documents().open.end() ? nullptr : it->second.get();
}

// The last path component, so "/tmp/a/notes.txt" gives "notes.txt"; an empty path marks a document
// that has no file yet.
std::string TitleOf(const CDocumentWindow& doc)
{
    if (doc.path.empty())
        return OVLocalized("Untitled");
    GFreePtr<char> base(g_path_get_basename(doc.path.c_str()));
    return base.Get();
}

void OnModifiedChanged(GtkTextBuffer*, gpointer)
{
    if (Documents().hooks.editedChanged)
        Documents().hooks.editedChanged();
}

// Returning TRUE keeps GTK from destroying the window, so the hook can hold it open, for instance
// while a question is pending. With no hook set the result is FALSE and the window closes.
gboolean OnCloseRequest(GtkWindow*, gpointer data)
{
    const uint64_t id = GPOINTER_TO_SIZE(data);
    return Documents().hooks.closeRequested && Documents().hooks.closeRequested(id);
}

void OnDestroy(GtkWidget*, gpointer data)
{
    const uint64_t id = GPOINTER_TO_SIZE(data);
    if (CDocumentWindow* doc = Find(id)) {
        doc->window = nullptr;
        Documents().open.erase(id);
    }
    // Runs after the erase, so a hook that calls OVOpenDocuments no longer sees the closed
    // document.
    if (Documents().hooks.editedChanged)
        Documents().hooks.editedChanged();
}

uint64_t MakeWindow(GtkApplication* app, const std::string& path, const std::string& text)
{
    auto doc = std::make_unique<CDocumentWindow>();
    doc->id = Documents().nextId++;
    doc->path = path;
    doc->window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_default_size(doc->window, 900, 640);
    gtk_window_set_title(doc->window, TitleOf(*doc).c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
    doc->status = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_xalign(doc->status, 0);
    gtk_box_append(GTK_BOX(box), scroller);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(doc->status));
    gtk_window_set_child(doc->window, box);
    doc->buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(doc->buffer, text.data(), int(text.size()));
    // Putting text in the buffer sets its modified flag. It is cleared before the handlers are
    // connected, so a freshly loaded document counts as unchanged and loading does not reach
    // editedChanged.
    gtk_text_buffer_set_modified(doc->buffer, FALSE);
    // The handlers get the id rather than the record's address; once the record is gone, Find
    // returns null for it.
    const gpointer key = GSIZE_TO_POINTER(doc->id);
    doc->modified = CSignalConnection(doc->buffer, "modified-changed", G_CALLBACK(OnModifiedChanged), key);
    doc->closeRequest = CSignalConnection(doc->window, "close-request", G_CALLBACK(OnCloseRequest), key);
    doc->destroyed = CSignalConnection(doc->window, "destroy", G_CALLBACK(OnDestroy), key);
    // Both values are copied out first because doc is null after the move into the map.
    const uint64_t id = doc->id;
    GtkWindow* window = doc->window;
    Documents().open.emplace(id, std::move(doc));
    gtk_window_present(window);
    return id;
}

}  // namespace

void OVSetDocumentHooks(COVDocumentHooks hooks)
{
    Documents().hooks = std::move(hooks);
}

uint64_t OVOpenUntitledDocument(GtkApplication* app)
{
    return MakeWindow(app, {}, {});
}

uint64_t OVOpenDocument(GtkApplication* app, const std::string& path, std::string& error)
{
    // A path that is already open brings its window forward and returns the existing id without
    // reading the file again. Paths are compared as plain strings, so "/tmp/a.txt" and
    // "/tmp/./a.txt" count as two documents.
    for (const auto& [id, doc] : Documents().open)
        if (doc->path == path) {
            gtk_window_present(doc->window);
            return id;
        }
    gchar* contents = nullptr;
    gsize length = 0;
    GErrorPtr failure;
    if (!g_file_get_contents(path.c_str(), &contents, &length, failure.Out())) {
        error = failure.Message();
        return 0;
    }
    GFreePtr<char> text(contents);
    // GtkTextBuffer takes only UTF-8. Given an explicit length, the check also rejects NUL bytes
    // inside the file.
    if (!g_utf8_validate(contents, gssize(length), nullptr)) {
        error = path + ": " + OVLocalized("the file is not UTF-8 text");
        return 0;
    }
    return MakeWindow(app, path, std::string(contents, length));
}

std::vector<COVQuitDocument> OVOpenDocuments()
{
    std::vector<COVQuitDocument> documents;
    for (const auto& [id, doc] : Documents().open)
        documents.push_back({id, TitleOf(*doc), gtk_text_buffer_get_modified(doc->buffer) != FALSE, false});
    return documents;
}

GtkWindow* OVDocumentWindow(uint64_t id)
{
    CDocumentWindow* doc = Find(id);
    return doc ? doc->window : nullptr;
}

GtkTextBuffer* OVDocumentBuffer(uint64_t id)
{
    CDocumentWindow* doc = Find(id);
    return doc ? doc->buffer : nullptr;
}

std::string OVDocumentPath(uint64_t id)
{
    CDocumentWindow* doc = Find(id);
    return doc ? doc->path : std::string();
}

// Reports through done from a later main loop pass, never from within this call, so the caller may
// finish its own bookkeeping first. Failures arrive as false with a reason.
void OVSaveDocument(uint64_t id, std::function<void(bool ok, const std::string& reason)> done)
{
    struct CSave {
        uint64_t id;
        std::function<void(bool, const std::string&)> done;
    };
    // Saves complete later, as real saves do.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        // Takes back ownership of the heap record, so each return below frees it; G_SOURCE_REMOVE
        // makes the callback run once.
        std::unique_ptr<CSave> save(static_cast<CSave*>(data));
        // Looked up again by id because the window may have closed since the save was requested.
        CDocumentWindow* doc = Find(save->id);
        if (!doc) {
            save->done(false, OVLocalized("the document was closed"));
            return G_SOURCE_REMOVE;
        }
        if (doc->path.empty()) {
            save->done(false, OVLocalized("an untitled document needs a file name first"));
            return G_SOURCE_REMOVE;
        }
        GtkTextIter begin, end;
        gtk_text_buffer_get_bounds(doc->buffer, &begin, &end);
        // TRUE includes text hidden by invisible tags, which would otherwise be missing from the
        // file.
        GFreePtr<char> text(gtk_text_buffer_get_text(doc->buffer, &begin, &end, TRUE));
        GErrorPtr failure;
        if (!g_file_set_contents(doc->path.c_str(), text.Get(), -1, failure.Out())) {
            save->done(false, failure.Message());
            return G_SOURCE_REMOVE;
        }
        // Cleared only after the write succeeded, and before done, so the callback already finds
        // the document unchanged. A failed write leaves it marked as edited.
        gtk_text_buffer_set_modified(doc->buffer, FALSE);
        save->done(true, {});
        return G_SOURCE_REMOVE;
    }, new CSave {id, std::move(done)}, nullptr);
}

void OVMarkDocumentUnchanged(uint64_t id)
{
    // Clearing a flag that was set emits "modified-changed" and so reaches editedChanged; an
    // unknown id is ignored.
    if (CDocumentWindow* doc = Find(id))
        gtk_text_buffer_set_modified(doc->buffer, FALSE);
}

void OVCloseDocument(uint64_t id)
{
    if (CDocumentWindow* doc = Find(id)) {
        // With the handler gone, closeRequested cannot be asked about this close.
        doc->closeRequest.Disconnect();
        // Destruction leads to OnDestroy, which erases the record, so doc must not be used after
        // this call.
        gtk_window_destroy(doc->window);
    }
}

void OVShowStatusMessage(uint64_t id, const std::string& text)
{
    if (CDocumentWindow* doc = Find(id))
        gtk_label_set_text(doc->status, text.c_str());
}

std::string OVStatusMessage(uint64_t id)
{
    CDocumentWindow* doc = Find(id);
    // An unknown id and a blank status both give an empty string.
    return doc ? gtk_label_get_text(doc->status) : "";
}

}  // namespace ov::gtk
