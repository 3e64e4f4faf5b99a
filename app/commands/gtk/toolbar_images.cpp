// Toolbar images (see toolbar_images.h).

#include "app/commands/gtk/toolbar_images.h"

#include "app/commands/toolbar/toolbar_area.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/settings/settings_folder.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/files.h"
#include "core/settings/settings_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace ov::gtk {

namespace {

// ReadBytes shrinks larger pictures towards this side while loading, and NormalizedIcon brings
// what it gets to exactly this square.
constexpr int IconPixels = 64;  // icons from files are kept at 64 pixels (16 points at scale 4)

// One cache for the whole process, tied to one display at a time: OVLoadToolbarStrips empties all
// three maps when the display changes. The maps own their images and the lookups hand out borrowed
// pointers, so a caller that keeps an image past such a change, or past forgetting a file icon,
// must take a reference. There is no lock, so it belongs to GTK's main thread.
struct CCache {
    GdkDisplay* display = nullptr;
    GtkIconTheme* theme = nullptr;
    // By name, size, scale and style.
    std::map<std::tuple<std::string, int, int, bool>, GObjectPtr<GdkPaintable>> icons;
    // Icons of references to files, by reference (null: none found).
    std::map<std::string, GObjectPtr<GdkTexture>, std::less<>> files;
    // Colour icons drawn in a colour, by number, colour, size and scale.
    std::map<std::tuple<int64_t, uint32_t, int, int>, GObjectPtr<GdkPaintable>> coloured;
};

// The accent layers a picture carries.
constexpr char AccentKey[] = "ov-toolbar-accent";

CCache& Cache()
{
    static CCache cache;
    return cache;
}

// Takes 0xRRGGBB; 0x3584E4, for instance, gives about 0.21, 0.52 and 0.89. Bits above the lower 24
// are ignored.
GdkRGBA Rgba(uint32_t rgb, float alpha = 1)
{
    return GdkRGBA{float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                   alpha};
}

// The name a classic (full-colour) icon goes by: the symbolic name without "-symbolic".
std::string RegularName(const std::string& symbolic)
{
    // For example "edit-copy-symbolic" becomes "edit-copy"; a name without the suffix comes back
    // unchanged.
    const std::string suffix = "-symbolic";
    return symbolic.ends_with(suffix) ? symbolic.substr(0, symbolic.size() - suffix.size()) : symbolic;
}

// A paintable that draws another one: a symbolic icon with every symbolic colour the given
// colour (a colour icon in its colour), or a template image in the label colour with its
// accents at full opacity (an image for text).
struct OvDrawnIcon {
    GObject parent;
    // Owned: NewDrawnIcon takes the reference and dispose drops it. It is null before the first
    // and after the second, so the paintable methods test it.
    GdkPaintable* source;
    GdkRGBA colour;
    // forText chooses between the two ways of drawing in OvDrawnIconSnapshot; dark matters just
    // for the text way, where it picks the accent shades.
    bool forText, dark;
};
struct OvDrawnIconClass {
    GObjectClass parent;
};

void OvDrawnIconSnapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height);
int OvDrawnIconWidth(GdkPaintable* paintable);
int OvDrawnIconHeight(GdkPaintable* paintable);
// The interface's flags are not overridden, so GTK takes the contents and the size as able to
// change and does not treat the image as static.
void OvDrawnIconPaintableInit(GdkPaintableInterface* iface)
{
    iface->snapshot = OvDrawnIconSnapshot;
    iface->get_intrinsic_width = OvDrawnIconWidth;
    iface->get_intrinsic_height = OvDrawnIconHeight;
}

G_DEFINE_TYPE_WITH_CODE(OvDrawnIcon, ov_drawn_icon, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, OvDrawnIconPaintableInit))

void ov_drawn_icon_init(OvDrawnIcon*) {}
void ov_drawn_icon_class_init(OvDrawnIconClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = [](GObject* object) {
        // Dispose may run more than once on an object; g_clear_object sets the pointer to null, so
        // the source is released a single time.
        g_clear_object(&reinterpret_cast<OvDrawnIcon*>(object)->source);
        G_OBJECT_CLASS(ov_drawn_icon_parent_class)->dispose(object);
    };
}

// Also serves as the type test for outside paintables: any other kind gives null.
OvDrawnIcon* DrawnIcon(GdkPaintable* paintable)
{
    return G_TYPE_CHECK_INSTANCE_TYPE(paintable, ov_drawn_icon_get_type()) ? reinterpret_cast<OvDrawnIcon*>(paintable)
                                                                          : nullptr;
}

void OvDrawnIconSnapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height)
{
    const OvDrawnIcon* icon = DrawnIcon(paintable);
    if (!icon || !icon->source)
        return;
    GtkSnapshot* s = GTK_SNAPSHOT(snapshot);
    // The text way draws a square of the smaller side from the top left corner, with accents on.
    // It can go through OVDrawToolbarImageAccent without coming back here, because its source is a
    // symbolic or accent image and not another drawn icon.
    if (icon->forText) {
        OVDrawToolbarImageAccent(s, icon->source, std::min(width, height), icon->colour, 1, true, icon->dark);
    } else if (GTK_IS_SYMBOLIC_PAINTABLE(icon->source)) {
        // GTK expects four colours (foreground, error, warning, success). Giving all of them the
        // same value makes the whole icon one colour.
        const GdkRGBA colours[4] = {icon->colour, icon->colour, icon->colour, icon->colour};
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon->source), s, width, height, colours, 4);
    } else {
        gdk_paintable_snapshot(icon->source, snapshot, width, height);
    }
}

int OvDrawnIconWidth(GdkPaintable* paintable)
{
    const OvDrawnIcon* icon = DrawnIcon(paintable);
    // The size is the source's own, so wrapping an icon does not alter the layout around it.
    return icon && icon->source ? gdk_paintable_get_intrinsic_width(icon->source) : 0;
}

int OvDrawnIconHeight(GdkPaintable* paintable)
{
    const OvDrawnIcon* icon = DrawnIcon(paintable);
    return icon && icon->source ? gdk_paintable_get_intrinsic_height(icon->source) : 0;
}

// A new drawn icon of source (null for none).
GdkPaintable* NewDrawnIcon(GdkPaintable* source, const GdkRGBA& colour, bool forText, bool dark)
{
    if (!source)
        return nullptr;
    auto* icon = static_cast<OvDrawnIcon*>(g_object_new(ov_drawn_icon_get_type(), nullptr));
    // The new object holds its own reference to the source, so a coloured icon stays whole even if
    // the plain one leaves the cache. The caller owns the result.
    icon->source = GDK_PAINTABLE(g_object_ref(source));
    icon->colour = colour;
    icon->forText = forText;
    icon->dark = dark;
    return GDK_PAINTABLE(icon);
}

// Finds a theme icon through the cache; the result is borrowed from it. The style is part of the
// key, because the same symbolic name can give a full-colour icon in the classic style and a
// symbolic one in the modern style.
GdkPaintable* Lookup(GdkDisplay* display, const std::string& name, int size, int scale, bool modern)
{
    // Must come before the cache is searched: it sets the theme and drops icons that belong to
    // another display.
    OVLoadToolbarStrips(display);
    CCache& cache = Cache();
    const auto key = std::make_tuple(name, size, scale, modern);
    if (auto it = cache.icons.find(key); it != cache.icons.end())
        return it->second.Get();
    GtkIconPaintable* icon = nullptr;
    if (!modern && gtk_icon_theme_has_icon(cache.theme, RegularName(name).c_str()))
        icon = gtk_icon_theme_lookup_icon(cache.theme, RegularName(name).c_str(), nullptr, size, scale, GTK_TEXT_DIR_NONE,
                                          GTK_ICON_LOOKUP_FORCE_REGULAR);
    if (!icon)
        icon = gtk_icon_theme_lookup_icon(cache.theme, name.c_str(), nullptr, size, scale, GTK_TEXT_DIR_NONE,
                                          GtkIconLookupFlags(0));
    return cache.icons.emplace(key, GObjectPtr<GdkPaintable>::Take(GDK_PAINTABLE(icon))).first->second.Get();
}

// Declared ahead of the definitions because the public functions in between call them.
GdkTexture* NormalizedIcon(GdkPixbuf* picture, bool exact);
std::vector<GObjectPtr<GdkTexture>> IconsOfFile(GdkDisplay* display, const std::string& given, std::string& error,
                                                size_t limit);

}  // namespace

// The public form blends when it scales; the readers below choose exact scaling for pictures that
// follow the accent code. The caller owns the texture.
GdkTexture* OVNormalizeToolbarIcon(GdkPixbuf* picture)
{
    return NormalizedIcon(picture, false);
}

namespace {

// OVNormalizeToolbarIcon; exact: each pixel of the icon takes the nearest pixel of the picture
// (a picture that follows the accent code keeps its codes; blending would make new ones).
GdkTexture* NormalizedIcon(GdkPixbuf* picture, bool exact)
{
    if (!picture)
        return nullptr;
    const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    // The place is given in a 16-unit square, the size at which toolbar icons are laid out, and is
    // brought to pixels further down.
    const COVRect place = OVNormalizedIconRect(width, height);
    if (place.Empty())
        return nullptr;
    // No resampling happens on this path, so the pixels keep their exact values whether exact is
    // set or not.
    if (width == IconPixels && height == IconPixels) {
        // Already the icon's square: taken as it is (with an alpha channel).
        GdkPixbuf* alpha = gdk_pixbuf_get_has_alpha(picture) ? GDK_PIXBUF(g_object_ref(picture))
                                                              : gdk_pixbuf_add_alpha(picture, FALSE, 0, 0, 0);
        GdkTexture* texture = alpha ? gdk_texture_new_for_pixbuf(alpha) : nullptr;
        if (alpha)
            g_object_unref(alpha);
        return texture;
    }
    GdkPixbuf* square = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, IconPixels, IconPixels);
    if (!square)
        return nullptr;
    // A new pixbuf has undefined contents. Zero is fully transparent, which leaves the margins
    // around a picture that is not square empty.
    gdk_pixbuf_fill(square, 0);
    // The factor is 64 / 16 = 4. A place at (0, 4) of 16 × 8 units becomes x 0, y 16, width 64,
    // height 32. The lower bound of 1 keeps a very thin picture from vanishing when its side
    // rounds to 0.
    const double scale = double(IconPixels) / 16;
    const int x = int(std::lround(place.x * scale)), y = int(std::lround(place.y * scale));
    const int w = std::max(1, int(std::lround(place.width * scale))), h = std::max(1, int(std::lround(place.height * scale)));
    // The target area is cut to the square, since rounding the position and the size separately
    // could reach one pixel past the edge and gdk_pixbuf_composite requires an area inside the
    // destination.
    gdk_pixbuf_composite(picture, square, x, y, std::min(w, IconPixels - x), std::min(h, IconPixels - y), x, y,
                         double(w) / width, double(h) / height, exact ? GDK_INTERP_NEAREST : GDK_INTERP_BILINEAR, 255);
    GdkTexture* texture = gdk_texture_new_for_pixbuf(square);
    g_object_unref(square);
    return texture;
}

// Reads picture bytes (of a loader type, null: found from the bytes) at the icon's size, in
// one pass: the loader tells the picture's size before it decodes a pixel; one above 4,096
// pixels a side is refused there (nothing is decoded, the rest is not fed) and a large one is
// scaled while loading (exact: not scaled there, but by NormalizedIcon exactly). refused tells
// why none came.
GdkTexture* ReadBytes(const char* type, const std::string& bytes, bool* refused = nullptr, bool exact = false)
{
    GdkPixbufLoader* loader = type ? gdk_pixbuf_loader_new_with_type(type, nullptr) : gdk_pixbuf_loader_new();
    if (!loader)
        return nullptr;
    // [0]: too large (set by the handler), [1]: exact.
    bool flags[2] = {false, exact};
    // An alias of the flag the handler sets through its data pointer, so the loop below sees the
    // refusal after the chunk that revealed the size. The array must outlive the loader's last
    // call, which it does as a local of this function.
    bool& tooLarge = flags[0];
    g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer data) {
                         if (w > OVToolbarIconMaxSide || h > OVToolbarIconMaxSide || w <= 0 || h <= 0) {
                             *static_cast<bool*>(data) = true;
                             gdk_pixbuf_loader_set_size(l, 0, 0);  // decode nothing
                         } else if (!static_cast<bool*>(data)[1] && (w > IconPixels || h > IconPixels)) {
                             // The longer side becomes 64 and the other follows: 128 × 32 loads as
                             // 64 × 16. With 4096 × 10 the short side would come to 0, so it is
                             // held at 1.
                             const double c = double(IconPixels) / std::max(w, h);
                             gdk_pixbuf_loader_set_size(l, std::max(1, int(w * c)), std::max(1, int(h * c)));
                         }
                     }),
                     flags);
    bool written = true;
    // Feeding in pieces of 64 KiB lets the loop stop soon after the size is known, instead of
    // handing over a whole file that is going to be refused.
    constexpr size_t Chunk = 64 * 1024;
    for (size_t at = 0; at < bytes.size() && written && !tooLarge; at += Chunk)
        written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at),
                                          std::min(Chunk, bytes.size() - at), nullptr);
    // A loader has to be closed before it is released, also after a failure. Closing also reports
    // data that ended too early, so its result counts as much as that of the writes.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    // The pixbuf belongs to the loader, so the texture is made before the loader is released.
    GdkTexture* texture = written && closed && !tooLarge ? NormalizedIcon(gdk_pixbuf_loader_get_pixbuf(loader), exact) : nullptr;
    g_object_unref(loader);
    if (refused)
        *refused = tooLarge;
    return texture;
}

// The bytes of an icon file: only a regular file (a pipe or device never blocks the reader),
// and at most 8 MiB of it, whatever the file has grown to since it was looked at.
bool ReadIconFile(const std::string& path, std::string& bytes, std::string& error)
{
    bytes.clear();
    // O_NONBLOCK keeps the open itself from waiting on a pipe without a writer; the kind of file
    // can be tested only after it is open. Testing the descriptor rather than the path means that
    // the file tested is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = OVLocalized("The icon file could not be opened.");
        return false;
    }
    // Closes the descriptor on every way out of the function.
    struct CClose {
        int fd;
        ~CClose() { ::close(fd); }
    } const closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = OVLocalized("The icon file's size could not be read.");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = OVLocalized("The icon file is not a regular file.");
        return false;
    }
    if (uint64_t(st.st_size) > OVToolbarIconMaxFileBytes) {
        error = OVLocalized("The icon file is larger than 8 MB.");
        return false;
    }
    // One byte more than is allowed: reading that byte is what tells a file that is too large from
    // one of exactly the maximum size.
    const size_t limit = size_t(OVToolbarIconMaxFileBytes) + 1;
    // The extra byte lets the end of the file show without growing the buffer: for 100 bytes the
    // buffer is 101, the first read brings 100 and the next returns 0. An empty file still gets a
    // buffer of 1.
    bytes.resize(std::min(limit, size_t(st.st_size) + 1));
    size_t got = 0;
    while (got < limit) {
        // Reached when the file is longer than its size said. The buffer doubles but stays within
        // the limit, so the reading stays bounded even if the file keeps growing.
        if (got == bytes.size())
            bytes.resize(std::min(limit, bytes.size() * 2));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A signal interrupted the read before it brought anything; it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            error = OVLocalized("The icon file could not be read.");
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    if (got > OVToolbarIconMaxFileBytes) {
        bytes.clear();
        error = OVLocalized("The icon file is larger than 8 MB.");
        return false;
    }
    // Cuts off the unused tail, so that the size of the string is the number of bytes read.
    bytes.resize(got);
    return true;
}

// A picture read from a file at the icon's size: a file above 8 MiB is refused unread, a
// picture above 4,096 pixels a side before it is decoded.
GdkTexture* ReadPicture(const std::string& path, std::string& error, bool* notImage = nullptr, bool exact = false)
{
    // notImage becomes true only if the file was read and its bytes are no picture. It stays false
    // when the file could not be read or the picture was too large, so the caller can show those
    // errors instead of falling back to another icon.
    if (notImage)
        *notImage = false;
    std::string bytes;
    if (!ReadIconFile(path, bytes, error))
        return nullptr;
    bool refused = false;
    GdkTexture* texture = ReadBytes(nullptr, bytes, &refused, exact);
    if (!texture) {
        error = refused ? OVLocalized("The image is larger than 4096 pixels on a side.")
                        : OVLocalized("The file is not an image that can be read.");
        if (notImage)
            *notImage = !refused;
    }
    return texture;
}

// Each entry of an ICO file: a PNG entry read as PNG, another as a file of that one entry; at
// most limit of them (the later entries are not decoded).
std::vector<GObjectPtr<GdkTexture>> IcoEntries(const std::string& path, std::string& error, bool exact, size_t limit)
{
    std::vector<GObjectPtr<GdkTexture>> icons;
    std::string data;
    if (!ReadIconFile(path, data, error))
        return icons;
    const size_t size = data.size();
    // The numbers in an ICO file are little-endian and may lie at any offset, so they are put
    // together byte by byte. The bytes go through uint8_t because a plain char may be negative.
    const auto u16 = [&](size_t at) { return unsigned(uint8_t(data[at])) | unsigned(uint8_t(data[at + 1])) << 8; };
    const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    // The header is 6 bytes: a zero, the type (1 for icons) and the number of entries. Anything
    // else gives an empty list without an error, and IconsOfFile then tries the file as an
    // ordinary picture.
    if (size < 6 || u16(0) != 0 || u16(2) != 1)
        return icons;
    const unsigned count = u16(4);
    static const std::string PngSignature("\x89PNG\r\n\x1a\n", 8);
    // At most 64 entries are looked at, whatever count the header gives. Entries that do not
    // decode are skipped and do not count towards limit, so an index in the result can differ from
    // the index in the file.
    for (unsigned i = 0; i < count && i < 64 && icons.size() < limit; ++i) {
        // Entry 2, for instance, starts at 6 + 32 = 38 and needs the file to hold at least 54
        // bytes.
        const size_t entry = 6 + size_t(i) * 16;
        if (entry + 16 > size)
            break;
        const uint32_t length = u32(entry + 8), offset = u32(entry + 12);
        // The offset is tested first, so size - offset cannot wrap around; adding offset and
        // length instead could overflow.
        if (offset > size || length > size - offset || length == 0)
            continue;
        const std::string payload = data.substr(offset, length);
        GdkTexture* texture = nullptr;
        if (payload.starts_with(PngSignature)) {
            texture = ReadBytes("png", payload, nullptr, exact);
        } else {
            // A file with one entry is built around the payload: the first 4 header bytes, a count
            // of 1 in two bytes, the first 12 bytes of the entry, and a new offset. The loader
            // would otherwise choose an entry of the original file by itself.
            std::string one = data.substr(0, 4);
            one += char(1);
            one += char(0);
            one += data.substr(entry, 12);
            // The payload now follows one header and one entry, at 6 + 16 = 22, written as the
            // bytes 22, 0, 0, 0.
            for (int b = 0; b < 4; ++b)
                one += char(((6 + 16) >> (8 * b)) & 0xFF);
            one += payload;
            texture = ReadBytes("ico", one, nullptr, exact);
        }
        if (texture)
            icons.push_back(GObjectPtr<GdkTexture>::Take(texture));
    }
    return icons;
}

// The picture of a themed or file icon at the icon's size.
GdkTexture* TextureOfIcon(GdkDisplay* display, GIcon* icon, std::string& error)
{
    if (!icon)
        return nullptr;
    OVLoadToolbarStrips(display);
    GtkIconPaintable* paintable = gtk_icon_theme_lookup_by_gicon(Cache().theme, icon, IconPixels, 1, GTK_TEXT_DIR_NONE,
                                                                 GTK_ICON_LOOKUP_FORCE_REGULAR);
    if (!paintable)
        return nullptr;
    GFile* file = gtk_icon_paintable_get_file(paintable);
    GdkTexture* texture = nullptr;
    if (file) {
        if (gchar* path = g_file_get_path(file)) {
            texture = ReadPicture(path, error);
            g_free(path);
        }
        g_object_unref(file);
    }
    g_object_unref(paintable);
    return texture;
}

// Ignores ASCII case, so "App.ICO" ends with ".ico". The length is compared first, so the pointer
// cannot fall before the start of the text.
bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && g_ascii_strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

}  // namespace

// Cheap to call before each lookup: it returns at once while the display is the same. A null
// display means the default one. Images borrowed earlier may be freed when the display changes.
void OVLoadToolbarStrips(GdkDisplay* display)
{
    CCache& cache = Cache();
    if (!display)
        display = gdk_display_get_default();
    if (cache.display == display && cache.theme)
        return;
    cache.display = display;
    cache.theme = gtk_icon_theme_get_for_display(display);
    cache.icons.clear();
    cache.files.clear();
    cache.coloured.clear();
}

// The result is borrowed from the cache. The style setting chooses between the modern image and
// the classic lookup; a number without a name, a size outside 1 to 512 or a scale outside 1 to 8
// gives null.
GdkPaintable* OVToolbarImage(GdkDisplay* display, int64_t number, int size, int scale)
{
    if (OVToolbarIconStyle())
        return OVToolbarModernImage(display, number, std::nullopt, size, scale);
    const char* name = OVToolbarIconName(number);
    if (!name || size <= 0 || size > 512 || scale <= 0 || scale > 8)
        return nullptr;
    return Lookup(display, name, size, scale, false);
}

GdkPaintable* OVToolbarModernImage(GdkDisplay* display, int64_t number, std::optional<uint32_t> rgb, int size,
                                   int scale)
{
    const char* name = number < 0 ? nullptr : OVToolbarIconName(number);
    if (!name || size <= 0 || size > 512 || scale <= 0 || scale > 8)
        return nullptr;
    GdkPaintable* icon = Lookup(display, name, size, scale, true);
    // Icons without an entry in the colour table stay symbolic and take the tint when drawn; a
    // given rgb has no effect on them.
    const std::optional<uint32_t> table = OVToolbarColourIconRGB(number);
    if (!icon || !table)
        return icon;
    // A colour icon: its symbolic icon drawn in the colour given, else the table's.
    const uint32_t colour = rgb.value_or(*table) & 0xFFFFFF;
    auto& coloured = Cache().coloured;
    const auto key = std::make_tuple(number, colour, size, scale);
    if (auto it = coloured.find(key); it != coloured.end())
        return it->second.Get();
    return coloured.emplace(key, GObjectPtr<GdkPaintable>::Take(NewDrawnIcon(icon, Rgba(colour), false, false)))
        .first->second.Get();
}

// The marker's colour is used in the modern style alone, and only if its three components are
// finite and within 0 to 1. Otherwise, or if no modern image comes, the result is the plain
// toolbar image. Alpha is ignored.
GdkPaintable* OVToolbarMarkerImage(GdkDisplay* display, int64_t index, const GdkRGBA& colour, int size, int scale)
{
    const int64_t number = OVToolbarMarkerIconNumber(index);
    const auto component = [](float c) { return std::isfinite(c) && c >= 0 && c <= 1; };
    if (OVToolbarIconStyle() && component(colour.red) && component(colour.green) && component(colour.blue)) {
        // For example 0.5 gives 127.5, which rounds to 128.
        const auto byte = [](float c) { return uint32_t(std::round(double(c) * 255)); };  // half away from zero
        const uint32_t rgb = byte(colour.red) << 16 | byte(colour.green) << 8 | byte(colour.blue);
        if (GdkPaintable* image = OVToolbarModernImage(display, number, rgb, size, scale))
            return image;
    }
    return OVToolbarImage(display, number, size, scale);
}

// Gives the icon beneath a drawn one, borrowed from it, so a caller can tell a coloured icon from
// a plain one; any other image gives null.
GdkPaintable* OVToolbarColouredIconSource(GdkPaintable* image)
{
    const OvDrawnIcon* icon = image ? DrawnIcon(image) : nullptr;
    return icon ? icon->source : nullptr;
}

void OVDrawToolbarImage(GtkSnapshot* snapshot, GdkPaintable* image, double size, const GdkRGBA& tint, double opacity,
                        bool dark)
{
    OVDrawToolbarImageAccent(snapshot, image, size, tint, opacity, true, dark);
}

// Text widgets draw a paintable without passing a tint or accents, so an image that needs them is
// wrapped together with its label colour. Others, coloured icons among them, come back as they are
// with a new reference. The colour is fixed at this moment, so a theme change needs a new call.
GObjectPtr<GdkPaintable> OVToolbarImageForText(GdkPaintable* image, const GdkRGBA& label, bool dark)
{
    if (image && (GTK_IS_SYMBOLIC_PAINTABLE(image) || OVToolbarImageHasAccent(image)))
        return GObjectPtr<GdkPaintable>::Take(NewDrawnIcon(image, label, true, dark));
    return GObjectPtr<GdkPaintable>::Take(image ? GDK_PAINTABLE(g_object_ref(image)) : nullptr);
}

// There are three ways to draw: an image with accent layers is composed from them, a symbolic one
// gets its four colours, and anything else is drawn as it is. A coloured icon is an OvDrawnIcon,
// which is not symbolic, so it keeps its own colour and tint does not touch it.
void OVDrawToolbarImageAccent(GtkSnapshot* snapshot, GdkPaintable* image, double size, const GdkRGBA& tint,
                              double opacity, bool enabled, bool dark)
{
    // Written as a negation so that a size that is not a number is refused as well.
    if (!image || !(size > 0))
        return;
    if (const COVAccentLayers* layers = OVToolbarImageHasAccent(image)) {
        OVDrawAccentLayers(snapshot, image, *layers, size, tint, opacity, enabled, dark);
        return;
    }
    // The opacity group costs an extra layer, so it is opened only when needed. The pop at the end
    // must follow the same condition, or the snapshot's stack is left unbalanced.
    const bool faded = opacity < 1;
    if (faded)
        gtk_snapshot_push_opacity(snapshot, std::max(opacity, 0.0));
    if (GTK_IS_SYMBOLIC_PAINTABLE(image)) {
        // The symbolic colours: foreground, error, warning, success.
        GdkRGBA colours[4] = {tint, tint, tint, tint};
        // Without this step all four colours stay the tint, which is how disabled and selected
        // icons lose their accents.
        if (enabled) {
            const auto shade = [dark](int s) {
                const COVAccentShade& a = OVAccentShade(s);
                return Rgba(dark ? a.primaryDark : a.primaryLight);
            };
            colours[1] = shade(1);
            colours[2] = shade(4);
            colours[3] = shade(2);
        }
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(image), snapshot, size, size, colours, 4);
    } else {
        gdk_paintable_snapshot(image, snapshot, size, size);
    }
    if (faded)
        gtk_snapshot_pop(snapshot);
}

// Expects premultiplied RGBA rows without padding, side × side × 4 bytes: 16,384 for a side of 64.
// A shorter vector gives null, and extra bytes at the end are ignored. g_bytes_new copies the
// pixels, so the vector may go away afterwards.
GdkTexture* OVAddBitmapRepFromPixels(const std::vector<uint8_t>& pixels, int side)
{
    if (side <= 0 || side > 4096 || pixels.size() < size_t(side) * size_t(side) * 4)
        return nullptr;
    GBytes* bytes = g_bytes_new(pixels.data(), size_t(side) * size_t(side) * 4);
    GdkTexture* texture = gdk_memory_texture_new(side, side, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes, size_t(side) * 4);
    g_bytes_unref(bytes);
    return texture;
}

// The layers belong to the image and live as long as it does. Null means that none were attached,
// so the image is drawn by its ordinary way.
const COVAccentLayers* OVToolbarImageHasAccent(GdkPaintable* image)
{
    return image ? static_cast<const COVAccentLayers*>(g_object_get_data(G_OBJECT(image), AccentKey)) : nullptr;
}

// Computes the layers once and stores them on the texture, whose own pixels stay as they are.
// False means that the picture is drawn as an ordinary image: it is not square, is above 256
// pixels a side, or the pass gave nothing.
bool OVToolbarAttachAccent(GdkTexture* picture)
{
    if (!picture)
        return false;
    // Repeating the call is harmless, and layers that someone is still using are not replaced.
    if (OVToolbarImageHasAccent(GDK_PAINTABLE(picture)))
        return true;
    const int w = gdk_texture_get_width(picture), h = gdk_texture_get_height(picture);
    if (w != h || w <= 0 || w > IconPixels * 4)
        return false;
    // Downloaded as cairo's premultiplied BGRA; the pass reads premultiplied RGBA.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    gdk_texture_download(picture, pixels.data(), size_t(w) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    // Without accent pixels the layers are empty but the picture is still a template image.
    std::optional<COVAccentLayers> layers = OVToolbarAccentPass(pixels.data(), pixels.size(), size_t(w) * 4, w, 0, true);
    if (!layers)
        return false;
    // The texture owns the layers and deletes them when it is freed.
    g_object_set_data_full(G_OBJECT(picture), AccentKey, new COVAccentLayers(std::move(*layers)),
                           [](gpointer data) { delete static_cast<COVAccentLayers*>(data); });
    return true;
}

void OVDrawAccentLayers(GtkSnapshot* snapshot, GdkPaintable*, const COVAccentLayers& layers, double size,
                        const GdkRGBA& tint, double opacity, bool accent, bool dark)
{
    if (!(size > 0))
        return;
    // Clamping comes before rounding, so a tint outside 0 to 1 cannot spill into the neighbouring
    // byte. The alpha travels separately, beside the packed colour.
    const auto byte = [](float c) { return uint32_t(std::lround(std::clamp(double(c), 0.0, 1.0) * 255)); };
    const uint32_t rgb = byte(tint.red) << 16 | byte(tint.green) << 8 | byte(tint.blue);
    // The picture is composed anew on each draw, because tint, accents and theme may differ from
    // one call to the next. It has the side of the layers and is scaled to size when appended.
    const std::vector<uint8_t> pixels = OVComposeAccentLayers(layers, rgb, tint.alpha, accent, dark);
    GdkTexture* texture = pixels.empty() ? nullptr : OVAddBitmapRepFromPixels(pixels, layers.side);
    if (!texture)
        return;
    const bool faded = opacity < 1;
    if (faded)
        gtk_snapshot_push_opacity(snapshot, std::max(opacity, 0.0));
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(size), float(size));
    gtk_snapshot_append_texture(snapshot, texture, &bounds);
    if (faded)
        gtk_snapshot_pop(snapshot);
    // The snapshot's node keeps its own reference, so the local one can be dropped.
    g_object_unref(texture);
}

void OVDrawToolbarDropDownArrow(GtkSnapshot* snapshot, double s, const GdkRGBA& colour)
{
    if (!(s > 0))
        return;
    // The arrow lies in a strip 12 wide to the right of an icon of side s. With s 16 the middle is
    // 8, and the line runs from (20, 6.5) down to (23, 9.5) and up to (26, 6.5).
    const double m = std::floor(s / 2);
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(s), 0, 12, float(s));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    gdk_cairo_set_source_rgba(cr, &colour);
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, s + 4, m - 1.5);
    cairo_line_to(cr, s + 7, m + 1.5);
    cairo_line_to(cr, s + 10, m - 1.5);
    cairo_stroke(cr);
    // Ends the drawing on the snapshot's cairo node; it has to happen before the snapshot goes on.
    cairo_destroy(cr);
}

// A reference with an empty path means a built-in icon by its grid index, and one with a path
// means icon number index of that file. File icons are kept at 64 pixels, so size and scale do not
// matter for them and are not part of their key.
GdkPaintable* OVToolbarIconImage(GdkDisplay* display, const std::string& reference, int size, int scale)
{
    int64_t index = -1;
    const std::string path = OVToolbarIconFile(reference, index);
    if (index < 0)
        return nullptr;
    if (path.empty()) {
        const int64_t number = OVToolbarGridIconNumber(index);
        return number >= 0 ? OVToolbarImage(display, number, size, scale) : nullptr;
    }
    OVLoadToolbarStrips(display);
    auto& icons = Cache().files;
    // An entry that holds null records that no icon was found, so a missing file is not read again
    // at each draw. It stays so until one of the forget functions removes it.
    if (auto it = icons.find(reference); it != icons.end())
        return it->second ? GDK_PAINTABLE(it->second.Get()) : nullptr;
    // The copy kept in the settings folder comes first, so the button has its icon even when the
    // original file has changed or gone.
    GObjectPtr<GdkTexture> icon = GObjectPtr<GdkTexture>::Take(OVKeptToolbarIcon(reference));
    if (!icon) {
        std::string error;
        // Only the icons up to the one taken are decoded.
        std::vector<GObjectPtr<GdkTexture>> all = IconsOfFile(display, path, error, size_t(index) + 1);
        if (size_t(index) < all.size())
            icon = std::move(all[size_t(index)]);
    }
    // Only a picture whose file says it follows the accent pixel code gets accent layers.
    if (icon && OVToolbarFollowsAccentCode(path))
        OVToolbarAttachAccent(icon.Get());
    // The plain pointer is taken before the move empties icon; the cache then owns the texture.
    GdkTexture* found = icon.Get();
    icons.insert_or_assign(reference, std::move(icon));
    return found ? GDK_PAINTABLE(found) : nullptr;
}

// Must follow a change of the icon's file or its kept copy, as the cache does not watch files. It
// frees the texture unless someone else holds a reference.
void OVForgetToolbarIconImage(const std::string& reference)
{
    Cache().files.erase(reference);
}

void OVForgetToolbarIconImages()
{
    Cache().files.clear();
}

GdkPaintable* OVToolbarButtonImage(GdkDisplay* display, std::string_view button, int size, int scale)
{
    const std::string command = OVToolbarButtonCommand(button);
    // Commands that show a list have an image of their own; a button icon is not looked at for
    // them, and a negative image number means none.
    if (OVToolbarIsListCommand(command)) {
        bool missing = false;
        const int64_t image = OVToolbarListCommandImage(command, missing);
        return image >= 0 ? OVToolbarImage(display, image, size, scale) : nullptr;
    }
    // An icon reference that gives no picture falls through to the command's own image, and from
    // there to the default icon, so a lost file does not leave the button bare.
    if (const std::string reference = OVToolbarButtonIcon(button); !reference.empty())
        if (GdkPaintable* icon = OVToolbarIconImage(display, reference, size, scale))
            return icon;
    const int64_t image = OVToolbarImageOfCommand(command);
    return OVToolbarImage(display, image >= 0 ? image : OVToolbarDefaultIcon, size, scale);
}

std::vector<GObjectPtr<GdkTexture>> OVToolbarIconsOfFile(GdkDisplay* display, const std::string& given,
                                                         std::string& error)
{
    return IconsOfFile(display, given, error, SIZE_MAX);
}

namespace {

// OVToolbarIconsOfFile, stopping after the first limit icons.
std::vector<GObjectPtr<GdkTexture>> IconsOfFile(GdkDisplay* display, const std::string& given, std::string& error,
                                                size_t limit)
{
    std::vector<GObjectPtr<GdkTexture>> icons;
    // Cleared first because an empty list alone says little: a blank path or a file that does not
    // exist also gives one, without an error.
    error.clear();
    std::string path = given;
    while (!path.empty() && g_ascii_isspace(path.back()))
        path.pop_back();
    size_t start = 0;
    while (start < path.size() && g_ascii_isspace(path[start]))
        ++start;
    path.erase(0, start);
    // "~/icons/a.png" becomes the home folder followed by "/icons/a.png". The "~name" form is not
    // expanded and is refused below as not absolute.
    if (path.starts_with("~/") || path == "~")
        path = std::string(g_get_home_dir()) + path.substr(1);
    if (path.empty())
        return icons;
    // A relative path would depend on the folder the editor happened to start in.
    if (!g_path_is_absolute(path.c_str())) {
        error = OVLocalized("The icon file's path must be absolute (it may begin with ~/).");
        return icons;
    }
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
        return icons;
    // Pictures named to follow the accent code are scaled exactly (blending makes new codes).
    const bool exact = OVToolbarFollowsAccentCode(path);
    if (gchar* real = realpath(path.c_str(), nullptr)) {
        path = real;
        free(real);
    }
    const bool folder = g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
    if (!folder && EndsWith(path, ".ico")) {
        // An ICO file without a usable entry and without an error goes on to the ordinary reader
        // below. Of the ways to read a file this is the one that can give several icons, so limit
        // matters nowhere else.
        icons = IcoEntries(path, error, exact, limit);
        if (!icons.empty() || !error.empty())
            return icons;
    }
    if (!folder && EndsWith(path, ".desktop")) {
        // Its "Icon=": a file of its own, else a name of the icon theme.
        std::string bytes;
        if (!ReadIconFile(path, bytes, error))
            return icons;
        GKeyFile* desktop = g_key_file_new();
        gchar* name = g_key_file_load_from_data(desktop, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)
                          ? g_key_file_get_string(desktop, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr)
                          : nullptr;
        // The name is a copy of its own, so it outlives the key file; it is freed after use.
        g_key_file_free(desktop);
        if (name && *name) {
            // An absolute path is read as a picture file, while any other value is looked up as a
            // name in the icon theme.
            GIcon* icon = g_path_is_absolute(name) ? nullptr : g_themed_icon_new(name);
            GdkTexture* texture = icon ? TextureOfIcon(display, icon, error) : ReadPicture(name, error);
            if (icon)
                g_object_unref(icon);
            if (texture)
                icons.push_back(GObjectPtr<GdkTexture>::Take(texture));
        }
        g_free(name);
        if (!icons.empty())
            return icons;
    }
    if (!folder) {
        std::string why;
        bool notImage = false;
        if (GdkTexture* texture = ReadPicture(path, why, &notImage, exact)) {
            icons.push_back(GObjectPtr<GdkTexture>::Take(texture));
            return icons;
        }
        // A picture refused for its size says so; a file that is no picture gives its own icon.
        if (!notImage) {
            error = why;
            return icons;
        }
    }
    // Anything else: the file's or folder's own icon.
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (info) {
        // Errors of this last attempt are dropped: the given file itself was readable or a folder,
        // and failing to find its generic icon just leaves the list empty.
        std::string ignored;
        if (GdkTexture* texture = TextureOfIcon(display, g_file_info_get_icon(info), ignored))
            icons.push_back(GObjectPtr<GdkTexture>::Take(texture));
        g_object_unref(info);
    }
    g_object_unref(file);
    return icons;
}

}  // namespace

// Gives the path of the kept copy, whose file name is derived from the reference alone, so the
// writer and the reader below agree on it without a stored list.
std::string OVKeptToolbarIconURL(const std::string& reference)
{
    return OVSettingsFolder() + "/" + std::string(OVKeptToolbarIconFolder) + "/" + OVKeptToolbarIconName(reference);
}

bool OVToolbarKeepIcon(const std::string& reference, GdkTexture* icon, std::string& error)
{
    int64_t index = -1;
    const std::string path = OVToolbarIconFile(reference, index);
    // Built-in icons have an empty path; they are refused because they can be found again by
    // index.
    if (path.empty() || index < 0 || !icon) {
        error = OVLocalized("The icon has no file to keep it from.");
        return false;
    }
    GBytes* png = gdk_texture_save_to_png_bytes(icon);
    const std::string kept = OVKeptToolbarIconURL(reference);
    gchar* folder = g_path_get_dirname(kept.c_str());
    // The folders are made on first use, open to the user alone. A folder that already exists
    // counts as success.
    const bool made = g_mkdir_with_parents(folder, 0700) == 0;
    g_free(folder);
    gsize size = 0;
    const char* data = png ? static_cast<const char*>(g_bytes_get_data(png, &size)) : nullptr;
    const bool written = made && data &&
                         ov::ReplaceFileBytes(ov::posix::PathFromUtf8(kept).c_str(), std::string_view(data, size), false);
    if (png)
        g_bytes_unref(png);
    if (written) {
        // The cache may still hold the icon read from the original file, or a null from an earlier
        // failed try; dropping it makes the next lookup read the kept copy.
        OVForgetToolbarIconImage(reference);
        return true;
    }
    error = OVLocalized("The icon could not be kept in the settings folder.") + " (" + OVDisplayText(kept) + ")";
    // Each failure is returned in error, but the message goes to the terminal once per run, so a
    // folder that cannot be written does not fill it.
    static bool said = false;
    if (!said) {
        said = true;
        std::fprintf(stderr, "Orvane: %s\n", error.c_str());
    }
    return false;
}

// The caller owns the texture. No kept copy is an ordinary case and gives null quietly. A copy of
// 64 × 64 pixels passes through NormalizedIcon unscaled, so accent codes survive although exact is
// not asked for.
GdkTexture* OVKeptToolbarIcon(const std::string& reference)
{
    const std::string kept = OVKeptToolbarIconURL(reference);
    std::string error;
    if (!g_file_test(kept.c_str(), G_FILE_TEST_IS_REGULAR))
        return nullptr;
    return ReadPicture(kept, error);
}

}  // namespace ov::gtk
