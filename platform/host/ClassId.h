#pragma once

// Identities of the host's classes and interfaces: the class id pair of a class, the super class
// that says what kind of thing it is, and the interface id by which an object hands out one of
// its interfaces.

#include "platform/host/HostTypes.h"

#pragma GCC visibility push(default)

/// A class id: two 32-bit parts; equal parts name the same class.
class Class_ID {
public:
    constexpr Class_ID() = default;
    constexpr Class_ID(ULONG partA, ULONG partB) : a(partA), b(partB) {}
    constexpr ULONG PartA() const { return a; }
    constexpr ULONG PartB() const { return b; }
    constexpr bool operator==(const Class_ID& other) const = default;
    constexpr bool operator<(const Class_ID& other) const {
        return a < other.a || (a == other.a && b < other.b);
    }

private:
    ULONG a = 0xFFFFFFFFu;
    ULONG b = 0xFFFFFFFFu;
};

/// An interface id: two 32-bit parts, as a class id.
class Interface_ID {
public:
    constexpr Interface_ID() = default;
    constexpr Interface_ID(ULONG partA, ULONG partB) : a(partA), b(partB) {}
    constexpr ULONG PartA() const { return a; }
    constexpr ULONG PartB() const { return b; }
    constexpr bool operator==(const Interface_ID& other) const = default;

private:
    ULONG a = 0;
    ULONG b = 0;
};

/// The super class of a class: what kind of host object it is.
using SClass_ID = ULONG;

inline constexpr SClass_ID BASENODE_CLASS_ID = 0x0001;
inline constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x0010;
inline constexpr SClass_ID CAMERA_CLASS_ID = 0x0020;
inline constexpr SClass_ID LIGHT_CLASS_ID = 0x0030;
inline constexpr SClass_ID SHAPE_CLASS_ID = 0x0040;
inline constexpr SClass_ID OSM_CLASS_ID = 0x0810;
inline constexpr SClass_ID MATERIAL_CLASS_ID = 0x0C00;
inline constexpr SClass_ID RENDERER_CLASS_ID = 0x0F00;

// The host's own classes. The values are the host's choice; only their distinctness matters.
inline constexpr Class_ID defObjectClassID(0x56500000, 0);     ///< any object (modifier input)
inline constexpr Class_ID triObjectClassID(0x56500001, 0);     ///< TriObject
inline constexpr Class_ID polylineShapeClassID(0x56500002, 0); ///< PolylineShape
inline constexpr Class_ID stdCameraClassID(0x56500003, 0);     ///< StdCamera
inline constexpr Class_ID omniLightClassID(0x56500004, 0);     ///< StdLight, omni
inline constexpr Class_ID spotLightClassID(0x56500005, 0);     ///< StdLight, spot
inline constexpr Class_ID directLightClassID(0x56500006, 0);   ///< StdLight, directional
inline constexpr Class_ID stdMtlClassID(0x56500007, 0);        ///< StdMtl
inline constexpr Class_ID multiMtlClassID(0x56500008, 0);      ///< MultiMtl
inline constexpr Class_ID nodeClassID(0x56500009, 0);          ///< INode

/// The face-data manager of a mesh (Mesh::GetInterface).
inline constexpr Interface_ID FACEDATAMGR_INTERFACE(0x1b454148, 0x6a066927);

/// An interface an object hands out by id.
class BaseInterface {
public:
    virtual ~BaseInterface() = default;
    virtual Interface_ID GetID() = 0;
};

/// An object that may hand out interfaces by id; by default it has none.
class BaseInterfaceServer {
public:
    virtual ~BaseInterfaceServer() = default;
    /// The interface of that id, or null when the object has none.
    virtual BaseInterface* GetInterface(Interface_ID id);
};

#pragma GCC visibility pop
