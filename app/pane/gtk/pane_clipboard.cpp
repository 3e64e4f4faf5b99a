// The pane's clipboard and primary selection: a content provider that serves the editor's
// text on request (plain UTF-8 and the private form with the selection kind), the
// asynchronous read of a paste with its memory limit, and the primary selection that
// follows the selection.
#include "app/pane/clipboard_data.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/pane_geometry.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/no_memory.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

G_BEGIN_DECLS
#define OV_TYPE_PANE_CLIP (ov_pane_clip_get_type())
G_DECLARE_FINAL_TYPE(OvPaneClip, ov_pane_clip, OV, PANE_CLIP, GdkContentProvider)
G_END_DECLS

struct _OvPaneClip {
    GdkContentProvider parent;
    /// The copied text, or null for the live selection of the pane (primary).
    std::u16string* text;
    uint32_t kind;
    /// The pane state whose selection is served live (its serial; 0 none).
    uint64_t pane;
};

G_DEFINE_TYPE(OvPaneClip, ov_pane_clip, GDK_TYPE_CONTENT_PROVIDER)

namespace {

constexpr const char* PlainMime = "text/plain;charset=utf-8";

/// The text and kind the provider serves now: its own (not copied: a copy may be huge), or
/// the pane's selection in live.
const std::u16string* ClipText(OvPaneClip* self, std::u16string& live, uint32_t& kind)
{
    if (self->text) {
        kind = self->kind;
        return self->text;
    }
    std::u16string& text = live;
    auto* editor = ov::gtk::OVRefEditorOfPane(self->pane);
    if (!editor)
        return nullptr;
    bool ok = false;
    if (ov::gtk::COVPane* pane = ov::gtk::OVPaneOf(editor))
        ok = pane->view->HasSelection() && pane->view->Copy(text, kind, false) == 0 && !text.empty();
    g_object_unref(editor);
    return ok ? &live : nullptr;
}

GdkContentFormats* RefFormats(GdkContentProvider*)
{
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    gdk_content_formats_builder_add_mime_type(builder, ov::OVPaneClipMimeType());
    gdk_content_formats_builder_add_mime_type(builder, PlainMime);
    gdk_content_formats_builder_add_mime_type(builder, "text/plain");
    gdk_content_formats_builder_add_gtype(builder, G_TYPE_STRING);
    return gdk_content_formats_builder_free_to_formats(builder);
}

void OnWritten(GObject* stream, GAsyncResult* result, gpointer data)
{
    GTask* task = G_TASK(data);
    GError* error = nullptr;
    if (g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error))
        g_task_return_boolean(task, TRUE);
    else
        g_task_return_error(task, error);
    g_object_unref(task);
}

void WriteMimeTypeAsync(GdkContentProvider* provider, const char* mime, GOutputStream* stream, int priority,
                        GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    auto* self = OV_PANE_CLIP(provider);
    GTask* task = g_task_new(provider, cancellable, callback, data);
    std::u16string live;
    uint32_t kind = 1;
    const std::u16string* text = ClipText(self, live, kind);
    if (!text) {
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "The selection is gone.");
        g_object_unref(task);
        return;
    }
    // Converted only now, when someone asks for this form; out of memory is told to the
    // reader, never thrown through the toolkit.
    std::string* bytes = nullptr;
    auto convert = [&] {
        auto made = std::make_unique<std::string>(
            g_strcmp0(mime, ov::OVPaneClipMimeType()) == 0 ? OVEncodePaneClip(*text, kind) : U16ToUtf8(*text));
        bytes = made.release();
    };
    if (!ov::CallCatchNoMemory(convert)) {
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "There is not enough memory to copy the text.");
        g_object_unref(task);
        return;
    }
    g_task_set_task_data(task, bytes, [](gpointer p) { delete static_cast<std::string*>(p); });
    g_output_stream_write_all_async(stream, bytes->data(), bytes->size(), priority, cancellable, OnWritten, task);
}

gboolean WriteMimeTypeFinish(GdkContentProvider*, GAsyncResult* result, GError** error)
{
    return g_task_propagate_boolean(G_TASK(result), error);
}

gboolean GetValue(GdkContentProvider* provider, GValue* value, GError** error)
{
    // The pane's own text dragged within the editor: its bytes, with no pipe between. Out of
    // memory while they are made is a dropped text that says so (the drop tells it in words).
    if (G_VALUE_HOLDS(value, ov::gtk::OVDroppedTextType())) {
        ov::gtk::COVDroppedText* dropped = ov::gtk::OVNewDroppedText();
        bool found = false;
        auto convert = [&] {
            std::u16string live;
            uint32_t kind = 1;
            if (const std::u16string* text = ClipText(OV_PANE_CLIP(provider), live, kind)) {
                dropped->bytes = U16ToUtf8(*text);
                found = true;
            }
        };
        if (!ov::CallCatchNoMemory(convert)) {
            std::string().swap(dropped->bytes);
            dropped->state = ov::gtk::COVDroppedText::NoMemory;
            found = true;
        }
        if (found) {
            g_value_take_boxed(value, dropped);
            return TRUE;
        }
        g_boxed_free(ov::gtk::OVDroppedTextType(), dropped);
    }
    if (G_VALUE_HOLDS_STRING(value)) {
        bool found = false;
        auto convert = [&] {
            std::u16string live;
            uint32_t kind = 1;
            if (const std::u16string* text = ClipText(OV_PANE_CLIP(provider), live, kind)) {
                g_value_set_string(value, U16ToUtf8(*text).c_str());
                found = true;
            }
        };
        if (!ov::CallCatchNoMemory(convert)) {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "There is not enough memory to copy the text.");
            return FALSE;
        }
        if (found)
            return TRUE;
    }
    return GDK_CONTENT_PROVIDER_CLASS(ov_pane_clip_parent_class)->get_value(provider, value, error);
}

}  // namespace

static void ov_pane_clip_finalize(GObject* object)
{
    auto* self = OV_PANE_CLIP(object);
    delete self->text;
    G_OBJECT_CLASS(ov_pane_clip_parent_class)->finalize(object);
}

static void ov_pane_clip_class_init(OvPaneClipClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = ov_pane_clip_finalize;
    GdkContentProviderClass* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
    provider->ref_formats = RefFormats;
    provider->ref_storable_formats = RefFormats;
    provider->write_mime_type_async = WriteMimeTypeAsync;
    provider->write_mime_type_finish = WriteMimeTypeFinish;
    provider->get_value = GetValue;
}

static void ov_pane_clip_init(OvPaneClip* self)
{
    self->text = nullptr;
    self->kind = 1;
    self->pane = 0;
}

namespace ov::gtk {
namespace {

/// A paste being read: the pane state (its serial: the paste goes to the document it began in
/// whatever widget shows it when the clipboard answers), the form chosen, the bytes so far.
struct CPasteRead {
    uint64_t pane = 0;
    std::string mime;
    std::string bytes;
    bool primary = false;
    CPointU at;
    std::function<void(bool)> done;
    GObjectPtr<GInputStream> stream;

};

void Finish(std::unique_ptr<CPasteRead> read, bool ok)
{
    if (read->stream)
        g_input_stream_close(read->stream.Get(), nullptr, nullptr);
    auto* editor = OVRefEditorOfPane(read->pane);
    COVPane* pane = editor ? OVPaneOf(editor) : nullptr;
    bool pasted = false;
    if (pane && pane->frozen) {
        // The clipboard answered while work on another thread changes the document.
        pane->message = "The document is busy with a long operation; nothing was pasted.";
        pane->Beep();
        pane = nullptr;
    }
    if (pane && ok) {
        std::u16string text;
        uint32_t kind = 1;
        // The text made from the bytes is the paste's largest block: out of memory making it
        // (or pasting it) is refused in words, never thrown through GIO.
        auto convert = [&] {
            if (read->mime != OVPaneClipMimeType() || !OVDecodePaneClip(read->bytes, text, kind)) {
                text = Utf8ToU16(read->bytes);
                kind = 1;
            }
        };
        const bool converted = ov::CallCatchNoMemory(convert);
        std::string().swap(read->bytes);
        if (converted && read->primary)
            pane->view->ClickAt(pane->view->LimitClickLogical(read->at), false, false);
        auto paste = [&] { pane->PasteText(text, kind); };
        if (!converted || (!text.empty() && !ov::CallCatchNoMemory(paste))) {
            std::u16string().swap(text);
            auto tell = [&] { pane->message = "There is not enough memory to paste the clipboard text."; };
            ov::CallCatchNoMemory(tell);
            pane->Beep();
        } else if (!text.empty()) {
            pasted = true;
        }
    } else if (pane && read->primary) {
        pane->view->ClickAt(pane->view->LimitClickLogical(read->at), false, false);
    }
    if (editor)
        g_object_unref(editor);
    if (read->done)
        read->done(pasted);
}

/// The words of a paste whose clipboard stopped giving its text part-way (the program that
/// owns it quit, the transfer broke): nothing is pasted, not the part read so far.
std::string PasteReadFailure(const GError* error)
{
    std::string_view why = error && error->message && *error->message ? error->message : "no reason given";
    // The reason given may end its own sentence.
    if (why.ends_with('.'))
        why.remove_suffix(1);
    return "The clipboard text could not be read: " + std::string(why) + ". Nothing was pasted.";
}

void OnChunk(GObject* stream, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CPasteRead> read(static_cast<CPasteRead*>(data));
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
    if (!chunk) {
        std::string().swap(read->bytes);
        auto* editor = OVRefEditorOfPane(read->pane);
        COVPane* pane = editor ? OVPaneOf(editor) : nullptr;
        if (pane && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            auto tell = [&] { pane->message = PasteReadFailure(error); };
            if (!ov::CallCatchNoMemory(tell))
                pane->message.clear();
            pane->Beep();
        }
        if (editor)
            g_object_unref(editor);
        g_clear_error(&error);
        Finish(std::move(read), false);
        return;
    }
    gsize size = 0;
    const auto* p = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size == 0) {
        g_bytes_unref(chunk);
        Finish(std::move(read), true);
        return;
    }
    // Refused whole before it is inserted: never half a text.
    if (OVClipTooLarge(read->bytes.size() + size)) {
        g_bytes_unref(chunk);
        auto* editor = OVRefEditorOfPane(read->pane);
        if (COVPane* pane = editor ? OVPaneOf(editor) : nullptr) {
            pane->message = "The clipboard text is too large to paste.";
            pane->Beep();
        }
        if (editor)
            g_object_unref(editor);
        Finish(std::move(read), false);
        return;
    }
    // Out of memory while it is kept: refused whole, in words (never thrown through GIO).
    auto append = [&] { read->bytes.append(p, size); };
    const bool kept = ov::CallCatchNoMemory(append);
    g_bytes_unref(chunk);
    if (!kept) {
        std::string().swap(read->bytes);
        auto* editor = OVRefEditorOfPane(read->pane);
        if (COVPane* pane = editor ? OVPaneOf(editor) : nullptr) {
            auto tell = [&] { pane->message = "There is not enough memory to paste the clipboard text."; };
            ov::CallCatchNoMemory(tell);
            pane->Beep();
        }
        if (editor)
            g_object_unref(editor);
        Finish(std::move(read), false);
        return;
    }
    GInputStream* in = read->stream.Get();
    g_input_stream_read_bytes_async(in, 1 << 20, G_PRIORITY_DEFAULT, nullptr, OnChunk, read.release());
}

void OnReadReady(GObject* clipboard, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CPasteRead> read(static_cast<CPasteRead*>(data));
    const char* mime = nullptr;
    GError* error = nullptr;
    GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(clipboard), result, &mime, &error);
    if (!stream) {
        g_clear_error(&error);
        Finish(std::move(read), false);
        return;
    }
    read->mime = mime ? mime : "";
    read->stream = GObjectPtr<GInputStream>::Take(stream);
    g_input_stream_read_bytes_async(stream, 1 << 20, G_PRIORITY_DEFAULT, nullptr, OnChunk, read.release());
}

// ---- dropped text -------------------------------------------------------------------------

/// A dropped text being read: its bytes so far (the value's reference once it is given).
struct CDropRead {
    COVDroppedText* text = OVNewDroppedText();
    ~CDropRead()
    {
        if (text)
            g_boxed_free(OVDroppedTextType(), text);
    }
};

/// Gives the text read so far to the drop: whole, or with its bytes let go and why. Every
/// ending is a success of the read, so the drop is told of it and tells the user in words.
void FinishDropRead(GdkContentDeserializer* deserializer, CDropRead& read, COVDroppedText::EState state,
                    const char* why = nullptr)
{
    if (state != COVDroppedText::Whole)
        std::string().swap(read.text->bytes);
    read.text->state = state;
    if (why) {
        auto keep = [&] { read.text->error = why; };
        if (!ov::CallCatchNoMemory(keep))
            read.text->state = COVDroppedText::NoMemory;
    }
    g_value_take_boxed(gdk_content_deserializer_get_value(deserializer), std::exchange(read.text, nullptr));
    gdk_content_deserializer_return_success(deserializer);
}

void OnDropChunk(GObject* stream, GAsyncResult* result, gpointer data)
{
    auto* deserializer = GDK_CONTENT_DESERIALIZER(data);
    auto& read = *static_cast<CDropRead*>(gdk_content_deserializer_get_task_data(deserializer));
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
    if (!chunk && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        gdk_content_deserializer_return_error(deserializer, error);  // the drop was given up
        return;
    }
    if (!chunk) {
        // The source quit or the transfer broke: the drop says why.
        FinishDropRead(deserializer, read, COVDroppedText::ReadFailed, error ? error->message : "no reason given");
        g_clear_error(&error);
        return;
    }
    gsize size = 0;
    const auto* p = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size == 0) {
        g_bytes_unref(chunk);
        FinishDropRead(deserializer, read, COVDroppedText::Whole);
        return;
    }
    // Refused whole before more is kept: the drop then says so in words.
    if (OVClipTooLarge(uint64_t(read.text->bytes.size()) + size)) {
        g_bytes_unref(chunk);
        FinishDropRead(deserializer, read, COVDroppedText::TooLarge);
        return;
    }
    auto append = [&] { read.text->bytes.append(p, size); };
    const bool kept = ov::CallCatchNoMemory(append);
    g_bytes_unref(chunk);
    if (!kept) {
        FinishDropRead(deserializer, read, COVDroppedText::NoMemory);
        return;
    }
    g_input_stream_read_bytes_async(G_INPUT_STREAM(stream), 1 << 20, gdk_content_deserializer_get_priority(deserializer),
                                    gdk_content_deserializer_get_cancellable(deserializer), OnDropChunk, deserializer);
}

void DeserializeDroppedText(GdkContentDeserializer* deserializer)
{
    gdk_content_deserializer_set_task_data(deserializer, new CDropRead,
                                           [](gpointer p) { delete static_cast<CDropRead*>(p); });
    g_input_stream_read_bytes_async(gdk_content_deserializer_get_input_stream(deserializer), 1 << 20,
                                    gdk_content_deserializer_get_priority(deserializer),
                                    gdk_content_deserializer_get_cancellable(deserializer), OnDropChunk, deserializer);
}

OvPaneClip* NewClip(std::u16string* text, uint32_t kind, uint64_t live)
{
    auto* clip = static_cast<OvPaneClip*>(g_object_new(OV_TYPE_PANE_CLIP, nullptr));
    clip->text = text;
    clip->kind = kind;
    clip->pane = live;
    return clip;
}

}  // namespace

GType OVDroppedTextType()
{
    static const GType type = [] {
        // Reference counted: the toolkit copies the value it read (a drop target keeps its
        // own), and a copy must not double a text of up to half the memory limit.
        const GType made = g_boxed_type_register_static(
            "OvDroppedText", [](gpointer p) -> gpointer { return g_atomic_rc_box_acquire(p); },
            [](gpointer p) {
                g_atomic_rc_box_release_full(p, [](gpointer q) { static_cast<COVDroppedText*>(q)->~COVDroppedText(); });
            });
        // UTF-8 first, then plain text (read as UTF-8, as a paste reads it).
        for (const char* mime : {PlainMime, "text/plain"})
            gdk_content_register_deserializer(mime, made, DeserializeDroppedText, nullptr, nullptr);
        return made;
    }();
    return type;
}

COVDroppedText* OVNewDroppedText()
{
    return new (g_atomic_rc_box_alloc(sizeof(COVDroppedText))) COVDroppedText;
}

std::string OVDroppedTextFailure(const COVDroppedText& dropped)
{
    switch (dropped.state) {
    case COVDroppedText::Whole:
        break;
    case COVDroppedText::TooLarge:
        return "The dropped text is too large to insert.";
    case COVDroppedText::NoMemory:
        return "There is not enough memory to insert the dropped text.";
    case COVDroppedText::ReadFailed: {
        // The reason given may end its own sentence.
        std::string_view why = dropped.error;
        if (why.ends_with('.'))
            why.remove_suffix(1);
        return "The dropped text could not be read: " + std::string(why) + ".";
    }
    }
    return {};
}

GdkContentProvider* OVNewPaneTextContent(const std::u16string& text, uint32_t kind)
{
    return GDK_CONTENT_PROVIDER(NewClip(new std::u16string(text), kind, 0));
}

GdkContentProvider* OVNewPaneTextContent(std::unique_ptr<std::u16string> text, uint32_t kind)
{
    return GDK_CONTENT_PROVIDER(NewClip(text.release(), kind, 0));
}

bool COVPane::Copy(bool cut)
{
    std::unique_ptr<std::u16string> text;
    uint32_t kind = 1;
    const uint64_t told = view->m_nErrorsTold;
    int32_t status = ov::RunGivingUpOnNoMemory([&] { text = std::make_unique<std::u16string>(); });
    if (status == 0)
        status = cut ? view->Cut(*text, kind) : view->Copy(*text, kind, false);
    // A failure is told in words (a file changed on disk under its lines, no memory), once: a
    // failure the view told itself (a cut's deletion out of memory) is not told again. The
    // clipboard keeps what it held.
    if (status < 0 && window && view->m_nErrorsTold == told)
        window->ReportError(status);
    if (status != 0 || text->empty())
        return false;
    OvPaneClip* clip = NewClip(text.release(), kind, 0);
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(this->text)), GDK_CONTENT_PROVIDER(clip));
    g_object_unref(clip);
    return true;
}

void COVPane::Paste(GdkClipboard* clipboard, bool primary, CPointU at, std::function<void(bool)> done)
{
    if (!OVDocEditable(*doc)) {
        Beep();
        if (done)
            done(false);
        return;
    }
    auto read = std::make_unique<CPasteRead>();
    read->pane = serial;
    read->primary = primary;
    read->at = at;
    read->done = std::move(done);
    static const char* mimes[] = {OVPaneClipMimeType(), PlainMime, "text/plain", nullptr};
    gdk_clipboard_read_async(clipboard, mimes, G_PRIORITY_DEFAULT, nullptr, OnReadReady, read.release());
}

void COVPane::ClaimPrimary()
{
    if (!text || !view->HasSelection())
        return;
    GdkClipboard* primary = gtk_widget_get_primary_clipboard(GTK_WIDGET(text));
    GdkContentProvider* current = gdk_clipboard_get_content(primary);
    if (current && OV_IS_PANE_CLIP(current) && !OV_PANE_CLIP(current)->text) {
        if (OV_PANE_CLIP(current)->pane == serial)
            return;
    }
    OvPaneClip* clip = NewClip(nullptr, 1, serial);
    gdk_clipboard_set_content(primary, GDK_CONTENT_PROVIDER(clip));
    g_object_unref(clip);
}

void COVPane::PasteText(const std::u16string& pasted, uint32_t kind)
{
    if (!OVDocEditable(*doc)) {
        Beep();
        return;
    }
    view->Paste(pasted, kind, false, false, nullptr);
    Redraw();
}

bool OVCopy(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    return pane && pane->Copy(false);
}

bool OVCut(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return false;
    if (!OVDocEditable(*pane->doc)) {
        pane->Beep();
        return false;
    }
    return pane->Copy(true);
}

void OVPaste(OvEditorView* editor, std::function<void(bool)> done)
{
    if (COVPane* pane = OVPaneOf(editor))
        pane->Paste(gtk_widget_get_clipboard(GTK_WIDGET(pane->text)), false, {}, std::move(done));
    else if (done)
        done(false);
}

void OVPastePrimaryAt(OvEditorView* editor, CPointU pos, std::function<void(bool)> done)
{
    if (COVPane* pane = OVPaneOf(editor))
        pane->Paste(gtk_widget_get_primary_clipboard(GTK_WIDGET(pane->text)), true, pos, std::move(done));
    else if (done)
        done(false);
}

}  // namespace ov::gtk
