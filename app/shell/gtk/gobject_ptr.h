#pragma once
// Small owners for GLib and GTK objects: a GObject reference, a weak pointer, a weak reference, a
// GError, a g_free'd block and a signal connection that is undone with its owner.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace ov::gtk {

/// Holds one reference to a GObject of type T (unreferenced on destruction).
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    /// Takes over a reference the caller owns (a newly made object, a "transfer full" result).
    static GObjectPtr Take(T* object) { return GObjectPtr(object); }
    /// Adds a reference of its own; a floating reference is sunk.
    static GObjectPtr Ref(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr); }
    ~GObjectPtr() { Reset(); }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    /// Gives up the reference to the caller.
    T* Release() { return std::exchange(m_object, nullptr); }
    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            g_object_unref(object);
    }

private:
    explicit GObjectPtr(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

/// Points slot at object (may be null) without a reference: slot becomes null when object is
/// finalized, so a module's pointer to an application that ended (a test's) never dangles. The
/// one slot is pointed again by the next call; slot must outlive the pointing (a static).
template <class T>
void PointWeakly(T*& slot, T* object)
{
    if (slot == object)
        return;
    if (slot)
        g_object_remove_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
    slot = object;
    if (slot)
        g_object_add_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
}

/// A weak reference to object (may be null) for closures to hold: cleared and freed with the
/// last copy of the closure, whether or not it ever ran (work dropped unrun, or still waiting
/// when the program ends, frees it too). g_weak_ref_get on it answers a new reference or null.
inline std::shared_ptr<GWeakRef> SharedWeakRef(gpointer object)
{
    std::shared_ptr<GWeakRef> ref(new GWeakRef, [](GWeakRef* weak) {
        g_weak_ref_clear(weak);
        delete weak;
    });
    g_weak_ref_init(ref.get(), object);
    return ref;
}

/// A GError out-parameter that frees what it received.
class GErrorPtr {
public:
    GErrorPtr() = default;
    ~GErrorPtr() { g_clear_error(&m_error); }
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;

    /// The address to pass as GError**; any error held before is freed.
    GError** Out()
    {
        g_clear_error(&m_error);
        return &m_error;
    }
    explicit operator bool() const { return m_error != nullptr; }
    const char* Message() const { return m_error ? m_error->message : ""; }

private:
    GError* m_error = nullptr;
};

/// A block of memory that g_free releases (strings GLib hands over).
template <class T = char>
class GFreePtr {
public:
    GFreePtr() = default;
    explicit GFreePtr(T* block) : m_block(block) {}
    ~GFreePtr() { g_free(m_block); }
    GFreePtr(GFreePtr&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    GFreePtr& operator=(GFreePtr&& other) noexcept
    {
        if (this != &other) {
            g_free(m_block);
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    GFreePtr(const GFreePtr&) = delete;
    GFreePtr& operator=(const GFreePtr&) = delete;

    T* Get() const { return m_block; }
    explicit operator bool() const { return m_block != nullptr; }

private:
    T* m_block = nullptr;
};

/// One signal handler connection, disconnected when the guard goes (unless the instance
/// was finalized first: the guard holds a weak pointer to it).
class CSignalConnection {
public:
    CSignalConnection() = default;
    CSignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data)
        : m_instance(G_OBJECT(instance)), m_id(g_signal_connect(instance, signal, callback, data))
    {
        g_object_add_weak_pointer(m_instance, reinterpret_cast<gpointer*>(&m_instance));
    }
    ~CSignalConnection() { Disconnect(); }
    CSignalConnection(CSignalConnection&& other) noexcept { *this = std::move(other); }
    CSignalConnection& operator=(CSignalConnection&& other) noexcept
    {
        if (this != &other) {
            Disconnect();
            if (other.m_instance) {
                g_object_remove_weak_pointer(other.m_instance, reinterpret_cast<gpointer*>(&other.m_instance));
                m_instance = std::exchange(other.m_instance, nullptr);
                g_object_add_weak_pointer(m_instance, reinterpret_cast<gpointer*>(&m_instance));
            }
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    CSignalConnection(const CSignalConnection&) = delete;
    CSignalConnection& operator=(const CSignalConnection&) = delete;

    void Disconnect()
    {
        if (m_instance) {
            if (m_id)
                g_signal_handler_disconnect(m_instance, m_id);
            g_object_remove_weak_pointer(m_instance, reinterpret_cast<gpointer*>(&m_instance));
            m_instance = nullptr;
        }
        m_id = 0;
    }

private:
    GObject* m_instance = nullptr;
    gulong m_id = 0;
};

}  // namespace ov::gtk
