// Declarations of the host's system-services library: tags and objects, attribute checks and change
// logging, memory, errors, and the callback and localisation registries.
#pragma once

#include <exception>

#if defined(_WIN32)
#if defined(KRV_SYSTEM_BUILD)
#define KRV_SYSTEM_API __declspec(dllexport)
#else
#define KRV_SYSTEM_API __declspec(dllimport)
#endif
#else
#define KRV_SYSTEM_API __attribute__((visibility("default")))
#endif

/// The object that `tag` names in the part database, or null when the tag names nothing (0, never
/// made, or deleted).
KRV_SYSTEM_API void* TAG_ask_pointer_of_tag(unsigned int tag);

/// The tag of a database object; 0 for null or for an object the database does not know.
KRV_SYSTEM_API unsigned int OM_ask_object_tag(void const* object);

/// Zero-filled storage for `count` entries of `size` bytes each. Never null, so callers do not
/// test the result: when the host has no storage to give (or the size overflows) it throws its
/// out-of-memory error, `std::bad_alloc`.
KRV_SYSTEM_API void* SM_calloc(unsigned long long count, unsigned long long size);

/// Releases storage from `SM_calloc`; null is accepted. The thickness-analysis library releases the
/// arrays it owns with it.
KRV_SYSTEM_API void SM_free(void* pointer);

namespace KRV {
namespace OM {

/// Identifies one attribute of a database class.
struct AttributeId {
    int class_id;
    int attribute;
};

/// Base of every object in the part database.
class KRV_SYSTEM_API Object {
public:
    virtual ~Object();

    Object(Object const&) = delete;
    Object& operator=(Object const&) = delete;

    /// True when `value` lies in the allowed range of the short attribute `id`.
    bool CheckShortAttributeValue(AttributeId const& id, short value) const;

    /// Throws the host's out-of-range error; called after `CheckShortAttributeValue` refused a
    /// value.
    [[noreturn]] void ThrowAttributeOutOfRange() const;

    /// Bit flags of the object. With the bit of value 4 set, direct attribute writes need no change
    /// log.
    unsigned char om_flags = 0;

protected:
    Object() = default;
};

/// Logs `object` as about to change; called before each direct attribute write unless the object's
/// `om_flags` has the bit of value 4 set.
KRV_SYSTEM_API int OM__log(Object* object);

}  // namespace OM

namespace Memory {

/// The host's allocator for C++ objects that live as long as the process.
class KRV_SYSTEM_API CppMemory {
public:
    /// Storage for one object of `size` bytes, or null when the host has none to give.
    static void* allocate(unsigned long long size);
    /// Returns storage from `allocate`; null is accepted.
    static void deallocate(void* pointer);
};

}  // namespace Memory

namespace Error {

#if defined(_MSC_VER)
// The standard library's exception is not exported, and need not be: it is the same class on both
// sides of the boundary.
#pragma warning(push)
#pragma warning(disable : 4275)
#endif

/// The host's exception. A catch block that handles one calls its three operations in order:
/// `SetLocation`, `Report`, `Acknowledge`.
class KRV_SYSTEM_API Exception : public std::exception {
public:
    Exception() noexcept;
    explicit Exception(char const* message) noexcept;
    Exception(Exception const& other) noexcept;
    Exception& operator=(Exception const& other) noexcept;
    ~Exception() override;

    char const* what() const noexcept override;

    /// Stamps the exception with the source file and line that caught it; `flags` is 0.
    void SetLocation(char const* file, int line, int flags) const;
    /// Hands the exception to the host's error report.
    void Report() const;
    /// Tells the host the exception has been dealt with; `flags` is 0.
    void Acknowledge(int flags) const;

private:
    char m_message[128];
};

#if defined(_MSC_VER)
#pragma warning(pop)
#endif

/// Scope of a severe error: constructed at the start of a catch block, destroyed at its end.
class KRV_SYSTEM_API Severe {
public:
    Severe();
    virtual ~Severe();

    Severe(Severe const&) = delete;
    Severe& operator=(Severe const&) = delete;

    /// A host exception wrapping any standard exception. The result stays valid until the next
    /// call.
    static Exception const& Convert(std::exception const& caught);
};

}  // namespace Error

namespace System {

/// Registers `object` under `key` in the host's callback registry for as long as the registrant
/// lives; destroying it withdraws the registration.
class KRV_SYSTEM_API LibraryCallbackRegistrant {
public:
    LibraryCallbackRegistrant(char const* key, void* object);
    ~LibraryCallbackRegistrant();

    LibraryCallbackRegistrant(LibraryCallbackRegistrant const&) = delete;
    LibraryCallbackRegistrant& operator=(LibraryCallbackRegistrant const&) = delete;

private:
    int m_slot;
};

/// The object registered under `key`, or null when nothing (or a null object) is registered there.
/// `found`, when given, tells the two apart.
KRV_SYSTEM_API void* FindLibraryCallback(char const* key, bool* found = nullptr);

namespace L10N {

/// Announces a library to the host's localisation service under its name.
class KRV_SYSTEM_API LibraryRegistrant {
public:
    explicit LibraryRegistrant(char const* library_name);
    ~LibraryRegistrant();

    LibraryRegistrant(LibraryRegistrant const&) = delete;
    LibraryRegistrant& operator=(LibraryRegistrant const&) = delete;

private:
    int m_slot;
};

}  // namespace L10N
}  // namespace System
}  // namespace KRV
