// What the library registers while it is loaded: its mesh-creation interface in the host's
// callback registry, then its name with the localisation service. Both registrants live in this
// one file so that they are made in this order.
#include <new>
#include <typeinfo>

#include "create_mesh_impl.h"
#include "krv_system.h"

namespace {

// The implementation object lives on the host's heap for as long as the process does; it is
// never released, not even at unload, since the host may still hold its address.
KRV::Tooling::ICreateMesh* NewCreateMeshImpl() {
    void* storage = KRV::Memory::CppMemory::allocate(sizeof(KRV::Tooling::CreateMeshImpl));
    if (storage == nullptr) return nullptr;
    return new (storage) KRV::Tooling::CreateMeshImpl();
}

// Destroyed at unload, which withdraws the registration.
KRV::System::LibraryCallbackRegistrant g_create_mesh_registrant(
    typeid(KRV::Tooling::ICreateMesh).name(), NewCreateMeshImpl());

// Made in static storage and never destroyed: the localisation service keeps the library's name
// beyond unload.
alignas(KRV::System::L10N::LibraryRegistrant) unsigned char g_localisation_storage[sizeof(
    KRV::System::L10N::LibraryRegistrant)];
KRV::System::L10N::LibraryRegistrant* const g_localisation_registrant =
    new (g_localisation_storage) KRV::System::L10N::LibraryRegistrant("libvorn_cae");

}  // namespace
